// The scroll bar that list boxes and text scrolls share, along one axis of the item: its thumb,
// zones, drawing and thumb dragging. Internal to the menu library.
#pragma once

#include "menus/ui_shared.h"

constexpr int SCROLLBAR_SIZE = 16;  // the bar's width and each arrow's and the thumb's size

struct scrollBar_t {
  float origin;  // the item's x (horizontal) or y (vertical)
  float size;    // its width or height
  int max;       // the highest first-visible element
  int start;     // the first visible one now
};

// The thumb's coordinate along the bar at the current start.
int UI_ThumbPosition(const scrollBar_t& bar);
// Where the thumb is drawn: with the cursor while the item holds the mouse and the cursor is
// over the bar's run, else at its position.
int UI_ThumbDrawPosition(const scrollBar_t& bar, bool captured, float cursor);
// The zone at a point: along is the coordinate along the bar, across the one across it, and
// the bar's strip ends at stripEnd (the item's far edge across the bar).
int UI_ScrollZone(const scrollBar_t& bar, float along, float across, float stripEnd);
// The start a thumb dragged to the cursor gives; the bar's own when the run has no length.
int UI_ThumbDragStart(const scrollBar_t& bar, float cursor);
// A vertical bar at the item's right edge: arrows, body and thumb.
void UI_DrawVerticalScrollBar(itemDef_t* item, const scrollBar_t& bar);
// The view size (whole elements that fit) and the clamped step of the keys.
int UI_ViewSize(float size, float element);
inline int UI_Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// A size that divides: element and line sizes of 0 or less (or NaN) count as 1.
inline float UI_Divisor(float size) { return size > 0 ? size : 1.0f; }
// The capture's repeat of the recorded key, on its accelerating clock.
void Scroll_RepeatKey(scrollInfo_t* si, qboolean (*handler)(itemDef_t*, int, qboolean, qboolean));
// Unless forced, scroll keys reach only a focused item with the cursor on it.
inline bool UI_ScrollKeysReach(const itemDef_t* item, qboolean force) {
  return force || (UI_CursorInside(item->window.rect) && (item->window.flags & WINDOW_HASFOCUS));
}
// The start after a click on the scroll bar's zone in flags (arrows by one, pages by a view).
int UI_ZoneScroll(int flags, int start, int view, int max);
