// The screen: what one frame draws in each connection state, stereo and the frame's end, the
// small characters and strings, the debug graph and the cached picture, call by call on the
// recording renderer.
#include "support/expect_fatal.h"
#include "test_cl_ui_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class ScreenTest : public ClUiTest {
 protected:
  static std::vector<std::string> ReNames() {
    std::vector<std::string> out;
    for (const ReCall& c : RecordingRe::Calls()) out.push_back(c.name);
    return out;
  }
  static std::vector<float> Pic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                int shader) {
    return {x, y, w, h, s1, t1, s2, t2, float(shader)};
  }
  void TearDown() override {
    cls.state = CONN_DISCONNECTED;
    ClUiTest::TearDown();
  }
};

TEST_F(ScreenTest, EachStateDrawsItsPicture) {
  cls.cgameStarted = 1;  // the client game is not started by these frames
  cls.realTime = 1234;
  struct Case {
    connectionState_t state;
    int inGameFilm;
    Lines calls;
  } cases[] = {
      {CONN_DISCONNECTED, 0, {"UI_SetActiveMenu mainMenu", "_UI_Refresh 1234"}},
      {CONN_CONNECTING, 0, {"UI_DrawConnect localhost", "_UI_Refresh 1234"}},
      {CONN_CHALLENGING, 0, {"UI_DrawConnect localhost", "_UI_Refresh 1234"}},
      {CONN_CONNECTED, 0, {"UI_DrawConnect localhost", "_UI_Refresh 1234"}},
      {CONN_LOADING, 0, {"CL_CGameRendering 0", "_UI_Refresh 1234"}},
      {CONN_PRIMED, 0, {"CL_CGameRendering 0", "_UI_Refresh 1234"}},
      {CONN_ACTIVE, 0, {"CL_CGameRendering 0", "_UI_Refresh 1234"}},
      {CONN_ACTIVE, 1, {"SCR_DrawCinematic", "_UI_Refresh 1234"}},
      {CONN_CINEMATIC, 0, {"SCR_DrawCinematic", "_UI_Refresh 1234"}},
  };
  Y_strncpyz(cls.serverName, "localhost", sizeof(cls.serverName));
  for (const Case& c : cases) {
    cls.state = c.state;
    Key_SetCatcher(0);
    ClCalls::Clear();
    ClCalls::inGameCinematic = c.inGameFilm;
    RecordingRe::Calls().clear();
    SCR_UpdateScreen();
    EXPECT_EQ(ClCalls::Log(), c.calls) << c.state << " " << c.inGameFilm;
    const std::vector<std::string> names = ReNames();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "BeginFrame");
    // The state's picture (the connect screen's, the menus' registrations) comes before the dissolve.
    EXPECT_NE(std::find(names.begin() + 1, names.end(), "ProcessDissolve"), names.end());
    EXPECT_EQ(names.back(), "EndFrame");
    EXPECT_TRUE(RecordingRe::Calls().back().null) << "no time counters without com_speeds";
  }

  // A full-screen menu covers the picture: nothing is asked by state, the menus still draw.
  cls.state = CONN_DISCONNECTED;
  ClCalls::Clear();
  ClCalls::fullscreen = 1;
  SCR_UpdateScreen();
  EXPECT_EQ(ClCalls::Log(), Lines{"_UI_Refresh 1234"});
  ClCalls::fullscreen = -1;

  // No state outside the table draws. The fatal path shuts the audio device, whose lock a
  // forked child may inherit held by the parent's audio thread: the child starts afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_FATAL(
      {
        cls.state = CONN_UNINITIALISED;
        SCR_DrawScreenField(STEREO_CENTER);
      },
      "SCR_DrawScreenField: bad cls.state");
}

TEST_F(ScreenTest, StereoDrawsBothEyesAndSpeedsGetTheCounters) {
  cls.glConfig.stereoEnabled = 1;
  com_speeds = Cvar_Get("com_speeds", "0", 0);
  SetCvar("com_speeds", "1");
  SCR_UpdateScreen();
  std::vector<float> frames;
  for (const ReCall& c : RecordingRe::Named("BeginFrame")) frames.push_back(c.args[0]);
  EXPECT_EQ(frames, (std::vector<float>{1, 2}));
  ASSERT_EQ(RecordingRe::Named("EndFrame").size(), 1u);
  EXPECT_FALSE(RecordingRe::Named("EndFrame")[0].null);
  SetCvar("com_speeds", "0");
  com_speeds = nullptr;
  cls.glConfig.stereoEnabled = 0;
}

TEST_F(ScreenTest, SmallCharactersUseTheLeftHalfOfTheirGridCell) {
  const int charset = RecordingRe::ShaderHandle("gfx/2d/charsgrid_med");
  ASSERT_NE(charset, 0);
  Com_Printf("set up\n");
  SCR_DrawSmallChar(10, 20, 'A');
  SCR_DrawSmallChar(10, 20, ' ');
  SCR_DrawSmallChar(10, -17, 'A');
  SCR_DrawSmallChar(10, -16, 'A' + 256);  // taken modulo 256
  SCR_DrawSmallChar(0, 0, -1);            // a signed byte of 255
  const std::vector<ReCall>& calls = RecordingRe::Calls();
  ASSERT_EQ(calls.size(), 3u) << "a blank and a character above the top draw nothing";
  EXPECT_EQ(calls[0].args, Pic(10, 20, 8, 16, 0.0625f, 0.25f, 0.09375f, 0.3125f, charset));
  EXPECT_EQ(calls[1].args[1], -16);
  EXPECT_EQ(RecordingRe::GridChar(calls[2]), 255);

  // In pixels of the video mode: at 1,024 by 768 scaled to the virtual screen.
  RecordingRe::Settings s;
  s.vidWidth = 1024;
  s.vidHeight = 768;
  StartRenderer(s);
  Con_CheckResize();
  SCR_DrawSmallChar(100, 200, 'A');
  EXPECT_EQ(RecordingRe::Calls()[0].args,
            Pic(62.5f, 125, 5, 10, 0.0625f, 0.25f, 0.09375f, 0.3125f, RecordingRe::ShaderHandle("gfx/2d/charsgrid_med")));
}

TEST_F(ScreenTest, SmallStringsFollowColourCodesAsAsked) {
  const vec4_t half = {1, 1, 1, 0.5f};
  struct Case {
    qboolean forceColor, noColorEscape;
    std::string chars;
    std::vector<std::vector<float>> colors;  // empty: null
  } cases[] = {
      {qfalse, qfalse, "ax", {{1, 1, 1, 0.5f}, {1, 0, 0, 0.5f}, {}}},
      {qfalse, qtrue, "a^1x", {{1, 1, 1, 0.5f}, {1, 0, 0, 0.5f}, {}}},
      {qtrue, qfalse, "ax", {{1, 1, 1, 0.5f}, {}}},
      {qtrue, qtrue, "a^1x", {{1, 1, 1, 0.5f}, {}}},
  };
  for (const Case& c : cases) {
    RecordingRe::Calls().clear();
    SCR_DrawSmallStringExt(40, 50, "a^1x", half, c.forceColor, c.noColorEscape);
    std::string chars;
    std::vector<float> xs;
    std::vector<std::vector<float>> colors;
    for (const ReCall& call : RecordingRe::Calls()) {
      if (call.name == "SetColor") colors.push_back(call.args);
      const int ch = RecordingRe::GridChar(call);
      if (ch >= 0) {
        chars += static_cast<char>(ch);
        xs.push_back(call.args[0]);
      }
    }
    EXPECT_EQ(chars, c.chars) << c.forceColor << c.noColorEscape;
    EXPECT_EQ(colors, c.colors) << c.forceColor << c.noColorEscape;
    for (size_t i = 0; i < xs.size(); i++) EXPECT_EQ(xs[i], 40 + 8 * i);
  }
}

TEST_F(ScreenTest, TheDebugGraphDrawsTheNewestSampleAtTheRight) {
  // Fewer samples than the screen is wide: the older columns read empty samples.
  SCR_DebugGraph(10, 0);
  SCR_DebugGraph(-5, 0);
  SetCvar("debuggraph", "1");
  RecordingRe::Calls().clear();
  SCR_DrawDebugGraph();
  const std::vector<ReCall> pics = RecordingRe::Named("DrawStretchPic");
  ASSERT_EQ(pics.size(), 641u);
  EXPECT_EQ(pics[0].args, Pic(0, 448, 640, 32, 0, 0, 0, 0, 0));
  EXPECT_EQ(RecordingRe::Calls()[0].args, (std::vector<float>{0, 0, 0, 1}));
  EXPECT_EQ(pics[1].args, Pic(639, 480 - 27, 1, 27, 0, 0, 0, 0, 0)) << "-5 wraps into the strip";
  EXPECT_EQ(pics[2].args, Pic(638, 470, 1, 10, 0, 0, 0, 0, 0));
  EXPECT_EQ(pics[3].args, Pic(637, 480, 1, 0, 0, 0, 0, 0, 0));

  SetCvar("graphscale", "3");
  SetCvar("graphshift", "4");
  RecordingRe::Calls().clear();
  SCR_DrawDebugGraph();
  EXPECT_EQ(RecordingRe::Named("DrawStretchPic")[2].args[3], 2) << "(10 * 3 + 4) modulo 32";
  EXPECT_EQ(RecordingRe::Named("DrawStretchPic")[1].args[3], 21) << "-5 * 3 + 4 = -11 wraps to 21";

  // A strip less than one pixel high is not drawn; huge samples stay in the strip.
  SCR_DebugGraph(1e30f, 0);
  SCR_DebugGraph(-1e30f, 0);
  SetCvar("graphheight", "0");
  RecordingRe::Calls().clear();
  SCR_DrawDebugGraph();
  EXPECT_TRUE(RecordingRe::Calls().empty());
  SetCvar("graphheight", "32");
  RecordingRe::Calls().clear();
  SCR_DrawDebugGraph();
  for (const ReCall& c : RecordingRe::Named("DrawStretchPic")) {
    EXPECT_GE(c.args[3], 0);
    EXPECT_LE(c.args[3], 32);
  }

  // Drawn at the end of a frame while either variable is set.
  RecordingRe::Calls().clear();
  SCR_UpdateScreen();
  EXPECT_GE(RecordingRe::Named("DrawStretchPic").size(), 641u);
  SetCvar("debuggraph", "0");
  RecordingRe::Calls().clear();
  cls.state = CONN_CONNECTED;
  SCR_UpdateScreen();
  for (const ReCall& c : RecordingRe::Named("DrawStretchPic")) {
    EXPECT_NE(c.args, Pic(0, 448, 640, 32, 0, 0, 0, 0, 0)) << "no graph strip";
  }
}

TEST_F(ScreenTest, TheScreenshotIsTakenOnceInPlayWithoutConsoleOrMenu) {
  qboolean valid = qtrue;
  cls.state = CONN_ACTIVE;
  Key_SetCatcher(CATCHER_CONSOLE);
  SCR_GetScreenshot(&valid);
  EXPECT_FALSE(valid);
  EXPECT_TRUE(RecordingRe::Named("GetScreenShot").empty());

  Key_SetCatcher(0);
  const byte* picture = SCR_GetScreenshot(&valid);
  EXPECT_TRUE(valid);
  ASSERT_EQ(RecordingRe::Named("GetScreenShot").size(), 1u);
  EXPECT_EQ(RecordingRe::Named("GetScreenShot")[0].args, (std::vector<float>{512, 512}));
  EXPECT_EQ(picture[0], 0x5a);
  EXPECT_EQ(picture[512 * 512 * 3 - 1], 0x5a);
  EXPECT_EQ(picture[512 * 512 * 3], 0) << "the rest of the megabyte is not written";

  Key_SetCatcher(CATCHER_MENUS);
  EXPECT_EQ(SCR_GetScreenshot(nullptr), picture);
  SCR_GetScreenshot(&valid);
  EXPECT_TRUE(valid) << "the first picture stays";
  EXPECT_EQ(RecordingRe::Named("GetScreenShot").size(), 1u);
}

}  // namespace
