// Tests of the core's spine without a whole start-up: the command-line split, "set" lines,
// safe mode, the startup queue, frame-time scaling and pacing, and the core event ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "core/net.h"
#include "platform/platform.h"
#include "support/console_state.h"

namespace {

// Existence is read from the flag word: a name with no variable behind it has to come back with
// the CVAR_NONEXISTENT bit set.
bool CvarExists(const char* name) {
  return !(static_cast<unsigned>(Cvar_Flags(name)) & CVAR_NONEXISTENT);
}

// Parses the text as a command line and returns copies of the resulting lines. Because they are
// copies, they keep their contents when later code blanks a console line. The parsed lines
// themselves stay in place for the startup functions until the next call.
std::vector<std::string> SplitLines(const std::string& text) {
  static std::string storage;  // the lines point into it
  // The assignment may move or overwrite the bytes that the previous lines point into, so no
  // console line may be read between here and the parse.
  storage = text;
  Com_ParseCommandLine(storage.data());
  std::vector<std::string> lines;
  for (int i = 0; i < Com_NumConsoleLines(); i++) {
    lines.emplace_back(Com_ConsoleLine(i));
  }
  return lines;
}

TEST(ComCommandLine, SplitsAtPlusOutsideQuotesAndAtEveryLineBreak) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"+set a 1 +map x ", {"", "set a 1 ", "map x "}},
      {"exec a.cfg", {"exec a.cfg"}},
      {"say \"a+b\" +quit", {"say \"a+b\" ", "quit"}},
      {"say \"a\nb\"", {"say \"a", "b\""}},
      {"one\rtwo\nthree", {"one", "two", "three"}},
      {"++", {"", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
  }
}

// The empty text before the first plus takes slot 0, so c0 to c29 fill slots 1 to 30. Slot 31 is
// the last one and takes everything from c30 on, with its plus signs left unsplit.
TEST(ComCommandLine, KeepsAtMostThirtyTwoLinesWithTheRestInTheLast) {
  std::string text;
  for (int i = 0; i < 40; i++) {
    text += "+c" + std::to_string(i) + " ";
  }
  std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "c0 ");
  EXPECT_EQ(lines[30], "c29 ");
  EXPECT_EQ(lines[31], "c30 +c31 +c32 +c33 +c34 +c35 +c36 +c37 +c38 +c39 ");
}

class ComStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    // Throws away output captured earlier, so a test sees only its own.
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    Cbuf_Init();
    Sys_CaptureOutput(false);
    // Tests point these globals at variables they register. Clearing them keeps a later test from
    // working through a pointer it did not set up.
    com_bootlogo = nullptr;
    com_fixedtime = com_timescale = com_skippingcin = com_maxfps = nullptr;
  }
};

TEST_F(ComStartupTest, SetLinesCreateOrSetVariablesUnderTheirRules) {
  Cvar_Get("locked", "orig", CVAR_ROM);
  Cvar_Get("plain", "old", 0);
  SplitLines("+set fresh 1 +set plain new +set locked changed +seta notset 1 +SET upper 1 "
             "+set spaced \"two words\" +set +set \"\" 3");
  Sys_CaptureOutput(true);
  // Null means no name filter, so every "set" line is considered. Capturing around the call keeps
  // its messages out of the test log.
  Com_StartupVariable(nullptr);
  Sys_CaptureOutput(false);

  EXPECT_STREQ(Cvar_VariableString("fresh"), "1");
  EXPECT_TRUE(Cvar_Flags("fresh") & CVAR_USER_CREATED);
  EXPECT_STREQ(Cvar_VariableString("plain"), "new");
  EXPECT_STREQ(Cvar_VariableString("locked"), "orig");  // read-only holds without force
  EXPECT_FALSE(CvarExists("notset"));    // only "set", case counting
  EXPECT_FALSE(CvarExists("upper"));
  EXPECT_STREQ(Cvar_VariableString("spaced"), "two words");
  // A "set" line without a name makes no variable, not even "BADNAME".
  EXPECT_EQ(Cvar_FindVar(""), nullptr);
  EXPECT_FALSE(CvarExists("BADNAME"));
}

// The third line differs from the requested name only in case and comes last, so a filter that
// ignored case could leave "/c" behind instead of "/b".
TEST_F(ComStartupTest, NamedSetLineAppliesOnlyThatVariable) {
  SplitLines("+set fs_basepath /b +set other 1 +set FS_BASEPATH /c");  // the name counts case
  Com_StartupVariable("fs_basepath");
  EXPECT_STREQ(Cvar_VariableString("fs_basepath"), "/b");
  EXPECT_FALSE(CvarExists("other"));
}

TEST_F(ComStartupTest, SafeModeBlanksTheFirstSafeLine) {
  struct Case {
    const char* text;
    bool safe;
    int blanked;  // index of the line that must be empty afterwards, -1 for none
  } cases[] = {
      {"+set com_maxfps 60 +safe", true, 2},
      {"+SAFE +cvar_restart", true, 1},
      {"+cvar_Restart", true, 1},
      {"+safely +map safe", false, -1},
      {"+set safe 1", false, -1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> before = SplitLines(c.text);
    EXPECT_EQ(Com_SafeMode(), c.safe) << c.text;
    for (int i = 0; i < Com_NumConsoleLines(); i++) {
      if (i == c.blanked) {
        EXPECT_STREQ(Com_ConsoleLine(i), "") << c.text;
      } else {
        EXPECT_EQ(Com_ConsoleLine(i), before[i]) << c.text;
      }
    }
  }
  // The blanked line no longer counts, so a second question finds the next one or none.
  SplitLines("+safe +safe");
  EXPECT_TRUE(Com_SafeMode());
  EXPECT_TRUE(Com_SafeMode());
  EXPECT_FALSE(Com_SafeMode());
}

// Kept outside the test because a command handler is a plain function and cannot capture local
// variables.
std::vector<std::string> executed;
void RecordCommand() {
  std::string args = Cmd_Args();
  executed.push_back(args.empty() ? Cmd_Argv(0) : std::string(Cmd_Argv(0)) + " " + args);
}

// A line holding only "set" and "seta" commands, or nothing, still gets the logos when
// com_bootlogo is 1. One other command such as "map x" suppresses them, and com_bootlogo 0 does so
// in any case. Queueing only fills the command buffer, so the recorded list is complete after
// Cbuf_Execute.
TEST_F(ComStartupTest, OpeningLogosFollowOnlyWhenTheLineSetsVariablesAlone) {
  Cmd_AddCommand("cinematic", RecordCommand);
  Cmd_AddCommand("map", RecordCommand);
  struct Case {
    const char* text;
    const char* bootlogo;
    std::vector<std::string> commands;
  } cases[] = {
      {"+set a 1 +seta b 2", "1", {"cinematic openinglogos"}},
      {"", "1", {"cinematic openinglogos"}},
      {"+set a 1 +map x", "1", {"map x"}},
      {"+set a 1", "0", {}},
  };
  for (const Case& c : cases) {
    executed.clear();
    com_bootlogo = Cvar_Get("com_bootlogo", "1", CVAR_ARCHIVE);
    // The variable outlives each pass of the loop, so its value is set explicitly instead of
    // relying on the default given to Cvar_Get.
    Cvar_Set("com_bootlogo", c.bootlogo);
    SplitLines(c.text);
    Com_QueueStartupCommands();
    Cbuf_Execute();
    EXPECT_EQ(executed, c.commands) << c.text;
  }
  EXPECT_STREQ(Cvar_VariableString("b"), "2");  // "set" lines run as commands too
}

// A nonzero fixedtime replaces the frame time; otherwise a nonzero timescale multiplies it. 15 ms
// at 0.5 is 7.5, giving 7 and a fraction of 0.5. The result is then held between 1 and 200 ms, or
// 500 ms while a cinematic is skipped. When a limit applies the fraction is zero: 2 ms at 0.25 is
// 0.5, which is raised to 1 with nothing left over.
TEST_F(ComStartupTest, FrameTimeIsScaledFixedAndClamped) {
  com_fixedtime = Cvar_Get("fixedtime", "0", CVAR_CHEAT);
  com_timescale = Cvar_Get("timescale", "1", CVAR_CHEAT);
  com_skippingcin = Cvar_Get("skippingCinematic", "0", CVAR_ROM);
  struct Case {
    const char *fixed, *scale, *skipping;
    int msec;
    int out;
    float fraction;
  } cases[] = {
      {"0", "0.5", "0", 15, 7, 0.5f},   {"0", "0", "0", 15, 15, 0.0f},
      {"-5", "1", "0", 15, 1, 0.0f},    {"33", "1", "0", 15, 33, 0.0f},
      {"0", "1", "0", 300, 200, 0.0f},  {"0", "1", "1", 300, 300, 0.0f},
      {"0", "1", "1", 900, 500, 0.0f},  {"0", "1", "0", 0, 1, 0.0f},
      {"0", "0.25", "0", 2, 1, 0.0f},   {"0", "-2", "0", 10, 1, 0.0f},
      {"0", "1e30", "0", 10, 200, 0.0f}, {"0", "2.5", "0", 3, 7, 0.5f},
  };
  for (const Case& c : cases) {
    Cvar_Set("fixedtime", c.fixed);
    Cvar_Set("timescale", c.scale);
    Cvar_Set("skippingCinematic", c.skipping);
    // No case expects a negative fraction, so a call that fails to write its output shows up.
    float fraction = -1.0f;
    EXPECT_EQ(Com_ModifyMsec(c.msec, &fraction), c.out) << c.fixed << " " << c.scale << " " << c.msec;
    EXPECT_FLOAT_EQ(fraction, c.fraction) << c.fixed << " " << c.scale << " " << c.msec;
  }
}

// The result is 1000 divided by the rate in whole milliseconds: 60 gives 16, and 1001 gives 0,
// meaning no minimum. Zero and negative rates give 1 and must not reach the division.
TEST_F(ComStartupTest, MinimumFrameTimeFollowsMaxFps) {
  com_maxfps = Cvar_Get("com_maxfps", "125", CVAR_ARCHIVE);
  struct Case {
    const char* fps;
    int msec;
  } cases[] = {{"125", 8}, {"60", 16}, {"0", 1}, {"-10", 1}, {"1000", 1}, {"1001", 0}};
  for (const Case& c : cases) {
    Cvar_Set("com_maxfps", c.fps);
    EXPECT_EQ(Com_MinFrameMsec(), c.msec) << c.fps;
  }
}

class ComEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    // Events can wait in two places, the core's ring and the platform's queue, and both must be
    // empty or leftovers would change the counts.
    Com_ClearPushedEvents();
    Sys_ClearEvents();
    Sys_SetFakeClock(true, 1000, 1);
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    Com_ClearPushedEvents();
    Sys_ClearEvents();
    Cbuf_Init();
    Sys_CaptureOutput(false);
    Sys_SetFakeClock(false);
  }
  // The value also serves as the time stamp. A data block must come from Z_Malloc, since the event
  // code frees it once the event is dropped or handled.
  static void Push(int value, void* data = nullptr, int length = 0) {
    sysEvent_t ev{};
    ev.evTime = value;
    ev.evType = SYSEV_CHAR;
    ev.evValue = value;
    ev.evPtr = data;
    ev.evPtrLength = length;
    Com_PushEvent(&ev);
  }
};

TEST_F(ComEventTest, RingOverflowWarnsOncePerRunAndFreesTheDroppedBlock) {
  int before = Z_MemSize(TAG_EVENT);
  // Only the oldest event carries a block, so the tagged memory total tells whether that event was
  // the one dropped.
  Push(0, Z_Malloc(16, TAG_EVENT), 16);
  for (int i = 1; i < MAX_PUSHED_EVENTS; i++) {
    Push(i);
  }
  EXPECT_EQ(Com_PushedEventCount(), MAX_PUSHED_EVENTS);

  Sys_CaptureOutput(true);
  Push(64);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "WARNING: Com_PushEvent overflow\n");
  EXPECT_EQ(Z_MemSize(TAG_EVENT), before);  // event 0 and its block are gone
  // Still full, so another old event is dropped, this time silently. Taking the output also
  // empties it, so each check sees only what was printed since the last one.
  Push(65);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
  EXPECT_EQ(Com_PushedEventCount(), MAX_PUSHED_EVENTS);

  // Taking the events out and pushing into room re-arms the warning.
  Com_EventLoop();
  EXPECT_EQ(Com_PushedEventCount(), 0);
  for (int i = 0; i < MAX_PUSHED_EVENTS; i++) {
    Push(i);
  }
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
  Push(64);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "WARNING: Com_PushEvent overflow\n");
}

TEST_F(ComEventTest, MillisecondsMovesPlatformEventsIntoTheRingInOrder) {
  Sys_QueEvent(10, SYSEV_CHAR, 'a', 0, 0, nullptr);
  Sys_QueEvent(11, SYSEV_CHAR, 'b', 0, 0, nullptr);
  // With a step of zero the clock stands still, which makes the exact time below predictable.
  Sys_SetFakeClock(true, 5000, 0);
  EXPECT_EQ(Com_Milliseconds(), 5000);
  EXPECT_EQ(Com_PushedEventCount(), 2);
  EXPECT_EQ(Sys_GetEvent().evType, SYSEV_NONE);
}

std::vector<std::string> consoleRuns;
void RecordConsole() { consoleRuns.push_back(Cmd_Args()); }

TEST_F(ComEventTest, EventLoopRunsConsoleLinesAndFreesEveryBlock) {
  Cmd_AddCommand("t_console", RecordConsole);
  consoleRuns.clear();
  int before = Z_MemSize(TAG_EVENT);

  // Each block is one byte longer than its text. Without a terminator that byte is 'X', so reading
  // past the stated length would turn "one" into "oneX".
  auto block = [](const std::string& s, bool terminate) {
    char* p = static_cast<char*>(Z_Malloc(static_cast<int>(s.size()) + 1, TAG_EVENT));
    memcpy(p, s.data(), s.size());
    p[s.size()] = terminate ? 0 : 'X';
    return p;
  };
  // The first line is sent without a terminator inside its length; only its bytes count.
  std::string first = "t_console one";
  Sys_QueEvent(0, SYSEV_CONSOLE, 0, 0, static_cast<int>(first.size()), block(first, false));
  std::string second = "t_console two";
  Sys_QueEvent(0, SYSEV_CONSOLE, 0, 0, static_cast<int>(second.size()) + 1, block(second, true));
  // Packet events too short to hold an address, or larger than the buffer, are dropped.
  Sys_QueEvent(0, SYSEV_PACKET, 0, 0, 4, Z_Malloc(4, TAG_EVENT));
  // Eight bytes of address come before the payload, so this is exactly one byte over the largest
  // packet accepted.
  Sys_QueEvent(0, SYSEV_PACKET, 0, 0, 8 + COM_EVENT_MSG_SIZE + 1,
               Z_Malloc(8 + COM_EVENT_MSG_SIZE + 1, TAG_EVENT));
  Sys_QueEvent(0, SYSEV_KEY, 13, 1, 0, nullptr);

  Sys_CaptureOutput(true);
  int time = Com_EventLoop();
  Sys_CaptureOutput(false);
  std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("Com_EventLoop: short packet\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Com_EventLoop: oversize packet\n"), std::string::npos) << out;
  EXPECT_GT(time, 1000);
  EXPECT_EQ(Z_MemSize(TAG_EVENT), before);

  // The loop leaves console lines in the command buffer, and the handler has run for both only
  // after this.
  Cbuf_Execute();
  EXPECT_EQ(consoleRuns, (std::vector<std::string>{"one", "two"}));
}

TEST_F(ComEventTest, PacketsForAServerThatIsNotRunningAreTakenAndDropped) {
  Netchan_Init(0);
  netadr_t local{};
  NET_StringToAdr("localhost", &local);
  const char payload[] = "stale";
  NET_SendPacket(NS_CLIENT, sizeof(payload), payload, local);  // lands in the server's queue
  int readPos, writePos, used;
  NET_LoopbackState(NS_SERVER, &readPos, &writePos, &used);
  // Proves that the packet arrived, so an empty queue afterwards means the loop took it out.
  ASSERT_GT(used, 0);

  com_sv_running = nullptr;
  Com_EventLoop();
  NET_LoopbackState(NS_SERVER, &readPos, &writePos, &used);
  EXPECT_EQ(used, 0);
  Netchan_Shutdown();
}

// A packet event's address comes as raw bytes: a type that is neither known one reaches the
// client as no valid address (no reply goes anywhere), a loopback one as the other side.
TEST_F(ComEventTest, PacketAddressOfNoKnownTypeIsABadAddress) {
  Netchan_Init(0);
  Cvar_Set("developer", "1");
  const struct {
    int32_t type;
    const char* printed;
    bool replied;
  } cases[] = {
      {NA_LOOPBACK, "CL packet loopback: echo\n", true},
      {NA_BAD, "CL packet bad address: echo\n", false},
      {2, "CL packet bad address: echo\n", false},
      {-1, "CL packet bad address: echo\n", false},
      {static_cast<int32_t>(0x80014001u), "CL packet bad address: echo\n", false},
  };
  // The literal is split because 'e' is a hex digit and would otherwise be read as part of the
  // last escape. Four 0xff bytes mark a packet outside any connection.
  const char packet[] = "\xff\xff\xff\xff" "echo hi";
  for (const auto& c : cases) {
    const int length = 8 + static_cast<int>(sizeof(packet)) - 1;
    byte* block = static_cast<byte*>(Z_Malloc(length, TAG_EVENT));
    // Clears the whole address first, so the cases differ only in the type stored in its first
    // four bytes.
    memset(block, 0, 8);
    memcpy(block, &c.type, sizeof(c.type));
    memcpy(block + 8, packet, sizeof(packet) - 1);
    Sys_QueEvent(0, SYSEV_PACKET, 0, 0, length, block);

    // The loop itself takes the reply out again (no server runs): what was written tells.
    int readPos, writeBefore, writeAfter, used;
    NET_LoopbackState(NS_SERVER, &readPos, &writeBefore, &used);
    Sys_CaptureOutput(true);
    Com_EventLoop();
    std::string out = Sys_TakeCapturedOutput();
    EXPECT_NE(out.find(c.printed), std::string::npos) << c.type << ": " << out;
    NET_LoopbackState(NS_SERVER, &readPos, &writeAfter, &used);
    EXPECT_EQ(writeAfter != writeBefore, c.replied) << c.type;
  }
  Netchan_Shutdown();
}

// The fatal error ends the process, so the statement runs in a child. Output goes to stderr
// because that is the stream the death test matches its pattern against.
TEST(ComEventDeathTest, UnknownEventTypeIsFatal) {
  EXPECT_EXIT(
      {
        Sys_SetOutputStream(stderr);
        ResetConsoleState();
        Sys_QueEvent(0, static_cast<sysEventType_t>(9), 0, 0, 0, nullptr);
        Com_EventLoop();
      },
      ::testing::ExitedWithCode(3), "Com_EventLoop: bad event type 9");
}

}  // namespace
