// Tests of the game window and its GL context on a real display (Mesa under Xvfb): the
// mode's size, the context asked for, pixels that reach the window, fatal paths, restart.
#include <gtest/gtest.h>

#include <SDL.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/core.h"
#include "platform/glimp.h"
#include "support/console_state.h"
#include "support/expect_fatal.h"

namespace {

class GlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    Cvar_Set("r_mode", "3");
    Cvar_Set("r_fullscreen", "0");
    Cvar_Set("r_colorbits", "0");
    Cvar_Set("r_allowExtensions", "1");
    Cvar_Set("r_ext_multitexture", "1");
  }
  // Each test starts without a display connection, as a program does.
  void TearDown() override { GLimp_ShutdownVideo(); }

  std::string Init() {
    return CapturePrints([] { GLimp_Init(); });
  }
};

// The colour of the window's middle pixel after clearing the back buffer to it.
void ExpectClearedColour(GLfloat r, GLfloat g, GLfloat b, const unsigned char want[3]) {
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(glConfig.vidWidth / 2, glConfig.vidHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
               pixel);
  EXPECT_EQ(pixel[0], want[0]);
  EXPECT_EQ(pixel[1], want[1]);
  EXPECT_EQ(pixel[2], want[2]);
}

TEST_F(GlWindow, ModeThreeOpensA640By480CompatibilityContext) {
  std::string out = Init();
  EXPECT_NE(out.find("Initializing OpenGL display\n...setting mode 3: 640 480\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("color Depth = 24\n"), std::string::npos);  // r_colorbits 0 asks for 24
  EXPECT_EQ(glConfig.vidWidth, 640);
  EXPECT_EQ(glConfig.vidHeight, 480);
  EXPECT_EQ(glConfig.isFullscreen, 0);

  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);

  EXPECT_GT(strlen(glConfig.vendor_string), 0u);
  EXPECT_GT(strlen(glConfig.renderer_string), 0u);
  EXPECT_GT(strlen(glConfig.version_string), 0u);
  EXPECT_GT(strlen(glConfig.extensions_string), 0u);
  EXPECT_GT(glConfig.maxTextureSize, 0);
  EXPECT_GE(glConfig.colorBits, 24);
  EXPECT_GE(glConfig.depthBits, 24);
  EXPECT_EQ(glConfig.stencilBits, 8);

  // A compatibility context: no core profile bit, and fixed-function calls are legal.
  int profile = 0;
  SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_EQ(profile, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  EXPECT_EQ(mask & GL_CONTEXT_CORE_PROFILE_BIT, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glBegin(GL_TRIANGLES);
  glEnd();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Mesa offers what the renderer's glow needs, so the probe keeps it.
  EXPECT_NE(yglActiveTextureARB, nullptr);
  EXPECT_GT(glConfig.maxActiveTextures, 3);
  EXPECT_NE(out.find("...using GL_ARB_multitexture\n"), std::string::npos);

  const unsigned char red[3] = {255, 0, 0};
  ExpectClearedColour(1, 0, 0, red);
  GLimp_EndFrame();
}

TEST_F(GlWindow, WindowOpensAtTheSavedPosition) {
  Cvar_Set("vid_xpos", "40");
  Cvar_Set("vid_ypos", "60");
  Init();
  int x = 0, y = 0;
  SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 60);
}

// The saved position is archived and set from the console: a value past what the window
// system holds in 16 bits is held to that range and the window still opens.
TEST_F(GlWindow, HostileSavedPositionsAreHeldToTheWindowSystemsRange) {
  const struct {
    const char *x, *y;
    int wantX, wantY;
  } cases[] = {
      {"2147483648", "-2147483649", 32767, -32768},
      {"1e39", "-1e39", 32767, -32768},
      {"nan", "inf", 3, 22},
      {"40000", "-40000", 32767, -32768},
  };
  Init();  // registers the position with its defaults
  GLimp_Shutdown();
  for (const auto& c : cases) {
    Cvar_Set("vid_xpos", c.x);
    Cvar_Set("vid_ypos", c.y);
    Init();
    EXPECT_EQ(Cvar_VariableIntegerValue("vid_xpos"), c.wantX) << c.x;
    EXPECT_EQ(Cvar_VariableIntegerValue("vid_ypos"), c.wantY) << c.y;
    EXPECT_NE(SDL_GL_GetCurrentWindow(), nullptr) << c.x << " " << c.y;
    GLimp_Shutdown();
  }
}

TEST_F(GlWindow, EndFrameClearsTheSwapIntervalFlagAndPresents) {
  cvar_t* swap = Cvar_Get("r_swapInterval", "0", 0);
  Init();
  swap->modified = qtrue;
  const unsigned char green[3] = {0, 255, 0};
  ExpectClearedColour(0, 1, 0, green);
  GLimp_EndFrame();
  EXPECT_FALSE(swap->modified);
}

TEST_F(GlWindow, ShutdownClearsEverythingAndASecondInitWorks) {
  Init();
  glState.currentUnit = 1;
  GLimp_Shutdown();
  EXPECT_EQ(glConfig.vidWidth, 0);
  EXPECT_EQ(glConfig.vendor_string, nullptr);
  EXPECT_EQ(glState.currentUnit, 0);
  EXPECT_EQ(yglActiveTextureARB, nullptr);
  EXPECT_EQ(SDL_GL_GetCurrentWindow(), nullptr);
  GLimp_Shutdown();  // closing twice is harmless

  Cvar_Set("r_mode", "0");
  std::string out = Init();
  EXPECT_NE(out.find("...setting mode 0: 320 240\n"), std::string::npos);
  EXPECT_EQ(glConfig.vidWidth, 320);
  const unsigned char blue[3] = {0, 0, 255};
  ExpectClearedColour(0, 0, 1, blue);
}

// The process's open sockets: its connections to the X server, since nothing else here
// holds one.
int OpenSockets() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* entry = readdir(dir)) {
    std::string link = std::string("/proc/self/fd/") + entry->d_name;
    char target[64] = {};
    if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 && !strncmp(target, "socket:", 7)) {
      count++;
    }
  }
  closedir(dir);
  return count;
}

// The video system stays connected from the first window to the program's end, so an X
// server never sees its last client leave in a restart (it would reset and refuse the next
// window); and a window that left a connection open at each restart would use up the few
// hundred clients the server takes.
TEST_F(GlWindow, RestartsKeepOneDisplayConnectionAndLeakNone) {
  const int before = OpenSockets();
  ASSERT_GE(before, 0);
  Init();
  GLimp_Shutdown();
  const int kept = OpenSockets();
  EXPECT_GT(kept, before);
  for (int i = 0; i < 20; i++) {
    Init();
    ASSERT_GE(OpenSockets(), kept) << "restart " << i;
    GLimp_Shutdown();
    ASSERT_EQ(OpenSockets(), kept) << "restart " << i;
  }
  GLimp_ShutdownVideo();
  EXPECT_EQ(OpenSockets(), before);
}

TEST_F(GlWindow, FullScreenOpensOnTheDisplay) {
  Cvar_Set("r_fullscreen", "1");
  std::string out = Init();
  EXPECT_NE(out.find("we in fullscreen mode"), std::string::npos);
  EXPECT_EQ(glConfig.isFullscreen, 1);
  EXPECT_EQ(glConfig.vidWidth, 640);
  EXPECT_TRUE(SDL_GetWindowFlags(SDL_GL_GetCurrentWindow()) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(GlWindow, InvalidModeIsFatal) {
  Cvar_Set("r_mode", "13");
  EXPECT_FATAL(GLimp_Init(),
               "...setting mode 13: invalid mode\n(.|\n)*GLimp_Init\\(\\) - could not load OpenGL "
               "subsystem");
}

TEST_F(GlWindow, NoDisplayIsFatal) {
  for (const char* driver : {static_cast<const char*>("x11"), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(driver ? driver : "no driver named");
    EXPECT_FATAL(
        {
          unsetenv("DISPLAY");
          unsetenv("WAYLAND_DISPLAY");
          if (driver) {
            setenv("SDL_VIDEODRIVER", driver, 1);
          } else {
            unsetenv("SDL_VIDEODRIVER");
          }
          GLimp_Init();
        },
        "(trying the display again\n(.|\n)*){5}GLimp_Init\\(\\) - could not load OpenGL subsystem");
  }
}

}  // namespace
