// Measuring and drawing text in a font: colour codes, line breaks, drop shadows, blinking, the
// width limit, the Asian scale of glyph-page characters and the Thai placement rules.
#include <algorithm>
#include <climits>
#include <cmath>

#include "renderer/tr_font.h"

namespace {

// True while RE_Font_DrawString draws its own shadow pass. The colour codes in the text are then
// still skipped but not obeyed, so the shadow stays dark under coloured words.
bool gbInShadow = false;

// Where the font rounds its metrics to whole pixels, a value is rounded to the nearest one.
float Rounded(float value, bool round) { return round ? std::floor(value + 0.5f) : value; }

// Converting a double outside the int range, or NaN, to int is undefined in C++, so both are dealt
// with first. 3e9 gives 2147483647, and 12.9 gives 12, since the cast drops the fraction.
int SaturatedInt(double value) {
  // Only NaN differs from itself; std::clamp would hand it on to the cast.
  if (!(value == value)) return 0;
  return static_cast<int>(std::clamp(value, double{INT_MIN}, double{INT_MAX}));
}

// A negative range turns into a huge unsigned value here, and then no code counts as scaled.
bool ScaledAsian(unsigned code) { return code > static_cast<unsigned>(g_iNonScaledCharRange); }

// The limit itself is not shrunk: 0.7 stays 0.7, while 0.8 becomes 0.6 and 1.0 becomes 0.75.
float AsianScale(float scale) { return Language_IsAsian() && scale > 0.7f ? 0.75f * scale : scale; }

// Thai writes a '_' before a character to join it; the mark itself is never shown.
bool IsThaiJoiner(unsigned code, const char* next) {
  // next may stand on the string's terminator, which is below 0xA0, so a '_' at the end is an
  // ordinary character. The cast matters where char is signed.
  return code == '_' && GetLanguageEnum() == LANGUAGE_THAI && static_cast<unsigned char>(*next) >= 0xA0;
}

// Calls fn(code, next) for each character of text with next just past it; colour codes are
// passed over.
template <typename Fn>
void ForEachCharacter(const char* text, Fn&& fn) {
  for (const char* p = text; *p;) {
    if (Y_IsColorString(p)) {
      p += 2;
      continue;
    }
    int length;
    const unsigned code = AnyLanguage_ReadCharFromString(p, &length, nullptr);
    // The length is at least 1, so the loop moves on. Stepping before the call lets fn look at the
    // byte that follows, as the joiner test needs.
    p += length;
    fn(code, p);
  }
}

}  // namespace

int RE_Font_HeightPixels(int handle, float scale) {
  const CFontInfo* font = GetFont(handle);
  if (!font) return 0;
  // A size of 14.7 gives 15 in a font that rounds its metrics and 14 in one that does not, where
  // the conversion just cuts it.
  return SaturatedInt(Rounded(font->pointSize * scale, font->roundMetrics));
}

// Returns the width of the widest line, not of the whole text; a missing font or text gives 0.
int RE_Font_StrLenPixels(const char* text, int handle, float scale) {
  CFontInfo* font = GetFont(handle);
  if (!font || !text) return 0;
  const float asianScale = AsianScale(scale);
  float line = 0, widest = 0;
  ForEachCharacter(text, [&](unsigned code, const char*) {
    if (code == '\n') {
      line = 0;
      return;
    }
    const float s = ScaledAsian(code) ? asianScale : scale;
    // Each advance is rounded by itself, as the pen steps are when drawing. Three letters of 7.4
    // pixels make 21 in a rounding font, where rounding the sum would give 22.
    line += Rounded(font->GetLetterHorizAdvance(code) * s, font->roundMetrics);
    widest = std::max(widest, line);
  });
  // Rounded up, so that a fraction of a pixel is not cut from the reported width.
  return SaturatedInt(std::ceil(widest));
}

int RE_Font_StrLenChars(const char* text) {
  if (!text) return 0;
  int count = 0;
  ForEachCharacter(text, [&](unsigned code, const char* next) {
    if (code != '\r' && code != '\n' && !IsThaiJoiner(code, next)) count++;
  });
  return count;
}

// Draws from the top left corner x, y. A maxPixelWidth of -1 means no limit; otherwise the first
// character that passes it ends the whole string, later lines included. A null rgba counts as full
// alpha for the shadow and the colour codes.
void RE_Font_DrawString(int x, int y, const char* text, const float* rgba, int handleAndStyle, int maxPixelWidth,
                        float scale) {
  const unsigned style = static_cast<unsigned>(handleAndStyle);
  // Bit 0x80 of the millisecond clock flips every 128 ms, so the text is shown and hidden in turn.
  // Testing it before the shadow pass makes text and shadow vanish together.
  if ((style & FONTSTYLE_BLINK) && (ri.Milliseconds() & 0x80)) return;
  CFontInfo* font = GetFont(handleAndStyle);
  if (!font || !text) return;

  const bool asian = Language_IsAsian();
  float asianScale = scale, asianYAdjust = 0;
  // The same rule as AsianScale, which the measuring uses; the two must change together or
  // measured and drawn widths part. The adjustment is half the lost height: size 20 at scale 1
  // shrinks to 15, so the glyph is raised 2.5 pixels to sit in the middle.
  if (asian && scale > 0.7f) {
    asianScale = 0.75f * scale;
    asianYAdjust = (font->pointSize * scale - font->pointSize * asianScale) * 0.5f;
  }
  const float alpha = rgba ? rgba[3] : 1.0f;

  // The shadow goes first so that the text covers it, and takes the text's alpha so that both fade
  // together.
  if (style & FONTSTYLE_SHADOW) {
    // Size 16 at scale 1 gives 1.2, so 1 pixel; size 24 gives 1.8, so 2.
    const int offset = SaturatedInt(std::floor(font->pointSize * scale * 0.075f + 0.5f));
    const float shadow[4] = {0.15f, 0.15f, 0.15f, alpha};
    struct ShadowScope {
      ShadowScope() { gbInShadow = true; }
      ~ShadowScope() { gbInShadow = false; }
    } inShadow;
    // The mask takes the style bits off. With the shadow bit still set this call would recurse
    // without end.
    RE_Font_DrawString(x + offset, y + offset, text, shadow, handleAndStyle & FONT_HANDLE_MASK, maxPixelWidth,
                       scale);
  }

  // Set only now because the shadow pass leaves its own colour behind.
  fontDraw.SetColor(rgba);
  const bool round = font->roundMetrics;
  const bool thai = GetLanguageEnum() == LANGUAGE_THAI;
  const bool substitute = font->substituteScale != -1.0f;
  const float startX = static_cast<float>(x);
  float penX = startX;
  // Floor rounds towards minus infinity: 5 gives 2, and -5 gives -3.
  const int halfDescender = static_cast<int>(std::floor(font->descender / 2.0));
  float baselineY = y + Rounded((font->height - halfDescender) * scale, round);

  for (const char* p = text; *p;) {
    int length;
    const unsigned code = AnyLanguage_ReadCharFromString(p, &length, nullptr);
    p += length;
    switch (code) {
      case ' ': {
        penX += Rounded(font->GetLetter(' ', nullptr)->horizAdvance * scale, round);
        // The width is counted from the start of the current line, as a line break puts the pen
        // back to startX.
        if (maxPixelWidth != -1 && penX - startX > maxPixelWidth) return;
        continue;
      }
      case '\n':
        // Asian text gets 4 more pixels between lines, whatever the scale.
        baselineY += Rounded(font->pointSize * scale, round) + (asian ? 4 : 0);
        penX = startX;
        continue;
      case '\r':
        continue;
      default:
        break;
    }
    // The digit is the index into the colour table, and the alpha stays that of the caller. In the
    // shadow pass the digit must still be stepped over, or it would be drawn.
    if (code == '^' && *p >= '0' && *p <= '9') {
      if (!gbInShadow) {
        const float* c = g_color_table[*p - '0'];
        const float color[4] = {c[0], c[1], c[2], alpha};
        fontDraw.SetColor(color);
      }
      p++;
      continue;
    }
    if (thai && IsThaiJoiner(code, p)) continue;

    int shader = 0;
    const fontGlyph_t* glyph = font->GetLetter(code, &shader);
    // A glyph without width has no picture, so a dot stands in. The shader is fetched again with
    // it, since the dot may lie on another page than the missing character.
    if (glyph->width == 0) glyph = font->GetLetter('.', &shader);
    const bool asianGlyph = ScaledAsian(code);
    const float s = asianGlyph ? asianScale : scale;
    // This Thai character is drawn back over the one before it. The pen moves before the limit
    // test, so the test sees the true position.
    if (thai && code == 0xD3) penX -= Rounded(7 * s, round);
    const float advance = Rounded(glyph->horizAdvance * s, round);
    // Tested before drawing, so no glyph is cut in half: with a limit of 50, a pen 40 pixels into
    // the line and an advance of 12, 52 is too far and drawing stops.
    if (maxPixelWidth != -1 && penX + advance - startX > maxPixelWidth) return;
    float gy = baselineY - Rounded(glyph->baseline * s, round) + (substitute ? 3 : 0);
    const float gx = penX + Rounded(glyph->horizOffset * s, round);
    if (asianGlyph) gy -= asianYAdjust;
    const float w = Rounded(glyph->width * s, round), h = Rounded(glyph->height * s, round);
    fontDraw.StretchPic(gx, gy, w, h, glyph->sLeft, glyph->tTop, glyph->sRight, glyph->tBottom, shader);
    penX += advance;
  }
}
