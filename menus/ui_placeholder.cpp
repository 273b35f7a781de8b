// Placeholder for the game's menu logic and the painting of menus, which are not built yet (the
// menu library is): it defines the entry points the other subsystems call, does nothing visible,
// and is deleted when the real code lands. Opening and closing keep the key-catcher rule the
// client relies on, so it never waits on a menu.
#include "client/client.h"
#include "menus/menus.h"

int UI_GameCommand() { return 0; }

void CL_InitUI() {}

void UI_SetActiveMenu(const char* menuName, const char*) {
  if (menuName) {
    Key_SetCatcher(Key_GetCatcher() | CATCHER_MENUS);
    return;
  }
  Key_SetCatcher(Key_GetCatcher() & ~CATCHER_MENUS);
  Cvar_Set("cl_paused", "0");
}

void UI_UpdateConnectionString(const char*) {}
void UI_UpdateConnectionMessageString(const char*) {}
void UI_DrawConnect(const char*, const char*) {}
// With no menu loaded there is no focused menu: the keys go back to the game.
void _UI_KeyEvent(int, int) {
  Key_SetCatcher(Key_GetCatcher() & ~CATCHER_MENUS);
  Cvar_Set("cl_paused", "0");
}
void _UI_MouseEvent(int, int) {}
int _UI_IsFullscreen() { return 0; }
void _UI_Refresh(int) {}
void UI_Cursor_Show(int) {}
void CL_GenericMenu_f() {}
void CL_DataPad_f() {}
void CL_EndScreenDissolve_f() {}
void CL_DrawDatapad(int) {}

void Menu_Paint(menuDef_t*, qboolean) {}
void Menu_PaintAll() {}
