// The game's script commands as a table of effects: what each sets, appends, opens and changes
// in the player's state, arguments out of range included; the video presets; the character
// and saber variable copies; and the words nobody knows.
#include <functional>

#include "menus/game_menu_test.h"

namespace {

// Runs script commands against a recording engine and these few menus, then reads back the
// recorded calls, console variables, focused menu and player fields. Most commands go through one
// table whose loop restores the shared state before each row; the later tests cover commands that
// need several runs or their own table. Parsing fills the menus once per test, so flags and
// cursors changed by one row stay changed until something puts them back. The names matter:
// commands open mainhud, missionfailed_menu and setup_menu2 without being given them, while
// videoMenu and videoWarning are passed as arguments.
const char* kMenus = R"(
menuDef { name mainhud visible 0 }
menuDef { name missionfailed_menu visible 0 }
menuDef { name setup_menu2 visible 0 }
menuDef { name characterMenu
  itemDef { name headlistbox type ITEM_TYPE_LISTBOX feeder 17 }
  itemDef { name colorbox type ITEM_TYPE_LISTBOX feeder 20 }
}
menuDef { name videoMenu visible 1
  itemDef { name applyChanges visible 1 }
  itemDef { name hovered visible 1 }
}
menuDef { name videoWarning visible 0 }
)";

class GameScript : public GameMenuTest {
 public:
  void SetUp() override {
    Parse(kMenus);
    // A script runs on the focused menu, and rows such as startmap check that the focus is gone
    // afterwards, so one menu has to be open first.
    Menus_ActivateByName("videoMenu");
  }
  // The fake records a call as one line of text, the mode number first. The text keeps its
  // newline, so callers pass "load auto\n" where the command sends one. Quit is the row that
  // expects mode 0 instead of 2.
  bool Appended(const std::string& text) const { return fake.Called("executeText 2 " + text); }
};

// The table is built before any fixture exists, so the functions capture nothing and get the
// running fixture as their argument.
struct Case {
  // An empty string is a special case: the loop then bypasses Run.
  const char* script;
  std::function<void(GameScript&)> setup;
  // Returns only true or false, so a failing row is known by its script alone; rows that share a
  // script are not told apart in the output.
  std::function<bool(GameScript&)> check;
};

void Nothing(GameScript&) {}

const Case kCases[] = {
    {"startmap t1_sour", Nothing,
     [](GameScript& t) { return t.Appended("maptransition t1_sour\n") && !Menu_GetFocused(); }},
    {"startmap", Nothing, [](GameScript& t) { return t.fake.Calls("executeText").empty() && Menu_GetFocused(); }},
    {"startgame", Nothing, [](GameScript& t) { return t.Appended("map orlin1\n") && !Menu_GetFocused(); }},
    {"resetdefaults", Nothing,
     [](GameScript& t) {
       // Comparing the whole list fixes the order as well as the content: a swapped, missing or
       // additional executeText fails the row.
       return t.fake.Calls("executeText") == std::vector<std::string>{"executeText 2 cvar_restart\n",
                                                                     "executeText 2 exec default.cfg\n",
                                                                     "executeText 2 vid_restart\n"};
     }},
    {"Quit", Nothing, [](GameScript& t) { return t.fake.Called("executeText 0 quit"); }},
    {"loadAuto", Nothing, [](GameScript& t) { return t.Appended("load auto\n") && !Menu_GetFocused(); }},
    {"load_auto", Nothing, [](GameScript& t) { return t.Appended("load *respawn\n"); }},
    {"nextDataPadWeapon", Nothing, [](GameScript& t) { return t.Appended("dpweapnext\n"); }},
    {"clearError", [](GameScript& t) { t.fake.cvars["com_errorMessage"] = "bad"; },
     [](GameScript& t) { return t.Cvar("com_errorMessage").empty(); }},
    {"Controls", Nothing,
     [](GameScript& t) {
       // The loop sets the catcher to 0, so the 2 seen here was put there by the command.
       return t.Cvar("cl_paused") == "1" && t.engine.catcher == 2 && Menu_GetFocused() == Menu("setup_menu2");
     }},
    {"closeingame", [](GameScript& t) { t.engine.catcher = 3; },
     [](GameScript& t) {
       // The catcher is a set of bits: from 3 (1 | 2) closing takes out 2, the bit Controls sets,
       // and must leave 1 as it was. The next row sets ui_missionfailed, and the same command then
       // opens a menu and holds the catcher at 2.
       return t.engine.catcher == 1 && t.Cvar("cl_paused") == "0" && t.EngineCalled("clearStates") &&
              Menu_GetFocused() == Menu("mainhud");
     }},
    {"closeingame", [](GameScript& t) { t.fake.cvars["ui_missionfailed"] = "1"; },
     [](GameScript& t) { return t.engine.catcher == 2 && Menu_GetFocused() == Menu("missionfailed_menu"); }},
    {"closedatapad", [](GameScript& t) { t.fake.cvars["cg_updatedDataPadObjective"] = "1"; },
     [](GameScript& t) { return t.Cvar("cg_updatedDataPadObjective") == "0" && Menu_GetFocused() == Menu("mainhud"); }},
    {"clearmouseover hovered", [](GameScript&) { Item("videoMenu", "hovered")->window.flags |= WINDOW_MOUSEOVER; },
     [](GameScript&) { return !(Item("videoMenu", "hovered")->window.flags & WINDOW_MOUSEOVER); }},
    {"checkvid1data videoMenu videoWarning", Nothing,
     [](GameScript&) { return Menu_GetFocused() == Menu("videoWarning"); }},
    {"checkvid1data videoMenu videoWarning",
     [](GameScript&) { Item("videoMenu", "applyChanges")->window.flags &= ~WINDOW_VISIBLE; },
     [](GameScript&) { return Menu_GetFocused() == Menu("videoMenu"); }},
    {"resetcharacterlistboxes", [](GameScript&) { Item("characterMenu", "colorbox")->cursorPos = 4; },
     [](GameScript&) { return Item("characterMenu", "colorbox")->cursorPos == 0; }},
    {"glCustom", Nothing, [](GameScript& t) { return t.Cvar("ui_r_glCustom") == "4"; }},
    {"getmousepitch", [](GameScript& t) { t.fake.cvars["m_pitch"] = "-0.022"; },
     [](GameScript& t) { return t.Cvar("ui_mousePitch") == "1"; }},
    {"update ui_mousePitch", [](GameScript& t) { t.fake.cvars["ui_mousePitch"] = "1"; },
     [](GameScript& t) { return t.Cvar("m_pitch") == "-0.022"; }},
    {"update s_khz", Nothing, [](GameScript& t) { return t.Appended("snd_restart\n"); }},
    {"update ui_r_colorbits", [](GameScript& t) { t.fake.cvars["ui_r_colorbits"] = "24"; },
     [](GameScript& t) { return t.Cvar("ui_r_depthbits").empty(); }},
    {"update ui_r_colorbits", [](GameScript& t) { t.fake.cvars["ui_r_colorbits"] = "16"; },
     [](GameScript& t) { return t.Cvar("ui_r_depthbits") == "16"; }},
    {"update ui_r_lodbias", [](GameScript& t) { t.fake.cvars["ui_r_lodbias"] = "2"; },
     [](GameScript& t) { return t.Cvar("ui_r_subdivisions") == "20"; }},
    {"update ui_r_glCustom", [](GameScript& t) { t.fake.cvars["ui_r_glCustom"] = "2"; },
     [](GameScript& t) {
       // One preset writes several variables, and its subdivisions differ from the level-of-detail
       // row above: 12 here, 20 there. Value 4, which glCustom stores, must leave ui_r_fullScreen
       // unwritten, as the next row checks.
       return t.Cvar("ui_r_subdivisions") == "12" && t.Cvar("ui_r_picmip") == "2" && t.Cvar("ui_r_fastSky") == "1" &&
              t.Cvar("ui_r_texturemode") == "GL_LINEAR_MIPMAP_NEAREST" && t.Cvar("ui_r_fullScreen") == "1";
     }},
    {"update ui_r_glCustom", [](GameScript& t) { t.fake.cvars["ui_r_glCustom"] = "4"; },
     [](GameScript& t) { return t.Cvar("ui_r_fullScreen").empty(); }},
    {"update ui_GetName", [](GameScript& t) { t.fake.cvars["name"] = "Vorn"; },
     [](GameScript& t) { return t.Cvar("ui_Name") == "Vorn"; }},
    {"saber_type", [](GameScript& t) {
       // The type is in capitals here. A staff empties the second saber's variable, while the dual
       // row below starts from the same value and must keep it.
       t.fake.cvars["ui_saber_type"] = "STAFF";
       t.fake.cvars["ui_saber2"] = "second";
     },
     [](GameScript& t) { return t.Cvar("ui_saber2").empty(); }},
    {"saber_type", [](GameScript& t) {
       t.fake.cvars["ui_saber_type"] = "dual";
       t.fake.cvars["ui_saber2"] = "second";
     },
     [](GameScript& t) { return t.Cvar("ui_saber2") == "second"; }},
    {"updatesabercvars", [](GameScript& t) { t.fake.cvars["ui_saber"] = "dual_2"; },
     [](GameScript& t) { return t.Cvar("g_saber") == "dual_2"; }},
    {"getsabercvars", [](GameScript& t) { t.fake.cvars["g_saber_color"] = "red"; },
     [](GameScript& t) { return t.Cvar("ui_saber_color") == "red" && t.Cvar("ui_newfightingstyle") == "0"; }},
    {"resetsabercvardefaults", [](GameScript& t) { t.fake.cvars["g_saber2"] = "x"; },
     [](GameScript& t) { return t.Cvar("g_saber2").empty() && t.Cvar("ui_saber") == "single_1"; }},
    {"resetsabercvardefaults", [](GameScript& t) { t.fake.cvars["saber_menu"] = "1"; },
     [](GameScript& t) { return t.Cvar("ui_saber").empty(); }},
    {"recordweapons", [](GameScript&) {
       // Each chosen weapon becomes a bit, whatever place it was chosen in: 1 << 3 is 8, 1 << 10
       // is 1024, and 6 is always added, giving 1038. The loop has set the other choices to -1,
       // which must be skipped because it cannot be a shift count.
       uiInfo.weaponChoices[0].weapon = 3;
       uiInfo.weaponChoices[2].weapon = 10;
     },
     [](GameScript& t) { return t.Cvar("demo_playerwpns") == std::to_string((1 << 3) | (1 << 10) | 6); }},
    {"recordforcelevels", [](GameScript&) { uiInfo.forcePowerLevel[FP_PUSH] = 2; },
     [](GameScript& t) { return t.Cvar("demo_playerfplvl") == " 0 0 0 2 0 0 0 0 0 0 0 0 0 0 0 0"; }},
    // The player's state, with and without a game.
    {"giveweapon 3", [](GameScript& t) { t.Play(); },
     [](GameScript& t) { return t.player.stats[STAT_WEAPONS] == 1 << 3; }},
    {"giveweapon 29", [](GameScript& t) { t.Play(); },
     [](GameScript& t) { return t.player.stats[STAT_WEAPONS] == 0; }},
    {"giveweapon 3", Nothing, [](GameScript& t) { return t.player.stats[STAT_WEAPONS] == 0; }},
    {"equipweapon 28", [](GameScript& t) { t.Play(); }, [](GameScript& t) { return t.player.weapon == 28; }},
    {"equipweapon -1", [](GameScript& t) { t.Play(); }, [](GameScript& t) { return t.player.weapon == 0; }},
    {"clearweapons", [](GameScript& t) {
       t.Play();
       // 12 is bits 2 and 3, so the weapon in hand, 3, is one of those owned; both the set and the
       // hand must end at 0.
       t.player.stats[STAT_WEAPONS] = 12;
       t.player.weapon = 3;
     },
     [](GameScript& t) { return t.player.stats[STAT_WEAPONS] == 0 && t.player.weapon == 0; }},
    {"giveinventory 14 5", [](GameScript& t) { t.Play(); }, [](GameScript& t) { return t.player.inventory[14] == 5; }},
    {"giveinventory 15 5", [](GameScript& t) { t.Play(); },
     [](GameScript& t) {
       // Index 14 was accepted in the row above and 15 is the first refused. Looking at every
       // count also catches a command that moves the 5 into a valid slot instead of dropping it.
       for (int count : t.player.inventory)
         if (count) return false;
       return true;
     }},
    {"clearinventory", [](GameScript& t) {
       t.Play();
       t.player.inventory[3] = 9;
     },
     [](GameScript& t) { return t.player.inventory[3] == 0; }},
    {"decrementforcepowerlevel", [](GameScript& t) {
       t.Play();
       // The variable's number is not the array index: 6 means push here, while the
       // recordforcelevels row writes the FP_PUSH level in fourth place.
       t.fake.cvars["ui_forcepower_inc"] = "6";  // push
       t.player.forcePowerLevel[FP_PUSH] = 2;
     },
     [](GameScript& t) { return t.player.forcePowerLevel[FP_PUSH] == 1; }},
    {"decrementforcepowerlevel", [](GameScript& t) {
       // The loop has zeroed the player, so push is already at 0 and must stay there rather than
       // go to -1.
       t.Play();
       t.fake.cvars["ui_forcepower_inc"] = "6";
     },
     [](GameScript& t) { return t.player.forcePowerLevel[FP_PUSH] == 0; }},
    {"decrementforcepowerlevel", [](GameScript& t) {
       t.Play();
       t.fake.cvars["ui_forcepower_inc"] = "-40";
       // Levels start at 1 because a wrongly lowered level would be hidden by the floor at 0.
       for (int& l : t.player.forcePowerLevel) l = 1;
     },
     [](GameScript& t) {
       for (int l : t.player.forcePowerLevel)
         if (l != 1) return false;
       return true;
     }},
    {"updatefightingstyle", [](GameScript& t) {
       t.Play();
       // The menu's 3 becomes bit 6, not bit 3, and no other style may be set. The row below has
       // no game, so the choice goes to g_fighting_style, where the unknown 9 becomes 1.
       t.fake.cvars["ui_newfightingstyle"] = "3";
     },
     [](GameScript& t) { return t.player.saberStylesKnown == 1 << 6; }},
    {"updatefightingstyle", [](GameScript& t) { t.fake.cvars["ui_newfightingstyle"] = "9"; },
     [](GameScript& t) { return t.Cvar("g_fighting_style") == "1"; }},
    {"", Nothing, [](GameScript& t) { return t.fake.calls.empty() && t.fake.printed.empty(); }},
};

TEST_F(GameScript, CommandsHaveTheirEffects) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    fake.calls.clear();
    fake.cvars.clear();
    player = playerState_t{};
    // No game is the starting state; rows that need the player call Play() in their setup.
    current = nullptr;
    // -1 marks a free choice; a 0 left here would count as weapon 0.
    for (weaponChoice_t& choice : uiInfo.weaponChoices) choice.weapon = -1;
    for (int& l : uiInfo.forcePowerLevel) l = 0;
    engine.catcher = 0;
    Menus_CloseAll();
    Menus_ActivateByName("videoMenu");
    // One checkvid1data row hides this item, and the command opens the warning only while it is
    // visible, so it is shown again for every row.
    Item("videoMenu", "applyChanges")->window.flags |= WINDOW_VISIBLE;
    // Closing and opening menus above may record calls of their own; the second clearing leaves
    // only what the setup and the script do, which the empty row relies on.
    fake.calls.clear();
    c.setup(*this);
    // The empty script goes to the interpreter as it is and must neither call nor print anything.
    // The loop clears fake.calls but not fake.printed, so a new row that leaves text there can
    // fail this one.
    if (c.script[0]) Run(c.script);
    else Menu_RunScriptOnTempItem(Menu_GetFocused(), "");
    EXPECT_TRUE(c.check(*this));
  }
}

TEST_F(GameScript, UnknownWordsAndMissingNamesAreReported) {
  const std::string out = CapturePrints([&] {
    Run("flyToTheMoon");
    // An update without a name has its own message, while an unknown name is reported together
    // with the word UPDATE.
    Run("update");
    Run("update nothing_known");
  });
  EXPECT_NE(out.find("unknown UI script flyToTheMoon\n"), std::string::npos);
  EXPECT_NE(out.find("update missing cmd\n"), std::string::npos);
  EXPECT_NE(out.find("unknown UI script UPDATE nothing_known\n"), std::string::npos);
  // The script goes on after the game's command and its arguments.
  Menu_RunScriptOnTempItem(Menu_GetFocused(), "uiScript giveweapon 2 ; setcvar after yes");
  // The command must read its 2 even though this test never calls Play(); left over, the 2 would
  // stand where the next command is expected.
  EXPECT_EQ(Cvar("after"), "yes");
}

TEST_F(GameScript, FightingStyleChoicesFollowTheKnownStyles) {
  const struct {
    const char* type;
    bool game;
    // Known styles are bits numbered by style: style 1 is 2, style 2 is 4, style 3 is 8. The menu
    // counts from 0, so style 3 in hand with bit 2 known gives "2".
    int known, current;
    // The allowed value is a code for the combination, not a mask: 2 gives "1", 2 | 4 gives "6"
    // and 4 | 8 gives "4". For a single saber in a game the new style is one not yet known: with 2
    // | 4 the menu's 0 and 1 are taken, so "2" is offered. Staff and dual fix the new style at 4
    // and 3 and do not write the current one, hence the empty strings.
    const char *allowed, *newStyle, *currentStyle;
  } cases[] = {
      {"staff", true, 2, 1, "0", "4", ""},   {"dual", false, 0, 1, "0", "3", ""},
      {"single", false, 0, 1, "0", "1", "1"}, {"single", true, 2 | 4, 1, "6", "2", "0"},
      {"single", true, 2, 3, "1", "1", "2"},  {"single", true, 4 | 8, 2, "4", "0", "1"},
      {"single", true, 4, 1, "2", "0", "0"},  {"single", true, 8, 1, "3", "1", "0"},
      {"single", true, 0, 3, "0", "0", "1"},
  };
  for (const auto& c : cases) {
    // Without this, a value from the row before could pass for one the command wrote.
    fake.cvars.clear();
    fake.cvars["ui_saber_type"] = c.type;
    player.saberStylesKnown = c.known;
    player.saberStyle = c.current;
    current = c.game ? &player : nullptr;
    Run("updatefightingstylechoices");
    EXPECT_EQ(Cvar("ui_fightingstylesallowed"), c.allowed) << c.type << " " << c.known;
    EXPECT_EQ(Cvar("ui_newfightingstyle"), c.newStyle) << c.type << " " << c.known;
    EXPECT_EQ(Cvar("ui_currentfightingstyle"), c.currentStyle) << c.type << " " << c.known;
  }
}

TEST_F(GameScript, ForceStatusBandsAndVoice) {
  Play();
  const struct {
    // The level given to each of four powers on a side. The share decides, not the lead: 0/2 sums
    // to 0 against 8 and 1/3 to 4 against 12, both a lead of 8, yet the bands are "vd" and "sd".
    // With 0/0 there is no share to take, and the result is "nt".
    int light, dark;
    const char* band;
    // Column in forceStatusVoices, running from 0 for the lightest band to 4 for the darkest.
    int index;
  } cases[] = {{3, 0, "vl", 0}, {1, 1, "nt", 2}, {0, 0, "nt", 2}, {0, 2, "vd", 4}, {1, 3, "sd", 3}, {3, 1, "sl", 1}};
  for (const auto& c : cases) {
    for (int p : {FP_HEAL, FP_TELEPATHY, FP_PROTECT, FP_ABSORB}) player.forcePowerLevel[p] = c.light;
    for (int p : {FP_GRIP, FP_LIGHTNING, FP_RAGE, FP_DRAIN}) player.forcePowerLevel[p] = c.dark;
    fake.calls.clear();
    Run("calcforcestatus");
    const std::string status = Cvar("ui_forcestatus");
    // Stops the test here because the third character is read below.
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status.substr(0, 2), c.band) << c.light << "/" << c.dark;
    // Either voice may be picked, so the test reads which one it was and expects the sound from
    // that row of the table.
    const int voice = status[2] == 'd' ? 0 : 1;
    EXPECT_TRUE(status[2] == 'd' || status[2] == 'm');
    EXPECT_TRUE(fake.Called(std::string("registerSound ") + forceStatusVoices[voice][c.index]));
    EXPECT_EQ(fake.Calls("startLocalSound").size(), 1u);
    // Only the last recorded argument is compared; what comes before it is left open.
    EXPECT_EQ(fake.Calls("startLocalSound")[0].substr(fake.Calls("startLocalSound")[0].size() - 2), " 3");
  }
  current = nullptr;
  // The loop's last status would otherwise still be there and hide whether the command wrote one
  // without a player.
  fake.cvars.erase("ui_forcestatus");
  Run("calcforcestatus");
  EXPECT_EQ(Cvar("ui_forcestatus"), "");
}

TEST_F(GameScript, CharacterVariablesFromTheModelsSoundsFile) {
  engine.files["models/players/vorn_tf/sounds.cfg"] = "vorn_tf\nf";
  // Carriage return and line feed, and no second line: the name must come out without the "\r",
  // and the sex must become "m" although the run before left "f".
  engine.files["models/players/vorn_tm/sounds.cfg"] = "vorn_tm\r\n";
  fake.cvars["ui_char_model"] = "vorn_tf";
  fake.cvars["ui_char_skin_head"] = "head_b2";
  Run("updatecharcvars");
  EXPECT_EQ(Cvar("snd"), "vorn_tf");
  EXPECT_EQ(Cvar("sex"), "f");
  EXPECT_EQ(Cvar("g_char_model"), "vorn_tf");
  EXPECT_EQ(Cvar("g_char_skin_head"), "head_b2");
  fake.cvars["ui_char_model"] = "vorn_tm";
  Run("updatecharcvars");
  EXPECT_EQ(Cvar("snd"), "vorn_tm");
  EXPECT_EQ(Cvar("sex"), "m");
  fake.cvars["ui_char_model"] = "nobody";
  Run("updatecharcvars");
  // A model with no sounds file sets neither variable to a value; both go back to their defaults
  // by a reset.
  EXPECT_TRUE(EngineCalled("cvarReset snd"));
  EXPECT_TRUE(EngineCalled("cvarReset sex"));
}

TEST_F(GameScript, ModListAndVideoSetupCopies) {
  engine.mods = {{"mymod", "My Mod"}, {"plain", ""}};
  Run("LoadMods");
  ASSERT_EQ(uiInfo.modCount, 2);
  EXPECT_STREQ(UI_FeederItemText(9, 0, 0, nullptr), "My Mod");
  // A mod with an empty description is listed by its directory name.
  EXPECT_STREQ(UI_FeederItemText(9, 1, 0, nullptr), "plain");
  // Index 2 equals the count, one past the last mod, and must give an empty string, not a null
  // pointer.
  EXPECT_STREQ(UI_FeederItemText(9, 2, 0, nullptr), "");

  // Creating a variable does nothing in this test, so the values checked below cannot come from a
  // creation default.
  ui.Cvar_Create = [](const char*, const char*, int) {};
  fake.cvars["r_picmip"] = "2";
  // The menu edits ui_r_ copies: this command fills them from the r_ variables and marks them
  // unmodified.
  Run("getvideosetup");
  EXPECT_EQ(Cvar("ui_r_picmip"), "2");
  EXPECT_EQ(Cvar("ui_r_modified"), "0");
  fake.cvars["ui_r_mode"] = "5";
  // The copy goes the other way here, and the video restart is queued so that the new values take
  // effect.
  Run("updatevideosetup");
  EXPECT_EQ(Cvar("r_mode"), "5");
  EXPECT_TRUE(fake.Called("executeText 2 vid_restart;"));
}

}  // namespace
