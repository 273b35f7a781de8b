// The menu system's public face: what the core and the client call of it.
#pragma once

#include "core/core.h"

// Offers the current console command to the menus; non-zero when they took it.
int UI_GameCommand();
// The menus' own handler of it, while they are started.
int UI_ConsoleCommand();

// Starting the menus (the client sets cls.uiStarted before) and the client's menu glue.
void CL_InitUI();
void CL_ShutdownUI();  // the client's: clears the menu key catcher and cls.uiStarted
// Opens a named menu ("mainMenu", "ingame", "datapad", ...), or with null closes them all,
// releases the keys and clears "cl_paused".
void UI_SetActiveMenu(const char* menuName, const char* menuID);
void UI_UpdateConnectionString(const char* string);
void UI_UpdateConnectionMessageString(const char* string);
void UI_DrawConnect(const char* servername, const char* updateInfoString);
void _UI_KeyEvent(int key, int down);
void _UI_MouseEvent(int dx, int dy);
int _UI_IsFullscreen();
void _UI_Refresh(int realtime);
void UI_Cursor_Show(int flag);
void CL_GenericMenu_f();
void CL_DataPad_f();
void CL_EndScreenDissolve_f();
void CL_DrawDatapad(int part);

// Loaded menus and their items, for the client game's traps.
typedef struct menuDef_s menuDef_t;
typedef struct itemDef_s itemDef_t;
menuDef_t* Menus_FindByName(const char* name);
itemDef_t* Menu_FindItemByName(menuDef_t* menu, const char* name);
// The fields the traps read: window rectangles (x, y, w, h), an item's foreground colour,
// background shader and text.
void Menu_WindowRect(const menuDef_t* menu, float rect[4]);
void Item_WindowRect(const itemDef_t* item, float rect[4]);
const float* Item_ForeColor(const itemDef_t* item);
qhandle_t Item_Background(const itemDef_t* item);
const char* Item_Text(const itemDef_t* item);
void Menu_Reset();
void Menu_New(char* buffer);
menuDef_t* Menus_OpenByName(const char* name);
void Menus_CloseAll();
void Menu_Paint(menuDef_t* menu, qboolean forcePaint);
void Menu_PaintAll();
void String_Init();
// Menu-file parse sessions; results are statuses the traps drop.
int PC_StartParseSession(const char* fileName, char** buffer);
void PC_EndParseSession(char* buffer);
char* PC_ParseExt();
qboolean PC_ParseString(const char** out);
qboolean PC_ParseInt(int* number);
qboolean PC_ParseFloat(float* number);
