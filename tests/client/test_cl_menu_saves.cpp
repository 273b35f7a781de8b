// From the demo's main menu to a saved game and back, as a player does it with the mouse: on
// Mesa under Xvfb the demo level is started, saved from the in-game menu, its load screen
// opened and left by Back and by escape, the level left for the main menu, the save found on
// the load screen with its comment, and loaded back.
#include "menus/ui_local.h"
#include "server/sv_local.h"
#include "support/ambient_sets_builder.h"
#include "test_cl_fixture.h"

namespace {

class GlMenuSaves : public ClTest {
 protected:
  // The cursor onto a point of the 640x480 menu screen, then a press and a release of the
  // left button, through the core's event queue as the platform queues them.
  void ClickAt(int x, int y) {
    Sys_QueEvent(0, SYSEV_MOUSE, -1000, -1000, 0, nullptr);
    Sys_QueEvent(0, SYSEV_MOUSE, x, y, 0, nullptr);
    EngineFrame();
    Sys_QueEvent(0, SYSEV_KEY, K_MOUSE1, 1, 0, nullptr);
    Sys_QueEvent(0, SYSEV_KEY, K_MOUSE1, 0, 0, nullptr);
    EngineFrame();
  }
  void Escape() {
    Sys_QueEvent(0, SYSEV_KEY, K_ESCAPE, 1, 0, nullptr);
    Sys_QueEvent(0, SYSEV_KEY, K_ESCAPE, 0, 0, nullptr);
    EngineFrame();
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) EngineFrame();
  }
  menuDef_t* Focused() const { return Menu_GetFocused(); }
};

TEST_F(GlMenuSaves, AGameSavedFromTheMenusLoadsBackFromTheMainMenu) {
  WriteMenuSet(tree.Path("baseroot/base"), DemoMenuSet());
  Install("demo", DemoRoomLevel().Bytes());
  tree.Write("baseroot/base/sound/sound.txt", DemoAmbientSets());  // the sets the level names
  // The server adds its commands once a process; each test starts on a fresh command table.
  const struct {
    const char* name;
    void (*fn)();
  } commands[] = {{"map", SV_Map_f}, {"save", SV_SaveGame_f}, {"load", SV_LoadGame_f}, {"wipe", SV_WipeGame_f}};
  for (const auto& c : commands) {
    Cmd_RemoveCommand(c.name);
    Cmd_AddCommand(c.name, c.fn);
  }
  Cvar_Set("r_mode", "3");
  EngineFrame();
  ASSERT_TRUE(cls.uiStarted);
  ASSERT_EQ(Focused(), Menus_FindByName("mainMenu"));

  ClickAt(320, 320);  // "Start"
  ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
  Frames(20);  // the snapshot frames the save checks hold a living player by now

  // Escape opens the in-game menu; "Save" saves under the first free name and goes back.
  Cvar_Set("ui_gameDesc", "By the mirror");
  Cvar_Get("t_progress", "0", CVAR_SAVEGAME);
  Cvar_Set("t_progress", "saved");  // the savegame keeps it
  Escape();
  ASSERT_EQ(Focused(), Menus_FindByName("ingameMainMenu"));
  ClickAt(320, 260);  // "Save"
  Frames(3);
  char comment[64] = "", map[64] = "";
  EXPECT_NE(SG_GetSaveGameComment("vorn_00", comment, map), 0) << Sys_TakeCapturedOutput();
  EXPECT_STREQ(comment, "By the mirror");
  EXPECT_STREQ(map, "demo");
  EXPECT_FALSE(Key_GetCatcher() & CATCHER_MENUS);
  // The menus hand the screen back to the level's head-up display, which the base has.
  EXPECT_EQ(Sys_TakeCapturedOutput().find("Unable to find menu"), std::string::npos);

  Cvar_Set("t_progress", "later");

  // The in-game menu's "Load" opens the load screen, whose "Back" goes back to it, and so
  // does escape.
  Escape();
  ClickAt(320, 320);  // "Load"
  ASSERT_EQ(Focused(), Menus_FindByName("loadgameMenu"));
  ClickAt(320, 440);  // "Back"
  ASSERT_EQ(Focused(), Menus_FindByName("ingameMainMenu"));
  ClickAt(320, 320);
  ASSERT_EQ(Focused(), Menus_FindByName("loadgameMenu"));
  Escape();
  ASSERT_EQ(Focused(), Menus_FindByName("ingameMainMenu"));
  EXPECT_TRUE(Key_GetCatcher() & CATCHER_MENUS);

  // Leave for the main menu.
  ClickAt(320, 380);  // "Leave"
  Frames(3);
  ASSERT_EQ(cls.state, CONN_DISCONNECTED);
  ASSERT_EQ(Focused(), Menus_FindByName("mainMenu"));

  // The load screen lists the save with its comment (the level's own autosave beside it); its
  // row is chosen and loaded.
  ClickAt(320, 380);  // "Load"
  ASSERT_EQ(Focused(), Menus_FindByName("loadgameMenu"));
  Frames(2);
  int row = -1;
  for (int i = 0; i < UI_FeederCount(0); i++) {
    if (std::string(UI_FeederItemText(0, i, 0, nullptr)) == "By the mirror") row = i;
  }
  ASSERT_GE(row, 0);
  ClickAt(320, 60 + 20 * row + 10);
  EXPECT_EQ(s_savegame.saveSelected, row);
  EXPECT_EQ(Cvar_VariableString("ui_SelectionOK"), std::string("1"));
  Sys_TakeCapturedOutput();
  ClickAt(320, 340);  // "Load"
  ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_STREQ(Cvar_VariableString("t_progress"), "saved");
  EXPECT_STREQ(Cvar_VariableString("mapname"), "demo");
  EXPECT_FALSE(Key_GetCatcher() & CATCHER_MENUS);
}

}  // namespace
