// The builders' start menu drawn by the real renderer on Mesa under Xvfb: the menus started on
// the renderer's own entries, the main menu opened and refreshed once, and its background,
// button and button text read back from the 320x240 window (half the 640x480 menu screen).
#include "support/font_builder.h"
#include "support/image_builder.h"
#include "support/menu_builder.h"
#include "tests/menus/gl_menu_fixture.h"

namespace {

class GlMenuScreen : public GlMenus {};

// The pixel of a point of the menu screen; GL counts rows from the bottom.
Pixel MenuPixel(int x, int y) { return ReadPixel(x / 2, 239 - y / 2); }

TEST_F(GlMenuScreen, TheMainMenuShowsItsBackgroundButtonAndText) {
  fakeri::Files()["fonts/zadizi.fontdat"] = GridFont(16).Bytes();
  fakeri::Files()["fonts/zadizi.tga"] = GridPictureTga();
  std::string back;
  for (int i = 0; i < 16; i++) back += std::string{static_cast<char>(200), 32, 32, static_cast<char>(255)};
  fakeri::Files()["gfx/menus/back.tga"] = TgaOf(back, 4, 4, 2, 32, true);
  // As the game's scripts define it: white drawn in the colour set for it.
  fakeri::Files()["shaders/menus.shader"] =
      "white\n{\n\t{\n\t\tmap *white\n\t\tblendfunc blend\n\t\trgbGen vertex\n\t\talphaGen vertex\n\t}\n}\n";
  Start();
  StartTestFileSystem(tree);

  engine.files = StartMenuSet("nofont", "gfx/menus/back", "demo");
  uiimport_t table = RendererTable();
  UI_Init(UI_API_VERSION, &table, qfalse);
  ASSERT_NE(uiInfo.uiDC.assets.font, 0) << "the missing font fell back to the default one";
  UI_SetActiveMenu("mainMenu", nullptr);
  ASSERT_EQ(engine.catcher, CATCHER_MENUS);
  uiInfo.uiDC.cursorVisible = 0;

  DrawFrame([] { _UI_Refresh(1000); });
  RB_EndSurface();

  ExpectPixel(MenuPixel(600, 20), {200, 32, 32});   // the background picture
  ExpectPixel(MenuPixel(40, 460), {200, 32, 32});
  const Pixel fill = MenuPixel(252, 336);            // the button, clear of its text
  EXPECT_NEAR(fill.r, 51, 2);
  EXPECT_NEAR(fill.g, 77, 2);
  EXPECT_NEAR(fill.b, 153, 2);

  // "Start" in yellow, centred in the button: lit pixels inside it, none elsewhere.
  int inside = 0, outside = 0;
  for (int y = 0; y < 480; y += 2) {
    for (int x = 0; x < 640; x += 2) {
      const Pixel p = MenuPixel(x, y);
      if (p.r < 150 || p.g < 150 || p.b > 120) continue;
      const bool inText = x >= 280 && x < 370 && y >= 296 && y < 346;
      (inText ? inside : outside)++;
    }
  }
  EXPECT_GT(inside, 10) << outside;
  EXPECT_EQ(outside, 0);
  re->EndFrame(nullptr, nullptr);
}

}  // namespace
