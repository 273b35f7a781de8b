// The real program typed into through the X server, as a player types: the console's line and
// a menu's edit field take the characters, Backspace included, the demo base's keys do what
// its README says, and the typed "quit" ends it.
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/x_keyboard.h"
#include "support/demo_title.h"
#include "support/menu_builder.h"
#include "support/run_program.h"
#include "support/shader_builder.h"
#include "support/temp_tree.h"

namespace {

// Where the test module says the player stands and looks ("g_testwhere").
struct Where {
  float origin[3] = {0, 0, 0};
  float view[3] = {0, 0, 0};
};

class GlFocusInputProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    ASSERT_TRUE(x.Ready()) << "no display with the X test extension";
    tree.Mkdir("home");
  }

  // A base whose main menu covers the screen and holds one edit field, of "ui_typedname".
  void WriteNameMenuBase() {
    tree.Write("base/default.cfg", "set from_default 1\n");
    WriteMinimalShaderScript(tree, "base");
    MenuText m;
    m.Open("menuDef").Line("name mainMenu").Line("fullscreen 1").Line("rect 0 0 640 480").Line("visible 1");
    m.Open("itemDef")
        .Line("name namefield")
        .Line("type ITEM_TYPE_EDITFIELD")
        .Line("rect 100 100 300 30")
        .Line("text \"Name:\"")
        .Line("cvar \"ui_typedname\"")
        .Line("maxChars 20")
        .Line("visible 1")
        .Close();
    m.Close();
    WriteMenuSet(tree.Path("base"), {{"ui/menus.txt", MenuListFile({"ui/name.menu"})}, {"ui/name.menu", m.Text()}});
  }

  // Starts the program on the tree's base at developer 0 with the arguments after its own, and
  // gives its window the keyboard focus once the text is printed (when one is given) and the
  // window is there; false when it never got there.
  bool Launch(const std::vector<std::string>& more, const std::string& started = "") {
    // The smallest window keeps software drawing quick.
    std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set",
                                     "fs_homepath", tree.Path("home"), "+set", "developer", "0",
                                     "+set", "r_mode", "0"};
    args.insert(args.end(), more.begin(), more.end());
    running = std::make_unique<RunningProgram>(args);
    if (!started.empty() && !running->WaitForOutput(started, 120)) {
      return false;
    }
    window = x.FindWindow("Halvex", started.empty() ? 120 : 10);
    if (!window) {
      return false;
    }
    x.Focus(window);
    return true;
  }
  // The same with the commands, once they and a few frames have run.
  bool Start(const std::vector<std::string>& commands = {}) {
    std::vector<std::string> more = commands;
    for (const char* a : {"+wait", "10", "+echo", "input test: started"}) more.push_back(a);
    return Launch(more, "input test: started");
  }

  // Shift+Escape opens the console over the menu; a line typed there and Enter run it. The
  // console takes the keys from the frame after the one that opens it, which a slow build's
  // frame may not have reached at once.
  void Console(const std::string& line) {
    x.Tap(XK_Escape, {XK_Shift_L});
    usleep(500 * 1000);
    x.Type(line);
    x.Tap(XK_Return);
  }

  // Types "quit" at the open console and waits for the program to end.
  RunResult Quit() {
    x.Type("quit");
    x.Tap(XK_Return);
    return running->Finish(60);
  }

  // Taps the key bound to "g_testwhere" until the module answers; false when it never does.
  bool AskWhere(unsigned long key, Where* where) {
    for (int tries = 0; tries < 20; tries++) {
      const size_t from = running->Output().size();
      x.Tap(key);
      if (!running->WaitForOutput("player at ", 3, from)) continue;
      const size_t at = running->Output().find("player at ", from);
      if (!running->WaitForOutput("\n", 3, at)) continue;
      const std::string line = running->Output().substr(at);
      if (sscanf(line.c_str(), "player at %f %f %f view %f %f %f", &where->origin[0], &where->origin[1],
                 &where->origin[2], &where->view[0], &where->view[1], &where->view[2]) == 6) {
        return true;
      }
    }
    return false;
  }

  // The same once the player has come to rest: two answers in a row alike.
  bool AskWhereAtRest(unsigned long key, Where* where) {
    Where last;
    if (!AskWhere(key, &last)) return false;
    for (int tries = 0; tries < 20; tries++) {
      usleep(200 * 1000);
      if (!AskWhere(key, where)) return false;
      if (!memcmp(where, &last, sizeof(last))) return true;
      last = *where;
    }
    return false;
  }

  // The menus' pointer onto a point of their 640x480 screen. The menus move it by the mouse's
  // motion and start it anew with each level, so it is first pushed into the top left corner,
  // and the frames must take that push before the next move: in one frame's sum a move back
  // from the corner would cancel some of the way there.
  void PointAt(int mx, int my) {
    x.MoveBy(-700, -500, 100);
    usleep(1500 * 1000);
    x.MoveBy(mx, my, 100);
  }
  void ClickAt(int mx, int my) {
    PointAt(mx, my);
    x.Click();
  }
  // Clicks there until what the click does is done, for a slow frame that took a move to the
  // corner and back as one; false when five clicks did not do it.
  bool ClickUntil(int mx, int my, const std::function<bool()>& done) {
    for (int tries = 0; tries < 5; tries++) {
      ClickAt(mx, my);
      if (done()) return true;
    }
    return false;
  }

  // The pixels of a rectangle of the menus' 640x480 screen as the window shows it now, red,
  // green and blue; the whole window for a rectangle of no size.
  std::vector<std::array<int, 3>> Pixels(int mx = 0, int my = 0, int mw = 640, int mh = 480) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rgb = x.Capture(window, &w, &h);
    std::vector<std::array<int, 3>> out;
    if (rgb.empty()) return out;
    const int x0 = mx * w / 640, x1 = (mx + mw) * w / 640, y0 = my * h / 480, y1 = (my + mh) * h / 480;
    for (int y = y0; y < y1; y++) {
      for (int px = x0; px < x1; px++) {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + px) * 3];
        out.push_back({p[0], p[1], p[2]});
      }
    }
    return out;
  }
  // Their mean colour.
  std::array<double, 3> MeanColour(int mx, int my, int mw, int mh) {
    const std::vector<std::array<int, 3>> pixels = Pixels(mx, my, mw, mh);
    std::array<double, 3> sum = {0, 0, 0};
    for (const auto& p : pixels) {
      for (int c = 0; c < 3; c++) sum[c] += p[c];
    }
    for (double& v : sum) v /= pixels.empty() ? 1 : static_cast<double>(pixels.size());
    return sum;
  }
  // How many of them are within the distance of the colour in every channel.
  int CountNear(const std::vector<std::array<int, 3>>& pixels, const std::array<int, 3>& colour, int distance) {
    int n = 0;
    for (const auto& p : pixels) {
      bool near = true;
      for (int c = 0; c < 3; c++) near = near && std::abs(p[c] - colour[c]) <= distance;
      n += near;
    }
    return n;
  }
  // Waits until the rectangle's mean colour is within 20 of the colour in every channel, or
  // (`is` false) no longer is; false when the seconds pass first.
  bool WaitForColour(int mx, int my, int mw, int mh, std::array<double, 3> colour, bool is = true,
                     double seconds = 60) {
    for (int polls = 0; polls < seconds * 10; polls++) {
      const std::array<double, 3> now = MeanColour(mx, my, mw, mh);
      bool near = true;
      for (int c = 0; c < 3; c++) near = near && std::abs(now[c] - colour[c]) <= 20;
      if (near == is) return true;
      usleep(100 * 1000);
    }
    return false;
  }

  // Waits until the window shows the demo's title in gold, as its opening film does; false
  // when the seconds pass first.
  bool WaitForTitle(double seconds) {
    for (int polls = 0; polls < seconds * 10; polls++, usleep(100 * 1000)) {
      if (CountNear(Pixels(), {kTitleGold[0], kTitleGold[1], kTitleGold[2]}, 40) > 200) return true;
    }
    return false;
  }
  // The main menu: its "Start" button's fill inside its border, where the load screen has only
  // its background.
  bool WaitForMainMenu(double seconds) { return WaitForColour(248, 304, 16, 12, buttonFill, true, seconds); }
  bool WaitForLoadScreen(double seconds) { return WaitForColour(248, 304, 16, 12, loadScreen, true, seconds); }

  const std::array<double, 3> loadScreen = {20, 30, 70}, buttonFill = {51, 77, 153};
  const std::string program = HALVEX_PROGRAM;
  XKeyboard x;
  TempTree tree;
  std::unique_ptr<RunningProgram> running;
  unsigned long window = 0;
};

TEST_F(GlFocusInputProgram, BackspaceEditsTheConsoleLine) {
  WriteNameMenuBase();
  ASSERT_TRUE(Start()) << running->Output();
  x.Tap(XK_Escape, {XK_Shift_L});
  x.Type("echo abcX");
  x.Tap(XK_BackSpace);
  x.Type("Y");
  x.Tap(XK_Return);
  ASSERT_TRUE(running->WaitForOutput("]echo abc", 60)) << running->Output();
  // Control and c clears what was typed so far, so only the second half runs.
  x.Type("echo lost");
  x.Tap(XK_c, {XK_Control_L});
  x.Type("echo kept");
  x.Tap(XK_Return);
  ASSERT_TRUE(running->WaitForOutput("kept\n", 60)) << running->Output();
  const RunResult r = Quit();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("]echo abcY\nabcY\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("]echo kept\nkept\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("lost"), std::string::npos) << r.out;
}

TEST_F(GlFocusInputProgram, AMenuEditFieldTakesTypedText) {
  WriteNameMenuBase();
  ASSERT_TRUE(Start()) << running->Output();
  // Tab focuses the field, Enter starts editing it, and Enter again ends the editing.
  x.Tap(XK_Tab);
  x.Tap(XK_Return);
  x.Type("Kylx");
  x.Tap(XK_BackSpace);
  x.Type("e");
  x.Tap(XK_Return);
  Console("ui_typedname");
  ASSERT_TRUE(running->WaitForOutput("Cvar ui_typedname", 60)) << running->Output();
  const RunResult r = Quit();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Cvar ui_typedname = \"Kyle\""), std::string::npos) << r.out;
}

// In the demo level the mouse, moved through the X server, turns the player and, with the
// demo's "cl_freelook 1", looks up and down; without free look moving it forward walks.
TEST_F(GlFocusInputProgram, TheMouseTurnsAndLooksInTheDemoLevel) {
  ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
  ASSERT_TRUE(Start({"+bind", "F7", "g_testwhere", "+bind", "F8", "toggle", "cl_freelook", "+map", "demo"}))
      << running->Output();
  Where start, turned, looked, walked;
  ASSERT_TRUE(AskWhereAtRest(XK_F7, &start)) << running->Output();
  // 5 (the sensitivity) times 0.022 degrees a pixel, to the right.
  x.MoveBy(100, 0);
  ASSERT_TRUE(AskWhereAtRest(XK_F7, &turned)) << running->Output();
  EXPECT_NEAR(turned.view[1] - start.view[1], -11, 1.5) << running->Output();
  EXPECT_NEAR(turned.view[0], start.view[0], 0.01);
  // Down: the view pitches down, and the player stays where it stood.
  x.MoveBy(0, 100);
  ASSERT_TRUE(AskWhereAtRest(XK_F7, &looked)) << running->Output();
  EXPECT_NEAR(looked.view[0] - turned.view[0], 11, 1.5) << running->Output();
  EXPECT_NEAR(looked.view[1], turned.view[1], 0.01);
  for (int k = 0; k < 2; k++) EXPECT_NEAR(looked.origin[k], turned.origin[k], 0.01) << k;
  // Without free look, moving the mouse forward walks forward, with the view level as it was.
  x.Tap(XK_F8);
  x.MoveBy(0, -600, 60);
  ASSERT_TRUE(AskWhereAtRest(XK_F7, &walked)) << running->Output();
  EXPECT_NEAR(walked.view[0], looked.view[0], 0.01);
  const float dx = walked.origin[0] - looked.origin[0], dy = walked.origin[1] - looked.origin[1];
  EXPECT_GT(dx * dx + dy * dy, 0.25f) << running->Output();
  x.Close(window);
  const RunResult r = running->Finish(60);
  EXPECT_EQ(r.status, 0) << r.out;
}

// The menu tests below place the pointer by relative moves that one frame must take before the
// next move comes; the sanitizer build's software-drawn frames can outlast any pause, and a
// summed move lands elsewhere, so those tests run in the normal build only.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_FRAMES_OUTLAST_A_PAUSE() \
  GTEST_SKIP() << "the sanitizer build's frames can outlast the pause between pointer moves"
#else
#define SKIP_WHERE_FRAMES_OUTLAST_A_PAUSE() static_cast<void>(0)
#endif

// The demo's load list as a player meets it with the mouse and at "developer 0": two saves
// show as two rows told apart, a click marks a row and "Load" loads that save; neither the
// level nor the saves nor the load warn of a missing picture or menu.
TEST_F(GlFocusInputProgram, TheDemosLoadListTellsSavesApartAndLoadsTheMarkedOne) {
  SKIP_WHERE_FRAMES_OUTLAST_A_PAUSE();
  ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
  // Two saves more than a second apart: the quick save and "other". The player comes alive
  // some frames into the level; until then a save is refused.
  ASSERT_TRUE(Start({"+set", "r_mode", "3", "+bind", "F6", "save", "other", "+map", "demo"})) << running->Output();
  for (const auto& [key, name] : {std::pair{XK_F5, "quick"}, std::pair{XK_F6, "other"}}) {
    bool saved = false;
    for (int tries = 0; tries < 60 && !saved; tries++) {
      const size_t from = running->Output().size();
      x.Tap(key);
      saved = running->WaitForOutput(std::string("Saving game \"") + name + "\"...\nDone.\n", 2, from);
    }
    ASSERT_TRUE(saved) << name << "\n" << running->Output();
    usleep(1100 * 1000);
  }
  x.Close(window);
  RunResult r = running->Finish(60);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string out = r.out;

  // The next start as the demo's script starts it, with nothing but variables set: the opening
  // film plays, and ends by itself on the main menu. There "Load": the newest save first. The
  // rows' dates, in bright text, differ.
  ASSERT_TRUE(Launch({"+set", "r_mode", "3"})) << running->Output();
  EXPECT_TRUE(WaitForTitle(60)) << "the opening film";
  ASSERT_TRUE(WaitForMainMenu(60)) << running->Output();
  // Where the main menu has "Start" the load screen shows only its background. A click again
  // would land on the load screen's "Delete": the wait is long enough for a slow first frame.
  ASSERT_TRUE(ClickUntil(320, 380, [&] { return WaitForColour(240, 300, 160, 16, loadScreen, true, 10); }))
      << running->Output();
  EXPECT_TRUE(WaitForColour(244, 324, 16, 32, buttonFill)) << "the load screen's Load";
  usleep(300 * 1000);
  int w = 0, h = 0;
  const std::vector<uint8_t> shown = x.Capture(window, &w, &h);
  ASSERT_EQ(w, 640);
  auto bright = [&](int px, int py) {
    const uint8_t* p = &shown[(static_cast<size_t>(py) * w + px) * 3];
    return p[0] + p[1] + p[2] > 450;
  };
  int textPixels = 0, differing = 0;
  for (int py = 61; py < 81; py++) {
    for (int px = 320; px < 510; px++) {
      textPixels += bright(px, py);
      differing += bright(px, py) != bright(px, py + 20);
    }
  }
  EXPECT_GT(textPixels, 100) << "the first row's date";
  EXPECT_GT(differing, 5) << "the two rows' dates";
  // The selected row is under a blue bar: the first, and after a click the second alone.
  auto marked = [&](int row) {
    const std::array<double, 3> c = MeanColour(260, 64 + 20 * row, 50, 16);
    return c[2] - c[0] > 60;
  };
  EXPECT_TRUE(marked(0));
  EXPECT_FALSE(marked(1));
  EXPECT_TRUE(ClickUntil(320, 90, [&] {
    for (int polls = 0; polls < 30; polls++, usleep(100 * 1000)) {
      if (marked(1)) return true;
    }
    return false;
  }));
  EXPECT_FALSE(marked(0));
  const size_t from = running->Output().size();
  // "Load": the second row's, the older save.
  EXPECT_TRUE(ClickUntil(320, 340, [&] { return running->WaitForOutput("Loading quick...", 5, from); }))
      << running->Output();
  EXPECT_TRUE(running->WaitForOutput("...loaded ", 60, from)) << "the level again";
  x.Close(window);
  r = running->Finish(60);
  EXPECT_EQ(r.status, 0) << r.out;
  out += r.out;
  std::string lower = out;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* warning : {"warning", "couldn't", "unable to", "failed", "error:"}) {
    EXPECT_EQ(lower.find(warning), std::string::npos) << warning << " in\n" << out;
  }
}

// A start as the demo's script makes it, nothing but variables on the command line, at
// developer 0: the demo's opening film plays and ends by itself on the main menu, and nothing
// fails on the way. Played again from the console and held at its end (so that a slow build's
// frames cannot let it end before it may be skipped), it is skipped by a key. From the keyboard
// alone (so the sanitizer build runs it too), the main menu's "Load" opens the load screen and
// escape closes it to the main menu again.
TEST_F(GlFocusInputProgram, TheDemoStartsWithItsFilmWhichAKeySkipsAndEscapeClosesItsLoadScreen) {
  ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
  EXPECT_EQ(tree.Read("base/video/openinglogos.roq"), DemoOpeningFilm());
  ASSERT_TRUE(Launch({})) << running->Output();
  ASSERT_TRUE(WaitForTitle(60)) << running->Output();
  ASSERT_TRUE(WaitForMainMenu(60)) << running->Output();

  // The film's stop is a developer message, which a film that ends by itself does not print.
  Console("developer 1; cinematic openinglogos 1");
  ASSERT_TRUE(WaitForTitle(60)) << running->Output();
  bool skipped = false;
  for (int taps = 0; taps < 100 && !skipped; taps++) {
    x.Tap(XK_space);
    skipped = WaitForMainMenu(0.3);
  }
  ASSERT_TRUE(skipped) << running->Output();
  EXPECT_TRUE(running->WaitForOutput("trFMV::stop(), closing video/openinglogos.roq", 10)) << running->Output();

  // Down moves the focus from button to button; the focused one's text turns from yellow to
  // white (inside the button's white border).
  auto loadFocused = [&] { return CountNear(Pixels(250, 366, 140, 28), {255, 255, 255}, 40) > 5; };
  bool focused = false;
  for (int taps = 0; taps < 6 && !focused; taps++) {
    x.Tap(XK_Down);
    for (int polls = 0; polls < 10 && !focused; polls++, usleep(100 * 1000)) focused = loadFocused();
  }
  ASSERT_TRUE(focused) << running->Output();
  x.Tap(XK_Return);
  ASSERT_TRUE(WaitForLoadScreen(30)) << running->Output();
  x.Tap(XK_Escape);
  EXPECT_TRUE(WaitForMainMenu(30)) << running->Output();
  x.Close(window);
  const RunResult r = running->Finish(60);
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* failure : {"Failed", "failed", "ERROR", "WARNING", "couldn't", "Couldn't"}) {
    EXPECT_EQ(r.out.find(failure), std::string::npos) << failure << " in\n" << r.out;
  }
}

// The main menu's "Quit" ends the program at once.
TEST_F(GlFocusInputProgram, TheDemosMainMenuQuits) {
  SKIP_WHERE_FRAMES_OUTLAST_A_PAUSE();
  ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
  ASSERT_TRUE(Start()) << running->Output();
  ClickAt(320, 440);
  const RunResult r = running->Finish(60);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("------ Server Initialization ------"), std::string::npos) << r.out;
}

// The demo's base as scripts/demo.sh writes it: in its level the function keys save, load and
// take a screenshot, and the console says so in words, not in string-package keys.
TEST_F(GlFocusInputProgram, TheDemoBasesKeysSaveLoadAndShootInWords) {
  ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
  ASSERT_TRUE(Start({"+map", "demo"})) << running->Output();

  // The player comes alive some frames into the level; until then a save is refused.
  bool saved = false;
  for (int tries = 0; tries < 60 && !saved; tries++) {
    const size_t from = running->Output().size();
    x.Tap(XK_F5);
    saved = running->WaitForOutput("Saving game \"quick\"...\nDone.\n", 2, from);
  }
  EXPECT_TRUE(saved) << running->Output();
  x.Tap(XK_F9);
  EXPECT_TRUE(running->WaitForOutput("Loading quick...\n", 60)) << running->Output();
  x.Tap(XK_F12);
  EXPECT_TRUE(running->WaitForOutput("Wrote screenshots/", 60)) << running->Output();
  // Keys typed in the frame that opens the console come before it holds the keys, so the
  // window's close box ends this run rather than a typed "quit".
  x.Close(window);
  const RunResult r = running->Finish(60);
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* key : {"CON_TEXT_", "MENUS_", "SP_INGAME_"}) {
    EXPECT_EQ(r.out.find(key), std::string::npos) << key << " in\n" << r.out;
  }
}

}  // namespace
