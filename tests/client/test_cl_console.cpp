// The console: its geometry and reflow, word wrap, colours and line ends against a narrow
// buffer, scrolling, notify lines, "condump", toggling and sliding, and what the solid
// console draws through the recording renderer.
#include <algorithm>

#include "support/full_disk.h"
#include "test_cl_ui_fixture.h"

namespace {

class ConsoleTest : public ClUiTest {
 protected:
  // A console of `columns` characters: the video width that gives it.
  void UseWidth(int columns) {
    RecordingRe::Settings s;
    s.vidWidth = (columns + 2) * 8;
    StartRenderer(s);
    Con_ResetState();
  }
  // The characters of line n, trailing blanks removed.
  static std::string Line(int n) {
    std::string out;
    const unsigned short* cells = con.cells + (n % con.lineCount) * con.columns;
    for (int i = 0; i < con.columns; i++) out += static_cast<char>(cells[i] & 0xff);
    return out.erase(out.find_last_not_of(' ') + 1);
  }
  // The colour digit of every cell of line n up to its last non-blank one.
  static std::string Colors(int n) {
    const std::string text = Line(n);
    std::string out;
    const unsigned short* cells = con.cells + (n % con.lineCount) * con.columns;
    for (size_t i = 0; i < text.size(); i++) out += static_cast<char>('0' + (cells[i] >> 8));
    return out;
  }
  // The last lines written, oldest first (the line being written counts when not empty).
  static std::vector<std::string> Last(int count) {
    std::vector<std::string> out;
    const int newest = con.writeColumn ? con.writeLine : con.writeLine - 1;
    for (int n = newest - count + 1; n <= newest; n++) out.push_back(Line(n));
    return out;
  }
  // The characters drawn through the character grid, in order.
  static std::string Drawn() {
    std::string out;
    for (const ReCall& c : RecordingRe::Calls()) {
      const int ch = RecordingRe::GridChar(c);
      if (ch >= 0) out += static_cast<char>(ch);
    }
    return out;
  }
};

TEST_F(ConsoleTest, TheBufferFollowsTheVideoWidth) {
  struct Case {
    int vidWidth, columns, lines;
  } cases[] = {{640, 78, 2520}, {1024, 126, 1560}, {0, 78, 2520}, {8, 78, 2520}};
  for (const Case& c : cases) {
    RecordingRe::Settings s;
    s.vidWidth = c.vidWidth;
    StartRenderer(s);
    Con_ResetState();
    Com_Printf("x\n");
    EXPECT_EQ(con.columns, c.columns) << c.vidWidth;
    EXPECT_EQ(con.lineCount, c.lines) << c.vidWidth;
    EXPECT_EQ(con.writeLine, c.lines) << "one line written after the first at lineCount - 1";
  }

  // Without a video mode every draw checks the layout again; the text printed stays.
  Com_Printf("kept\n");
  Con_DrawConsole();
  Con_DrawConsole();
  EXPECT_EQ(Line(con.writeLine - 1), "kept");

  // A reflow from 78 to 126 columns keeps the newest lines at the bottom, uncut.
  StartRenderer();
  Con_ResetState();
  for (int i = 0; i < 3000; i++) Com_Printf("line %d\n", i);
  Com_Printf("%s\n", std::string(78, 'w').c_str());  // fills its line: the line end adds an empty one
  con.lineTimes[0] = 5;
  cls.glConfig.vidWidth = 1024;
  Con_CheckResize();
  EXPECT_EQ(con.writeLine, 1559);
  EXPECT_EQ(con.bottomLine, 1559);
  EXPECT_EQ(Line(1558), "");
  EXPECT_EQ(Line(1557), std::string(78, 'w'));
  EXPECT_EQ(Line(1556), "line 2999");
  EXPECT_EQ(Line(0), "line 1443") << "the oldest that fits";
  EXPECT_EQ(con.lineTimes[0], 0) << "the reflow clears the notify times";
  EXPECT_FLOAT_EQ(con.scaleX, 0.625f);
}

// A reflow narrower than the open line's write column, with and without a video mode, and
// a print beginning with a blank after it: the line is cut to the new width and the text goes
// on below it, inside the buffer (at 64 columns the last line ends exactly at the buffer's end).
TEST_F(ConsoleTest, AReflowNarrowerThanTheOpenLineGoesOnBelowIt) {
  struct Case {
    int fromColumns, toVidWidth, toColumns;
    std::string open;  // what the line being written holds after the reflow
  } cases[] = {{78, 528, 64, std::string(64, 'o')}, {126, 0, 78, ""}, {126, 640, 78, std::string(78, 'o')}};
  for (const Case& c : cases) {
    UseWidth(c.fromColumns);
    Com_Printf("first\n%s", std::string(c.fromColumns - 6, 'o').c_str());
    cls.glConfig.vidWidth = c.toVidWidth;
    Con_CheckResize();
    ASSERT_EQ(con.columns, c.toColumns);
    const int lines = con.lineCount;
    Com_Printf(" tail\n");
    EXPECT_EQ(con.lineCount, lines) << c.toColumns;
    EXPECT_EQ(con.writeColumn, 0) << c.toColumns;
    if (c.open.empty()) {
      EXPECT_EQ(Last(1), (std::vector<std::string>{" tail"})) << "no video: the buffer starts blank";
      EXPECT_EQ(con.writeLine, lines) << "nothing written past the buffer";
    } else {
      EXPECT_EQ(Last(3), (std::vector<std::string>{"first", c.open, " tail"})) << c.toColumns;
      EXPECT_EQ(con.writeLine, lines + 1) << "nothing written past the buffer";
    }
  }
}

TEST_F(ConsoleTest, WordsWrapAndLinesBreak) {
  UseWidth(10);
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"abc defghijk\n", {"abc", "defghijk"}},               // a word that fits moves whole
      {"abcdefghijklmnop\n", {"abcdefghij", "klmnop"}},      // a longer one breaks at the end
      {"abcd efghij\n", {"abcd", "efghij"}},                 // reaching the end counts as not fitting
      {"abc\rxy\n", {"xyc"}},                                // a carriage return goes to column 0
      {"a\xe9" "bcdefghij\n", {"a\xe9", "bcdefghij"}},       // bytes of 128 and more are breaks
      {"abcdefghijklmnopqrstuvwxyz\n", {"abcdefghij", "klmnopqrst", "uvwxyz"}},
      {"ab^1cd efgh ij\n", {"abcd efgh", "ij"}},             // a colour code is no break
  };
  for (const Case& c : cases) {
    Com_Printf("%s", c.text);
    EXPECT_EQ(Last(static_cast<int>(c.lines.size())), c.lines) << c.text;
  }
}

TEST_F(ConsoleTest, ColourCodesColourTheFollowingText) {
  UseWidth(40);
  Com_Printf("a^1red ^2green^9 x\n");
  EXPECT_EQ(Line(con.writeLine - 1), "ared green x");
  EXPECT_EQ(Colors(con.writeLine - 1), "711112222299");
  Com_Printf("^xw\n");
  EXPECT_EQ(Line(con.writeLine - 1), "^xw") << "a caret before a non-digit is a character";
  EXPECT_EQ(Colors(con.writeLine - 1), "777") << "each print starts in white";

  // A print without a line end leaves the line open; the next print continues it.
  Com_Printf("open");
  EXPECT_EQ(con.writeColumn, 4);
  Com_Printf(" more\n");
  EXPECT_EQ(Line(con.writeLine - 1), "open more");

  SetCvar("cl_noprint", "1");
  const int line = con.writeLine;
  Com_Printf("hidden\n");
  EXPECT_EQ(con.writeLine, line);
  SetCvar("cl_noprint", "0");
}

TEST_F(ConsoleTest, PrintingWorksBeforeTheClientStarts) {
  // The first lines of start-up come before "cl_noprint" exists.
  cvar_t* kept = cl_noprint;
  cl_noprint = nullptr;
  Con_ResetState();
  Com_Printf("early\n");
  EXPECT_EQ(Line(con.writeLine - 1), "early");
  cl_noprint = kept;
}

TEST_F(ConsoleTest, ScrollingBackHoldsTheViewUntilTheBottom) {
  UseWidth(10);
  for (int i = 0; i < 100; i++) Com_Printf("%d\n", i);
  const int bottom = con.writeLine;
  EXPECT_EQ(con.bottomLine, bottom) << "at the bottom the view follows";
  Con_PageUp();
  Con_PageUp();
  EXPECT_EQ(con.bottomLine, bottom - 4);
  Com_Printf("new\n");
  EXPECT_EQ(con.bottomLine, bottom - 4) << "new text does not move a scrolled view";
  Con_PageDown();
  Con_PageDown();
  Con_PageDown();
  EXPECT_EQ(con.bottomLine, con.writeLine) << "not below the line being written";
  Com_Printf("more\n");
  EXPECT_EQ(con.bottomLine, con.writeLine);

  // The top: never past the written line before the buffer has wrapped, never older than
  // the oldest kept line after.
  Con_Top();
  EXPECT_EQ(con.bottomLine, con.lineCount);
  Con_ResetState();
  Com_Printf("one\n");
  Con_Top();
  EXPECT_EQ(con.bottomLine, con.writeLine) << "with fewer lines than the buffer holds";
  for (int i = 0; i < 2 * con.lineCount; i++) Com_Printf("x\n");
  Con_Top();
  EXPECT_EQ(con.bottomLine, con.writeLine - con.lineCount + 1);
  for (int i = 0; i < 5; i++) Con_PageUp();
  EXPECT_EQ(con.bottomLine, con.writeLine - con.lineCount + 1) << "page up stops at the oldest";
  Con_Bottom();
  EXPECT_EQ(con.bottomLine, con.writeLine);
}

TEST_F(ConsoleTest, NotifyLinesShowForTheirTimeInGame) {
  cls.state = CONN_ACTIVE;
  cls.realTime = 1000;
  Com_Printf("first\n");
  cls.realTime = 2500;
  Com_Printf("second\n");
  const auto drawAt = [](int time) {
    cls.realTime = time;
    RecordingRe::Calls().clear();
    Con_DrawConsole();
    return Drawn();
  };
  EXPECT_EQ(drawAt(3000), "firstsecond");
  EXPECT_EQ(drawAt(4001), "second") << "gone 3 seconds after its last character";
  SetCvar("con_notifytime", "10");
  EXPECT_EQ(drawAt(4001), "firstsecond");
  // Rows at y 0 and 16, x from scaleX + 8.
  const std::vector<ReCall> pics = RecordingRe::Named("DrawStretchPic");
  EXPECT_FLOAT_EQ(pics[0].args[0], 9);
  EXPECT_FLOAT_EQ(pics[0].args[1], 0);
  EXPECT_FLOAT_EQ(pics[5].args[1], 16);
  Con_ClearNotify();
  EXPECT_EQ(drawAt(4001), "");
  cls.state = CONN_DISCONNECTED;
}

TEST_F(ConsoleTest, DumpWritesTheShownTextBelowTheHome) {
  UseWidth(20);
  Com_Printf("\n\n^1red  \n  indented\n\nlast");
  Sys_TakeCapturedOutput();
  struct Case {
    const char* line;
    const char* printed;
  } cases[] = {
      {"condump", nullptr},
      {"condump a b", nullptr},
      {"condump notes.cfg", "Con_Dump_f: Only the \".txt\" extension is supported by this command!\n"},
      {"condump ../escape", "ERROR: couldn't open ../escape.txt.\n"},
  };
  for (const Case& c : cases) {
    Exec(c.line);
    const std::string out = Sys_TakeCapturedOutput();
    if (c.printed) {
      EXPECT_NE(out.find(c.printed), std::string::npos) << c.line << ": " << out;
    } else {
      EXPECT_EQ(out, std::string(SE_GetString("CON_TEXT_DUMP_USAGE")) + "\n") << c.line;
    }
  }
  EXPECT_FALSE(tree.Exists("homeroot/escape.txt"));

  Exec("clear");
  Com_Printf("\n\n^1red  \n  indented\n\nlast");
  Sys_TakeCapturedOutput();
  Exec("condump notes");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Dumped console text to notes.txt.\n");
  const std::string dumped = "red\n  indented\n\nlast\n";
  EXPECT_EQ(tree.Read("homeroot/base/notes.txt"), dumped) << "said once written, so not in it";

  // On a full disk, and on one with room for a few bytes, the failure is said and the
  // earlier dump stays as it was.
  for (const rlim_t room : {0, 5}) {
    SCOPED_TRACE(room);
    {
      FullDisk full(room);
      Exec("condump notes");
    }
    const std::string out = Sys_TakeCapturedOutput();
    EXPECT_NE(out.find("ERROR: couldn't write notes.txt.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Dumped"), std::string::npos) << out;
    EXPECT_EQ(tree.Files("homeroot/base"), (std::map<std::string, std::string>{{"notes.txt", dumped}}));
  }
}

// A name too long for a game path once ".txt" is added is refused as it was typed, and
// nothing cut short is written in its place.
TEST_F(ConsoleTest, DumpRefusesANameTooLongForAGamePath) {
  UseWidth(20);
  const struct {
    size_t length;
    const char* extension;
    bool fits;
  } cases[] = {{59, "", true}, {60, "", false}, {63, "", false}, {70, "", false},
               {59, ".txt", true}, {60, ".txt", false}, {1000, "", false}};
  for (const auto& c : cases) {
    const std::string name = std::string(c.length, 'd') + c.extension;
    const std::string file = std::string(c.length, 'd') + ".txt";
    SCOPED_TRACE(name.size());
    Sys_TakeCapturedOutput();
    Exec(("condump " + name).c_str());
    const std::string out = Sys_TakeCapturedOutput();
    if (c.fits) {
      EXPECT_EQ(out, "Dumped console text to " + file + ".\n");
      EXPECT_TRUE(tree.Exists("homeroot/base/" + file));
    } else {
      EXPECT_EQ(out, "ERROR: couldn't open " + name + ".\n");
    }
  }
  EXPECT_FALSE(tree.Exists("homeroot/base/" + std::string(59, 'd')));
  EXPECT_FALSE(tree.Exists("homeroot/base/" + std::string(63, 'd')));
}

TEST_F(ConsoleTest, ToggleOpensClosesAndSlides) {
  // No game and no menu: the console stays.
  cls.state = CONN_DISCONNECTED;
  Key_SetCatcher(CATCHER_CONSOLE);
  Con_ToggleConsole_f();
  EXPECT_EQ(Key_GetCatcher(), CATCHER_CONSOLE);

  cls.state = CONN_ACTIVE;
  Key_SetCatcher(0);
  Y_strncpyz(g_consoleField.buffer, "typed", sizeof(g_consoleField.buffer));
  con.lineTimes[1] = 7;
  Con_ToggleConsole_f();
  EXPECT_EQ(Key_GetCatcher(), CATCHER_CONSOLE);
  EXPECT_STREQ(g_consoleField.buffer, "") << "con_autoclear";
  EXPECT_EQ(con.lineTimes[1], 0);

  // Down at 3 screens a second to half the screen, in 50 ms frames.
  cls.realFrameTime = 50;
  const float expected[] = {0.15f, 0.3f, 0.45f, 0.5f, 0.5f};
  for (float e : expected) {
    Con_RunConsole();
    EXPECT_FLOAT_EQ(con.shownFraction, e);
  }
  SetCvar("con_autoclear", "0");
  Y_strncpyz(g_consoleField.buffer, "kept", sizeof(g_consoleField.buffer));
  Exec("toggleconsole");
  EXPECT_EQ(Key_GetCatcher(), 0);
  EXPECT_STREQ(g_consoleField.buffer, "kept");
  SetCvar("scr_conspeed", "0.5");  // held at 1 or more
  Con_RunConsole();
  EXPECT_FLOAT_EQ(con.shownFraction, 0.45f);

  Key_SetCatcher(CATCHER_CONSOLE | CATCHER_MENUS);
  con.shownFraction = 0.3f;
  Con_Close();
  EXPECT_EQ(Key_GetCatcher(), CATCHER_MENUS);
  EXPECT_EQ(con.shownFraction, 0);
  EXPECT_STREQ(g_consoleField.buffer, "");
  cls.state = CONN_DISCONNECTED;
}

TEST_F(ConsoleTest, TheSolidConsoleDrawsBackgroundLineVersionTextAndPrompt) {
  Com_Printf("hello\n");
  const int consoleShader = RecordingRe::ShaderHandle("console");
  const int whiteShader = RecordingRe::ShaderHandle("white");
  ASSERT_NE(consoleShader, 0);

  // Half open in game: the background at con_opacity, 238 high.
  cls.state = CONN_ACTIVE;
  Key_SetCatcher(CATCHER_CONSOLE);
  con.shownFraction = 0.5f;
  RecordingRe::Calls().clear();
  Con_DrawConsole();
  const std::vector<ReCall>& calls = RecordingRe::Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].name, "SetColor");
  EXPECT_EQ(calls[0].args, (std::vector<float>{1, 1, 1, 0.8f}));
  EXPECT_EQ(calls[1].args, (std::vector<float>{0, 0, 640, 238, 0, 0, 1, 1, float(consoleShader)}));
  EXPECT_EQ(calls[2].args, (std::vector<float>{0.509f, 0.609f, 0.847f, 1}));
  EXPECT_EQ(calls[3].args, (std::vector<float>{0, 238, 640, 2, 0, 0, 0, 0, float(whiteShader)}));
  // The version text at x = 640 - 136 + 8i, y = 240 - 24; then the text from y = 192 up; then
  // the prompt at y = 208 and the line.
  std::vector<ReCall> chars;
  for (const ReCall& c : calls) {
    if (RecordingRe::GridChar(c) >= 0) chars.push_back(c);
  }
  const std::string drawn = Drawn();
  EXPECT_EQ(drawn.substr(0, 15), "Halvex:v1.0.1.1") << "the blank draws nothing";
  EXPECT_FLOAT_EQ(chars[0].args[0], 504);
  EXPECT_FLOAT_EQ(chars[0].args[1], 216);
  EXPECT_FLOAT_EQ(chars[7].args[0], 504 + 8 * 8) << "the blank still takes its place";
  EXPECT_NE(drawn.find("hello"), std::string::npos);
  const ReCall& h = chars[15];
  EXPECT_EQ(RecordingRe::GridChar(h), 'h');
  EXPECT_FLOAT_EQ(h.args[0], 9);
  EXPECT_FLOAT_EQ(h.args[1], 192);
  // The prompt comes after every row, whatever else start-up printed above "hello".
  const auto prompt = std::find_if(chars.begin() + 20, chars.end(),
                                   [](const ReCall& c) { return c.args[1] == 208; });
  ASSERT_NE(prompt, chars.end());
  EXPECT_EQ(RecordingRe::GridChar(*prompt), ']');
  EXPECT_FLOAT_EQ(prompt->args[0], 9);
  EXPECT_TRUE(calls.back().null) << "the colour is reset at the end";

  // Disconnected without menus: the whole screen, in the console's own colours.
  cls.state = CONN_DISCONNECTED;
  Key_SetCatcher(0);
  con.shownFraction = 0;
  RecordingRe::Calls().clear();
  Con_DrawConsole();
  EXPECT_TRUE(RecordingRe::Calls()[0].null);
  EXPECT_EQ(RecordingRe::Calls()[1].args, (std::vector<float>{0, 0, 640, 478, 0, 0, 1, 1, float(consoleShader)}));

  // Scrolled back: a row of carets above the text, one every four columns.
  Con_PageUp();
  RecordingRe::Calls().clear();
  Con_DrawConsole();
  const std::string scrolled = Drawn();
  EXPECT_NE(scrolled.find(std::string(20, '^')), std::string::npos) << scrolled;

  // Closed in game: nothing while no line is new.
  cls.state = CONN_ACTIVE;
  Con_ClearNotify();
  RecordingRe::Calls().clear();
  Con_DrawConsole();
  EXPECT_EQ(Drawn(), "");
  cls.state = CONN_DISCONNECTED;
}

TEST_F(ConsoleTest, AnAsianLanguageDrawsRowsWithTheFont) {
  RecordingRe::Settings s;
  s.asian = true;
  s.fontHeight = 20;
  StartRenderer(s);
  cls.realTime = 100;
  Com_Printf("ab^1c\n");
  cls.state = CONN_ACTIVE;
  RecordingRe::Calls().clear();
  Con_DrawConsole();  // the notify line
  const std::vector<ReCall> strings = RecordingRe::Named("Font_DrawString");
  ASSERT_GE(strings.size(), 1u);
  EXPECT_EQ(strings[0].text.substr(0, 6), "ab^1c^");
  EXPECT_FLOAT_EQ(strings[0].args[0], 9);  // (scaleX + 8) * scaleX
  EXPECT_EQ(RecordingRe::Named("RegisterFont")[0].text, "ocr_a");
  cls.state = CONN_DISCONNECTED;
}

}  // namespace
