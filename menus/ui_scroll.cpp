// Scroll bars of list boxes and text scrolls (thumb, zones, drawing, dragging) and the mouse
// capture: arrows held down repeat at an accelerating rate, thumbs follow the cursor.
#include "menus/ui_scroll.h"

#include "shared/q_keycodes.h"

// Reduces a list box or a text scroll to a scrollBar_t with an origin, a size, a largest start and
// the current start, so both kinds share the same arithmetic. Item_StartCapture finds the zone
// under the cursor, fills the one scrollInfo and stores the item with the function that will serve
// it. That function, given captureData, then repeats a key or turns the cursor position into a new
// start.
itemDef_t* itemCapture = nullptr;
void (*captureFunc)(void* data) = nullptr;
void* captureData = nullptr;
// There is a single record, so a new capture overwrites the state of the one before.
scrollInfo_t scrollInfo;

namespace {

// Times are in milliseconds. The delay between repeats starts at 500 and drops by 40 at each
// adjustment, so twelve adjustments bring it to exactly 20, where it stays.
constexpr int SCROLL_TIME_START = 500;
constexpr int SCROLL_TIME_ADJUST = 150;
constexpr int SCROLL_TIME_ADJUSTOFFSET = 40;
constexpr int SCROLL_TIME_FLOOR = 20;

// The run the thumb travels: the bar less both arrows, two units and the thumb itself.
float ThumbRun(const scrollBar_t& bar) { return (bar.size - SCROLLBAR_SIZE * 2 - 2) - SCROLLBAR_SIZE; }

bool Horizontal(const itemDef_t* item) { return (item->window.flags & WINDOW_HORIZONTAL) != 0; }

// Picks x and width for a horizontal list, else y and height, so that later code works along one
// axis without knowing which. A list without its data counts as unscrolled.
scrollBar_t ListBar(itemDef_t* item) {
  const rectDef_t& r = item->window.rect;
  const listBoxDef_t* list = Item_ListBox(item);
  const bool across = Horizontal(item);
  return {across ? r.x : r.y, across ? r.w : r.h, Item_ListBox_MaxScroll(item), list ? list->startPos : 0};
}

scrollBar_t TextBar(itemDef_t* item) {
  const rectDef_t& r = item->window.rect;
  const textScrollDef_t* scroll = Item_TextScroll(item);
  return {r.y, r.h, Item_TextScroll_MaxScroll(item), scroll ? scroll->startPos : 0};
}

// The data is always the shared record, so callers fill scrollInfo before they come here.
void Capture(itemDef_t* item, void (*func)(void*)) {
  itemCapture = item;
  captureData = &scrollInfo;
  captureFunc = func;
}

void StartArrowCapture(itemDef_t* item, int key, int zone, void (*func)(void*)) {
  scrollInfo.nextScrollTime = DC->realTime + SCROLL_TIME_START;
  scrollInfo.nextAdjustTime = DC->realTime + SCROLL_TIME_ADJUST;
  scrollInfo.adjustValue = SCROLL_TIME_START;
  scrollInfo.scrollKey = key;
  scrollInfo.item = item;
  // True means towards the start of the content, for the left arrow as well as the up arrow.
  scrollInfo.scrollDir = (zone & WINDOW_LB_LEFTARROW) ? qtrue : qfalse;
  Capture(item, func);
}

void StartThumbCapture(itemDef_t* item, int key, void (*func)(void*)) {
  scrollInfo.scrollKey = key;
  scrollInfo.item = item;
  // The position at the press is kept so that the thumb functions can tell whether the cursor has
  // moved since.
  scrollInfo.xStart = static_cast<float>(DC->cursorx);
  scrollInfo.yStart = static_cast<float>(DC->cursory);
  Capture(item, func);
}

}  // namespace

int UI_ThumbPosition(const scrollBar_t& bar) {
  // With a run of 50 and a largest start of 10 a step is 5, so start 4 puts the thumb 20 units
  // past its first place. With nothing to scroll the step is 0, which also avoids a division by
  // zero.
  const float step = bar.max > 0 ? ThumbRun(bar) / static_cast<float>(bar.max) : 0;
  return UI_Trunc(bar.origin + 1 + SCROLLBAR_SIZE + bar.start * step);
}

int UI_ThumbDrawPosition(const scrollBar_t& bar, bool captured, float cursor) {
  if (captured) {
    // Half a thumb is added to both limits because a dragged thumb is centred on the cursor.
    const int low = UI_Trunc(bar.origin + SCROLLBAR_SIZE + 1) + SCROLLBAR_SIZE / 2;
    const int high = UI_Trunc(bar.origin + bar.size - SCROLLBAR_SIZE * 2 - 1) + SCROLLBAR_SIZE / 2;
    // Outside the limits the thumb is placed from the start value. This also covers a held arrow,
    // which captures the item too but keeps the cursor outside this range.
    if (cursor >= low && cursor <= high) return UI_Trunc(cursor - SCROLLBAR_SIZE / 2);
  }
  return UI_ThumbPosition(bar);
}

int UI_ScrollZone(const scrollBar_t& bar, float along, float across, float stripEnd) {
  // The bar is a strip SCROLLBAR_SIZE wide that ends at stripEnd. All comparisons are strict, so a
  // point exactly on a border belongs to no zone.
  if (!(across > stripEnd - SCROLLBAR_SIZE && across < stripEnd)) return 0;
  if (along > bar.origin && along < bar.origin + SCROLLBAR_SIZE) return WINDOW_LB_LEFTARROW;
  if (along > bar.origin + bar.size - SCROLLBAR_SIZE && along < bar.origin + bar.size) return WINDOW_LB_RIGHTARROW;
  // The zones before and after the thumb depend on the current start, so the same point can change
  // zone as the content scrolls.
  const float thumb = static_cast<float>(UI_ThumbPosition(bar));
  if (along > thumb && along < thumb + SCROLLBAR_SIZE) return WINDOW_LB_THUMB;
  if (along > bar.origin + SCROLLBAR_SIZE && along < thumb) return WINDOW_LB_PGUP;
  if (along > thumb + SCROLLBAR_SIZE && along < bar.origin + bar.size - SCROLLBAR_SIZE) return WINDOW_LB_PGDN;
  return 0;
}

int UI_ThumbDragStart(const scrollBar_t& bar, float cursor) {
  const float run = ThumbRun(bar);
  // An item too short for its thumb has no run to map the cursor onto.
  if (!(run > 0)) return bar.start;
  // Reverses UI_ThumbPosition, less half a thumb, so that the middle of the thumb follows the
  // cursor.
  const float along = cursor - (bar.origin + SCROLLBAR_SIZE + 1) - SCROLLBAR_SIZE / 2;
  // With a run of 50 and a largest start of 10, 27 units along give 5.4 and so start 5. Past
  // either end the clamp holds the result at 0 or the largest start.
  return UI_Clamp(UI_Trunc(along * bar.max / run), 0, bar.max);
}

void UI_DrawVerticalScrollBar(itemDef_t* item, const scrollBar_t& bar) {
  const rectDef_t& r = item->window.rect;
  const float x = r.x + r.w - SCROLLBAR_SIZE - 1;
  const menuAssets_t& a = DC->assets;
  DC->drawHandlePic(x, r.y + 1, SCROLLBAR_SIZE, SCROLLBAR_SIZE, a.scrollBarArrowUp);
  DC->drawHandlePic(x, r.y + SCROLLBAR_SIZE, SCROLLBAR_SIZE, r.h - SCROLLBAR_SIZE * 2 + 1, a.scrollBar);
  // Works out as the bottom edge less one arrow and one unit.
  const float down = r.y + SCROLLBAR_SIZE + r.h - SCROLLBAR_SIZE * 2 - 1;
  DC->drawHandlePic(x, down, SCROLLBAR_SIZE, SCROLLBAR_SIZE, a.scrollBarArrowDown);
  float thumb = static_cast<float>(UI_ThumbDrawPosition(bar, itemCapture == item, static_cast<float>(DC->cursory)));
  // Keeps the thumb one unit clear of the down arrow, whatever position was worked out.
  if (thumb > down - SCROLLBAR_SIZE - 1) thumb = down - SCROLLBAR_SIZE - 1;
  DC->drawHandlePic(x, thumb, SCROLLBAR_SIZE, SCROLLBAR_SIZE, a.scrollBarThumb);
}

// Arrows move by one and the page zones by a full view, held between 0 and max. With a view of 8
// and a max of 10, start 5 pages up to 0 and down to 10. The thumb or no zone leaves the start as
// it is.
int UI_ZoneScroll(int flags, int start, int view, int max) {
  if (flags & WINDOW_LB_LEFTARROW) return start - 1 < 0 ? 0 : start - 1;
  if (flags & WINDOW_LB_RIGHTARROW) return start + 1 > max ? max : start + 1;
  if (flags & WINDOW_LB_PGUP) return start - view < 0 ? 0 : start - view;
  if (flags & WINDOW_LB_PGDN) return start + view > max ? max : start + view;
  return start;
}

// Counts whole elements only: a size of 100 with elements of 15 gives 6.
int UI_ViewSize(float size, float element) { return UI_Trunc(size / UI_Divisor(element)); }

int Item_ListBox_ThumbPosition(itemDef_t* item) { return UI_ThumbPosition(ListBar(item)); }

int Item_ListBox_ThumbDrawPosition(itemDef_t* item) {
  const float cursor = static_cast<float>(Horizontal(item) ? DC->cursorx : DC->cursory);
  return UI_ThumbDrawPosition(ListBar(item), itemCapture == item, cursor);
}

int Item_ListBox_OverLB(itemDef_t* item, float x, float y) {
  const rectDef_t& r = item->window.rect;
  // A horizontal bar lies along the bottom edge, so x and y change places; a vertical one lies
  // along the right edge.
  if (Horizontal(item)) return UI_ScrollZone(ListBar(item), x, y, r.y + r.h);
  return UI_ScrollZone(ListBar(item), y, x, r.x + r.w);
}

int Item_TextScroll_ThumbPosition(itemDef_t* item) { return UI_ThumbPosition(TextBar(item)); }

int Item_TextScroll_ThumbDrawPosition(itemDef_t* item) {
  return UI_ThumbDrawPosition(TextBar(item), itemCapture == item, static_cast<float>(DC->cursory));
}

int Item_TextScroll_OverLB(itemDef_t* item, float x, float y) {
  const textScrollDef_t* scroll = Item_TextScroll(item);
  const rectDef_t& r = item->window.rect;
  // Lines that all fit leave no bar to be over.
  if (!scroll || scroll->iLineCount * scroll->lineHeight <= r.h - 2) return 0;
  return UI_ScrollZone(TextBar(item), y, x, r.x + r.w);
}

void Item_StartCapture(itemDef_t* item, int key) {
  if (!item || !DC) return;
  const float cx = static_cast<float>(DC->cursorx), cy = static_cast<float>(DC->cursory);
  switch (item->type) {
    case ITEM_TYPE_LISTBOX:
    case ITEM_TYPE_TEXTSCROLL: {
      const bool list = item->type == ITEM_TYPE_LISTBOX;
      // An item without the data of its type has nothing to scroll, so no capture starts.
      if (list ? !Item_ListBox(item) : !Item_TextScroll(item)) return;
      const int zone = list ? Item_ListBox_OverLB(item, cx, cy) : Item_TextScroll_OverLB(item, cx, cy);
      // Only arrows and the thumb capture the mouse; a press in a page zone starts nothing here.
      if (zone & (WINDOW_LB_LEFTARROW | WINDOW_LB_RIGHTARROW)) {
        StartArrowCapture(item, key, zone, list ? Scroll_ListBox_AutoFunc : Scroll_TextScroll_AutoFunc);
      } else if (zone & WINDOW_LB_THUMB) {
        StartThumbCapture(item, key, list ? Scroll_ListBox_ThumbFunc : Scroll_TextScroll_ThumbFunc);
      }
      break;
    }
    case ITEM_TYPE_SLIDER:
      if (Item_Slider_OverSlider(item, cx, cy)) StartThumbCapture(item, key, Scroll_Slider_ThumbFunc);
      break;
    default:
      break;
  }
}

void Item_StopCapture(itemDef_t*) {}

void Scroll_RepeatKey(scrollInfo_t* si, qboolean (*handler)(itemDef_t*, int, qboolean, qboolean)) {
  if (DC->realTime > si->nextScrollTime) {
    handler(si->item, si->scrollKey, qtrue, qfalse);
    // The next delay counts from now, so a long frame causes one repeat and not a burst of late
    // ones.
    si->nextScrollTime = DC->realTime + si->adjustValue;
  }
  // The speed has a timer of its own, so it rises every 150 milliseconds however often the key
  // repeats.
  if (DC->realTime > si->nextAdjustTime) {
    si->nextAdjustTime = DC->realTime + SCROLL_TIME_ADJUST;
    if (si->adjustValue > SCROLL_TIME_FLOOR) si->adjustValue -= SCROLL_TIME_ADJUSTOFFSET;
  }
}

void Scroll_ListBox_AutoFunc(void* data) { Scroll_RepeatKey(static_cast<scrollInfo_t*>(data), Item_ListBox_HandleKey); }

void Scroll_TextScroll_AutoFunc(void* data) {
  Scroll_RepeatKey(static_cast<scrollInfo_t*>(data), Item_TextScroll_HandleKey);
}

void Scroll_ListBox_ThumbFunc(void* data) {
  scrollInfo_t* si = static_cast<scrollInfo_t*>(data);
  listBoxDef_t* list = Item_ListBox(si->item);
  if (!list) return;
  const bool across = Horizontal(si->item);
  const float cursor = static_cast<float>(across ? DC->cursorx : DC->cursory);
  // The reference lets the test and the update below serve both directions.
  float& recorded = across ? si->xStart : si->yStart;
  // A cursor at rest leaves the start alone, so a change made by the key handler is not undone on
  // the next call.
  if (cursor != recorded) {
    list->startPos = UI_ThumbDragStart(ListBar(si->item), cursor);
    recorded = cursor;
  }
  Scroll_RepeatKey(si, Item_ListBox_HandleKey);
}

// Works like the list version, but a text scroll is always vertical, so only the y position
// counts.
void Scroll_TextScroll_ThumbFunc(void* data) {
  scrollInfo_t* si = static_cast<scrollInfo_t*>(data);
  textScrollDef_t* scroll = Item_TextScroll(si->item);
  if (!scroll) return;
  const float cursor = static_cast<float>(DC->cursory);
  if (cursor != si->yStart) {
    scroll->startPos = UI_ThumbDragStart(TextBar(si->item), cursor);
    si->yStart = cursor;
  }
  Scroll_RepeatKey(si, Item_TextScroll_HandleKey);
}
