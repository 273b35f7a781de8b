// The client game's traps as the module makes them (through the function dllEntry handed it),
// with their observable effects, and the rendered time kept in step with the snapshots.
#include <dlfcn.h>

#include "test_cl_fixture.h"

namespace {

using Syscall = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                             intptr_t, intptr_t, intptr_t, intptr_t);

// Runs each test in a loaded level and calls the engine's trap handler through the game module's
// own export, so numbers and arguments take the same route as calls made by the client game.
class TrapTest : public ClTest {
 protected:
  void SetUp() override {
    ClTest::SetUp();
    EnterLevel();
    // RTLD_NOLOAD only finds a library that is already loaded, so this is the module the running
    // level uses, not a second copy. The dlclose below gives back just the reference taken here.
    void* h = dlopen(GameModulePath("full").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    syscall = reinterpret_cast<Syscall>(dlsym(h, "CgTest_Syscall"));
    dlclose(h);
    ASSERT_NE(syscall, nullptr);
  }
  // Fills the unused places with 0, because the handler has a fixed shape of a trap number and ten
  // arguments. A trap with more than four arguments has to use syscall directly.
  intptr_t Trap(intptr_t trap, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0) {
    return syscall(trap, a1, a2, a3, a4, 0, 0, 0, 0, 0, 0);
  }
  // Pointers cross the trap boundary as plain integers wide enough to hold them.
  template <typename T>
  static intptr_t W(T* p) {
    return reinterpret_cast<intptr_t>(p);
  }
  std::string TrapDrop(intptr_t trap, intptr_t a1 = 0, intptr_t a2 = 0) {
    return DropText([&] { Trap(trap, a1, a2); });
  }
  Syscall syscall = nullptr;
};

TEST_F(TrapTest, BadNumbersAreDropErrors) {
  // The last number does not fit in 32 bits: cut to an int, 1 << 40 would become 0, another trap's
  // number. The message must show it whole.
  for (intptr_t trap : {intptr_t{119}, intptr_t{120}, intptr_t{124}, intptr_t{-1}, intptr_t{1} << 40}) {
    EXPECT_EQ(TrapDrop(trap), "Bad cgame system trap: " + std::to_string(static_cast<long>(trap))) << trap;
  }
  // An error the module raises itself is a drop too, with the colour code ^1 put before its text.
  EXPECT_EQ(TrapDrop(CG_ERROR, W("boom")), "^1boom");
}

TEST_F(TrapTest, TheTableOfTrapsAndWhatTheyDo) {
  EXPECT_EQ(Trap(CG_PRINT, W("from the client game\n")), 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "from the client game\n");
  Trap(CG_CVAR_SET, W("cg_fromTrap"), W("12"));
  EXPECT_EQ(Cvar_VariableIntegerValue("cg_fromTrap"), 12);
  Cmd_TokenizeString("alpha beta gamma");
  EXPECT_EQ(Trap(CG_ARGC), 3);
  char buffer[16];
  Trap(CG_ARGV, 1, W(buffer), sizeof(buffer));
  EXPECT_STREQ(buffer, "beta");

  // Localised texts: a missing key gives "??" and the key, cut to the buffer, and length 0.
  EXPECT_EQ(Trap(CG_SP_GETSTRINGTEXTSTRING, W("MENUS_A_KEY_NOBODY_HAS"), W(buffer), sizeof(buffer)), 0);
  EXPECT_STREQ(buffer, "??MENUS_A_KEY_N");

  // Floats travel as their bit patterns.
  Trap(CG_SETUSERCMDVALUE, 7, VM_FloatToWord(0.5f), VM_FloatToWord(1.25f), VM_FloatToWord(-2.0f));
  EXPECT_EQ(cl.cgameUserCmdValue, 7);
  EXPECT_FLOAT_EQ(cl.cgameSensitivity, 0.5f);
  EXPECT_FLOAT_EQ(cl_mPitchOverride, 1.25f);
  EXPECT_FLOAT_EQ(cl_mYawOverride, -2.0f);
  Trap(CG_SETUSERCMDANGLES, VM_FloatToWord(10), VM_FloatToWord(20), VM_FloatToWord(30));
  EXPECT_TRUE(cl_overrideAngles);
  EXPECT_FLOAT_EQ(cl_overriddenAngles[ROLL], 30);

  // User commands: the ring holds the last 64.
  usercmd_t cmd;
  EXPECT_EQ(Trap(CG_GETCURRENTCMDNUMBER), cl.cmdNumber);
  EXPECT_EQ(Trap(CG_GETUSERCMD, cl.cmdNumber - 63, W(&cmd)), 1);
  // One command too old is answered with 0, while one not yet made, below, is a drop error.
  EXPECT_EQ(Trap(CG_GETUSERCMD, cl.cmdNumber - 64, W(&cmd)), 0);
  EXPECT_EQ(TrapDrop(CG_GETUSERCMD, cl.cmdNumber + 1, W(&cmd)),
            "CL_GetUserCmd: " + std::to_string(cl.cmdNumber + 1) + " >= " + std::to_string(cl.cmdNumber));

  // Snapshots: the current one, not one the ring no longer holds, never a future one.
  static snapshot_t snap;
  int number = 0, time = 0;
  Trap(CG_GETCURRENTSNAPSHOTNUMBER, W(&number), W(&time));
  EXPECT_EQ(number, cl.frame.messageNum);
  EXPECT_EQ(time, cl.frame.serverTime);
  EXPECT_EQ(Trap(CG_GETSNAPSHOT, number, W(&snap)), 1);
  EXPECT_EQ(snap.serverTime, time);
  // The snapshot ring has 16 slots, so this number falls in the slot the current snapshot now
  // fills. The stored number has to be compared, or the wrong snapshot would be returned.
  EXPECT_EQ(Trap(CG_GETSNAPSHOT, number - 16, W(&snap)), 0);
  EXPECT_EQ(TrapDrop(CG_GETSNAPSHOT, number + 1, W(&snap)), "CL_GetSnapshot: snapshotNumber > cl.frame.messageNum");

  // Server commands out of range.
  EXPECT_EQ(TrapDrop(CG_GETSERVERCOMMAND, clc.serverCommandSequence + 1),
            "CL_GetServerCommand: requested a command not received");
  EXPECT_EQ(TrapDrop(CG_GETSERVERCOMMAND, clc.serverCommandSequence - 64),
            "CL_GetServerCommand: a reliable command was cycled out");

  // Traps the null renderer and an empty menu set answer with nothing.
  entityState_t state;
  EXPECT_EQ(Trap(CG_GETDEFAULTSTATE, 1024, W(&state)), 0);
  EXPECT_EQ(Trap(CG_R_EXPORT53, 1, 2, 3), 0);
  EXPECT_EQ(Trap(CG_R_REGISTERSHADER, W("white")), 0);
  EXPECT_EQ(Trap(CG_UI_MENUS_FINDBYNAME, W("ingame")), 0);
  float color[4] = {};
  int rect[4];
  // Seven arguments, more than Trap passes on.
  EXPECT_EQ(syscall(CG_UI_GETITEMINFO, W("ingame"), W("item"), W(&rect[0]), W(&rect[1]), W(&rect[2]),
                    W(&rect[3]), W(color), 0, 0, 0),
            0);

  // Memory the client game takes from the zone.
  void* block = reinterpret_cast<void*>(Trap(CG_Z_MALLOC, 100, TAG_G_ALLOC));
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(Z_IsFromZone(block, TAG_G_ALLOC));
  Trap(CG_Z_FREE, W(block));
  EXPECT_FALSE(Z_IsFromZone(block, TAG_G_ALLOC));

  // A command the client game registers is offered to it when typed.
  Cmd_ExecuteString("cg_testcmd");
  EXPECT_TRUE(Logged("cg console cg_testcmd"));
}

TEST_F(TrapTest, TheScreenshotBackdropGoesToTheRendererAsRGBA) {
  static std::vector<byte> drawn;
  static int cols, rows;
  re.DrawStretchRaw = [](int, int, int, int, int c, int r, const byte* data, int, qboolean) {
    cols = c;
    rows = r;
    // Two pixels of four bytes are enough to show the layout.
    drawn.assign(data, data + 8);
  };
  re.GetScreenShot = [](byte* data, int w, int h) {
    // Every pixel is the three bytes 1, 2, 3, so a wrong stride or a missing alpha byte shows up
    // by the second pixel.
    for (int i = 0; i < w * h * 3; i++) data[i] = static_cast<byte>(i % 3 + 1);
  };
  Trap(CG_R_DRAWSCREENSHOT, VM_FloatToWord(0), VM_FloatToWord(0), VM_FloatToWord(640), VM_FloatToWord(480));
  EXPECT_EQ(cols, 512);
  EXPECT_EQ(rows, 512);
  EXPECT_EQ(drawn, (std::vector<byte>{1, 2, 3, 255, 1, 2, 3, 255}));
}

// Each case starts from a delta of 50. A new delta of 400 is 350 away and is taken at once; 200 is
// 150 away and meets it halfway, (50 + 200) / 2 = 125. For -151 the sum is -101, and half of it
// rounds down to -51. At 100 the delta creeps, up by 1 or, after an extrapolated snapshot, down by
// 2.
TEST_F(TrapTest, TheTimeDeltaResetsHurriesAndCreeps) {
  struct Case {
    int newDelta;
    bool extrapolated;
    int after;
    const char* printed;
  } cases[] = {
      {400, false, 400, "<RESET> 400 "},
      {200, false, 125, "<FAST> 125 "},
      {-151, false, -51, "<FAST> -51 "},
      {100, false, 51, "51 "},
      {100, true, 48, "48 "},
  };
  SetCvar("cl_showTimeDelta", "1");
  for (const Case& c : cases) {
    cl.serverTimeDelta = 50;
    cls.realTime = 10000;
    cl.frame.serverTime = cls.realTime + c.newDelta;
    cl.extrapolatedSnapshot = c.extrapolated;
    // Empties the capture, so that the comparison below sees only what this call prints.
    Sys_TakeCapturedOutput();
    CL_AdjustTimeDelta();
    EXPECT_EQ(cl.serverTimeDelta, c.after) << c.newDelta;
    EXPECT_EQ(Sys_TakeCapturedOutput(), c.printed) << c.newDelta;
  }
  SetCvar("timescale", "2");
  cl.serverTimeDelta = 50;
  // The same distance of 50 that made the delta creep above, so only the timescale can hold it
  // still.
  cl.frame.serverTime = cls.realTime + 100;
  CL_AdjustTimeDelta();
  EXPECT_EQ(cl.serverTimeDelta, 50) << "no creep at another timescale";
}

TEST_F(TrapTest, TheRenderedTimeNeverRunsBackwards) {
  SetCvar("cl_timeNudge", "30");
  cl.newSnapshots = 0;
  // Time starts exactly at clock plus delta, so a nudge of 30 would put the next frame 30 ms
  // before the last one.
  cl.oldServerTime = cl.serverTime = cls.realTime + cl.serverTimeDelta;
  CL_SetCGameTime();
  EXPECT_EQ(cl.serverTime, cl.oldServerTime) << "the nudge never goes below the last rendered time";
  // With the clock 100 ms on, the nudged time is 70 ms past the last rendered one, so the limit no
  // longer applies and the nudge shows in full.
  cls.realTime += 100;
  CL_SetCGameTime();
  EXPECT_EQ(cl.serverTime, cls.realTime + cl.serverTimeDelta - 30);

  cl.oldFrameServerTime = cl.frame.serverTime + 1;
  EXPECT_EQ(DropText([] { CL_SetCGameTime(); }), "cl.frame.serverTime < cl.oldFrameServerTime");
  // The old frame time is still ahead from the step above, so this also shows that validity is
  // checked before the order of times.
  cl.frame.valid = 0;
  EXPECT_EQ(DropText([] { CL_SetCGameTime(); }), "CL_SetCGameTime: !cl.snap.valid");
}

}  // namespace
