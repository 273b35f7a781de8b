// Painting the menus each frame: menus in load order with their windows, fades and slotted
// items, then items with their timed effects, description line and per-kind painter.
#include <cmath>

#include "menus/ui_shared.h"

// When nonzero, window, item and menu rectangles are outlined and the cursor position and frame
// rate are printed.
int menuDebug = 0;

namespace {

const vec4_t kWhite = {1, 1, 1, 1};

// The slots painting draws through; a context without them paints nothing.
bool CanPaint() {
  // DC itself is tested first because the other tests read through it. The painters call these
  // slots without checking again; a slot missing from this list, such as ownerDrawVisible, is
  // tested where it is used.
  return DC && DC->setColor && DC->drawHandlePic && DC->fillRect && DC->drawRect && DC->drawSides &&
         DC->drawTopBottom && DC->drawText && DC->drawTextWithCursor && DC->textWidth && DC->textHeight &&
         DC->getCvarString && DC->getCvarValue;
}

// Here rectEffects holds the target rectangle and rectEffects2 the amount each side changes per
// step.
void RectTransition(itemDef_t* item) {
  windowDef_t& w = item->window;
  w.nextTime = DC->realTime + w.offsetTime;
  int done = 0;
  done += UI_StepToward(&w.rectClient.x, w.rectEffects.x, w.rectEffects2.x);
  done += UI_StepToward(&w.rectClient.y, w.rectEffects.y, w.rectEffects2.y);
  done += UI_StepToward(&w.rectClient.w, w.rectEffects.w, w.rectEffects2.w);
  done += UI_StepToward(&w.rectClient.h, w.rectEffects.h, w.rectEffects2.h);
  // The steps change rectClient while painting reads window.rect, so the position is updated
  // before the item is drawn.
  Item_UpdatePosition(item);
  // The four sides may arrive at different times; the transition ends on the call where all of
  // them report done.
  if (done == 4) w.flags &= ~WINDOW_INTRANSITION;
}

// Turns the centre of the item by 3 degrees around the effect point.
void Orbit(itemDef_t* item) {
  windowDef_t& w = item->window;
  w.nextTime = DC->realTime + w.offsetTime;
  const float dx = w.rectClient.x + w.rectClient.w / 2 - w.rectEffects.x;
  const float dy = w.rectClient.y + w.rectClient.h / 2 - w.rectEffects.y;
  // The factors are the cosine and sine of 3 degrees. A centre 100 units right of the effect point
  // moves to about (99.86, 5.23), which keeps its distance and turns clockwise, as y grows
  // downwards.
  const float nx = 0.9986295f * dx - 0.05233596f * dy;
  const float ny = 0.05233596f * dx + 0.9986295f * dy;
  w.rectClient.x = w.rectEffects.x + nx - w.rectClient.w / 2;
  w.rectClient.y = w.rectEffects.y + ny - w.rectClient.h / 2;
  Item_UpdatePosition(item);
}

// The lowest scale a centred description shrinks to: data placing it past the right edge would
// otherwise shrink it for ever.
constexpr float kMinDescScale = 0.1f;
constexpr int kMaxDescSteps = 1000;

void Description_Paint(itemDef_t* item, const menuDef_t* parent) {
  const char* text = UI_TextOf(item->descText);
  // A zero descScale means unset and is taken as full size.
  float scale = parent->descScale != 0 ? parent->descScale : 1.0f;
  int width = UI_TextWidth(text, scale, 4);
  float x = static_cast<float>(parent->descX);
  float y = static_cast<float>(parent->descY);
  if (parent->descAlignment == ITEM_ALIGN_RIGHT) {
    // For right alignment descX is the right edge of the text, so the measured width is taken off
    // it.
    x = static_cast<float>(parent->descX - width);
  } else if (parent->descAlignment == ITEM_ALIGN_CENTER) {
    const float firstScale = scale;
    x = static_cast<float>(parent->descX - width / 2);
    // The text shrinks around descX until its right edge is within 636. With descX 320 and a width
    // of 700 the edge is at 670, and shrinking goes on until the width is 632 or less.
    for (int step = 0; x + width > 636 && scale > kMinDescScale && step < kMaxDescSteps; step++) {
      scale -= 0.001f;
      width = UI_TextWidth(text, scale, 4);
      x = static_cast<float>(parent->descX - width / 2);
    }
    // Shrunken text is moved down by the height it lost: going from 20 units high to 18 lowers it
    // by 2.
    if (scale != firstScale) y += UI_TextHeight(text, firstScale, 0) - UI_TextHeight(text, scale, 0);
  }
  DC->drawText(x, y, scale, parent->descColor, text, 0, parent->descTextStyle, 4);
}

bool HasEnableTest(const itemDef_t* item) { return (item->cvarFlags & (ITEM_CVAR_ENABLE | ITEM_CVAR_DISABLE)) != 0; }

}  // namespace

// The step is a positive amount for both directions and never overshoots: from 0 to 10 by 4 gives
// 4, 8, then 10 with qtrue. A step that lands exactly on the target still returns qfalse, and the
// next call reports the arrival. A zero step never arrives.
qboolean UI_StepToward(float* value, float target, float step) {
  if (*value == target) return qtrue;
  if (*value < target) {
    *value += step;
    if (*value > target) {
      *value = target;
      return qtrue;
    }
  } else {
    *value -= step;
    if (*value < target) {
      *value = target;
      return qtrue;
    }
  }
  return qfalse;
}

// Only the result is clamped to 0..1, not t, so a t outside that range extrapolates up to those
// limits.
void LerpColor(const vec4_t a, const vec4_t b, vec4_t out, float t) {
  for (int i = 0; i < 4; i++) {
    float v = a[i] + t * (b[i] - a[i]);
    out[i] = v < 0 ? 0 : v > 1 ? 1 : v;
  }
}

void UI_PulseBetween(const vec4_t color, const vec4_t low, vec4_t out) {
  // The sine is shifted into 0..1, where 0 gives the colour itself and 1 gives low. The phase
  // gains one radian every 75 ms, so a full pulse takes about 471 ms.
  const float t = 0.5f + 0.5f * std::sin(static_cast<float>(DC->realTime / 75));
  LerpColor(color, low, out, t);
}

void UI_FocusPulse(const vec4_t color, vec4_t out) {
  vec4_t low;
  // Alpha is scaled along with the colour, so the pulse also dips in opacity to 80 percent.
  for (int i = 0; i < 4; i++) low[i] = 0.8f * color[i];
  UI_PulseBetween(color, low, out);
}

void UI_PlayerColor(vec4_t out) {
  // The console variables hold 0 to 255 and drawing wants 0 to 1, so 51 becomes 0.2.
  out[0] = UI_FloatToInt(DC->getCvarValue("ui_char_color_red")) / 255.0f;
  out[1] = UI_FloatToInt(DC->getCvarValue("ui_char_color_green")) / 255.0f;
  out[2] = UI_FloatToInt(DC->getCvarValue("ui_char_color_blue")) / 255.0f;
  out[3] = 1;
}

void Fade(int* flags, float* f, float clamp, int* nextTime, int offsetTime, qboolean clearFlags, float fadeAmount) {
  // The timer belongs to the caller. Windows pass their nextTime, which orbiting and transitions
  // also set, so a fading item that moves shares one clock between both.
  if (!(*flags & (WINDOW_FADINGOUT | WINDOW_FADINGIN)) || DC->realTime <= *nextTime) return;
  *nextTime = DC->realTime + offsetTime;
  if (*flags & WINDOW_FADINGOUT) {
    *f -= fadeAmount;
    // Fading out ends by clearing WINDOW_VISIBLE too, so the window stops being painted and is not
    // left as a fully transparent one.
    if (clearFlags && *f <= 0) *flags &= ~(WINDOW_FADINGOUT | WINDOW_VISIBLE);
  } else if (clamp <= *f + fadeAmount) {
    *f = clamp;
    // The last step up is set to the clamp exactly: from 0.5 by 0.25 towards 0.75 the fade
    // finishes in this call.
    if (clearFlags) *flags &= ~WINDOW_FADINGIN;
  } else {
    *f += fadeAmount;
  }
}

void GradientBar_Paint(const rectDef_t* rect, const vec4_t color) {
  DC->setColor(color);
  DC->drawHandlePic(rect->x, rect->y, rect->w, rect->h, DC->assets.gradientBar);
  DC->setColor(nullptr);
}

void Window_Paint(windowDef_t* w, float fadeAmount, float fadeClamp, float fadeCycle) {
  if (!w) return;
  // The outline comes before the test for an empty style, so windows that draw nothing can still
  // be seen while debugging.
  if (menuDebug) DC->drawRect(w->rect.x, w->rect.y, w->rect.w, w->rect.h, 1, kWhite);
  if (w->style == WINDOW_STYLE_EMPTY && w->border == 0) return;

  const float s = w->borderSize;
  rectDef_t fill = w->rect;
  // The fill is inset to leave room for the border: a window at x 0, 100 wide with a border of 2,
  // is filled from 2 to 99.
  if (w->border != 0) fill = rectDef_t{fill.x + s, fill.y + s, fill.w - (s + 1), fill.h - (s + 1)};

  switch (w->style) {
    case WINDOW_STYLE_FILLED:
      if (w->background) {
        // Of the styles here only a filled window with a picture advances its fade, using the
        // alpha of backColor.
        Fade(&w->flags, &w->backColor[3], fadeClamp, &w->nextTime, UI_FloatToInt(fadeCycle), qtrue, fadeAmount);
        DC->setColor(w->backColor);
        DC->drawHandlePic(fill.x, fill.y, fill.w, fill.h, w->background);
        DC->setColor(nullptr);
      } else {
        DC->fillRect(fill.x, fill.y, fill.w, fill.h, w->backColor);
      }
      break;
    case WINDOW_STYLE_GRADIENT:
      GradientBar_Paint(&fill, w->backColor);
      break;
    case WINDOW_STYLE_SHADER:
      // The player's colour takes precedence over the window's own foreground colour.
      if (w->flags & WINDOW_PLAYERCOLOR) {
        vec4_t color;
        UI_PlayerColor(color);
        DC->setColor(color);
      } else if (w->flags & WINDOW_FORECOLORSET) {
        DC->setColor(w->foreColor);
      }
      DC->drawHandlePic(fill.x, fill.y, fill.w, fill.h, w->background);
      DC->setColor(nullptr);
      break;
    default:  // team colour and cinematic windows have no fill of their own
      break;
  }

  const rectDef_t& r = w->rect;
  switch (w->border) {
    case 1:  // a team-colour window's outline takes its border colour like any other
      DC->drawRect(r.x, r.y, r.w, r.h, s, w->borderColor);
      break;
    case 2:
      DC->setColor(w->borderColor);
      DC->drawTopBottom(r.x, r.y, r.w, r.h, s);
      DC->setColor(nullptr);
      break;
    case 3:
      DC->setColor(w->borderColor);
      DC->drawSides(r.x, r.y, r.w, r.h, s);
      DC->setColor(nullptr);
      break;
    case 4: {
      const rectDef_t top{r.x, r.y, r.w, s}, bottom{r.x, r.y + r.h - 1, r.w, s};
      GradientBar_Paint(&top, w->borderColor);
      GradientBar_Paint(&bottom, w->borderColor);
      break;
    }
    default:
      break;
  }
}

// With draw false the item still runs its delayed script, movement and visibility tests, but
// paints nothing. The result tells whether it is visible, which lets Menu_Paint count slotted
// items before showing them.
qboolean Item_Paint(itemDef_t* item, qboolean draw) {
  if (!item) return qfalse;
  windowDef_t& w = item->window;
  const menuDef_t* parent = item->parent;

  if ((w.flags & WINDOW_SCRIPTWAITING) && DC->realTime > w.delayTime) {
    // The flag is cleared before the script runs, because the script may start a new wait;
    // clearing it afterwards would wipe that out.
    w.flags &= ~WINDOW_SCRIPTWAITING;
    Item_RunScript(item, w.delayedScript);
  }
  if ((w.flags & WINDOW_ORBITING) && DC->realTime > w.nextTime) Orbit(item);
  if ((w.flags & WINDOW_INTRANSITION) && DC->realTime > w.nextTime) RectTransition(item);
  // This comes ahead of the visibility tests, so a hidden model goes on with its transition.
  if (item->type == ITEM_TYPE_MODEL) Item_Model_Transition(item);

  if (w.ownerDrawFlags && DC->ownerDrawVisible) {
    // The callback decides afresh at each paint and overrides whatever a script or fade set in the
    // visible flag.
    if (DC->ownerDrawVisible(w.ownerDrawFlags)) w.flags |= WINDOW_VISIBLE;
    else w.flags &= ~WINDOW_VISIBLE;
  }
  // A failed test hides the item for this call only; WINDOW_VISIBLE is left alone, so the item
  // returns once the variable changes.
  if ((item->cvarFlags & (ITEM_CVAR_SHOW | ITEM_CVAR_HIDE)) && !Item_EnableShowViaCvar(item, ITEM_CVAR_SHOW)) {
    return qfalse;
  }
  if (!(w.flags & WINDOW_VISIBLE)) return qfalse;
  if (!draw) return qtrue;
  if (!parent) return qtrue;  // every painted item belongs to a menu

  // The description is held back while a key is awaited for a binding, and for an item whose
  // enable test fails.
  if ((w.flags & WINDOW_MOUSEOVER) && item->descText && !g_waitingForKey &&
      (!HasEnableTest(item) || Item_EnableShowViaCvar(item, ITEM_CVAR_ENABLE))) {
    Description_Paint(item, parent);
  }

  // The window goes first so that the item's content lies on top of its background.
  Window_Paint(&w, parent->fadeAmount, parent->fadeClamp, static_cast<float>(parent->fadeCycle));
  if (menuDebug) {
    const vec4_t green = {0, 1, 0, 1};
    DC->drawRect(w.rect.x, w.rect.y, w.rect.w, w.rect.h, 1, green);
  }

  switch (item->type) {
    case ITEM_TYPE_TEXT:
    case ITEM_TYPE_BUTTON: Item_Text_Paint(item); break;
    case ITEM_TYPE_EDITFIELD:
    case ITEM_TYPE_NUMERICFIELD: Item_TextField_Paint(item); break;
    case ITEM_TYPE_LISTBOX: Item_ListBox_Paint(item); break;
    case ITEM_TYPE_TEXTSCROLL: Item_TextScroll_Paint(item); break;
    case ITEM_TYPE_MODEL: Item_Model_Paint(item); break;
    case ITEM_TYPE_OWNERDRAW: Item_OwnerDraw_Paint(item); break;
    case ITEM_TYPE_SLIDER: Item_Slider_Paint(item); break;
    case ITEM_TYPE_YESNO: Item_YesNo_Paint(item); break;
    case ITEM_TYPE_MULTI: Item_Multi_Paint(item); break;
    case ITEM_TYPE_BIND: Item_Bind_Paint(item); break;
    default: break;
  }
  return qtrue;
}

void Menu_Paint(menuDef_t* menu, qboolean forcePaint) {
  if (!menu || !CanPaint()) return;
  UI_ScriptCascade call;
  windowDef_t& w = menu->window;

  if ((w.flags & WINDOW_SCRIPTWAITING) && DC->realTime > w.delayTime) {
    w.flags &= ~WINDOW_SCRIPTWAITING;
    // A menu's script needs an item to run on, so a temporary one is used. If the script waits
    // again, the wait is recorded on that item and must be copied back to the menu below, or it
    // would be lost with it.
    itemDef_t temp{};
    Menu_RunScriptOnTempItem(menu, w.delayedScript, &temp);
    if (temp.window.flags & WINDOW_SCRIPTWAITING) {
      w.flags |= WINDOW_SCRIPTWAITING;
      w.delayTime = temp.window.delayTime;
      w.delayedScript = temp.window.delayedScript;
    }
  }

  // The delayed script has already run by now, so it can make a hidden menu visible in time for
  // this frame.
  if (!(w.flags & WINDOW_VISIBLE) && !forcePaint) return;
  if (forcePaint) w.flags |= WINDOW_FORCED;

  if (menu->fullScreen) {
    DC->setColor(w.backColor);
    // Without a picture the full screen is filled with the white shader, tinted by backColor. The
    // choice is stored in the window and stays for later frames.
    if (!w.background) w.background = DC->whiteShader;
    DC->drawHandlePic(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, w.background);
  }

  Window_Paint(&w, menu->fadeAmount, menu->fadeClamp, static_cast<float>(menu->fadeCycle));

  int slotted = 0;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* item = menu->items[i];
    if (!item->appearanceSlot) {
      Item_Paint(item, qtrue);
      continue;
    }
    // This first call draws nothing: it runs the item's timers and counts it if visible. The item
    // is drawn only when appearanceCnt has reached its slot, so slot 3 waits until the count is 3.
    if (Item_Paint(item, qfalse)) slotted++;
    if (item->appearanceSlot <= menu->appearanceCnt) Item_Paint(item, qtrue);
  }
  // One more slot opens per appearanceIncrement, and only while some slotted item is visible. The
  // count stops at itemCount.
  if (slotted && menu->appearanceTime < DC->realTime && menu->appearanceCnt < menu->itemCount) {
    menu->appearanceCnt++;
    menu->appearanceTime = DC->realTime + menu->appearanceIncrement;
  }

  if (menuDebug) {
    const vec4_t magenta = {1, 0, 1, 1};
    DC->drawRect(w.rect.x, w.rect.y, w.rect.w, w.rect.h, 1, magenta);
  }
}

void Menu_PaintAll() {
  if (!CanPaint()) return;
  UI_ScriptCascade call;
  // The capture callback runs ahead of the menus, so what it changes shows in the same frame.
  if (captureFunc) captureFunc(captureData);
  // Menus are painted in load order, so a later one covers an earlier one.
  for (int i = 0; i < menuCount; i++) Menu_Paint(&Menus[i], qfalse);
  if (menuDebug) {
    DC->drawText(5, 25, 0.75f, kWhite, va("(%d,%d)", DC->cursorx, DC->cursory), 0, 0, 0);
    DC->drawText(5, 10, 0.75f, kWhite, va("fps: %f", DC->FPS), 0, 0, 0);
  }
}

qboolean Menus_AnyFullScreenVisible() {
  for (int i = 0; i < menuCount; i++) {
    if ((Menus[i].window.flags & WINDOW_VISIBLE) && Menus[i].fullScreen) return qtrue;
  }
  return qfalse;
}
