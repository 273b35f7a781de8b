// Sliders: a 128-wide bar after the label whose thumb shows a numeric variable between the
// item's minimum and maximum; clicks and drags set the variable.
#include "menus/ui_scroll.h"

#include "shared/q_keycodes.h"

namespace {

constexpr float SLIDER_WIDTH = 128;
constexpr float SLIDER_HEIGHT = 16;
constexpr float SLIDER_THUMB_WIDTH = 12;
constexpr float SLIDER_THUMB_HEIGHT = 16;

float Base(const itemDef_t* item) {
  return item->text ? item->textRect.x + item->textRect.w + 8 : item->window.rect.x;
}

}  // namespace

float Item_Slider_ThumbPosition(itemDef_t* item) {
  const float base = Base(item);
  const editFieldDef_t* edit = Item_EditField(item);
  if (!edit || !item->cvar) return base;
  const float range = edit->maxVal - edit->minVal;
  // An empty or reversed range has nowhere to put the thumb but the start.
  if (!(range > 0)) return base;
  float value = DC->getCvarValue(item->cvar);
  // A variable may hold "nan": that, too, puts the thumb at the start.
  if (!(value >= edit->minVal)) value = edit->minVal;
  else if (value > edit->maxVal) value = edit->maxVal;
  return base + (value - edit->minVal) / range * SLIDER_WIDTH;
}

int Item_Slider_OverSlider(itemDef_t* item, float x, float y) {
  const float thumb = Item_Slider_ThumbPosition(item);
  const rectDef_t r{thumb - SLIDER_THUMB_WIDTH / 2, item->window.rect.y - 2, SLIDER_THUMB_WIDTH, SLIDER_THUMB_HEIGHT};
  return Rect_ContainsPoint(r, x, y) ? WINDOW_LB_THUMB : 0;
}

void Item_Slider_Paint(itemDef_t* item) {
  vec4_t color;
  if ((item->window.flags & WINDOW_HASFOCUS) && item->parent) UI_FocusPulse(item->parent->focusColor, color);
  else std::memcpy(color, item->window.foreColor, sizeof(color));
  if (item->text) Item_Text_Paint(item);
  const float y = item->window.rect.y + 2;
  DC->setColor(color);
  DC->drawHandlePic(Base(item), y, SLIDER_WIDTH, SLIDER_HEIGHT, DC->assets.sliderBar);
  DC->drawHandlePic(Item_Slider_ThumbPosition(item) - SLIDER_THUMB_WIDTH / 2, y, SLIDER_THUMB_WIDTH,
                    SLIDER_THUMB_HEIGHT, DC->assets.sliderThumb);
  DC->setColor(nullptr);
}

void Item_Slider_SetFromCursor(itemDef_t* item, float x) {
  const editFieldDef_t* edit = Item_EditField(item);
  if (!edit || !item->cvar || !DC->setCvar) return;
  // The thumb is 12 wide, so a click just left of the bar still lands on its first value:
  // the value never leaves the range.
  float t = (x - Base(item)) / SLIDER_WIDTH;
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  const float value = edit->minVal + t * (edit->maxVal - edit->minVal);
  DC->setCvar(item->cvar, va("%f", value));
}

qboolean Item_Slider_HandleKey(itemDef_t* item, int key, qboolean) {
  if (!item->cvar || !(item->window.flags & WINDOW_HASFOCUS) || !Item_EditField(item)) return qfalse;
  const float cx = static_cast<float>(DC->cursorx), cy = static_cast<float>(DC->cursory);
  if (!Rect_ContainsPoint(item->window.rect, cx, cy)) return qfalse;
  if (key != K_ENTER && key != K_MOUSE1 && key != K_MOUSE2 && key != K_MOUSE3) return qfalse;
  const float base = Base(item);
  if (!(cx > base - SLIDER_THUMB_WIDTH / 2 && cx < base + SLIDER_WIDTH)) return qfalse;
  Item_Slider_SetFromCursor(item, cx);
  return qtrue;
}

void Scroll_Slider_ThumbFunc(void* data) {
  const scrollInfo_t* si = static_cast<const scrollInfo_t*>(data);
  itemDef_t* item = si->item;
  if (!Item_EditField(item)) return;
  const float base = Base(item);
  float x = static_cast<float>(DC->cursorx);
  if (x < base) x = base;
  else if (x > base + SLIDER_WIDTH) x = base + SLIDER_WIDTH;
  Item_Slider_SetFromCursor(item, x);
}
