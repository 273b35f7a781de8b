// The demo's menus on Mesa under Xvfb, driven with the mouse through the core's event queue:
// an error is shown in its popup and cleared, after which the main menu works again; a button
// under the pointer keeps its text; the load screen hides the main menu and shows the level
// shot of the selected save's level; while a level loads the screen shows the demo's title.
#include "menus/ui_local.h"
#include "server/sv_local.h"
#include "support/demo_title.h"
#include "support/font_builder.h"
#include "support/image_builder.h"
#include "support/savegame_builder.h"
#include "test_cl_fixture.h"
#include "test_cl_pixels.h"

namespace {

class GlMenuScreens : public ClTest {
 protected:
  void SetUp() override {
    ClTest::SetUp();
    WriteMenuSet(tree.Path("baseroot/base"), DemoMenuSet());
    tree.Write("baseroot/base/fonts/demo.fontdat", GridFont(16).Bytes());
    tree.Write("baseroot/base/fonts/demo.tga", GridPictureTga());
    std::string back;
    for (int i = 0; i < 16 * 16; i++) back += std::string{20, 30, 70, static_cast<char>(255)};
    tree.Write("baseroot/base/gfx/menus/demo_back.tga", TgaOf(back, 16, 16, 2, 32, true));
    tree.Write("baseroot/base/menu/art/unknownmap.tga", DemoLoadingPicture());
    // Filled windows are the "white" shader in their colour, as the demo's shaders make it.
    tree.Write("baseroot/base/shaders/white.shader",
               "white\n{\n\t{\n\t\tmap *white\n\t\tblendfunc blend\n\t\trgbGen vertex\n\t\talphaGen vertex\n\t}\n}\n");
    Install("demo", DemoRoomLevel().Bytes());
    Cvar_Set("r_mode", "3");
    EngineFrame();
    ASSERT_TRUE(cls.uiStarted);
    ASSERT_EQ(Menu_GetFocused(), Menus_FindByName("mainMenu"));
  }
  void MoveTo(int x, int y) {
    Sys_QueEvent(0, SYSEV_MOUSE, -1000, -1000, 0, nullptr);
    Sys_QueEvent(0, SYSEV_MOUSE, x, y, 0, nullptr);
    EngineFrame();
  }
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    Sys_QueEvent(0, SYSEV_KEY, K_MOUSE1, 1, 0, nullptr);
    Sys_QueEvent(0, SYSEV_KEY, K_MOUSE1, 0, 0, nullptr);
    EngineFrame();
  }
  // Points of the rectangle (menu screen units, every two units) whose colour is far from the
  // given one.
  static int PointsUnlike(Rgb colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y += 2) {
      for (int x = x0; x < x1; x += 2) {
        const Rgb p = PresentedOnMenuScreen(static_cast<float>(x), static_cast<float>(y));
        if (std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) > 120) n++;
      }
    }
    return n;
  }
  const Rgb buttonFill{51, 76, 153};  // (0.2, 0.3, 0.6)
};

TEST_F(GlMenuScreens, AnErrorIsShownInItsPopupUntilClearedAndTheMainMenuWorksAgain) {
  LevelBuilder broken = DemoRoomLevel();
  broken.SetVersion(99);
  Install("broken", broken.Bytes());
  Cmd_RemoveCommand("map");
  Cmd_AddCommand("map", SV_Map_f);
  Cbuf_AddText("map broken\n");
  for (int i = 0; i < 3; i++) EngineFrame();
  const std::string message = Cvar_VariableString("com_errorMessage");
  ASSERT_NE(message.find("broken"), std::string::npos) << message << Sys_TakeCapturedOutput();
  ASSERT_NE(Menus_FindByName("error_popmenu"), nullptr);
  ASSERT_EQ(Menu_GetFocused(), Menus_FindByName("error_popmenu"));
  // The message is written inside the popup, below its title.
  EXPECT_GT(PointsUnlike({20, 26, 64}, 140, 174, 500, 220), 20);

  ClickAt(320, 300);  // "OK"
  EXPECT_STREQ(Cvar_VariableString("com_errorMessage"), "");
  EXPECT_EQ(Menu_GetFocused(), Menus_FindByName("mainMenu"));
  ClickAt(320, 320);  // "Start"
  EXPECT_EQ(RunUntilActive(), CONN_ACTIVE);
}

TEST_F(GlMenuScreens, AButtonUnderThePointerKeepsItsText) {
  MoveTo(388, 390);  // over "Load", the pointer's picture to the right of its text
  for (int i = 0; i < 2; i++) EngineFrame();
  EXPECT_GT(PointsUnlike(buttonFill, 250, 366, 386, 394), 10) << "the focused button's text";
  EXPECT_GT(PointsUnlike(buttonFill, 250, 306, 386, 334), 10) << "the other button's text";
}

TEST_F(GlMenuScreens, TheLoadScreenCoversTheMainMenuAndShowsTheSavedLevelsShot) {
  tree.Write("baseroot/base/levelshots/demo.tga", DemoRoomLevelShot());
  SavegameBuilder save;
  save.Header("By the ramp", 1700000000, "demo");
  tree.Write("homeroot/base/saves/ramp.sav", save.Bytes());
  ClickAt(320, 380);  // "Load"
  ASSERT_EQ(Menu_GetFocused(), Menus_FindByName("loadgameMenu"));
  for (int i = 0; i < 2; i++) EngineFrame();
  ASSERT_GT(UI_FeederCount(0), 0);

  // Between the level shot and the load screen's "Load" the main menu's "Start" would show its
  // border, its fill and the top of its text: only the background is there.
  EXPECT_EQ(PointsUnlike({20, 30, 70}, 236, 296, 404, 318), 0);
  // The level shot's middle is the room's grass.
  const Rgb shot = PresentedOnMenuScreen(310, 250);
  EXPECT_GT(shot.g, shot.r + 20) << shot.r << " " << shot.g << " " << shot.b;
  EXPECT_GT(shot.g, shot.b + 40) << shot.r << " " << shot.g << " " << shot.b;
}

// While the client connects to a level the screen is the demo's loading picture: the title in
// gold across the middle, over a dark blue with nothing drawn across it, where the stand-in it
// replaces stretched a pale cross from corner to corner.
TEST_F(GlMenuScreens, WhileALevelLoadsTheScreenShowsTheTitleNotACross) {
  Menus_CloseAll();
  cls.state = CONN_CONNECTED;
  SCR_UpdateScreen();
  int gold = 0, crossed = 0, points = 0;
  for (int x = 60; x < 580; x += 4) {
    for (int y = 180; y < 285; y += 3) {
      const Rgb p = PresentedOnMenuScreen(static_cast<float>(x), static_cast<float>(y));
      gold += std::abs(p.r - kTitleGold[0]) < 40 && std::abs(p.g - kTitleGold[1]) < 40 &&
              std::abs(p.b - kTitleGold[2]) < 40;
    }
  }
  for (int x = 2; x < 638; x += 4) {
    const float y = x * 480.0f / 640;
    for (const float at : {y, 480 - y}) {
      if ((at > 170 && at < 310) || (x < 64 && at < 64)) continue;  // the title and its rule; the pointer
      const Rgb p = PresentedOnMenuScreen(static_cast<float>(x), at);
      crossed += p.r + p.g + p.b > 250;
      points++;
    }
  }
  cls.state = CONN_DISCONNECTED;
  EXPECT_GT(gold, 500) << "the title";
  EXPECT_EQ(crossed, 0) << "of " << points << " points on the diagonals";
}

}  // namespace
