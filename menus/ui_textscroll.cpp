// The line builder of text-scroll items: wraps the item's text at its box width, at spaces,
// trailing punctuation and, in languages without spaces, between double-byte characters.
#include "menus/ui_shared.h"

namespace {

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
  const int boxWidth = static_cast<int>(item->window.rect.w - 16 - 10);
  scroll->iLineCount = 0;
  for (const char*& line : scroll->pLines) line = nullptr;
  if (!text[0]) return;
  const bool usesSpaces = !DC || !DC->languageUsesSpaces || DC->languageUsesSpaces();

  char buffer[TEXTSCROLL_LINE_SIZE];
  int len = 0;
  const char* p = text;
  const char* breakPoint = nullptr;  // where the next line starts when this one breaks there
  int breakLen = 0;                  // the buffer's length at that point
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
        if (!store(len - 1)) return;
        continue;
      }
    }
    const int width = DC && DC->textWidth ? DC->textWidth(buffer, item->textscale, item->iMenuFont) : 0;
    const bool keepPunctuation = doubleByte && punctuation && !usesSpaces;
    if (full || (width >= boxWidth && !keepPunctuation)) {
      if (breakPoint) {
        p = breakPoint;
        if (!store(breakLen)) return;
        continue;
      }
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
