// The screens before a mission: raising one force power by a level and choosing two weapons
// and a throwable. They work on the focused menu's items by their conventional names and on the
// player's state, or on the menus' own force levels while no game runs.
#include <cstring>

#include "menus/ui_local.h"
#include "server/server.h"

// Two jobs share this code, and both keep their state in uiInfo between calls. For the powers,
// UI_AffectForcePowerLevel raises a level and records the table row in forcePowerUpdated;
// UI_DecrementCurrentForcePower and UI_ResetForceLevels take that step back and set the row to -1,
// and UI_ShutdownForceHelp reads it to choose what to show. For the weapons, UI_AddWeaponSelection
// fills a slot of weaponChoices together with the player's weapon bit and ammunition, and
// ReleaseChoice empties it again. Both end in UI_WeaponsSelectionsComplete, which unlocks the item
// that begins the mission once the three slots are filled.
playerState_t* (*UI_PlayerState)() = SV_LocalPlayerState;

// The name is the prefix of the item names in the menu, so "absorb" leads to "absorb_hexpic" and
// "absorb_fbutton". A row is not a power number: forcePowerUpdated and ui_forcepower_inc hold
// rows, while levels and known bits are indexed by the second column.
const powerEnum_t powerEnums[NUM_FORCE_POWER_ROWS] = {
    {"absorb", FP_ABSORB},       {"heal", FP_HEAL},
    {"mindtrick", FP_TELEPATHY}, {"protect", FP_PROTECT},
    {"jump", FP_LEVITATION},     {"pull", FP_PULL},
    {"push", FP_PUSH},           {"sense", FP_SEE},
    {"speed", FP_SPEED},         {"sabdef", FP_SABER_DEFENSE},
    {"saboff", FP_SABER_OFFENSE}, {"sabthrow", FP_SABERTHROW},
    {"drain", FP_DRAIN},         {"grip", FP_GRIP},
    {"lightning", FP_LIGHTNING}, {"rage", FP_RAGE},
};

namespace {

const vec4_t kDimmed = {0.25f, 0.25f, 0.25f, 1};
const vec4_t kNormal = {0.65f, 0.65f, 0.65f, 1};
const vec4_t kFull = {1, 1, 1, 1};
// Indexed by choice slot like uiInfo.weaponChoices, the two weapons first and the throwable last.
// kReleased holds the same hues at half strength.
const vec4_t kChosen[3] = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
const vec4_t kReleased[3] = {{0, 0.5f, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0.5f, 1}};
const char* const kChoiceIcons[3] = {"chosenweapon1_icon", "chosenweapon2_icon", "chosenthrowweapon_icon"};
const char* const kChoiceButtons[3] = {"chosenweapon1_button", "chosenweapon2_button", "chosenthrowweapon_button"};

// Returns a reference, so callers change the stored level itself. It takes a power number, not a
// table row, and does not check it.
int& Level(int power) {
  playerState_t* ps = UI_PlayerState();
  return ps ? ps->forcePowerLevel[power] : uiInfo.forcePowerLevel[power];
}

// Row 1 with "iconpic" looks up "heal_iconpic". The row must already be in range; the result is
// null when the menu has no such item, and callers test for that.
itemDef_t* RowItem(menuDef_t* menu, int row, const char* suffix) {
  return Menu_FindItemByName(menu, va("%s_%s", powerEnums[row].name, suffix));
}

// A missing item is skipped silently, so a menu may leave out items that these functions switch.
void SetFlag(menuDef_t* menu, const char* name, int flag, bool on) {
  if (itemDef_t* item = Menu_FindItemByName(menu, name)) {
    if (on) item->window.flags |= flag;
    else item->window.flags &= ~flag;
  }
}

// The foreground colour of every item of a group.
void GroupColor(menuDef_t* menu, const char* group, const vec4_t color) {
  // UI_SetItemColor takes an item rather than a menu, so a temporary one that carries nothing but
  // its parent stands for the menu.
  itemDef_t owner{};
  owner.parent = menu;
  UI_SetItemColor(&owner, group, "forecolor", color);
}

// The default of -1 matches no row, so without an exception every power's button is switched.
void SetAllPowerButtons(menuDef_t* menu, bool visible, int except = -1) {
  for (int row = 0; row < NUM_FORCE_POWER_ROWS; row++) {
    if (row != except) SetFlag(menu, va("%s_fbutton", powerEnums[row].name), WINDOW_VISIBLE, visible);
  }
}

// The button is inactive while the cvar is 0. UI_AffectForcePowerLevel activates it regardless of
// the cvar, and this puts the cvar's rule back once the raise is undone.
void WeaponButtonFromHelp(menuDef_t* menu) {
  SetFlag(menu, "weaponbutton", WINDOW_INACTIVE, DC->getCvarValue("helpUsTarsk") == 0);
}

// Row 1 at level 2 shows "heal_level2desc". Descriptions of other levels are not hidden here.
void SetLevelDescVisible(menuDef_t* menu, int row, int level) {
  SetFlag(menu, va("%s_level%ddesc", powerEnums[row].name, level), WINDOW_VISIBLE, true);
}

// Keeps the shift by a weapon number within an int and rejects -1, the mark of an empty slot.
bool WeaponInRange(int w) { return w >= 1 && w <= 28; }
// Keeps the ammo index inside the intended entries; 0, which a released slot holds, counts as no
// ammunition.
bool AmmoInRange(int a) { return a >= 1 && a <= 9; }

void PlayDeselect() { DC->startLocalSound(DC->registerSound("sound/interface/weapon_deselect.mp3", qfalse), 1); }

// Undoes what UI_AddWeaponSelection did for slot c. The slot's fields are needed to find the item,
// the weapon bit and the ammunition, so they are cleared only after those steps.
void ReleaseChoice(menuDef_t* menu, int c) {
  weaponChoice_t& choice = uiInfo.weaponChoices[c];
  if (choice.button) {
    choice.button->descText = "@MENUS_CLICKSELECT";
    choice.button = nullptr;
  }
  if (itemDef_t* item = Menu_FindItemByName(menu, choice.itemName)) {
    std::memcpy(item->window.foreColor, kReleased[c], sizeof(vec4_t));
    item->window.flags |= WINDOW_FORECOLORSET;
  }
  SetFlag(menu, kChoiceIcons[c], WINDOW_VISIBLE, false);
  SetFlag(menu, kChoiceButtons[c], WINDOW_VISIBLE, false);
  if (playerState_t* ps = UI_PlayerState()) {
    if (WeaponInRange(choice.weapon)) ps->stats[STAT_WEAPONS] &= ~(1 << choice.weapon);
    // Two weapons may share their ammunition; it stays while the other one is chosen.
    const bool shared = c != CHOICE_THROWABLE &&
                        uiInfo.weaponChoices[CHOICE_WEAPON1].ammoIndex == uiInfo.weaponChoices[CHOICE_WEAPON2].ammoIndex;
    // If both weapons use ammo index 4, releasing the first keeps ammo[4] and sets that slot's
    // index to 0. Releasing the second then finds 4 against 0, no longer shared, and empties
    // ammo[4].
    if (AmmoInRange(choice.ammoIndex) && !shared) ps->ammo[choice.ammoIndex] = 0;
  }
  // The slot must read as empty before UI_WeaponsSelectionsComplete runs below, or the begin item
  // would stay active.
  choice.weapon = -1;
  choice.itemName[0] = 0;
  choice.ammoIndex = 0;
  PlayDeselect();
  UI_WeaponsSelectionsComplete();
}

}  // namespace

// Gives -1 for null or an unknown name; callers treat a negative row as nothing to do.
int UI_ForcePowerRow(const char* name) {
  if (!name) return -1;
  for (int row = 0; row < NUM_FORCE_POWER_ROWS; row++) {
    if (Y_stricmp(name, powerEnums[row].name) == 0) return row;
  }
  return -1;
}

void UI_SetHexPicLevel(menuDef_t* menu, int row, int level, qboolean gold) {
  if (!menu || row < 0 || row >= NUM_FORCE_POWER_ROWS) return;
  // Without a hexagon picture the row is left alone entirely, its button text included.
  if (!RowItem(menu, row, "hexpic")) return;
  // Pictures are numbered up to 3, so a level of 5 still shows hex_pattern_3.
  const int shown = level < 3 ? level : 3;
  Menu_SetItemBackground(menu, va("%s_hexpic", powerEnums[row].name),
                         gold ? va("gfx/menus/hex_pattern_%d_gold", shown) : va("gfx/menus/hex_pattern_%d", shown));
  // Gold marks the power just raised, so its button now offers to take the level back.
  if (itemDef_t* button = RowItem(menu, row, "fbutton")) button->descText = gold ? "@MENUS_REMOVEFP" : "@MENUS_ADDFP";
}

void UI_ShowForceLevelDesc(const char* name) {
  menuDef_t* menu = Menu_GetFocused();
  const int row = UI_ForcePowerRow(name);
  playerState_t* ps = UI_PlayerState();
  // Unlike Level, this has no fallback to the menus' own levels: with no player state no
  // description is shown.
  if (!menu || row < 0 || !ps) return;
  SetLevelDescVisible(menu, row, ps->forcePowerLevel[powerEnums[row].power]);
}

void UI_InitAllocForcePower(const char* name) {
  menuDef_t* menu = Menu_GetFocused();
  const int row = UI_ForcePowerRow(name);
  if (!menu || row < 0) return;
  const int level = Level(powerEnums[row].power);
  Menu_SetItemBackground(menu, va("%s_hexpic", powerEnums[row].name),
                         va("gfx/menus/hex_pattern_%d", level < 3 ? level : 3));
  // At level 3 nothing is left to raise. With a null action Item_Action runs no script, so
  // pressing the button does nothing.
  if (level > 2) {
    if (itemDef_t* button = RowItem(menu, row, "fbutton")) {
      button->action = nullptr;
      button->descText = nullptr;
    }
  }
  WeaponButtonFromHelp(menu);
}

void UI_AffectForcePowerLevel(const char* name) {
  menuDef_t* menu = Menu_GetFocused();
  const int row = UI_ForcePowerRow(name);
  if (!menu || row < 0) return;
  const int power = powerEnums[row].power;
  int& level = Level(power);
  // A full power returns before the sound and before forcePowerUpdated changes, so an earlier
  // raise can still be undone.
  if (level > 2) return;
  DC->startLocalSound(DC->assets.forceChosenSound, 0);
  // Remembered so that the raise can be undone later; the row is stored, not the power number.
  uiInfo.forcePowerUpdated = static_cast<int16_t>(row);
  level++;
  if (playerState_t* ps = UI_PlayerState()) ps->forcePowersKnown |= 1 << power;
  // Passes the level after the raise: from 1 to 2 this shows hex_pattern_2_gold, and the next call
  // shows the level 2 description.
  UI_SetHexPicLevel(menu, row, level, qtrue);
  UI_ShowForceLevelDesc(name);
  // Hiding the other rows' buttons limits the player to one raise; the raised row keeps its
  // button, which now removes the level.
  SetAllPowerButtons(menu, false, row);
  SetFlag(menu, "allocated_text", WINDOW_VISIBLE, true);
  SetFlag(menu, "allocate_text", WINDOW_VISIBLE, false);
  SetFlag(menu, "weaponbutton", WINDOW_INACTIVE, false);
  // Writes the row, so raising "jump" stores 4, its place in powerEnums.
  DC->setCvar("ui_forcepower_inc", va("%d", row));
  // The groups are dimmed only in menus that have a button for taking the level back.
  if (Menu_FindItemByName(menu, "deallocate_fbutton")) {
    GroupColor(menu, "hexpic", kDimmed);
    GroupColor(menu, "iconpic", kDimmed);
    SetFlag(menu, "deallocate_fbutton", WINDOW_HASFOCUS, true);
  }
}

void UI_DecrementCurrentForcePower() {
  menuDef_t* menu = Menu_GetFocused();
  const int row = uiInfo.forcePowerUpdated;
  // After one undo the row is -1, so a second call ends here and cannot take another level.
  if (!menu || row < 0 || row >= NUM_FORCE_POWER_ROWS) return;
  DC->startLocalSound(DC->assets.forceUnchosenSound, 0);
  const int power = powerEnums[row].power;
  int& level = Level(power);
  if (level >= 1) {
    level--;
    playerState_t* ps = UI_PlayerState();
    // The power stays known while a level remains: going from 2 to 1 keeps the bit, going from 1
    // to 0 clears it.
    if (ps && level <= 0) ps->forcePowersKnown &= ~(1 << power);
  }
  UI_SetHexPicLevel(menu, row, level, qfalse);
  UI_ShowForceLevelDesc(powerEnums[row].name);
  SetAllPowerButtons(menu, true);
  SetFlag(menu, "allocated_text", WINDOW_VISIBLE, false);
  SetFlag(menu, "allocate_text", WINDOW_VISIBLE, true);
  WeaponButtonFromHelp(menu);
  SetFlag(menu, "deallocate_fbutton", WINDOW_VISIBLE, false);
  GroupColor(menu, "hexpic", kNormal);
  GroupColor(menu, "iconpic", kNormal);
  if (itemDef_t* button = RowItem(menu, row, "fbutton")) button->window.flags |= WINDOW_HASFOCUS;
  uiInfo.forcePowerUpdated = -1;
}

void UI_ShutdownForceHelp() {
  menuDef_t* menu = Menu_GetFocused();
  if (!menu) return;
  const int row = uiInfo.forcePowerUpdated;
  // No raise is pending, so the screen returns to its starting look with every power's button
  // visible and the focus on absorb.
  if (row < 0 || row >= NUM_FORCE_POWER_ROWS) {
    SetAllPowerButtons(menu, true);
    for (const char* name : {"force_icon", "force_desc", "leveltext"}) SetFlag(menu, name, WINDOW_VISIBLE, true);
    if (itemDef_t* absorb = Menu_FindItemByName(menu, "absorb_fbutton")) {
      absorb->window.flags |= WINDOW_HASFOCUS;
      // The focus flag was set directly, so the item's onFocus script has to be run by hand.
      if (absorb->onFocus) Item_RunScript(absorb, absorb->onFocus);
    }
    GroupColor(menu, "hexpic", kNormal);
    GroupColor(menu, "iconpic", kNormal);
    return;
  }
  for (const char* name : {"force_icon", "force_desc", "deallocate_fbutton"}) SetFlag(menu, name, WINDOW_VISIBLE, true);
  if (itemDef_t* button = RowItem(menu, row, "fbutton")) button->window.flags |= WINDOW_HASFOCUS;
  playerState_t* ps = UI_PlayerState();
  if (!ps) return;
  itemDef_t* desc = Menu_FindItemByName(
      menu, va("%s_level%ddesc", powerEnums[row].name, ps->forcePowerLevel[powerEnums[row].power]));
  if (!desc) return;
  desc->window.flags |= WINDOW_VISIBLE;
  // Lights the raised row's two pictures at full white so that it stands out from the rest of its
  // group.
  for (const char* suffix : {"hexpic", "iconpic"}) {
    if (itemDef_t* item = RowItem(menu, row, suffix)) {
      std::memcpy(item->window.foreColor, kFull, sizeof(vec4_t));
      item->window.flags |= WINDOW_FORECOLORSET;
    }
  }
}

// Takes back a pending raise without the sound or the recolouring of
// UI_DecrementCurrentForcePower. It works on the player's state alone; without one,
// forcePowerUpdated keeps its row.
void UI_ResetForceLevels() {
  menuDef_t* menu = Menu_GetFocused();
  if (!menu) return;
  const int row = uiInfo.forcePowerUpdated;
  playerState_t* ps = UI_PlayerState();
  if (row >= 0 && row < NUM_FORCE_POWER_ROWS && ps) {
    int& level = ps->forcePowerLevel[powerEnums[row].power];
    if (level > 0) level--;
    SetAllPowerButtons(menu, true);
    SetFlag(menu, "allocated_text", WINDOW_VISIBLE, false);
    SetFlag(menu, "allocate_text", WINDOW_VISIBLE, true);
    if (itemDef_t* button = RowItem(menu, row, "fbutton")) button->descText = "@MENUS_ADDFP";
    uiInfo.forcePowerUpdated = -1;
  }
  if (!ps) return;
  WeaponButtonFromHelp(menu);
}

void UI_DemoSetForceLevels() {
  char level[MAX_QPATH];
  DC->getCvarString("ui_demo_level", level, sizeof(level));
  int* levels = uiInfo.forcePowerLevel;
  if (Y_stricmp(level, "t1_sour") == 0) {
    // Everything starts at 1, then the five exceptions are set to 0.
    for (int p = 0; p < NUM_FORCE_POWERS; p++) levels[p] = 1;
    for (int p : {FP_ABSORB, FP_PROTECT, FP_DRAIN, FP_LIGHTNING, FP_RAGE}) levels[p] = 0;
  } else {
    for (int p : {FP_LEVITATION, FP_SPEED, FP_PUSH, FP_PULL, FP_SEE, FP_SABER_OFFENSE, FP_SABER_DEFENSE, FP_SABERTHROW})
      levels[p] = 3;
    levels[FP_GRIP] = 2;
    for (int p : {FP_HEAL, FP_TELEPATHY, FP_LIGHTNING, FP_PROTECT}) levels[p] = 1;
    for (int p : {FP_ABSORB, FP_DRAIN, FP_RAGE}) levels[p] = 0;
  }
  // The player's own level wins where it is higher: lightning preset to 1 becomes 2 if the player
  // has 2. A preset is never lowered, and powers outside this list keep theirs.
  if (playerState_t* ps = UI_PlayerState()) {
    for (int p : {FP_HEAL, FP_TELEPATHY, FP_GRIP, FP_LIGHTNING, FP_PROTECT, FP_ABSORB, FP_DRAIN, FP_RAGE}) {
      if (ps->forcePowerLevel[p] > levels[p]) levels[p] = ps->forcePowerLevel[p];
    }
  }
}

void UI_WeaponsSelectionsComplete() {
  menuDef_t* menu = Menu_GetFocused();
  if (!menu) return;
  // The cvar weapon_menu selects which of the items matching "beginmission" is meant.
  itemDef_t* begin = Menu_GetMatchingItemByNumber(menu, UI_FloatToInt(DC->getCvarValue("weapon_menu")), "beginmission");
  if (!begin) return;
  bool complete = true;
  for (const weaponChoice_t& choice : uiInfo.weaponChoices) complete = complete && choice.weapon != -1;
  if (complete) begin->window.flags &= ~WINDOW_INACTIVE;
  else begin->window.flags |= WINDOW_INACTIVE;
}

void UI_AddWeaponSelection(const char** cursor, int kind) {
  menuDef_t* menu = Menu_GetFocused();
  int weapon, ammoIndex, amount;
  const char *unlit, *lit, *listItem, *sound = nullptr;
  // The arguments are read before the menu is checked, so the script cursor moves past them even
  // when no menu has the focus.
  if (!Int_Parse(cursor, &weapon) || !Int_Parse(cursor, &ammoIndex) || !Int_Parse(cursor, &amount) ||
      !String_Parse(cursor, &unlit) || !String_Parse(cursor, &lit) || !String_Parse(cursor, &listItem)) {
    return;
  }
  // The sound is optional: it is the next word only when one is left on this command.
  const char* before = *cursor;
  // A semicolon ends the command and is not a sound name, so the cursor goes back to leave it for
  // the script runner.
  if (!String_Parse(cursor, &sound) || sound[0] == ';') {
    *cursor = before;
    sound = nullptr;
  }
  if (!menu) return;

  int c;
  if (kind == CHOICE_THROWABLE) {
    // Choosing the same throwable again releases it; a different one is ignored until the slot is
    // free.
    if (uiInfo.weaponChoices[CHOICE_THROWABLE].weapon == weapon) {
      UI_RemoveThrowWeaponSelection();
      return;
    }
    if (uiInfo.weaponChoices[CHOICE_THROWABLE].weapon != -1) return;
    c = CHOICE_THROWABLE;
  } else {
    // Tested before looking for a free slot; otherwise a weapon held in slot one could be chosen a
    // second time into slot two.
    for (int i = CHOICE_WEAPON1; i <= CHOICE_WEAPON2; i++) {
      if (uiInfo.weaponChoices[i].weapon == weapon) {
        // UI_RemoveWeaponSelection counts its choices from 1, the loop from the slot index.
        UI_RemoveWeaponSelection(i + 1);
        return;
      }
    }
    if (uiInfo.weaponChoices[CHOICE_WEAPON1].weapon == -1) c = CHOICE_WEAPON1;
    else if (uiInfo.weaponChoices[CHOICE_WEAPON2].weapon == -1) c = CHOICE_WEAPON2;
    else return;
  }

  weaponChoice_t& choice = uiInfo.weaponChoices[c];
  choice.weapon = static_cast<int16_t>(weapon);
  choice.ammoIndex = ammoIndex;
  Y_strncpyz(choice.itemName, listItem, sizeof(choice.itemName));
  const itemDef_t* litItem = Menu_FindItemByName(menu, lit);
  const itemDef_t* unlitItem = Menu_FindItemByName(menu, unlit);
  choice.litIcon = litItem ? litItem->window.background : 0;
  choice.unlitIcon = unlitItem ? unlitItem->window.background : 0;
  // The item whose script is running is the button that was clicked; it is kept so that
  // ReleaseChoice can restore its text.
  choice.button = DC->runningItem;
  if (choice.button) choice.button->descText = "@MENUS_CLICKREMOVE";

  for (const char* name : {kChoiceIcons[c], kChoiceButtons[c]}) {
    if (itemDef_t* item = Menu_FindItemByName(menu, name)) {
      item->window.flags |= WINDOW_VISIBLE;
      item->window.background = choice.unlitIcon;
    }
  }
  if (itemDef_t* item = Menu_FindItemByName(menu, listItem)) {
    std::memcpy(item->window.foreColor, kChosen[c], sizeof(vec4_t));
    item->window.flags |= WINDOW_FORECOLORSET;
  }
  if (playerState_t* ps = UI_PlayerState()) {
    if (WeaponInRange(weapon)) ps->stats[STAT_WEAPONS] |= 1 << weapon;
    // The amount replaces the ammunition held for this index and is not added to it.
    if (AmmoInRange(ammoIndex)) ps->ammo[ammoIndex] = amount;
  }
  if (sound) DC->startLocalSound(DC->registerSound(sound, qfalse), 1);
  UI_WeaponsSelectionsComplete();
}

void UI_RemoveWeaponSelection(int choice) {
  menuDef_t* menu = Menu_GetFocused();
  // Scripts number the weapons 1 and 2; ReleaseChoice wants the slot index, one lower.
  if (!menu || (choice != 1 && choice != 2)) return;
  ReleaseChoice(menu, choice - 1);
}

void UI_RemoveThrowWeaponSelection() {
  menuDef_t* menu = Menu_GetFocused();
  // An empty slot returns early, so no deselect sound is played.
  if (!menu || uiInfo.weaponChoices[CHOICE_THROWABLE].weapon == -1) return;
  ReleaseChoice(menu, CHOICE_THROWABLE);
}
