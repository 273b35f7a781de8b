// The video modes "r_mode" chooses from; the platform opens its window at their sizes.
#include "renderer/renderer.h"

namespace {

struct vidmode_t {
  int width;
  int height;
};

constexpr vidmode_t r_vidModes[] = {
    {320, 240},   {400, 300},   {512, 384},   {640, 480},  {800, 600},
    {960, 720},   {1024, 768},  {1152, 864},  {1280, 1024}, {1600, 1200},
    {2048, 1536}, {856, 480},   {2400, 600},
};
constexpr int s_numVidModes = sizeof(r_vidModes) / sizeof(r_vidModes[0]);

}  // namespace

bool R_GetModeInfo(int* width, int* height, int mode) {
  if (mode == -1) {
    *width = Cvar_VariableIntegerValue("r_customwidth");
    *height = Cvar_VariableIntegerValue("r_customheight");
    return true;
  }
  if (mode < 0 || mode >= s_numVidModes) {
    return false;
  }
  *width = r_vidModes[mode].width;
  *height = r_vidModes[mode].height;
  return true;
}
