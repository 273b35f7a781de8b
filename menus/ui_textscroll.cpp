// Text-scroll items: the line builder, which wraps the item's text at its box width, at
// spaces, trailing punctuation and, in languages without spaces, between double-byte
// characters; and the scroll range, hovering, painting and keys.
#include "menus/ui_scroll.h"

#include "shared/q_keycodes.h"

namespace {

// Wraps an item's text into pooled lines and paints those from startPos down. The builder reads
// characters of one or two bytes through ReadChar, which falls back to one raw byte when the
// reported length is out of range or a second byte would be the terminator, so the builder cannot
// step past the text's end. Painting triggers the build: each frame for fixed text, or on a change
// of value for an item with a variable. The scroll range and the keys work from the line count of
// the latest build.
unsigned int ReadChar(const char* text, int* advance, qboolean* punctuation) {
  if (DC && DC->readCharFromString) {
    const unsigned int c = DC->readCharFromString(text, advance, punctuation);
    if (*advance >= 1 && *advance <= 2 && (*advance == 1 || text[1])) return c;
  }
  *advance = 1;
  *punctuation = qfalse;
  return static_cast<unsigned char>(text[0]);
}

}  // namespace

void Item_TextScroll_BuildLines(itemDef_t* item) {
  textScrollDef_t* scroll = Item_TextScroll(item);
  if (!scroll || !item->text) return;
  const char* text = item->text;
  if (text[0] == '@') text = SE_GetString(text + 1);
  // The text gets 26 less than the item's width: a 200-wide item wraps at 174.
  const int boxWidth = UI_Trunc(item->window.rect.w - 16 - 10);
  scroll->iLineCount = 0;
  for (const char*& line : scroll->pLines) line = nullptr;
  if (!text[0]) return;
  // Without a display context or its callback, the text is treated as one whose words are parted
  // by spaces.
  const bool usesSpaces = !DC || !DC->languageUsesSpaces || DC->languageUsesSpaces();

  char buffer[TEXTSCROLL_LINE_SIZE];
  int len = 0;
  const char* p = text;
  const char* breakPoint = nullptr;  // where the next line starts when this one breaks there
  int breakLen = 0;                  // the buffer's length at that point
  // Ends the line at cut and resets the buffer for the next one. It returns false when the string
  // pool gives nothing, and the builder then stops with the lines stored so far.
  auto store = [&](int cut) {
    buffer[cut] = '\0';
    const char* pooled = String_Alloc(buffer);
    if (pooled) scroll->pLines[scroll->iLineCount++] = pooled;
    len = 0;
    breakPoint = nullptr;
    return pooled != nullptr;
  };

  while (*p && scroll->iLineCount < MAX_TEXTSCROLL_LINES) {
    int advance;
    qboolean punctuation;
    const unsigned int c = ReadChar(p, &advance, &punctuation);
    const bool doubleByte = advance == 2;
    // Spaces at the start of a line are dropped, so a wrapped line is not indented by the blanks
    // it broke at.
    if (c == ' ' && len == 0) {
      p += advance;
      continue;
    }
    // A font that measures nothing never reaches the box width: the buffer's end breaks too.
    const bool full = len + advance >= TEXTSCROLL_LINE_SIZE;
    if (!full) {
      std::memcpy(buffer + len, p, advance);
      len += advance;
      buffer[len] = '\0';
      if (c == '\n') {
        p += advance;
        // The newline is already in the buffer; len - 1 cuts it off again.
        if (!store(len - 1)) return;
        continue;
      }
    }
    const int width = UI_TextWidth(buffer, item->textscale, item->iMenuFont);
    // In a language without spaces, double-byte punctuation may hang over the edge, so that it
    // does not open the next line.
    const bool keepPunctuation = doubleByte && punctuation && !usesSpaces;
    if (full || (width >= boxWidth && !keepPunctuation)) {
      // Goes back to the last break and reads what followed it again. At 10 units a character and
      // a box of 55, "aaa bbb" overflows at "aaa bb", stores "aaa " and resumes at "bbb".
      if (breakPoint) {
        p = breakPoint;
        if (!store(breakLen)) return;
        continue;
      }
      // No break in this line: cut before the character that did not fit. p has not moved, so that
      // character opens the next line; when the buffer is full it was not added at all.
      const int before = full ? len : len - advance;
      if (before > 0) {
        if (!store(before)) return;
        continue;
      }
      // A single character wider than the box still takes a line of its own.
      p += advance;
      if (!store(len)) return;
      continue;
    }
    p += advance;
    if (punctuation || c == ' ' || (doubleByte && !usesSpaces)) {
      breakPoint = p;
      breakLen = len;
    }
  }
  if (len > 0 && scroll->iLineCount < MAX_TEXTSCROLL_LINES) store(len);
}

// The highest allowed startPos: 20 lines with a view of 5 give 16, and 3 lines with the same view
// give 0.
int Item_TextScroll_MaxScroll(itemDef_t* item) {
  const textScrollDef_t* scroll = Item_TextScroll(item);
  if (!scroll) return 0;
  const int max = scroll->iLineCount - UI_ViewSize(item->window.rect.h, scroll->lineHeight) + 1;
  return max < 0 ? 0 : max;
}

void Item_TextScroll_MouseEnter(itemDef_t* item, float x, float y) {
  // Clears just the scroll bar zones before setting the one under the cursor; the mouse keys later
  // read these bits to choose the scroll step.
  item->window.flags &= ~(WINDOW_LB_LEFTARROW | WINDOW_LB_RIGHTARROW | WINDOW_LB_THUMB | WINDOW_LB_PGUP | WINDOW_LB_PGDN);
  item->window.flags |= Item_TextScroll_OverLB(item, x, y);
}

void Item_TextScroll_Paint(itemDef_t* item) {
  textScrollDef_t* scroll = Item_TextScroll(item);
  if (!scroll) return;
  if (item->cvar) {
    char value[sizeof(scroll->cvarText)];
    DC->getCvarString(item->cvar, value, sizeof(value));
    // Comparing the text pointer catches an item whose text was replaced from outside, and
    // cvarTextBuilt forces the first build even when the value is empty.
    const bool changed = !scroll->cvarTextBuilt || std::strcmp(value, scroll->cvarText) != 0 || item->text != scroll->cvarText;
    if (changed) {
      std::memcpy(scroll->cvarText, value, sizeof(value));
      item->text = scroll->cvarText;
      Item_TextScroll_BuildLines(item);
      scroll->cvarTextBuilt = 1;
    }
  } else {
    Item_TextScroll_BuildLines(item);
  }
  const rectDef_t& r = item->window.rect;
  const float height = UI_Divisor(scroll->lineHeight);
  if (scroll->iLineCount * scroll->lineHeight > r.h - 2) {
    UI_DrawVerticalScrollBar(item, {r.y, r.h, Item_TextScroll_MaxScroll(item), scroll->startPos});
  }
  // Counted afresh each frame, bar or not, so it cannot grow from frame to frame.
  scroll->endPos = scroll->startPos;
  const float x = r.x + item->textalignx + 1 + 4;
  float y = r.y + item->textaligny + 1;
  float space = r.h - 2;
  const int lines = scroll->iLineCount < MAX_TEXTSCROLL_LINES ? scroll->iLineCount : MAX_TEXTSCROLL_LINES;
  for (int i = scroll->startPos < 0 ? 0 : scroll->startPos; i < lines; i++) {
    if (scroll->pLines[i]) {
      DC->drawText(x, y, item->textscale, item->window.foreColor, scroll->pLines[i], 0, item->textStyle,
                   item->iMenuFont);
    }
    space -= height;
    // The next line no longer fits, and drawPadding keeps the height it lacks. With lines of 12 in
    // a box of 42, space runs 40, 28, 16, 4: three lines are drawn, the padding is 8, and endPos
    // stays on the last line drawn.
    if (space < height) {
      scroll->drawPadding = UI_Trunc(height - space);
      break;
    }
    y += height;
    scroll->endPos++;
  }
}

qboolean Item_TextScroll_HandleKey(itemDef_t* item, int key, qboolean, qboolean force) {
  textScrollDef_t* scroll = Item_TextScroll(item);
  if (!scroll || !DC) return qfalse;
  if (!UI_ScrollKeysReach(item, force)) return qfalse;
  const int max = Item_TextScroll_MaxScroll(item);
  const int view = UI_ViewSize(item->window.rect.h, scroll->lineHeight);
  // A reference, so each case below writes the scroll position straight into the item.
  int& start = scroll->startPos;
  switch (key) {
    case K_UPARROW:
    case K_KP_UPARROW: start = UI_Clamp(start - 1, 0, max); return qtrue;
    case K_DOWNARROW:
    case K_KP_DOWNARROW: start = UI_Clamp(start + 1, 0, max); return qtrue;
    case K_HOME:
    case K_KP_HOME: start = 0; return qtrue;
    case K_END:
    case K_KP_END: start = max; return qtrue;
    case K_PGUP:
    case K_KP_PGUP: start = UI_Clamp(start - view, 0, max); return qtrue;
    case K_PGDN:
    case K_KP_PGDN: start = UI_Clamp(start + view, 0, max); return qtrue;
    case K_MWHEELUP:
    case K_MWHEELDOWN: {
      const int wanted = key == K_MWHEELUP ? start - 1 : start + 1;
      start = UI_Clamp(wanted, 0, max);
      Display_MouseMove(nullptr, DC->cursorx, DC->cursory);
      // At either end the clamp changes the wanted position, so a wheel step that moves nothing is
      // reported as not handled.
      return start == wanted ? qtrue : qfalse;
    }
    case K_MOUSE1:
    case K_MOUSE2:
      start = UI_ZoneScroll(item->window.flags, start, view, max);
      return qtrue;
    default:
      return qfalse;
  }
}
