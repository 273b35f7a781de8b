// The colour rules items share (fades, focus pulse, disabled and inactive colours), their
// console-variable tests, and the painters of text fields, yes/no, multiple-choice and owner-
// drawn items.
#include <cstring>

#include "menus/ui_shared.h"

namespace {

void Copy(const vec4_t from, vec4_t to) { std::memcpy(to, from, sizeof(vec4_t)); }

bool HasEnableTest(const itemDef_t* item) { return (item->cvarFlags & (ITEM_CVAR_ENABLE | ITEM_CVAR_DISABLE)) != 0; }

// The focus pulse when focused, else the item's own colour.
void ValueColor(const itemDef_t* item, vec4_t out) {
  // The focus colour belongs to the menu, so an item without a parent keeps its own colour even
  // when focused.
  if ((item->window.flags & WINDOW_HASFOCUS) && item->parent) UI_FocusPulse(item->parent->focusColor, out);
  else Copy(item->window.foreColor, out);
}

// A value drawn after the item's label, or at its text origin (plus an offset) without one.
void DrawValue(itemDef_t* item, const char* text, float xOffset) {
  vec4_t color;
  ValueColor(item, color);
  float x = item->textRect.x + xOffset;
  // With a label the offset is ignored and the value starts 8 units after it: a label at x 100
  // that is 60 wide puts the value at 168. The rectangle is read again only after the label has
  // been painted.
  if (item->text) {
    Item_Text_Paint(item);
    x = item->textRect.x + item->textRect.w + 8;
  }
  DC->drawText(x, item->textRect.y, item->textscale, color, text, 0, item->textStyle, item->iMenuFont);
}

}  // namespace

// Later rules override earlier ones: own colour or focus pulse, then the disabled colour, then the
// inactive grey. The fade is advanced first so that the copied foreColor carries this frame's
// alpha.
void Item_TextColor(itemDef_t* item, vec4_t* newColor) {
  const menuDef_t* parent = item->parent;
  if (parent) {
    Fade(&item->window.flags, &item->window.foreColor[3], parent->fadeClamp, &item->window.nextTime,
         parent->fadeCycle, qtrue, parent->fadeAmount);
  }
  // Auto-wrapped text items keep their own colour even with the focus.
  const bool autoWrappedText = item->type == ITEM_TYPE_TEXT && (item->window.flags & WINDOW_AUTOWRAPPED);
  if (autoWrappedText || !(item->window.flags & WINDOW_HASFOCUS) || !parent) {
    Copy(item->window.foreColor, *newColor);
  } else {
    UI_FocusPulse(parent->focusColor, *newColor);
  }
  if (parent && item->enableCvar && item->enableCvar[0] && item->cvarTest && item->cvarTest[0] && HasEnableTest(item) &&
      !Item_EnableShowViaCvar(item, ITEM_CVAR_ENABLE)) {
    Copy(parent->disableColor, *newColor);
  }
  if (item->window.flags & WINDOW_INACTIVE) {
    const vec4_t grey = {0.5f, 0.5f, 0.5f, 1};
    Copy(grey, *newColor);
  }
}

// The kind is the positive flag, show or enable. An item that carries it passes on a match; one
// that carries the opposite flag passes when nothing matches. An item without a variable or a
// value list passes untested.
qboolean Item_EnableShowViaCvar(itemDef_t* item, int kind) {
  if (!item || !item->enableCvar || !item->enableCvar[0] || !item->cvarTest || !item->cvarTest[0]) return qtrue;
  const bool own = (item->cvarFlags & kind) != 0;
  char cvarValue[1024] = "";
  DC->getCvarString(item->cvarTest, cvarValue, sizeof(cvarValue));

  char value[1024];
  const char* list;
  // With no session left the test cannot be made: the item is taken as untested.
  MenuParseSession session("cvarTest", item->cvarTest);
  if (!session) return qtrue;
  if (item->cvarFlags & ITEM_CVAR_SUBSTRING) {
    // In this mode the roles are swapped: the first word of enableCvar is looked for among the
    // words of the variable. With "blue" and a variable holding "red blue" it matches. Whole words
    // are compared, so "blu" would not.
    const char* first = item->enableCvar;
    Y_strncpyz(value, COM_ParseExt(&first, 0), sizeof(value));
    list = cvarValue;
    // An empty word can match nothing, so the answer is the one for no match.
    if (!value[0]) return own ? qfalse : qtrue;
  } else {
    Y_strncpyz(value, cvarValue, sizeof(value));
    list = item->enableCvar;
  }
  bool matched = false;
  for (;;) {
    const char* token = COM_ParseExt(&list, 0);
    if (!token[0]) break;
    // A lone semicolon is a separator and not a value, so "1 ; 2" offers two values.
    if (token[0] == ';' && !token[1]) continue;
    if (Y_stricmp(token, value) == 0) {
      matched = true;
      break;
    }
  }
  // For a variable of 2 and the list "1 ; 2", a show test gives qtrue and a hide test gives
  // qfalse.
  return matched == own ? qtrue : qfalse;
}

void Item_TextField_Paint(itemDef_t* item) {
  Item_Text_Paint(item);
  char value[1024] = "";
  if (item->cvar) DC->getCvarString(item->cvar, value, sizeof(value));
  const editFieldDef_t* edit = Item_EditField(item);
  // The offset comes from editing; a shorter value since then starts it at its end.
  const int length = static_cast<int>(std::strlen(value));
  int offset = edit ? edit->paintOffset : 0;
  if (offset < 0) offset = 0;
  if (offset > length) offset = length;

  vec4_t color;
  ValueColor(item, color);
  const float x = item->textRect.x + item->textRect.w + 8;
  const int limit = UI_FloatToInt(item->window.rect.w);
  if ((item->window.flags & WINDOW_HASFOCUS) && g_editingField) {
    const char cursor = DC->getOverstrikeMode && DC->getOverstrikeMode() ? '_' : '|';
    // The cursor position counts from the start of the whole value, but the drawn text starts at
    // the offset, so position 14 with offset 10 becomes 4.
    DC->drawTextWithCursor(x, item->textRect.y, item->textscale, color, value + offset, item->cursorPos - offset,
                           cursor, limit, item->textStyle, item->iMenuFont);
  } else {
    DC->drawText(x, item->textRect.y, item->textscale, color, value + offset, limit, item->textStyle,
                 item->iMenuFont);
  }
}

void Item_YesNo_Paint(itemDef_t* item) {
  const float value = item->cvar ? DC->getCvarValue(item->cvar) : 0;
  // Inversion swaps the answer, so a value of 1 reads as no when invertYesNo is set. Without a
  // variable the value counts as 0.
  const bool yes = (value != 0) != (item->invertYesNo != 0);
  DrawValue(item, SE_GetString(yes ? "MENUS_YES" : "MENUS_NO"), 0);
}

void Item_Multi_Paint(itemDef_t* item) {
  DrawValue(item, UI_TextOf(Item_Multi_Setting(item)), static_cast<float>(item->xoffset));
}

void Item_OwnerDraw_Paint(itemDef_t* item) {
  if (!item || !DC->ownerDrawItem) return;
  const menuDef_t* parent = item->parent;
  if (!parent) return;
  windowDef_t& w = item->window;
  // The fade comes before foreColor is copied, so the item is drawn with the new alpha.
  Fade(&w.flags, &w.foreColor[3], parent->fadeClamp, &w.nextTime, parent->fadeCycle, qtrue, parent->fadeAmount);

  vec4_t color;
  Copy(w.foreColor, color);
  if (item->numColors > 0 && DC->getValue) {
    const float f = DC->getValue(w.ownerDraw);
    // The count is limited to the size of colorRanges, so a larger numColors cannot read past the
    // array.
    const int count = item->numColors < MAX_COLOR_RANGES ? item->numColors : MAX_COLOR_RANGES;
    for (int i = 0; i < count; i++) {
      // Both ends are inclusive and the first fitting range wins: with 0 to 25 and 25 to 100, a
      // value of 25 takes the first colour. If none fits, foreColor stays.
      if (f >= item->colorRanges[i].low && f <= item->colorRanges[i].high) {
        Copy(item->colorRanges[i].color, color);
        break;
      }
    }
  }
  if (w.flags & WINDOW_HASFOCUS) {
    // The focus pulse replaces a range colour.
    UI_FocusPulse(parent->focusColor, color);
  } else if (item->textStyle == 1 && ((DC->realTime / 600) & 1) == 0) {
    // Text style 1 pulses for 600 ms and then holds steady for the next 600. The pulse starts from
    // foreColor, so it also replaces a range colour while it lasts.
    UI_FocusPulse(w.foreColor, color);
  }
  // The disabled colour is applied last and so wins over range, focus and pulse.
  if (HasEnableTest(item) && !Item_EnableShowViaCvar(item, ITEM_CVAR_ENABLE)) Copy(parent->disableColor, color);

  if (item->text) {
    Item_Text_Paint(item);
    // The x already points past the label, so the horizontal text offset is passed as 0; the
    // vertical position still comes from the window.
    DC->ownerDrawItem(item->textRect.x + item->textRect.w + 8, w.rect.y, w.rect.w, w.rect.h, 0, item->textaligny,
                      w.ownerDraw, w.ownerDrawFlags, item->alignment, item->special, item->textscale, color,
                      w.background, item->textStyle, item->iMenuFont);
  } else {
    // Without a label the window's corner and both text offsets are passed separately;
    // UI_OwnerDraw adds them together.
    DC->ownerDrawItem(w.rect.x, w.rect.y, w.rect.w, w.rect.h, item->textalignx, item->textaligny, w.ownerDraw,
                      w.ownerDrawFlags, item->alignment, item->special, item->textscale, color, w.background,
                      item->textStyle, item->iMenuFont);
  }
}
