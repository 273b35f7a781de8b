// The video modes "r_mode" chooses from; the platform opens its window at their sizes.
#include "renderer/tr_local.h"

namespace {

// Translates a mode number into a window size. R_GetModeInfo looks the number up in a fixed table
// or, for -1, reads the custom size variables, and R_ModeList_f prints the choices.
struct vidmode_t {
  const char* description;
  int width;
  int height;
};

// A row's position is its mode number, so a row inserted in the middle renumbers those after it
// and puts their descriptions out of step.
constexpr vidmode_t r_vidModes[] = {
    {"Mode  0: 320x240", 320, 240},
    {"Mode  1: 400x300", 400, 300},
    {"Mode  2: 512x384", 512, 384},
    {"Mode  3: 640x480", 640, 480},
    {"Mode  4: 800x600", 800, 600},
    {"Mode  5: 960x720", 960, 720},
    {"Mode  6: 1024x768", 1024, 768},
    {"Mode  7: 1152x864", 1152, 864},
    {"Mode  8: 1280x1024", 1280, 1024},
    {"Mode  9: 1600x1200", 1600, 1200},
    {"Mode 10: 2048x1536", 2048, 1536},
    {"Mode 11: 856x480 (wide)", 856, 480},
    {"Mode 12: 2400x600(surround)", 2400, 600},
};
constexpr int s_numVidModes = sizeof(r_vidModes) / sizeof(r_vidModes[0]);

}  // namespace

bool R_GetModeInfo(int* width, int* height, int mode) {
  if (mode == -1) {
    *width = Cvar_VariableIntegerValue("r_customwidth");
    *height = Cvar_VariableIntegerValue("r_customheight");
    return true;
  }
  // Modes 0 to 12 have rows. Any other number but -1, including the desktop's -2, returns false
  // and leaves width and height untouched.
  if (mode < 0 || mode >= s_numVidModes) {
    return false;
  }
  *width = r_vidModes[mode].width;
  *height = r_vidModes[mode].height;
  return true;
}

void R_ModeList_f() {
  ri.Printf(PRINT_ALL, "\n");
  ri.Printf(PRINT_ALL, "Mode -2: Use desktop resolution\n");
  ri.Printf(PRINT_ALL, "Mode -1: Use r_customWidth and r_customHeight variables\n");
  for (const vidmode_t& mode : r_vidModes) ri.Printf(PRINT_ALL, "%s\n", mode.description);
  ri.Printf(PRINT_ALL, "\n");
}
