// Printing and errors: colour stripping and bounds, developer messages, the console log
// and camera file on a temporary home, error levels, the burst rule on the fake clock,
// recursion and the fatal paths (exit status 3).
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <string>

#include "core/cmd.h"
#include "core/common.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"
#include "support/expect_fatal.h"
#include "support/full_disk.h"

namespace {

class PrintErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FS_Initialized()) FS_Shutdown();
    Com_ResetErrorState();
    Com_ResetLogState();
    Sys_CaptureOutput(true);
    ResetConsoleState();
    Sys_SetFakeClock(true, 10000, 0);
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    Com_ClosePrintFiles();
    if (FS_Initialized()) FS_Shutdown();
    Cvar_Set("logfile", "0");
    Cvar_Set("com_buildScript", "0");
    Sys_CaptureOutput(false);
    Sys_SetFakeClock(false);
    Com_ResetErrorState();
  }

  // Starts the file system on a temporary base directory, with home inside it.
  void StartFileSystem() {
    StartTestFileSystem(tree, "base", "home");
    ASSERT_TRUE(FS_Initialized());
  }

  // Raises an error and hands the caught level to the frame loop's clean-up.
  int RaiseAndCatch(int level, const char* msg) {
    try {
      Com_Error(level, "%s", msg);
    } catch (int caught) {
      Com_CatchError(caught);
      return caught;
    }
    return -1;
  }

  TempTree tree;
};


// ---- printing ----------------------------------------------------------------------------

TEST_F(PrintErrorTest, PrintStripsColoursAndCutsLongMessages) {
  Com_Printf("^1red ^7white %d\n", 3);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "red white 3\n");

  const std::string big(5000, 'a');
  Com_Printf("%s", big.c_str());
  EXPECT_EQ(Sys_TakeCapturedOutput(), std::string(MAXPRINTMSG - 1, 'a'));
}

TEST_F(PrintErrorTest, DeveloperMessagesNeedDeveloper) {
  cvar_t* saved = com_developer;
  com_developer = nullptr;
  Com_DPrintf("absent\n");
  com_developer = Cvar_Get("developer", "0", 0);
  Cvar_Set("developer", "0");
  Com_DPrintf("off\n");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
  Cvar_Set("developer", "1");
  Com_DPrintf("^2on %s\n", "now");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "on now\n");
  Cvar_Set("developer", "0");
  // A "set developer 1" line of the command line makes the variable long before start-up
  // keeps its pointer; the messages of the start-up itself must already show.
  com_developer = nullptr;
  Cvar_Set("developer", "1");
  Com_DPrintf("early\n");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "early\n");
  Cvar_Set("developer", "0");
  com_developer = saved;
}

TEST_F(PrintErrorTest, LogOpensOnlyOnceTheFileSystemRuns) {
  cvar_t* saved = com_logfile;
  com_logfile = Cvar_Get("logfile", "0", 0);
  // Before the file system exists the log is simply not written.
  Cvar_Set("logfile", "1");
  Com_Printf("too early\n");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "too early\n");
  Cvar_Set("logfile", "0");

  StartFileSystem();
  Com_Printf("not logged\n");
  Cvar_Set("logfile", "1");
  Com_Printf("^1first\n");
  Com_Printf("second ^^77 end\n");
  Com_ClosePrintFiles();
  EXPECT_EQ(tree.Read("home/base/yconsole.log"), "first\nsecond  end\n");

  // A message after the log was closed (as Com_Shutdown does) adds to it rather than
  // wiping it, and "logfile" 2 writes through at once: the text is on disk before the
  // file is closed.
  Cvar_Set("logfile", "2");
  Com_Printf("unbuffered\n");
  EXPECT_EQ(tree.Read("home/base/yconsole.log"), "first\nsecond  end\nunbuffered\n");
  Com_ClosePrintFiles();
  com_logfile = saved;
}

// A full disk: a new log takes the last one's place only once its first line is on the disk,
// and ends after a whole line when the disk fills; said once, instead of failing on every
// message, and the log starts again when "logfile" is set anew.
TEST_F(PrintErrorTest, ALogOnAFullDiskKeepsTheLastOneOrEndsAfterAWholeLine) {
  cvar_t* saved = com_logfile;
  com_logfile = Cvar_Get("logfile", "0", 0);
  StartFileSystem();
  const std::string last = "the last run's log\n";
  for (const char* level : {"1", "2"}) {
    for (const rlim_t room : {0, 24}) {
      SCOPED_TRACE(std::string("logfile ") + level + ", room for " + std::to_string(room));
      Com_ResetLogState();
      tree.Write("home/base/yconsole.log", last);
      std::string out;
      {
        FullDisk full(room);
        Cvar_Set("logfile", level);
        for (const char* line : {"first line\n", "second line\n", "third line\n", "fourth\n"}) Com_Printf("%s", line);
        Com_ClosePrintFiles();
        out = Sys_TakeCapturedOutput();
      }
      const std::string warning = room ? "WARNING: yconsole.log could not be written, the log stops here\n"
                                       : "WARNING: yconsole.log could not be written, nothing is logged\n";
      ASSERT_NE(out.find(warning), std::string::npos) << out;
      EXPECT_EQ(out.find(warning), out.rfind(warning)) << out;
      EXPECT_EQ(out.find("FS_Write"), out.rfind("FS_Write")) << out;
      EXPECT_NE(out.find("fourth\n"), std::string::npos) << "the console still shows everything";
      EXPECT_EQ(tree.Read("home/base/yconsole.log"), room ? "first line\nsecond line\n" : last);
      for (const auto& [name, bytes] : tree.Files("home/base")) EXPECT_EQ(name, "yconsole.log");

      Com_Printf("after\n");
      EXPECT_EQ(Sys_TakeCapturedOutput(), "after\n") << "closed until logfile is set again";
      Cvar_Set("logfile", "0");
    }
  }
  Cvar_Set("logfile", "1");
  Com_Printf("again\n");
  Com_ClosePrintFiles();
  EXPECT_EQ(tree.Read("home/base/yconsole.log"), "first line\nsecond line\nagain\n") << "appended";
  com_logfile = saved;
}

// As with "+set logfile 1" on the command line: the variable exists before start-up
// keeps its pointer, and the file system prints while the log is being opened.
TEST_F(PrintErrorTest, CommandLineLogOpensWithoutRecursion) {
  cvar_t* saved = com_logfile;
  com_logfile = nullptr;
  StartFileSystem();
  Cvar_Set("fs_debug", "1");
  Cvar_Set("logfile", "1");
  Com_Printf("hello\n");
  Cvar_Set("fs_debug", "0");
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("FS_FOpenFile"), std::string::npos) << out;  // the open's debug line
  EXPECT_NE(out.find("hello\n"), std::string::npos);
  Com_ClosePrintFiles();
  EXPECT_EQ(tree.Read("home/base/yconsole.log"), "hello\n");
  com_logfile = saved;
}

TEST_F(PrintErrorTest, CameraFileCollectsTextUntilFlushed) {
  StartFileSystem();
  Cvar_Set("mapname", "testmap");
  Com_FlushCamFile();
  EXPECT_EQ(Sys_TakeCapturedOutput(), "No cam file available\n");

  Com_WriteCam("one ");
  Com_WriteCam("two\n");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "maps/testmap_cam.map\nmaps/testmap_cam.map\n");
  Com_FlushCamFile();
  EXPECT_EQ(Sys_TakeCapturedOutput(), "flushed all cams to maps/testmap_cam.map\n");
  EXPECT_EQ(tree.Read("home/base/maps/testmap_cam.map"), "one two\n");
}

// ---- error levels ------------------------------------------------------------------------

TEST_F(PrintErrorTest, DropAndDisconnectUnwindWithTheirLevel) {
  Cvar_Get("com_errorMessage", "", CVAR_ROM);
  Cvar_Set("com_errorMessage", "before");

  EXPECT_EQ(RaiseAndCatch(ERR_DISCONNECT, "quietly"), ERR_DISCONNECT);
  EXPECT_FALSE(com_errorEntered);
  EXPECT_STREQ(Cvar_VariableString("com_errorMessage"), "before");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");

  Sys_AdvanceFakeClock(1000);
  EXPECT_EQ(RaiseAndCatch(ERR_DROP, "bad thing"), ERR_DROP);
  EXPECT_FALSE(com_errorEntered);
  EXPECT_STREQ(Cvar_VariableString("com_errorMessage"), "bad thing");
  EXPECT_TRUE(Cvar_Flags("com_errorMessage") & CVAR_ROM);
  // The platform's output drops the banner's first "*", as it does for any leading one.
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "*******************\nERROR: bad thing\n********************\n");

  // The error text is bounded like every other formatted text.
  Sys_AdvanceFakeClock(1000);
  const std::string big(6000, 'e');
  EXPECT_EQ(RaiseAndCatch(ERR_DROP, big.c_str()), ERR_DROP);
  EXPECT_EQ(std::string(com_errorMessage), std::string(MAXPRINTMSG - 1, 'e'));
}

TEST_F(PrintErrorTest, ErrorCommandRaisesDropWithAnArgument) {
  Cmd_TokenizeString("error x");
  try {
    Com_Error_f();
    FAIL() << "Com_Error_f returned";
  } catch (int level) {
    EXPECT_EQ(level, ERR_DROP);
  }
  EXPECT_STREQ(com_errorMessage, "Testing drop error");
  Com_CatchError(ERR_DROP);
}

TEST_F(PrintErrorTest, FatalPathsEndWithStatusThree) {
  EXPECT_FATAL(Com_Error(ERR_FATAL, "boom %d", 5), "boom 5");
  EXPECT_FATAL(Com_Error(7, "odd level"), "odd level");
  EXPECT_FATAL(
      {
        Cmd_TokenizeString("error");
        Com_Error_f();
      },
      "Testing fatal error");
  EXPECT_FATAL(
      {
        Cvar_Set("com_buildScript", "1");
        com_buildScript = Cvar_Get("com_buildScript", "0", 0);
        RaiseAndCatch(ERR_DROP, "build drop");
      },
      "build drop");
  // Likewise when only a command-line "set" line has made the variable so far.
  EXPECT_FATAL(
      {
        com_buildScript = nullptr;
        Cvar_Set("com_buildScript", "1");
        RaiseAndCatch(ERR_DROP, "early build drop");
      },
      "early build drop");
  EXPECT_FATAL(
      {
        try {
          Com_Error(ERR_DROP, "first");
        } catch (int) {
        }
        Com_Error(ERR_DROP, "second");
      },
      "recursive error after: first");
}

TEST_F(PrintErrorTest, CrashEndsAbnormally) {
  EXPECT_EXIT(Com_Crash_f(), ::testing::KilledBySignal(SIGABRT), "");
}

TEST_F(PrintErrorTest, BurstOfFiveQuickErrorsIsFatal) {
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(RaiseAndCatch(ERR_DROP, "quick"), ERR_DROP) << i;
    Sys_AdvanceFakeClock(50);
  }
  // An error 150 ms after the last one starts a new run: it and three quick ones are
  // caught, and the fifth of the run is fatal even as a disconnect.
  Sys_AdvanceFakeClock(100);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(RaiseAndCatch(ERR_DROP, "again"), ERR_DROP) << i;
    Sys_AdvanceFakeClock(50);
  }
  EXPECT_FATAL(RaiseAndCatch(ERR_DISCONNECT, "fifth"), "fifth");
}

}  // namespace
