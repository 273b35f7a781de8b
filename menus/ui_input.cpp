// Menu keys: a key's way from the focused menu to its focused item and the item's handler,
// the menu's own keys (escape, cursor movement, accept), and the keys of text, yes/no,
// multiple-choice and owner-drawn items.
#include <cmath>

#include "menus/ui_shared.h"

#include "shared/q_keycodes.h"

namespace {

// Menu_HandleKey offers a key first to a pending key binding, then to the field being edited, then
// to the handling of clicks outside the menu, and after that to the focused item. Item_HandleKey
// picks the handler by item type, and when it returns true the item's action script runs. A key
// press that no handler took reaches the menu's own switch. The steps share the globals for
// binding, editing and mouse capture, so their order decides who sees a key.
bool IsMouseKey(int key) { return key == K_MOUSE1 || key == K_MOUSE2 || key == K_MOUSE3; }

bool IsEditField(const itemDef_t* item) {
  return item->type == ITEM_TYPE_EDITFIELD || item->type == ITEM_TYPE_NUMERICFIELD;
}

// Both globals change together: Menu_HandleKey passes g_editItem to the text handler whenever
// g_editingField is set.
void StartEditing(itemDef_t* item) {
  g_editingField = qtrue;
  g_editItem = item;
  item->cursorPos = 0;
}

void StopEditing() {
  g_editingField = qfalse;
  g_editItem = nullptr;
}

void MenuScript(menuDef_t* menu, const char* script) {
  if (script) Menu_RunScriptOnTempItem(menu, script);
}

// A key bound to the data pad closes these menus as escape would.
bool IsDatapadMenu(const menuDef_t* menu) {
  static const char* const names[] = {"datapadMissionMenu", "datapadWeaponsMenu", "datapadForcePowersMenu",
                                      "datapadInventoryMenu"};
  if (!menu->window.name) return false;
  for (const char* name : names) {
    if (Y_stricmp(menu->window.name, name) == 0) return true;
  }
  return false;
}

bool Developer() { return DC->getCvarValue && DC->getCvarValue("developer") != 0; }

void MenuClick(menuDef_t* menu, itemDef_t* item) {
  if (!item) {
    MenuScript(menu, menu->onAccept);
    return;
  }
  // Focus can also be moved by keys, so the focused item is not necessarily under the cursor; most
  // types below act only when it is.
  const bool inside = UI_CursorInside(item->window.rect);
  switch (item->type) {
    case ITEM_TYPE_TEXT:
      if (!inside) return;
      if (item->action) Item_Action(item);
      else MenuScript(menu, menu->onAccept);
      break;
    case ITEM_TYPE_EDITFIELD:
    case ITEM_TYPE_NUMERICFIELD:
      if (inside) StartEditing(item);
      break;
    case ITEM_TYPE_SLIDER:
    case ITEM_TYPE_YESNO:
    case ITEM_TYPE_MULTI:
      // These types come here only after their own handler refused the click, so the accept
      // scripts are tried instead, the item's before the menu's.
      if (!Item_HandleAccept(item)) MenuScript(menu, menu->onAccept);
      break;
    default:
      if (inside) Item_Action(item);
      break;
  }
}

}  // namespace

// Returns true only when the focused item's handler took the key; the menu's own keys return false
// even when they did something.
qboolean Menu_HandleKey(menuDef_t* menu, int key, qboolean down) {
  static bool inHandleKey = false;
  if (!DC) return qfalse;
  UI_ScriptCascade call;
  // While a binding is awaited, the next press belongs to it, escape included, so nothing else may
  // react.
  if (g_waitingForKey && down) {
    Item_Bind_HandleKey(g_bindItem, key, down);
    return qfalse;
  }
  if (g_editingField && down) {
    if (!Item_TextField_HandleKey(g_editItem, key)) {
      StopEditing();
      return qfalse;
    }
    // A click ends editing but is not used up: the mouse position is processed again and the click
    // continues below.
    if (IsMouseKey(key)) {
      StopEditing();
      Display_MouseMove(nullptr, DC->cursorx, DC->cursory);
    } else if (key == K_TAB || key == K_UPARROW || key == K_DOWNARROW) {
      // Stops here so that the switch below does not move the cursor as well.
      return qfalse;
    }
  }
  if (!menu || menu->itemCount <= 0) return qfalse;

  // A click outside a menu that is not a popup goes to the out-of-bounds handling. The static flag
  // keeps a nested call from starting that handling again.
  if (down && !(menu->window.flags & WINDOW_POPUP) && !UI_CursorInside(menu->window.rect) && !inHandleKey &&
      IsMouseKey(key)) {
    inHandleKey = true;
    Menus_HandleOOBClick(menu, key, down);
    inHandleKey = false;
    return qfalse;
  }

  itemDef_t* item = nullptr;
  for (int i = 0; i < menu->itemCount; i++) {
    if (menu->items[i]->window.flags & WINDOW_HASFOCUS) {
      item = menu->items[i];
      break;
    }
  }
  // Releases are offered to the item too, because Item_HandleKey ends a mouse capture on them; the
  // test for down follows only afterwards.
  if (item && Item_HandleKey(item, key, down)) {
    Item_Action(item);
    return qtrue;
  }
  if (!down || (key & K_CHAR_FLAG)) return qfalse;

  if (DC->getBindingBuf) {
    char binding[256] = "";
    DC->getBindingBuf(key, binding, sizeof(binding));
    // The key is replaced, not handled here, so the escape case below runs the menu's onESC
    // script.
    if (Y_stricmp(binding, "datapad") == 0 && IsDatapadMenu(menu)) key = K_ESCAPE;
  }

  switch (key) {
    case K_ESCAPE:
      if (!g_waitingForKey) MenuScript(menu, menu->onESC);
      break;
    case K_F11:
      if (Developer()) menuDebug ^= 1;
      break;
    case K_F12:
      if (Developer() && DC->executeText) DC->executeText(EXEC_APPEND, "screenshot\n");
      break;
    case K_UPARROW:
    case K_KP_UPARROW:
      Menu_SetPrevCursorItem(menu);
      break;
    case K_TAB:
    case K_DOWNARROW:
    case K_KP_DOWNARROW:
      Menu_SetNextCursorItem(menu);
      break;
    case K_ENTER:
    case K_KP_ENTER:
      if (!item) break;
      // Enter on an edit field opens it for typing instead of running its action.
      if (IsEditField(item)) StartEditing(item);
      else Item_Action(item);
      break;
    case K_MOUSE1:
    case K_MOUSE2:
      MenuClick(menu, item);
      break;
    default:
      break;
  }
  return qfalse;
}

qboolean Item_HandleKey(itemDef_t* item, int key, qboolean down) {
  if (!item) return qfalse;
  // Any key event ends a running capture. A release stops there, while a press goes on to the
  // item's handler without starting a new capture.
  if (itemCapture) {
    Item_StopCapture(itemCapture);
    itemCapture = nullptr;
    captureFunc = nullptr;
    captureData = nullptr;
    if (!down) return qfalse;
  } else {
    if (!down) return qfalse;
    if (IsMouseKey(key)) Item_StartCapture(item, key);
  }
  switch (item->type) {
    case ITEM_TYPE_TEXT: return Item_Text_HandleKey(item, key);
    case ITEM_TYPE_LISTBOX: return Item_ListBox_HandleKey(item, key, down, qfalse);
    case ITEM_TYPE_TEXTSCROLL: return Item_TextScroll_HandleKey(item, key, down, qfalse);
    case ITEM_TYPE_OWNERDRAW: return Item_OwnerDraw_HandleKey(item, key);
    case ITEM_TYPE_SLIDER:
      return (item->window.flags & WINDOW_HASFOCUS) ? Item_Slider_HandleKey(item, key, down) : qfalse;
    case ITEM_TYPE_YESNO: return Item_YesNo_HandleKey(item, key);
    case ITEM_TYPE_MULTI: return Item_Multi_HandleKey(item, key);
    case ITEM_TYPE_BIND: return Item_Bind_HandleKey(item, key, down);
    default: return qfalse;
  }
}

qboolean Item_Text_HandleKey(itemDef_t* item, int key) {
  if (!(item->window.flags & WINDOW_AUTOWRAPPED) || !UI_CursorInside(item->window.rect)) return qfalse;
  switch (key) {
    case K_ENTER:
    case K_MOUSE1:
    case K_MOUSE3:
      if (item->special != 0) {
        // Forward steps wrap: with value 3 the position runs 0, 1, 2, 0. Stepping back with the
        // second mouse button stops at 0.
        item->cursorPos++;
        if (item->cursorPos >= item->value) item->cursorPos = 0;
      }
      // The key counts as taken even when special is 0, so Menu_HandleKey still runs the item's
      // action.
      return qtrue;
    case K_MOUSE2:
      if (item->cursorPos > 0) item->cursorPos--;
      return qtrue;
    default:
      return qfalse;
  }
}

qboolean Item_YesNo_HandleKey(itemDef_t* item, int key) {
  if (!UI_CursorInside(item->window.rect) || !(item->window.flags & WINDOW_HASFOCUS) || !item->cvar) return qfalse;
  if (key != K_ENTER && !IsMouseKey(key)) return qfalse;
  // The comparison yields the new value: 0 becomes 1, and any other value becomes 0.
  if (DC->setCvar) DC->setCvar(item->cvar, va("%i", DC->getCvarValue(item->cvar) == 0));
  return qtrue;
}

int Item_Multi_CountSettings(itemDef_t* item) {
  const multiDef_t* multi = Item_Multi(item);
  if (!multi) return 0;
  // Clamped so that loops over the settings stay inside the arrays of MAX_MULTI_CVARS entries.
  return multi->count < 0 ? 0 : multi->count > MAX_MULTI_CVARS ? MAX_MULTI_CVARS : multi->count;
}

int Item_Multi_FindCvarByValue(itemDef_t* item) {
  const multiDef_t* multi = Item_Multi(item);
  if (!multi || !item->cvar) return 0;
  const int count = Item_Multi_CountSettings(item);
  if (multi->strDef) {
    char value[1024] = "";
    DC->getCvarString(item->cvar, value, sizeof(value));
    for (int i = 0; i < count; i++) {
      if (multi->cvarStr[i] && Y_stricmp(value, multi->cvarStr[i]) == 0) return i;
    }
  } else {
    const float value = DC->getCvarValue(item->cvar);
    for (int i = 0; i < count; i++) {
      if (multi->cvarValue[i] == value) return i;
    }
  }
  // A value that matches no setting counts as the first, so the next forward step goes to setting
  // 1.
  return 0;
}

qboolean Item_Multi_HandleKey(itemDef_t* item, int key) {
  const multiDef_t* multi = Item_Multi(item);
  if (!multi || !UI_CursorInside(item->window.rect) || !(item->window.flags & WINDOW_HASFOCUS)) return qfalse;
  const bool forward = key == K_MOUSE1 || key == K_ENTER || key == K_MOUSE3 || key == K_MWHEELUP;
  const bool backward = key == K_MOUSE2 || key == K_MWHEELDOWN;
  if (!forward && !backward) return qfalse;
  const int count = Item_Multi_CountSettings(item);
  // A choice without settings has nothing to step to.
  if (count == 0) return qtrue;
  // Wraps at both ends: with 3 settings, forward from 2 gives 0 and backward from 0 gives 2.
  auto stepped = [&](int current) {
    const int next = forward ? current + 1 : current - 1;
    return next >= count ? 0 : next < 0 ? count - 1 : next;
  };
  int index;
  if (item->cvar) {
    index = stepped(Item_Multi_FindCvarByValue(item));
    if (multi->strDef) {
      if (multi->cvarStr[index] && DC->setCvar) DC->setCvar(item->cvar, multi->cvarStr[index]);
    } else if (DC->setCvar) {
      const float value = multi->cvarValue[index];
      // Whole values within int's range are written as integers; the test keeps the cast defined.
      const bool whole = std::fabs(value) < 2e9f && value == std::trunc(value);
      // A setting of 2 is written as "2", one of 0.5 as "0.500000".
      DC->setCvar(item->cvar, whole ? va("%i", static_cast<int>(value)) : va("%f", value));
    }
  } else {
    // Without a cvar the item itself keeps the chosen index.
    index = item->value = stepped(item->value);
  }
  // A non-zero special names a feeder, which is told the new index.
  if (item->special != 0 && DC->feederSelection) DC->feederSelection(item->special, index, item);
  return qtrue;
}

qboolean Item_OwnerDraw_HandleKey(itemDef_t* item, int key) {
  if (!DC->ownerDrawHandleKey) return qfalse;
  // Passes the address of special, so the handler can change the item's value.
  return DC->ownerDrawHandleKey(item->window.ownerDraw, item->window.ownerDrawFlags, &item->special, key);
}

void Item_Action(itemDef_t* item) {
  if (item && item->action) Item_RunScript(item, item->action);
}

// The result tells whether a script existed, which lets MenuClick fall back to the menu's
// onAccept.
qboolean Item_HandleAccept(itemDef_t* item) {
  if (!item || !item->onAccept) return qfalse;
  Item_RunScript(item, item->onAccept);
  return qtrue;
}

qboolean Item_HandleSelectionNext(itemDef_t* item) {
  if (!item || !item->selectionNext) return qfalse;
  Item_RunScript(item, item->selectionNext);
  return qtrue;
}

qboolean Item_HandleSelectionPrev(itemDef_t* item) {
  if (!item || !item->selectionPrev) return qfalse;
  Item_RunScript(item, item->selectionPrev);
  return qtrue;
}
