// Menu scripts on the recording display context: a table of (script, resulting state) over a
// small menu set, and the menu operations: opening and closing with the focus stack, delays,
// deferred scripts, feeders and the nesting guard.
#include "menus/menu_test.h"

#include <functional>

#include "shared/q_keycodes.h"

namespace {

// Items b and c share group g, so a script can reach them together. Item rectangles are relative
// to the menu: b at 10 10 in main at 100 100 lies at 110 110 on the screen. The expected numbers
// in the tests below rest on these values, so a change here must be carried through to them.
const char* const kMenus = R"(
menuDef { name main rect 100 100 400 300 visible 1
  onOpen { show a }
  onClose { exec "closed main" }
  itemDef { name a rect 0 0 50 20 onFocus { exec focusA } leaveFocus { exec leaveA } }
  itemDef { name b group g rect 10 10 50 20 }
  itemDef { name c group g rect 20 20 60 30 }
  itemDef { name deco decoration }
  itemDef { name list type ITEM_TYPE_LISTBOX feeder 5 }
  itemDef { name model type ITEM_TYPE_MODEL model_fovx 40 model_fovy 30 }
  itemDef { name scroll type ITEM_TYPE_TEXTSCROLL rect 0 0 126 100 cvar ui_story }
}
menuDef { name other onClose { exec "closed other" } onOpen { delay 200 ; show x } }
menuDef { name pop popup }
)";

class MenuScript : public MenuTest {
 public:
  void SetUp() override { SetUpFresh(); }
  // Also called between table rows, so it has to undo everything a script may have changed. Menus
  // and strings are reset before parsing, and the recorded calls and prints are cleared last, so
  // that tests see only what their own scripts caused.
  void SetUpFresh() {
    Menu_Reset();
    String_Init();
    openMenuCount = 0;
    fake.cvars.clear();
    fake.scriptAnswers.clear();
    Parse(kMenus);
    ASSERT_EQ(menuCount, 3) << fake.printed;
    fake.calls.clear();
    fake.printed.clear();
  }
  itemDef_t* I(const char* name) { return Item("main", name); }
  // The script is copied into the string pool because a delayed script may be kept and read after
  // this call has returned, when the std::string argument could be gone.
  void Run(const std::string& script, const char* item = "a") { Item_RunScript(I(item), String_Alloc(script.c_str())); }
};

TEST_F(MenuScript, CommandTable) {
  // Each row runs on item a, and its check gets the fixture as an argument because the lambdas
  // capture nothing.
  const struct {
    const char* script;
    std::function<bool(MenuScript&)> check;
  } rows[] = {
      {"show b ; hide g", [](MenuScript& t) {
         // The group name reaches both items, so the later hide also undoes the show of b by name.
         return (t.I("b")->window.flags & WINDOW_VISIBLE) == 0 && (t.I("c")->window.flags & WINDOW_VISIBLE) == 0;
       }},
      {"show g", [](MenuScript& t) { return (t.I("b")->window.flags & t.I("c")->window.flags & WINDOW_VISIBLE) != 0; }},
      {"fadeout g", [](MenuScript& t) {
         // An item that fades out has to stay visible while it does, so the visible flag is still
         // set here.
         return (t.I("c")->window.flags & (WINDOW_FADINGOUT | WINDOW_VISIBLE | WINDOW_FADINGIN)) ==
                (WINDOW_FADINGOUT | WINDOW_VISIBLE);
       }},
      {"fadeout b ; fadein b", [](MenuScript& t) {
         // The later fade replaces the earlier one; the two flags must not be set together.
         return (t.I("b")->window.flags & (WINDOW_FADINGOUT | WINDOW_FADINGIN)) == WINDOW_FADINGIN;
       }},
      {"exec \"vid_restart\"", [](MenuScript& t) { return t.fake.Called("executeText 2 vid_restart ; "); }},
      {"play sound/x.wav", [](MenuScript& t) {
         // The last recorded number tells the kinds of sound apart: play ends in 0 and playVoice
         // in 3. stopVoice starts sound 0 with that same 3.
         return t.fake.Called("registerSound sound/x.wav") && t.fake.Calls("startLocalSound").at(0).ends_with(" 0");
       }},
      {"playVoice sound/v.mp3", [](MenuScript& t) { return t.fake.Calls("startLocalSound").at(0).ends_with(" 3"); }},
      {"stopVoice", [](MenuScript& t) { return t.fake.Called("startLocalSound 0 3"); }},
      {"setasset gfx/x", [](MenuScript& t) { return t.fake.calls.empty(); }},
      {"setbackground gfx/bg", [](MenuScript& t) {
         // The command names no item, so it acts on the one that runs the script.
         return t.fake.Called("registerShaderNoMip gfx/bg") && t.I("a")->window.background != 0;
       }},
      {"setcolor backcolor 0.5 0.25", [](MenuScript& t) {
         // Only two numbers are given: they fill the first two components, the third stays 0 and
         // the colour still counts as set.
         const windowDef_t& w = t.I("a")->window;
         return w.backColor[0] == 0.5f && w.backColor[1] == 0.25f && w.backColor[2] == 0 && (w.flags & WINDOW_BACKCOLORSET);
       }},
      {"setcolor forecolor 0 0 1 1", [](MenuScript& t) {
         const windowDef_t& w = t.I("a")->window;
         return w.foreColor[0] == 0 && w.foreColor[2] == 1 && (w.flags & WINDOW_FORECOLORSET);
       }},
      {"setcolor nonsense 1 2 3 4", [](MenuScript& t) { return t.I("a")->window.foreColor[0] == 1; }},
      {"setcvar ui_x 5 ; setcvar ui_y (null)", [](MenuScript& t) { return t.fake.cvars["ui_x"] == "5" && t.fake.cvars.count("ui_y") && t.fake.cvars["ui_y"].empty(); }},
      {"setitemcolor g bordercolor 1 0 0 1", [](MenuScript& t) { return t.I("b")->window.borderColor[0] == 1 && t.I("c")->window.borderColor[3] == 1; }},
      {"setitemcolor g forecolor 1 0 0", [](MenuScript& t) { return t.I("b")->window.foreColor[1] == 1; }},
      {"setitemflag b 8", [](MenuScript& t) { return (t.I("b")->window.flags & WINDOW_INACTIVE) != 0; }},
      {"setitemflag g 8", [](MenuScript& t) { return (t.I("b")->window.flags & WINDOW_INACTIVE) == 0; }},
      {"setitemrect g 1 2 3 4", [](MenuScript& t) { return t.I("c")->window.rect.x == 1 && t.I("b")->window.rect.h == 4; }},
      {"setitemtext b \"new text\"", [](MenuScript& t) { return std::strcmp(t.I("b")->text, "new text") == 0; }},
      {"setitemtext b *ui_name", [](MenuScript& t) { return std::strcmp(t.I("b")->cvar, "ui_name") == 0; }},
      {"setitembackground g gfx/g", [](MenuScript& t) { return t.I("b")->window.background && t.I("c")->window.background; }},
      {"showMenu pop", [](MenuScript&) {
         // Showing a menu gives it the focus as well, so both flags are checked together.
         return (Menu("pop")->window.flags & (WINDOW_VISIBLE | WINDOW_HASFOCUS)) == (WINDOW_VISIBLE | WINDOW_HASFOCUS);
       }},
      {"showMenu nowhere", [](MenuScript& t) { return t.Printed("^3WARNING: No menu was found. Could not show items.\n"); }},
      {"setitemflag b 8 ; activate main b", [](MenuScript& t) { return (t.I("b")->window.flags & WINDOW_INACTIVE) == 0; }},
      {"orbit b 5 6 300 200 50", [](MenuScript& t) {
         // The first pair, 5 6, becomes the position relative to the menu, the second pair is the
         // centre and 50 the time step. The screen x is then the menu's 100 plus 5, which is 105.
         const windowDef_t& w = t.I("b")->window;
         return w.rectEffects.x == 300 && w.rectEffects.y == 200 && w.rectClient.x == 5 && w.offsetTime == 50 &&
                (w.flags & WINDOW_ORBITING) && w.rect.x == 105;
       }},
      {"orbit b 5 6", [](MenuScript& t) { return (t.I("b")->window.flags & WINDOW_ORBITING) == 0; }},
      {"transition b 0 0 10 10 100 50 20 30 40 4", [](MenuScript& t) {
         // The step is the distance divided by the amount, here 4: x from 0 to 100 gives 25, y
         // from 0 to 50 gives 12.5 and width from 10 to 20 gives 2.5. The 40 before the amount is
         // the time between steps.
         const windowDef_t& w = t.I("b")->window;
         return (w.flags & WINDOW_INTRANSITION) && w.rectClient.w == 10 && w.rectEffects.x == 100 &&
                w.rectEffects2.x == 25 && w.rectEffects2.y == 12.5f && w.rectEffects2.w == 2.5f && w.offsetTime == 40;
       }},
      {"transition b 0 0 10 10 100 50 20 30 40 0", [](MenuScript& t) {
         return t.I("b")->window.rectEffects2.x == 100;  // no amount: one step, not a division by zero
       }},
      {"transition b 0 0 10", [](MenuScript& t) { return t.Printed("^3WARNING: Script_Transition: error parsing 'b'\n"); }},
      {"transition2 g 200 200 60 30 10 2", [](MenuScript& t) {
         // Every member of the group starts from the first one's screen rectangle.
         return t.I("c")->window.rectClient.x == 110 && t.I("c")->window.rectClient.y == 110 &&
                t.I("c")->window.rectEffects2.x == 45 && (t.I("c")->window.flags & WINDOW_INTRANSITION);
       }},
      {"transition2 g 200", [](MenuScript& t) { return t.Printed("^3WARNING: Script_Transition2: error parsing 'g'\n"); }},
      {"transition3 model -1 -1 -1 1 1 1 60 50 10 2", [](MenuScript& t) {
         // Steps are again distance over amount, here 2. The field of view starts at the parsed
         // 40, so reaching 60 takes steps of 10, and the bounds start at 0, so reaching -1 takes
         // steps of 0.5.
         const modelDef_t* m = Item_Model(t.I("model"));
         return (t.I("model")->window.flags & WINDOW_INTRANSITIONMODEL) && m->t2maxs2[0] == 1 &&
                m->t2minsEffect[0] == 0.5f && m->fov_Effectx == 10 && m->fov_y2 == 50;
       }},
      {"uiScript loadgame ; show b", [](MenuScript& t) {
         // The game's runner answered that the script may go on, so the command after it is run
         // too.
         return t.fake.Called("runScript loadgame") && (t.I("b")->window.flags & WINDOW_VISIBLE);
       }},
      {"uiScript stopper ; show b", [](MenuScript& t) { return (t.I("b")->window.flags & WINDOW_VISIBLE) == 0; }},
      {"SHOW B", [](MenuScript& t) { return (t.I("b")->window.flags & WINDOW_VISIBLE) != 0; }},
      {"setfocus a", [](MenuScript& t) { return t.fake.Called("executeText 2 focusA ; ") && t.fake.Called("startLocalSound 77 9"); }},
      {"setfocus deco ; setfocus nowhere", [](MenuScript& t) { return t.fake.calls.empty(); }},
  };
  for (const auto& row : rows) {
    // Every row starts from the parsed state.
    SetUpFresh();
    // An answer of 0 from the game's runner ends the menu script, which is why the "stopper" row
    // expects b to stay hidden. It is set after the reset, as the reset clears the answers.
    fake.scriptAnswers["stopper"] = 0;
    // The setfocus row looks for this number in the recorded sound call, which shows that the
    // focus sound came from the assets.
    fake.dc.assets.itemFocusSound = 77;
    Run(row.script);
    // A failed row is reported with its script and recorded calls, and the rest of the table still
    // runs.
    EXPECT_TRUE(row.check(*this)) << row.script << "\ncalls: " << ::testing::PrintToString(fake.calls) << "\n"
                                  << fake.printed;
  }
}

TEST_F(MenuScript, OpenAndCloseKeepTheFocusStack) {
  Menus_CloseAll();
  // Menu names are matched without regard to case.
  ASSERT_NE(Menus_ActivateByName("MAIN"), nullptr);
  EXPECT_EQ(Menu_GetFocused(), Menu("main"));
  // The stack holds the menus to go back to, not the open one. Nothing had the focus before main
  // was opened, so nothing was pushed.
  EXPECT_EQ(openMenuCount, 0);
  EXPECT_TRUE(I("a")->window.flags & WINDOW_VISIBLE);  // onOpen ran on a temporary item of main

  Run("open pop", "b");
  EXPECT_EQ(Menu_GetFocused(), Menu("pop"));
  EXPECT_FALSE(Menu("main")->window.flags & WINDOW_HASFOCUS);
  // Opening another menu takes the focus from main but does not hide it.
  EXPECT_TRUE(Menu("main")->window.flags & WINDOW_VISIBLE);
  ASSERT_EQ(openMenuCount, 1);
  EXPECT_EQ(menuStack[0], Menu("main"));

  // Closing pops the stack, and the popped menu gets the focus back.
  Run("close pop");
  EXPECT_EQ(openMenuCount, 0);
  EXPECT_EQ(Menu_GetFocused(), Menu("main"));
  EXPECT_FALSE(Menu("pop")->window.flags & WINDOW_VISIBLE);

  Run("open nowhere");
  EXPECT_TRUE(Printed("^3WARNING: Menus_ActivateByName: Unable to find menu \"nowhere\"\n"));
  // Cleared so that the next check cannot be met by the warning for "nowhere".
  fake.printed.clear();
  Run("openGoToMenu");
  EXPECT_EQ(Menu_GetFocused(), nullptr);  // the go-to menu has no name: every menu loses the focus
  EXPECT_TRUE(Printed("Unable to find menu \"\""));
}

TEST_F(MenuScript, CloseAllRunsEveryVisibleCloseScript) {
  Menus_ActivateByName("main");
  Menus_ActivateByName("other");
  Menus_ActivateByName("pop");
  // Opening other pushed main, and opening pop pushed other; pop has the focus and is not on the
  // stack itself.
  ASSERT_EQ(openMenuCount, 2);
  fake.calls.clear();
  // "close all" is matched without regard to case and reaches menus below the top one, not just
  // the one with the focus.
  Run("close ALL", "b");
  EXPECT_EQ(openMenuCount, 0);
  EXPECT_TRUE(fake.Called("executeText 2 closed main ; "));
  EXPECT_TRUE(fake.Called("executeText 2 closed other ; "));
  for (int i = 0; i < menuCount; i++) EXPECT_FALSE(Menus[i].window.flags & (WINDOW_VISIBLE | WINDOW_HASFOCUS));
  // Closing again runs nothing: the menus are no longer visible.
  fake.calls.clear();
  Menus_CloseAll();
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(MenuScript, FullStackTakesNoMore) {
  Menus_ActivateByName("main");
  // Starting with pop makes each open take the focus from a different menu, so all 20 try to push.
  // A menu may be on the stack more than once; only the limit stops the pushes.
  for (int i = 0; i < 20; i++) Menus_ActivateByName(i % 2 ? "main" : "pop");
  EXPECT_EQ(openMenuCount, MAX_OPEN_MENUS);
}

TEST_F(MenuScript, DelayStopsTheScriptAndKeepsTheRest) {
  Run("show b ; delay 500 ; show c");
  EXPECT_TRUE(I("b")->window.flags & WINDOW_VISIBLE);
  EXPECT_FALSE(I("c")->window.flags & WINDOW_VISIBLE);
  EXPECT_TRUE(I("a")->window.flags & WINDOW_SCRIPTWAITING);
  // The context's clock stands at 1000, so a delay of 500 ends at 1500.
  EXPECT_EQ(I("a")->window.delayTime, 1500);
  // The rest of the script has to be kept with the item, or "show c" would be lost when the run
  // stops.
  ASSERT_NE(I("a")->window.delayedScript, nullptr);
  // What the painter does once the time has passed: the rest runs on the same item.
  Item_RunScript(I("a"), I("a")->window.delayedScript);
  EXPECT_TRUE(I("c")->window.flags & WINDOW_VISIBLE);

  // A delay without a number is a parse error, which is reported.
  Run("show g ; delay", "b");
  EXPECT_TRUE(Printed("^3WARNING: Script_Delay: error parsing\n"));

  // A menu whose onOpen waits takes the waiting script over from the temporary item.
  Menus_ActivateByName("other");
  // The temporary item that ran onOpen does not outlast the call, so the waiting state has to be
  // found on the menu itself.
  EXPECT_TRUE(Menu("other")->window.flags & WINDOW_SCRIPTWAITING);
  EXPECT_EQ(Menu("other")->window.delayTime, 1200);
  // The text begins right after the 200 that delay read. The parser stores longer tokens in quotes
  // and tokens of one character bare, each followed by a blank, which gives "show" quotes and x
  // none.
  EXPECT_STREQ(Menu("other")->window.delayedScript, " ; \"show\" x ");
}

TEST_F(MenuScript, DeferredScriptsRunLater) {
  Run("defer VideoSetup video ; show b");
  EXPECT_FALSE(I("b")->window.flags & WINDOW_VISIBLE);
  // The item is stored along with the text, since the script has to run on it later.
  EXPECT_EQ(fake.dc.deferredScriptItem, I("a"));
  // defer reads only the name VideoSetup; all that follows, from the blank on, is kept unparsed.
  EXPECT_STREQ(fake.dc.deferredScript, " video ; show b");
  // It is started from c, but what runs is the stored script with its stored item.
  Run("rundeferred", "c");
  EXPECT_TRUE(I("b")->window.flags & WINDOW_VISIBLE);
  // A defer the game declines lets the script go on.
  Run("defer Other ; show c");
  EXPECT_TRUE(I("c")->window.flags & WINDOW_VISIBLE);
}

TEST_F(MenuScript, FeedersStepAndWrap) {
  // Static, because the display context keeps a pointer to the array that outlives the test body.
  static playerModelInfo_t models[1] = {};
  fake.dc.playerModels = models;
  fake.dc.playerModelCount = 1;
  fake.feederRows[FEEDER_PLAYER_MODELS] = 5;
  itemDef_t* list = I("list");
  list->special = FEEDER_PLAYER_MODELS;
  // Of five rows, 4 is the last, so a step up wraps to 0; below, a step down from 0 wraps to 4.
  fake.dc.playerModelIndex = 4;
  Run("incrementfeeder", "list");
  fake.dc.playerModelIndex = 0;
  Run("decrementfeeder", "list");
  EXPECT_EQ(fake.Calls("feederSelection"),
            (std::vector<std::string>{"feederSelection 16 0", "feederSelection 16 4"}));

  // Skins are found by the cvar's value, ignoring case; unknown feeders have no row.
  models[0].headCount = 2;
  // Only slot 1 gets a name, so the expected index cannot come from a default of 0.
  Y_strncpyz(models[0].headSkins[1], "head_b", 16);
  list->special = FEEDER_PLAYER_HEADS;
  fake.cvars["ui_char_skin_head"] = "HEAD_B";
  EXPECT_EQ(GetCurrentFeederIndex(list), 1);
  fake.cvars["ui_char_skin_head"] = "head_z";
  EXPECT_EQ(GetCurrentFeederIndex(list), -1);
  // Feeder 5 has no current row to look up, so the answer is -1, the same as for a skin that is
  // not found.
  list->special = 5;
  EXPECT_EQ(GetCurrentFeederIndex(list), -1);
}

TEST_F(MenuScript, ColourFeederQueryKeepsThePlayersColour) {
  static playerModelInfo_t models[1] = {};
  fake.dc.playerModels = models;
  fake.dc.playerModelCount = 1;
  models[0].colorCount = 2;
  // These scripts set the very cvars that hold the player's colour, so looking for the matching
  // row must not leave one of their values behind.
  Y_strncpyz(models[0].colorScripts[0], "setcvar ui_char_color_red 255 ; setcvar ui_char_color_green 0", 128);
  Y_strncpyz(models[0].colorScripts[1], "setcvar ui_char_color_red 0 ; setcvar ui_char_color_green 255", 128);
  itemDef_t* list = I("list");
  list->special = FEEDER_PLAYER_COLORS;
  fake.cvars["ui_char_color_red"] = "0";
  fake.cvars["ui_char_color_green"] = "255";
  // Red 0 and green 255 are what the second script sets, so the row is 1.
  EXPECT_EQ(GetCurrentFeederIndex(list), 1);
  fake.cvars["ui_char_color_red"] = "12";
  fake.cvars["ui_char_color_green"] = "34";
  // 12 and 34 match neither script. With no match there is still a player's colour to keep, so
  // both values are checked again below.
  EXPECT_EQ(GetCurrentFeederIndex(list), -1);
  EXPECT_EQ(fake.cvars["ui_char_color_red"], "12");
  EXPECT_EQ(fake.cvars["ui_char_color_green"], "34");
}

TEST_F(MenuScript, ScriptsThatStartEachOtherStopAtTheNestingLimit) {
  // p and q hand the focus to each other, so without a nesting limit the scripts would call one
  // another until the stack ran out.
  Parse("menuDef { name loop itemDef { name p onFocus { setfocus q } } itemDef { name q onFocus { setfocus p } } }",
        "loop.menu");
  Item_RunScript(Item("loop", "p"), String_Alloc("setfocus q"));
  EXPECT_TRUE(Printed("scripts nested too deeply"));
  // A count of -1 means that no parse session is open: each nested run that was cut off still
  // closed its own.
  EXPECT_EQ(parseDataCount, -1);
}

// A drop error raised by the game's script runner leaves a menu script's temporary record
// and its parse session; more runs than there are records still find one afterwards.
TEST_F(MenuScript, AnErrorInTheGamesRunnerLeavesTheMenuScriptsWorking) {
  // The thrown int stands in for a drop error, which leaves the menu code in the middle of a
  // script without returning to it.
  fake.dc.runScript = [](const char**) -> qboolean { throw static_cast<int>(ERR_DROP); };
  // More runs than there are sessions: if each error kept one in use, the later runs would have
  // none left.
  for (int i = 0; i < MAX_PARSE_SESSIONS + 3; i++) {
    EXPECT_THROW(Menu_RunScriptOnTempItem(Menu("main"), "uiScript boom"), int);
  }
  EXPECT_EQ(parseDataCount, -1);
  // Hidden first, so that its being visible afterwards proves that onOpen really ran.
  I("a")->window.flags &= ~WINDOW_VISIBLE;
  Menu_RunScriptOnTempItem(Menu("main"), Menu("main")->onOpen);  // "show a"
  EXPECT_TRUE(I("a")->window.flags & WINDOW_VISIBLE);
  EXPECT_FALSE(Printed("nested too deeply")) << fake.printed;
}

TEST_F(MenuScript, OneRunHasACommandBudget) {
  std::string script;
  // 10010 commands are just over the budget of 10000. Each takes one name, so the next can follow
  // without a semicolon.
  for (int i = 0; i < 10010; i++) script += "hide b ";
  Item_RunScript(I("a"), script.c_str());
  EXPECT_TRUE(Printed("more than 10000 scripts and commands in one call, the rest not run"));
  fake.printed.clear();
  // The budget belongs to one outermost call, so a script run afterwards starts with a full one.
  Run("show b");  // the next run has its budget again
  EXPECT_TRUE(I("b")->window.flags & WINDOW_VISIBLE);
  EXPECT_EQ(fake.printed, "");
}

// Each open of a name shared by many menus runs every one of their scripts, which open the name
// again down to the nesting limit. Whichever script of a menu or an item starts it, one call
// stays within one budget of 10,000 script runs and commands, and the menus it opens are open.
TEST_F(MenuScript, MenusOpeningTheirOwnNameStayWithinOneCallsBudget) {
  constexpr int kLoops = 24;
  Menu_Reset();
  String_Init();
  Parse(SameNameOpenMenus(kLoops), "ui/loop.menu");
  // The four menus used as entry points below come first, and the ones named "loop" follow from
  // index 4 on.
  ASSERT_EQ(menuCount, 4 + kLoops) << fake.printed;
  const struct {
    const char* entry;
    std::function<void(MenuScript&)> call;
  } rows[] = {
      {"onOpen", [](MenuScript&) { Menus_ActivateByName("loop"); }},
      {"onClose", [](MenuScript&) {
         // A close script runs only for a menu that is visible, so the flags are set by hand
         // without running an open script.
         Menu("viaClose")->window.flags |= WINDOW_VISIBLE | WINDOW_HASFOCUS;
         Menus_CloseByName("viaClose");
       }},
      {"onESC", [](MenuScript&) {
         Menu("viaEsc")->window.flags |= WINDOW_VISIBLE | WINDOW_HASFOCUS;
         Menu_HandleKey(Menu("viaEsc"), K_ESCAPE, qtrue);
       }},
      {"action", [](MenuScript&) {
         Menu("viaItem")->window.flags |= WINDOW_VISIBLE | WINDOW_HASFOCUS;
         // Enter goes to the item that has the focus, so door needs it as well as its menu.
         Item("viaItem", "door")->window.flags |= WINDOW_HASFOCUS;
         Menu_HandleKey(Menu("viaItem"), K_ENTER, qtrue);
       }},
      {"mouseEnter", [](MenuScript&) {
         Menu("viaItem")->window.flags |= WINDOW_VISIBLE;
         // mouseEnter runs only when the pointer comes onto the item, so door must not count as
         // already under the mouse or focused.
         Item("viaItem", "door")->window.flags &= ~(WINDOW_HASFOCUS | WINDOW_MOUSEOVER);
         Display_MouseMove(nullptr, 125, 125);
       }},
      {"delay", [](MenuScript& t) {
         Menu("viaDelay")->window.flags |= WINDOW_VISIBLE | WINDOW_SCRIPTWAITING;
         // One unit in the past, so the first paint finds the delay over and runs the script.
         Menu("viaDelay")->window.delayTime = t.fake.dc.realTime - 1;
         Menu("viaDelay")->window.delayedScript = String_Alloc("open loop");
         Menu_PaintAll();
       }},
  };
  auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after each hit, so repeated messages in one long text are
    // each counted.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  };
  for (const auto& row : rows) {
    // The flags are cleared for each row, so the check that the loop menus are visible cannot pass
    // on what an earlier row opened.
    for (int i = 0; i < menuCount; i++) Menus[i].window.flags &= ~(WINDOW_VISIBLE | WINDOW_HASFOCUS);
    openMenuCount = 0;
    fake.calls.clear();
    fake.printed.clear();
    row.call(*this);
    // Sounds played serve as the measure of how many scripts ran: more than 24 shows that the loop
    // menus opened each other again, and at most 10000 that the nested runs shared one budget.
    const size_t plays = fake.Calls("startLocalSound").size();
    EXPECT_GT(plays, static_cast<size_t>(kLoops)) << row.entry;
    EXPECT_LE(plays, 10000u) << row.entry;
    for (int i = 4; i < menuCount; i++) EXPECT_TRUE(Menus[i].window.flags & WINDOW_VISIBLE) << row.entry << " " << i;
    EXPECT_EQ(parseDataCount, -1) << row.entry;
    // The warning appears exactly once: the budget did run out, and the nested scripts that were
    // then cut short did not each report it.
    EXPECT_EQ(count(fake.printed, "in one call, the rest not run"), 1) << row.entry;
    EXPECT_LE(count(fake.printed, "nested too deeply"), 1) << row.entry;
  }
}

TEST_F(MenuScript, ItemOperations) {
  I("b")->window.cinematic = 3;
  I("b")->window.flags |= WINDOW_VISIBLE | WINDOW_HASFOCUS;
  Menu_ShowItemByName(Menu("main"), "b", qfalse);
  EXPECT_TRUE(fake.Called("stopCinematic 3"));
  // The handle is set to -1 once stopped, so the same cinematic is not stopped a second time.
  EXPECT_EQ(I("b")->window.cinematic, -1);
  // Hiding takes the focus away too; otherwise an item that cannot be seen would keep it.
  EXPECT_FALSE(I("b")->window.flags & (WINDOW_VISIBLE | WINDOW_HASFOCUS));
  Menu_ShowItemByName(Menu("main"), "nothing", qtrue);
  EXPECT_TRUE(Printed("^3WARNING: Menu_ShowItemByName - unable to locate any items named: \"nothing\"\n"));

  UI_SetItemVisible(Menu("main"), "g", qtrue);
  EXPECT_TRUE(I("c")->window.flags & WINDOW_VISIBLE);
  // Only qtrue shows an item: the value 2 is not zero, yet it hides the group.
  UI_SetItemVisible(Menu("main"), "g", static_cast<qboolean>(2));
  EXPECT_FALSE(I("c")->window.flags & WINDOW_VISIBLE);

  I("a")->window.flags |= WINDOW_HASFOCUS;
  // The item that lost the focus is returned, and its leaveFocus script has run by then.
  EXPECT_EQ(Menu_ClearFocus(Menu("main")), I("a"));
  EXPECT_TRUE(fake.Called("executeText 2 leaveA ; "));
  // Items b and c are in the group, and its name is matched without regard to case.
  EXPECT_EQ(Menu_ItemsMatchingGroup(Menu("main"), "G"), 2);

  // A text scroll that shows a cvar takes the cvar's value as its text and rebuilds its lines.
  fake.cvars["ui_story"] = "one two three four five six seven";
  Menu_SetItemText(Menu("main"), "scroll", String_Alloc("ignored"));
  EXPECT_STREQ(I("scroll")->text, "one two three four five six seven");
  // The text is too wide for one line in the rectangle of 126, so it is broken into two.
  EXPECT_EQ(Item_TextScroll(I("scroll"))->iLineCount, 2);
}

}  // namespace
