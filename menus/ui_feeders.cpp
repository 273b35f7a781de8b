// The game's list feeders: savegames, mods, player models with their skins and colours, the data
// pad's move pages and moves (which play on the pad's character), and the languages; with the
// move tables of the data pad.
#include <cstdlib>

#include "menus/ui_local.h"

// Answers list boxes about the game's rows: a feeder number picks the list, and the count, text,
// image and selection calls each walk a chain of feeder tests. Skins and colours depend on the
// model at DC->playerModelIndex, and moves on uiInfo.movesTitleIndex, so choosing a model or a
// page changes what the dependent lists return. Choosing a page or a move also starts an animation
// on the data pad's character, and a move may add a sound and a description. The tables here are
// the rows of feeders 21 and 22 and share one page order.
const char* const datapadMoveTitleData[MD_MOVE_TITLE_MAX] = {
    "@MENUS_ACROBATICS", "@MENUS_SINGLE_FAST", "@MENUS_SINGLE_MEDIUM",
    "@MENUS_SINGLE_STRONG", "@MENUS_DUAL_SABERS", "@MENUS_SABER_STAFF",
};

// Goes by the same page index as the titles; SelectMovePage keeps the entry in DC->movesBaseAnim
// and starts it on the character.
const char* const datapadMoveTitleBaseAnims[MD_MOVE_TITLE_MAX] = {
    "BOTH_RUN1", "BOTH_SABERFAST_STANCE", "BOTH_STAND2", "BOTH_SABERSLOW_STANCE", "BOTH_SABERDUAL_STANCE",
    "BOTH_SABERSTAFF_STANCE",
};

// The key is turned into text and joined to its neighbours: MOVE(ROLL, "BOTH_ROLL_F", 2) gives
// "@MENUS_ROLL", "@MENUS_ROLL_DESC", "BOTH_ROLL_F" and 2. The number picks the sound in
// SelectMove.
#define MOVE(key, anim, sound) {"@MENUS_" #key, "@MENUS_" #key "_DESC", anim, sound}
// Takes the description separately because the dual-saber page uses another one than the other
// saber pages, under the same title.
#define ROLL_STAB(desc) {"@MENUS_BOTH_ROLL_STAB", desc, "BOTH_ROLL_STAB", 3}
// The three last rows the single-saber pages share.
#define SINGLE_TAIL MOVE(ATTACK_ENEMYONGROUND, "BOTH_STABDOWN", 1), MOVE(CARTWHEEL, "BOTH_ARIAL_RIGHT", 1), \
    ROLL_STAB("@MENUS_BOTH_ROLL_STAB2_DESC")

// Rows left out are zeroed, and the first null title ends a page for MoveRows, so a page must be
// filled without gaps. The first page lists 12 moves; the second has 4 of its own and 3 from the
// shared tail, so 7.
const datpadmovedata_t datapadMoveData[MD_MOVE_TITLE_MAX][MD_MOVES_MAX] = {
    {
        MOVE(FORCE_JUMP1, "BOTH_FORCEJUMP1", 1),
        MOVE(FORCE_FLIP, "BOTH_FLIP_F", 1),
        MOVE(ROLL, "BOTH_ROLL_F", 2),
        MOVE(BACKFLIP_OFF_WALL, "BOTH_WALL_FLIP_BACK1", 1),
        MOVE(SIDEFLIP_OFF_WALL, "BOTH_WALL_FLIP_RIGHT", 1),
        MOVE(WALL_RUN, "BOTH_WALL_RUN_RIGHT", 1),
        MOVE(LONG_JUMP, "BOTH_FORCELONGLEAP_START", 1),
        MOVE(WALL_GRAB_JUMP, "BOTH_FORCEWALLREBOUND_FORWARD", 1),
        MOVE(RUN_UP_WALL_BACKFLIP, "BOTH_FORCEWALLRUNFLIP_START", 1),
        MOVE(JUMPUP_FROM_KNOCKDOWN, "BOTH_KNOCKDOWN3", 0),
        MOVE(JUMPKICK_FROM_KNOCKDOWN, "BOTH_KNOCKDOWN2", 0),
        MOVE(ROLL_FROM_KNOCKDOWN, "BOTH_KNOCKDOWN1", 0),
    },
    {
        MOVE(STAB_BACK, "BOTH_A2_STABBACK1", 3),
        MOVE(LUNGE_ATTACK, "BOTH_LUNGE2_B__T_", 3),
        MOVE(FORCE_PULL_IMPALE, "BOTH_PULL_IMPALE_STAB", 3),
        MOVE(FAST_ATTACK_KATA, "BOTH_A1_SPECIAL", 3),
        SINGLE_TAIL,
    },
    {
        MOVE(SLASH_BACK, "BOTH_ATTACK_BACK", 3),
        MOVE(FLIP_ATTACK, "BOTH_JUMPFLIPSLASHDOWN1", 1),
        MOVE(FORCE_PULL_SLASH, "BOTH_PULL_IMPALE_SWING", 3),
        MOVE(MEDIUM_ATTACK_KATA, "BOTH_A2_SPECIAL", 3),
        SINGLE_TAIL,
    },
    {
        MOVE(SLASH_BACK, "BOTH_ATTACK_BACK", 3),
        MOVE(JUMP_ATTACK, "BOTH_FORCELEAP2_T__B_", 1),
        MOVE(FORCE_PULL_SLASH, "BOTH_PULL_IMPALE_SWING", 3),
        MOVE(STRONG_ATTACK_KATA, "BOTH_A3_SPECIAL", 3),
        SINGLE_TAIL,
    },
    {
        MOVE(SLASH_BACK, "BOTH_ATTACK_BACK", 3),
        MOVE(FLIP_FORWARD_ATTACK, "BOTH_JUMPATTACK6", 1),
        MOVE(DUAL_SABERS_TWIRL, "BOTH_SPINATTACK6", 3),
        MOVE(ATTACK_ENEMYONGROUND, "BOTH_STABDOWN_DUAL", 1),
        MOVE(DUAL_SABER_BARRIER, "BOTH_A6_SABERPROTECT", 3),
        MOVE(DUAL_STAB_FRONT_BACK, "BOTH_A6_FB", 3),
        MOVE(DUAL_STAB_LEFT_RIGHT, "BOTH_A6_LR", 3),
        MOVE(CARTWHEEL, "BOTH_ARIAL_RIGHT", 1),
        ROLL_STAB("@MENUS_BOTH_ROLL_STAB_DESC"),
    },
    {
        MOVE(STAB_BACK, "BOTH_A2_STABBACK1", 3),
        MOVE(BACK_FLIP_ATTACK, "BOTH_JUMPATTACK7", 1),
        MOVE(SABER_STAFF_TWIRL, "BOTH_SPINATTACK7", 3),
        MOVE(ATTACK_ENEMYONGROUND, "BOTH_STABDOWN_STAFF", 1),
        MOVE(SPINNING_KATA, "BOTH_A7_SOULCAL", 3),
        MOVE(KICK1, "BOTH_A7_KICK_F", 1),
        MOVE(JUMP_KICK, "BOTH_A7_KICK_F_AIR", 1),
        MOVE(SPLIT_KICK, "BOTH_A7_KICK_RL", 1),
        MOVE(SPIN_KICK, "BOTH_A7_KICK_S", 1),
        MOVE(FLIP_KICK, "BOTH_A7_KICK_BF", 1),
        MOVE(BUTTERFLY_ATTACK, "BOTH_BUTTERFLY_FR1", 3),
        ROLL_STAB("@MENUS_BOTH_ROLL_STAB2_DESC"),
    },
};
#undef SINGLE_TAIL
#undef ROLL_STAB
#undef MOVE

namespace {

// Feeders arrive as floats; small whole numbers convert exactly, so comparing with == is
// dependable here.
bool Is(float feeder, int number) { return feeder == static_cast<float>(number); }

// A page out of range has no rows, so a caller that tests its row against this count needs no page
// test of its own. The size test comes first in the loop, so a completely full page needs no empty
// row to end it.
int MoveRows(int page) {
  if (page < 0 || page >= MD_MOVE_TITLE_MAX) return 0;
  int rows = 0;
  while (rows < MD_MOVES_MAX && datapadMoveData[page][rows].title) rows++;
  return rows;
}

// Null without a model table or with an index outside it. UI_FeederSelection stores the index as
// given, so the range is tested here at each use.
const playerModelInfo_t* SelectedModel() {
  const int i = DC->playerModelIndex;
  if (!DC->playerModels || i < 0 || i >= DC->playerModelCount || i >= MAX_PLAYERMODELS) return nullptr;
  return &DC->playerModels[i];
}

// The skins of feeders 17 to 19 and the variable a choice goes to.
bool Skins(float feeder, const char (**skins)[16], int* count, const char** cvar) {
  const playerModelInfo_t* model = SelectedModel();
  if (!model) return false;
  if (Is(feeder, FEEDER_PLAYER_HEADS)) {
    *skins = model->headSkins, *count = model->headCount, *cvar = "ui_char_skin_head";
  } else if (Is(feeder, FEEDER_PLAYER_TORSOS)) {
    *skins = model->torsoSkins, *count = model->torsoCount, *cvar = "ui_char_skin_torso";
  } else if (Is(feeder, FEEDER_PLAYER_LEGS)) {
    *skins = model->legsSkins, *count = model->legsCount, *cvar = "ui_char_skin_legs";
  } else {
    // False for other feeders lets callers use this function as the test for a skin list. The
    // outputs are then left unset and must not be read.
    return false;
  }
  // Keeps the count within the fixed skin arrays, for SkinAt and UI_FeederCount alike.
  if (*count > MAX_PLAYERSKINS) *count = MAX_PLAYERSKINS;
  return true;
}

// Null means another feeder, no selected model or a row out of range, so the callers also use it
// to tell whether a skin row is meant.
const char* SkinAt(float feeder, int index) {
  const char(*skins)[16];
  int count;
  const char* cvar;
  // Skins has to come first in the test: count has a value only once it returns true.
  if (!Skins(feeder, &skins, &count, &cvar) || index < 0 || index >= count) return nullptr;
  return skins[index];
}

qhandle_t SkinIcon(float feeder, int index) {
  const char* skin = SkinAt(feeder, index);
  if (!skin) return 0;
  // SelectedModel() can't be null here, since SkinAt found a skin in it. Model "abc" with skin
  // "head_a" gives "models/players/abc/icon_head_a.jpg".
  return DC->registerShaderNoMip(va("models/players/%s/icon_%s.jpg", SelectedModel()->modelName, skin));
}

const char* ColorAt(int index) {
  const playerModelInfo_t* model = SelectedModel();
  if (!model || index < 0 || index >= model->colorCount || index >= MAX_PLAYERCOLORS) return nullptr;
  return model->colorShaders[index];
}

// The item must have model data, which UI_DatapadCharacter checks for the callers. The name is
// handed to the item before its t2anim is read and played on the first model. With fromNow, a time
// of 5000 and a length of 1200 make moveAnimTime 6200; without it, 1200. With no first model the
// length is 0.
void StartMove(itemDef_t* item, const char* anim, bool fromNow) {
  ItemParse_model_t2anim_go(item, anim);
  CTholk2Info* first = DC->t2GetModel(item->tholk2, 0);
  const int length = first ? DC->t2SetAnim(first, "model_root", Item_Model(item)->t2anim, qtrue) : 0;
  DC->moveAnimTime = fromNow ? DC->realTime + length : length;
}

void SelectMovePage(int page) {
  if (page < 0 || page >= MD_MOVE_TITLE_MAX) return;
  // The page is kept even when no character is found, so the list of moves still follows the
  // choice.
  uiInfo.movesTitleIndex = page;
  DC->movesBaseAnim = datapadMoveTitleBaseAnims[page];
  if (itemDef_t* item = UI_DatapadCharacter()) StartMove(item, DC->movesBaseAnim, false);
}

void SelectMove(int row) {
  const int page = uiInfo.movesTitleIndex;
  // This covers a bad page too, because MoveRows then returns 0 and no row passes.
  if (row < 0 || row >= MoveRows(page)) return;
  const datpadmovedata_t& move = datapadMoveData[page][row];
  itemDef_t* item = UI_DatapadCharacter();
  if (!item || !move.anim) return;
  StartMove(item, move.anim, true);
  // Rows with sound 0, such as the knockdown moves, play silently.
  switch (move.sound) {
    case 1: DC->startLocalSound(DC->assets.datapadmoveJumpSound, 1); break;
    case 2: DC->startLocalSound(DC->assets.datapadmoveRollSound, 1); break;
    // The remainder picks an index from 0 to 5.
    case 3: DC->startLocalSound(DC->assets.datapadmoveSaberSound[std::rand() % 6], 1); break;
    default: break;
  }
  if (move.desc) DC->setCvar("ui_move_desc", move.desc);
  char skin[MAX_QPATH], model[MAX_QPATH], head[MAX_QPATH], torso[MAX_QPATH], legs[MAX_QPATH];
  DC->getCvarString("g_char_model", model, sizeof(model));
  DC->getCvarString("g_char_skin_head", head, sizeof(head));
  DC->getCvarString("g_char_skin_torso", torso, sizeof(torso));
  DC->getCvarString("g_char_skin_legs", legs, sizeof(legs));
  // The skin is built from the g_char_ variables, not the ui_char_skin_ ones that the skin lists
  // write. Model "m" with parts "h", "t" and "l" gives "models/players/m/|h|t|l".
  Com_sprintf(skin, sizeof(skin), "models/players/%s/|%s|%s|%s", model, head, torso, legs);
  ItemParse_model_t2skin_go(item, skin);
}

}  // namespace

// Looks the item up anew at each call and returns null unless it has model data, which StartMove
// reads without a test.
itemDef_t* UI_DatapadCharacter() {
  itemDef_t* item = Menu_FindItemByName(Menus_FindByName("datapadMovesMenu"), "character");
  return item && Item_Model(item) ? item : nullptr;
}

int UI_FeederCount(float feeder) {
  if (Is(feeder, 0)) return UI_SaveGameCount();
  if (Is(feeder, 9)) return uiInfo.modCount;
  if (Is(feeder, FEEDER_PLAYER_MODELS)) return DC->playerModelCount;
  if (Is(feeder, FEEDER_PLAYER_COLORS)) {
    const playerModelInfo_t* model = SelectedModel();
    return model ? model->colorCount : 0;
  }
  const char(*skins)[16];
  int count;
  const char* cvar;
  // A skin feeder without a selected model fails here, matches none of the later tests and ends
  // with 0.
  if (Skins(feeder, &skins, &count, &cvar)) return count;
  if (Is(feeder, 21)) return MoveRows(uiInfo.movesTitleIndex);
  if (Is(feeder, 22)) return MD_MOVE_TITLE_MAX;
  if (Is(feeder, FEEDER_LANGUAGES)) return DC->languageCount;
  return 0;
}

const char* UI_FeederItemText(float feeder, int index, int column, qhandle_t* shader) {
  // Only skin and colour rows replace the -1, so it stays for lists that have just text.
  if (shader) *shader = -1;
  if (Is(feeder, 0)) {
    if (index < 0 || index >= s_savegame.saveCount || index >= MAX_SAVELOADFILES) return "";
    return column == 0 ? s_savedata[index].saveComment : s_savedata[index].saveDate;
  }
  if (Is(feeder, 9)) {
    if (index < 0 || index >= uiInfo.modCount) return "";
    const modInfo_t& mod = uiInfo.modList[index];
    // Falls back from the description to the name, and then to an empty string.
    return mod.modDescr && mod.modDescr[0] ? mod.modDescr : mod.modName ? mod.modName : "";
  }
  if (Is(feeder, FEEDER_PLAYER_MODELS)) {
    if (index < 0 || index >= DC->playerModelCount || index >= MAX_PLAYERMODELS) return "";
    return DC->playerModels[index].modelName;
  }
  // A row out of range in a skin list falls through to the empty string at the end.
  if (const char* skin = SkinAt(feeder, index)) {
    if (shader) *shader = SkinIcon(feeder, index);
    return skin;
  }
  if (Is(feeder, FEEDER_PLAYER_COLORS)) {
    const char* color = ColorAt(index);
    if (!color) return "";
    if (shader) *shader = DC->registerShaderNoMip(color);
    return color;
  }
  if (Is(feeder, 21)) return index >= 0 && index < MoveRows(uiInfo.movesTitleIndex)
                                 ? datapadMoveData[uiInfo.movesTitleIndex][index].title
                                 : "";
  if (Is(feeder, 22)) return index >= 0 && index < MD_MOVE_TITLE_MAX ? datapadMoveTitleData[index] : "";
  if (Is(feeder, FEEDER_LANGUAGES)) return index >= 0 && DC->languageName ? DC->languageName(index) : "";
  return "";
}

// Gives 0 where there is no image, unlike the -1 that UI_FeederItemText starts from.
qhandle_t UI_FeederItemImage(float feeder, int index) {
  if (SkinAt(feeder, index)) return SkinIcon(feeder, index);
  if (Is(feeder, FEEDER_PLAYER_COLORS)) {
    const char* color = ColorAt(index);
    return color ? DC->registerShaderNoMip(color) : 0;
  }
  return 0;
}

void UI_FeederSelection(float feeder, int index, itemDef_t* item) {
  if (Is(feeder, 0)) {
    s_savegame.saveSelected = index;
    // With no savegames, row 0 gives "0"; with three, row 2 gives "1".
    DC->setCvar("ui_SelectionOK", index < s_savegame.saveCount ? "1" : "0");
  } else if (Is(feeder, 9)) {
    uiInfo.modIndex = index;
  } else if (Is(feeder, FEEDER_PLAYER_MODELS)) {
    DC->playerModelIndex = index;
  } else if (const char* skin = SkinAt(feeder, index)) {
    const char(*skins)[16];
    int count;
    const char* cvar;
    if (Skins(feeder, &skins, &count, &cvar)) DC->setCvar(cvar, skin);
  } else if (Is(feeder, FEEDER_PLAYER_COLORS)) {
    // ColorAt succeeding proves that a model is selected and the row is within its colours, so
    // SelectedModel() can be used directly. The colour's script runs on the item passed in.
    if (ColorAt(index) && item) Item_RunScript(item, SelectedModel()->colorScripts[index]);
  } else if (Is(feeder, 21)) {
    SelectMove(index);
  } else if (Is(feeder, 22)) {
    SelectMovePage(index);
  } else if (Is(feeder, FEEDER_LANGUAGES)) {
    uiInfo.languageCountIndex = index;
  }
}
