// The game window and its GL context over SDL2 video: opening from the video mode, the
// full-screen fallback, glConfig, presenting a frame, closing the window and, at the
// program's end, the video system.
#include <SDL.h>

#include "core/core.h"
#include "platform/glimp.h"
#include "platform/platform.h"
#include "renderer/renderer.h"

glconfig_t glConfig;

namespace {

SDL_Window* window;
SDL_GLContext context;
bool videoStarted;

// Tells the fatal text apart from the reason, which SDL knows and the player should see.
void PrintSDLFailure(const char* what) { Com_Printf("...%s: %s\n", what, Sys_FailureReason(SDL_GetError())); }

// SDL falls back to drivers that show nothing when no display answers; a player would be
// left with an invisible window. They are used only when asked for by name.
bool HasDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) {
    return false;
  }
  bool invisible = !strcmp(driver, "offscreen") || !strcmp(driver, "dummy") ||
                   !strcmp(driver, "evdev");
  return !invisible || SDL_getenv("SDL_VIDEODRIVER") != nullptr;
}

void* ProbeGetProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

int ProbeGetInteger(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

float ProbeGetFloat(GLenum name) {
  GLfloat value = 0.0f;
  glGetFloatv(name, &value);
  return value;
}

const char* GLString(GLenum name) {
  const GLubyte* s = glGetString(name);
  return s ? reinterpret_cast<const char*>(s) : "";
}

void SetContextAttributes(int colorBits) {
  SDL_GL_ResetAttributes();
  // The renderer draws with the fixed-function pipeline and ARB programs, which only a
  // compatibility context offers.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  int channel = colorBits >= 24 ? 8 : (colorBits >= 16 ? 5 : 4);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, colorBits >= 16 && colorBits < 24 ? 6 : channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
}

// The display mode that best fits the size and depth, or the desktop's when none does.
bool ChooseFullscreenMode(int width, int height, int colorBits, SDL_DisplayMode* mode) {
  SDL_DisplayMode want{};
  want.w = width;
  want.h = height;
  want.format = colorBits >= 24 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  if (SDL_GetClosestDisplayMode(0, &want, mode)) {
    return true;
  }
  return SDL_GetDesktopDisplayMode(0, mode) == 0;
}

SDL_Window* OpenFullscreen(int width, int height, int colorBits) {
  SDL_DisplayMode mode;
  if (!ChooseFullscreenMode(width, height, colorBits, &mode)) {
    return nullptr;
  }
  SDL_Window* w = SDL_CreateWindow("Halvex", SDL_WINDOWPOS_UNDEFINED_DISPLAY(0),
                                   SDL_WINDOWPOS_UNDEFINED_DISPLAY(0), width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS);
  if (w && SDL_SetWindowDisplayMode(w, &mode) != 0) {
    SDL_DestroyWindow(w);
    return nullptr;
  }
  return w;
}

bool OpenWindow(int width, int height, int colorBits, bool fullscreen) {
  glConfig.isFullscreen = 0;
  if (fullscreen) {
    Sys_Print("we in fullscreen mode\n");
    window = OpenFullscreen(width, height, colorBits);
    glConfig.isFullscreen = window != nullptr;
  }
  if (!window) {
    int x = Cvar_VariableIntegerValue("vid_xpos");
    int y = Cvar_VariableIntegerValue("vid_ypos");
    window = SDL_CreateWindow("Halvex", x, y, width, height, SDL_WINDOW_OPENGL);
  }
  if (!window) {
    PrintSDLFailure("couldn't open the window");
    return false;
  }
  SDL_RaiseWindow(window);
  return true;
}

bool OpenContext() {
  context = SDL_GL_CreateContext(window);
  if (!context) {
    Com_Printf("Coudln't create OGLES2 context\n");
    PrintSDLFailure("SDL");
    return false;
  }
  // Clearing needs the context current; creating it made it so, and binding it again
  // costs nothing.
  SDL_GL_MakeCurrent(window, context);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glViewport(0, 0, glConfig.vidWidth, glConfig.vidHeight);
  return true;
}

// Reads the mode, which no second try would change: false for an invalid one.
bool ReadMode(int* colorBits, bool* fullscreen) {
  // The window system keeps positions in 16 bits.
  Cvar_CheckRange(Cvar_Get("vid_xpos", "3", CVAR_ARCHIVE), -32768, 32767, qtrue);
  Cvar_CheckRange(Cvar_Get("vid_ypos", "22", CVAR_ARCHIVE), -32768, 32767, qtrue);
  int mode = Cvar_VariableIntegerValue("r_mode");
  *fullscreen = Cvar_VariableIntegerValue("r_fullscreen") != 0;

  Com_Printf("Initializing OpenGL display\n");
  Com_Printf("...setting mode %d:", mode);
  if (!R_GetModeInfo(&glConfig.vidWidth, &glConfig.vidHeight, mode)) {
    Com_Printf(" invalid mode\n");
    return false;
  }
  Com_Printf(" %d %d\n", glConfig.vidWidth, glConfig.vidHeight);

  *colorBits = Cvar_VariableIntegerValue("r_colorbits");
  if (*colorBits == 0) {
    *colorBits = 24;
  }
  char line[64];
  snprintf(line, sizeof(line), "color Depth = %d\n", *colorBits);
  Sys_Print(line);
  return true;
}

// The video system holds the program's connection to the display from the first window to
// the program's end: an X server that sees its last client leave resets, and refuses
// connections for a moment, so a window closed and opened again would find no display.
bool StartVideo() {
  if (videoStarted) {
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    PrintSDLFailure("couldn't start the video system");
    return false;
  }
  if (!HasDisplay()) {
    Com_Printf("...no display found%s\n", Sys_DescriptorsExhausted() ? ": too many open files" : "");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  videoStarted = true;
  return true;
}

void QuitVideo() {
  if (videoStarted && !Sys_IsForkedChild()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  videoStarted = false;
}

void CloseWindow() {
  // A forked child (a death test's) shares the parent's socket to the X server: closing the
  // window there would talk over the parent's stream, so it only forgets it.
  if (Sys_IsForkedChild()) {
    context = nullptr;
    window = nullptr;
    return;
  }
  if (context) {
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    context = nullptr;
  }
  if (window) {
    SDL_DestroyWindow(window);  // leaving full screen restores the desktop mode
    window = nullptr;
  }
}

// A display that is there may still refuse us for a moment (a server resetting, or not up
// yet when the game starts with the session): a few tries, each on a fresh connection.
constexpr int kOpenTries = 6;
constexpr Uint32 kOpenRetryMsec = 500;

bool OpenDisplay(int colorBits, bool fullscreen) {
  for (int tries = 1;; tries++) {
    if (StartVideo()) {
      SetContextAttributes(colorBits);
      if (OpenWindow(glConfig.vidWidth, glConfig.vidHeight, colorBits, fullscreen) &&
          OpenContext()) {
        return true;
      }
    }
    CloseWindow();
    QuitVideo();
    if (tries == kOpenTries) {
      return false;
    }
    Com_Printf("...trying the display again\n");
    SDL_Delay(kOpenRetryMsec);
  }
}

}  // namespace

void GLimp_Init() {
  int colorBits = 24;
  bool fullscreen = false;
  if (!ReadMode(&colorBits, &fullscreen) || !OpenDisplay(colorBits, fullscreen)) {
    GLimp_Shutdown();
    Com_Error(ERR_FATAL, "GLimp_Init() - could not load OpenGL subsystem");
  }

  glConfig.deviceSupportsGamma = 0;
  glConfig.vendor_string = GLString(GL_VENDOR);
  glConfig.renderer_string = GLString(GL_RENDERER);
  glConfig.version_string = GLString(GL_VERSION);
  glConfig.extensions_string = GLString(GL_EXTENSIONS);
  glConfig.maxTextureSize = ProbeGetInteger(GL_MAX_TEXTURE_SIZE);

  glProbeSource_t gl{glConfig.extensions_string, ProbeGetProcAddress, ProbeGetInteger,
                     ProbeGetFloat};
  GLimp_ProbeExtensions(gl);

  glConfig.colorBits = SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(window));
  glConfig.depthBits = ProbeGetInteger(GL_DEPTH_BITS);
  glConfig.stencilBits = ProbeGetInteger(GL_STENCIL_BITS);
  glConfig.displayFrequency = 0;
  glConfig.stereoEnabled = 0;

  IN_Init(window);
}

void GLimp_EndFrame() {
  if (cvar_t* swapInterval = Cvar_FindVar("r_swapInterval")) {
    swapInterval->modified = qfalse;
  }
  if (!window) {
    return;
  }
  glFlush();
  SDL_GL_SwapWindow(window);
}

void GLimp_Shutdown() {
  IN_Shutdown();
  CloseWindow();
  GLimp_ClearEntryPoints();
  glConfig = glconfig_t{};
  glState = glStateCache_t{};
}

void GLimp_ShutdownVideo() {
  GLimp_Shutdown();
  QuitVideo();
}

void GLimp_LogComment(const char*) {}

void GLimp_SetGamma(const unsigned char*, const unsigned char*, const unsigned char*) {}

void GLimp_Minimize() {}
