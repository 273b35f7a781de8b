// Keys (the platform's output, where the texts are read here, drops colour codes): names both ways, the binding commands and their texts, bindings through a written
// configuration file, binding execution by catcher, and which receiver gets a key or a
// character in each state.
#include "core/common.h"
#include "test_cl_ui_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class KeysTest : public ClUiTest {};

TEST_F(KeysTest, NamesReadAndPrintBothWays) {
  struct ToNumber {
    const char* text;
    int keynum;
  } toNumber[] = {
      {"a", 65},      {"A", 65},          {"0x41", 65},        {"0x61", 97},          {"shift", 1},
      {"SHIFT_ENTER", 10}, {"shift_space", 32}, {"SHIFT_KP_ENTER", 13}, {"ctrl", 2},  {"JOY31", 287},
      {"aux0", 288},  {"\xe9", 201},      {"\"", 34},          {"", -1},              {"nokey", -1},
      {"0xZZ", -1},   {"0x4", -1},        {"MWHEELDOWN", 139},
  };
  for (const ToNumber& c : toNumber) EXPECT_EQ(Key_StringToKeynum(c.text), c.keynum) << c.text;
  EXPECT_EQ(Key_StringToKeynum(nullptr), -1);

  struct ToName {
    int keynum;
    const char* name;
    const char* ascii;
  } toName[] = {
      {97, "A", "A"},           {65, "A", "A"},          {0, "0x00", "0x00"},
      {-1, "<KEY NOT FOUND>", "<KEY NOT FOUND>"},          {320, "<OUT OF RANGE>", "<OUT OF RANGE>"},
      {-2, "<OUT OF RANGE>", "<OUT OF RANGE>"},            {32, "SPACE", "\xa0"},
      {10, "ENTER", "\x9b"},    {13, "KP_ENTER", "\xa4"}, {9, "TAB", "\x09"},
      {129, "SHIFT", "\x81"},   {175, "0xAF", "0xAF"},   {160, "SHIFT_SPACE", "SHIFT_SPACE"},
      {255, "\x9f", "\x9f"},    {300, "AUX12", "AUX12"}, {34, "\"", "\""},
  };
  for (const ToName& c : toName) {
    EXPECT_EQ(std::string(Key_KeynumToString(c.keynum)), c.name) << c.keynum;
    EXPECT_EQ(std::string(Key_KeynumToAscii(c.keynum)), c.ascii) << c.keynum;
  }

  static std::vector<std::string> names;
  names.clear();
  Key_KeynameCompletion([](const char* s) { names.push_back(s); });
  ASSERT_EQ(names.size(), 131u);
  EXPECT_EQ(names.front(), "SHIFT");
  EXPECT_EQ(names.back(), "AUX31");
}

TEST_F(KeysTest, BindingCommandsPrintTheirTexts) {
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"bind", "bind <key> [command] : attach a command to a key\n"},
      {"bind nokey echo", "\"nokey\" isn't a valid key\n"},
      {"bind a", "\"a\" is not bound\n"},
      {"bind a +attack", ""},
      {"bind a", "Bind A = \"+attack\"\n"},
      {"bind 0x61", "Bind A = \"+attack\"\n"},
      {"bind TAB echo one; echo two", "two\n"},  // the line splits at the ";" before "bind" sees it
      {"bind TAB \"echo one; echo two\"", ""},
      {"bindlist", "Key \x09 (TAB) = \"echo one; echo two\"\nKey A (A) = \"+attack\"\n"},
      {"unbind", "unbind <key> : remove commands from a key\n"},
      {"unbind a b", "unbind <key> : remove commands from a key\n"},
      {"unbind nokey", "\"nokey\" isn't a valid key\n"},
      {"unbind A", ""},
      {"bind a", "\"a\" is not bound\n"},
      {"bindlist", "Key \x09 (TAB) = \"echo one; echo two\"\n"},
      {"unbindall", ""},
      {"bindlist", ""},
  };
  for (const Case& c : cases) {
    Cbuf_AddText((std::string(c.line) + "\n").c_str());
    Cbuf_Execute();
    EXPECT_EQ(Sys_TakeCapturedOutput(), c.printed) << c.line;
  }
}

TEST_F(KeysTest, BindingsMarkTheConfigurationForWriting) {
  cvar_modifiedFlags &= ~CVAR_ARCHIVE;
  Exec("bind x probe");
  EXPECT_TRUE(cvar_modifiedFlags & CVAR_ARCHIVE);
  cvar_modifiedFlags &= ~CVAR_ARCHIVE;
  Exec("unbind x");
  EXPECT_TRUE(cvar_modifiedFlags & CVAR_ARCHIVE);
  cvar_modifiedFlags &= ~CVAR_ARCHIVE;
  Key_SetBinding(MAX_KEYS, "probe");
  Key_SetBinding(-1, "probe");
  EXPECT_FALSE(cvar_modifiedFlags & CVAR_ARCHIVE) << "a number outside the table changes nothing";
  EXPECT_STREQ(Key_GetBinding(MAX_KEYS), "");
  EXPECT_EQ(Key_IsDown(-5), 0);
}

TEST_F(KeysTest, BindingsSurviveAWrittenConfigurationFile) {
  // Odd names among them: a double quote, a second "SHIFT", a key whose name stands for
  // another, the backslash, a semicolon and a Latin-1 letter.
  const Lines binds = {
      "bind TAB probe tab",        "bind a +probe",           "bind 0x22 probe quote",
      "bind 0x81 probe shift2",    "bind SHIFT probe shift1", "bind 0x9B probe shiftenter",
      "bind ENTER probe enter",    "bind \\ probe backslash", "bind SEMICOLON probe semi",
      "bind \xe9 probe eacute",    "bind JOY5 probe joy",     "bind 0x0F probe fifteen",
  };
  for (const std::string& b : binds) Exec(b);
  Exec("bind x probe gone");
  Exec("unbind x");
  Com_WriteConfigToFile("keys.cfg");
  const std::string written = tree.Read("homeroot/base/keys.cfg");
  EXPECT_EQ(written.find("unbindall\nbind \"SHIFT\" \"probe shift1\"\nbind \"TAB\" \"probe tab\"\n"),
            written.find("unbindall")) << written;
  EXPECT_NE(written.find("bind \"0x22\" \"probe quote\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find("bind \"0x81\" \"probe shift2\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find("bind \"0x9B\" \"probe shiftenter\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find("bind \"\\\" \"probe backslash\"\n"), std::string::npos) << written;
  EXPECT_LT(written.find("\"TAB\""), written.find("\"A\"")) << "in state-index order";
  EXPECT_EQ(written.find("gone"), std::string::npos) << "an unbound key is not written";

  Sys_TakeCapturedOutput();
  std::vector<std::string> before;
  for (int i = 0; i < MAX_KEYS; i++) before.push_back(Key_GetBinding(i) ? Key_GetBinding(i) : "");
  Key_ResetState();
  Exec("exec keys.cfg");
  Cbuf_Execute();
  EXPECT_EQ(Sys_TakeCapturedOutput().find("isn't a valid key"), std::string::npos);
  for (int i = 0; i < MAX_KEYS; i++) {
    const char* now = Key_GetBinding(i);
    EXPECT_EQ(now ? now : "", before[i]) << "key " << i;
  }
}

// A binding is kept only when its line in the configuration file reads back: the longest
// that does runs whole and comes back from the file, one character more is refused when it
// is made, with a message, and the key keeps what it had. The room depends on the name the
// line carries ("0x22" for the double quote).
TEST_F(KeysTest, ABindingTooLongToReadBackIsRefusedWhenMade) {
  const struct {
    const char* key;
    int keynum;
    const char* name;
    size_t room;
  } cases[] = {
      {"b", 'B', "B", 1012}, {"MWHEELDOWN", K_MWHEELDOWN, "MWHEELDOWN", 1003}, {"0x22", '"', "\"", 1009}};
  for (const auto& c : cases) {
    const std::string longest = "probe " + std::string(c.room - 6, 'x');
    Exec(std::string("bind ") + c.key + " " + longest);
    EXPECT_EQ(Sys_TakeCapturedOutput(), "") << c.key;
    Exec(std::string("bind ") + c.key + " " + longest + "y");
    EXPECT_EQ(Sys_TakeCapturedOutput(), std::string("bind: a command for ") + c.name + " can have at most " +
                                            std::to_string(c.room) + " characters, not " +
                                            std::to_string(c.room + 1) + "; not bound\n")
        << c.key;
    EXPECT_EQ(Key_GetBinding(c.keynum), longest) << c.key;
  }
  cls.state = CONN_ACTIVE;
  Press('b');
  const Lines pressed = Run();
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].size(), 1012u) << "within the 1,024-byte copy";

  // A binding made some other way than "bind" is left out of the file, said so, alone.
  Key_SetBinding('C', ("probe " + std::string(1012 - 6 + 1, 'c')).c_str());
  Com_WriteConfigToFile("keys.cfg");
  EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: the binding of C is too long to write to file\n"),
            std::string::npos);
  std::vector<std::string> before;
  for (const auto& c : cases) before.push_back(Key_GetBinding(c.keynum));
  Key_ResetState();
  Exec("exec keys.cfg");
  Run();
  EXPECT_EQ(Sys_TakeCapturedOutput().find("dropped"), std::string::npos);
  for (size_t i = 0; i < std::size(cases); i++) {
    EXPECT_EQ(Key_GetBinding(cases[i].keynum) ? Key_GetBinding(cases[i].keynum) : "", before[i])
        << cases[i].key;
  }
  EXPECT_EQ(Key_GetBinding('C'), nullptr);
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, ABindingThatCannotBeWrittenSafelyIsLeftOut) {
  // A line break reaches a binding through a comment spanning lines in a configuration
  // file, or from a menu; written as it is, its second line would run on the next start.
  Key_SetBinding('K', "probe one\nprobe injected");
  Key_SetBinding('Q', "probe \"quoted\"; probe injected");
  Exec("bind c probe kept");
  Com_WriteConfigToFile("keys.cfg");
  const std::string printed = Sys_TakeCapturedOutput();
  EXPECT_NE(printed.find("WARNING: the binding of K holds a quote or a line break and is not written\n"),
            std::string::npos) << printed;
  EXPECT_NE(printed.find("the binding of Q"), std::string::npos) << printed;
  Key_ResetState();
  Exec("exec keys.cfg");
  EXPECT_TRUE(Run().empty()) << "nothing of the bindings ran";
  EXPECT_EQ(Key_GetBinding('K'), nullptr);
  EXPECT_STREQ(Key_GetBinding('C'), "probe kept");
}

TEST_F(KeysTest, BindingsRunByCatcherAndDirection) {
  Exec("bind a +probe 5; other x");
  Exec("bind t togglemenu");
  Exec("bind o other");
  struct Case {
    int catchers;
    connectionState_t state;
    int key;
    Lines press, release;
  } cases[] = {
      {0, CONN_ACTIVE, 'a', {"+probe 5 97 1000", "other x"}, {"-probe 5 97 1010"}},
      {0, CONN_ACTIVE, 'A', {"+probe 5 65 1000", "other x"}, {"-probe 5 65 1010"}},
      {0, CONN_DISCONNECTED, 'a', {}, {}},
      {CATCHER_CONSOLE, CONN_ACTIVE, 'a', {}, {"-probe 5 97 1010"}},
      {CATCHER_CONSOLE, CONN_ACTIVE, 'o', {}, {}},
      {CATCHER_MENUS, CONN_ACTIVE, 'o', {}, {}},
      {CATCHER_MENUS, CONN_DISCONNECTED, 'a', {}, {}},
      {CATCHER_CONSOLE | CATCHER_MENUS, CONN_ACTIVE, 't', {}, {}},
  };
  for (const Case& c : cases) {
    cls.state = c.state;
    Key_SetCatcher(c.catchers);
    Run();
    CL_ParseBinding(c.key, qtrue, 1000);
    EXPECT_EQ(Run(), c.press) << c.catchers << " " << c.state << " " << c.key;
    CL_ParseBinding(c.key, qfalse, 1010);
    EXPECT_EQ(Run(), c.release) << c.catchers << " " << c.state << " " << c.key;
  }
  // "togglemenu" runs as an Escape press and release: in game it opens the menu, and a menu
  // holding the keys still lets it through, getting the Escape itself.
  cls.state = CONN_ACTIVE;
  Key_SetCatcher(0);
  CL_ParseBinding('t', qtrue, 1000);
  Cbuf_Execute();
  EXPECT_TRUE(ClCalls::Logged("UI_SetActiveMenu ingame"));
  Key_SetCatcher(CATCHER_MENUS);
  ClCalls::Clear();
  CL_ParseBinding('t', qtrue, 1000);
  Cbuf_Execute();
  EXPECT_TRUE(ClCalls::Logged("_UI_KeyEvent 27 1"));
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, EachStateSendsAKeyToItsReceiver) {
  Exec("bind k probe");
  // The console line gets the key "k" as an editing key, which changes nothing; Enter
  // submits it, which shows.
  struct Case {
    int catchers;
    connectionState_t state;
    int key;
    bool binding;     // the binding ran
    bool toMenus;     // _UI_KeyEvent got the press
    bool toConsole;   // the console line was submitted
  } cases[] = {
      {0, CONN_ACTIVE, 'k', true, false, false},
      {0, CONN_DISCONNECTED, K_ENTER, false, false, true},
      {0, CONN_ACTIVE, K_ENTER, false, false, false},
      {CATCHER_CONSOLE, CONN_ACTIVE, K_ENTER, false, false, true},
      {CATCHER_CONSOLE | CATCHER_MENUS, CONN_ACTIVE, K_ENTER, false, false, true},
      {CATCHER_MENUS, CONN_ACTIVE, 'k', false, true, false},
      {CATCHER_MENUS, CONN_DISCONNECTED, K_ENTER, false, true, false},
  };
  for (const Case& c : cases) {
    cls.state = c.state;
    Key_SetCatcher(c.catchers);
    Run();
    ClCalls::Clear();
    Sys_TakeCapturedOutput();
    Press(c.key);
    const std::string printed = Sys_TakeCapturedOutput();
    EXPECT_EQ(!Run().empty(), c.binding) << c.catchers << " " << c.state << " " << c.key;
    EXPECT_EQ(ClCalls::Logged("_UI_KeyEvent " + std::to_string(c.key) + " 1"), c.toMenus)
        << c.catchers << " " << c.state << " " << c.key;
    EXPECT_EQ(printed.find("]\n") != std::string::npos, c.toConsole) << c.catchers << " " << c.state;
    Release(c.key);
  }
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, EscapeDependsOnWhoHoldsTheKeys) {
  Exec("bind ESCAPE probe");
  // The calls each press makes first (a menu seeing the key's release may follow).
  struct Case {
    int catchers;
    connectionState_t state;
    Lines calls;
    int catchersAfter;
  } cases[] = {
      {CATCHER_CONSOLE | CATCHER_MENUS, CONN_ACTIVE, {"_UI_KeyEvent 27 0"}, CATCHER_MENUS},
      {CATCHER_MENUS, CONN_ACTIVE, {"_UI_KeyEvent 27 1"}, 0},
      {0, CONN_ACTIVE, {"UI_SetActiveMenu ingame"}, CATCHER_MENUS},
      {0, CONN_DISCONNECTED, {"SCR_StopCinematic 0", "UI_SetActiveMenu mainMenu"}, CATCHER_MENUS},
  };
  for (const Case& c : cases) {
    cls.state = c.state;
    Key_SetCatcher(c.catchers);
    ClCalls::Clear();
    Press(K_ESCAPE);
    const Lines log = ClCalls::Log();
    EXPECT_EQ(Lines(log.begin(), log.begin() + std::min(log.size(), c.calls.size())), c.calls)
        << c.catchers << " " << c.state;
    EXPECT_EQ(Key_GetCatcher(), c.catchersAfter) << c.catchers << " " << c.state;
    EXPECT_TRUE(Run().empty()) << "the binding of Escape never runs on a press";
    Release(K_ESCAPE);
    Run();
  }
  // Shift with Escape, and the console key, toggle the console whoever holds the keys.
  cls.state = CONN_ACTIVE;
  Key_SetCatcher(0);
  ClCalls::Clear();
  Press(K_SHIFT);
  Press(K_ESCAPE);
  EXPECT_EQ(Key_GetCatcher(), CATCHER_CONSOLE);
  EXPECT_FALSE(Key_IsDown(K_SHIFT)) << "the toggle releases every key";
  Press(K_CONSOLE);
  EXPECT_EQ(Key_GetCatcher(), 0);
  EXPECT_TRUE(ClCalls::Log().empty());
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, AnyKeySkipsAFilmAndRunsNoBinding) {
  Exec("bind k probe");
  for (int film : {0, 1}) {
    ClCalls::inGameCinematic = film ? 0 : 1;
    for (int key : {int('k'), int(K_ESCAPE)}) {
      // Stopping a full-screen film leaves the cinematic state: each key finds a film anew.
      cls.state = film ? CONN_CINEMATIC : CONN_ACTIVE;
      ClCalls::Log().clear();
      Press(key);
      EXPECT_EQ(ClCalls::Log(), Lines{"SCR_StopCinematic 1"}) << film << " " << key;
      EXPECT_TRUE(Run().empty());
      Release(key);
      Run();
    }
  }
  // With the console open the key goes to the console instead.
  Key_SetCatcher(CATCHER_CONSOLE);
  ClCalls::Log().clear();
  Press('k');
  EXPECT_TRUE(ClCalls::Log().empty());
  ClCalls::inGameCinematic = -1;
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, TakingTheKeysReleasesHeldButtons) {
  cls.state = CONN_ACTIVE;
  Exec("bind w +probe");
  Press('w', 500);
  EXPECT_EQ(Run(), Lines{"+probe 119 500"});
  EXPECT_TRUE(Key_IsDown('W'));
  Key_SetCatcher(CATCHER_CONSOLE);
  EXPECT_EQ(Run(), Lines{"-probe 119 0"}) << "released at time 0 under the number it was pressed with";
  EXPECT_FALSE(Key_IsDown('W'));
  Key_SetCatcher(CATCHER_CONSOLE);
  EXPECT_TRUE(Run().empty()) << "no change, no release";
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, CharactersGoToTheConsoleLineOrTheMenus) {
  struct Case {
    int catchers;
    connectionState_t state;
    bool toLine;
    bool toMenus;
  } cases[] = {
      {CATCHER_CONSOLE, CONN_ACTIVE, true, false},
      {CATCHER_CONSOLE | CATCHER_MENUS, CONN_ACTIVE, true, false},
      {CATCHER_MENUS, CONN_ACTIVE, false, true},
      {0, CONN_DISCONNECTED, true, false},
      {0, CONN_ACTIVE, false, false},
  };
  for (const Case& c : cases) {
    cls.state = c.state;
    Key_SetCatcher(c.catchers);
    Field_Clear(&g_consoleField);
    ClCalls::Clear();
    Type("x~`\x7f");
    EXPECT_EQ(std::string(g_consoleField.buffer), c.toLine ? "x" : "") << c.catchers << " " << c.state;
    EXPECT_EQ(ClCalls::Log(), c.toMenus ? Lines{"_UI_KeyEvent 1144 1"} : Lines{}) << c.catchers;
  }
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, NumbersOutsideTheTableAreIgnored) {
  cls.state = CONN_ACTIVE;
  for (int key : {-1, MAX_KEYS, 100000, -100000}) {
    CL_KeyEvent(key, 1, 0);
    CL_KeyEvent(key, 0, 0);
  }
  EXPECT_TRUE(ClCalls::Log().empty());
  for (int i = 0; i < MAX_KEYS; i++) EXPECT_FALSE(Key_IsDown(i));
  cls.state = CONN_DISCONNECTED;
}

TEST_F(KeysTest, CompletionOffersKeyNamesThenCommands) {
  struct Case {
    const char* typed;
    const char* completed;
  } cases[] = {
      {"bind MWHEELU", "bind MWHEELUP "},
      {"bind JOY1", "bind JOY1"},  // JOY1, JOY10 ... stay listed
      {"unbind PGU", "unbind PGUP "},
      {"bind x cond", "bind x condump "},
      {"bind x echo; bindl", "bind x echo; bindlist "},
      {"unbind x cond", "unbind x cond"},
  };
  for (const Case& c : cases) {
    SetLine(c.typed);
    Field_AutoComplete(&g_consoleField);
    EXPECT_STREQ(g_consoleField.buffer, c.completed) << c.typed;
  }
  EXPECT_NE(Sys_TakeCapturedOutput().find("Key  JOY10\n"), std::string::npos);
}

}  // namespace
