// Tests of the platform services: the event queue, output, exits, the clock, the command
// line join and the default paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/temp_tree.h"
#include "support/expect_fatal.h"

namespace {

// Checks the platform layer by comparing its results with exact expected values. Each fixture test
// starts with a fresh zone, an emptied event queue, a fake clock held at 5000 and no captured
// text, so counts of tagged memory, times and output depend on that test alone. The clock, join
// and path tests do without the fixture: they pass their input in directly, or change process-wide
// path state and put it back themselves.
class SysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Com_InitZoneMemory();
    Sys_ClearEvents();
    Sys_SetFakeClock(true, 5000, 0);
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    // gtest runs this even after a failed ASSERT has left the test body early, so queued events,
    // capturing and the fake clock do not leak into the next test.
    Sys_ClearEvents();
    Sys_CaptureOutput(false);
    Sys_SetFakeClock(false);
  }
};

// The block is counted under TAG_EVENT, so a leak shows in Z_MemSize. It belongs to the queue once
// queued, and to the caller of Sys_GetEvent after that, who must free it.
void* EventBlock(int tagValue) {
  int* p = static_cast<int*>(Z_Malloc(sizeof(int), TAG_EVENT));
  *p = tagValue;
  return p;
}

TEST_F(SysTest, FullQueueDropsOldestEventAndFreesItsBlock) {
  int before = Z_MemSize(TAG_EVENT);
  // Time, value and block all carry i, so a mixed-up event shows at once. Counting starts at 1
  // because a queued time of 0 would be replaced by the current time.
  for (int i = 1; i <= MAX_QUED_EVENTS; i++) {
    Sys_QueEvent(i, SYSEV_KEY, i, 1, sizeof(int), EventBlock(i));
  }
  // Taken with the queue full: the overflow frees one block and brings one of equal size, so the
  // total must not change.
  int full = Z_MemSize(TAG_EVENT);
  Sys_CaptureOutput(true);
  Sys_QueEvent(MAX_QUED_EVENTS + 1, SYSEV_KEY, MAX_QUED_EVENTS + 1, 1, sizeof(int),
               EventBlock(MAX_QUED_EVENTS + 1));
  Sys_CaptureOutput(false);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Sys_QueEvent: overflow\n");
  // The first event's block went when the 257th came in.
  EXPECT_EQ(Z_MemSize(TAG_EVENT), full);

  // Event 1 was dropped, so the oldest left is 2 and the order of the rest is kept.
  for (int i = 2; i <= MAX_QUED_EVENTS + 1; i++) {
    sysEvent_t ev = Sys_GetEvent();
    ASSERT_EQ(ev.evType, SYSEV_KEY);
    ASSERT_EQ(ev.evValue, i);
    ASSERT_EQ(ev.evTime, i);
    ASSERT_EQ(*static_cast<int*>(ev.evPtr), i);
    Z_Free(ev.evPtr);
  }
  EXPECT_EQ(Sys_GetEvent().evType, SYSEV_NONE);
  EXPECT_EQ(Z_MemSize(TAG_EVENT), before);
}

TEST_F(SysTest, EmptyQueueReturnsNoneEventsAtTheCurrentTime) {
  // The last argument is how far the fake clock moves at each read: the first empty fetch gets 700
  // and the second 703, so an empty fetch reads the clock once.
  Sys_SetFakeClock(true, 700, 3);
  sysEvent_t a = Sys_GetEvent();
  sysEvent_t b = Sys_GetEvent();
  EXPECT_EQ(a.evType, SYSEV_NONE);
  EXPECT_EQ(a.evPtr, nullptr);
  EXPECT_EQ(a.evValue, 0);
  EXPECT_EQ(a.evTime, 700);
  EXPECT_EQ(b.evTime, 703);
}

TEST_F(SysTest, QueuedTimeZeroMeansNow) {
  Sys_SetFakeClock(true, 4321, 0);
  Sys_QueEvent(0, SYSEV_CHAR, 'a', 0, 0, nullptr);
  Sys_QueEvent(1234, SYSEV_CHAR, 'b', 0, 0, nullptr);
  EXPECT_EQ(Sys_GetEvent().evTime, 4321);
  EXPECT_EQ(Sys_GetEvent().evTime, 1234);
}

TEST_F(SysTest, RealClockStartsWithinTheFirstSecondsAndNeverGoesBack) {
  Sys_SetFakeClock(false);
  int first = Sys_Milliseconds();
  EXPECT_GE(first, 0);
  int prev = first;
  for (int i = 0; i < 1000; i++) {
    int now = Sys_Milliseconds();
    // Equal readings are allowed, since many calls fall within one millisecond.
    ASSERT_GE(now, prev);
    prev = now;
  }
}

TEST(SysClock, CountsFromTheBaseSecondAndWrapsAfterAboutTwentyFiveDays) {
  // The count is whole milliseconds since the base second, fractions cut off: (102 - 100) * 1000 +
  // 500 = 2500. 2147483 s and 647 ms give 2147483647, the largest int; 4294967 s and 296 ms give 2
  // to the 32nd, which is 0 again.
  struct Case {
    int64_t seconds, nanoseconds, base;
    int msec;
  } cases[] = {
      {100, 0, 100, 0},
      {100, 999999999, 100, 999},
      {102, 500000000, 100, 2500},
      {100 + 2147483, 647000000, 100, 2147483647},            // the last positive count
      {100 + 2147483, 648000000, 100, -2147483647 - 1},       // then it wraps
      {100 + 4294967, 296000000, 100, 0},                     // and comes round to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_ClockToMilliseconds(c.seconds, c.nanoseconds, c.base), c.msec) << c.seconds;
  }
}

TEST(SysClock, DifferencesHoldAcrossTheWrap) {
  // The difference is taken modulo 2 to the 32nd and read as signed. From 2147483642 it is 5 steps
  // to the largest int, 1 over the wrap and 4 more, so 10. In the last row the readings are a full
  // turn less one apart, which reads as -1.
  const struct {
    int earlier, later, msec;
  } cases[] = {
      {100, 250, 150},
      {250, 100, -150},
      {2147483647 - 5, -2147483647 - 1 + 4, 10},  // the clock wrapped between the reads
      {-2147483647 - 1 + 4, 2147483647 - 5, -10},
      {-2147483647 - 1, 2147483647, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sys_MsecBetween(c.earlier, c.later), c.msec) << c.earlier << " to " << c.later;
  }
}

TEST_F(SysTest, PrintStripsPrefixesAndColourCodes) {
  // The notify prefix goes first, then a single leading star, so "**two" keeps one. In "^^11"
  // taking out the inner "^1" leaves another "^1", which goes too.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"[skipnotify]*hi^1x", "hix"},
      {"*star", "star"},
      {"**two", "*two"},
      {"[skipnotify]plain\n", "plain\n"},
      {"no^^11 colour", "no colour"},
      {"", ""},
  };
  Sys_CaptureOutput(true);
  for (const Case& c : cases) {
    Sys_Print(c.in);
    EXPECT_EQ(Sys_TakeCapturedOutput(), c.out) << c.in;
  }
  std::string longText(6000, 'a');
  Sys_Print(longText.c_str());
  EXPECT_EQ(Sys_TakeCapturedOutput().size(), MAX_SYS_PRINT - 1u);
}

TEST(SysJoin, ArgumentsAreJoinedWithBlanksAndQuotedWhenTheyHoldOne) {
  // The program's own name is skipped and a blank follows each argument, the last one too.
  struct Case {
    std::vector<const char*> argv;
    const char* joined;
  } cases[] = {
      {{"halvex", "+set", "x", "a b"}, "+set x \"a b\" "},
      {{"halvex", "+set", "name", "two words", "+map", "x"}, "+set name \"two words\" +map x "},
      {{"halvex"}, ""},
  };
  for (const Case& c : cases) {
    char out[MAX_SYS_CMDLINE];
    ASSERT_TRUE(Sys_JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data(), out, sizeof(out)));
    EXPECT_STREQ(out, c.joined);
  }
}

TEST(SysJoin, LineThatDoesNotFitIsRefused) {
  std::string big(MAX_SYS_CMDLINE - 1, 'x');  // fits alone, but not with its blank
  const char* argv[] = {"halvex", big.c_str()};
  char out[MAX_SYS_CMDLINE];
  EXPECT_FALSE(Sys_JoinCommandLine(2, argv, out, sizeof(out)));
  // One character shorter, the text, its blank and the terminator fill the buffer exactly.
  std::string fits(MAX_SYS_CMDLINE - 2, 'x');
  argv[1] = fits.c_str();
  EXPECT_TRUE(Sys_JoinCommandLine(2, argv, out, sizeof(out)));
  EXPECT_EQ(strlen(out), MAX_SYS_CMDLINE - 1u);
}

TEST(SysDeathTest, ErrorPrintsAndExitsWithThree) {
  EXPECT_FATAL(Sys_Error("broken %d", 7), "broken 7\n");
}

TEST(SysDeathTest, QuitExitsWithZero) {
  // The statement runs in a child process, so the zone is set up there and the exit does not end
  // the test run.
  EXPECT_EXIT(
      {
        Com_InitZoneMemory();
        Sys_Quit();
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SysPaths, InstallPathFallsBackToTheCurrentDirectory) {
  std::string saved = Sys_BinaryPath();
  Sys_SetBinaryPath("");
  char cwd[MAX_SYS_PATH];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  EXPECT_STREQ(Sys_DefaultInstallPath(), cwd);
  Sys_SetBinaryPath("/opt/halvex");
  EXPECT_STREQ(Sys_DefaultInstallPath(), "/opt/halvex");
  // Too long to keep whole, the program's directory is unknown rather than cut short.
  Sys_SetBinaryPath(("/opt/" + std::string(MAX_SYS_PATH, 'h')).c_str());
  EXPECT_STREQ(Sys_BinaryPath(), "");
  EXPECT_STREQ(Sys_DefaultInstallPath(), cwd);
  Sys_SetBinaryPath(saved.c_str());
}

TEST(SysPaths, BinaryPathIsTheDirectoryOfTheRunningProgram) {
  char path[MAX_SYS_PATH];
  Sys_FindBinaryPath(path, sizeof(path));
  ASSERT_EQ(path[0], '/');
  // This holds only while the test binary is called test_platform.
  std::string exe = std::string(path) + "/test_platform";
  EXPECT_EQ(access(exe.c_str(), X_OK), 0) << exe;
}

TEST(SysPaths, HomePathIsFixedOnceTheHomeVariableExists) {
  ResetConsoleState();
  std::string saved = Sys_BinaryPath();
  Sys_SetBinaryPath("/opt/halvex");
  Sys_ResetHomePath();
  cvar_t* savedHome = com_homepath;
  com_homepath = nullptr;
  EXPECT_STREQ(Sys_DefaultHomePath(), "");

  // The empty result above was not kept: once the variable exists the path is worked out, with
  // ".halvex" standing in for an empty name.
  com_homepath = Cvar_Get("com_homepath", "", CVAR_INIT);
  EXPECT_STREQ(Sys_DefaultHomePath(), "/opt/halvex/.halvex");
  Cvar_Set("com_homepath", "mine");
  EXPECT_STREQ(Sys_DefaultHomePath(), "/opt/halvex/.halvex");  // fixed by the first call

  Sys_ResetHomePath();
  EXPECT_STREQ(Sys_DefaultHomePath(), "/opt/halvex/.mine");

  // Drops the path fixed under /opt/halvex, so later tests work out their own.
  Sys_ResetHomePath();
  com_homepath = savedHome;
  Sys_SetBinaryPath(saved.c_str());
}

}  // namespace
