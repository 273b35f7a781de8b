// The demo base's readable glyphs, rendered from the DejaVu faces: the console's character sheet
// and a menu font as the renderer's font code loads it, with lower case of their own.
#include <set>
#include <string>

#include "support/text_font_builder.h"
#include "tests/renderer/test_font_fixture.h"

namespace {

// The alpha of a rectangle of an RGBA picture, row by row.
std::string Coverage(const std::string& rgba, int pictureWidth, int x0, int y0, int w, int h) {
  std::string alpha;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) alpha += rgba[(static_cast<size_t>(y) * pictureWidth + x) * 4 + 3];
  return alpha;
}
bool AnyLit(const std::string& alpha) { return alpha.find_first_not_of('\0') != std::string::npos; }

TEST(ReadableGlyphs, TheConsoleSheetHasADistinctGlyphForEveryPrintableCharacter) {
  const std::string sheet = ConsoleSheetRGBA(kDejaVuSansMono);
  ASSERT_EQ(sheet.size(), 256u * 256 * 4) << "install fonts-dejavu-core";
  std::set<std::string> seen;
  for (int code = 33; code < 127; code++) {
    const int left = code % 16 * 16, top = code / 16 * 16;
    const std::string glyph = Coverage(sheet, 256, left, top, 8, 16);
    EXPECT_TRUE(AnyLit(glyph)) << static_cast<char>(code);
    EXPECT_TRUE(seen.insert(glyph).second) << static_cast<char>(code) << " looks like another character";
    EXPECT_FALSE(AnyLit(Coverage(sheet, 256, left + 8, top, 8, 16))) << "the right half of " << static_cast<char>(code);
  }
  EXPECT_FALSE(AnyLit(Coverage(sheet, 256, ' ' % 16 * 16, ' ' / 16 * 16, 16, 16))) << "the blank";
}

using ReadableFonts = FontTest;

TEST_F(ReadableFonts, AMenuFontHasLowerCaseOfItsOwnAndEveryGlyphInItsPicture) {
  const TextFont font = RenderTextFont(kDejaVuSans, 16);
  ASSERT_TRUE(font.ok) << "install fonts-dejavu-core";
  std::set<std::string> seen;
  for (int code = 33; code < 127; code++) {
    const FontGlyphSpec& g = font.metrics.GlyphOf(code);
    ASSERT_GT(g.width, 0) << static_cast<char>(code);
    ASSERT_GE(g.sLeft, 0);
    ASSERT_LE(g.sRight, 1);
    ASSERT_GE(g.tTop, 0);
    ASSERT_LE(g.tBottom, 1);
    // Drawn at twice the size: the rectangle holds twice the glyph's units in texels.
    EXPECT_NEAR((g.sRight - g.sLeft) * kTextFontPicture, 2 * g.width, 0.01) << static_cast<char>(code);
    const std::string glyph =
        Coverage(font.pictureRGBA, kTextFontPicture, static_cast<int>(g.sLeft * kTextFontPicture),
                 static_cast<int>(g.tTop * kTextFontPicture), 2 * g.width, 2 * g.height);
    EXPECT_TRUE(AnyLit(glyph)) << static_cast<char>(code);
    EXPECT_TRUE(seen.insert(glyph).second) << static_cast<char>(code) << " looks like another character";
  }
  EXPECT_EQ(font.metrics.GlyphOf(' ').width, 0);
  EXPECT_GT(font.metrics.GlyphOf(' ').horizAdvance, 0);

  // Loaded by the renderer, lower case measures as its own, narrower letters.
  AddFont("readable", font.metrics);
  const int handle = RE_RegisterFont("readable");
  ASSERT_NE(handle, 0);
  EXPECT_LT(RE_Font_StrLenPixels("menu", handle, 1), RE_Font_StrLenPixels("MENU", handle, 1));
  EXPECT_EQ(RE_Font_HeightPixels(handle, 1), 16);
}

}  // namespace
