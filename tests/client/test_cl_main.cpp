// The client's own frame and start-up: the clock, the lazy start of its users through the
// renderer table, "vid_restart", the main menu while disconnected, the renderer's import
// table slot by slot with its print levels, and a module without a client half.
#include <cmath>

#include "sound/snd_local.h"
#include "test_cl_fixture.h"

namespace {

// What the client asked of the renderer table, in order.
std::vector<std::string> rendererLog;

class MainTest : public ClTest {
 protected:
  static void RecordingRenderer() {
    re.BeginRegistration = [](glconfig_t* config) {
      rendererLog.push_back("BeginRegistration");
      config->vidWidth = 640;
      config->vidHeight = 480;
    };
    re.RegisterShader = [](const char* name) {
      rendererLog.push_back(std::string("RegisterShader ") + name);
      return 2;
    };
    re.RegisterShaderNoMip = [](const char* name) {
      rendererLog.push_back(std::string("RegisterShaderNoMip ") + name);
      return 3;
    };
    re.Shutdown = [](qboolean destroyWindow, qboolean restarting) {
      rendererLog.push_back("Shutdown " + std::to_string(destroyWindow) + " " + std::to_string(restarting));
    };
    re.EndRegistration = [] { rendererLog.push_back("EndRegistration"); };
    re.RegisterMedia_LevelLoadEnd = [] { rendererLog.push_back("LevelLoadEnd"); };
    re.LoadWorld = [](const char* name) { rendererLog.push_back(std::string("LoadWorld ") + name); };
  }
  void SetUp() override {
    ClTest::SetUp();
    rendererLog.clear();
    RecordingRenderer();
  }
};

TEST_F(MainTest, TheClockAddsFramesFractionsAndTheCaptureStep) {
  struct Case {
    const char* avidemo;
    const char* newClock;
    int msec;
    float fraction1, fraction2;
    int advance;  // over the two frames
  } cases[] = {
      {"0", "1", 10, 0.6f, 0.6f, 21},
      {"0", "0", 10, 0.6f, 0.6f, 20},
      {"25", "1", 7, 0, 0, 80},
      {"-25", "1", 300, 0, 0, 80},
      // Held to a thousand a second: a frame of at least a millisecond, never of none.
      {"1e39", "1", 300, 0, 0, 2},
      {"-2147483649", "1", 300, 0, 0, 2},
      {"nan", "1", 10, 0, 0, 20},  // refused: capture stays off
  };
  for (const Case& c : cases) {
    SetCvar("cl_avidemo", c.avidemo);
    SetCvar("cl_newClock", c.newClock);
    cls.realTimeFraction = 0;
    const int before = cls.realTime;
    CL_Frame(c.msec, c.fraction1);
    CL_Frame(c.msec, c.fraction2);
    EXPECT_EQ(cls.realTime - before, c.advance) << c.avidemo << " " << c.newClock;
    if (c.fraction1 > 0) {
      EXPECT_NEAR(cls.realTimeFraction, 0.2f, 1e-5);
    }
  }
}

TEST_F(MainTest, UsersStartLazilyInOrderAndRestartWithTheVideo) {
  EXPECT_TRUE(rendererLog.empty()) << "nothing starts before the first frame";
  CL_Frame(10, 0);
  // The renderer and the client's own pictures first, then the menus' start with theirs.
  const std::vector<std::string> first(rendererLog.begin(), rendererLog.begin() + std::min<size_t>(rendererLog.size(), 5));
  EXPECT_EQ(first, (std::vector<std::string>{"BeginRegistration", "RegisterShaderNoMip gfx/2d/charsgrid_med",
                                             "RegisterShader white", "RegisterShader console", "RegisterShader white"}));
  EXPECT_NE(std::find(rendererLog.begin(), rendererLog.end(), "RegisterShaderNoMip menu/art/unknownmap"),
            rendererLog.end());
  EXPECT_TRUE(cls.rendererStarted && cls.soundStarted && cls.soundRegistered && cls.uiStarted);
  EXPECT_FALSE(cls.cgameStarted) << "no game is loading";
  EXPECT_EQ(cls.whiteShader, 2);
  EXPECT_EQ(cls.charSetShader, 3);
  // The main menu holds the keys once opened, so it is not reopened.
  EXPECT_TRUE(Key_GetCatcher() & CATCHER_MENUS);

  rendererLog.clear();
  const auto recorded = re.BeginRegistration;
  Cmd_ExecuteString("vid_restart");
  EXPECT_EQ(rendererLog, (std::vector<std::string>{"Shutdown 1 1"}));
  EXPECT_NE(re.BeginRegistration, recorded) << "the table is the renderer's own again";
  EXPECT_FALSE(cls.rendererStarted || cls.uiStarted || cls.cgameStarted || cls.soundRegistered);
  EXPECT_FALSE(Key_GetCatcher() & CATCHER_MENUS);
}

// "snd_restart" before the first frame (first on the command line) is sound's one start.
TEST_F(MainTest, ASoundRestartBeforeTheFirstFrameStartsSoundOnce) {
  Cmd_ExecuteString("snd_restart");
  CL_Frame(10, 0);
  CL_Frame(10, 0);
  const std::string out = Sys_TakeCapturedOutput();
  size_t starts = 0;
  for (size_t at = 0; (at = out.find("------- sound initialization -------", at)) != std::string::npos; at++) {
    starts++;
  }
  EXPECT_EQ(starts, 1u) << out;
  EXPECT_EQ(out.find("already defined"), std::string::npos) << out;
  EXPECT_EQ(out.find("Can't allocate audio"), std::string::npos) << out;
  EXPECT_TRUE(s_soundStarted);
}

// Hostile values on the variables the client's frame and the mixer compute with, in the
// level: each is held to a finite value, and frames with the mouse, the turning keys, the
// rendered time and sound run without overflowing anything.
TEST_F(MainTest, HostileVariableValuesAreHeldAndTheLevelsFramesRun) {
  EnterLevel();
  Cmd_ExecuteString("+right");
  Cmd_ExecuteString("+lookup");
  const char* names[] = {"cl_timeNudge", "cl_yawspeed", "cl_pitchspeed", "cl_anglespeedkey",
                         "sensitivity", "cl_mouseAccel", "m_pitch", "m_yaw", "m_forward",
                         "m_side", "con_opacity", "s_volume", "s_volumeVoice", "s_musicvolume",
                         "s_separation", "s_mixahead", "s_mixPreStep"};
  const char* values[] = {"-2147483649", "2147483648", "1e39", "-1e39", "nan", "inf", "-inf", "1e30", "0"};
  for (const char* name : names) {
    for (const char* value : values) {
      SCOPED_TRACE(std::string(name) + " " + value);
      Cvar_Set(name, value);
      EXPECT_TRUE(std::isfinite(atof(Cvar_VariableString(name)))) << Cvar_VariableString(name);
      EXPECT_LE(fabs(Cvar_VariableValue(name)), 100000);
      CL_MouseEvent(3000, -3000, 0);
      EXPECT_EQ(EngineFrame(), -1);
      for (float a : cl.viewAngles) EXPECT_TRUE(std::isfinite(a));
      EXPECT_LE(abs(cls.realTime + cl.serverTimeDelta - cl.serverTime), 3000);
    }
    Cvar_Reset(name);
  }
  Cmd_ExecuteString("-right");
  Cmd_ExecuteString("-lookup");
  EXPECT_EQ(cls.state, CONN_ACTIVE);
}

TEST_F(MainTest, TheClientGameStartsWithTheGamestateAndActivatesOnTheFirstSnapshot) {
  SetCvar("activeAction", "set g_activated 1");
  Spawn("room");
  RecordingRenderer();  // the level's start reset the table
  EXPECT_EQ(RunUntilActive(), CONN_ACTIVE);
  const auto at = [](const char* what) {
    return std::find(rendererLog.begin(), rendererLog.end(), what) - rendererLog.begin();
  };
  EXPECT_LT(at("BeginRegistration"), at("EndRegistration"));
  EXPECT_LT(at("EndRegistration"), at("LevelLoadEnd"));
  EXPECT_EQ(std::count(rendererLog.begin(), rendererLog.end(), "LevelLoadEnd"), 1);
  EngineFrame();
  EXPECT_EQ(Cvar_VariableIntegerValue("g_activated"), 1);
  EXPECT_STREQ(Cvar_VariableString("activeAction"), "");
}

std::vector<std::string> panoramaShots;
void RecordShot() {
  panoramaShots.push_back(std::string(Cmd_Argv(1)) + (cl_noprint->integer ? "" : " printing"));
}

// A panorama of many shots takes ten a frame, so the console is answered between them; its
// count is held to 360 and "pano" set from the console stops it.
TEST_F(MainTest, APanoramaTakesItsShotsOverFramesAndStopsWhenAsked) {
  EnterLevel();
  Cmd_RemoveCommand("screenshot");
  Cmd_AddCommand("screenshot", RecordShot);
  panoramaShots.clear();
  Sys_TakeCapturedOutput();
  SetCvar("panoNumShots", "1000000");
  EXPECT_EQ(Cvar_VariableIntegerValue("panoNumShots"), 360);
  EXPECT_NE(Sys_TakeCapturedOutput().find("out of range (max 360)"), std::string::npos);

  SetCvar("panoNumShots", "25");
  SetCvar("pano", "3");
  EngineFrame();
  ASSERT_EQ(panoramaShots.size(), 10u);
  EXPECT_EQ(panoramaShots.front(), "3pano01");
  EXPECT_EQ(Cvar_VariableIntegerValue("pano"), 10);
  Cbuf_AddText("set answered 1\n");
  EngineFrame();
  EXPECT_EQ(Cvar_VariableIntegerValue("answered"), 1);
  EXPECT_EQ(panoramaShots.size(), 20u);
  EngineFrame();
  ASSERT_EQ(panoramaShots.size(), 25u);
  EXPECT_EQ(panoramaShots[24], "3pano25");
  EXPECT_EQ(Cvar_VariableIntegerValue("pano"), 0);
  EXPECT_EQ(cl_noprint->integer, 0);
  EngineFrame();
  EXPECT_EQ(panoramaShots.size(), 25u);

  panoramaShots.clear();
  SetCvar("pano", "4");
  EngineFrame();
  EXPECT_EQ(panoramaShots.size(), 10u);
  SetCvar("pano", "0");
  EngineFrame();
  EXPECT_EQ(panoramaShots.size(), 10u);
  EXPECT_EQ(cl_noprint->integer, 0);

  // The default count is one frame's, as it always was.
  panoramaShots.clear();
  SetCvar("panoNumShots", "10");
  SetCvar("pano", "1");
  EngineFrame();
  EXPECT_EQ(panoramaShots.size(), 10u);
  EXPECT_EQ(panoramaShots.back(), "1pano10");
  EXPECT_EQ(Cvar_VariableIntegerValue("pano"), 0);
}

TEST_F(MainTest, AModuleWithoutAClientHalfCannotStartTheLevel) {
  SetCvar("fs_game", "novmmain");
  Install("room", RoomLevel().Bytes());
  EXPECT_EQ(DropText([] { SV_SpawnServer("room", RELOAD_NONE, qfalse); }), "failed to attach to the client DLL");
  EXPECT_EQ(cgvm, nullptr);
  EXPECT_EQ(VM_Call(CG_INIT), -1);
}

TEST_F(MainTest, TheImportTableHoldsTheEngineServicesInOrder) {
  rendererImport_t ri{};
  CL_FillRendererImports(&ri);
  using Fn = void (*)();
  const Fn* slots = reinterpret_cast<const Fn*>(&ri);
  for (int i = 0; i < 63; i++) EXPECT_NE(slots[i], nullptr) << "slot " << i;
  struct Slot {
    int index;
    Fn expected;
  } table[] = {
      {1, reinterpret_cast<Fn>(Com_Error)},
      {4, reinterpret_cast<Fn>(Z_Malloc)},
      {8, reinterpret_cast<Fn>(Cmd_ExecuteString)},
      {15, reinterpret_cast<Fn>(Cvar_Get)},
      {21, reinterpret_cast<Fn>(Cvar_VariableIntegerValue)},
      {27, reinterpret_cast<Fn>(FS_ReadFile)},
      {32, reinterpret_cast<Fn>(S_FileExists)},
      {36, reinterpret_cast<Fn>(FS_WriteFile)},
      {40, reinterpret_cast<Fn>(CM_PointContents)},
      {44, reinterpret_cast<Fn>(CIN_PlayCinematic)},
      {52, reinterpret_cast<Fn>(static_cast<void (*)(trace_t*, const vec3_t, const vec3_t, const vec3_t, const vec3_t,
                                                       int, int, int, int)>(SV_Trace))},
      {55, reinterpret_cast<Fn>(CM_DeleteCachedMap)},
      {56, reinterpret_cast<Fn>(CL_IsRunningInGameCinematic)},
  };
  for (const Slot& s : table) EXPECT_EQ(slots[s.index], s.expected) << "slot " << s.index;
  com_frameTime = 4321;
  EXPECT_EQ(ri.get_com_frameTime(), 4321);
  EXPECT_EQ(ri.get_gbAlreadyDoingLoad(), &gbAlreadyDoingLoad);
  EXPECT_EQ(ri.get_gsCachedMapDiskImage(), gsCachedMapDiskImage);

  // The print levels: all, developer only in red, warning in yellow, anything else nothing.
  Cvar_Set("developer", "0");
  EXPECT_EQ(CapturePrints([&] { ri.Printf(PRINT_DEVELOPER, "hidden"); }), "");
  Cvar_Set("developer", "1");
  EXPECT_EQ(CapturePrints([&] { ri.Printf(PRINT_DEVELOPER, "red"); }), "red");
  EXPECT_EQ(CapturePrints([&] { ri.Printf(PRINT_ALL, "%d", 7); }), "7");
  EXPECT_EQ(CapturePrints([&] { ri.Printf(3, "never"); }), "");
  const std::string longText(5000, 'y');
  EXPECT_EQ(CapturePrints([&] { ri.Printf(PRINT_ALL, "%s", longText.c_str()); }).size(), 4095u);
}

}  // namespace
