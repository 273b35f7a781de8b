// Console variables: lookup and the takeover of user-made variables, the protection flags,
// latching, range validation, the variable commands, mirrors, compaction, capacity and the
// "seta" lines of the configuration file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/errors.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"
#include "support/expect_fatal.h"

namespace {

// Every test in this fixture starts from a rebuilt console state with an empty capture of printed
// text, so exact messages and variable counts can be compared. Run feeds one console line and
// hands back what it printed, Str reads the value that resulted, and code-side calls such as
// Cvar_Get are made directly on the same registry. A test that needs files starts the file system
// over tree itself, and TearDown shuts it down again, empties the command buffer and ends the
// capture.
class CvarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FS_Initialized()) FS_Shutdown();
    Com_ResetErrorState();
    Sys_CaptureOutput(true);
    ResetConsoleState();
    // Whatever the reset printed is thrown away here, otherwise it would be part of the first
    // output a test takes.
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    if (FS_Initialized()) FS_Shutdown();
    Cbuf_Init();
    Sys_CaptureOutput(false);
    Com_ResetErrorState();
  }

  // The capture is emptied before the line runs, so the result holds this line's output alone.
  // Text printed earlier by a direct call such as Cvar_CheckRange is lost at that point and has to
  // be taken before the next Run.
  static std::string Run(const char* line) {
    Sys_TakeCapturedOutput();
    Cmd_ExecuteString(line);
    return Sys_TakeCapturedOutput();
  }
  // An absent variable reads as an empty string here, the same as one set to nothing. Tests that
  // must tell the two apart ask Cvar_FindVar or Cvar_Flags instead.
  static std::string Str(const char* name) { return Cvar_VariableString(name); }

  TempTree tree;
};

// ---- lookup and registration ------------------------------------------------------------------

TEST_F(CvarTest, NamesMatchIgnoringCaseAndKeepTheirFirstSpelling) {
  Run("set Foo 1");
  // A variable made by "set" takes its first value as its default too, which is why the report
  // says "the default" for a value the user typed.
  EXPECT_EQ(Run("print foo"), "Cvar Foo = \"1\", the default\n");
  EXPECT_EQ(Run("foo"), "Cvar Foo = \"1\", the default\n");
  EXPECT_NE(Run("cvarlist").find(" Foo = \"1\""), std::string::npos);
  EXPECT_EQ(Cvar_FindVar("FOO"), Cvar_FindVar("foo"));

  // Bytes of 128 and above hash like any other character.
  Cvar_Get("\xe9\xff\x80high", "7", 0);
  EXPECT_EQ(Cvar_VariableIntegerValue("\xe9\xff\x80HIGH"), 7);

  // Forbidden characters give "BADNAME".
  cvar_t* bad = Cvar_Get("a;b", "1", 0);
  // The caller still gets a usable record, not null. All refused names share this one record: the
  // two Cvar_Get calls with bad names and the "set" below meet in it, so its value ends as "2".
  EXPECT_STREQ(bad->name, "BADNAME");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "invalid cvar name string: a;b\n");

  // So does an empty name, from code or from the console.
  EXPECT_STREQ(Cvar_Get("", "1", 0)->name, "BADNAME");
  EXPECT_EQ(Run("set \"\" 2"), "invalid cvar name string: \n");
  // The replacement name is used when a variable is made or set, not when it is looked up, so
  // searching for an empty name finds nothing even though BADNAME exists.
  EXPECT_EQ(Cvar_FindVar(""), nullptr);
  EXPECT_EQ(Str("BADNAME"), "2");
}

TEST_F(CvarTest, CodeTakesOverAVariableTheUserMadeFirst) {
  Run("seta r_x 3");
  // Before this call both value and default are "3". The registration keeps the user's value, puts
  // the code's "4" in as default and drops the user-made flag, so "unset" no longer applies to it.
  cvar_t* v = Cvar_Get("r_x", "4", CVAR_ARCHIVE);
  EXPECT_STREQ(v->string, "3");
  EXPECT_STREQ(v->resetString, "4");
  EXPECT_FALSE(v->flags & CVAR_USER_CREATED);
  EXPECT_TRUE(v->flags & CVAR_ARCHIVE);

  // Read-only code variables take the code's value.
  Run("seta r_y 3");
  cvar_t* y = Cvar_Get("r_y", "4", CVAR_ARCHIVE | CVAR_ROM);
  EXPECT_STREQ(y->string, "4");
  EXPECT_EQ(y->latchedString, nullptr);

  // A second registration never changes the value and keeps the first default.
  cvar_t* again = Cvar_Get("r_x", "9", 0);
  EXPECT_EQ(again, v);
  EXPECT_STREQ(v->string, "3");
  EXPECT_STREQ(v->resetString, "4");
}

// The flag works as a logical AND over the registrations. One without it clears it, and a later
// one that asks for it cannot bring it back.
TEST_F(CvarTest, VmCreatedStaysOnlyWhileEveryRegistrationAsksForIt) {
  cvar_t* v = Cvar_Get("vm_a", "1", CVAR_VM_CREATED);
  EXPECT_TRUE(v->flags & CVAR_VM_CREATED);
  Cvar_Get("vm_a", "1", 0);
  EXPECT_FALSE(v->flags & CVAR_VM_CREATED);
  Cvar_Get("vm_a", "1", CVAR_VM_CREATED);
  EXPECT_FALSE(v->flags & CVAR_VM_CREATED);
}

// ---- protection and latching ------------------------------------------------------------------

TEST_F(CvarTest, ProtectedVariablesRefuseConsoleSets) {
  const struct {
    int flags;
    const char* message;
  } cases[] = {
      {CVAR_ROM, "p is read only.\n"},
      {CVAR_INIT, "p is write protected.\n"},
      {CVAR_CHEAT, "p is cheat protected.\n"},
      {CVAR_ROM | CVAR_CHEAT, "p is read only.\n"},
  };
  for (const auto& c : cases) {
    ResetConsoleState();
    cvar_t* v = Cvar_Get("p", "old", c.flags);
    // Cleared after the registration, so the flags checked below can only come from the refused
    // "set".
    cvar_modifiedFlags = 0;
    EXPECT_EQ(Run("set p new"), c.message);
    EXPECT_STREQ(v->string, "old");
    EXPECT_EQ(cvar_modifiedFlags, c.flags) << "a refused change still marks the flags";
    // Cvar_Set is the engine's own way in and passes every protection in the table, where the same
    // change typed at the console is refused.
    Cvar_Set("p", "forced");
    EXPECT_STREQ(v->string, "forced");
  }

  // Cheats allowed: the cheat variable is settable.
  ResetConsoleState();
  cvar_t* cheat = Cvar_Get("c", "0", CVAR_CHEAT);
  // With this variable at 1 the cheat protection is lifted for console lines, so the next line
  // sets the value and prints nothing.
  Run("helpUsTarsk 1");
  EXPECT_EQ(Run("c 5"), "");
  EXPECT_STREQ(cheat->string, "5");
  // Back to no cheats: Cvar_SetCheatState restores every cheat variable's default.
  Cvar_Set("helpUsTarsk", "0");
  Cvar_SetCheatState();
  EXPECT_STREQ(cheat->string, "0");
}

TEST_F(CvarTest, LatchedValuesWaitForTheNextRegistration) {
  cvar_t* v = Cvar_Get("l", "1", CVAR_LATCH);
  // The count goes up when a value is latched as well, although the string in use stays the same.
  // Whoever watches the count therefore sees the pending change.
  const int count = v->modificationCount;
  EXPECT_EQ(Run("l 2"), "l will be changed upon restarting.\n");
  EXPECT_STREQ(v->string, "1");
  EXPECT_STREQ(v->latchedString, "2");
  EXPECT_EQ(v->modificationCount, count + 1);
  EXPECT_NE(Run("print l").find("latched = \"2\""), std::string::npos);

  // The pending value again changes nothing; the current value again cancels silently.
  EXPECT_EQ(Run("l 2"), "");
  EXPECT_EQ(v->modificationCount, count + 1);
  EXPECT_EQ(Run("l 1"), "");
  EXPECT_EQ(v->latchedString, nullptr);

  // The owner's next Cvar_Get applies it.
  Run("l 3");
  // The default passed here is "1", yet the value becomes the pending "3". The number kept beside
  // the string has to follow it, hence the check of integer.
  Cvar_Get("l", "1", CVAR_LATCH);
  EXPECT_STREQ(v->string, "3");
  EXPECT_EQ(v->latchedString, nullptr);
  EXPECT_EQ(v->integer, 3);

  // A forced set discards a pending latch.
  Run("l 4");
  Cvar_Set("l", "5");
  EXPECT_STREQ(v->string, "5");
  EXPECT_EQ(v->latchedString, nullptr);
}

// ---- validation --------------------------------------------------------------------------------

TEST_F(CvarTest, RangeValidationReplacesBadValuesWithWarnings) {
  cvar_t* v = Cvar_Get("r", "1", 0);
  // The range stays attached to the variable: the value is checked now and again at each later
  // set. The last argument asks for whole numbers, so the cases below can fail on the type, the
  // bounds or both.
  Cvar_CheckRange(v, 0, 3, qtrue);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
  // A fraction is cut, so "2.5" becomes 2. A value beyond a bound becomes that bound, and "7.5"
  // fails both tests but ends at 3 with a single warning. Text that is no finite number, "nan" and
  // "infinity" included, falls back to the default 1.
  const struct {
    const char* set;
    const char* stored;
    const char* warning;
  } cases[] = {
      {"2.5", "2", "WARNING: cvar 'r' must be integral, setting to 2\n"},
      {"9", "3", "WARNING: cvar 'r' out of range (max 3), setting to 3\n"},
      {"-1", "0", "WARNING: cvar 'r' out of range (min 0), setting to 0\n"},
      {"word", "1", "WARNING: cvar 'r' must be numeric, setting to 1\n"},
      {"nan", "1", "WARNING: cvar 'r' must be numeric, setting to 1\n"},
      {"-inf", "1", "WARNING: cvar 'r' must be numeric, setting to 1\n"},
      {"infinity", "1", "WARNING: cvar 'r' must be numeric, setting to 1\n"},
      {"7.5", "3", "WARNING: cvar 'r' must be integral and is out of range (max 3), setting to 3\n"},
      {"2", "2", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run((std::string("r ") + c.set).c_str()), c.warning) << c.set;
    EXPECT_STREQ(v->string, c.stored) << c.set;
  }

  // Fractional bounds are printed with "%f"; a default outside the range gives the bound.
  cvar_t* f = Cvar_Get("f", "9", 0);
  Sys_TakeCapturedOutput();
  // The default 9 lies above 1.5, so the value is corrected as soon as the range is set. Later "x"
  // falls back to that same default 9, which is then cut to 1.5, and the warning names both
  // reasons.
  Cvar_CheckRange(f, 0.5f, 1.5f, qfalse);
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "WARNING: cvar 'f' out of range (max 1.500000), setting to 1.500000\n");
  EXPECT_EQ(Run("f x"),
            "WARNING: cvar 'f' must be numeric and is out of range (max 1.500000), setting to "
            "1.500000\n");
  EXPECT_EQ(Run("f 0.75"), "");
  EXPECT_STREQ(f->string, "0.75");

  // Code registering again is validated silently.
  Cvar_Get("r", "50", 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
}

// ---- commands -----------------------------------------------------------------------------------

TEST_F(CvarTest, ToggleTable) {
  // With a list, the value after the current one is taken, wrapping from "c" to "a"; a current
  // value not in the list starts at the first. Without a list the number decides: "2" gives 0,
  // while "word" and an empty string count as zero and give 1. A missing variable is created.
  const struct {
    const char* current;  // null: no variable
    const char* line;
    const char* result;
  } cases[] = {
      {"c", "toggle t a b c", "a"}, {"x", "toggle t a b c", "a"}, {"b", "toggle t a b c", "c"},
      {"a", "toggle t a b c", "b"}, {"0", "toggle t", "1"},       {"", "toggle t", "1"},
      {"word", "toggle t", "1"},    {"2", "toggle t", "0"},       {nullptr, "toggle t", "1"},
      {nullptr, "toggle t a b", "a"},
  };
  for (const auto& c : cases) {
    // Each case needs a registry without t, because Cvar_Get leaves the value of an existing
    // variable alone and the case would run on the previous result.
    ResetConsoleState();
    if (c.current) Cvar_Get("t", c.current, 0);
    Run(c.line);
    EXPECT_EQ(Str("t"), c.result) << c.line << " on " << (c.current ? c.current : "none");
  }
  // A single listed value is refused, as there is no second one to change to. The command takes
  // either no values or at least two.
  EXPECT_EQ(Run("toggle t a"), "toggle: nothing to toggle to\n");
  EXPECT_EQ(Run("toggle"), "usage: toggle <variable> [value1, value2, ...]\n");
}

TEST_F(CvarTest, BangAndBareNameLines) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"0", "1"}, {"", "1"}, {"abc", "1"}, {"1", "0"}, {"-2.5", "0"}};
  for (const auto& c : cases) {
    // Only the first round creates the variable, with an empty default; later rounds find it, so
    // the starting value has to come from Cvar_Set. "b !" negates the number: -2.5 is not zero and
    // gives 0, "abc" counts as zero and gives 1.
    Cvar_Get("b", "", 0);
    Cvar_Set("b", c.before);
    Run("b !");
    EXPECT_EQ(Str("b"), c.after) << c.before;
  }
  // A name with several words sets them joined by single blanks.
  Run("b  one   two");
  EXPECT_EQ(Str("b"), "one two");
  EXPECT_EQ(Run("b"), "Cvar b = \"one two\", default = \"\"\n");
  // The report's default test ignores case; read-only variables show no default.
  Cvar_Get("ci", "abc", 0);
  Cvar_Set("ci", "ABC");
  EXPECT_EQ(Run("ci"), "Cvar ci = \"ABC\", the default\n");
  Cvar_Get("ro", "x", CVAR_ROM);
  Cvar_Set("ro", "y");
  EXPECT_EQ(Run("print ro"), "Cvar ro = \"y\"\n");
}

TEST_F(CvarTest, SetVariantsAddTheirFlagsEvenWhenRefused) {
  // "SETA" runs, since commands are found whatever their case, but adds no flag: the letter that
  // selects the flag must be lower case.
  const struct {
    const char* word;
    int flag;
  } cases[] = {{"sets", CVAR_SERVERINFO}, {"setu", CVAR_USERINFO}, {"seta", CVAR_ARCHIVE},
               {"set", 0}, {"SETA", 0}};
  for (const auto& c : cases) {
    ResetConsoleState();
    cvar_modifiedFlags = 0;
    Run((std::string(c.word) + " v 1 2").c_str());
    EXPECT_EQ(Str("v"), "1 2");
    // The two masked flags come from creating and changing the variable, not from the word used,
    // so they are removed before the comparison.
    EXPECT_EQ(Cvar_Flags("v") & ~(CVAR_MODIFIED | CVAR_USER_CREATED), c.flag) << c.word;
    EXPECT_EQ(cvar_modifiedFlags & c.flag, c.flag);
  }
  Cvar_Get("ro", "x", CVAR_ROM);
  // The flag is added before or apart from the refusal of the value: the read-only variable
  // becomes archived and still holds "x".
  Run("seta ro y");
  EXPECT_TRUE(Cvar_Flags("ro") & CVAR_ARCHIVE);
  EXPECT_EQ(Str("ro"), "x");

  EXPECT_EQ(Run("set"), "usage: set <variable> <value>\n");
  EXPECT_EQ(Run("set nothere"), "Cvar nothere does not exist.\n");
  EXPECT_EQ(Run("print"), "usage: print <variable>\n");
}

TEST_F(CvarTest, ResetAndUnset) {
  Cvar_Get("code", "def", 0);
  Run("code changed");
  Run("reset code");
  EXPECT_EQ(Str("code"), "def");
  EXPECT_EQ(Run("reset nothere"), "");
  EXPECT_EQ(Run("reset"), "usage: reset <variable>\n");

  EXPECT_EQ(Run("unset code"), "Error: unset: Variable code is not user created.\n");
  EXPECT_EQ(Run("unset nothere"), "");
  EXPECT_EQ(Run("unset"), "Usage: unset <varname>\n");
  Run("set mine 1");
  Run("unset MINE");
  // This value marks a name with no variable. It also shows that "unset" found "mine" through the
  // spelling "MINE".
  EXPECT_EQ(Cvar_Flags("mine"), static_cast<int>(CVAR_NONEXISTENT));
}

TEST_F(CvarTest, ListingsCountEveryVariable) {
  Cvar_Get("sv_one", "1", CVAR_SERVERINFO | CVAR_ARCHIVE);
  Cvar_Get("sv_two", "2", CVAR_LATCH);
  Run("sv_two 3");
  Cvar_Get("other", "x", 0);
  const std::string all = Run("cvarlist");
  EXPECT_NE(all.find("S    A    sv_one = \"1\"\n"), std::string::npos) << all;
  EXPECT_NE(all.find("      L   sv_two = \"2\", latched = \"3\"\n"), std::string::npos) << all;
  const std::string filtered = Run("cvarlist sv_*");
  EXPECT_EQ(filtered.find("other"), std::string::npos);
  // The total counts the whole registry, not the lines shown: three variables made here and two
  // that the reset leaves, though the filter lists only the sv_ names.
  EXPECT_NE(filtered.find("\n5 total cvars\n"), std::string::npos) << filtered;

  // Unsetting leaves an index behind.
  Run("set gone 1");
  Run("unset gone");
  // The index count is a high-water mark. Removing "gone" brings the variables back to 5 but
  // leaves 6 indexes, so handles of other variables keep their meaning.
  EXPECT_NE(Run("cvarlist").find("5 total cvars\n6 cvar indexes\n"), std::string::npos);

  Run("other y");
  // The listing shows variables that differ from their default. For sv_two it is the pending "3"
  // that is compared and printed, not the "2" still in use.
  EXPECT_EQ(Run("cvar_modified"),
            "Cvar other = \"y\", default = \"x\"\n"
            "Cvar sv_two = \"3\", default = \"2\"\n");
}

TEST_F(CvarTest, RestartRemovesUserVariablesAndResetsTheRest) {
  cvar_t* plain = Cvar_Get("plain", "p", 0);
  cvar_t* kept = Cvar_Get("kept", "k", CVAR_NORESTART);
  cvar_t* latch = Cvar_Get("latch", "l", CVAR_LATCH);
  cvar_t* cheat = Cvar_Get("cheat", "c", CVAR_CHEAT);
  // The values are forced from code because a console line would only latch the third and would be
  // refused for the fourth.
  Cvar_Set("plain", "P");
  Cvar_Set("kept", "K");
  Cvar_Set("latch", "L");
  Cvar_Set("cheat", "C");
  Run("set user 1");
  Sys_TakeCapturedOutput();
  // The restart works like a console set to the default, so protections hold: the latched variable
  // keeps "L" with "l" pending, and the cheat variable keeps "C". The NORESTART one is skipped,
  // and user-made ones are removed.
  const std::string out = Run("cvar_restart");
  EXPECT_EQ(Cvar_Flags("user"), static_cast<int>(CVAR_NONEXISTENT));
  EXPECT_STREQ(plain->string, "p");
  EXPECT_STREQ(kept->string, "K");
  EXPECT_STREQ(latch->string, "L");
  EXPECT_STREQ(latch->latchedString, "l");
  EXPECT_STREQ(cheat->string, "C");
  EXPECT_NE(out.find("latch will be changed upon restarting.\n"), std::string::npos);
  EXPECT_NE(out.find("cheat is cheat protected.\n"), std::string::npos);
}

// ---- values, mirrors and info strings ----------------------------------------------------------

TEST_F(CvarTest, SetValueFormatsWholeNumbersOnlyInsideTheIntRange) {
  // A whole number is written without decimals only if an int can hold it. 3e9 is whole but above
  // 2147483647, so it is written with "%f" and its six decimals.
  const struct {
    float value;
    const char* text;
  } cases[] = {{3.0f, "3"}, {-7.0f, "-7"}, {2.5f, "2.500000"}, {3e9f, "3000000000.000000"},
               {-3e9f, "-3000000000.000000"}};
  for (const auto& c : cases) {
    Cvar_SetValue("n", c.value);
    EXPECT_EQ(Str("n"), c.text) << c.value;
  }
  Cvar_SetValue("n", 1e30f);
  EXPECT_GT(Cvar_VariableValue("n"), 9e29f);
  EXPECT_EQ(Cvar_VariableIntegerValue("n"), 2147483647) << "clamped, not wrapped";
  EXPECT_EQ(Cvar_VariableValue("absent"), 0.0f);
  EXPECT_EQ(Str("absent"), "");
  // The stored text of 1e30 starts with "10", and three bytes hold two characters and the
  // terminator, so the copy is cut and still terminated.
  char buf[3];
  Cvar_VariableStringBuffer("n", buf, sizeof(buf));
  EXPECT_STREQ(buf, "10");
}

TEST_F(CvarTest, MirrorsFollowByHandle) {
  vmCvar_t m{};
  // Registering for a mirror drops the read-only flag the caller asked for and adds the one for
  // module-made variables. It also fills the mirror at once, so it can be read before any
  // Cvar_Update.
  Cvar_Register(&m, "ui_x", "5", CVAR_ARCHIVE | CVAR_ROM);
  EXPECT_FALSE(Cvar_Flags("ui_x") & CVAR_ROM);
  EXPECT_TRUE(Cvar_Flags("ui_x") & CVAR_VM_CREATED);
  EXPECT_STREQ(m.string, "5");
  EXPECT_EQ(m.integer, 5);
  const int count = m.modificationCount;
  Cvar_Update(&m);
  EXPECT_EQ(m.modificationCount, count);
  Cvar_Set("ui_x", "6.5");
  Cvar_Update(&m);
  EXPECT_STREQ(m.string, "6.5");
  EXPECT_FLOAT_EQ(m.value, 6.5f);

  vmCvar_t bad{};
  // Handles run from 0 to cvar_numIndexes - 1. The two values tried are the nearest ones outside,
  // and both raise a drop error before any record is read through them.
  bad.handle = -1;
  EXPECT_EQ(CatchComError([&] { Cvar_Update(&bad); }), ERR_DROP);
  bad.handle = cvar_numIndexes;
  EXPECT_EQ(CatchComError([&] { Cvar_Update(&bad); }), ERR_DROP);
}

// A copy held by the menus or the client game has room for 255 characters: a longer value
// would drop at every refresh and be archived, so it is refused whichever way it comes.
TEST_F(CvarTest, MirroredVariablesRefuseValuesTheirCopyCannotHold) {
  // 255 is the longest value that fits with its terminator, 256 the shortest that does not, so the
  // pair pins the limit exactly.
  const std::string fits(255, 'f'), tooLong(256, 'z'), veryLong(300, 'v');
  vmCvar_t m{};
  Cvar_Register(&m, "ui_x", "5", CVAR_ARCHIVE);
  vmCvar_t latched{};
  Cvar_Register(&latched, "ui_latched", "1", CVAR_LATCH);
  Cvar_Set("ui_x", fits.c_str());
  // CatchComError gives -1 when the call raised no error, so this line asserts that a value of
  // full length refreshes normally.
  EXPECT_EQ(CatchComError([&] { Cvar_Update(&m); }), -1);
  EXPECT_EQ(m.string, fits);

  const std::string refused = "ui_x cannot hold 256 characters (at most 255), it stays \"" + fits + "\"\n";
  EXPECT_EQ(Run(("set ui_x " + tooLong).c_str()), refused);
  EXPECT_EQ(Run(("seta ui_x " + tooLong).c_str()), refused);
  EXPECT_EQ(Run(("ui_x " + tooLong).c_str()), refused);
  Sys_TakeCapturedOutput();
  // Even the forced setter obeys this limit, unlike the protections: the refusal is about what the
  // mirror can hold, not about who may change the value.
  Cvar_Set("ui_x", veryLong.c_str());
  EXPECT_NE(Sys_TakeCapturedOutput().find("cannot hold 300 characters"), std::string::npos);
  EXPECT_EQ(Str("ui_x"), fits);
  EXPECT_EQ(CatchComError([&] { Cvar_Update(&m); }), -1);
  EXPECT_EQ(m.string, fits);
  // Nor is it kept back for the next start.
  Run(("set ui_latched " + veryLong).c_str());
  EXPECT_EQ(cvar_indexes[latched.handle].latchedString, nullptr);

  // A variable no copy is made of still holds a long value.
  Cvar_Set("plain", veryLong.c_str());
  EXPECT_EQ(Str("plain"), veryLong);
}

// A configuration read before the menus start may hold a value too long for their copy: the
// registration falls back to the default instead of dropping, and so never stops a start.
TEST_F(CvarTest, RegistrationOfATooLongValueTakesTheDefault) {
  const std::string veryLong(300, 'v');
  Run(("seta ui_menuFiles " + veryLong).c_str());
  ASSERT_EQ(Str("ui_menuFiles"), veryLong);
  vmCvar_t m{};
  Sys_TakeCapturedOutput();
  EXPECT_EQ(CatchComError([&] { Cvar_Register(&m, "ui_menuFiles", "ui/menus.txt", CVAR_ARCHIVE); }), -1);
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "ui_menuFiles cannot hold its 300 characters (at most 255), it takes \"ui/menus.txt\"\n");
  EXPECT_STREQ(m.string, "ui/menus.txt");
  EXPECT_EQ(Str("ui_menuFiles"), "ui/menus.txt");
  EXPECT_TRUE(Cvar_Flags("ui_menuFiles") & CVAR_ARCHIVE);
  // A second registration, as a restart of the menus makes, finds nothing to refuse.
  vmCvar_t again{};
  EXPECT_EQ(CatchComError([&] { Cvar_Register(&again, "ui_menuFiles", "ui/menus.txt", CVAR_ARCHIVE); }), -1);
  EXPECT_STREQ(again.string, "ui/menus.txt");

  // A default that is itself too long leaves the variable empty.
  Cvar_Set("ui_odd", veryLong.c_str());
  vmCvar_t odd{};
  // The current value and the default are both 300 characters, so there is nothing to fall back to
  // but the empty string, and the registration still raises no error.
  EXPECT_EQ(CatchComError([&] { Cvar_Register(&odd, "ui_odd", veryLong.c_str(), 0); }), -1);
  EXPECT_STREQ(odd.string, "");
}

TEST_F(CvarTest, InfoStringsHoldFlaggedVariables) {
  Cvar_Get("name", "bob", CVAR_USERINFO);
  Cvar_Get("rate", "4000", CVAR_USERINFO | CVAR_SERVERINFO);
  Cvar_Get("secret", "x", 0);
  const std::string info = Cvar_InfoString(CVAR_USERINFO);
  EXPECT_EQ(Info_ValueForKey(info.c_str(), "name"), std::string("bob"));
  EXPECT_EQ(Info_ValueForKey(info.c_str(), "rate"), std::string("4000"));
  EXPECT_EQ(info.find("secret"), std::string::npos);
  char small[8];
  Cvar_InfoStringBuffer(CVAR_SERVERINFO, small, sizeof(small));
  // The full text would be \rate\4000, ten characters. Eight bytes leave room for seven, so the
  // value is cut in the middle and the result is still terminated.
  EXPECT_STREQ(small, "\\rate\\4");
}

TEST_F(CvarTest, DefragKeepsValuesAndLaterSetsFreeNothingInTheBlock) {
  Cvar_Set("com_validateZone", "1");  // every zone call checks the blocks
  cvar_t* a = Cvar_Get("da", "alpha", 0);
  cvar_t* b = Cvar_Get("db", "beta", CVAR_LATCH);
  Run("db gamma");
  // Compaction moves the names, values, defaults and pending values into one block. The checks
  // below read one of each kind, db having both a default and a pending "gamma" at this time.
  Cvar_Defrag();
  EXPECT_TRUE(Cvar_InCompactionBlock(a->string));
  EXPECT_STREQ(a->string, "alpha");
  EXPECT_STREQ(a->name, "da");
  EXPECT_STREQ(b->latchedString, "gamma");
  EXPECT_STREQ(b->resetString, "beta");

  Cvar_Set("da", "changed");
  // A string inside the block is no allocation of its own and must not be freed singly. The new
  // value therefore gets memory outside, and the old one stays unused until the next compaction.
  EXPECT_FALSE(Cvar_InCompactionBlock(a->string));
  EXPECT_STREQ(a->string, "changed");
  Cvar_Get("db", "beta", CVAR_LATCH);
  EXPECT_STREQ(b->string, "gamma");
  // A second compaction frees the first block; everything stays readable.
  Cvar_Defrag();
  Run("set du 1");
  Run("unset du");
  EXPECT_STREQ(a->string, "changed");
  EXPECT_STREQ(Cvar_VariableString("helpUsTarsk"), "0");
  Cvar_Set("com_validateZone", "0");
}

TEST_F(CvarTest, ChangingAndRemovingVariablesReturnsTheirMemory) {
  Cvar_Get("code_l", "1", CVAR_LATCH);
  cvar_t* r = Cvar_Get("code_r", "1", 0);
  Cvar_CheckRange(r, 0, 5, qtrue);
  // One round covers the ways a string is replaced or released: user variables changed and
  // removed, a pending value replaced by another, a value corrected by the range, a toggle that
  // creates, and the restart that clears the rest.
  const char* script =
      "set u1 a;seta u2 \"b c\";sets u3 d;set u1 e;unset u2;code_l 7;code_l 8;code_r 9;"
      "code_r x;toggle u4 p q;cvar_restart\n";
  Cbuf_AddText(script);
  Cbuf_Execute();
  // Applying any value still pending brings each round to the same end state, and the first round
  // runs before the measurement, so memory that is allocated once and kept does not count as
  // growth.
  Cvar_Get("code_l", "1", CVAR_LATCH);
  const int before = Z_MemSize(TAG_SMALL);
  for (int i = 0; i < 50; i++) {
    Cbuf_AddText(script);
    Cbuf_Execute();
    Cvar_Get("code_l", "1", CVAR_LATCH);
  }
  EXPECT_EQ(Z_MemSize(TAG_SMALL), before);
}

// ---- the tests' reset ------------------------------------------------------------------------

TEST_F(CvarTest, ResetLeavesNoVariableCommandOrKeptPointerBehind) {
  StartTestFileSystem(tree);
  ASSERT_NE(fs_debug, nullptr);
  Cmd_AddCommand("mine", [] { Com_Printf("mine ran\n"); });
  Run("set user 1");
  Cvar_Get("code", "2", CVAR_ARCHIVE);
  // Compacting first makes the reset deal with strings that lie in the shared block as well as
  // with ordinary ones.
  Cvar_Defrag();

  ResetConsoleState();
  EXPECT_FALSE(FS_Initialized());
  EXPECT_EQ(fs_debug, nullptr) << "a kept pointer would name whatever reuses its record";
  for (const char* name : {"user", "code", "fs_debug"}) {
    EXPECT_EQ(Cvar_Flags(name), static_cast<int>(CVAR_NONEXISTENT)) << name;
  }
  EXPECT_EQ(Run("mine"), "Unknown command \"mine\"\n");  // gone: nobody takes it
  EXPECT_NE(Run("cmdlist"), "");  // the built-in commands are back
  EXPECT_EQ(Str("helpUsTarsk"), "0");
}

// ---- capacity -----------------------------------------------------------------------------------

// The player's own variables stop where only the engine's reserve is left; the engine's
// registrations fill the registry to its last record, and past it they are fatal.
TEST_F(CvarTest, PlayerVariablesLeaveTheReserveAndAFullRegistryIsFatal) {
  // 8192 records less the reserve of 1024 leave 7168. The expected warnings below spell these
  // numbers out, so a change of either constant has to be made there too.
  const int limit = MAX_CVARS - CVAR_ENGINE_RESERVE;
  int made = cvar_numIndexes;
  // Counting starts at the records the reset already uses, so the number in each name is also its
  // index and the loop stops exactly at the limit.
  for (; made < limit; made++) ASSERT_NE(Cvar_Get(va("fill%d", made), "1", CVAR_USER_CREATED), nullptr);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");

  const struct {
    const char* line;
    const char* name;
  } makers[] = {{"set p_set 1", "p_set"},    {"seta p_seta 1", "p_seta"}, {"sets p_sets 1", "p_sets"},
                 {"setu p_setu 1", "p_setu"}, {"toggle p_toggle", "p_toggle"}};
  for (const auto& c : makers) {
    EXPECT_EQ(Run(c.line), std::string("WARNING: no new variable \"") + c.name +
                               "\": 7168 of the 8192 records are in use, and the last 1024 are kept for "
                               "the engine's own\n")
        << c.line;
    EXPECT_EQ(Cvar_FindVar(c.name), nullptr) << c.line;
  }
  // Code that creates a variable on the player's behalf gets null here, not a fatal error, so
  // callers passing this flag have to check the result.
  EXPECT_EQ(Cvar_Get("p_direct", "1", CVAR_USER_CREATED), nullptr);
  EXPECT_EQ(Run("set fill5000 2"), "") << "a variable that exists still changes";
  EXPECT_EQ(Str("fill5000"), "2");

  for (; made < MAX_CVARS; made++) ASSERT_NE(Cvar_Get(va("engine%d", made), "1", 0), nullptr);
  EXPECT_FATAL(Cvar_Get("onemore", "1", 0), "Too many cvars");

  cvar_t* victim = Cvar_FindVar("fill5000");
  ASSERT_NE(victim, nullptr);
  Run("unset fill5000");
  // With every record in use, only the one "unset" gave back can serve. The new variable takes
  // over that very record, so a pointer kept from before the removal now names a different
  // variable.
  cvar_t* fresh = Cvar_Get("onemore", "1", 0);
  EXPECT_EQ(fresh, victim);
  EXPECT_EQ(cvar_numIndexes, MAX_CVARS);

  // While an error is being handled a full registry gives no variable.
  com_errorEntered = qtrue;
  EXPECT_EQ(Cvar_Get("twomore", "1", 0), nullptr);
  com_errorEntered = qfalse;

  EXPECT_FATAL(Cvar_Get(nullptr, "1", 0), "Cvar_Get: NULL parameter");
}

// ---- configuration file ---------------------------------------------------------------------------

TEST_F(CvarTest, WriteVariablesSortsAndWritesSafeSetaLines) {
  StartTestFileSystem(tree);

  Cvar_Get("a_b", "1", CVAR_ARCHIVE);
  Cvar_Get("ab", "2", CVAR_ARCHIVE);
  Cvar_Get("Zed", "3", CVAR_ARCHIVE);
  Cvar_Get("notarchived", "4", 0);
  Cvar_Get("latched", "old", CVAR_ARCHIVE | CVAR_LATCH);
  // The file must carry the pending value: if "old" were written, the change waiting for a restart
  // would be gone after it.
  Run("latched new");
  // Name and value may have 1014 characters together; with seta, blanks, quotes and newline the
  // line then has 1023. "toolong" has 7 + 1008 = 1015 and is left out with a warning, "fits" has 4
  // + 1010 = 1014 and is written.
  Cvar_Get("toolong", std::string(1014 - 7 + 1, 'v').c_str(), CVAR_ARCHIVE);
  Cvar_Get("fits", std::string(1014 - 4, 'w').c_str(), CVAR_ARCHIVE);
  // A quote would end the value early and a line break would end the command, so the rest would
  // run as commands when the file is read. These characters are removed; the semicolon may stay,
  // as inside quotes it does not split the line.
  Cvar_Get("evil", "x\";quit\n\rbind", CVAR_ARCHIVE);
  Cvar_Get("name\nquit", "1", CVAR_ARCHIVE);
  Run("seta aa_mine 5");  // the player's own: after the engine's, which the next start needs first
  Sys_TakeCapturedOutput();

  const fileHandle_t f = FS_FOpenFileWrite("out.cfg");
  ASSERT_NE(f, 0);
  Cvar_WriteVariables(f);
  FS_FCloseFile(f);
  EXPECT_EQ(Sys_TakeCapturedOutput(),
            "WARNING: name of variable \"name\nquit\" cannot be written to file\n"
            "WARNING: value of variable \"toolong\" too long to write to file\n");
  // The names are compared as upper case: "B" sorts before "_", so ab precedes a_b, and Zed comes
  // after the lower-case names instead of first.
  EXPECT_EQ(tree.Read("homeroot/base/out.cfg"),
            "seta ab \"2\"\n"
            "seta a_b \"1\"\n"
            "seta evil \"x;quitbind\"\n"
            "seta fits \"" + std::string(1010, 'w') + "\"\n"
            "seta latched \"new\"\n"
            "seta Zed \"3\"\n"
            "seta aa_mine \"5\"\n");

  // Running the file back sets the values and nothing else.
  Cvar_Set("evil", "changed");
  Cbuf_AddText(tree.Read("homeroot/base/out.cfg").c_str());
  Cbuf_Execute();
  EXPECT_EQ(Str("evil"), "x;quitbind");
}

}  // namespace
