// The menus driven as a player drives them, through the client's key and mouse events: a key
// binding item changes the engine's bindings and the configuration file, and on Mesa under
// Xvfb a click on the demo's main menu button starts the demo level.
#include "menus/ui_shared.h"
#include "test_cl_fixture.h"

namespace {

// The first frame starts the real renderer, so these run on a display.
class GlMenuInput : public ClTest {
 protected:
  // Moves the menu cursor to a point of the 640x480 menu screen: to the corner first, where
  // the menus stop it, then on from there.
  static void MouseTo(int x, int y) {
    CL_MouseEvent(-1000, -1000, 0);
    CL_MouseEvent(x, y, 0);
  }
  static void Click(int key = K_MOUSE1) {
    CL_KeyEvent(key, 1, 0);
    CL_KeyEvent(key, 0, 0);
  }
  static std::string Bound(int key) {
    const char* binding = Key_GetBinding(key);
    return binding ? binding : "";
  }
  void TearDown() override {
    TheStringPackage.m_StringEntries.clear();
    ClTest::TearDown();
  }
};

TEST_F(GlMenuInput, ABindItemChangesTheBindingsAndTheConfigurationFile) {
  CL_InitKeyCommands();  // the core's start-up makes them
  WriteMenuSet(tree.Path("baseroot/base"), ControlsMenuSet());
  TheStringPackage.m_StringEntries["MENUS_KEYBIND_OR"].text = "or";
  Key_SetBinding('F', "+back");
  Key_SetBinding('S', "+back");
  CL_Frame(10, 0);
  ASSERT_TRUE(cls.uiStarted);
  ASSERT_TRUE(Key_GetCatcher() & CATCHER_MENUS);
  BindingFromName("+back");
  EXPECT_STREQ(g_nameBind, "F or S");  // read from the engine when the menus start

  MouseTo(200, 115);  // on "Forward:"
  Click();
  ASSERT_TRUE(Display_KeyBindPending());
  CL_KeyEvent('f', 1, 0);  // a letter arrives as typed
  CL_CharEvent('f');
  CL_KeyEvent('f', 0, 0);
  EXPECT_FALSE(Display_KeyBindPending());
  EXPECT_EQ(Bound('F'), "+forward");
  EXPECT_EQ(Bound('S'), "+back");
  BindingFromName("+back");
  EXPECT_STREQ(g_nameBind, "S");

  // A third key for "+back" replaces both of its keys in the engine as well.
  MouseTo(200, 155);
  Click();
  CL_KeyEvent(K_MOUSE2, 1, 0);
  CL_KeyEvent(K_MOUSE2, 0, 0);
  MouseTo(200, 155);
  Click();
  CL_KeyEvent(K_UPARROW, 1, 0);
  CL_KeyEvent(K_UPARROW, 0, 0);
  EXPECT_EQ(Bound(K_UPARROW), "+back");
  EXPECT_EQ(Bound('S'), "");
  EXPECT_EQ(Bound(K_MOUSE2), "");

  // The bindings reach the configuration file and come back from it.
  Com_WriteConfigToFile("bindings.cfg");
  char* text = nullptr;
  ASSERT_GT(FS_ReadFile("bindings.cfg", reinterpret_cast<void**>(&text)), 0);
  const std::string written = text;
  FS_FreeFile(text);
  EXPECT_NE(written.find("bind \"F\" \"+forward\""), std::string::npos) << written;
  EXPECT_NE(written.find("bind \"UPARROW\" \"+back\""), std::string::npos) << written;
  EXPECT_EQ(written.find("bind \"S\""), std::string::npos) << written;
  Cmd_ExecuteString("unbindall");
  ASSERT_EQ(Bound('F'), "");
  Cbuf_AddText("exec bindings.cfg\n");
  Cbuf_Execute();
  EXPECT_EQ(Bound('F'), "+forward");
  Controls_GetConfig();
  BindingFromName("+forward");
  EXPECT_STREQ(g_nameBind, "F");
  BindingFromName("+back");
  EXPECT_STREQ(g_nameBind, "UPARROW");
}

TEST_F(GlMenuInput, ClickingTheDemoMainMenusButtonStartsTheLevel) {
  WriteMenuSet(tree.Path("baseroot/base"), DemoMenuSet());
  Install("demo", DemoRoomLevel().Bytes());
  // The server adds its commands once a process; each test starts on a fresh command table.
  Cmd_RemoveCommand("map");
  Cmd_AddCommand("map", SV_Map_f);
  Cvar_Set("r_mode", "3");
  EngineFrame();
  ASSERT_TRUE(cls.uiStarted);
  ASSERT_NE(Menus_FindByName("mainMenu"), nullptr);
  ASSERT_TRUE(Key_GetCatcher() & CATCHER_MENUS);
  ASSERT_EQ(cls.state, CONN_DISCONNECTED);

  // The player's mouse and button through the core's event queue, as the platform queues
  // them: the cursor onto the button, then a press and a release.
  Sys_QueEvent(0, SYSEV_MOUSE, -1000, -1000, 0, nullptr);
  Sys_QueEvent(0, SYSEV_MOUSE, 320, 320, 0, nullptr);
  EngineFrame();
  ASSERT_TRUE(Menu_FindItemByName(Menus_FindByName("mainMenu"), "start")->window.flags & WINDOW_HASFOCUS);
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  Sys_QueEvent(0, SYSEV_KEY, K_MOUSE1, 1, 0, nullptr);
  Sys_QueEvent(0, SYSEV_KEY, K_MOUSE1, 0, 0, nullptr);
  EXPECT_EQ(RunUntilActive(), CONN_ACTIVE);
  EXPECT_STREQ(Cvar_VariableString("mapname"), "demo");
  EXPECT_FALSE(Key_GetCatcher() & CATCHER_MENUS);
}

}  // namespace
