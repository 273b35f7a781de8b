// The mouse and the focus: which items the cursor is over and which holds the focus, their
// enter, leave and focus scripts, focus moved by keys, clicks outside a menu, and counts of
// the menus shown.
#include "menus/ui_shared.h"

namespace {

// Tracks which items the cursor is over and which one holds the focus, and runs their scripts as
// that changes. Display_MouseMove passes a position to the focused pop-up or to the menus shown;
// Menu_HandleMouseMove then handles items left before items entered, and offers the focus through
// Item_SetFocus. Keys reach Item_SetFocus too, by way of FocusFirstOf. The state lives in the
// window flags and each menu's cursorItem, while a capture, a key being waited for or a field
// being edited holds mouse handling off.
constexpr int CHAN_FOCUS_SOUND = 9;

// Wider than IsVisible: a forced window counts without the visible flag, and so does one that is
// fading out.
bool VisibleOrForced(int flags) { return (flags & (WINDOW_VISIBLE | WINDOW_FORCED)) != 0; }

bool HasEnableTest(const itemDef_t* item) { return (item->cvarFlags & (ITEM_CVAR_ENABLE | ITEM_CVAR_DISABLE)) != 0; }
bool HasShowTest(const itemDef_t* item) { return (item->cvarFlags & (ITEM_CVAR_SHOW | ITEM_CVAR_HIDE)) != 0; }

// An item without test flags passes at once. Either flag of a pair calls for the test, and an item
// with both kinds must pass both.
bool PassesTests(itemDef_t* item) {
  if (HasEnableTest(item) && !Item_EnableShowViaCvar(item, ITEM_CVAR_ENABLE)) return false;
  if (HasShowTest(item) && !Item_EnableShowViaCvar(item, ITEM_CVAR_SHOW)) return false;
  return true;
}

void Run(itemDef_t* item, const char* script) {
  if (script) Item_RunScript(item, script);
}

// The item's own sound goes before the common one; if both are 0 nothing plays.
void FocusSound(const itemDef_t* item) {
  const qhandle_t sound = item->focusSound ? item->focusSound : DC->assets.itemFocusSound;
  if (sound && DC->startLocalSound) DC->startLocalSound(sound, CHAN_FOCUS_SOUND);
}

// Tries the items in the order given; the first that takes the focus becomes the cursor item.
itemDef_t* FocusFirstOf(menuDef_t* menu, int first, int step, int tries) {
  UI_ScriptCascade call;
  const int old = menu->cursorItem;
  const int n = menu->itemCount;
  // Adding n keeps the index from going negative when stepping back: with 5 items, 0 becomes (0 -
  // 1 + 5) % 5 = 4.
  for (int k = 0, i = first; k < tries; k++, i = (i + step + n) % n) {
    itemDef_t* item = menu->items[i];
    if (!Item_SetFocus(item, static_cast<float>(DC->cursorx), static_cast<float>(DC->cursory))) continue;
    menu->cursorItem = i;
    // Passes a point just inside the item's corner, so the mouse-over state follows a focus moved
    // by keys. The cursor itself stays where it is.
    if (VisibleOrForced(menu->window.flags) && UI_MouseFree()) {
      Menu_HandleMouseMove(menu, item->window.rect.x + 1, item->window.rect.y + 1);
    }
    return item;
  }
  // Scripts run during the search may have changed cursorItem, so a failed search puts it back.
  menu->cursorItem = old;
  return nullptr;
}

}  // namespace

bool UI_MouseFree() { return !itemCapture && !g_waitingForKey && !g_editingField; }

// The item pointers go together with their flags, so none is left behind for later input.
// UI_MouseFree is true afterwards.
void UI_ClearInputState() {
  itemCapture = nullptr;
  captureFunc = nullptr;
  captureData = nullptr;
  g_waitingForKey = qfalse;
  g_bindItem = nullptr;
  g_editingField = qfalse;
  g_editItem = nullptr;
}

qboolean IsVisible(int flags) { return (flags & WINDOW_VISIBLE) && !(flags & WINDOW_FADINGOUT) ? qtrue : qfalse; }

int Display_VisibleMenuCount() {
  int count = 0;
  for (int i = 0; i < menuCount; i++) {
    if (VisibleOrForced(Menus[i].window.flags)) count++;
  }
  return count;
}

int Menu_Count() { return menuCount; }

// With a menu in p, x and y are offsets that drag it; with null they are the cursor's position.
qboolean Display_MouseMove(void* p, int x, int y) {
  if (!DC) return qtrue;
  UI_ScriptCascade call;
  if (menuDef_t* menu = static_cast<menuDef_t*>(p)) {
    menu->window.rect.x += static_cast<float>(x);
    menu->window.rect.y += static_cast<float>(y);
    Menu_UpdatePosition(menu);
    return qtrue;
  }
  menuDef_t* focused = nullptr;
  for (int i = 0; i < menuCount; i++) {
    const int f = Menus[i].window.flags;
    if ((f & WINDOW_VISIBLE) && (f & WINDOW_HASFOCUS)) {
      focused = &Menus[i];
      break;
    }
  }
  // A focused pop-up keeps the mouse to itself.
  if (focused && (focused->window.flags & WINDOW_POPUP)) {
    Menu_HandleMouseMove(focused, static_cast<float>(x), static_cast<float>(y));
    return qtrue;
  }
  for (int i = 0; i < menuCount; i++) {
    if (VisibleOrForced(Menus[i].window.flags)) Menu_HandleMouseMove(&Menus[i], static_cast<float>(x), static_cast<float>(y));
  }
  return qtrue;
}

// Works in two passes, so the leave scripts of items left run before the enter scripts of items
// reached, whatever their order in the menu.
void Menu_HandleMouseMove(menuDef_t* menu, float x, float y) {
  if (!menu || !DC || !VisibleOrForced(menu->window.flags) || !UI_MouseFree()) return;
  UI_ScriptCascade call;
  auto takesPart = [](itemDef_t* item) {
    const int f = item->window.flags;
    return VisibleOrForced(f) && !(f & WINDOW_INACTIVE) && PassesTests(item);
  };
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* item = menu->items[i];
    if (!takesPart(item) || Rect_ContainsPoint(item->window.rect, x, y)) continue;
    // Only an item that was entered gets a leave event, and clearing the flag keeps it from being
    // repeated on the next move.
    if (item->window.flags & WINDOW_MOUSEOVER) {
      Item_MouseLeave(item);
      Item_SetMouseOver(item, qfalse);
    }
  }
  bool focusSet = false;
  // Scripts run on entering may close or reload menus; the count is read again each step.
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* item = menu->items[i];
    // IsVisible is stricter than takesPart: an item that is fading out can still be left but not
    // entered.
    if (!takesPart(item) || !Rect_ContainsPoint(item->window.rect, x, y) || !IsVisible(item->window.flags)) continue;
    Item_MouseEnter(item, x, y);
    // The first item to accept gets the focus; later ones under the cursor still get their enter
    // event.
    if (!focusSet) focusSet = Item_SetFocus(item, x, y);
  }
}

void Item_SetMouseOver(itemDef_t* item, qboolean on) {
  if (!item) return;
  if (on) item->window.flags |= WINDOW_MOUSEOVER;
  else item->window.flags &= ~WINDOW_MOUSEOVER;
}

// Undoes Item_MouseEnter from the inside out, text before item. WINDOW_MOUSEOVER is left for the
// caller to clear.
void Item_MouseLeave(itemDef_t* item) {
  if (!item) return;
  if (item->window.flags & WINDOW_MOUSEOVERTEXT) {
    Run(item, item->mouseExitText);
    item->window.flags &= ~WINDOW_MOUSEOVERTEXT;
  }
  Run(item, item->mouseExit);
  item->window.flags &= ~(WINDOW_LB_LEFTARROW | WINDOW_LB_RIGHTARROW);
}

// An item and its text are entered separately. This is called on each move, and the two flags keep
// the enter scripts to once per visit.
void Item_MouseEnter(itemDef_t* item, float x, float y) {
  if (!item || !PassesTests(item)) return;
  auto enter = [item] {
    if (item->window.flags & WINDOW_MOUSEOVER) return;
    Run(item, item->mouseEnter);
    item->window.flags |= WINDOW_MOUSEOVER;
  };
  if (Rect_ContainsPoint(item->textRect, x, y)) {
    if (!(item->window.flags & WINDOW_MOUSEOVERTEXT)) {
      Run(item, item->mouseEnterText);
      item->window.flags |= WINDOW_MOUSEOVERTEXT;
    }
    enter();
    return;
  }
  // The cursor has left the text but is still on the item, so only the text's exit script is due.
  if (item->window.flags & WINDOW_MOUSEOVERTEXT) {
    Run(item, item->mouseExitText);
    item->window.flags &= ~WINDOW_MOUSEOVERTEXT;
  }
  enter();
  // Not guarded by a flag, so these two see each new position while the cursor is off the text.
  if (item->type == ITEM_TYPE_LISTBOX) Item_ListBox_MouseEnter(item, x, y);
  else if (item->type == ITEM_TYPE_TEXTSCROLL) Item_TextScroll_MouseEnter(item, x, y);
}

qboolean Item_SetFocus(itemDef_t* item, float x, float y) {
  if (!item || !DC) return qfalse;
  const int f = item->window.flags;
  // Refusing an item that already has the focus keeps its script and sound from repeating as the
  // mouse moves over it.
  if (!(f & WINDOW_VISIBLE) || (f & (WINDOW_HASFOCUS | WINDOW_INACTIVE | WINDOW_DECORATION))) return qfalse;
  if (!PassesTests(item)) return qfalse;
  UI_ScriptCascade call;
  menuDef_t* parent = item->parent;
  itemDef_t* previous = Menu_ClearFocus(parent);
  if (item->type == ITEM_TYPE_TEXT) {
    // A text item holds the focus only while the cursor is on its text; elsewhere the focus
    // goes back where it was.
    if (Rect_ContainsPoint(item->textRect, x, y)) {
      item->window.flags |= WINDOW_HASFOCUS;
      FocusSound(item);
    } else if (previous) {
      previous->window.flags |= WINDOW_HASFOCUS;
      Run(previous, previous->onFocus);
    }
  } else {
    item->window.flags |= WINDOW_HASFOCUS;
    Run(item, item->onFocus);
    FocusSound(item);
  }
  if (parent) {
    // The cursor item follows the focus, so the next key step starts from here even after a mouse
    // move.
    for (int i = 0; i < parent->itemCount; i++) {
      if (parent->items[i] == item) {
        parent->cursorItem = i;
        break;
      }
    }
  }
  // A text item returns true even if the focus went back, so a key search stops on it.
  return qtrue;
}

itemDef_t* Menu_SetNextCursorItem(menuDef_t* menu) {
  // An empty menu has to be refused before the remainder by n.
  if (!menu || !DC || menu->itemCount <= 0) return nullptr;
  const int n = menu->itemCount;
  const int cursor = menu->cursorItem;
  // Without a cursor item the search runs once through, from the first item.
  if (cursor < 0 || cursor >= n) return FocusFirstOf(menu, 0, 1, n);
  // With 4 items and the cursor on 2, the order is 3, 0, 1, 2: the current item comes last.
  return FocusFirstOf(menu, (cursor + 1) % n, 1, n);
}

itemDef_t* Menu_SetPrevCursorItem(menuDef_t* menu) {
  if (!menu || !DC || menu->itemCount <= 0) return nullptr;
  const int n = menu->itemCount;
  const int cursor = menu->cursorItem;
  if (cursor < 0 || cursor >= n) return FocusFirstOf(menu, n - 1, -1, n);
  // With 4 items and the cursor on 0, the search begins at (0 - 1 + 4) % 4 = 3.
  return FocusFirstOf(menu, (cursor - 1 + n) % n, -1, n);
}

// The menu closes on a press if it has the flag for it, or when the click lands on a usable item
// of a shown menu, which then gets the key.
void Menus_HandleOOBClick(menuDef_t* menu, int key, qboolean down) {
  if (!menu || !DC) return;
  UI_ScriptCascade call;
  const float cx = static_cast<float>(DC->cursorx), cy = static_cast<float>(DC->cursory);
  if (down && (menu->window.flags & WINDOW_OOB_CLICK)) {
    Menu_RunCloseScript(menu);
    menu->window.flags &= ~(WINDOW_VISIBLE | WINDOW_HASFOCUS);
  }
  for (int i = 0; i < menuCount; i++) {
    menuDef_t* under = &Menus[i];
    if (!VisibleOrForced(under->window.flags) || !Rect_ContainsPoint(under->window.rect, cx, cy)) continue;
    bool onItem = false;
    for (int j = 0; j < under->itemCount && !onItem; j++) {
      const itemDef_t* item = under->items[j];
      // Decorations don't count, so a click on a mere background is not passed on.
      onItem = VisibleOrForced(item->window.flags) && !(item->window.flags & WINDOW_DECORATION) &&
               Rect_ContainsPoint(item->window.rect, cx, cy);
    }
    if (!onItem) continue;
    Menu_RunCloseScript(menu);
    menu->window.flags &= ~(WINDOW_VISIBLE | WINDOW_HASFOCUS);
    // The move comes before the key, so the item under the cursor can take the focus first.
    if (UI_MouseFree()) Menu_HandleMouseMove(under, cx, cy);
    Menu_HandleKey(under, key, down);
  }
  if (Display_VisibleMenuCount() == 0 && DC->pause) DC->pause(qfalse);

  // Whatever films the menus were showing stop with the click.
  auto stop = [](windowDef_t& w) {
    if (w.style == WINDOW_STYLE_CINEMATIC && w.cinematic >= 0) {
      if (DC->stopCinematic) DC->stopCinematic(w.cinematic);
      // The -1 marks the film as stopped, so its handle isn't stopped again later.
      w.cinematic = -1;
    }
  };
  for (int i = 0; i < menuCount; i++) {
    stop(Menus[i].window);
    for (int j = 0; j < Menus[i].itemCount; j++) {
      itemDef_t* item = Menus[i].items[j];
      stop(item->window);
      // Owner-drawn items pass their ownerDraw number negated in place of a film handle: 250 goes
      // as -250.
      if (item->type == ITEM_TYPE_OWNERDRAW && DC->stopCinematic) DC->stopCinematic(-item->window.ownerDraw);
    }
  }
}
