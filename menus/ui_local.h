// The game's menu logic: the engine table it was started with, its static state, the game menu
// record that begins with the display context, and the functions the context is filled with.
#pragma once

#include "client/client.h"
#include "menus/ui_shared.h"
#include "shared/ui_public.h"

extern uiimport_t ui;

typedef struct {
  glconfig_t glconfig;
  qhandle_t whiteShader;
  qhandle_t unknownMapShader;
  qhandle_t crosshairbShader;
  float xscale;
  float yscale;
} uiStatic_t;
extern uiStatic_t uis;

typedef struct {
  displayContextDef_t uiDC;
  int effectsColor;
  int currentCrosshair;
  int inGameLoad;
  playerModelInfo_t playerModels[MAX_PLAYERMODELS];
  int16_t forcePowerUpdated;
  int16_t selectedWeapon1;
  int16_t selectedWeapon2;
  int16_t selectedThrowWeapon;
} uiInfo_t;
extern uiInfo_t uiInfo;

// The connect screen's texts.
extern char connectionDialogString[1024];
extern char connectionMessageString[1024];
// The force-status voices by band, first and second voice.
extern const char* const forceStatusVoices[2][5];

// ---- Start-up, assets and menu files (ui_display.cpp, ui_assets.cpp) ----------------------------
void _UI_Init(qboolean inGameLoad);
void Menu_Cache();
void AssetCache();
qboolean Asset_Parse();
void UI_ParseMenu(const char* menuFile);
void UI_LoadMenus(const char* menuFile, qboolean reset);
void UI_Load();
qboolean UI_DeferMenuScript(const char** cursor);
int UI_RegisterFont(const char* name);
const char* UI_Cvar_VariableString(const char* name);
// The 16 console variables the menus mirror, refreshed each frame.
void UI_UpdateCvars();

// 2D and text callbacks of the display context.
void UI_DrawHandlePic(float x, float y, float w, float h, qhandle_t shader);
void UI_FillRect(float x, float y, float w, float h, const float* color);
void _UI_DrawSides(float x, float y, float w, float h, float size);
void _UI_DrawTopBottom(float x, float y, float w, float h, float size);
void _UI_DrawRect(float x, float y, float w, float h, float size, const float* color);
void UI_SetColor(const float* rgba);
void Text_Paint(float x, float y, float scale, const float* color, const char* text, int limit, int style, int font);
void Text_PaintWithCursor(float x, float y, float scale, const float* color, const char* text, int cursorPos,
                          char cursor, int limit, int style, int font);
int Text_Width(const char* text, float scale, int font);
int Text_Height(const char* text, float scale, int font);

// ---- The game's menu content, in files of its own ----------------------------------------------
int UI_FeederCount(float feeder);
void UI_FeederSelection(float feeder, int index, itemDef_t* item);
qhandle_t UI_FeederItemImage(float feeder, int index);
const char* UI_FeederItemText(float feeder, int index, int column, qhandle_t* shader);
qboolean UI_OwnerDrawHandleKey(int ownerDraw, int flags, float* special, int key);
void UI_OwnerDraw(float x, float y, float w, float h, float textX, float textY, int ownerDraw, int ownerDrawFlags,
                  int align, float special, float scale, const float* color, qhandle_t shader, int textStyle,
                  int font);
int UI_OwnerDrawWidth(int ownerDraw, float scale);
qboolean UI_RunMenuScript(const char** cursor);
void UI_BuildPlayerModel_List(qboolean inGameLoad);
int UI_T2SetAnim(CTholk2Info* model, const char* boneName, int animation, qboolean freeze);
void UI_CacheSaberGlowGraphics();
void UI_SaberLoadParms();

// ---- Entry points (ui_main.cpp) ----------------------------------------------------------------
void UI_MainMenu();
void UI_InGameMenu(const char* menuId);
void UI_DataPadMenu();
void UI_Report();
