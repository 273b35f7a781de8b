// The screens before a mission: raising one force power and undoing it, the pictures and
// buttons that follow, the demo levels, and the choice of two weapons and a throwable with the
// mission button that waits for all three.
#include "menus/game_menu_test.h"

namespace {

// Both screens are loaded for every test, and the chosen and unchosen sounds get the handles 51
// and 52 so that the log tells them apart.
class GameForce : public GameMenuTest {
 public:
  void SetUp() override {
    Parse(ForceSelectMenu() + WeaponSelectMenu());
    fake.dc.assets.forceChosenSound = 51;
    fake.dc.assets.forceUnchosenSound = 52;
  }
  // The other menus are closed first, so the script commands that follow work with the named
  // screen alone in front.
  void Focus(const char* menu) {
    Menus_CloseAll();
    Menus_ActivateByName(menu);
  }
  bool Visible(const char* item) const { return Item("ingameForceSelect", item)->window.flags & WINDOW_VISIBLE; }
  // Counts over the game's own table of powers, each button being named after its power, so a
  // raise should hide all but one.
  int HiddenButtons() const {
    int hidden = 0;
    for (const powerEnum_t& p : powerEnums) hidden += !Visible(va("%s_fbutton", p.name));
    return hidden;
  }
  qhandle_t Shader(const std::string& name) {
    for (size_t i = 0; i < fake.calls.size(); i++)
      if (fake.calls[i] == "registerShaderNoMip " + name) return 100 + static_cast<qhandle_t>(i);
    return -1;
  }
};

TEST_F(GameForce, RaisingOnePowerHidesTheOthers) {
  Focus("ingameForceSelect");
  uiInfo.forcePowerLevel[FP_PUSH] = 2;
  fake.calls.clear();
  // Read before the raise, this is the handle the next registration gets, so the gold picture must
  // be the first one registered.
  const qhandle_t before = fake.nextHandle;
  Run("affectforcepowerlevel PUSH");
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_PUSH], 3);
  // The raised power is remembered by its number, here 6, in uiInfo and in the cvar; undoing
  // depends on it, and -1 means that nothing is raised.
  EXPECT_EQ(uiInfo.forcePowerUpdated, 6);
  EXPECT_EQ(Cvar("ui_forcepower_inc"), "6");
  EXPECT_TRUE(fake.Called("startLocalSound 51 0"));
  EXPECT_TRUE(fake.Called("registerShaderNoMip gfx/menus/hex_pattern_3_gold"));
  EXPECT_EQ(Item("ingameForceSelect", "push_hexpic")->window.background, before);
  EXPECT_STREQ(Item("ingameForceSelect", "push_fbutton")->descText, "@MENUS_REMOVEFP");
  // Only one raise is allowed at a time, so the other fifteen buttons disappear and the raised
  // power's own button now removes it.
  EXPECT_EQ(HiddenButtons(), 15);
  EXPECT_TRUE(Visible("push_fbutton"));
  EXPECT_TRUE(Visible("allocated_text"));
  EXPECT_FALSE(Item("ingameForceSelect", "weaponbutton")->window.flags & WINDOW_INACTIVE);
  // The other pictures dim while the undo button holds the focus.
  EXPECT_FLOAT_EQ(Item("ingameForceSelect", "heal_hexpic")->window.foreColor[0], 0.25f);
  EXPECT_TRUE(Item("ingameForceSelect", "deallocate_fbutton")->window.flags & WINDOW_HASFOCUS);

  // A power at its top level is left alone: no sound, no change.
  fake.calls.clear();
  // The name is matched whatever its case, so it is the level of 3 that stops this raise and not
  // the spelling.
  Run("affectforcepowerlevel push");
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_PUSH], 3);
  EXPECT_TRUE(fake.Calls("startLocalSound").empty());
  Run("affectforcepowerlevel levitate");  // not a power
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(GameForce, UndoingARaiseInAGameForgetsThePower) {
  Focus("ingameForceSelect");
  // With a game running, the raise changes the player's own level and not the one in uiInfo, as it
  // did in the test above.
  Play();
  // Starting from 0 makes the raise also set the power's bit in forcePowersKnown, and the undo has
  // to clear that bit again.
  player.forcePowerLevel[FP_GRIP] = 0;
  Run("affectforcepowerlevel grip");
  EXPECT_EQ(player.forcePowerLevel[FP_GRIP], 1);
  EXPECT_TRUE(player.forcePowersKnown & (1 << FP_GRIP));
  EXPECT_TRUE(Visible("grip_level1desc"));
  fake.calls.clear();
  Run("decrementcurrentforcepower");
  EXPECT_EQ(player.forcePowerLevel[FP_GRIP], 0);
  EXPECT_FALSE(player.forcePowersKnown & (1 << FP_GRIP));
  EXPECT_TRUE(fake.Called("startLocalSound 52 0"));
  EXPECT_TRUE(fake.Called("registerShaderNoMip gfx/menus/hex_pattern_0"));
  EXPECT_EQ(HiddenButtons(), 0);
  EXPECT_FALSE(Visible("allocated_text"));
  EXPECT_TRUE(Visible("allocate_text"));
  EXPECT_TRUE(Item("ingameForceSelect", "grip_fbutton")->window.flags & WINDOW_HASFOCUS);
  EXPECT_TRUE(Item("ingameForceSelect", "weaponbutton")->window.flags & WINDOW_INACTIVE);
  EXPECT_EQ(uiInfo.forcePowerUpdated, -1);
  fake.calls.clear();
  // The first undo left forcePowerUpdated at -1, so a second one must not lower anything or play a
  // sound.
  Run("decrementcurrentforcepower");  // nothing raised any more
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(GameForce, ResetAndHelpScreensRestoreTheButtons) {
  Focus("ingameForceSelect");
  Play();
  player.forcePowerLevel[FP_HEAL] = 1;
  Run("affectforcepowerlevel heal");
  Run("resetforcelevels");
  // The reset takes the raise from 1 to 2 back, leaving the level the player had before.
  EXPECT_EQ(player.forcePowerLevel[FP_HEAL], 1);
  EXPECT_EQ(HiddenButtons(), 0);
  EXPECT_STREQ(Item("ingameForceSelect", "heal_fbutton")->descText, "@MENUS_ADDFP");
  EXPECT_EQ(uiInfo.forcePowerUpdated, -1);

  Run("shutdownforcehelp");
  EXPECT_TRUE(Visible("leveltext"));
  EXPECT_TRUE(Item("ingameForceSelect", "absorb_fbutton")->window.flags & WINDOW_HASFOCUS);

  // A power at its top level loses its button's action.
  player.forcePowerLevel[FP_SPEED] = 3;
  fake.cvars["helpUsTarsk"] = "1";
  Run("initallocforcepower speed");
  // Without an action the button cannot raise the power past its top level of 3.
  EXPECT_EQ(Item("ingameForceSelect", "speed_fbutton")->action, nullptr);
  EXPECT_FALSE(Item("ingameForceSelect", "weaponbutton")->window.flags & WINDOW_INACTIVE);
  // The plain picture is expected, since the gold one marks a power that was just raised.
  EXPECT_TRUE(fake.Called("registerShaderNoMip gfx/menus/hex_pattern_3"));
}

TEST_F(GameForce, DemoLevelsWithAndWithoutAGame) {
  // Without a game the levels depend on the map's name alone, and this map leaves rage and absorb
  // at 0.
  fake.cvars["ui_demo_level"] = "t1_sour";
  Run("demosetforcelevels");
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_LEVITATION], 1);
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_RAGE], 0);
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_ABSORB], 0);
  fake.cvars["ui_demo_level"] = "t2_other";
  Play();
  // With a game, the player's rage of 2 is carried into the result, but the speed of 1 is not:
  // speed keeps the 3 that the demo level gives.
  player.forcePowerLevel[FP_RAGE] = 2;
  player.forcePowerLevel[FP_SPEED] = 1;  // not one the player's levels raise
  Run("demosetforcelevels");
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_GRIP], 2);
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_RAGE], 2);
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_SPEED], 3);
  EXPECT_EQ(uiInfo.forcePowerLevel[FP_HEAL], 1);
}

TEST_F(GameForce, TheMissionWaitsForAllThreeChoices) {
  Focus("ingameWpnSelect");
  Play();
  Run("initweaponselect");
  itemDef_t* begin = Item("ingameWpnSelect", "beginmission");
  EXPECT_TRUE(begin->window.flags & WINDOW_INACTIVE);
  itemDef_t* button = Item("ingameWpnSelect", "blaster");
  // The clicked weapon runs the script, so it is the choice's button.
  Item_RunScript(button, "uiScript addweaponselection 3 2 100 blaster_icon blaster_icon_lit blaster sound/pick");
  EXPECT_STREQ(button->descText, "@MENUS_CLICKREMOVE");
  EXPECT_TRUE(Item("ingameWpnSelect", "chosenweapon1_icon")->window.flags & WINDOW_VISIBLE);
  EXPECT_EQ(Item("ingameWpnSelect", "chosenweapon1_icon")->window.background,
            Item("ingameWpnSelect", "blaster_icon")->window.background);
  EXPECT_FLOAT_EQ(button->window.foreColor[1], 1);
  EXPECT_EQ(player.stats[STAT_WEAPONS], 1 << 3);
  EXPECT_EQ(player.ammo[2], 100);
  EXPECT_TRUE(fake.Called("registerSound sound/pick"));
  // Weapon 4 uses ammunition type 2 as well, which matters when the first weapon is released
  // below.
  Run("addweaponselection 4 2 50 rifle_icon rifle_icon_lit rifle");
  EXPECT_TRUE(begin->window.flags & WINDOW_INACTIVE);
  // A third weapon is refused and does not replace an earlier one, so the second choice is still
  // weapon 4.
  Run("addweaponselection 5 3 50 pistol_icon pistol_icon_lit pistol");  // both taken
  EXPECT_EQ(uiInfo.weaponChoices[CHOICE_WEAPON2].weapon, 4);
  Run("addthrowweaponselection 10 9 4 thermal_icon thermal_icon_lit thermal");
  // The button opens only now, with two weapons and a throwable chosen. The player then holds bits
  // 3, 4 and 10, which is 8 + 16 + 1024 = 1048.
  EXPECT_FALSE(begin->window.flags & WINDOW_INACTIVE);
  EXPECT_EQ(player.stats[STAT_WEAPONS], (1 << 3) | (1 << 4) | (1 << 10));

  Run("highlightweaponselection 1");
  EXPECT_EQ(Item("ingameWpnSelect", "chosenweapon1_icon")->window.background,
            Item("ingameWpnSelect", "blaster_icon_lit")->window.background);
  Run("normalthrowselection");
  EXPECT_EQ(Item("ingameWpnSelect", "chosenthrowweapon_icon")->window.background,
            Item("ingameWpnSelect", "thermal_icon")->window.background);

  // Releasing the first weapon keeps the ammunition it shares with the second.
  Run("addweaponselection 3 2 100 blaster_icon blaster_icon_lit blaster");
  EXPECT_TRUE(begin->window.flags & WINDOW_INACTIVE);
  // The first choice becomes empty, marked by -1, and the second does not move up, so weapon 4
  // must be removed as choice 2 below.
  EXPECT_EQ(uiInfo.weaponChoices[CHOICE_WEAPON1].weapon, -1);
  EXPECT_EQ(player.stats[STAT_WEAPONS], (1 << 4) | (1 << 10));
  EXPECT_EQ(player.ammo[2], 50);
  EXPECT_STREQ(button->descText, "@MENUS_CLICKSELECT");
  EXPECT_FALSE(Item("ingameWpnSelect", "chosenweapon1_icon")->window.flags & WINDOW_VISIBLE);
  EXPECT_TRUE(fake.Called("registerSound sound/interface/weapon_deselect.mp3"));
  // Releasing the second, now alone, empties its ammunition; so does the throwable.
  Run("removeweaponselection 2");
  EXPECT_EQ(player.ammo[2], 0);
  Run("removethrowweaponselection");
  EXPECT_EQ(player.ammo[9], 0);
  EXPECT_EQ(player.stats[STAT_WEAPONS], 0);
  // A number that is not a choice must be ignored without touching the emptied choices.
  Run("removeweaponselection 7");  // not a choice
  Run("recordweapons");
  EXPECT_EQ(Cvar("demo_playerwpns"), "6");
}

}  // namespace
