// The command buffer (splitting, comments, "wait", overflow, "exec"), the tokenizer, the
// command registry and dispatch, completion of console lines, the wildcard filter and the
// info-string printer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/common.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/errors.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"
#include "support/expect_fatal.h"

namespace {

std::vector<std::string> g_log;

// "rec": records its arguments joined by blanks, one entry per call.
void Rec_f() { g_log.push_back(Cmd_Args()); }
void Other_f() { g_log.push_back("other"); }

class CmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FS_Initialized()) FS_Shutdown();
    Com_ResetErrorState();
    Sys_CaptureOutput(true);
    ResetConsoleState();
    Cmd_AddCommand("rec", Rec_f);
    g_log.clear();
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    if (FS_Initialized()) FS_Shutdown();
    Cmd_RemoveCommand("rec");
    Cbuf_Init();
    Sys_CaptureOutput(false);
    Com_ResetErrorState();
  }

  // Starts the file system on a temporary base directory holding the given files.
  void StartFileSystem(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, text] : files) tree.Write("baseroot/base/" + name, text);
    StartTestFileSystem(tree);
  }

  static std::string Run(const char* line) {
    Sys_TakeCapturedOutput();
    Cmd_ExecuteString(line);
    return Sys_TakeCapturedOutput();
  }

  static std::vector<std::string> Tokens(const char* line, bool ignoreQuotes = false) {
    if (ignoreQuotes) {
      Cmd_TokenizeStringIgnoreQuotes(line);
    } else {
      Cmd_TokenizeString(line);
    }
    std::vector<std::string> out;
    for (int i = 0; i < Cmd_Argc(); i++) out.push_back(Cmd_Argv(i));
    return out;
  }

  TempTree tree;
};

using Strings = std::vector<std::string>;

// ---- command buffer ----------------------------------------------------------------------------

TEST_F(CmdTest, BufferSplitsCommandsHonouringQuotesAndComments) {
  const std::string longArg(1100, 'x');
  const struct {
    std::string text;
    Strings ran;
  } cases[] = {
      {"rec a;rec b", {"a", "b"}},
      {"rec \"a;b\"", {"a;b"}},
      {"rec a // hidden;rec b\nrec c", {"a", "c"}},
      // The block comment ends the command after its "*"; the command holds no "*/".
      {"rec a /* one\ntwo */rec b", {"a", "b"}},
      {"rec \"a\nrec b", {"a", "b"}},
      {"rec a\r\nrec b\n", {"a", "b"}},
      {"rec a;;rec b", {"a", "b"}},
      {"rec \"x\" ; rec \"y;z\";rec w", {"x", "y;z", "w"}},
      // A comment closes only at a "*/" after its "/*": "/*/" opens one and no more.
      {"rec a /*/ rec b */ rec c", {"a", "c"}},
      {"rec a /*/ rec b\nrec c */rec d", {"a", "d"}},
      {"rec a /**/ rec b", {"a", "b"}},
      {"rec a /*/ rec b", {"a"}},
  };
  for (const auto& c : cases) {
    g_log.clear();
    Cbuf_AddText(c.text.c_str());
    Cbuf_Execute();
    EXPECT_EQ(g_log, c.ran) << c.text;
    EXPECT_EQ(Cbuf_TextSize(), 0);
  }
}

TEST_F(CmdTest, OverlongCommandIsDroppedWholeAndItsTailNeverRuns) {
  // Data that a cut would turn into a command of its own.
  const std::string value = "rec \"" + std::string(1020, 'x') + " rec tail\"";
  Cbuf_AddText((value + "\nrec after\n").c_str());
  Cbuf_Execute();
  EXPECT_EQ(g_log, Strings{"after"});
  EXPECT_NE(Sys_TakeCapturedOutput().find("was dropped"), std::string::npos);

  // 1,023 characters still run.
  g_log.clear();
  const std::string fits = "rec " + std::string(1019, 'y');
  ASSERT_EQ(fits.size(), 1023u);
  Cbuf_AddText(fits.c_str());
  Cbuf_Execute();
  EXPECT_EQ(g_log, Strings{std::string(1019, 'y')});
}

TEST_F(CmdTest, ACommandThatRunsItselfEndsWithAMessage) {
  // Like a script without a final line end that executes itself: the buffer never grows,
  // so nothing but the command count stops it.
  Cmd_AddCommand("again", [] {
    g_log.push_back("again");
    Cbuf_InsertText("again");
  });
  Cbuf_AddText("again\nrec never\n");
  Cbuf_Execute();
  Cmd_RemoveCommand("again");
  EXPECT_EQ(Cbuf_TextSize(), 0);
  EXPECT_NE(Sys_TakeCapturedOutput().find("does a script or variable run itself?"),
            std::string::npos);
  ASSERT_FALSE(g_log.empty());
  EXPECT_EQ(g_log.back(), "again");

  // With a wait the same loop is a legitimate repeat, one round per call.
  g_log.clear();
  Cvar_Set("loop", "rec l;wait;vstr loop");
  Cbuf_AddText("vstr loop\n");
  for (int i = 0; i < 3; i++) Cbuf_Execute();
  EXPECT_EQ(g_log, (Strings{"l", "l", "l"}));
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
}

TEST_F(CmdTest, WaitDelaysTheRestToLaterExecutes) {
  Cbuf_AddText("rec a;wait;rec b");
  Cbuf_Execute();
  EXPECT_EQ(g_log, Strings{"a"});
  Cbuf_Execute();
  EXPECT_EQ(g_log, (Strings{"a", "b"}));

  g_log.clear();
  Cbuf_AddText("rec a;wait 3;rec b");
  Cbuf_Execute();
  Cbuf_Execute();
  Cbuf_Execute();
  EXPECT_EQ(g_log, Strings{"a"});
  Cbuf_Execute();
  EXPECT_EQ(g_log, (Strings{"a", "b"}));

  // A negative count, and several arguments, wait one call.
  for (const char* w : {"wait -5", "wait 1 2"}) {
    g_log.clear();
    Cbuf_AddText((std::string("rec a;") + w + ";rec b").c_str());
    Cbuf_Execute();
    EXPECT_EQ(g_log, Strings{"a"}) << w;
    Cbuf_Execute();
    EXPECT_EQ(g_log, (Strings{"a", "b"})) << w;
  }
}

// A count past int's edges, or merely huge, must neither wrap to a wait without end nor to a
// negative one; small counts stay exact.
TEST_F(CmdTest, WaitCountsAreHeldToABoundedWait) {
  const struct {
    const char* line;
    int calls;  // further executes before the rest runs
  } cases[] = {
      {"wait -2147483649", 1}, {"wait -2147483648", 1}, {"wait 0", 0},
      {"wait 999", 999},       {"wait 1000", 1000},     {"wait 1001", 1000},
      {"wait 2147483647", 1000}, {"wait 2147483648", 1000}, {"wait 4294967297", 1000},
      {"wait 99999999999999999999", 1000},
  };
  for (const auto& c : cases) {
    g_log.clear();
    Cbuf_AddText((std::string("rec a;") + c.line + ";rec b").c_str());
    Cbuf_Execute();
    int calls = 0;
    while (g_log.size() < 2 && calls < 5000) {
      Cbuf_Execute();
      calls++;
    }
    EXPECT_EQ(g_log, (Strings{"a", "b"})) << c.line;
    // With no wait at all the rest runs in the first call.
    EXPECT_EQ(calls, c.calls) << c.line;
  }
  Sys_TakeCapturedOutput();
  Cmd_ExecuteString("wait 5000");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "wait: 5000 is more than 1000, waiting 1000\n");
}

TEST_F(CmdTest, OverflowLeavesTheBufferAsItWas) {
  const std::string big(131000, ' ');
  Cbuf_AddText(big.c_str());
  ASSERT_EQ(Cbuf_TextSize(), 131000);
  const std::string more(100, 'a');
  Cbuf_AddText(more.c_str());
  EXPECT_EQ(Cbuf_TextSize(), 131000);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Cbuf_AddText: overflow\n");
  Cbuf_InsertText(more.c_str());
  EXPECT_EQ(Cbuf_TextSize(), 131000);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Cbuf_InsertText overflowed\n");

  // The last byte that fits: an append keeps at most 131,071 bytes, while an insert with its
  // line end may fill all 131,072.
  Cbuf_AddText(std::string(71, 'a').c_str());
  EXPECT_EQ(Cbuf_TextSize(), 131071);
  Cbuf_Init();
  const std::string script = std::string(131071 - 8, '\n') + "rec last";
  Cbuf_InsertText(script.c_str());
  EXPECT_EQ(Cbuf_TextSize(), 131072);
  Cbuf_Execute();
  EXPECT_EQ(g_log, Strings{"last"});
  Cbuf_InsertText((script + "x").c_str());
  EXPECT_EQ(Cbuf_TextSize(), 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Cbuf_InsertText overflowed\n");
}

TEST_F(CmdTest, InsertedTextRunsBeforeTheRest) {
  Cbuf_AddText("rec second\n");
  Cbuf_ExecuteText(EXEC_INSERT, "rec first");
  Cbuf_ExecuteText(EXEC_APPEND, "rec third\n");
  Cbuf_Execute();
  EXPECT_EQ(g_log, (Strings{"first", "second", "third"}));

  // EXEC_NOW with text bypasses the buffer; with none it runs the buffer.
  g_log.clear();
  Cbuf_AddText("rec queued\n");
  Cbuf_ExecuteText(EXEC_NOW, "rec now");
  EXPECT_EQ(g_log, Strings{"now"});
  Cbuf_ExecuteText(EXEC_NOW, "");
  EXPECT_EQ(g_log, (Strings{"now", "queued"}));

  // A command that runs the buffer itself: the outer run picks up after it, nothing twice.
  g_log.clear();
  Cmd_AddCommand("flush", [] { Cbuf_ExecuteText(EXEC_NOW, nullptr); });
  Cbuf_AddText("rec a;flush;rec b;rec c\nrec d");
  Cbuf_Execute();
  Cmd_RemoveCommand("flush");
  EXPECT_EQ(g_log, (Strings{"a", "b", "c", "d"}));
}

TEST_F(CmdTest, BadExecWhenIsFatal) {
  EXPECT_FATAL(Cbuf_ExecuteText(7, "rec x"), "Cbuf_ExecuteText: bad exec_when");
}

TEST_F(CmdTest, ExecRunsTheScriptBeforeWhatFollowed) {
  StartFileSystem({{"script.cfg", "rec x\n"}, {"other.txt", "rec other\n"}});
  Cbuf_AddText("exec script\nrec y\n");
  Cbuf_Execute();
  EXPECT_EQ(g_log, (Strings{"x", "y"}));
  EXPECT_EQ(Sys_TakeCapturedOutput(), "execing script.cfg\n");

  g_log.clear();
  EXPECT_EQ(Run("execq script.cfg"), "");
  EXPECT_EQ(Run("exec other.txt"), "execing other.txt\n");
  Cbuf_Execute();
  // Each script goes in front of the buffer, so the later one runs first.
  EXPECT_EQ(g_log, (Strings{"other", "x"}));

  EXPECT_EQ(Run("exec missing"), "couldn't exec missing.cfg\n");
  EXPECT_EQ(Run("exec"), "exec <filename> : execute a script file\n");
  EXPECT_EQ(Run("execq a b"), "execq <filename> : execute a script file without notification\n");
  EXPECT_EQ(Run("exec ../../outside"), "couldn't exec ../../outside.cfg\n");
}

// A script larger than the buffer runs every line, in order, before what followed its
// "exec"; what its lines do themselves (a nested large script, "vstr", "wait", an append)
// keeps its place, and only lines no command could be are left out, each said so.
TEST_F(CmdTest, AScriptLargerThanTheBufferRunsWholeAndInOrder) {
  Cmd_AddCommand("later", [] { Cbuf_AddText("rec appended\n"); });
  Cvar_Set("v", "rec v1;rec v2");
  // Lines of about 115 bytes: the comment is padding the tokenizer leaves out.
  const auto line = [](const std::string& arg) { return "rec " + arg + " // " + std::string(100, '.') + "\n"; };
  std::string inner;
  Strings innerRan;
  for (int i = 0; i < 1500; i++) {
    inner += line("b" + std::to_string(i));
    innerRan.push_back("b" + std::to_string(i));
  }
  std::string outer;
  Strings expected;
  for (int i = 0; i < 3000; i++) {
    if (i == 100) outer += "later\n";
    if (i == 1000) {
      outer += "exec inner\n";
      expected.insert(expected.end(), innerRan.begin(), innerRan.end());
    }
    if (i == 1500) {
      outer += "vstr v\n";
      expected.insert(expected.end(), {"v1", "v2"});
    }
    if (i == 2000) outer += "wait\n";
    if (i == 2500) outer += "rec " + std::string(70000, 'z') + "\n";  // longer than any piece
    if (i == 2600) outer += "rec " + std::string(2000, 'y') + "\n";
    outer += line("a" + std::to_string(i));
    expected.push_back("a" + std::to_string(i));
  }
  expected.insert(expected.end(), {"after", "appended"});
  ASSERT_GT(inner.size(), static_cast<size_t>(CMD_TEXT_SIZE));
  ASSERT_GT(outer.size(), 2u * CMD_TEXT_SIZE);
  StartFileSystem({{"outer.cfg", outer}, {"inner.cfg", inner}});

  Cbuf_AddText("exec outer\nrec after\n");
  int calls = 0;
  for (; Cbuf_TextSize() && calls < 10; calls++) Cbuf_Execute();
  Cmd_RemoveCommand("later");
  EXPECT_EQ(calls, 2) << "the wait held the rest for one call";
  EXPECT_EQ(g_log, expected);
  const std::string said = Sys_TakeCapturedOutput();
  for (const char* text : {"execing outer.cfg\n", "execing inner.cfg\n",
                           "WARNING: script line of 70004 characters is longer than 1023 and was dropped\n",
                           "WARNING: command of 2004 characters is longer than 1023 and was dropped\n"}) {
    EXPECT_NE(said.find(text), std::string::npos) << text << said;
  }
}

// What exec made of a file, for the start-up to tell a configuration that is not there from
// one it could not run; only a script past a generous size is refused, unread.
TEST_F(CmdTest, ExecRefusesOnlyAScriptPastItsLimit) {
  const std::string half(CBUF_MAX_SCRIPT / 2 + 1, '\n');
  StartFileSystem({{"fits.cfg", "rec fits\n"},
                   {"huge.cfg", std::string(CBUF_MAX_SCRIPT + 1, '\n')},
                   {"half.cfg", half}});
  EXPECT_EQ(Cmd_ExecFile("fits", true), EXEC_FILE_RAN);
  EXPECT_EQ(Cmd_ExecFile("nothere", true), EXEC_FILE_MISSING);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "couldn't exec nothere.cfg\n");
  EXPECT_EQ(Cmd_ExecFile("huge", false), EXEC_FILE_REFUSED);
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "couldn't exec huge.cfg: it is 16777217 bytes, more than the 16777216 a script may be\n");
  Cbuf_Execute();
  EXPECT_EQ(g_log, Strings{"fits"});

  // Each half fits alone, not both at once.
  EXPECT_EQ(Cmd_ExecFile("half", true), EXEC_FILE_RAN);
  const int waiting = Cbuf_TextSize();
  EXPECT_EQ(Cmd_ExecFile("half", true), EXEC_FILE_REFUSED);
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "couldn't exec half.cfg: with what waits to run it comes to more than 16777216 bytes\n");
  EXPECT_EQ(Cbuf_TextSize(), waiting);
}

TEST_F(CmdTest, ExecReadsEveryNameWriteconfigWritesAndNoOther) {
  StartFileSystem({});
  Cmd_AddCommand("writeconfig", Com_WriteConfig_f);
  const struct {
    size_t length;
    const char* extension;
    bool fits;  // the whole name, extension included, within a game path's 63 characters
  } cases[] = {{59, "", true}, {60, "", false}, {63, "", false}, {70, "", false},
               {59, ".cfg", true}, {60, ".cfg", false}};
  for (const auto& c : cases) {
    const std::string name = std::string(c.length, 'w') + c.extension;
    const std::string file = std::string(c.length, 'w') + ".cfg";
    SCOPED_TRACE(name.size());
    const std::string wrote = Run(("writeconfig " + name).c_str());
    const bool exists = access(tree.Path("homeroot/base/" + file).c_str(), F_OK) == 0;
    const std::string ran = Run(("exec " + name).c_str());
    if (c.fits) {
      EXPECT_EQ(wrote, "Writing " + file + ".\n");
      EXPECT_TRUE(exists);
      EXPECT_EQ(ran, "execing " + file + "\n");
    } else {
      EXPECT_EQ(wrote, "Couldn't write " + name + ".\n");
      EXPECT_EQ(ran, "couldn't exec " + name + "\n");
    }
    // Nothing cut short was written instead.
    EXPECT_EQ(access(tree.Path("homeroot/base/" + std::string(63, 'w') + ".cfg").c_str(), F_OK),
              -1);
  }
  char out[MAX_QPATH];
  EXPECT_FALSE(Cmd_ConfigFileName("short", out, sizeof(out) - 1)) << "the caller's room counts";
}

TEST_F(CmdTest, VstrEchoAndCmdlist) {
  Cvar_Set("script", "rec v1;rec v2");
  Cbuf_AddText("vstr script\nrec after\n");
  Cbuf_Execute();
  EXPECT_EQ(g_log, (Strings{"v1", "v2", "after"}));
  EXPECT_EQ(Run("vstr"), "vstr <variablename> : execute a variable command\n");

  EXPECT_EQ(Run("echo  a   \"b c\" d"), "a b c d\n");

  const std::string all = Run("cmdlist");
  EXPECT_NE(all.find(" cmdlist\n"), std::string::npos);
  EXPECT_EQ(all.find("matching"), std::string::npos);
  // Newest first.
  Cmd_AddCommand("zz_older", Other_f);
  Cmd_AddCommand("zz_newer", Other_f);
  const std::string some = Run("cmdlist ZZ_*");
  Cmd_RemoveCommand("zz_older");
  Cmd_RemoveCommand("zz_newer");
  EXPECT_NE(some.find(" zz_newer\n zz_older\n"), std::string::npos) << some;
  EXPECT_NE(some.find("\n2 matching commands\n"), std::string::npos) << some;
}

// ---- tokenizer -----------------------------------------------------------------------------------

TEST_F(CmdTest, TokenizerTable) {
  const struct {
    const char* line;
    bool ignoreQuotes;
    Strings tokens;
  } cases[] = {
      {"bind x \"say hi\"", false, {"bind", "x", "say hi"}},
      {"a \"\" b", false, {"a", "", "b"}},
      {"a b // c d", false, {"a", "b"}},
      {"a/*x y*/b", false, {"a", "b"}},
      {"a /* never closed", false, {"a"}},
      {"a\"b c\"d", false, {"a", "b c", "d"}},
      {"\"open to the end", false, {"open to the end"}},
      {"\t\x01 a\x7f  \xe9t\xe9 ", false, {"a\x7f", "\xe9t\xe9"}},
      {"a \"b c\"", true, {"a", "\"b", "c\""}},
      {"", false, {}},
      {"   // only", false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.line, c.ignoreQuotes), c.tokens) << c.line;

  Cmd_TokenizeString(nullptr);
  EXPECT_EQ(Cmd_Argc(), 0);
}

TEST_F(CmdTest, TokenLimitsAndReaders) {
  std::string many;
  for (int i = 0; i < 1100; i++) many += "t ";
  Cmd_TokenizeString(many.c_str());
  EXPECT_EQ(Cmd_Argc(), 1024);

  // A line longer than 8,191 characters is tokenized from its first 8,191.
  const std::string huge = "a " + std::string(9000, 'b');
  Cmd_TokenizeString(huge.c_str());
  ASSERT_EQ(Cmd_Argc(), 2);
  EXPECT_EQ(strlen(Cmd_Argv(1)), 8189u);

  Cmd_TokenizeString("one two three");
  EXPECT_STREQ(Cmd_Argv(5), "");
  EXPECT_STREQ(Cmd_Argv(-1), "");
  EXPECT_STREQ(Cmd_Args(), "two three");
  EXPECT_STREQ(Cmd_ArgsFrom(2), "three");
  EXPECT_STREQ(Cmd_ArgsFrom(-4), "one two three");
  EXPECT_STREQ(Cmd_ArgsFrom(9), "");
  char small[4];
  Cmd_ArgvBuffer(1, small, sizeof(small));
  EXPECT_STREQ(small, "two");
  Cmd_ArgsBuffer(small, sizeof(small));
  EXPECT_STREQ(small, "two");
}

// ---- registry and dispatch -----------------------------------------------------------------------

TEST_F(CmdTest, RegistryKeepsTheFirstFunctionAndMatchesIgnoringCase) {
  Cmd_AddCommand("REC", Other_f);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Cmd_AddCommand: REC already defined\n");
  Cmd_AddCommand("rec", nullptr);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
  Run("ReC one");
  EXPECT_EQ(g_log, Strings{"one"});

  // "SET" finds "set".
  Run("SET newvar 5");
  EXPECT_STREQ(Cvar_VariableString("newvar"), "5");

  // Removal needs the exact case.
  Cmd_RemoveCommand("REC");
  Run("rec two");
  EXPECT_EQ(g_log, (Strings{"one", "two"}));
  Cmd_RemoveCommand("rec");
  Run("rec three");
  EXPECT_EQ(g_log, (Strings{"one", "two"}));
}

TEST_F(CmdTest, ExecutedCommandMovesToTheFrontAndPlaceholdersFallThrough) {
  Cmd_AddCommand("newest", Other_f);
  Run("echo x");
  Cmd_CommandCompletion([](const char* s) { g_log.push_back(s); });
  ASSERT_GE(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "echo");
  EXPECT_EQ(g_log[1], "newest");

  // A command without a function gives way to a variable of the same name.
  g_log.clear();
  Cmd_AddCommand("both", nullptr);
  Cvar_Get("both", "old", 0);
  Run("both new");
  EXPECT_STREQ(Cvar_VariableString("both"), "new");
  EXPECT_TRUE(g_log.empty());
}

// ---- completion ------------------------------------------------------------------------------------

class CompletionTest : public CmdTest {
 protected:
  std::string Complete(const char* text) {
    Field_Clear(&field);
    Y_strncpyz(field.buffer, text, sizeof(field.buffer));
    Sys_TakeCapturedOutput();
    Field_AutoComplete(&field);
    printed = Sys_TakeCapturedOutput();
    return field.buffer;
  }
  field_t field{};
  std::string printed;
};

TEST_F(CompletionTest, SeveralMatchesFillTheCommonStartAndListThem) {
  EXPECT_EQ(Complete("cv"), "cvar");
  EXPECT_EQ(field.cursor, 4);
  EXPECT_EQ(printed.rfind("]cvar\n", 0), 0u) << printed;
  for (const char* name : {"cvarlist", "cvar_restart", "cvar_modified"}) {
    EXPECT_NE(printed.find(std::string("Cmd  ") + name + "\n"), std::string::npos) << name;
  }

  // Variables are listed with their values; matching ignores case.
  Cvar_Get("cl_alpha", "1", 0);
  Cvar_Get("cl_beta", std::string(100, 'v').c_str(), 0);
  EXPECT_EQ(Complete("CL_"), "cl_");
  EXPECT_NE(printed.find("Cvar cl_alpha = \"1\"\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(" ... "), std::string::npos) << "long values are shortened";
}

TEST_F(CompletionTest, OneMatchAppendsABlankAndArgumentsUseTheCallback) {
  EXPECT_EQ(Complete("cmdl"), "cmdlist ");
  EXPECT_EQ(field.cursor, 8);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(Complete("\\cmdl"), "\\cmdlist ");

  // The second word of a variable command completes against variable names only.
  Cvar_Get("zz_unique", "1", 0);
  EXPECT_EQ(Complete("set zz_u"), "set zz_unique ");
  EXPECT_EQ(Complete("/set zz_u"), "/set zz_unique ");
  // After a ";" a new command starts.
  EXPECT_EQ(Complete("echo a;cmdl"), "echo a;cmdlist ");
  // Nothing matches: the line is left alone.
  EXPECT_EQ(Complete("qqqq"), "qqqq");
  EXPECT_EQ(printed, "");
}

TEST_F(CompletionTest, TheWordIsReplacedWhereverItStands) {
  Cvar_Get("zz_unique", "1", 0);
  const struct {
    const char* line;
    const char* completed;
    int cursor;
  } cases[] = {
      {"cmdl //", "cmdlist //", 8},
      {"cmdl //x", "cmdlist //x", 8},
      {"cmdl//", "cmdlist //", 8},
      {"cmdl /*x*/", "cmdlist /*x*/", 8},
      {"cmdl/*x*/", "cmdlist /*x*/", 8},
      {"/cmdl //", "/cmdlist //", 9},
      {"set zz_u //", "set zz_unique //", 14},
      {"echo a;cmdl /*x*/", "echo a;cmdlist /*x*/", 15},
      {"cv //", "cvar //", 4},  // several matches: no blank, the cursor after the common start
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Complete(c.line), c.completed) << c.line;
    EXPECT_EQ(field.cursor, c.cursor) << c.line;
  }
  // A completed word never pushes the text past the field.
  const std::string tail = " //" + std::string(250, 'x');
  EXPECT_EQ(Complete(("cmdl" + tail).c_str()), ("cmdlist" + tail).substr(0, MAX_EDIT_LINE - 1));
}

TEST_F(CompletionTest, CheatVariablesAreHiddenWhileCheatsAreOff) {
  Cvar_Get("zz_cheaty", "0", CVAR_CHEAT);
  EXPECT_EQ(Complete("zz_ch"), "zz_ch");
  Cvar_Set("helpUsTarsk", "1");
  EXPECT_EQ(Complete("zz_ch"), "zz_cheaty ");
}

TEST_F(CompletionTest, ExecCompletesConfigurationFileNames) {
  StartFileSystem({{"autoexec_sp.cfg", ""}, {"alpha.cfg", ""}, {"alpine.cfg", ""}, {"al.txt", ""}});
  EXPECT_EQ(Complete("exec au"), "exec autoexec_sp.cfg ");
  EXPECT_EQ(Complete("exec al"), "exec alp");
  EXPECT_NE(printed.find("File alpha.cfg\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("File alpine.cfg\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("al.txt"), std::string::npos);
}

TEST_F(CompletionTest, FullFieldDoesNotOverflow) {
  // A match longer than the room left is cut to fit; no blank is added.
  Cvar_Get(std::string(300, 'w').c_str(), "1", 0);
  const std::string start(250, 'w');
  EXPECT_EQ(Complete(start.c_str()), std::string(255, 'w'));
  EXPECT_EQ(field.cursor, 255);
}

// ---- wildcard filter and info printing -------------------------------------------------------------

TEST(ComFilter, Table) {
  const struct {
    const char* filter;
    const char* name;
    int caseSensitive;
    bool match;
  } cases[] = {
      {"sv_*", "sv_running", 0, true},
      {"SV_*", "sv_running", 0, true},
      {"SV_*", "sv_running", 1, false},
      {"[a-c]x", "bx", 0, true},
      {"[a-c]x", "dx", 0, false},
      {"[A-C]x", "bx", 0, true},
      {"a?", "a", 0, true},
      {"a?", "ab", 0, true},
      {"a?b", "a", 0, false},
      {"*.cfg", "x.cfg.bak", 0, true},
      {"*.cfg", "x.txt", 0, false},
      {"*", "", 0, true},
      {"", "anything", 0, true},
      {"a*b*c", "aXbYc", 0, true},
      {"a*c*b", "abc", 0, false},
      {"[]]]x", "]x", 0, true},
      {"[[ab]x", "bx", 0, true},
      {"[xyz", "x", 0, false},   // never closed
      {"[a-", "a", 0, false},    // never closed, a range cut by the end
      {"[ab]", "", 0, false},
      {"abc", "ab", 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Com_Filter(c.filter, c.name, c.caseSensitive), c.match)
        << c.filter << " vs " << c.name;
  }
  EXPECT_TRUE(Com_FilterPath("maps\\*.bsp", "maps/x.bsp", 0));
  EXPECT_TRUE(Com_FilterPath("c:*", "c/x", 0));
}

TEST_F(CmdTest, InfoPrintPadsKeysAndReportsAMissingValue) {
  Info_Print("\\name\\bob\\rate");
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "name                bob\n"
            "rate                MISSING VALUE\n");
  const std::string longKey(600, 'k');
  Info_Print((longKey + "\\v").c_str());
  EXPECT_EQ(Sys_TakeCapturedOutput(), std::string(511, 'k') + "v\n");
}

}  // namespace
