// Text drawn on Mesa under Xvfb: the block-letter font's glyph picture as a real texture,
// blended over the screen in the text's colour and read back.
#include "renderer/tr_font.h"
#include "support/font_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

using GlFonts = GlRenderer;

TEST_F(GlFonts, AStringShowsItsGlyphsInItsColours) {
  fakeri::Files()["fonts/pix.fontdat"] = GridFont(16).Bytes();
  fakeri::Files()["fonts/pix.tga"] = GridPictureTga();
  Start();
  Cvar_Set("r_clear", "4");
  const int font = re->RegisterFont("pix");
  ASSERT_EQ(font, 1);
  ASSERT_NE(GetFont(font)->glyphShader, 0) << "the glyph picture made a shader";
  // At scale 4 each texel of the picture is 4 screen units, 2 pixels of the 320x240 window;
  // the first H's rectangle starts at (100, 104) in screen units, the second 48 further right.
  const float white[4] = {1, 1, 1, 1};
  DrawFrame([&] { re->Font_DrawString(100, 100, "H^2H", white, font, -1, 4.0f); });
  RB_EndSurface();
  auto texel = [](int first, int tx, int ty) {
    const int x = (first + 4 * tx + 2) / 2, y = (104 + 4 * ty + 2) / 2;
    return ReadPixel(x, 239 - y);  // GL counts rows from the bottom
  };
  ExpectPixel(texel(100, 2, 1), {255, 255, 255});  // the left stem
  ExpectPixel(texel(100, 5, 1), {0, 0, 255});      // between the stems
  ExpectPixel(texel(100, 5, 7), {255, 255, 255});  // the bar
  ExpectPixel(texel(148, 8, 13), {0, 255, 0});     // the second H, after ^2
  ExpectPixel(texel(148, 5, 13), {0, 0, 255});
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

}  // namespace
