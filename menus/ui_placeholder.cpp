// Placeholder for the menu system, which is not built yet: it defines the entry points the other
// subsystems call, does nothing visible, and is deleted when the real subsystem lands. Opening
// and closing keep the key-catcher rule the client relies on, so it never waits on a menu.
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

menuDef_t* Menus_FindByName(const char*) { return nullptr; }
itemDef_t* Menu_FindItemByName(menuDef_t*, const char*) { return nullptr; }
void Menu_WindowRect(const menuDef_t*, float rect[4]) { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
void Item_WindowRect(const itemDef_t*, float rect[4]) { rect[0] = rect[1] = rect[2] = rect[3] = 0; }
const float* Item_ForeColor(const itemDef_t*) { return nullptr; }
qhandle_t Item_Background(const itemDef_t*) { return 0; }
const char* Item_Text(const itemDef_t*) { return ""; }
void Menu_Reset() {}
void Menu_New(char*) {}
void Menus_OpenByName(const char*) {}
void Menus_CloseAll() {}
void Menu_Paint(menuDef_t*, qboolean) {}
void Menu_PaintAll() {}
void String_Init() {}
int PC_StartParseSession(const char*, char**) { return 0; }
void PC_EndParseSession(char*) {}
char* PC_ParseExt() { return nullptr; }
qboolean PC_ParseString(const char**) { return qfalse; }
qboolean PC_ParseInt(int*) { return qfalse; }
qboolean PC_ParseFloat(float*) { return qfalse; }
