// The menu library's public face: the menu, item and window records, the display context
// through which alone it reaches the game, and its parser, script and menu operations.
#pragma once

#include "core/core.h"
#include "menus/menus.h"
#include "shared/tr_public.h"

// ---- Limits ------------------------------------------------------------------------------------
#define MAX_MENUS 64
#define MAX_MENUITEMS 150
#define MAX_OPEN_MENUS 16
#define MAX_COLOR_RANGES 10
#define MAX_LB_COLUMNS 16
#define MAX_MULTI_CVARS 64
#define MAX_TEXTSCROLL_LINES 256
#define MAX_DEFERRED_SCRIPT 1024
#define STRING_POOL_SIZE 0x60000  // 393,216 bytes of pooled strings
#define MEM_POOL_SIZE 0x200000    // 2,097,152 bytes of items, type data and string nodes
#define HASH_TABLE_SIZE 2048      // buckets of the string table
#define KEYWORDHASH_SIZE 512      // buckets of each keyword hash
#define SCRIPT_BUFFER_SIZE 4096   // one braced script as stored
#define TEXTSCROLL_LINE_SIZE 2048 // one line of a text-scroll item while it is built
#define MAX_PLAYERMODELS 32
#define MAX_PLAYERSKINS 32
#define MAX_PLAYERCOLORS 32
#define MAX_ANIMATIONS 1544

#define SCREEN_WIDTH 640
#define SCREEN_HEIGHT 480

// ---- Codes stored in the records ---------------------------------------------------------------
enum {
  WINDOW_STYLE_EMPTY,
  WINDOW_STYLE_FILLED,
  WINDOW_STYLE_GRADIENT,
  WINDOW_STYLE_SHADER,
  WINDOW_STYLE_TEAMCOLOR,
  WINDOW_STYLE_CINEMATIC,
};

enum {
  ITEM_ALIGN_LEFT,
  ITEM_ALIGN_CENTER,
  ITEM_ALIGN_RIGHT,
};

enum {
  ITEM_TYPE_TEXT,
  ITEM_TYPE_BUTTON,
  ITEM_TYPE_RADIOBUTTON,
  ITEM_TYPE_CHECKBOX,
  ITEM_TYPE_EDITFIELD,
  ITEM_TYPE_COMBO,
  ITEM_TYPE_LISTBOX,
  ITEM_TYPE_MODEL,
  ITEM_TYPE_OWNERDRAW,
  ITEM_TYPE_NUMERICFIELD,
  ITEM_TYPE_SLIDER,
  ITEM_TYPE_YESNO,
  ITEM_TYPE_MULTI,
  ITEM_TYPE_BIND,
  ITEM_TYPE_TEXTSCROLL,
  ITEM_TYPE_COUNT
};

#define WINDOW_MOUSEOVER 0x00000001
#define WINDOW_HASFOCUS 0x00000002
#define WINDOW_VISIBLE 0x00000004
#define WINDOW_INACTIVE 0x00000008
#define WINDOW_DECORATION 0x00000010
#define WINDOW_FADINGOUT 0x00000020
#define WINDOW_FADINGIN 0x00000040
#define WINDOW_MOUSEOVERTEXT 0x00000080
#define WINDOW_INTRANSITION 0x00000100
#define WINDOW_FORECOLORSET 0x00000200
#define WINDOW_HORIZONTAL 0x00000400
#define WINDOW_LB_LEFTARROW 0x00000800
#define WINDOW_LB_RIGHTARROW 0x00001000
#define WINDOW_LB_THUMB 0x00002000
#define WINDOW_LB_PGUP 0x00004000
#define WINDOW_LB_PGDN 0x00008000
#define WINDOW_ORBITING 0x00010000
#define WINDOW_OOB_CLICK 0x00020000
#define WINDOW_WRAPPED 0x00040000
#define WINDOW_AUTOWRAPPED 0x00080000
#define WINDOW_FORCED 0x00100000
#define WINDOW_POPUP 0x00200000
#define WINDOW_BACKCOLORSET 0x00400000
#define WINDOW_PLAYERCOLOR 0x01000000
#define WINDOW_SCRIPTWAITING 0x02000000
#define WINDOW_INTRANSITIONMODEL 0x04000000
#define WINDOW_IGNORE_ESCAPE 0x08000000

#define ITF_MODEL_VALID 0x1
#define ITF_ISCHARACTER 0x2
#define ITF_ISSABER 0x4
#define ITF_ISSABER2 0x8

#define ITEM_CVAR_ENABLE 0x1
#define ITEM_CVAR_DISABLE 0x2
#define ITEM_CVAR_SHOW 0x4
#define ITEM_CVAR_HIDE 0x8
#define ITEM_CVAR_SUBSTRING 0x10

// The feeders the library itself knows: player models and their skins and colours, languages.
#define FEEDER_PLAYER_MODELS 16
#define FEEDER_PLAYER_HEADS 17
#define FEEDER_PLAYER_TORSOS 18
#define FEEDER_PLAYER_LEGS 19
#define FEEDER_PLAYER_COLORS 20
#define FEEDER_LANGUAGES 23

// ---- Records -----------------------------------------------------------------------------------
struct menuDef_s;
struct itemDef_s;
typedef struct menuDef_s menuDef_t;
typedef struct itemDef_s itemDef_t;

typedef struct {
  float x, y, w, h;
} rectDef_t;

typedef struct {
  rectDef_t rect;
  rectDef_t rectClient;
  const char* name;
  const char* group;
  const char* cinematicName;
  int cinematic;  // -1 none
  int style;
  int border;
  int ownerDraw;
  int ownerDrawFlags;
  float borderSize;
  int flags;
  rectDef_t rectEffects;   // transition target; orbit centre in x and y
  rectDef_t rectEffects2;  // per-step change of a transition
  int offsetTime;
  int nextTime;
  int delayTime;
  const char* delayedScript;
  vec4_t foreColor;
  vec4_t backColor;
  vec4_t borderColor;
  vec4_t outlineColor;
  qhandle_t background;
} windowDef_t;

typedef struct {
  vec4_t color;
  float low;
  float high;
} colorRangeDef_t;

// Which kind of block an item's typeData holds; every user checks it before the cast.
typedef enum {
  TYPEDATA_NONE,
  TYPEDATA_EDITFIELD,
  TYPEDATA_LISTBOX,
  TYPEDATA_MULTI,
  TYPEDATA_MODEL,
  TYPEDATA_TEXTSCROLL,
} typeDataKind_t;

typedef struct {
  float minVal;
  float maxVal;
  float defVal;
  int maxChars;
  int maxPaintChars;
  int paintOffset;
} editFieldDef_t;

typedef struct {
  int pos;
  int width;
  int maxChars;
} columnInfo_t;

typedef struct {
  int startPos;
  int endPos;
  int drawPadding;
  int cursorPos;
  float elementWidth;
  float elementHeight;
  int elementStyle;
  int numColumns;
  columnInfo_t columnInfo[MAX_LB_COLUMNS];
  const char* doubleClick;
  int notselectable;
  int scrollhidden;
} listBoxDef_t;

typedef struct {
  const char* cvarList[MAX_MULTI_CVARS];
  const char* cvarStr[MAX_MULTI_CVARS];
  float cvarValue[MAX_MULTI_CVARS];
  int count;
  int strDef;
} multiDef_t;

typedef struct {
  int angle;
  vec3_t origin;
  float fov_x;
  float fov_y;
  int rotationSpeed;
  vec3_t t2mins;
  vec3_t t2maxs;
  int t2skin;
  int t2anim;
  vec3_t t2mins2;
  vec3_t t2maxs2;
  vec3_t t2minsEffect;
  vec3_t t2maxsEffect;
  float fov_x2;
  float fov_y2;
  float fov_Effectx;
  float fov_Effecty;
} modelDef_t;

typedef struct {
  int startPos;
  int endPos;
  float lineHeight;
  int drawPadding;
  int iLineCount;
  const char* pLines[MAX_TEXTSCROLL_LINES];
  // A text scroll showing a variable keeps its value here, not in the string pool: the value
  // is read every frame, and its lines are built again only when it changes.
  char cvarText[1024];
  int cvarTextBuilt;
} textScrollDef_t;

struct itemDef_s {
  windowDef_t window;
  rectDef_t textRect;
  int type;
  int alignment;
  int textalignment;
  float textalignx;
  float textaligny;
  float text2alignx;
  float text2aligny;
  float textscale;
  int textStyle;
  const char* text;
  const char* text2;
  const char* descText;
  menuDef_t* parent;
  qhandle_t asset;
  int languageStamp;  // the language a '@' text was last measured in
  int tholk2;  // the skeletal instance handle (CTholk2Info_v), 0 none
  int flags;   // ITF_*
  const char* mouseEnterText;
  const char* mouseExitText;
  const char* mouseEnter;
  const char* mouseExit;
  const char* action;
  const char* onAccept;
  const char* selectionNext;
  const char* selectionPrev;
  const char* onFocus;
  const char* leaveFocus;
  const char* cvar;
  const char* cvarTest;
  const char* enableCvar;
  int cvarFlags;
  qhandle_t focusSound;
  int numColors;
  colorRangeDef_t colorRanges[MAX_COLOR_RANGES];
  float special;
  int cursorPos;
  void* typeData;
  typeDataKind_t typeDataKind;
  int appearanceSlot;
  int value;
  int iMenuFont;
  int invertYesNo;
  int xoffset;
};

struct menuDef_s {
  windowDef_t window;
  const char* font;
  int fullScreen;
  int itemCount;
  int cursorItem;
  int fadeCycle;
  float fadeClamp;
  float fadeAmount;
  const char* onOpen;
  const char* onClose;
  const char* onAccept;
  const char* onESC;
  const char* soundName;
  vec4_t focusColor;
  vec4_t disableColor;
  itemDef_t* items[MAX_MENUITEMS];
  float appearanceTime;
  int appearanceCnt;
  float appearanceIncrement;
  int descX;
  int descY;
  vec4_t descColor;
  int descAlignment;
  float descScale;
  int descTextStyle;
};

// The shared assets of the menus, from the menu files' asset block.
typedef struct {
  qhandle_t font;
  int fontRegistered;
  qhandle_t cursor;
  qhandle_t gradientBar;
  qhandle_t scrollBarArrowUp;
  qhandle_t scrollBarArrowDown;
  qhandle_t scrollBarArrowLeft;
  qhandle_t scrollBarArrowRight;
  qhandle_t scrollBar;
  qhandle_t scrollBarThumb;
  qhandle_t sliderBar;
  qhandle_t sliderThumb;
  qhandle_t menuEnterSound;
  qhandle_t menuExitSound;
  qhandle_t menuBuzzSound;
  qhandle_t itemFocusSound;
  qhandle_t forceChosenSound;
  qhandle_t forceUnchosenSound;
  qhandle_t datapadmoveRollSound;
  qhandle_t datapadmoveJumpSound;
  qhandle_t datapadmoveSaberSound[6];
  qhandle_t nullSound;
  float fadeClamp;
  int fadeCycle;
  float fadeAmount;
  float shadowX;
  float shadowY;
  vec4_t shadowColor;
  float shadowFadeClamp;
} menuAssets_t;

// One player model of the character menus, as the game lists them.
typedef struct {
  char modelName[64];
  int headCount;
  char headSkins[MAX_PLAYERSKINS][16];
  int torsoCount;
  char torsoSkins[MAX_PLAYERSKINS][16];
  int legsCount;
  char legsSkins[MAX_PLAYERSKINS][16];
  char colorShaders[MAX_PLAYERCOLORS][64];
  int colorCount;
  char colorScripts[MAX_PLAYERCOLORS][128];
} playerModelInfo_t;

// The display context: the library's only way to the game, the renderer, sound and keys. The
// game fills it; a slot the game leaves empty is never called. Skeletal instances travel as
// their handles; the registry slots at the end answer what the library asks of an instance.
typedef struct displayContextDef_s {
  void (*addRefEntityToScene)(const refEntity_t* entity);
  void (*clearScene)();
  void (*drawHandlePic)(float x, float y, float w, float h, qhandle_t shader);
  void (*drawRect)(float x, float y, float w, float h, float size, const float* color);
  void (*drawSides)(float x, float y, float w, float h, float size);
  void (*drawText)(float x, float y, float scale, const float* color, const char* text, int limit,
                   int style, int font);
  void (*drawTextWithCursor)(float x, float y, float scale, const float* color, const char* text,
                             int cursorPos, char cursor, int limit, int style, int font);
  void (*drawTopBottom)(float x, float y, float w, float h, float size);
  void (*executeText)(int when, const char* text);
  int (*feederCount)(float feeder);
  void (*feederSelection)(float feeder, int index, itemDef_t* item);
  void (*fillRect)(float x, float y, float w, float h, const float* color);
  void (*getBindingBuf)(int key, char* buffer, int size);
  void (*getCvarString)(const char* name, char* buffer, int size);
  float (*getCvarValue)(const char* name);
  qboolean (*getOverstrikeMode)();
  float (*getValue)(int ownerDraw);
  void (*keynumToStringBuf)(int key, char* buffer, int size);
  void (*modelBounds)(qhandle_t model, vec3_t mins, vec3_t maxs);
  qboolean (*ownerDrawHandleKey)(int ownerDraw, int flags, float* special, int key);
  void (*ownerDrawItem)(float x, float y, float w, float h, float textX, float textY, int ownerDraw,
                        int ownerDrawFlags, int align, float special, float scale, const float* color,
                        qhandle_t shader, int textStyle, int font);
  qboolean (*ownerDrawVisible)(int flags);
  int (*ownerDrawWidth)(int ownerDraw, float scale);
  void (*pause)(qboolean on);
  void (*print)(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);
  int (*registerFont)(const char* name);
  qhandle_t (*registerModel)(const char* name);
  qhandle_t (*registerShaderNoMip)(const char* name);
  qhandle_t (*registerSound)(const char* name, qboolean compressed);
  void (*renderScene)(const refdef_t* view);
  qboolean (*runScript)(const char** cursor);
  qboolean (*deferScript)(const char** cursor);
  void (*setBinding)(int key, const char* command);
  void (*setColor)(const float* color);
  void (*setCvar)(const char* name, const char* value);
  void (*setOverstrikeMode)(qboolean on);
  void (*startLocalSound)(qhandle_t sound, int channel);
  void (*stopCinematic)(int handle);
  int (*textHeight)(const char* text, float scale, int font);
  int (*textWidth)(const char* text, float scale, int font);
  qhandle_t (*feederItemImage)(float feeder, int index);
  const char* (*feederItemText)(float feeder, int index, int column, qhandle_t* shader);
  qhandle_t (*registerSkin)(const char* name);
  qboolean (*t2SetSkin)(CTholk2Info* model, qhandle_t customSkin, qhandle_t renderSkin);
  qboolean (*t2SetBoneAnim)(CTholk2Info* model, const char* boneName, int startFrame, int endFrame,
                            int flags, float animSpeed, int currentTime, float setFrame, int blendTime);
  qboolean (*t2RemoveModel)(int& tholk2, int modelIndex);
  int (*t2InitModel)(int& tholk2, const char* fileName, int modelIndex, qhandle_t customSkin,
                     qhandle_t customShader, int modelFlags, int lodBias);
  void (*t2CleanModels)(int& tholk2);
  int (*t2AddBolt)(CTholk2Info* model, const char* boneOrSurfaceName);
  qboolean (*t2GetBoltMatrix)(int& tholk2, int modelIndex, int boltIndex, mdxaBone_t* matrix,
                              const vec3_t angles, const vec3_t position, int frameNumber,
                              qhandle_t* modelList, const vec3_t scale);
  void (*t2GiveMeVectorFromMatrix)(mdxaBone_t& matrix, Eorientations flags, vec3_t& vec);
  int (*t2SetAnim)(CTholk2Info* model, const char* boneName, int animation, qboolean freeze);

  // Reading menu files and measuring text in the current language.
  int (*readFile)(const char* name, void** buffer);  // length, -1 and null when missing
  void (*freeFile)(void* buffer);
  qboolean (*languageUsesSpaces)();
  // One character of one or two bytes; its byte count and whether it is trailing punctuation.
  unsigned int (*readCharFromString)(const char* text, int* advance, qboolean* trailingPunctuation);
  // The instance registry: validity, model count, one model entry (null when out of range or
  // free), and the release of an instance (the handle becomes 0).
  qboolean (*t2IsValid)(int tholk2);
  int (*t2ModelCount)(int tholk2);
  CTholk2Info* (*t2GetModel)(int tholk2, int modelIndex);
  void (*t2FreeInstance)(int& tholk2);
  // The name of a language of the string package, "" beyond the last.
  const char* (*languageName)(int index);
  // Caches the saber pictures and loads the saber files, once, for saber preview items.
  void (*loadSabers)();
  // Loads the menus of a menu list file, adding them to the loaded ones.
  void (*loadMenuList)(const char* listFile);
  // Attaches one model of an instance to a bolt of another model (a saber to a hand).
  qboolean (*t2AttachModel)(CTholk2Info* model, CTholk2Info* parent, int bolt, int parentModel);
  // The game's saber blades of a model item, at the model's place and turning angle.
  void (*drawSaberBlades)(itemDef_t* item, const vec3_t origin, float angle);
  void (*addLightToScene)(const vec3_t origin, float intensity, float r, float g, float b);
  // The lip-sync level of a sound entity: 1 and up while it speaks, -1 speaking but silent.
  int (*lipSyncVolume)(int entity);

  float yscale;
  float xscale;
  float bias;
  int realTime;
  int frameTime;
  int cursorVisible;
  int cursorx;
  int cursory;
  menuAssets_t assets;
  qhandle_t crosshairShader[9];
  glconfig_t glconfig;  // copied at start-up
  qhandle_t whiteShader;
  float FPS;

  // The game's menu data the library reads: the player models of the character menus and
  // the number of languages of the string package.
  playerModelInfo_t* playerModels;
  int playerModelCount;
  int playerModelIndex;
  int languageCount;
  // The data pad's move demonstration: when its next move starts (0 none) and the stance it
  // returns to.
  int moveAnimTime;
  const char* movesBaseAnim;
  // The item whose script runs, and a script deferred for later with its item.
  itemDef_t* runningItem;
  itemDef_t* deferredScriptItem;
  char deferredScript[MAX_DEFERRED_SCRIPT];
} displayContextDef_t;

// ---- Global state ------------------------------------------------------------------------------
extern displayContextDef_t* DC;
extern menuDef_t Menus[MAX_MENUS];
extern int menuCount;
extern menuDef_t* menuStack[MAX_OPEN_MENUS];
extern int openMenuCount;
extern const stringID_table_t animTable[MAX_ANIMATIONS + 1];
extern int menuDebug;  // outlines and the cursor and frame-rate lines
// Input state: the item holding the mouse with the callback run each frame and its data,
// whether a key is awaited for a binding item, and whether a field is being edited.
extern itemDef_t* itemCapture;
extern void (*captureFunc)(void* data);
extern void* captureData;
extern qboolean g_waitingForKey;
extern itemDef_t* g_bindItem;
extern qboolean g_editingField;
extern itemDef_t* g_editItem;

// A float menu coordinate as an int: truncated like a cast, but NaN gives 0 and values beyond
// int's range stop short of its ends, so hostile menu data cannot make the conversion undefined.
inline int UI_Trunc(float f) {
  if (!(f == f)) return 0;
  if (f > 1e9f) return 1000000000;
  if (f < -1e9f) return -1000000000;
  return static_cast<int>(f);
}
// Strictly inside: the edges themselves are outside.
inline bool Rect_ContainsPoint(const rectDef_t& r, float x, float y) {
  return x > r.x && x < r.x + r.w && y > r.y && y < r.y + r.h;
}
inline bool UI_CursorInside(const rectDef_t& r) {
  return Rect_ContainsPoint(r, static_cast<float>(DC->cursorx), static_cast<float>(DC->cursory));
}

// ---- Records (ui_records.cpp) ------------------------------------------------------------------
void Window_Init(windowDef_t* w);
void Item_Init(itemDef_t* item);
void Menu_Init(menuDef_t* menu);
void Init_Display(displayContextDef_t* dc);
void Item_InitControls(itemDef_t* item);
const char* Item_Multi_Setting(itemDef_t* item);
menuDef_t* Menus_FindByName(const char* name);
itemDef_t* Menu_FindItemByName(menuDef_t* menu, const char* name);
// The kind of type data an item type uses.
typeDataKind_t Item_TypeDataKind(int type);
// Makes the item's type data match its current type: a missing block is made (zeroed), a block
// of another kind is replaced, and a type without data drops it. False when the pool is empty.
qboolean Item_ValidateTypeData(itemDef_t* item);
// The item's block when it is of that kind, else null.
editFieldDef_t* Item_EditField(itemDef_t* item);
listBoxDef_t* Item_ListBox(itemDef_t* item);
multiDef_t* Item_Multi(itemDef_t* item);
modelDef_t* Item_Model(itemDef_t* item);
textScrollDef_t* Item_TextScroll(itemDef_t* item);
// Prints through the display context, or the console when none is set.
void UI_Print(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);
// Every float of the menus that becomes an int goes through here: coordinates, sizes and
// values from menu files and cvars may be anything. Not a number gives 0, and a value beyond
// +-2^24 (more than any screen, and where floats stop counting in whole units) is held there,
// so that the sums the menus and the renderer make of such ints cannot overflow.
int UI_FloatToInt(float value);
constexpr float UI_INT_LIMIT = 16777216.0f;
// The display context's text measures, held to the same range: a huge text scale measures as
// the renderer's largest int, which the layout's sums would overflow. 0 without a context.
int UI_TextWidth(const char* text, float scale, int font);
int UI_TextHeight(const char* text, float scale, int font);

// ---- Pools, strings and keyword hashes (ui_pools.cpp) ------------------------------------------
typedef struct keywordHash_s {
  const char* keyword;
  qboolean (*func)(void* record);  // a menuDef_t or an itemDef_t
  struct keywordHash_s* next;
} keywordHash_t;

void UI_InitMemory();
void* UI_Alloc(int size);
int UI_MemoryUsed();
int UI_StringPoolUsed();
const char* String_Alloc(const char* text);
void String_Init();
void String_Report();
int KeywordHash_Key(const char* keyword);
void KeywordHash_Add(keywordHash_t* table[], keywordHash_t* row);
keywordHash_t* KeywordHash_Find(keywordHash_t* table[], const char* keyword);
void Menu_SetupKeywordHash();
void Item_SetupKeywordHash();
keywordHash_t* Menu_FindKeyword(const char* keyword);
keywordHash_t* Item_FindKeyword(const char* keyword);

// ---- Key-binding table (ui_bindings.cpp) -------------------------------------------------------
#define NUM_BIND_COMMANDS 67
extern const char* const g_bindCommands[NUM_BIND_COMMANDS];
extern int g_bindKeys[NUM_BIND_COMMANDS][2];
extern char g_nameBind[96];
int BindingIDFromName(const char* command);
void Controls_GetConfig();
// Fills g_nameBind with the names of the keys bound to the command, "???" for none.
void BindingFromName(const char* command);
void Item_Bind_Paint(itemDef_t* item);
qboolean Item_Bind_HandleKey(itemDef_t* item, int key, qboolean down);
void Item_Bind_Ungrey(itemDef_t* item);
// Writes every key of the table to the engine's bindings; the defaults empty the table only.
void Controls_SetConfig();
void Controls_SetDefaults();
qboolean Display_KeyBindPending();

// ---- Parse sessions and the menu parser (ui_parse.cpp) -----------------------------------------
// A parse session for one of the menus' readers, closed when it goes out of scope. Menu scripts
// that open menus nest sessions; when none is left the reader is refused with a warning naming
// it and what it would have read, and the session tests false.
class MenuParseSession {
 public:
  MenuParseSession(const char* reader, const char* what);
  ~MenuParseSession();
  MenuParseSession(const MenuParseSession&) = delete;
  MenuParseSession& operator=(const MenuParseSession&) = delete;
  explicit operator bool() const { return open; }

 private:
  bool open;
};
// Whether one more session can open; false with the warning above.
bool UI_ParseSessionLeft(const char* reader, const char* what);
// A session over a file: its length, or 0 or less when there is no such file or no session
// is left (the text is then freed and no session is open).
int PC_StartParseSession(const char* fileName, char** text);
// The same over text already in memory (the caller keeps it); the length is returned, or -1
// when no session is left.
int PC_StartParseSessionText(const char* fileName, const char* text);
void PC_EndParseSession(char* text);
void PC_ParseWarning(const char* message);
char* PC_ParseExt();
qboolean PC_ParseString(const char** token);
qboolean PC_ParseStringMem(const char** string);
qboolean PC_ParseInt(int* value);
qboolean PC_ParseFloat(float* value);
qboolean PC_ParseColor(vec4_t* color);
qboolean PC_ParseRect(rectDef_t* rect);
qboolean PC_Script_Parse(const char** script);
qboolean Int_Parse(const char** cursor, int* value);
qboolean Float_Parse(const char** cursor, float* value);
qboolean String_Parse(const char** cursor, const char** string);
qboolean Rect_Parse(const char** cursor, rectDef_t* rect);
// Menu_New reads from the open session; the text argument is kept for the callers' sake.
void Menu_New(char* text);
qboolean Menu_Parse(char* text, menuDef_t* menu);
qboolean Item_Parse(itemDef_t* item);
qboolean MenuParse_itemDef(void* record);
void Menu_PostParse(menuDef_t* menu);
void Menu_UpdatePosition(menuDef_t* menu);
void Item_SetScreenCoords(itemDef_t* item, float x, float y);
void Menu_Reset();
void Item_TextScroll_BuildLines(itemDef_t* item);

// ---- Keywords (ui_keywords_*.cpp) --------------------------------------------------------------
extern keywordHash_t menuParseKeywords[];
extern keywordHash_t itemParseKeywords[];
// The symbolic value tables, each ended by a null entry.
extern const char* const uiStyleNames[];
extern const char* const uiAlignNames[];
extern const char* const uiTypeNames[];
qboolean ItemParse_asset_model_go(itemDef_t* item, const char* name);
qboolean ItemParse_model_t2skin_go(itemDef_t* item, const char* name);
qboolean ItemParse_model_t2anim_go(itemDef_t* item, const char* name);

// ---- Scripts and menu operations (ui_script.cpp, ui_menu_ops.cpp) ------------------------------
typedef struct {
  const char* name;
  qboolean (*handler)(itemDef_t* item, const char** cursor);
} commandDef_t;
extern const commandDef_t commandList[];
extern const int scriptCommandCount;

void Item_RunScript(itemDef_t* item, const char* script);
// Scripts can open menus whose scripts open menus, each open reaching every menu of a name:
// one call into the menus, and every script it leads to, share one budget of steps. Each
// operation that may run more than one script holds a cascade; the outermost fills the budget.
struct UI_ScriptCascade {
  UI_ScriptCascade();
  ~UI_ScriptCascade();
  UI_ScriptCascade(const UI_ScriptCascade&) = delete;
  UI_ScriptCascade& operator=(const UI_ScriptCascade&) = delete;
};
// Takes one step of the budget; false, with one warning for the call, once none is left.
bool UI_ScriptStep();
// A script refused for nesting: one warning for the call, however many are refused.
void UI_ScriptNestedTooDeeply(const char* where, const char* script);
// Runs a menu-level script on a temporary item whose only field is its parent; the item's
// waiting state is handed back through waiting when asked for.
void Menu_RunScriptOnTempItem(menuDef_t* menu, const char* script, itemDef_t* waiting = nullptr);
void Menus_Activate(menuDef_t* menu);
void Menu_RunCloseScript(menuDef_t* menu);
menuDef_t* Menus_ActivateByName(const char* name);
menuDef_t* Menus_OpenByName(const char* name);
void Menus_CloseByName(const char* name);
void Menus_CloseAll();
menuDef_t* Menu_GetFocused();
int Menu_ItemsMatchingGroup(menuDef_t* menu, const char* name);
itemDef_t* Menu_GetMatchingItemByNumber(menuDef_t* menu, int index, const char* name);
void Menu_ShowItemByName(menuDef_t* menu, const char* name, qboolean show);
void Menu_FadeItemByName(menuDef_t* menu, const char* name, qboolean fadeOut);
void Menu_SetItemText(menuDef_t* menu, const char* name, const char* text);
void Menu_SetItemBackground(menuDef_t* menu, const char* name, const char* shaderName);
void UI_SetItemVisible(menuDef_t* menu, const char* name, qboolean visible);
void UI_SetItemColor(itemDef_t* item, const char* name, const char* which, const vec4_t color);
void Item_ActivateByName(const char* menuName, const char* itemName);
void Menu_TransitionItemByName(menuDef_t* menu, const char* name, const rectDef_t* from,
                               const rectDef_t* to, int time, float amount);
void Menu_Transition3ItemByName(menuDef_t* menu, const char* name, float minx, float miny, float minz,
                                float maxx, float maxy, float maxz, float fovtx, float fovty, int time,
                                float amount);
void Menu_OrbitItemByName(menuDef_t* menu, const char* name, float x, float y, float cx, float cy,
                          int time);
itemDef_t* Menu_ClearFocus(menuDef_t* menu);
int GetCurrentFeederIndex(itemDef_t* item);
// Places an item again from its menu's origin; its text is measured anew.
void Item_UpdatePosition(itemDef_t* item);

// ---- Painting (ui_paint.cpp, ui_paint_items.cpp) -----------------------------------------------
void Window_Paint(windowDef_t* w, float fadeAmount, float fadeClamp, float fadeCycle);
qboolean Item_Paint(itemDef_t* item, qboolean draw);
void Fade(int* flags, float* f, float clamp, int* nextTime, int offsetTime, qboolean clearFlags,
          float fadeAmount);
void LerpColor(const vec4_t a, const vec4_t b, vec4_t out, float t);
// The pulse of a focused item between the colour and four fifths of it.
void UI_FocusPulse(const vec4_t color, vec4_t out);
void GradientBar_Paint(const rectDef_t* rect, const vec4_t color);
void ToWindowCoords(float* x, float* y, const windowDef_t* window);
// One step of a transition: moves value toward target by step; true once it is there.
qboolean UI_StepToward(float* value, float target, float step);
qboolean Item_EnableShowViaCvar(itemDef_t* item, int kind);
void Item_TextColor(itemDef_t* item, vec4_t* newColor);
void Item_TextField_Paint(itemDef_t* item);
void Item_YesNo_Paint(itemDef_t* item);
void Item_Multi_Paint(itemDef_t* item);
void Item_OwnerDraw_Paint(itemDef_t* item);
qboolean Menus_AnyFullScreenVisible();
// The pulse between a colour and a low colour that focused items show.
void UI_PulseBetween(const vec4_t color, const vec4_t low, vec4_t out);
// The character's colour from "ui_char_color_red", "_green" and "_blue".
void UI_PlayerColor(vec4_t out);
// Model items (ui_model_item.cpp): the painter, the transition step of their bounds and field
// of view, the character preview's lip movement, and an entity's axes scaled by its model scale.
void Item_Model_Paint(itemDef_t* item);
void Item_Model_Transition(itemDef_t* item);
void UI_TalkingHead(itemDef_t* item);
void UI_ScaleModelAxis(refEntity_t* entity);

// ---- List boxes, text scrolls and sliders (ui_listbox.cpp, ui_textscroll.cpp, ui_slider.cpp) ---
int Item_ListBox_MaxScroll(itemDef_t* item);
int Item_ListBox_ThumbPosition(itemDef_t* item);
int Item_ListBox_ThumbDrawPosition(itemDef_t* item);
// The scroll-bar zone under a point, one of WINDOW_LB_*, or 0.
int Item_ListBox_OverLB(itemDef_t* item, float x, float y);
void Item_ListBox_MouseEnter(itemDef_t* item, float x, float y);
void Item_ListBox_Paint(itemDef_t* item);
qboolean Item_ListBox_HandleKey(itemDef_t* item, int key, qboolean down, qboolean force);
int Item_TextScroll_MaxScroll(itemDef_t* item);
int Item_TextScroll_ThumbPosition(itemDef_t* item);
int Item_TextScroll_ThumbDrawPosition(itemDef_t* item);
int Item_TextScroll_OverLB(itemDef_t* item, float x, float y);
void Item_TextScroll_MouseEnter(itemDef_t* item, float x, float y);
void Item_TextScroll_Paint(itemDef_t* item);
qboolean Item_TextScroll_HandleKey(itemDef_t* item, int key, qboolean down, qboolean force);
float Item_Slider_ThumbPosition(itemDef_t* item);
int Item_Slider_OverSlider(itemDef_t* item, float x, float y);
void Item_Slider_Paint(itemDef_t* item);
qboolean Item_Slider_HandleKey(itemDef_t* item, int key, qboolean down);
// Sets the slider's variable from a point on its bar.
void Item_Slider_SetFromCursor(itemDef_t* item, float x);
// The one scroll record of a capture (ui_scroll.cpp).
typedef struct {
  int nextScrollTime;
  int nextAdjustTime;
  int adjustValue;
  int scrollKey;
  float xStart;
  float yStart;
  itemDef_t* item;
  qboolean scrollDir;  // set when the capture began on the back arrow
} scrollInfo_t;
extern scrollInfo_t scrollInfo;
extern int lastListBoxClickTime;
void Item_StartCapture(itemDef_t* item, int key);
void Item_StopCapture(itemDef_t* item);
void Scroll_ListBox_AutoFunc(void* data);
void Scroll_ListBox_ThumbFunc(void* data);
void Scroll_TextScroll_AutoFunc(void* data);
void Scroll_TextScroll_ThumbFunc(void* data);
void Scroll_Slider_ThumbFunc(void* data);

// ---- Menu input: keys, focus and the mouse (ui_input.cpp, ui_focus.cpp, ui_editfield.cpp) ----
qboolean Menu_HandleKey(menuDef_t* menu, int key, qboolean down);
qboolean Item_HandleKey(itemDef_t* item, int key, qboolean down);
qboolean Display_MouseMove(void* menu, int x, int y);
void Menu_HandleMouseMove(menuDef_t* menu, float x, float y);
void Item_MouseEnter(itemDef_t* item, float x, float y);
void Item_MouseLeave(itemDef_t* item);
void Item_SetMouseOver(itemDef_t* item, qboolean on);
qboolean Item_SetFocus(itemDef_t* item, float x, float y);
itemDef_t* Menu_SetNextCursorItem(menuDef_t* menu);
itemDef_t* Menu_SetPrevCursorItem(menuDef_t* menu);
void Menus_HandleOOBClick(menuDef_t* menu, int key, qboolean down);
qboolean Item_Text_HandleKey(itemDef_t* item, int key);
qboolean Item_YesNo_HandleKey(itemDef_t* item, int key);
qboolean Item_Multi_HandleKey(itemDef_t* item, int key);
qboolean Item_OwnerDraw_HandleKey(itemDef_t* item, int key);
qboolean Item_TextField_HandleKey(itemDef_t* item, int key);
int Item_Multi_FindCvarByValue(itemDef_t* item);
int Item_Multi_CountSettings(itemDef_t* item);
void Item_Action(itemDef_t* item);
qboolean Item_HandleAccept(itemDef_t* item);
qboolean Item_HandleSelectionNext(itemDef_t* item);
qboolean Item_HandleSelectionPrev(itemDef_t* item);
qboolean IsVisible(int flags);
int Display_VisibleMenuCount();
int Menu_Count();
void Menus_HideItems(const char* menuName);
void Menus_ShowItems(const char* menuName);
// No capture runs, no key is awaited and no field is being edited: the mouse may move focus.
bool UI_MouseFree();
// Ends any capture, binding wait and editing: their items go with the menus.
void UI_ClearInputState();

// ---- Item text layout (ui_text.cpp) ------------------------------------------------------------
// A '@' text is a string-package key: the package's text, else the text itself.
const char* UI_TextOf(const char* text);
void Item_SetTextExtents(itemDef_t* item, int* width, int* height, const char* text);
void Item_Text_Paint(itemDef_t* item);
void Item_Text_Wrapped_Paint(itemDef_t* item);
void Item_Text_AutoWrapped_Paint(itemDef_t* item);
qboolean HasStringLanguageChanged(const itemDef_t* item);
