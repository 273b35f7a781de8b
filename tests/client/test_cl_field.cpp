// Edit lines: typed characters and editing keys with the 254-character limit, the console
// line's submission and history, completion of commands and variables, and drawing a field
// through the recording renderer.
#include <algorithm>

#include "test_cl_ui_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class FieldTest : public ClUiTest {
 protected:
  static field_t Field(const std::string& text, int cursor, int width = 10) {
    field_t f{};
    Y_strncpyz(f.buffer, text.c_str(), sizeof(f.buffer));
    f.cursor = cursor;
    f.widthInChars = width;
    return f;
  }
  // The characters a draw call sequence shows, in order, and the x of each.
  static std::string Shown(std::vector<int>* xs = nullptr) {
    std::string out;
    for (const ReCall& c : RecordingRe::Calls()) {
      const int ch = RecordingRe::GridChar(c);
      if (ch < 0) continue;
      out += static_cast<char>(ch);
      if (xs) xs->push_back(static_cast<int>(c.args[0]));
    }
    return out;
  }
};

TEST_F(FieldTest, CharactersAndKeysEdit) {
  struct Step {
    bool isKey;
    int code;
  };
  struct Case {
    const char* text;
    int cursor;
    std::vector<Step> steps;
    const char* result;
    int cursorAfter;
    int scrollAfter;
  } cases[] = {
      {"abc", 1, {{false, 'X'}}, "aXbc", 2, 0},
      {"abc", 3, {{false, 'd'}}, "abcd", 4, 0},
      {"abc", 2, {{false, 8}}, "ac", 1, 0},
      {"abc", 0, {{false, 8}}, "abc", 0, 0},
      {"abc", 2, {{false, 3}}, "", 0, 0},           // Ctrl+C clears
      {"abc", 2, {{false, 1}}, "abc", 0, 0},        // Ctrl+A
      {"abc", 0, {{false, 5}}, "abc", 3, 0},        // Ctrl+E on a short line keeps scroll at 0
      {"abcdefghijklmno", 0, {{false, 5}}, "abcdefghijklmno", 15, 5},
      {"abc", 1, {{false, 7}, {false, 31}}, "abc", 1, 0},  // other control characters
      {"abc", 1, {{true, K_DEL}}, "ac", 1, 0},
      {"abc", 3, {{true, K_DEL}}, "abc", 3, 0},
      {"abc", 1, {{true, K_LEFTARROW}, {true, K_LEFTARROW}}, "abc", 0, 0},
      {"abc", 2, {{true, K_RIGHTARROW}, {true, K_RIGHTARROW}}, "abc", 3, 0},
      {"abc", 2, {{true, K_HOME}}, "abc", 0, 0},
      {"abc", 0, {{true, K_END}}, "abc", 3, 0},
      {"abc", 1, {{true, K_INS}, {false, 'X'}, {true, K_INS}, {false, 'Y'}}, "aXYc", 3, 0},
      {"abc", 3, {{true, K_INS}, {false, 'd'}, {true, K_INS}}, "abcd", 4, 0},
      {"abcdefghi", 9, {{false, 'j'}}, "abcdefghij", 10, 1},  // at the visible width the view scrolls
      {"abcdefghij", 10, {{true, K_LEFTARROW}, {false, 8}}, "abcdefghj", 8, 0},
  };
  for (const Case& c : cases) {
    field_t f = Field(c.text, c.cursor);
    for (const Step& s : c.steps) {
      if (s.isKey) {
        Field_KeyDownEvent(&f, s.code);
      } else {
        Field_CharEvent(&f, s.code);
      }
    }
    EXPECT_STREQ(f.buffer, c.result) << c.text;
    EXPECT_EQ(f.cursor, c.cursorAfter) << c.text;
    EXPECT_EQ(f.scroll, c.scrollAfter) << c.text;
  }
  EXPECT_EQ(Key_GetOverstrikeMode(), 0);
}

TEST_F(FieldTest, ALineHoldsAtMost254Characters) {
  const std::string full(254, 'x');
  field_t f = Field(full, 100);
  Field_CharEvent(&f, 'y');
  EXPECT_EQ(std::string(f.buffer), full) << "inserting into a full line changes nothing";
  EXPECT_EQ(f.cursor, 100);

  Key_SetOverstrikeMode(1);
  f = Field(full, 254);
  Field_CharEvent(&f, 'y');
  EXPECT_EQ(std::string(f.buffer), full) << "overstrike at position 254 is ignored";
  f = Field(full, 253);
  Field_CharEvent(&f, 'y');
  EXPECT_EQ(std::string(f.buffer), std::string(253, 'x') + "y");
  f = Field(std::string(253, 'x'), 253);
  Field_CharEvent(&f, 'y');
  EXPECT_EQ(strlen(f.buffer), 254u) << "overstrike at the end extends the text";
  Key_SetOverstrikeMode(0);
}

TEST_F(FieldTest, EnterSubmitsAndTheHistoryKeepsThirtyTwoLines) {
  cls.state = CONN_ACTIVE;
  Key_SetCatcher(CATCHER_CONSOLE);
  Cmd_RemoveCommand("line");
  Cmd_AddCommand("line", [] { ran.push_back(Cmd_Cmd()); });
  const auto submit = [](const std::string& text) {
    SetLine(text.c_str());
    Press(K_ENTER);
    Release(K_ENTER);
  };
  submit("/line slash");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "]line slash\n");
  EXPECT_EQ(Run(), Lines{"line slash"});
  EXPECT_EQ(nextHistoryLine, 1);
  EXPECT_STREQ(g_consoleField.buffer, "") << "the line is cleared";
  submit("");
  EXPECT_EQ(nextHistoryLine, 1) << "an empty line is not kept";
  for (int i = 0; i < 33; i++) submit("line " + std::to_string(i));
  Run();
  EXPECT_EQ(nextHistoryLine, 34);

  // Back through the 32 kept lines, and no further.
  for (int i = 32; i >= 1; i--) {
    Press(K_UPARROW);
    Release(K_UPARROW);
    EXPECT_EQ(std::string(g_consoleField.buffer), "line " + std::to_string(i));
  }
  Press(K_UPARROW);
  EXPECT_STREQ(g_consoleField.buffer, "line 1");
  // Forward again, past the newest to an empty line; Ctrl+P and Ctrl+N walk the same way.
  Press(K_DOWNARROW);
  EXPECT_STREQ(g_consoleField.buffer, "line 2");
  Press(K_CTRL);
  Press('n');
  EXPECT_STREQ(g_consoleField.buffer, "line 3");
  Press('p');
  EXPECT_STREQ(g_consoleField.buffer, "line 2");
  Release(K_CTRL);
  for (int i = 0; i < 40; i++) Press(K_KP_DOWNARROW);
  EXPECT_STREQ(g_consoleField.buffer, "");
  EXPECT_EQ(historyLine, nextHistoryLine);
  EXPECT_EQ(g_consoleField.widthInChars, g_console_field_width);
  cls.state = CONN_DISCONNECTED;
}

TEST_F(FieldTest, ConsoleKeysClearCompleteAndScroll) {
  cls.state = CONN_ACTIVE;
  Key_SetCatcher(CATCHER_CONSOLE);
  Com_Printf("before\n");
  Press(K_CTRL);
  Press('l');
  Release('l');
  Release(K_CTRL);
  Cbuf_Execute();
  EXPECT_TRUE(std::all_of(con.cells, con.cells + CON_TEXTSIZE, [](unsigned short c) { return c == CON_BLANK; }))
      << "Ctrl+L runs \"clear\"";

  // Tab completes commands and variables.
  struct Case {
    const char* typed;
    const char* completed;
  } cases[] = {
      {"togglecon", "toggleconsole "},
      {"/bindl", "/bindlist "},
      {"con_notify", "con_notifytime "},
      {"scr_consp", "scr_conspeed "},
      {"zzzz", "zzzz"},
  };
  for (const Case& c : cases) {
    SetLine(c.typed);
    Press(K_TAB);
    EXPECT_STREQ(g_consoleField.buffer, c.completed) << c.typed;
  }

  // The scrolling keys move the console's view: once, or five times with Ctrl.
  for (int i = 0; i < 40; i++) Com_Printf("line %d\n", i);
  const int bottom = con.bottomLine;
  Press(K_PGUP);
  EXPECT_EQ(con.bottomLine, bottom - 2);
  Press(K_CTRL);
  Press(K_MWHEELUP);
  EXPECT_EQ(con.bottomLine, bottom - 12);
  Press(K_HOME);
  EXPECT_EQ(con.bottomLine, con.lineCount) << "the top, which is written already";
  Press(K_END);
  EXPECT_EQ(con.bottomLine, con.writeLine);
  Release(K_CTRL);
  // Shift with the wheel walks the history instead.
  Y_strncpyz(g_consoleField.buffer, "typed", sizeof(g_consoleField.buffer));
  Press(K_SHIFT);
  Press(K_MWHEELUP);
  EXPECT_EQ(con.bottomLine, con.writeLine);
  EXPECT_STREQ(g_consoleField.buffer, "");
  Release(K_SHIFT);
  cls.state = CONN_DISCONNECTED;
}

TEST_F(FieldTest, DrawingShowsTheScrolledPartAndABlinkingCursor) {
  struct Case {
    const char* text;
    int cursor;
    int scroll;
    int width;
    const char* shown;
    int scrollAfter;
  } cases[] = {
      {"hello", 5, 0, 10, "hello", 0},
      {"abcdefghijklmnop", 16, 2, 10, "cdefghijk", 2},
      {"abcdefghijklmnop", 16, 12, 10, "hijklmnop", 7},  // past the end: the last w shown
      {"abcdefghijklmnop", 16, -6, 10, "abcdefghi", 0},  // never before the text
      {"abc", 3, 0, -2, "", 0},                          // no video mode yet: nothing to show
  };
  for (const Case& c : cases) {
    field_t f = Field(c.text, c.cursor, c.width);
    f.scroll = c.scroll;
    RecordingRe::Calls().clear();
    cls.realTime = 0;
    Field_Draw(&f, 16, 100, 616, qfalse, qtrue);
    EXPECT_EQ(Shown(), c.shown) << c.text << " " << c.scroll;
    EXPECT_EQ(f.scroll, c.scrollAfter) << c.text << " " << c.scroll;
  }

  // The cursor: character 10, or 11 in overstrike, at 8 pixels per character from the first
  // shown one; hidden while bit 256 of the real time is set.
  field_t f = Field("abcdefghijklmnop", 12, 10);
  f.scroll = 4;
  for (int overstrike : {0, 1}) {
    Key_SetOverstrikeMode(overstrike);
    RecordingRe::Calls().clear();
    cls.realTime = 512;
    Field_Draw(&f, 16, 100, 0, qtrue, qtrue);
    std::vector<int> xs;
    const std::string shown = Shown(&xs);
    ASSERT_EQ(shown, std::string("efghijklm") + static_cast<char>(overstrike ? 11 : 10));
    EXPECT_EQ(xs.back(), 16 + 8 * (12 - 4));
    RecordingRe::Calls().clear();
    cls.realTime = 256 + 512;
    Field_Draw(&f, 16, 100, 0, qtrue, qtrue);
    EXPECT_EQ(Shown(), "efghijklm");
  }
  Key_SetOverstrikeMode(0);

  // Drawn in white; with colour codes shown, "^1" turns the rest red and is drawn itself.
  f = Field("a^1b", 4, 10);
  RecordingRe::Calls().clear();
  Field_Draw(&f, 0, 0, 0, qfalse, qtrue);
  EXPECT_EQ(Shown(), "a^1b");
  const std::vector<ReCall> colors = RecordingRe::Named("SetColor");
  ASSERT_EQ(colors.size(), 3u);
  EXPECT_EQ(colors[0].args, (std::vector<float>{1, 1, 1, 1}));
  EXPECT_EQ(colors[1].args, (std::vector<float>{1, 0, 0, 1}));
  EXPECT_TRUE(colors[2].null);
}

}  // namespace
