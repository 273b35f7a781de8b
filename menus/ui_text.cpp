// Item text layout: the cached text rectangle, string-package keys, and plain, carriage-return
// and word-wrapped item texts, all measured and drawn through the display context.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "menus/ui_shared.h"

namespace {

// Turns an item's text into drawn lines in three steps: pick the main text or the variable's
// value, look it up if it is a string key, then measure and draw it. Item_Text_Paint is the entry
// point and hands wrapped items to the two wrapping painters. The plain and carriage-return
// painters take their position from textRect, which Item_SetTextExtents fills and then reuses
// while its width is non-zero. For key texts, languageStamp ties that rectangle to the language it
// was measured in. The auto-wrapping painter places each line itself and leaves textRect equal to
// the window.
constexpr int kTextBuffer = 1024;

// "se_language" holds a language name, so the stamp is a hash of that name.
int LanguageStamp() {
  // Starts empty, so with no display context yet the stamp is that of an empty name.
  char name[MAX_CVAR_VALUE_STRING] = "";
  if (DC && DC->getCvarString) DC->getCvarString("se_language", name, sizeof(name));
  unsigned int hash = 2166136261u;
  // Lower-cased first, so the same language name in another case gives the same stamp.
  for (const char* p = name; *p; p++) hash = (hash ^ static_cast<unsigned char>(std::tolower(*p))) * 16777619u;
  return static_cast<int>(hash | 1u);  // never 0, the stamp of a text never measured
}

bool IsKey(const char* text) { return text && text[0] == '@'; }

// The item's main text, else its variable's value read into buffer; null with neither.
const char* ItemText(const itemDef_t* item, char* buffer, int size) {
  // A main text that is set but empty still wins: the variable is not consulted then.
  if (item->text) return item->text;
  if (!item->cvar) return nullptr;
  buffer[0] = 0;
  DC->getCvarString(item->cvar, buffer, size);
  return buffer;
}

// The text a wrapped item shows, looked up, with its colour; null when there is none.
const char* ShownText(itemDef_t* item, char* buffer, int size, vec4_t* color) {
  const char* text = ItemText(item, buffer, size);
  if (!text) return nullptr;
  // The lookup also covers a variable's value, so a variable holding a key shows the string behind
  // it.
  text = UI_TextOf(text);
  if (!text[0]) return nullptr;
  Item_TextColor(item, color);
  return text;
}

void DrawText(const itemDef_t* item, float x, float y, const vec4_t color, const char* text) {
  DC->drawText(x, y, item->textscale, color, text, 0, item->textStyle, item->iMenuFont);
}

int Width(const itemDef_t* item, const char* text) { return UI_TextWidth(text, item->textscale, item->iMenuFont); }

}  // namespace

const char* UI_TextOf(const char* text) {
  if (!IsKey(text)) return text;
  return SE_GetString(text + 1);
}

qboolean HasStringLanguageChanged(const itemDef_t* item) {
  // Only key texts depend on the language; a plain text keeps its rectangle.
  if (!item || !IsKey(item->text)) return qfalse;
  return item->languageStamp != LanguageStamp() ? qtrue : qfalse;
}

// Turns a window-relative point into a screen point in place, stepping inside the border if there
// is one.
void ToWindowCoords(float* x, float* y, const windowDef_t* window) {
  if (window->border != 0) {
    *x += window->borderSize;
    *y += window->borderSize;
  }
  *x += window->rect.x;
  *y += window->rect.y;
}

void Item_SetTextExtents(itemDef_t* item, int* width, int* height, const char* text) {
  const char* textPtr = text ? text : item->text;
  // With no text at all, *width and *height stay unwritten, so callers that read them must make
  // sure there is a text.
  if (!textPtr) return;
  *width = UI_FloatToInt(item->textRect.w);
  *height = UI_FloatToInt(item->textRect.h);
  // The owner-drawn part can change width from frame to frame, so a centred one is measured afresh
  // at each call.
  const bool centredOwnerDraw = item->type == ITEM_TYPE_OWNERDRAW && item->textalignment == ITEM_ALIGN_CENTER;
  // The cached rectangle stands until its width is 0 or the language changes. Code that moves the
  // window or changes the scale must zero textRect.w to get a new layout.
  if (*width != 0 && !centredOwnerDraw && !HasStringLanguageChanged(item)) return;

  // The width used for alignment: label plus the value beside it, while textRect.w keeps the label
  // alone. A centred edit field with a 60-wide label, a 40-wide value and textalignx 200 starts at
  // 200 - 50 = 150 and has w 60.
  int originalWidth = Width(item, textPtr);
  if (item->type == ITEM_TYPE_OWNERDRAW && item->textalignment != ITEM_ALIGN_LEFT && DC->ownerDrawWidth) {
    originalWidth += DC->ownerDrawWidth(item->window.ownerDraw, item->textscale);
  } else if (item->type == ITEM_TYPE_EDITFIELD && item->textalignment == ITEM_ALIGN_CENTER && item->cvar) {
    char value[256] = "";
    DC->getCvarString(item->cvar, value, sizeof(value));
    originalWidth += Width(item, value);
  }
  *width = Width(item, textPtr);
  *height = UI_TextHeight(textPtr, item->textscale, item->iMenuFont);
  item->textRect = rectDef_t{item->textalignx, item->textaligny, static_cast<float>(*width), static_cast<float>(*height)};
  if (item->textalignment == ITEM_ALIGN_RIGHT) item->textRect.x -= originalWidth;
  else if (item->textalignment == ITEM_ALIGN_CENTER) item->textRect.x -= originalWidth / 2;
  ToWindowCoords(&item->textRect.x, &item->textRect.y, &item->window);
  // Tests item->text and not the text passed in, since the painters pass the looked-up string,
  // which no longer starts with '@'.
  if (IsKey(item->text)) item->languageStamp = LanguageStamp();
}

void Item_Text_Paint(itemDef_t* item) {
  if (item->window.flags & WINDOW_WRAPPED) {
    Item_Text_Wrapped_Paint(item);
    return;
  }
  if (item->window.flags & WINDOW_AUTOWRAPPED) {
    Item_Text_AutoWrapped_Paint(item);
    return;
  }
  char buffer[kTextBuffer];
  const char* textPtr = ItemText(item, buffer, sizeof(buffer));
  if (!textPtr) return;
  textPtr = UI_TextOf(textPtr);
  int width, height;
  Item_SetTextExtents(item, &width, &height, textPtr);
  vec4_t color;
  // An empty main text is still measured above, because the second text is placed relative to
  // textRect.
  if (textPtr[0]) {
    Item_TextColor(item, &color);
    DrawText(item, item->textRect.x, item->textRect.y, color, textPtr);
  }
  if (item->text2) {
    const char* second = UI_TextOf(item->text2);
    Item_TextColor(item, &color);
    DrawText(item, item->textRect.x + item->text2alignx, item->textRect.y + item->text2aligny, color, second);
  }
}

void Item_Text_Wrapped_Paint(itemDef_t* item) {
  char buffer[kTextBuffer];
  vec4_t color;
  const char* textPtr = ShownText(item, buffer, sizeof(buffer), &color);
  if (!textPtr) return;
  int width, height;
  Item_SetTextExtents(item, &width, &height, textPtr);
  const float x = item->textRect.x;
  float y = item->textRect.y;
  const char* start = textPtr;
  char part[kTextBuffer];
  for (const char* p = std::strchr(start, '\r'); p; p = std::strchr(start, '\r')) {
    // The extra 1 is for the terminating zero, so the '\r' itself is dropped: "ab\rcd" copies "ab"
    // with size 3 and leaves "cd" for the draw after the loop.
    Y_strncpyz(part, start, static_cast<int>(std::min<ptrdiff_t>(p - start + 1, sizeof(part))));
    DrawText(item, x, y, color, part);
    y += height + 5;
    start = p + 1;
  }
  DrawText(item, x, y, color, start);
}

void Item_Text_AutoWrapped_Paint(itemDef_t* item) {
  char textBuffer[kTextBuffer];
  vec4_t color;
  const char* textPtr = ShownText(item, textBuffer, sizeof(textBuffer), &color);
  if (!textPtr) return;
  const float W = item->window.rect.w;
  // Computed once, while value is still 0; a window without width would divide by zero and is
  // skipped.
  if (item->value == 0 && W > 0) item->value = UI_FloatToInt(Width(item, textPtr) / W + 0.5f);
  const int h = UI_TextHeight(textPtr, item->textscale, item->iMenuFont);
  float y = item->textaligny;
  item->special = 0;
  int lineNumber = 1;

  // The line buffer keeps room for the "..." of a cut line.
  char buff[kTextBuffer];
  // At most 1020 characters, so "..." and the terminator just fill the 1024 bytes.
  constexpr int kMaxLine = kTextBuffer - 4;
  int len = 0;
  buff[0] = 0;
  bool haveBreak = false;
  int breakLen = 0, breakWidth = 0;
  const char* afterBreak = nullptr;
  bool opensLine = false;  // the character after a break joins the next line untested

  const char* p = textPtr;
  for (;;) {
    const char c = *p;
    if (opensLine && c) {
      opensLine = false;
      buff[len++] = c;
      buff[len] = 0;
      p++;
      continue;
    }
    opensLine = false;
    // Remembers the line as it stands before the blank; the blank itself is skipped when the line
    // breaks here.
    if (c == '\t' || c == '\n' || c == ' ' || c == 0) {
      haveBreak = true;
      breakLen = len;
      afterBreak = p + 1;
      breakWidth = Width(item, buff);
    }
    const int width = Width(item, buff);
    // The width is tested before c is added. At 10 units a character and W 60, "aaa bbb" reaches
    // 60 at "aaa bb", goes back to the blank and draws "aaa"; the next line starts at "bbb". A
    // word wider than the window with no earlier break runs on to its next blank.
    bool lineEnd = (haveBreak && breakLen != 0 && width >= W - item->textalignx) || c == '\n' || c == 0;
    if (!lineEnd && len >= kMaxLine) {
      // A word too long for the buffer breaks where it stands.
      lineEnd = true;
      if (!haveBreak || breakLen == 0) {
        breakLen = len;
        afterBreak = p;
        breakWidth = width;
      }
    }
    if (!lineEnd) {
      buff[len++] = c;
      buff[len] = 0;
      p++;
      continue;
    }

    const bool textEnded = c == 0;
    if (item->cursorPos < lineNumber) {
      if (len > 0) {
        float x = item->textalignx;
        if (item->textalignment == ITEM_ALIGN_RIGHT) x -= breakWidth;
        else if (item->textalignment == ITEM_ALIGN_CENTER) x -= breakWidth / 2;
        float drawY = y;
        ToWindowCoords(&x, &drawY, &item->window);
        item->textRect.x = x;
        item->textRect.y = drawY;
        buff[breakLen] = 0;
        // True when the following line would no longer fit, so this one is marked as cut. With h
        // 12, a window 60 high and y starting at 0, lines go at 0, 16, 32 and 48, and the one at
        // 48 gets the dots.
        if (!textEnded && y + h + 4 > item->window.rect.h - h) {
          item->special = 1;
          std::strcat(buff, "...");
        }
        DrawText(item, x, drawY, color, buff);
      }
      y += h + 4;
      if (y > item->window.rect.h - h || textEnded) break;
      len = 0;
      buff[0] = 0;
    } else {
      // At the text's end afterBreak points past the terminator, so both branches must leave the
      // loop before p takes it.
      if (textEnded) break;
      // The line after a skipped one opens with dots, which count towards its width.
      std::strcpy(buff, "...");
      len = 3;
    }
    p = afterBreak;
    haveBreak = false;
    opensLine = true;
    lineNumber++;
  }
  item->textRect = item->window.rect;
}
