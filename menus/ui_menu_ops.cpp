// Menu operations by name: opening and closing with the stack of menus that held the focus,
// showing, fading, moving and orbiting items, their text, colour and background, the focus,
// and the current row of the character menus' feeders.
#include <cmath>

#include "menus/ui_shared.h"

namespace {

// Finds menus and items by name, ignoring case, and changes their window flags, rectangles and
// texts. Opening a menu gives it the focus and pushes the previously focused one on menuStack;
// closing the focused menu pops that entry and hands the focus back, so the two must stay paired.
// Open and close scripts run on a temporary item, and a delay they start is carried over to the
// menu. The item operations share one pattern: count the matches, then fetch them by number and
// change each. Movement is only set up here, as a target and a step size stored in the item.
bool NameIs(const char* a, const char* b) { return a && b && Y_stricmp(a, b) == 0; }

// An item answers to its own name or to its group, so one script word can address a single item or
// a whole set. Null names match nothing.
bool ItemMatches(itemDef_t* item, const char* name) {
  return NameIs(item->window.name, name) || NameIs(item->window.group, name);
}

// Transition steps divide by the amount; none at all moves in one step rather than by infinity.
float Steps(float amount) { return amount == 0 ? 1.0f : amount; }

}  // namespace

// Gives the upper bound for the loops that call Menu_GetMatchingItemByNumber, so both must use the
// same matching rule. A null menu or name counts as no match.
int Menu_ItemsMatchingGroup(menuDef_t* menu, const char* name) {
  if (!menu || !name) return 0;
  int count = 0;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* item = menu->items[i];
    if (!item->window.name && !item->window.group) {
      UI_Print("^3WARNING: item has neither name or group\n");
      continue;
    }
    if (ItemMatches(item, name)) count++;
  }
  return count;
}

// The index counts matches, not positions in the menu. With items named a, btn, c, btn, index 1
// for "btn" returns the item at position 3, and index 2 returns null.
itemDef_t* Menu_GetMatchingItemByNumber(menuDef_t* menu, int index, const char* name) {
  if (!menu || !name) return nullptr;
  int count = 0;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* item = menu->items[i];
    if (ItemMatches(item, name)) {
      if (count == index) return item;
      count++;
    }
  }
  return nullptr;
}

void Menu_RunScriptOnTempItem(menuDef_t* menu, const char* script, itemDef_t* waiting) {
  // Nested runs each get their own record; static ones, because a deferred script may keep
  // its item for later.
  static itemDef_t tempItems[MAX_PARSE_SESSIONS + 1];
  static int depth = 0;
  // The array has one record more than MAX_PARSE_SESSIONS, so a depth equal to that limit still
  // has its own slot and only a greater one is refused.
  if (depth > MAX_PARSE_SESSIONS) {
    UI_ScriptNestedTooDeeply("Menu_RunScriptOnTempItem", script);
    return;
  }
  // A drop error of the game's callbacks passes through here: the record is given back and
  // its instance freed all the same, or every later menu script would find no room.
  struct Slot {
    itemDef_t& temp;
    explicit Slot(itemDef_t& t) : temp(t) { depth++; }
    ~Slot() {
      if (temp.tholk2 && DC && DC->t2FreeInstance) DC->t2FreeInstance(temp.tholk2);
      depth--;
    }
  } slot(tempItems[depth]);
  itemDef_t& temp = slot.temp;
  // Records are reused, so old contents must go before the script runs. A leftover tholk2 pointer
  // would otherwise be freed a second time when the slot is given back.
  std::memset(&temp, 0, sizeof(temp));
  temp.parent = menu;
  Item_RunScript(&temp, script);
  // Copied while the record is still held. Its tholk2 instance is freed on return, so the caller
  // must not use that pointer from the copy.
  if (waiting) *waiting = temp;
}

// Shows and focuses one menu without taking the focus from the others; ActivateLoaded does that.
// The flags are set before the open script runs, so the script finds its menu visible and focused.
void Menus_Activate(menuDef_t* menu) {
  menu->window.flags |= WINDOW_HASFOCUS | WINDOW_VISIBLE;
  if (menu->onOpen) {
    itemDef_t temp{};
    Menu_RunScriptOnTempItem(menu, menu->onOpen, &temp);
    // The script paused itself. Its remaining text and wake-up time move to the menu, since the
    // temporary item is about to be reused.
    if (temp.window.flags & WINDOW_SCRIPTWAITING) {
      menu->window.flags |= WINDOW_SCRIPTWAITING;
      menu->window.delayTime = temp.window.delayTime;
      menu->window.delayedScript = temp.window.delayedScript;
    }
  }
  menu->appearanceTime = 0;
  menu->appearanceCnt = 0;
}

// The visible test keeps the script to one run per showing: the callers here clear that flag right
// after it, and a menu that was never shown runs nothing.
void Menu_RunCloseScript(menuDef_t* menu) {
  if (menu && (menu->window.flags & WINDOW_VISIBLE) && menu->onClose) Menu_RunScriptOnTempItem(menu, menu->onClose);
}

namespace {

// The tiers' mission-select menus live in files of their own, loaded when first asked for.
const char* TierFile(const char* name) {
  if (NameIs(name, "ingameMissionSelect1")) return "ui/tier1.txt";
  if (NameIs(name, "ingameMissionSelect2")) return "ui/tier2.txt";
  if (NameIs(name, "ingameMissionSelect3")) return "ui/tier3.txt";
  return nullptr;
}

// The old focus is noted first because the loop clears it along the way. Other menus lose the
// focus but stay visible. The loop does not stop at a match, so menus sharing a name are all
// activated and the last is returned.
menuDef_t* ActivateLoaded(const char* name) {
  menuDef_t* focus = Menu_GetFocused();
  menuDef_t* result = nullptr;
  for (int i = 0; i < menuCount; i++) {
    if (NameIs(Menus[i].window.name, name)) {
      result = &Menus[i];
      Menus_Activate(result);
      // Remembers whom to give the focus back to. If A is focused and B opens, A is pushed, and
      // closing B pops it again. With the stack full the menu still opens, but the previous one is
      // not recorded.
      if (focus && openMenuCount < MAX_OPEN_MENUS) menuStack[openMenuCount++] = focus;
    } else {
      Menus[i].window.flags &= ~WINDOW_HASFOCUS;
    }
  }
  return result;
}

}  // namespace

// Opens a menu, loading a mission-select menu from its tier file if needed, and returns it or null
// with a warning. The menu returned is the one asked for, even when a help menu has been opened
// over it.
menuDef_t* Menus_ActivateByName(const char* name) {
  UI_ScriptCascade call;
  menuDef_t* result = ActivateLoaded(name);
  if (!result) {
    if (const char* file = TierFile(name); file && DC && DC->loadMenuList) {
      DC->loadMenuList(file);
      // Clears whatever was open, and the stack with it. The second attempt therefore finds no
      // focused menu to push, and closing the tier menu later returns to none.
      Menus_CloseAll();
      result = ActivateLoaded(name);
    }
  }
  if (!result) {
    UI_Print("^3WARNING: Menus_ActivateByName: Unable to find menu \"%s\"\n", name ? name : "");
    return nullptr;
  }
  const bool storyInfo = DC && DC->getCvarValue && DC->getCvarValue("tier_storyinfo") == 1;
  // While tier_storyinfo is 1, these two selection screens get a help menu on top, which takes the
  // focus. The help names match neither test, so the recursion ends after one level.
  if (storyInfo && Y_stricmp(name, "ingameForceSelect") == 0) Menus_ActivateByName("ingameForceHelp");
  else if (storyInfo && Y_stricmp(name, "ingameWpnSelect") == 0) Menus_ActivateByName("ingameWpnSelectHelp");
  // Replays the cursor's position to the new menu, so an item already under the pointer reacts
  // without waiting for the mouse to move.
  if ((result->window.flags & (WINDOW_VISIBLE | WINDOW_FORCED)) && UI_MouseFree() && DC) {
    Menu_HandleMouseMove(result, static_cast<float>(DC->cursorx), static_cast<float>(DC->cursory));
  }
  return result;
}

menuDef_t* Menus_OpenByName(const char* name) { return Menus_ActivateByName(name); }

// Closes one menu, running its close script while it is still visible. An unknown name is ignored
// silently.
void Menus_CloseByName(const char* name) {
  menuDef_t* menu = Menus_FindByName(name);
  if (!menu) return;
  Menu_RunCloseScript(menu);
  // Only a focused menu gives the focus back. Closing one in the background, such as a HUD behind
  // other menus, leaves the stack untouched.
  if ((menu->window.flags & WINDOW_HASFOCUS) && openMenuCount > 0) {
    menuDef_t* top = menuStack[--openMenuCount];
    menuStack[openMenuCount] = nullptr;
    if (top) top->window.flags |= WINDOW_HASFOCUS;
  }
  // Done after the pop, so that a stack entry pointing to this same menu cannot leave it focused.
  menu->window.flags &= ~(WINDOW_HASFOCUS | WINDOW_VISIBLE);
}

// Hides the menu without its close script and without touching the stack, unlike
// Menus_CloseByName. Each item's cvarFlags are replaced, not merged, so earlier settings there are
// lost.
void Menus_HideItems(const char* menuName) {
  menuDef_t* menu = Menus_FindByName(menuName);
  if (!menu) {
    UI_Print("^3WARNING: No menu was found. Could not hide items.\n");
    return;
  }
  menu->window.flags &= ~(WINDOW_HASFOCUS | WINDOW_VISIBLE);
  for (int i = 0; i < menu->itemCount; i++) menu->items[i]->cvarFlags = ITEM_CVAR_HIDE;
}

// Counterpart of Menus_HideItems: shows the menu without its open script. Other menus keep their
// focus flag, and nothing is pushed on the stack.
void Menus_ShowItems(const char* menuName) {
  menuDef_t* menu = Menus_FindByName(menuName);
  if (!menu) {
    UI_Print("^3WARNING: No menu was found. Could not show items.\n");
    return;
  }
  menu->window.flags |= WINDOW_HASFOCUS | WINDOW_VISIBLE;
  for (int i = 0; i < menu->itemCount; i++) menu->items[i]->cvarFlags = ITEM_CVAR_SHOW;
}

void Menus_CloseAll() {
  UI_ScriptCascade call;
  for (int i = 0; i < menuCount; i++) {
    Menu_RunCloseScript(&Menus[i]);
    Menus[i].window.flags &= ~(WINDOW_HASFOCUS | WINDOW_VISIBLE);
  }
  // Emptied after the loop, so entries that a close script pushed meanwhile are dropped too.
  for (menuDef_t*& slot : menuStack) slot = nullptr;
  openMenuCount = 0;
}

// A menu needs both flags to count as focused; the focus flag on a hidden menu is passed over. If
// several qualify, the first in loading order wins.
menuDef_t* Menu_GetFocused() {
  for (int i = 0; i < menuCount; i++) {
    const int f = Menus[i].window.flags;
    if ((f & WINDOW_HASFOCUS) && (f & WINDOW_VISIBLE)) return &Menus[i];
  }
  return nullptr;
}

void Menu_ShowItemByName(menuDef_t* menu, const char* name, qboolean show) {
  const int count = Menu_ItemsMatchingGroup(menu, name);
  if (count == 0) {
    UI_Print("^3WARNING: Menu_ShowItemByName - unable to locate any items named: \"%s\"\n", name ? name : "");
    return;
  }
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    if (!item) continue;
    if (show) {
      item->window.flags |= WINDOW_VISIBLE;
    } else {
      // A hidden item must not keep the focus, or keys could go to something the player cannot
      // see.
      item->window.flags &= ~(WINDOW_VISIBLE | WINDOW_HASFOCUS);
      // A handle of 0 is valid and -1 means none. Resetting it keeps a second hide from stopping
      // the same cinematic again; showing the item does not restart it here.
      if (item->window.cinematic >= 0) {
        if (DC && DC->stopCinematic) DC->stopCinematic(item->window.cinematic);
        item->window.cinematic = -1;
      }
    }
  }
}

// Both directions make the item visible, since a fading item has to be drawn while it fades, and
// clear the opposite flag so that the two never compete.
void Menu_FadeItemByName(menuDef_t* menu, const char* name, qboolean fadeOut) {
  const int count = Menu_ItemsMatchingGroup(menu, name);
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    if (!item) continue;
    if (fadeOut) {
      item->window.flags |= WINDOW_VISIBLE | WINDOW_FADINGOUT;
      item->window.flags &= ~WINDOW_FADINGIN;
    } else {
      item->window.flags |= WINDOW_VISIBLE | WINDOW_FADINGIN;
      item->window.flags &= ~WINDOW_FADINGOUT;
    }
  }
}

// Sets the text of matching items in one of three ways, depending on a leading '*' and the item's
// type. Apart from the console variable case, the pointer itself is stored, so the caller's text
// must outlive the item.
void Menu_SetItemText(menuDef_t* menu, const char* name, const char* text) {
  if (!menu || !text) return;
  const int count = Menu_ItemsMatchingGroup(menu, name);
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    if (!item) continue;
    // A leading '*' binds the item to a console variable: "*ui_name" makes it show ui_name. An
    // edit field's limits and default become -1, dropping those of the former variable.
    if (text[0] == '*') {
      item->cvar = text + 1;
      if (editFieldDef_t* edit = Item_EditField(item)) edit->minVal = edit->maxVal = edit->defVal = -1.0f;
    } else if (item->type == ITEM_TYPE_TEXTSCROLL) {
      if (textScrollDef_t* scroll = Item_TextScroll(item)) scroll->startPos = scroll->endPos = 0;
      // For a scrolling text tied to a variable, the variable's current value wins and the text
      // passed in is not used.
      if (item->cvar && DC && DC->getCvarString) {
        char value[1024] = "";
        DC->getCvarString(item->cvar, value, sizeof(value));
        // The value sits in a local buffer, so it needs a lasting copy before the item can point
        // to it.
        item->text = String_Alloc(value);
      } else {
        item->text = text;
      }
      // The line breaks belong to the old text and have to be worked out again, after the scroll
      // position has gone back to the top.
      Item_TextScroll_BuildLines(item);
    } else {
      item->text = text;
    }
  }
}

// A null shader name, or a context that cannot register shaders, removes the background by setting
// it to 0.
void Menu_SetItemBackground(menuDef_t* menu, const char* name, const char* shaderName) {
  if (!menu) return;
  const int count = Menu_ItemsMatchingGroup(menu, name);
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    if (item) item->window.background = shaderName && DC && DC->registerShaderNoMip ? DC->registerShaderNoMip(shaderName) : 0;
  }
}

// Flips the visible flag and nothing else: focus and a running cinematic stay as they are, and no
// match gives no warning. Only the value 1 shows; any other hides.
void UI_SetItemVisible(menuDef_t* menu, const char* name, qboolean visible) {
  const int count = Menu_ItemsMatchingGroup(menu, name);
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    if (!item) continue;
    if (visible == 1) item->window.flags |= WINDOW_VISIBLE;
    else item->window.flags &= ~WINDOW_VISIBLE;
  }
}

// The item passed in only supplies the menu to search; the colour goes to the items matching name.
// A word other than the three colour names changes nothing.
void UI_SetItemColor(itemDef_t* item, const char* name, const char* which, const vec4_t color) {
  if (!item || !which) return;
  menuDef_t* menu = item->parent;
  const int count = Menu_ItemsMatchingGroup(menu, name);
  for (int i = 0; i < count; i++) {
    itemDef_t* target = Menu_GetMatchingItemByNumber(menu, i, name);
    if (!target) continue;
    float* dest = nullptr;
    if (Y_stricmp(which, "backcolor") == 0) {
      dest = target->window.backColor;
    } else if (Y_stricmp(which, "forecolor") == 0) {
      dest = target->window.foreColor;
      // Marks the text colour as set explicitly, which the other two colours do not need here.
      target->window.flags |= WINDOW_FORECOLORSET;
    } else if (Y_stricmp(which, "bordercolor") == 0) {
      dest = target->window.borderColor;
    }
    if (dest) std::memcpy(dest, color, sizeof(vec4_t));
  }
}

// Lifts the inactive flag only; the item is neither shown nor given the focus.
void Item_ActivateByName(const char* menuName, const char* itemName) {
  itemDef_t* item = Menu_FindItemByName(Menus_FindByName(menuName), itemName);
  if (item) item->window.flags &= ~WINDOW_INACTIVE;
}

// Prepares a move and resize from one rectangle to another. Without a from rectangle, the first
// match's current one is the start for the whole group, so its items set off together.
void Menu_TransitionItemByName(menuDef_t* menu, const char* name, const rectDef_t* from,
                               const rectDef_t* to, int time, float amount) {
  const int count = Menu_ItemsMatchingGroup(menu, name);
  if (count == 0 || !to) return;
  rectDef_t start;
  if (from) {
    start = *from;
  } else {
    itemDef_t* first = Menu_GetMatchingItemByNumber(menu, 0, name);
    if (!first) return;
    start = first->window.rect;
  }
  const float steps = Steps(amount);
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    if (!item) continue;
    item->window.offsetTime = time;
    item->window.flags |= WINDOW_VISIBLE | WINDOW_INTRANSITION;
    item->window.rectClient = start;
    item->window.rectEffects = *to;
    // Steps are sizes without a sign, so the direction must come from comparing current and
    // target. Going from x 100 to 200 with an amount of 20 gives 5 per step; an amount of 0 gives
    // 100, the whole way at once.
    item->window.rectEffects2 = rectDef_t{std::fabs(to->x - start.x) / steps, std::fabs(to->y - start.y) / steps,
                                          std::fabs(to->w - start.w) / steps, std::fabs(to->h - start.h) / steps};
    Item_UpdatePosition(item);
  }
}

// The same idea for a model's bounds and field of view, starting from the current values, which
// stay unchanged here. Matching items that are not models are skipped. A field of view going from
// 40 to 60 with an amount of 10 moves 2 per step.
void Menu_Transition3ItemByName(menuDef_t* menu, const char* name, float minx, float miny, float minz,
                                float maxx, float maxy, float maxz, float fovtx, float fovty, int time,
                                float amount) {
  const int count = Menu_ItemsMatchingGroup(menu, name);
  const float steps = Steps(amount);
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    modelDef_t* model = item && item->type == ITEM_TYPE_MODEL ? Item_Model(item) : nullptr;
    if (!model) continue;
    item->window.offsetTime = time;
    item->window.flags |= WINDOW_INTRANSITIONMODEL | WINDOW_VISIBLE;
    const float mins[3] = {minx, miny, minz}, maxs[3] = {maxx, maxy, maxz};
    for (int k = 0; k < 3; k++) {
      model->t2mins2[k] = mins[k];
      model->t2maxs2[k] = maxs[k];
      model->t2minsEffect[k] = std::fabs(model->t2mins2[k] - model->t2mins[k]) / steps;
      model->t2maxsEffect[k] = std::fabs(model->t2maxs2[k] - model->t2maxs[k]) / steps;
    }
    model->fov_x2 = fovtx;
    model->fov_y2 = fovty;
    model->fov_Effectx = std::fabs(model->fov_x2 - model->fov_x) / steps;
    model->fov_Effecty = std::fabs(model->fov_y2 - model->fov_y) / steps;
  }
}

// Orbiting keeps its data in rectEffects and rectClient, the fields a rectangle transition uses
// for target and current place, so starting one overwrites the other's. Width and height are left
// alone.
void Menu_OrbitItemByName(menuDef_t* menu, const char* name, float x, float y, float cx, float cy, int time) {
  const int count = Menu_ItemsMatchingGroup(menu, name);
  for (int i = 0; i < count; i++) {
    itemDef_t* item = Menu_GetMatchingItemByNumber(menu, i, name);
    if (!item) continue;
    item->window.offsetTime = time;
    item->window.rectEffects.x = cx;
    item->window.rectEffects.y = cy;
    item->window.rectClient.x = x;
    item->window.rectClient.y = y;
    item->window.flags |= WINDOW_ORBITING | WINDOW_VISIBLE;
    Item_UpdatePosition(item);
  }
}

// Takes the focus from the menu's items and returns the one that had it, or null. If several were
// flagged, each loses it and the last is returned.
itemDef_t* Menu_ClearFocus(menuDef_t* menu) {
  if (!menu) return nullptr;
  UI_ScriptCascade call;
  itemDef_t* last = nullptr;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* item = menu->items[i];
    if (item->window.flags & WINDOW_HASFOCUS) {
      // Cleared before the leave script, so the script already sees the item without focus.
      item->window.flags &= ~WINDOW_HASFOCUS;
      last = item;
      if (item->leaveFocus) Item_RunScript(item, item->leaveFocus);
    }
  }
  return last;
}

// Finds the row matching the player's current choice by comparing console variables with the
// selected model's lists. It returns -1 for other feeders, for a missing or invalid model and when
// nothing matches.
int GetCurrentFeederIndex(itemDef_t* item) {
  if (!item || !DC) return -1;
  const int feeder = UI_Trunc(item->special);
  // Feeder numbers are stored as floats; one with a fraction names no feeder and must not be cut
  // down to a valid one.
  if (item->special != feeder) return -1;
  if (feeder == FEEDER_PLAYER_MODELS) return DC->playerModelIndex;
  // This range test relies on the head, torso, legs and colour feeders being numbered
  // consecutively, with legs as the remaining case in the choices below.
  if (feeder < FEEDER_PLAYER_HEADS || feeder > FEEDER_PLAYER_COLORS) return -1;
  if (!DC->playerModels || DC->playerModelIndex < 0 || DC->playerModelIndex >= DC->playerModelCount ||
      DC->playerModelIndex >= MAX_PLAYERMODELS || !DC->getCvarString)
    return -1;
  const playerModelInfo_t& model = DC->playerModels[DC->playerModelIndex];
  UI_ScriptCascade call;
  // Counts are held to the array size, so a bad count in the model's record cannot lead the search
  // past its end.
  auto clamp = [](int n) { return n < 0 ? 0 : n > MAX_PLAYERSKINS ? MAX_PLAYERSKINS : n; };

  if (feeder != FEEDER_PLAYER_COLORS) {
    const char* cvar = feeder == FEEDER_PLAYER_HEADS ? "ui_char_skin_head"
                       : feeder == FEEDER_PLAYER_TORSOS ? "ui_char_skin_torso"
                                                        : "ui_char_skin_legs";
    const char (*skins)[16] = feeder == FEEDER_PLAYER_HEADS ? model.headSkins
                              : feeder == FEEDER_PLAYER_TORSOS ? model.torsoSkins
                                                               : model.legsSkins;
    const int count = clamp(feeder == FEEDER_PLAYER_HEADS ? model.headCount
                            : feeder == FEEDER_PLAYER_TORSOS ? model.torsoCount
                                                             : model.legsCount);
    char value[64] = "";
    DC->getCvarString(cvar, value, sizeof(value));
    for (int i = 0; i < count; i++) {
      if (Y_stricmp(skins[i], value) == 0) return i;
    }
    return -1;
  }

  // The colour is known only by the variables its script sets: run each script and compare.
  static const char* const colorCvars[3] = {"ui_char_color_red", "ui_char_color_green", "ui_char_color_blue"};
  char start[3][64], now[3][64];
  // The present colour is saved first, both as the value to compare with and to restore if no row
  // matches.
  for (int c = 0; c < 3; c++) DC->getCvarString(colorCvars[c], start[c], sizeof(start[c]));
  const int count = model.colorCount < 0 ? 0 : model.colorCount > MAX_PLAYERCOLORS ? MAX_PLAYERCOLORS : model.colorCount;
  for (int i = 0; i < count; i++) {
    char script[sizeof(model.colorScripts[i])];
    Y_strncpyz(script, model.colorScripts[i], sizeof(script));
    Item_RunScript(item, script);
    bool same = true;
    for (int c = 0; c < 3; c++) {
      DC->getCvarString(colorCvars[c], now[c], sizeof(now[c]));
      // The comparison is on text, not numbers: "255" and "255.0" count as different colours.
      same = same && std::strcmp(now[c], start[c]) == 0;
    }
    // No restoring is needed here, because the matching script has just set the three variables to
    // their starting values.
    if (same) return i;
  }
  // A query must not change the player's choice: put the colour back.
  if (DC->setCvar) {
    for (int c = 0; c < 3; c++) DC->setCvar(colorCvars[c], start[c]);
  }
  return -1;
}
