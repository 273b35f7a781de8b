// Editing text and numeric fields: typed characters in insert and overstrike mode, deletion,
// the caret and the first character drawn, and moving on to the next field.
#include "menus/ui_shared.h"

#include "shared/q_keycodes.h"

qboolean g_editingField = qfalse;
itemDef_t* g_editItem = nullptr;

namespace {

constexpr int kValueSize = 1024;  // the value as read from its variable
// The longest value a field makes: the variable keeps it, and the painter's buffers hold it.
constexpr int kMaxFieldChars = 255;

bool IsEditField(const itemDef_t* item) {
  return item && (item->type == ITEM_TYPE_EDITFIELD || item->type == ITEM_TYPE_NUMERICFIELD);
}

// Moves on to another item; editing follows the focus when it lands on another field.
qboolean MoveTo(itemDef_t* next) {
  if (!next) return qtrue;
  if (!IsEditField(next)) return qfalse;
  g_editItem = next;
  return qtrue;
}

}  // namespace

qboolean Item_TextField_HandleKey(itemDef_t* item, int key) {
  if (!item || !item->cvar || !DC || !DC->getCvarString || !DC->setCvar) return qfalse;
  editFieldDef_t none{};
  editFieldDef_t* edit = Item_EditField(item);
  if (!edit) edit = &none;
  char buff[kValueSize];
  DC->getCvarString(item->cvar, buff, sizeof(buff));
  const int actual = static_cast<int>(std::strlen(buff));
  int len = actual;
  if (edit->maxChars > 0 && len > edit->maxChars) len = edit->maxChars;
  // The variable may have changed under the caret since it was placed.
  if (item->cursorPos < 0) item->cursorPos = 0;
  if (item->cursorPos > actual) item->cursorPos = actual;
  if (edit->paintOffset < 0) edit->paintOffset = 0;
  int& caret = item->cursorPos;
  auto write = [&] { DC->setCvar(item->cvar, buff); };

  if (key & K_CHAR_FLAG) {
    const int c = key & ~K_CHAR_FLAG;
    if (c == K_BACKSPACE) {
      if (caret > 0) {
        std::memmove(buff + caret - 1, buff + caret, actual + 1 - caret);
        caret--;
        if (caret < edit->paintOffset) edit->paintOffset--;
      }
      write();
      return qtrue;
    }
    if (c < 32) return qtrue;
    if (item->type == ITEM_TYPE_NUMERICFIELD && (c < '0' || c > '9')) return qfalse;
    const bool maxReached = edit->maxChars > 0 && len >= edit->maxChars;
    if (!DC->getOverstrikeMode || !DC->getOverstrikeMode()) {
      if (actual >= kMaxFieldChars || maxReached) return qtrue;
      std::memmove(buff + caret + 1, buff + caret, actual + 1 - caret);
    } else {
      if ((edit->maxChars > 0 && caret >= edit->maxChars) || caret >= kMaxFieldChars) return qtrue;
      if (caret == actual) buff[caret + 1] = '\0';
    }
    buff[caret] = static_cast<char>(c);
    write();
    if (caret <= len) caret++;
    if (edit->maxPaintChars > 0 && caret > edit->paintOffset + edit->maxPaintChars) edit->paintOffset++;
    return qtrue;
  }

  switch (key) {
    case K_DEL:
    case K_KP_DEL:
      if (caret < len) std::memmove(buff + caret, buff + caret + 1, actual - caret);
      write();
      return qtrue;
    case K_RIGHTARROW:
    case K_KP_RIGHTARROW:
      if (caret < len) {
        if (edit->maxPaintChars > 0 && caret >= edit->paintOffset + edit->maxPaintChars) edit->paintOffset++;
        caret++;
      }
      return qtrue;
    case K_LEFTARROW:
    case K_KP_LEFTARROW:
      if (caret > 0) caret--;
      if (caret < edit->paintOffset) edit->paintOffset = caret;
      return qtrue;
    case K_HOME:
    case K_KP_HOME:
      caret = 0;
      edit->paintOffset = 0;
      return qtrue;
    case K_END:
    case K_KP_END:
      caret = len;
      if (edit->maxPaintChars > 0 && len > edit->maxPaintChars) edit->paintOffset = len - edit->maxPaintChars;
      return qtrue;
    case K_INS:
    case K_KP_INS:
      if (DC->setOverstrikeMode && DC->getOverstrikeMode) DC->setOverstrikeMode(DC->getOverstrikeMode() ? qfalse : qtrue);
      return qtrue;
    case K_TAB:
    case K_DOWNARROW:
    case K_KP_DOWNARROW:
      return MoveTo(Menu_SetNextCursorItem(item->parent));
    case K_UPARROW:
    case K_KP_UPARROW:
      return MoveTo(Menu_SetPrevCursorItem(item->parent));
    case K_ENTER:
    case K_KP_ENTER:
    case K_ESCAPE:
      return qfalse;
    default:
      return qtrue;
  }
}
