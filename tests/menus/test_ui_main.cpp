// The game's menu start and entry points over a recording engine table: version check, screen
// scales, menu list files, the asset block, text and picture callbacks, opening menu sets,
// console commands, the refresh with its frame rate, mouse and keys, the connect screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdarg>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/cvar.h"
#include "menus/ui_local.h"
#include "support/console_state.h"
#include "platform/platform.h"
#include "support/menu_builder.h"
#include "support/menu_fake_engine.h"
#include "support/test_fs.h"

namespace {

// Runs the start of the game's menus, and the calls the engine makes into them, against a table of
// recording functions. Start passes that table to UI_Init, which creates variables, reads the menu
// files held in fake.files and fills uiInfo, uis and the menu list. The tests then call entry
// points such as UI_SetActiveMenu or _UI_KeyEvent and read the effects from the fake's calls,
// printed, error and catcher. The globals outlive a test, so the fixture resets them, and a second
// Start within a test loads the menus afresh. parseDataCount is the index of the innermost open
// parse session, -1 when none is open.
const char* kMenus = R"(
assetGlobalDef {
  mediumFont "fonts/medium" 16
  cursor "ui/cursor"
  shadowColor 0 0 0 0.5
  fadeCycle 3
  itemFocusSound "sound/focus"
}
menuDef { name mainMenu fullscreen 1 rect 0 0 640 480 visible 0
  itemDef { name start text "Start" rect 100 200 200 30 textscale 1 visible 1 }
}
menuDef { name ingameMainMenu rect 100 100 200 200 }
menuDef { name error_popmenu rect 100 100 200 200 }
menuDef { name guarded rect 0 0 100 100 ignoreescape 1 }
)";

class MenuGlue : public ::testing::Test {
 public:
  FakeEngine fake;
  TempTree tree;
  // The fake becomes current before anything else, since the recording functions find their state
  // through that pointer. The menu files are served from fake.files and not from the temporary
  // tree, so a test can change or erase one between two starts.
  void SetUp() override {
    FakeEngine::current = &fake;
    Sys_CaptureOutput(true);
    ResetConsoleState();
    StartTestFileSystem(tree);  // the string package lists its languages
    fake.files = {{"ui/menus.txt", MenuListFile({"ui/main.menu"})}, {"ui/main.menu", kMenus}};
  }
  // The fake is detached last, so the steps that take the menus and the display down still have an
  // engine behind them.
  void TearDown() override {
    Menu_Reset();
    Init_Display(nullptr);
    if (FS_Initialized()) FS_Shutdown();
    Sys_CaptureOutput(false);
    FakeEngine::current = nullptr;
  }
  // Starts the menus; the error level thrown, -1 when none.
  int Start(int version = UI_API_VERSION, qboolean inGame = qfalse) {
    const uiimport_t table = fake.Table();
    try {
      UI_Init(version, &table, inGame);
    } catch (int level) {
      return level;
    }
    return -1;
  }
  displayContextDef_t& Dc() { return uiInfo.uiDC; }
  bool Printed(const std::string& s) const { return fake.printed.find(s) != std::string::npos; }
  // This compares a whole recorded call, while Printed finds a part anywhere in the output
  // gathered so far. Tests that care about one action clear the log just before it.
  bool Called(const std::string& s) const {
    return std::find(fake.calls.begin(), fake.calls.end(), s) != fake.calls.end();
  }
};

TEST_F(MenuGlue, AnotherVersionIsFatal) {
  EXPECT_EQ(Start(2), ERR_FATAL);
  EXPECT_EQ(fake.error, "Bad UI_API_VERSION: expected 3, got 2\n");
}

TEST_F(MenuGlue, ScalesAndBiasFollowTheVideoMode) {
  // The scales are the mode's size over 640 by 480. The bias is half of the width beyond 4:3: at
  // 1920 by 1080 a 4:3 picture is 1440 wide, and (1920 - 1440) / 2 = 240. Both other modes are 4:3
  // and give 0.
  const struct {
    int w, h;
    float xscale, yscale, bias;
  } rows[] = {{1920, 1080, 3, 2.25f, 240}, {1024, 768, 1.6f, 1.6f, 0}, {640, 480, 1, 1, 0}};
  for (const auto& row : rows) {
    fake.width = row.w;
    fake.height = row.h;
    ASSERT_EQ(Start(), -1);
    EXPECT_FLOAT_EQ(Dc().xscale, row.xscale);
    EXPECT_FLOAT_EQ(Dc().yscale, row.yscale);
    EXPECT_FLOAT_EQ(Dc().bias, row.bias);
    EXPECT_FLOAT_EQ(uis.xscale, row.xscale);
  }
}

TEST_F(MenuGlue, StartCreatesTheVariablesLoadsTheMenusAndTheAssets) {
  ASSERT_EQ(Start(), -1);
  EXPECT_STREQ(Cvar_VariableString("g_char_model"), "vorn_tf");
  EXPECT_STREQ(Cvar_VariableString("cg_runpitch"), "0.002");
  EXPECT_STREQ(Cvar_VariableString("ui_menuFiles"), "ui/menus.txt");
  EXPECT_TRUE(Cvar_Flags("tier_storyinfo") & CVAR_ROM);
  EXPECT_EQ(menuCount, 4);
  EXPECT_FALSE(Menus_FindByName("mainMenu")->window.flags & WINDOW_VISIBLE) << "all closed after loading";
  const menuAssets_t& a = Dc().assets;
  // Handles are filed under the kind of registration and the name, so these checks also fix which
  // function registered an asset. White is registered twice, without mipmaps for the display
  // context and as an ordinary shader for uis, and the two handles must not be mixed up.
  EXPECT_EQ(a.font, fake.handles["font fonts/medium"]);
  EXPECT_EQ(a.fontRegistered, 1);
  EXPECT_EQ(a.cursor, fake.handles["nomip ui/cursor"]);
  EXPECT_EQ(a.itemFocusSound, fake.handles["sound sound/focus"]);
  // The clamp is taken from the fourth number of shadowColor, its alpha of 0.5.
  EXPECT_FLOAT_EQ(a.shadowFadeClamp, 0.5f);
  EXPECT_EQ(a.fadeCycle, 3);
  EXPECT_EQ(a.sliderThumb, fake.handles["nomip menu/new/sliderthumb"]);
  EXPECT_EQ(Dc().whiteShader, fake.handles["nomip white"]);
  EXPECT_EQ(uis.whiteShader, fake.handles["shader white"]);
  // Every slot the library may call is there, the two the game once left empty included.
  EXPECT_NE(Dc().registerFont, nullptr);
  EXPECT_NE(Dc().registerShaderNoMip, nullptr);
  EXPECT_EQ(Dc().registerFont("missing"), fake.handles["font zadizi"]);
  EXPECT_EQ(Dc().pause, nullptr);
}

TEST_F(MenuGlue, TheMenuListFollowsTheGameStateAndFallsBack) {
  fake.files["ui/ingame.txt"] = MenuListFile({"ui/ingame.menu"});
  fake.files["ui/ingame.menu"] = "menuDef { name ingame1 }";
  fake.files["ui/other.txt"] = MenuListFile({"ui/other.menu"});
  fake.files["ui/other.menu"] = "menuDef { name other1 }";
  // The variable is created before the start, and registering it again there keeps the value it
  // already has. The in-game start passes over it all the same.
  Cvar_Get("ui_menuFiles", "ui/other.txt", CVAR_ARCHIVE);
  ASSERT_EQ(Start(UI_API_VERSION, qtrue), -1);
  EXPECT_NE(Menus_FindByName("ingame1"), nullptr) << "loading a level always takes the in-game list";
  ASSERT_EQ(Start(), -1);
  EXPECT_NE(Menus_FindByName("other1"), nullptr);
  EXPECT_EQ(Menus_FindByName("ingame1"), nullptr);

  // A missing list falls back to the default one with a warning; without that, fatal.
  Cvar_Set("ui_menuFiles", "ui/none.txt");
  ASSERT_EQ(Start(), -1);
  EXPECT_TRUE(Printed("^3menu file not found: ui/none.txt, using default\n"));
  EXPECT_NE(Menus_FindByName("mainMenu"), nullptr);
  // ui_menuFiles still names the missing ui/none.txt, so with the default list erased as well both
  // attempts fail.
  fake.files.erase("ui/menus.txt");
  EXPECT_EQ(Start(), ERR_FATAL);
  EXPECT_EQ(fake.error, "default menu file not found: ui/menus.txt, unable to continue!\n");
}

TEST_F(MenuGlue, ListFileGrammar) {
  fake.files["ui/a.menu"] = "menuDef { name a }";
  // An unknown word is reported and skipped, but loadmenu needs an opening brace. Without one the
  // list ends, which leaves no menus and yet is no error: the load time is still printed.
  fake.files["ui/menus.txt"] = "{ something loadmenu ui/a.menu }";
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(menuCount, 0) << "a file name straight after loadmenu ends the list";
  EXPECT_TRUE(Printed("Unknown keyword 'something' in menus file ui/menus.txt\n"));
  EXPECT_TRUE(Printed("UI menu load time = "));
  // A missing file costs only its own menu. The same file listed twice is read twice, so the count
  // is 2 although both menus share the name a.
  fake.files["ui/menus.txt"] = "loadmenu { ui/a.menu ui/missing.menu } loadmenu { ui/a.menu }";
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(menuCount, 2);
  EXPECT_TRUE(Printed("UI_ParseMenu: Unable to load menu ui/missing.menu\n"));
}

// Menus whose open scripts open the next nest a parse session each; the fifth asks for a tier
// menu, whose list file then finds no session left. It is refused with a warning, and the
// same menu opens once the nesting is gone.
TEST_F(MenuGlue, MenusThatOpenMenusRunOutOfParseSessionsWithAWarning) {
  fake.files["ui/main.menu"] = OpenChainMenus();
  fake.files["ui/tier1.txt"] = MenuListFile({"ui/tier1.menu"});
  fake.files["ui/tier1.menu"] = "menuDef { name ingameMissionSelect1 }";
  ASSERT_EQ(Start(), -1);
  ASSERT_EQ(menuCount, 5);
  // Drops what the load printed, so the warning checked next must come from the activation.
  fake.printed.clear();
  Menus_ActivateByName("n0");
  EXPECT_TRUE(Printed("^3WARNING: UI_LoadMenus: more than 5 nested parse sessions, ui/tier1.txt not read\n"))
      << fake.printed;
  EXPECT_EQ(parseDataCount, -1);
  EXPECT_EQ(menuCount, 5);
  // Activating this name reads ui/tier1.txt on demand and adds its menu to the five already there.
  // That it works now shows the refusal left no mark that would block a later try.
  EXPECT_NE(Menus_ActivateByName("ingameMissionSelect1"), nullptr);
  EXPECT_EQ(menuCount, 6);
}

// Every reader of the menus that opens a parse session refuses, with a warning naming it, when
// none is left, and leaves the stack as it found it.
TEST_F(MenuGlue, EveryParseSessionUserRefusesWhenNoneIsLeft) {
  fake.files["ui/sounds.menu"] = "assetGlobalDef {\n  precacheSound { sound/a }\n}\n";
  ASSERT_EQ(Start(), -1);
  // Kept to show that a refused UI_LoadMenus leaves the loaded menus alone. Resetting them before
  // asking for a session would leave the player with none.
  const int loaded = menuCount;
  // The item is shown while ui_x is 1, so at 0 it is hidden. With no session left the list of
  // values cannot be read, and the answer turns to true: a refused test shows the item instead of
  // hiding it.
  itemDef_t tested{};
  tested.enableCvar = "1";
  tested.cvarTest = "ui_x";
  tested.cvarFlags = ITEM_CVAR_SHOW;
  Cvar_Set("ui_x", "0");
  ASSERT_FALSE(Item_EnableShowViaCvar(&tested, ITEM_CVAR_SHOW)) << "the test itself fails with room left";
  const struct {
    const char* reader;
    std::function<void()> run;
    int depth;  // sessions opened before the call
  } cases[] = {
      {"PC_StartParseSession", [] {
         // The pointer starts out as a value other than null, so finding null afterwards proves
         // that the refused call wrote it. A caller that looks at the text alone then has nothing
         // to read.
         char* text = reinterpret_cast<char*>(1);
         EXPECT_EQ(PC_StartParseSession("ui/main.menu", &text), -1);
         EXPECT_EQ(text, nullptr);
       }, MAX_PARSE_SESSIONS},
      {"UI_LoadMenus", [&] {
         UI_LoadMenus("ui/menus.txt", qtrue);
         EXPECT_EQ(menuCount, loaded) << "a refused load resets nothing";
       }, MAX_PARSE_SESSIONS},
      {"cvarTest", [&] { EXPECT_TRUE(Item_EnableShowViaCvar(&tested, ITEM_CVAR_SHOW)); }, MAX_PARSE_SESSIONS},
      {"UI_SaberParseParm", [] {
         char value[16] = "";
         EXPECT_FALSE(UI_SaberParseParmIn("s { key 1 }", "s", "key", value, sizeof(value)));
       }, MAX_PARSE_SESSIONS},
      {"UI_ParsePlayerChoice", [] {
         playerModelInfo_t model{};
         EXPECT_FALSE(UI_ParsePlayerChoice("shader { setcvar a 1 }", &model));
       }, MAX_PARSE_SESSIONS},
      {"UI_ParseAnimationText", [] {
         // The array is left unset on purpose: a frame count of 0 means the reader fills in its
         // defaults before it asks for a session, so a refusal does not leave garbage behind.
         animation_t anims[MAX_ANIMATIONS];
         UI_ParseAnimationText("BOTH_STAND1 0 10 -1 20", anims);
         EXPECT_EQ(anims[0].numFrames, 0);
       }, MAX_PARSE_SESSIONS},
      // The menu file takes the last session; its sound list finds none.
      {"precacheSound", [] { UI_ParseMenu("ui/sounds.menu"); }, MAX_PARSE_SESSIONS - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    // Fills the session stack up to the case's depth. The sound list case opens one less, 4 of 5,
    // because UI_ParseMenu itself has to get the fifth.
    for (int i = 0; i < c.depth; i++) COM_BeginParseSession();
    fake.printed.clear();
    c.run();
    EXPECT_TRUE(Printed(std::string("^3WARNING: ") + c.reader + ": more than 5 nested parse sessions")) << fake.printed;
    // The count is an index, so 5 open sessions read as 4. In the sound list case it must be back
    // at 3, which shows that the menu file also closed the session it took.
    EXPECT_EQ(parseDataCount, c.depth - 1);
    while (parseDataCount >= 0) COM_EndParseSession();
  }
}

// A drop error raised by what a menu file registers (a picture the renderer refuses) ends the
// start, and every later start still reads the files: none of the drops left a session open.
TEST_F(MenuGlue, ADropWhileAMenuFileIsReadLeavesNoParseSessionOpen) {
  fake.files["ui/main.menu"] = "menuDef { name a background \"gfx/refused\" }";
  uiimport_t table = fake.Table();
  // The throw comes from a registration inside the parser, so the code that follows it there is
  // skipped. The session therefore has to be closed on the way out, which the check right after
  // the catch makes sure of.
  table.R_RegisterShaderNoMip = [](const char* name) -> qhandle_t {
    if (!std::strcmp(name, "gfx/refused")) throw static_cast<int>(ERR_DROP);
    return 1;
  };
  // This makes six starts with five sessions available. If a drop left one open, the last start
  // would find none and the picture would not be reached.
  for (int start = 0; start <= MAX_PARSE_SESSIONS; start++) {
    try {
      UI_Init(UI_API_VERSION, &table, qfalse);
      ADD_FAILURE() << "no drop";
    } catch (int level) {
      EXPECT_EQ(level, ERR_DROP);
    }
    EXPECT_EQ(parseDataCount, -1) << "start " << start;
  }
  fake.files["ui/main.menu"] = "menuDef { name a }";
  ASSERT_EQ(Start(), -1);
  EXPECT_NE(Menus_FindByName("a"), nullptr);
}

// A sound the precache list cannot find is warned of at its line of the menu file.
TEST_F(MenuGlue, AMissingPrecacheSoundNamesItsFileAndLine) {
  // precacheSound stands on the third line and lists two names, so two warnings with the same line
  // number are expected, one for either sound.
  fake.files["ui/sounds.menu"] = "assetGlobalDef {\n  fadeCycle 3\n  precacheSound { sound/a ; sound/b }\n}\n";
  ASSERT_EQ(Start(), -1);
  // The live table is changed after the start, so the start registers its sounds as usual and the
  // log holds the warnings of the list alone. A handle of 0 stands for a sound that was not found.
  ui.S_RegisterSound = [](const char*) -> sfxHandle_t { return 0; };
  fake.printed.clear();
  UI_ParseMenu("ui/sounds.menu");
  EXPECT_EQ(fake.printed, "^3WARNING: Can't locate precache sound Line #3 of File 'ui/sounds.menu'\n"
                          "^3WARNING: Can't locate precache sound Line #3 of File 'ui/sounds.menu'\n");
  EXPECT_EQ(parseDataCount, -1);
}

// Items whose rectangles or text scales hold huge numbers reach the renderer's text calls with
// coordinates and widths held to +-2^24: plain and wrapped text, edit fields and owner draws.
// A huge scale measures as the renderer's largest int, which the layout must not add to.
TEST_F(MenuGlue, HugeRectanglesReachTheRendererHeldInRange) {
  fake.files["ui/main.menu"] = R"(menuDef { name huge rect 0 0 640 480 visible 1
  itemDef { name t text "Hi" rect 1e38 -1e38 10 10 textscale 1 visible 1 }
  itemDef { name w text "wrap me please" autowrapped rect 0 0 1e-30 10 textscale 1 visible 1 }
  itemDef { name e type ITEM_TYPE_EDITFIELD cvar ui_e text "E" rect 0 0 1e38 10 textscale 1 visible 1 }
  itemDef { name v ownerdraw 249 rect 1e38 1e38 1e38 1e38 textscale 1 visible 1 }
  itemDef { name s ownerdraw 236 rect -1e38 0 1e38 1e38 textscale 1 visible 1 }
  itemDef { name big text "wrap this huge text" autowrapped rect 10 40 100 20 textscale 1e38 visible 1 }
  itemDef { name bige type ITEM_TYPE_EDITFIELD cvar ui_e text "E" textalign ITEM_ALIGN_CENTER rect 10 80 100 20
    textscale 3e38 visible 1 }
  itemDef { name bigo ownerdraw 249 text "O" textalign ITEM_ALIGN_RIGHT rect 10 120 100 20 textscale 3e38 visible 1 }
})";
  ASSERT_EQ(Start(), -1);
  ASSERT_EQ(menuCount, 1) << fake.printed;
  // The edit fields paint what their variable holds, so it needs text to reach the renderer.
  Cvar_Set("ui_e", "typed");
  Menus_ActivateByName("huge");
  fake.calls.clear();
  Menu_PaintAll();
  int texts = 0;
  for (const std::string& call : fake.calls) {
    long x, y, limit;
    char text[64];
    // Picks x, y and the limit out of a recorded text call and skips the font handle between them.
    // Calls of another form, such as pictures, do not yield four values and are passed over.
    if (std::sscanf(call.c_str(), "text %ld %ld [%63[^]]] %*u %ld", &x, &y, text, &limit) != 4) continue;
    texts++;
    // Up to 2^24, or 16777216, a float holds whole numbers exactly, and such values convert to int
    // without overflow.
    for (long v : {x, y, limit}) EXPECT_LE(std::labs(v), 1L << 24) << call;
  }
  // Guards against an empty pass: if the items were not painted or the pattern stopped matching,
  // the loop above would check nothing.
  EXPECT_GE(texts, 8) << fake.printed;
}

TEST_F(MenuGlue, AssetBlockErrorsAndFallbacks) {
  // The file ends where the value of fadeCycle should stand. The error stops the asset block, but
  // the menu read before it is kept.
  fake.files["ui/main.menu"] = "menuDef { name kept }\nassetGlobalDef { fadeCycle";
  ASSERT_EQ(Start(), -1);
  EXPECT_TRUE(Printed("Bad 1st parameter for keyword 'fadeCycle'")) << fake.printed;
  EXPECT_EQ(menuCount, 1);
  // Here the faults lie inside the block, an unknown keyword and a font that does not exist, and
  // reading has to go on to the menu after it.
  fake.files["ui/main.menu"] = "assetGlobalDef { unknownThing 5 mediumFont missing 12 }\nmenuDef { name kept }";
  ASSERT_EQ(Start(), -1);
  EXPECT_EQ(menuCount, 1);
  EXPECT_EQ(Dc().assets.font, fake.handles["font zadizi"]) << "a missing font falls back";
}

TEST_F(MenuGlue, EffectColourFromTheColourVariable) {
  // The variable and the effect colour number the colours differently, so 2 stays 2 but 4 becomes
  // 0 and 7 becomes 6. Both 0 and 9 give 4, the same as 1.
  const std::pair<const char*, int> rows[] = {{"0", 4}, {"1", 4}, {"2", 2}, {"4", 0}, {"6", 1}, {"7", 6}, {"9", 4}};
  for (const auto& [value, expected] : rows) {
    Cvar_Get("color", "", 0);
    Cvar_Set("color", value);
    // The colour is worked out during the start, so a changed variable needs a new one.
    ASSERT_EQ(Start(), -1);
    EXPECT_EQ(uiInfo.effectsColor, expected) << value;
  }
}

TEST_F(MenuGlue, TextAndPictureCallbacks) {
  ASSERT_EQ(Start(), -1);
  const int font = Dc().assets.font;
  fake.calls.clear();
  // The cursor is drawn as a text of its own after the characters before it, 8 units each here: 10
  // + 3 * 8 = 34. Position 10 lies beyond the six letters and is held to the end, 10 + 6 * 8 = 58.
  // A limit of 0 reaches the engine as -1, font 0 means the default font, and the style travels in
  // the top bits of the font handle.
  Text_PaintWithCursor(10, 20, 1, nullptr, "abcdef", 3, '|', 0, 0, 0);
  Text_PaintWithCursor(10, 20, 1, nullptr, "abcdef", 10, '_', 0, 3, 0);
  const std::vector<std::string> expected = {
      "text 10 20 [abcdef] " + std::to_string(font) + " -1 1",
      "text 34 20 [|] " + std::to_string(font) + " -1 1",
      "text 10 20 [abcdef] " + std::to_string(static_cast<unsigned>(font) | 0x80000000u) + " -1 1",
      "text 58 20 [_] " + std::to_string(static_cast<unsigned>(font) | 0x80000000u) + " -1 1",
  };
  EXPECT_EQ(fake.calls, expected);
  fake.calls.clear();
  Text_Paint(0, 0, 1, nullptr, "blink", 50, 2, 7);
  EXPECT_EQ(fake.calls.back(), "text 0 0 [blink] " + std::to_string(7 | 0x40000000) + " 50 1");

  fake.calls.clear();
  // A negative size mirrors the picture: the size is made positive and the texture coordinates of
  // that axis are swapped, so a width of -32 is drawn from 1 to 0.
  UI_DrawHandlePic(10, 10, -32, 32, 5);
  UI_DrawHandlePic(10, 10, 32, -32, 5);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"pic 10 10 32 32 1 0 0 1 5", "pic 10 10 32 32 0 1 1 0 5"}));

  // Outlines scale their width with the screen.
  fake.width = 1280;
  fake.height = 960;
  ASSERT_EQ(Start(), -1);
  fake.calls.clear();
  // At 1280 by 960 the scale is 2, so a line of 1 becomes 2 wide. The far edges move in by that
  // width, to 50 - 2 = 48 and 100 - 2 = 98, and the outline stays within its rectangle. The colour
  // is set back to null at the end, so it does not tint what is drawn next.
  _UI_DrawRect(0, 0, 100, 50, 1, nullptr);
  const int white = Dc().whiteShader;
  const std::vector<std::string> rect = {"color null",
                                         "pic 0 0 100 2 0 0 0 0 " + std::to_string(white),
                                         "pic 0 48 100 2 0 0 0 0 " + std::to_string(white),
                                         "pic 0 0 2 50 0 0 0 0 " + std::to_string(white),
                                         "pic 98 0 2 50 0 0 0 0 " + std::to_string(white),
                                         "color null"};
  EXPECT_EQ(fake.calls, rect);
}

TEST_F(MenuGlue, OpeningMenuSets) {
  ASSERT_EQ(Start(), -1);
  Cvar_Get("cl_paused", "0", 0);
  Cvar_Get("com_errorMessage", "", 0);
  // The name is matched without regard to case. Opening the main menu also takes the keys and sets
  // sv_killserver, so it ends a running game.
  UI_SetActiveMenu("MAINMENU", nullptr);
  EXPECT_EQ(fake.catcher, CATCHER_MENUS);
  EXPECT_EQ(Menu_GetFocused(), Menus_FindByName("mainMenu"));
  EXPECT_STREQ(Cvar_VariableString("sv_killserver"), "1");
  EXPECT_EQ(Dc().cursorVisible, 1);

  UI_SetActiveMenu(nullptr, nullptr);
  EXPECT_EQ(fake.catcher, 0);
  EXPECT_STREQ(Cvar_VariableString("cl_paused"), "0");
  EXPECT_TRUE(Called("clearStates"));

  // In a game the menus open only where saving is allowed.
  fake.clientState = 7;
  fake.saveAllowed = 0;
  // A refused opening leaves the key catcher at 0. Were the keys taken without a menu to show, the
  // player could not act in the game.
  UI_SetActiveMenu("ingame", nullptr);
  EXPECT_EQ(fake.catcher, 0);
  fake.saveAllowed = 1;
  UI_SetActiveMenu("ingame", nullptr);
  EXPECT_EQ(fake.catcher, CATCHER_MENUS);
  // The in-game menu pauses the game, and closing with a null name, as above, is what lifts the
  // pause again.
  EXPECT_STREQ(Cvar_VariableString("cl_paused"), "1");
  EXPECT_EQ(Menu_GetFocused(), Menus_FindByName("ingameMainMenu"));

  // An error message waiting opens its box over the main menu.
  fake.clientState = 1;
  Cvar_Set("com_errorMessage", "it broke");
  UI_SetActiveMenu("mainMenu", nullptr);
  EXPECT_EQ(Menu_GetFocused(), Menus_FindByName("error_popmenu"));
}

TEST_F(MenuGlue, ConsoleCommands) {
  ASSERT_EQ(Start(), -1);
  // UI_ConsoleCommand takes no line but reads the words of the last tokenized command, so the
  // tokenizing has to come first. False means that the command was not handled here.
  const auto run = [](const char* line) {
    Cmd_TokenizeString(line);
    return UI_ConsoleCommand();
  };
  EXPECT_TRUE(run("levelselect"));
  EXPECT_EQ(fake.catcher, CATCHER_MENUS);
  EXPECT_FALSE(run("notours"));
  EXPECT_TRUE(run("UI_CACHE"));
  EXPECT_TRUE(fake.handles.count("sound sound/chars/storyinfo/18"));
  EXPECT_TRUE(fake.handles.count("sound sound/chars/marn/misc/MMRN_02.mp3"));
  // The list now names another file, so finding the menu reloaded proves that ui_load reads from
  // the files again. Its mainMenu is a new definition, which is why the open menu has to be looked
  // up by name afterwards.
  fake.files["ui/menus.txt"] = MenuListFile({"ui/b.menu"});
  fake.files["ui/b.menu"] = "menuDef { name mainMenu } menuDef { name reloaded }";
  Menus_ActivateByName("mainMenu");
  EXPECT_TRUE(run("ui_load"));
  EXPECT_NE(Menus_FindByName("reloaded"), nullptr);
  EXPECT_EQ(Menu_GetFocused(), Menus_FindByName("mainMenu")) << "the focused menu is opened again";
  // The command exists, but where saving is not allowed it reports itself as not handled.
  fake.saveAllowed = 0;
  EXPECT_FALSE(run("levelselect"));
}

TEST_F(MenuGlue, RefreshPaintsTheMenusAndTheCursorAndEstimatesTheFrameRate) {
  ASSERT_EQ(Start(), -1);
  fake.calls.clear();
  _UI_Refresh(100);
  EXPECT_TRUE(fake.calls.empty()) << "nothing while the menus do not hold the keys";

  UI_SetActiveMenu("mainMenu", nullptr);
  // The rate is taken over the last four frame times: 10 + 20 + 30 + 40 = 100 ms, and 4 * 1000 /
  // 100 = 40. Unequal times tell this average apart from the rate of the last frame, which would
  // be 25.
  const int frames[] = {10, 20, 30, 40};
  int t = 1000;
  _UI_Refresh(t);
  for (int i = 0; i < 4; i++) {
    if (i == 3) {
      EXPECT_FLOAT_EQ(Dc().FPS, 0) << "not before the fifth refresh";
    }
    fake.calls.clear();
    _UI_Refresh(t += frames[i]);
  }
  EXPECT_FLOAT_EQ(Dc().FPS, 40);
  EXPECT_EQ(Dc().realTime, 1100);
  EXPECT_EQ(Dc().frameTime, 40);
  EXPECT_TRUE(Called("text 100 200 [Start] " + std::to_string(Dc().assets.font) + " -1 1"));
  // The cursor comes last so that it lies on top of the menus.
  EXPECT_EQ(fake.calls.back(), "pic 0 0 48 48 0 0 1 1 " + std::to_string(Dc().assets.cursor));
  // Four refreshes at the same time give a sum of 0, which counts as 1 ms to avoid a division by
  // zero: 4 * 1000 / 1 = 4000.
  for (int i = 0; i < 4; i++) _UI_Refresh(t);
  EXPECT_FLOAT_EQ(Dc().FPS, 4000);
}

TEST_F(MenuGlue, MouseIsClampedToTheScreen) {
  ASSERT_EQ(Start(), -1);
  Dc().cursorx = Dc().cursory = 10;
  // Movements are relative: 10 - 1000 is held to 0 and 10 + 1000 to 480. The far edges 640 and 480
  // are themselves allowed positions.
  _UI_MouseEvent(-1000, 1000);
  EXPECT_EQ(Dc().cursorx, 0);
  EXPECT_EQ(Dc().cursory, 480);
  _UI_MouseEvent(2000, -2000);
  EXPECT_EQ(Dc().cursorx, 640);
  EXPECT_EQ(Dc().cursory, 0);
}

TEST_F(MenuGlue, EscapeClosesTheMenusUnlessTheMenuKeepsIt) {
  ASSERT_EQ(Start(), -1);
  Menus_ActivateByName("ingameMainMenu");
  // Activating a menu by name is done here without UI_SetActiveMenu, so the key catcher is set by
  // hand.
  fake.catcher = CATCHER_MENUS;
  _UI_KeyEvent(K_ESCAPE, 1);
  EXPECT_EQ(Menu_GetFocused(), nullptr);
  EXPECT_EQ(fake.catcher, CATCHER_MENUS) << "closing is the menus' business, not the key catcher's";

  Menus_ActivateByName("guarded");
  _UI_KeyEvent(K_ESCAPE, 1);
  EXPECT_EQ(Menu_GetFocused(), Menus_FindByName("guarded")) << "the key went to the menu instead";

  // With nothing focused the keys go back to the game.
  Menus_CloseAll();
  // The pause starts at 1, so the 0 found below must have been written by the key event. Without
  // this way out, keys would go to menus that show nothing.
  Cvar_Get("cl_paused", "1", 0);
  _UI_KeyEvent('a', 1);
  EXPECT_EQ(fake.catcher, 0);
  EXPECT_STREQ(Cvar_VariableString("cl_paused"), "0");
}

TEST_F(MenuGlue, ConnectScreen) {
  ASSERT_EQ(Start(), -1);
  UI_UpdateConnectionString("Awaiting challenge...");
  // The message is cut at its first line break, whereas the connection state is kept whole. Both
  // calls redraw the screen at once, hence two updates, since no ordinary frames can be counted on
  // while connecting.
  UI_UpdateConnectionMessageString("first line\nsecond");
  EXPECT_STREQ(connectionDialogString, "Awaiting challenge...");
  EXPECT_STREQ(connectionMessageString, "first line");
  EXPECT_EQ(fake.screenUpdates, 2);
  fake.calls.clear();
  // The log must hold this picture and nothing else: a full screen of 640 by 480, without the
  // strings stored above.
  UI_DrawConnect("localhost", "");
  EXPECT_EQ(fake.calls, std::vector<std::string>{"pic 0 0 640 480 0 0 1 1 " + std::to_string(uis.unknownMapShader)});
}

}  // namespace
