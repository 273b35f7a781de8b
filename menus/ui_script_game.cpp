// The game's menu script commands: the words the menu library does not know, run by
// UI_RunMenuScript. Starting, loading and saving games, controls and mods, the data pad, the
// character and saber choice, the force and weapon screens and a few console shortcuts.
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "menus/ui_local.h"
#include "sound/sound.h"

namespace {

using Args = const char**;

// Runs one script command per call: UI_RunMenuScript reads a word, finds it in gameCommands and
// hands the same cursor to the handler, which reads its own arguments from it. The handlers share
// console variables, uiInfo and the player state, and Player() can be null, so each use of it is
// tested first. Menu changes take effect at once, while text passed to Append waits in the console
// buffer and runs after the handler has returned.
playerState_t* Player() { return UI_PlayerState(); }

// Lets the engine write into a zero-filled string, then cuts the string at the first null, so that
// its length is that of the text and not of the buffer.
std::string CvarString(const char* name, int size = MAX_QPATH) {
  std::string value(size, '\0');
  DC->getCvarString(name, value.data(), size);
  value.resize(std::strlen(value.c_str()));
  return value;
}
int CvarInt(const char* name) { return UI_FloatToInt(DC->getCvarValue(name)); }
// Queued commands run in the order they were added, and each text needs its own newline or
// semicolon to stay apart from the next one.
void Append(const char* text) { DC->executeText(EXEC_APPEND, text); }
void SetCatcher(int bits) { ui.Key_SetCatcher(bits); }

// The next argument word, or null when the script has none left.
const char* Arg(Args cursor) {
  const char* word;
  return String_Parse(cursor, &word) ? word : nullptr;
}

// ---- Game, controls and general -----------------------------------------------------------------

void ResetDefaults(Args) {
  // Controls_SetDefaults runs at once, whereas the three queued commands run later, in this order.
  // vid_restart comes last so that the renderer starts with the values the other two have left.
  Append("cvar_restart\n");
  Controls_SetDefaults();
  Append("exec default.cfg\n");
  Append("vid_restart\n");
}

// Rebuilds the mod list from a packed buffer of string pairs, a folder and then its description,
// each ended by a null. For the folder "duel" and the description "Arena", p moves from offset 0
// to 5 and then to 11, where the next folder starts.
void LoadMods(Args) {
  // Starting from zero makes a second load replace the list instead of adding to it.
  uiInfo.modCount = 0;
  char list[2048];
  const int count = ui.FS_GetFileList("$modlist", "", list, sizeof(list));
  const char* p = list;
  const char* end = list + sizeof(list);
  for (int i = 0; i < count && uiInfo.modCount < MAX_MODS && p < end; i++) {
    const char* dir = p;
    p += strnlen(p, end - p) + 1;
    // A folder whose description would lie beyond the buffer is dropped, so an entry always has
    // both strings.
    if (p >= end) break;
    const char* descr = p;
    p += strnlen(p, end - p) + 1;
    modInfo_t& mod = uiInfo.modList[uiInfo.modCount++];
    // The buffer is local to this call, so the entries must not point into it.
    mod.modName = String_Alloc(dir);
    mod.modDescr = String_Alloc(descr);
  }
}

void RunMod(Args) {
  const int i = uiInfo.modIndex;
  // An index outside the loaded list or an entry without a folder name leaves the running game as
  // it is.
  if (i < 0 || i >= uiInfo.modCount || !uiInfo.modList[i].modName || !uiInfo.modList[i].modName[0]) return;
  // fs_game has to be set before the file system restarts, since the restart reads it to pick the
  // folder to search. The renderer restart is queued after that and so loads its files from the
  // mod.
  DC->setCvar("fs_game", uiInfo.modList[i].modName);
  FS_Restart();
  Append("vid_restart;");
}

void Controls(Args) {
  DC->setCvar("cl_paused", "1");
  SetCatcher(CATCHER_MENUS);
  // The old menus must be closed before the new one is activated, or this call would close that
  // one too.
  Menus_CloseAll();
  Menus_ActivateByName("setup_menu2");
}

void Leave(Args) {
  // The disconnect is only queued here, so the key catcher and the menus change before it runs.
  Append("disconnect\n");
  SetCatcher(CATCHER_MENUS);
  Menus_CloseAll();
}

void CheckVid1Data(Args cursor) {
  const char* menu = Arg(cursor);
  // The second word is read only if there was a first one, and nothing is checked unless both are
  // there.
  const char* warning = menu ? Arg(cursor) : nullptr;
  if (warning) UI_CheckVid1Data(menu, warning);
}

void StartMap(Args cursor) {
  const char* map = Arg(cursor);
  // Without a map name the menus stay open and no transition is queued.
  if (!map) return;
  Menus_CloseAll();
  Append(va("maptransition %s\n", map));
}

// Gives the input back to the game. Callers activate their next menu after this, because it closes
// every open one.
void LeaveMenusForGame() {
  // Only the menu bit is removed, so another catcher, such as the console, keeps the keys.
  SetCatcher(ui.Key_GetCatcher() & ~CATCHER_MENUS);
  // Keys held down while the menu was open would otherwise still count as pressed in the game.
  ui.Key_ClearStates();
  DC->setCvar("cl_paused", "0");
  Menus_CloseAll();
}

void CloseInGame(Args) {
  LeaveMenusForGame();
  if (CvarInt("ui_missionfailed") == 1) {
    Menus_ActivateByName("missionfailed_menu");
    // LeaveMenusForGame has just removed the menu bit, so the failure menu needs it set again to
    // receive keys.
    SetCatcher(CATCHER_MENUS);
  } else {
    Menus_ActivateByName("mainhud");
  }
}

void CloseDatapad(Args) {
  LeaveMenusForGame();
  Menus_ActivateByName("mainhud");
  for (const char* name : {"cg_updatedDataPadForcePower1", "cg_updatedDataPadForcePower2",
                           "cg_updatedDataPadForcePower3", "cg_updatedDataPadObjective"}) {
    DC->setCvar(name, "0");
  }
}

void CloseSaberMenu(Args) {
  // Any value but 0 in saber_menu makes the command do nothing, so the saber menu stays open.
  if (CvarInt("saber_menu") != 0) return;
  Menus_CloseByName("saberMenu");
  Menus_OpenByName("characterMenu");
}

void ClearMouseOver(Args cursor) {
  const char* name = Arg(cursor);
  // The name is looked up in the focused menu only. A missing name or an unknown item is ignored.
  if (itemDef_t* item = name ? Menu_FindItemByName(Menu_GetFocused(), name) : nullptr) {
    // Only the flag is dropped; no script of the item is run here.
    item->window.flags &= ~WINDOW_MOUSEOVER;
  }
}

// ---- Data pad moves ----------------------------------------------------------------------------

void ResetMovesDesc(Args) {
  itemDef_t* item = Menu_FindItemByName(Menu_GetFocused(), "item_desc");
  if (!item) return;
  // The list keeps a scroll position and a cursor of its own beside the item's cursor, so both
  // places have to go back to the first row.
  if (listBoxDef_t* list = Item_ListBox(item)) list->startPos = list->cursorPos = 0;
  item->cursorPos = 0;
}

void ResetMovesList(Args) {
  // The menu is found by name and not by focus, so this works whichever menu is in front.
  if (itemDef_t* item = Menu_FindItemByName(Menus_FindByName("datapadMovesMenu"), "character")) {
    UI_SaberAttachToChar(item);
  }
  DC->setCvar("ui_move_desc", " ");
}

// Dresses the data pad figure as the player's character. The variables and the title index are
// refreshed even if the figure is not found; the animation, the skin and the saber need the item.
void SetMoveCharacter(Args) {
  UI_GetCharacterCvars();
  UI_GetSaberCvars();
  uiInfo.movesTitleIndex = 0;
  itemDef_t* item = UI_DatapadCharacter();
  if (!item) return;
  DC->movesBaseAnim = datapadMoveTitleBaseAnims[0];
  ItemParse_model_t2anim_go(item, DC->movesBaseAnim);
  DC->moveAnimTime = 0;
  const modelDef_t* model = Item_Model(item);
  // The animation number is read from the model after ItemParse_model_t2anim_go has been given the
  // new name, so these two steps must keep their order.
  if (CTholk2Info* first = DC->t2GetModel(item->tholk2, 0)) DC->t2SetAnim(first, "model_root", model->t2anim, qtrue);
  char skin[MAX_QPATH];
  // Builds the folder and three skin parts with bars between them. Model "jedi" with "head_a1",
  // "torso_b1" and "lower_c1" gives models/players/jedi/|head_a1|torso_b1|lower_c1, and a text
  // longer than the buffer is cut.
  Com_sprintf(skin, sizeof(skin), "models/players/%s/|%s|%s|%s", CvarString("g_char_model").c_str(),
              CvarString("g_char_skin_head").c_str(), CvarString("g_char_skin_torso").c_str(),
              CvarString("g_char_skin_legs").c_str());
  ItemParse_model_t2skin_go(item, skin);
  UI_SaberAttachToChar(item);
}

// ---- Character and sabers ----------------------------------------------------------------------

void SaberType(Args) {
  const std::string type = CvarString("ui_saber_type");
  // A single saber or a staff leaves no second hilt, so its variable is emptied; another type,
  // such as "dual", keeps it.
  if (Y_stricmp(type.c_str(), "single") == 0 || Y_stricmp(type.c_str(), "staff") == 0) DC->setCvar("ui_saber2", "");
}

void UpdateCharCvars(Args) {
  const std::string model = CvarString("ui_char_model");
  fileHandle_t f = 0;
  const int length = ui.FS_FOpenFile(va("models/players/%s/sounds.cfg", model.c_str()), &f, FS_READ);
  // The handle and not the length decides whether the file exists, so an empty file still takes
  // this branch and sets an empty "snd".
  if (f) {
    char text[2048];
    // At most 2047 bytes are read, which leaves room for the closing null.
    const int n = ui.FS_Read(text, length < static_cast<int>(sizeof(text)) - 1 ? length : sizeof(text) - 1, f);
    ui.FS_FCloseFile(f);
    text[n > 0 ? n : 0] = 0;
    // An "f" at the end of the last line marks the model female.
    bool female = false;
    // Walks back from the end to the last newline. For "kyle", a newline and "f", the "f" is
    // cleared and the walk stops at the newline; the cut below then leaves "kyle" for "snd", and
    // "sex" becomes "f".
    for (int i = static_cast<int>(std::strlen(text)) - 1; i >= 0 && text[i] != '\n'; i--) {
      if (text[i] == 'f') {
        female = true;
        text[i] = 0;
      }
    }
    text[std::strcspn(text, "\n\r")] = 0;
    DC->setCvar("snd", text);
    DC->setCvar("sex", female ? "f" : "m");
  } else {
    // A model without the file gets the default values back instead of keeping those of the model
    // chosen before.
    ui.Cvar_Reset("snd");
    ui.Cvar_Reset("sex");
  }
  // Runs in both cases, after "snd" and "sex" have their new values.
  UI_PutCharacterCvars();
}

void ResetSaberCvarDefaults(Args) {
  // The reset covers the game's variables and the menu's copies together, so the two agree
  // afterwards. It is skipped unless saber_menu is 0.
  if (CvarInt("saber_menu") != 0) return;
  DC->setCvar("g_saber_type", "single");
  DC->setCvar("g_saber", "single_1");
  DC->setCvar("g_saber2", "");
  DC->setCvar("ui_saber_type", "single");
  DC->setCvar("ui_saber", "single_1");
  DC->setCvar("ui_saber2", "");
}

void UpdateFightingStyleChoices(Args) {
  const std::string type = CvarString("ui_saber_type");
  // The second value is a choice number that UpdateFightingStyle later turns into a style, not the
  // style itself.
  auto set = [](const char* allowed, const char* newStyle) {
    DC->setCvar("ui_fightingstylesallowed", allowed);
    DC->setCvar("ui_newfightingstyle", newStyle);
  };
  // Staff and dual have one fixed choice each, 4 and 3, which become styles 7 and 6. They return
  // early and leave ui_currentfightingstyle alone.
  if (Y_stricmp(type.c_str(), "staff") == 0) return set("0", "4");
  if (Y_stricmp(type.c_str(), "dual") == 0) return set("0", "3");
  playerState_t* ps = Player();
  if (!ps) {
    DC->setCvar("ui_currentfightingstyle", "1");
    return set("0", "1");
  }
  // Bit n stands for style n, so the masks 2, 4 and 8 are styles 1, 2 and 3.
  const bool fast = ps->saberStylesKnown & 2, medium = ps->saberStylesKnown & 4, strong = ps->saberStylesKnown & 8;
  // The pair must be tested before fast alone. Known styles 6 mean fast and medium, so choice 2 is
  // offered, which is style 3; accepting it turns 6 into 14. Unless all three are known, the offer
  // is a style the player lacks.
  if (fast && medium) set("6", "2");
  else if (fast) set("1", "1");
  else if (medium && strong) set("4", "0");
  else if (medium) set("2", "0");
  else if (strong) set("3", "1");
  else {
    DC->setCvar("ui_currentfightingstyle", "1");
    return set("0", "0");
  }
  // The menu counts these styles from 0: style 1 becomes "0", style 3 becomes "2" and anything
  // else "1".
  DC->setCvar("ui_currentfightingstyle", ps->saberStyle == 1 ? "0" : ps->saberStyle == 3 ? "2" : "1");
}

void UpdateFightingStyle(Args) {
  const int choice = CvarInt("ui_newfightingstyle");
  // Choices 1 to 4 stand for styles 2, 3, 6 and 7. Any other number, 0 included, gives style 1.
  const int style = choice == 1 ? 2 : choice == 2 ? 3 : choice == 3 ? 6 : choice == 4 ? 7 : 1;
  // With a player the style is added to those already known, so choice 3 sets bit 6, which is 64.
  // Without one, the plain style number is kept in a variable.
  if (playerState_t* ps = Player()) ps->saberStylesKnown |= 1 << style;
  else DC->setCvar("g_fighting_style", va("%d", style));
}

// ---- Force powers and weapons ------------------------------------------------------------------

void WithPowerName(Args cursor, void (*fn)(const char*)) {
  // Without a word fn is not called, so it never receives null.
  if (const char* name = Arg(cursor)) fn(name);
}

void ForceHelpActive(Args) {
  if (CvarInt("tier_storyinfo") == 1) Menus_ActivateByName("ingameForceHelp");
}

void RecordForceLevels(Args) {
  std::string text;
  // Each level is written with a space before it, so levels 1, 0 and 3 give a text that starts
  // with a space and reads "1 0 3".
  for (int level : uiInfo.forcePowerLevel) text += va(" %i", level);
  DC->setCvar("demo_playerfplvl", text.c_str());
}

void RecordWeapons(Args) {
  // Weapons 1 and 2 are always recorded, as 6 is their two bits. A chosen weapon 4 adds 16 and
  // makes it 22.
  int bits = 6;
  for (const weaponChoice_t& choice : uiInfo.weaponChoices) {
    // An empty choice holds -1 and must not reach the shift; the upper limit keeps the bit out of
    // the sign.
    if (choice.weapon >= 0 && choice.weapon < 31) bits |= 1 << choice.weapon;
  }
  DC->setCvar("demo_playerwpns", va("%i", bits));
}

void WeaponHelpActive(Args) {
  menuDef_t* menu = Menu_GetFocused();
  if (!menu) return;
  const bool help = CvarInt("tier_storyinfo") == 1;
  // The two calls take opposite values, so either the button or the instructions show, but not
  // both.
  UI_SetItemVisible(menu, "weapon_button", help ? qfalse : qtrue);
  UI_SetItemVisible(menu, "inst_stuff", help ? qtrue : qfalse);
}

void InitWeaponSelect(Args) {
  if (menuDef_t* menu = Menu_GetFocused()) {
    if (itemDef_t* begin = Menu_GetMatchingItemByNumber(menu, CvarInt("weapon_menu"), "beginmission"))
      begin->window.flags |= WINDOW_INACTIVE;
  }
  // The value -1 marks a choice as empty, which RecordWeapons relies on. It is set even when no
  // menu has the focus.
  for (weaponChoice_t& choice : uiInfo.weaponChoices) choice.weapon = -1;
}

void ClearWeapons(Args) {
  if (playerState_t* ps = Player()) {
    // The owned bits and the weapon in hand are cleared together, so the player does not go on
    // holding a weapon no longer owned.
    ps->stats[STAT_WEAPONS] = 0;
    ps->weapon = 0;
  }
}

void LoadMissionSelectMenu(Args cursor) {
  const char* cvar = Arg(cursor);
  if (!cvar) return;
  const int v = CvarInt(cvar);
  // Values 1 to 4, 7 to 9 and 12 to 14 belong to tiers 1, 2 and 3. A value of 8 loads
  // ui/tier2.txt, while 5 lies in a gap, gives 0 and loads nothing.
  const int tier = v >= 1 && v <= 4 ? 1 : v >= 7 && v <= 9 ? 2 : v >= 12 && v <= 14 ? 3 : 0;
  if (!tier) return;
  UI_LoadMenus(va("ui/tier%d.txt", tier), qfalse);
  // Follows the load, so that the menu just read is not left open.
  Menus_CloseByName(va("ingameMissionSelect%d", tier));
}

void CalcForceStatus(Args) {
  playerState_t* ps = Player();
  if (!ps) return;
  const int* l = ps->forcePowerLevel;
  // Just these eight powers count towards a side; levels in other powers do not move the ratio.
  const float light = static_cast<float>(l[FP_HEAL] + l[FP_TELEPATHY] + l[FP_PROTECT] + l[FP_ABSORB]);
  const float dark = static_cast<float>(l[FP_GRIP] + l[FP_LIGHTNING] + l[FP_RAGE] + l[FP_DRAIN]);
  // Without a light or a dark level the player stands in the middle.
  const float ratio = light + dark > 0 ? light / (dark + light) : 0.5f;
  static const char* const bands[5] = {"vl", "sl", "nt", "sd", "vd"};
  // Light 6 and dark 2 give 0.75 and so band 1, "sl". A ratio of exactly 0.9 is still band 0, but
  // exactly 0.6 already falls into band 2.
  const int band = ratio >= 0.9f ? 0 : ratio > 0.6f ? 1 : ratio > 0.4f ? 2 : ratio > 0.1f ? 3 : 4;
  // Of the 101 possible remainders 51 pick voice 0 and 50 pick voice 1, so the two are nearly
  // even.
  const int voice = std::rand() % 101 > 49 ? 0 : 1;
  // The text and the sound use the same band and voice, so they match: band 1 with voice 0 is
  // "sld".
  DC->setCvar("ui_forcestatus", va("%s%c", bands[band], voice == 0 ? 'd' : 'm'));
  DC->startLocalSound(DC->registerSound(forceStatusVoices[voice][band], qfalse), 3);
}

// A number argument within 0..max, else -1.
int NumberArg(Args cursor, int max) {
  int n;
  if (!Int_Parse(cursor, &n) || n < 0 || n > max) return -1;
  return n;
}

void GiveWeapon(Args cursor) {
  // The number is read before the player is looked up, so the script moves past it even without a
  // player. The limit of 28 keeps the shift below within an int.
  const int w = NumberArg(cursor, 28);
  if (playerState_t* ps = Player(); ps && w >= 0) ps->stats[STAT_WEAPONS] |= 1 << w;
}

void EquipWeapon(Args cursor) {
  const int w = NumberArg(cursor, 28);
  // Only the weapon in hand changes; the owned bits are neither checked nor set, which is the work
  // of giveweapon.
  if (playerState_t* ps = Player(); ps && w >= 0) ps->weapon = w;
}

void RemoveWeaponSelection(Args cursor) {
  int choice;
  if (Int_Parse(cursor, &choice)) UI_RemoveWeaponSelection(choice);
}

void ThrowSelectionIcon(bool lit) {
  if (itemDef_t* item = Menu_FindItemByName(Menu_GetFocused(), "chosenthrowweapon_icon")) {
    const weaponChoice_t& choice = uiInfo.weaponChoices[CHOICE_THROWABLE];
    item->window.background = lit ? choice.litIcon : choice.unlitIcon;
  }
}

void WeaponSelectionIcon(Args cursor, bool lit) {
  int n;
  // Scripts count the weapon slots from 1 and the choices count from 0, so slot 2 uses
  // chosenweapon2_icon and weaponChoices[1]. Other numbers are ignored.
  if (!Int_Parse(cursor, &n) || (n != 1 && n != 2)) return;
  if (itemDef_t* item = Menu_FindItemByName(Menu_GetFocused(), n == 1 ? "chosenweapon1_icon" : "chosenweapon2_icon")) {
    const weaponChoice_t& choice = uiInfo.weaponChoices[n - 1];
    item->window.background = lit ? choice.litIcon : choice.unlitIcon;
  }
}

void ClearInventory(Args) {
  if (playerState_t* ps = Player()) {
    for (int& count : ps->inventory) count = 0;
  }
}

void GiveInventory(Args cursor) {
  const int index = NumberArg(cursor, MAX_INVENTORY - 1);
  int amount;
  // The amount is read before the index is judged, so a number out of range still uses up both
  // words.
  if (!Int_Parse(cursor, &amount) || index < 0) return;
  // The amount replaces the old count and is not added to it.
  if (playerState_t* ps = Player()) ps->inventory[index] = amount;
}

void Update(Args cursor) {
  if (const char* name = Arg(cursor)) UI_Update(name);
  else Com_Printf("update missing cmd\n");
}

void DecrementForcePowerLevel(Args) {
  // The row comes from a variable that savegames and the console can set.
  const int row = CvarInt("ui_forcepower_inc");
  playerState_t* ps = Player();
  if (!ps || row < 0 || row >= NUM_FORCE_POWER_ROWS) return;
  // The row is a position in the menu and not a power number, so powerEnums has to translate it.
  // The reference lets the decrement change the player state directly.
  int& level = ps->forcePowerLevel[powerEnums[row].power];
  if (level > 0) level--;
}

void ResetCharacterListBoxes(Args) {
  menuDef_t* menu = Menus_FindByName("characterMenu");
  for (const char* name : {"headlistbox", "torsolistbox", "lowerlistbox", "colorbox"}) {
    if (itemDef_t* item = Menu_FindItemByName(menu, name)) {
      if (listBoxDef_t* list = Item_ListBox(item)) list->cursorPos = 0;
      item->cursorPos = 0;
    }
  }
}

// Ties a script word to its handler. Short commands use lambdas that capture nothing, since only
// those convert to this plain function pointer.
struct GameCommand {
  const char* name;
  void (*run)(Args cursor);
};

// The search stops at the first match, so a word entered twice would never reach its second entry.
// Entries with an empty body make their words known, which keeps them from being reported as
// unknown.
const GameCommand gameCommands[] = {
    {"resetdefaults", ResetDefaults},
    {"saveControls", [](Args) { Controls_SetConfig(); }},
    {"loadControls", [](Args) { Controls_GetConfig(); }},
    {"clearError", [](Args) { DC->setCvar("com_errorMessage", ""); }},
    {"ReadSaveDirectory", [](Args) { s_savegame.saveCount = -1; }},
    {"loadAuto", [](Args) {
       Menus_CloseAll();
       Append("load auto\n");
     }},
    {"loadgame", [](Args) { UI_LoadSelectedGame(); }},
    {"deletegame", [](Args) { UI_DeleteSelectedGame(); }},
    {"savegame", [](Args) { UI_SaveNewGame(); }},
    {"LoadMods", LoadMods},
    {"RunMod", RunMod},
    {"Quit", [](Args) { DC->executeText(EXEC_NOW, "quit"); }},
    {"Controls", Controls},
    {"Leave", Leave},
    {"getvideosetup", [](Args) { UI_GetVideoSetup(); }},
    {"updatevideosetup", [](Args) { UI_UpdateVideoSetup(); }},
    {"nextDataPadForcePower", [](Args) { Append("dpforcenext\n"); }},
    {"prevDataPadForcePower", [](Args) { Append("dpforceprev\n"); }},
    {"nextDataPadWeapon", [](Args) { Append("dpweapnext\n"); }},
    {"prevDataPadWeapon", [](Args) { Append("dpweapprev\n"); }},
    {"nextDataPadInventory", [](Args) { Append("dpinvnext\n"); }},
    {"prevDataPadInventory", [](Args) { Append("dpinvprev\n"); }},
    {"checkvid1data", CheckVid1Data},
    {"startgame", [](Args) {
       Menus_CloseAll();
       Append("map orlin1\n");
     }},
    {"startmap", StartMap},
    {"closeingame", CloseInGame},
    {"closedatapad", CloseDatapad},
    {"closesabermenu", CloseSaberMenu},
    {"clearmouseover", ClearMouseOver},
    {"setMovesListDefault", [](Args) { uiInfo.movesTitleIndex = 2; }},
    {"resetMovesDesc", ResetMovesDesc},
    {"resetMovesList", ResetMovesList},
    {"setMoveCharacter", SetMoveCharacter},
    {"glCustom", [](Args) { DC->setCvar("ui_r_glCustom", "4"); }},
    {"character", [](Args) { UI_UpdateCharacter(qfalse); }},
    {"characterchanged", [](Args) { UI_UpdateCharacter(qtrue); }},
    {"char_skin", [](Args) { UI_UpdateCharacterSkin(); }},
    {"saber_type", SaberType},
    {"saber_hilt", [](Args) { UI_UpdateSaberHilt(qfalse); }},
    {"saber2_hilt", [](Args) { UI_UpdateSaberHilt(qtrue); }},
    {"saber_color", [](Args) {}},
    {"saber2_color", [](Args) {}},
    {"updatecharcvars", UpdateCharCvars},
    {"getcharcvars", [](Args) { UI_GetCharacterCvars(); }},
    {"updatesabercvars", [](Args) { UI_PutSaberCvars(); }},
    {"getsabercvars", [](Args) { UI_GetSaberCvars(); }},
    {"resetsabercvardefaults", ResetSaberCvarDefaults},
    {"updatefightingstylechoices", UpdateFightingStyleChoices},
    {"initallocforcepower", [](Args c) { WithPowerName(c, UI_InitAllocForcePower); }},
    {"affectforcepowerlevel", [](Args c) { WithPowerName(c, UI_AffectForcePowerLevel); }},
    {"decrementcurrentforcepower", [](Args) { UI_DecrementCurrentForcePower(); }},
    {"shutdownforcehelp", [](Args) { UI_ShutdownForceHelp(); }},
    {"forcehelpactive", ForceHelpActive},
    {"demosetforcelevels", [](Args) { UI_DemoSetForceLevels(); }},
    {"recordforcelevels", RecordForceLevels},
    {"recordweapons", RecordWeapons},
    {"showforceleveldesc", [](Args c) { WithPowerName(c, UI_ShowForceLevelDesc); }},
    {"resetforcelevels", [](Args) { UI_ResetForceLevels(); }},
    {"weaponhelpactive", WeaponHelpActive},
    {"initweaponselect", InitWeaponSelect},
    {"clearweapons", ClearWeapons},
    {"stopgamesounds", [](Args) { S_StopSounds(); }},
    {"loadmissionselectmenu", LoadMissionSelectMenu},
    {"calcforcestatus", CalcForceStatus},
    {"giveweapon", GiveWeapon},
    {"equipweapon", EquipWeapon},
    {"addweaponselection", [](Args c) { UI_AddWeaponSelection(c, CHOICE_WEAPON1); }},
    {"addthrowweaponselection", [](Args c) { UI_AddWeaponSelection(c, CHOICE_THROWABLE); }},
    {"removeweaponselection", RemoveWeaponSelection},
    {"removethrowweaponselection", [](Args) { UI_RemoveThrowWeaponSelection(); }},
    {"normalthrowselection", [](Args) { ThrowSelectionIcon(false); }},
    {"highlightthrowselection", [](Args) { ThrowSelectionIcon(true); }},
    {"normalweaponselection", [](Args c) { WeaponSelectionIcon(c, false); }},
    {"highlightweaponselection", [](Args c) { WeaponSelectionIcon(c, true); }},
    {"clearinventory", ClearInventory},
    {"giveinventory", GiveInventory},
    {"updatefightingstyle", UpdateFightingStyle},
    {"update", Update},
    {"load_quick", [](Args) { Append("load quick\n"); }},
    {"load_auto", [](Args) { Append("load *respawn\n"); }},
    {"decrementforcepowerlevel", DecrementForcePowerLevel},
    {"getmousepitch", [](Args) { DC->setCvar("ui_mousePitch", DC->getCvarValue("m_pitch") >= 0 ? "0" : "1"); }},
    {"resetcharacterlistboxes", ResetCharacterListBoxes},
    {"LaunchMP", [](Args) {}},
};
// Adding or removing a command means changing this number too, or the build stops.
static_assert(sizeof(gameCommands) / sizeof(gameCommands[0]) == 84);

}  // namespace

// Returns qtrue on every path, for an empty script and an unknown word as well, so the result does
// not tell whether a command ran.
qboolean UI_RunMenuScript(const char** cursor) {
  const char* word;
  if (!String_Parse(cursor, &word)) return qtrue;
  for (const GameCommand& command : gameCommands) {
    // Case is ignored, so "loadmods" also finds "LoadMods".
    if (Y_stricmp(word, command.name) == 0) {
      command.run(cursor);
      return qtrue;
    }
  }
  // Only the command word has been read by now; arguments that follow an unknown word are still on
  // the cursor.
  Com_Printf("unknown UI script %s\n", word);
  return qtrue;
}
