// List boxes: the scroll range over the feeder's elements, hovering, painting vertical text,
// column and picture lists and horizontal picture lists, and their keys.
#include "menus/ui_scroll.h"

#include "shared/q_keycodes.h"

// Keeps a scrolling window over elements that a feeder supplies by index. Painting starts at
// startPos and records in endPos how far it got; hovering uses that to turn a mouse position into
// list->cursorPos; a click then copies it to item->cursorPos, the actual selection, and tells the
// feeder. Hovering therefore relies on the values left by the last paint. Keys move the selection,
// or only startPos when the list is not selectable. The double-click deadline below is a single
// one shared by all list boxes.
int lastListBoxClickTime = 0;

namespace {

constexpr int DOUBLE_CLICK_DELAY = 300;
constexpr int FEEDER_PAGED_WHEEL = 12;  // the feeder whose wheel steps a whole view

bool Horizontal(const itemDef_t* item) { return (item->window.flags & WINDOW_HORIZONTAL) != 0; }

// Asked afresh on each call, so the number may differ from one paint or key to the next. Without a
// feeder callback the list is empty.
int Count(itemDef_t* item) { return DC->feederCount ? DC->feederCount(item->special) : 0; }

// The list's element size along its axis, and the item's size along it.
float Element(itemDef_t* item, const listBoxDef_t* list) {
  // Callers divide by this, hence the pass through UI_Divisor.
  return UI_Divisor(Horizontal(item) ? list->elementWidth : list->elementHeight);
}
float Extent(const itemDef_t* item) { return Horizontal(item) ? item->window.rect.w : item->window.rect.h; }

// Makes s the selection and scrolls just far enough to show it. With a view of 10 and startPos 0,
// selecting 12 moves startPos to 12 - 10 + 1 = 3, so 12 becomes the last row in view. The caller
// must keep s within the feeder's range.
void Select(itemDef_t* item, listBoxDef_t* list, int s, int view) {
  list->cursorPos = s;
  if (s < list->startPos) list->startPos = s;
  if (s >= list->startPos + view) list->startPos = s - view + 1;
  item->cursorPos = s;
  if (DC->feederSelection) DC->feederSelection(item->special, s, item);
}

// Replays the current cursor position, so that hovering is worked out again after the rows have
// moved under a still mouse.
void ApplyMousePosition() { Display_MouseMove(nullptr, DC->cursorx, DC->cursory); }

void PaintPicture(itemDef_t* item, const listBoxDef_t* list, int element, float x, float y, bool playerColor) {
  const qhandle_t image = DC->feederItemImage ? DC->feederItemImage(item->special, element) : 0;
  if (image) {
    if (playerColor) {
      vec4_t color;
      UI_PlayerColor(color);
      DC->setColor(color);
    }
    DC->drawHandlePic(x + 1, y + 1, list->elementWidth - 2, list->elementHeight - 2, image);
    // Ends the tint, so that it doesn't carry over to whatever is drawn next.
    if (playerColor) DC->setColor(nullptr);
  }
  // The frame marks the selection, not the hovered element, and is drawn even if the element has
  // no image.
  if (element == item->cursorPos) {
    DC->drawRect(x, y, list->elementWidth - 1, list->elementHeight - 1, item->window.borderSize,
                 item->window.borderColor);
  }
}

// The picture is preset to -1, so a feeder that leaves it alone means no picture. Callers test for
// zero or above, which makes 0 a valid handle here.
const char* FeederText(itemDef_t* item, int element, int column, qhandle_t* picture) {
  *picture = -1;
  const char* text = DC->feederItemText ? DC->feederItemText(item->special, element, column, picture) : nullptr;
  return text ? UI_TextOf(text) : nullptr;
}

void PaintTextRow(itemDef_t* item, listBoxDef_t* list, int element, float x, float y, float elementHeight) {
  const bool selected = element == item->cursorPos;
  // The focus colour belongs to the parent menu, so an item without a parent falls back to its own
  // colour.
  const float* color = selected && item->parent ? item->parent->focusColor : item->window.foreColor;
  if (list->numColumns > 0) {
    // Limited again at paint time, to keep j inside columnInfo whatever numColumns holds.
    const int columns = list->numColumns < MAX_LB_COLUMNS ? list->numColumns : MAX_LB_COLUMNS;
    for (int j = 0; j < columns; j++) {
      const columnInfo_t& column = list->columnInfo[j];
      qhandle_t picture;
      const char* text = FeederText(item, element, j, &picture);
      // A picture takes the place of the column's text. It is drawn square, with the column width
      // used for both sides.
      if (picture >= 0) {
        DC->drawHandlePic(x + 4 + column.pos, y - 1 + elementHeight / 2, column.width, column.width, picture);
      } else if (text) {
        DC->drawText(x + 4 + column.pos, y + elementHeight, item->textscale, color, text, column.maxChars,
                     item->textStyle, item->iMenuFont);
      }
    }
  } else {
    qhandle_t picture;
    const char* text = FeederText(item, element, 0, &picture);
    if (picture < 0 && text) {
      DC->drawText(x + 4, y + elementHeight, item->textscale, item->window.foreColor, text, 0, item->textStyle,
                   item->iMenuFont);
    }
  }
  if (selected) {
    // Filled after the text and so on top of it. The width leaves room for the scroll bar.
    DC->fillRect(x + 2, y + elementHeight + 2, item->window.rect.w - SCROLLBAR_SIZE - 4, elementHeight + 2,
                 item->window.outlineColor);
  }
}

void PaintVertical(itemDef_t* item, listBoxDef_t* list, int count) {
  const rectDef_t& r = item->window.rect;
  if (!list->scrollhidden) {
    UI_DrawVerticalScrollBar(item, {r.y, r.h, Item_ListBox_MaxScroll(item), list->startPos});
  }
  // Counted up again on each paint. When the space runs out, endPos is the index of the last row
  // drawn; when the elements run out first, it is one past the last element.
  list->endPos = list->startPos;
  const float height = UI_Divisor(list->elementHeight);
  float space = r.h - 2;
  const float x = r.x + 1;
  const bool pictures = list->elementStyle == 1;
  // Text rows start one height higher because PaintTextRow adds the height back. With r.y 100 and
  // a height of 20, y is 81 and the first text is drawn at 101.
  float y = pictures ? r.y + 1 : r.y + 1 - height;
  for (int i = list->startPos; i < count; i++) {
    if (pictures) PaintPicture(item, list, i, x, y, false);
    else PaintTextRow(item, list, i, x, y, height);
    space -= height;
    // Tested after drawing, so at least one row appears however small the item is. With r.h 102
    // and a height of 20, space goes 100, 80, 60, 40, 20, 0 and the loop ends after five rows.
    if (space < height) {
      list->drawPadding = UI_Trunc(height - space);
      break;
    }
    y += height;
    list->endPos++;
  }
}

void PaintHorizontal(itemDef_t* item, listBoxDef_t* list, int count) {
  const rectDef_t& r = item->window.rect;
  if (!list->scrollhidden) {
    const int max = Item_ListBox_MaxScroll(item);
    if (max < 1) {
      // Everything fits, so no bar is drawn and the list goes back to its start.
      if (list->startPos > 0) list->startPos = 0;
    } else {
      const menuAssets_t& a = DC->assets;
      const float y = r.y + r.h - SCROLLBAR_SIZE - 1;
      DC->drawHandlePic(r.x + 1, y, SCROLLBAR_SIZE, SCROLLBAR_SIZE, a.scrollBarArrowLeft);
      const float body = r.x + SCROLLBAR_SIZE;
      DC->drawHandlePic(body, y, r.w - SCROLLBAR_SIZE * 2 + 1, SCROLLBAR_SIZE, a.scrollBar);
      const float right = body + r.w - SCROLLBAR_SIZE * 2 - 1;
      DC->drawHandlePic(right, y, SCROLLBAR_SIZE, SCROLLBAR_SIZE, a.scrollBarArrowRight);
      float thumb = static_cast<float>(Item_ListBox_ThumbDrawPosition(item));
      // Keeps the thumb off the right arrow. If the bar size were 16, an item at x 0 with width
      // 200 would have its right arrow at 183 and its thumb no further than 166.
      if (thumb > right - SCROLLBAR_SIZE - 1) thumb = right - SCROLLBAR_SIZE - 1;
      DC->drawHandlePic(thumb, y, SCROLLBAR_SIZE, SCROLLBAR_SIZE, a.scrollBarThumb);
    }
  }
  // Done before the style test, so that a list which paints nothing still leaves a current endPos
  // for hovering.
  list->endPos = list->startPos;
  if (list->elementStyle != 1) return;  // a horizontal list shows pictures only
  const float width = UI_Divisor(list->elementWidth);
  float space = r.w - 2;
  float x = r.x + 1;
  const bool playerColor = (item->window.flags & WINDOW_PLAYERCOLOR) != 0;
  for (int i = list->startPos; i < count; i++) {
    PaintPicture(item, list, i, x, r.y + 1, playerColor);
    space -= width;
    if (space < width) {
      // The strip too narrow for another picture; Item_ListBox_MouseEnter excludes it. With r.w
      // 110 and a width of 20, five pictures are drawn and 8 is left.
      list->drawPadding = UI_Trunc(space);
      break;
    }
    x += width;
    list->endPos++;
  }
}

}  // namespace

// The highest startPos. The added 1 makes up for the border that painting takes off: 20 elements
// of height 20 in an item 100 high give 20 - 5 + 1 = 16, and only four rows, 16 to 19, are drawn.
// A list that fits gives 0.
int Item_ListBox_MaxScroll(itemDef_t* item) {
  const listBoxDef_t* list = Item_ListBox(item);
  if (!list || !DC) return 0;
  const int max = UI_Trunc(Count(item) - Extent(item) / Element(item, list) + 1);
  return max < 0 ? 0 : max;
}

void Item_ListBox_MouseEnter(itemDef_t* item, float x, float y) {
  listBoxDef_t* list = Item_ListBox(item);
  if (!list) return;
  const int zones = WINDOW_LB_LEFTARROW | WINDOW_LB_RIGHTARROW | WINDOW_LB_THUMB | WINDOW_LB_PGUP | WINDOW_LB_PGDN;
  // Cleared first, so that a zone the mouse has left doesn't stay lit beside the new one.
  item->window.flags &= ~zones;
  item->window.flags |= Item_ListBox_OverLB(item, x, y);
  const rectDef_t& r = item->window.rect;
  int hovered;
  if (Horizontal(item)) {
    if (list->elementStyle != 1 || item->window.flags & zones) return;
    if (!(x > r.x && x < r.x + r.w - list->drawPadding && y > r.y && y < r.y + r.h - SCROLLBAR_SIZE)) return;
    hovered = UI_Trunc((x - r.x) / UI_Divisor(list->elementWidth)) + list->startPos;
  } else {
    if (item->window.flags & zones) return;
    if (!(x > r.x && x < r.x + r.w - SCROLLBAR_SIZE && y > r.y && y < r.y + r.h - list->drawPadding)) return;
    // With startPos 3 and a height of 20, a mouse 45 below the top gives 43 / 20, cut to 2, and so
    // element 5.
    hovered = UI_Trunc((y - 2 - r.y) / UI_Divisor(list->elementHeight)) + list->startPos;
  }
  list->cursorPos = hovered > list->endPos ? list->endPos : hovered;
}

void Item_ListBox_Paint(itemDef_t* item) {
  listBoxDef_t* list = Item_ListBox(item);
  if (!list) return;
  const int count = Count(item);
  const int last = count > 0 ? count - 1 : 0;
  // The feeder may have shrunk since the last paint; positions past its end go back to 0 before
  // anything is drawn from them.
  if (list->startPos > last) list->startPos = 0;
  if (item->cursorPos > last) item->cursorPos = 0;
  if (Horizontal(item)) PaintHorizontal(item, list, count);
  else PaintVertical(item, list, count);
}

// Returns qtrue for keys it has used. Arrows and page keys move the selection, or just the view in
// a list that is not selectable; Home and End move only the view in both cases.
qboolean Item_ListBox_HandleKey(itemDef_t* item, int key, qboolean, qboolean force) {
  listBoxDef_t* list = Item_ListBox(item);
  if (!list || !DC) return qfalse;
  if (!UI_ScrollKeysReach(item, force)) return qfalse;
  const int count = Count(item);
  const int max = Item_ListBox_MaxScroll(item);
  const int view = UI_ViewSize(Extent(item), Element(item, list));
  // This is -1 for an empty list, which is why step tests the count before clamping to it.
  const int last = count - 1;
  int& start = list->startPos;
  const bool fixed = list->notselectable != 0;
  // Selection moves by a step within the elements; an empty list has none to select.
  auto step = [&](int by) {
    if (count > 0) Select(item, list, UI_Clamp(item->cursorPos + by, 0, last), view);
    return qtrue;
  };
  const bool horizontal = Horizontal(item);
  const bool back = horizontal ? key == K_LEFTARROW || key == K_KP_LEFTARROW : key == K_UPARROW || key == K_KP_UPARROW;
  const bool forward =
      horizontal ? key == K_RIGHTARROW || key == K_KP_RIGHTARROW : key == K_DOWNARROW || key == K_KP_DOWNARROW;
  if (back) {
    if (fixed) {
      start = start - 1 < 0 ? 0 : start - 1;
      return qtrue;
    }
    return step(-1);
  }
  if (forward) {
    if (fixed) {
      if (horizontal) start = start + 1 < count ? start + 1 : (last > 0 ? last : 0);
      else start = start + 1 > max ? max : start + 1;
      return qtrue;
    }
    return step(1);
  }
  if (!horizontal && (key == K_MWHEELUP || key == K_MWHEELDOWN)) {
    const int by = item->special == FEEDER_PAGED_WHEEL ? view : 1;
    const int wanted = key == K_MWHEELUP ? start - by : start + by;
    // The wheel moves the view and leaves the selection alone. At either end the clamped value
    // differs from the wanted one, so the key is reported as unused: at start 0, a step up wants
    // -1 and returns qfalse.
    start = UI_Clamp(wanted, 0, max);
    ApplyMousePosition();
    return start == wanted ? qtrue : qfalse;
  }
  switch (key) {
    case K_PGDN:
    case K_KP_PGDN:
      if (!fixed) return step(view);
      start = start + view > max ? max : start + view;
      return qtrue;
    case K_PGUP:
    case K_KP_PGUP:
      if (!fixed) return step(-view);
      start = start - view < 0 ? 0 : start - view;
      return qtrue;
    case K_HOME:
    case K_KP_HOME:
      start = 0;
      return qtrue;
    case K_END:
    case K_KP_END:
      start = max;
      return qtrue;
    case K_MOUSE1:
    case K_MOUSE2: {
      const int flags = item->window.flags;
      const int zones = WINDOW_LB_LEFTARROW | WINDOW_LB_RIGHTARROW | WINDOW_LB_PGUP | WINDOW_LB_PGDN;
      if (flags & zones) {
        // A click on an arrow or beside the thumb scrolls and never selects. A click on the thumb
        // itself does neither, yet is still reported as used.
        start = UI_ZoneScroll(flags, start, view, max);
      } else if (!(flags & WINDOW_LB_THUMB)) {
        // Despite its name, lastListBoxClickTime holds a deadline. A click at 1000 sets it to
        // 1300, so one at 1200 runs the script and one at 1300 does not.
        if (DC->realTime < lastListBoxClickTime && list->doubleClick) Item_RunScript(item, list->doubleClick);
        lastListBoxClickTime = DC->realTime + DOUBLE_CLICK_DELAY;
        // Hovering reaches one row past the last element of a short list: a click there, or
        // on an empty list, selects nothing the feeder does not have.
        if (list->cursorPos >= 0 && list->cursorPos < count) {
          item->cursorPos = list->cursorPos;
          if (DC->feederSelection) DC->feederSelection(item->special, list->cursorPos, item);
        }
      }
      return qtrue;
    }
    default:
      return qfalse;
  }
}
