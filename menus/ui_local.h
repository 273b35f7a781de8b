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

#define MAX_MODS 64
#define NUM_FORCE_POWER_ROWS 16

typedef struct {
  const char* modName;
  const char* modDescr;
} modInfo_t;

// One of the three weapon choices before a mission: two weapons and a throwable.
typedef struct {
  int16_t weapon;  // -1 none
  char itemName[64];
  int ammoIndex;
  itemDef_t* button;
  qhandle_t litIcon;
  qhandle_t unlitIcon;
} weaponChoice_t;
enum { CHOICE_WEAPON1, CHOICE_WEAPON2, CHOICE_THROWABLE };

typedef struct {
  displayContextDef_t uiDC;
  int effectsColor;
  int currentCrosshair;
  int inGameLoad;
  modInfo_t modList[MAX_MODS];
  int modIndex;
  int modCount;
  playerModelInfo_t playerModels[MAX_PLAYERMODELS];  // counted and selected in uiDC
  int movesTitleIndex;  // the data pad's moves page, also the saber style of the previews
  int languageCountIndex;
  int16_t forcePowerUpdated;  // the raised row of the force power table, -1 none
  int forcePowerLevel[NUM_FORCE_POWERS];  // the levels used while no game runs
  weaponChoice_t weaponChoices[3];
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

// ---- Saber files and the saber previews (ui_saber.cpp) ------------------------------------------
#define SABER_PARMS_SIZE 0x80000
#define MAX_BLADES 8
enum { SABER_RED, SABER_ORANGE, SABER_YELLOW, SABER_GREEN, SABER_BLUE, SABER_PURPLE };
enum {
  SABER_SINGLE = 1,
  SABER_STAFF,
  SABER_DAGGER,
  SABER_BROAD,
  SABER_PRONG,
  SABER_ARC,
  SABER_SAI,
  SABER_CLAW,
  SABER_LANCE,
  SABER_STAR,
  SABER_TRIDENT,
  SABER_DRAV_SWORD,
};
// All saber files joined, without comments; filled once per run.
extern char SaberParms[SABER_PARMS_SIZE];
extern qboolean ui_saber_parms_parsed;
void UI_CacheSaberGlowGraphics();
void UI_SaberLoadParms();
// The value of one key of the first group of that saber name in a saber text, cut to size;
// false and the buffer untouched when the name is empty or the saber or key is absent.
qboolean UI_SaberParseParmIn(const char* text, const char* saberName, const char* key, char* value, int size);
qboolean UI_SaberParseParm(const char* saberName, const char* key, char* value, int size);
qboolean UI_SaberProperNameForSaber(const char* saber, char* out, int size);
qboolean UI_SaberModelForSaber(const char* saber, char* out, int size);
qboolean UI_SaberSkinForSaber(const char* saber, char* out, int size);
qboolean UI_SaberTypeForSaber(const char* saber, char* out, int size);
int UI_SaberNumBladesForSaber(const char* saber);  // 1..8
qboolean UI_SaberShouldDrawBlade(const char* saber, int blade);
float UI_SaberBladeLengthForSaber(const char* saber, int blade);
float UI_SaberBladeRadiusForSaber(const char* saber, int blade);
int TranslateSaberColor(const char* name);
int TranslateSaberType(const char* name);
// The saber of "g_saber" or "g_saber2" that the current saber style allows (MAX_QPATH bytes).
void UI_GetSaberForMenu(char* saberName, int second);
void UI_SaberAttachToChar(itemDef_t* item);
void UI_SaberDrawBlades(itemDef_t* item, const vec3_t origin, float angle);
void UI_SaberDrawBlade(itemDef_t* item, const char* saberName, int m, int type, const vec3_t origin, float angle,
                       int blade);
// Where a blade of a saber without its own blade tags stands, from the tag it borrowed.
void UI_SaberImproviseBlade(int type, int blade, float s, vec3_t base, vec3_t dir, vec3_t a, vec3_t b);
void UI_DoSaber(const vec3_t origin, const vec3_t dir, float length, float lengthMax, float radius, int color);

// ---- The savegame list (ui_savegames.cpp) -------------------------------------------------------
#define MAX_SAVELOADFILES 100
typedef struct {
  const char* saveName;  // into the list buffer
  char saveComment[64];
  char saveDate[64];  // the local time of the save, as asctime prints it
  int saveTime;
  char saveMapName[1024];
} savedata_t;
typedef struct {
  char listBuf[10240];
  int saveSelected;
  int saveCount;  // -1: read the directory again when next counted
} savegameList_t;
extern savedata_t s_savedata[MAX_SAVELOADFILES];
extern savegameList_t s_savegame;
void ReadSaveDirectory();
void UI_AdjustSaveGameListBox(int row);
// The rows of the list, read first when it must be read again.
int UI_SaveGameCount();
// The "loadgame", "deletegame" and "savegame" commands.
void UI_LoadSelectedGame();
void UI_DeleteSelectedGame();
void UI_SaveNewGame();

// ---- Data-pad moves, feeders and owner draws (ui_feeders.cpp, ui_ownerdraw.cpp) ----------------
#define MD_MOVE_TITLE_MAX 6
#define MD_MOVES_MAX 16
typedef struct {
  const char* title;
  const char* desc;
  const char* anim;
  int16_t sound;  // 0 none, 1 the jump sound, 2 the roll sound, 3 one of the six saber sounds
} datpadmovedata_t;
extern const char* const datapadMoveTitleData[MD_MOVE_TITLE_MAX];
extern const char* const datapadMoveTitleBaseAnims[MD_MOVE_TITLE_MAX];
extern const datpadmovedata_t datapadMoveData[MD_MOVE_TITLE_MAX][MD_MOVES_MAX];
// The data pad's preview item ("datapadMovesMenu", "character") when it has model data.
itemDef_t* UI_DatapadCharacter();

// ---- Force powers and weapons before a mission (ui_force.cpp) ----------------------------------
typedef struct {
  const char* name;
  int power;
} powerEnum_t;
extern const powerEnum_t powerEnums[NUM_FORCE_POWER_ROWS];
enum {
  FP_HEAL = 0, FP_LEVITATION, FP_SPEED, FP_PUSH, FP_PULL, FP_TELEPATHY, FP_GRIP, FP_LIGHTNING,
  FP_SABERTHROW, FP_SABER_DEFENSE, FP_SABER_OFFENSE, FP_RAGE, FP_PROTECT, FP_ABSORB, FP_DRAIN, FP_SEE,
};
// The player's state while a game runs, null without one; tests put a player of their own here.
extern playerState_t* (*UI_PlayerState)();
// The force table's row of a power name (any case), -1 when unknown.
int UI_ForcePowerRow(const char* name);
void UI_SetHexPicLevel(menuDef_t* menu, int row, int level, qboolean gold);
void UI_ShowForceLevelDesc(const char* name);
void UI_AffectForcePowerLevel(const char* name);
void UI_DecrementCurrentForcePower();
void UI_ShutdownForceHelp();
void UI_InitAllocForcePower(const char* name);
void UI_DemoSetForceLevels();
void UI_ResetForceLevels();
void UI_WeaponsSelectionsComplete();
void UI_AddWeaponSelection(const char** cursor, int choice);  // CHOICE_WEAPON1 or CHOICE_THROWABLE
void UI_RemoveWeaponSelection(int choice);  // 1 or 2
void UI_RemoveThrowWeaponSelection();

// ---- Player models and the character preview (ui_player_models.cpp) ----------------------------
#define MAX_ANIM_FILES 4
typedef struct {
  int16_t firstFrame;
  int16_t numFrames;
  int16_t frameLerp;  // milliseconds per frame
  int8_t loopFrames;  // -1 no loop
} animation_t;
typedef struct {
  char animFileName[MAX_QPATH];
  animation_t animations[MAX_ANIMATIONS];
} animFileSet_t;
extern animFileSet_t ui_knownAnimFileSets[MAX_ANIM_FILES];
extern int ui_numKnownAnimFileSets;
// Reads one "PlayerChoice.txt" text into a model's colour choices; false when it yields none.
qboolean UI_ParsePlayerChoice(const char* text, playerModelInfo_t* model);
// Reads an animation configuration text into a set's records.
void UI_ParseAnimationText(const char* text, animation_t* animations);
int UI_ParseAnimFileSet(const char* skeletonName, int* index);
int UI_ParseAnimationFile(const char* fileName, int set);
void UI_UpdateCharacter(qboolean changed);
void UI_UpdateCharacterSkin();
void UI_UpdateSaberHilt(qboolean second);
void UI_GetCharacterCvars();
void UI_GetSaberCvars();
// The other way: the "ui_" choices into the "g_" variables the game reads.
void UI_PutCharacterCvars();
void UI_PutSaberCvars();

// ---- The game's script commands (ui_script_game.cpp, ui_video.cpp) -----------------------------
void UI_Update(const char* name);
void UI_GetVideoSetup();
void UI_UpdateVideoSetup();
void UI_CheckVid1Data(const char* menuName, const char* warningMenuName);

// ---- Entry points (ui_main.cpp) ----------------------------------------------------------------
void UI_MainMenu();
void UI_InGameMenu(const char* menuId);
void UI_DataPadMenu();
void UI_Report();
