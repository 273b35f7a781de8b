// The character preview drawn by the real renderer on Mesa under Xvfb: the builders' figure as
// a player model in a model item on the right half of the menu screen, tinted by the player's
// colour, found where the item's scene puts it and nowhere else.
#include "support/menu_builder.h"
#include "support/skeletal_builder.h"
#include "tests/menus/gl_menu_fixture.h"

namespace {

class GlCharacterPreview : public GlMenus {};

TEST_F(GlCharacterPreview, TheFigureStandsInTheItemInThePlayersColour) {
  fakeri::Files()["models/test/figure.gla"] = FigureSkeleton().Bytes();
  fakeri::Files()["models/players/test/model.glm"] = FigureMesh().Bytes();
  fakeri::Files()["shaders/figure.shader"] =
      "models/test/figure\n{\n\tcull none\n\t{\n\t\tmap *white\n\t\trgbGen entity\n\t}\n}\n";
  Start();
  StartTestFileSystem(tree);
  Cvar_Set("r_clear", "4");  // a blue background
  ::re = *re;                // the menus reach the skeletal entries through the client's table

  MenuText menu;
  menu.Open("menuDef").Line("name mainMenu").Line("rect 0 0 640 480").Line("visible 1");
  menu.Open("itemDef")
      .Line("name character")
      .Line("type ITEM_TYPE_MODEL")
      .Line("rect 320 0 320 480")
      .Line("asset_model models/players/test/model.glm")
      .Line("isCharacter 1")
      .Line("visible 1")
      .Close();
  menu.Close();
  engine.files["ui/menus.txt"] = MenuListFile({"ui/preview.menu"});
  engine.files["ui/preview.menu"] = menu.Text();
  uiimport_t table = RendererTable();
  Cvar_Set("ui_PrecacheModels", "0");
  UI_Init(UI_API_VERSION, &table, qfalse);
  itemDef_t* item = Menu_FindItemByName(Menus_FindByName("mainMenu"), "character");
  ASSERT_NE(item, nullptr) << engine.printed;
  ASSERT_TRUE(item->flags & ITF_MODEL_VALID) << fakeri::Printed(2);
  UI_SetActiveMenu("mainMenu", nullptr);
  uiInfo.uiDC.cursorVisible = 0;
  Cvar_Set("ui_char_color_red", "40");
  Cvar_Set("ui_char_color_green", "220");
  Cvar_Set("ui_char_color_blue", "90");

  DrawFrame([] { _UI_Refresh(1000); });
  RB_EndSurface();

  // The item's view is the right half; the figure at 104.5 units, 3.9 pixels a unit, its feet
  // 4 units below the middle row and its torso 12 units wide.
  const Pixel figure{40, 220, 90}, background{0, 0, 255};
  ExpectPixel(ReadPixel(240, 160), figure);      // the torso, 10 units up
  ExpectPixel(ReadPixel(240, 110), figure);      // just above the feet
  ExpectPixel(ReadPixel(240, 80), background);   // below the feet
  ExpectPixel(ReadPixel(200, 160), background);  // beside the torso
  ExpectPixel(ReadPixel(280, 160), background);
  int lit = 0;
  for (int y = 0; y < 240; y += 4) {
    for (int x = 0; x < 160; x += 4) {
      const Pixel p = ReadPixel(x, y);
      lit += p.g > 100;
    }
  }
  EXPECT_EQ(lit, 0) << "the figure spilled out of the item's half of the screen";
  re->EndFrame(nullptr, nullptr);
  uiInfo.uiDC.t2FreeInstance(item->tholk2);
}

}  // namespace
