// The menu table, the records' defaults, look-ups by name and the kind-checked access to an
// item's type data.
#include <cstdio>

#include "menus/ui_shared.h"

// Stays null until Init_Display sets it. UI_Print, the text sizes and Menu_Init test it first;
// Item_Multi_Setting does not, so it has to be set before an item with a cvar is asked for its
// setting.
displayContextDef_t* DC = nullptr;
menuDef_t Menus[MAX_MENUS];
// Menus_FindByName looks only at the entries of Menus below this count.
int menuCount = 0;
menuDef_t* menuStack[MAX_OPEN_MENUS];
int openMenuCount = 0;

// The text is formatted here, cut to MAXPRINTMSG, and passed on as the argument of "%s". Handed
// over as the format itself, a percent sign in it would be expanded a second time.
void UI_Print(const char* fmt, ...) {
  char text[MAXPRINTMSG];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  if (DC && DC->print) DC->print("%s", text);
  else Com_Printf("%s", text);
}

// Casting NaN or a value outside the range of int is undefined in C++, so NaN becomes 0 and large
// values stop at plus or minus UI_INT_LIMIT before the cast.
int UI_FloatToInt(float value) {
  // NaN is the one value that does not equal itself.
  if (!(value == value)) return 0;
  if (value > UI_INT_LIMIT) return static_cast<int>(UI_INT_LIMIT);
  if (value < -UI_INT_LIMIT) return -static_cast<int>(UI_INT_LIMIT);
  return static_cast<int>(value);
}

int UI_TextWidth(const char* text, float scale, int font) {
  return DC && DC->textWidth ? UI_FloatToInt(static_cast<float>(DC->textWidth(text, scale, font))) : 0;
}

int UI_TextHeight(const char* text, float scale, int font) {
  return DC && DC->textHeight ? UI_FloatToInt(static_cast<float>(DC->textHeight(text, scale, font))) : 0;
}

void Window_Init(windowDef_t* w) {
  *w = windowDef_t{};
  w->cinematic = -1;
  w->borderSize = 1.0f;
  w->foreColor[0] = w->foreColor[1] = w->foreColor[2] = w->foreColor[3] = 1.0f;
}

void Item_Init(itemDef_t* item) {
  *item = itemDef_t{};
  item->textscale = 0.55f;
  Window_Init(&item->window);
}

void Menu_Init(menuDef_t* menu) {
  *menu = menuDef_t{};
  // Item indices start at 0, so it takes -1 to say that no item is meant.
  menu->cursorItem = -1;
  // The fade values are copied, so a later change of DC->assets does not reach a menu that is
  // already set up.
  if (DC) {
    menu->fadeCycle = DC->assets.fadeCycle;
    menu->fadeClamp = DC->assets.fadeClamp;
    menu->fadeAmount = DC->assets.fadeAmount;
    DC->cursorVisible = 1;
  }
  Window_Init(&menu->window);
}

void Init_Display(displayContextDef_t* dc) { DC = dc; }

typeDataKind_t Item_TypeDataKind(int type) {
  switch (type) {
    case ITEM_TYPE_TEXT:
    case ITEM_TYPE_EDITFIELD:
    case ITEM_TYPE_NUMERICFIELD:
    case ITEM_TYPE_SLIDER:
    case ITEM_TYPE_YESNO:
    case ITEM_TYPE_BIND: return TYPEDATA_EDITFIELD;
    case ITEM_TYPE_LISTBOX: return TYPEDATA_LISTBOX;
    case ITEM_TYPE_MODEL: return TYPEDATA_MODEL;
    case ITEM_TYPE_MULTI: return TYPEDATA_MULTI;
    case ITEM_TYPE_TEXTSCROLL: return TYPEDATA_TEXTSCROLL;
    default: return TYPEDATA_NONE;
  }
}

// A kind added to Item_TypeDataKind needs its size here too, or Item_ValidateTypeData would ask
// for a block of 0 bytes.
static int TypeDataSize(typeDataKind_t kind) {
  switch (kind) {
    case TYPEDATA_EDITFIELD: return sizeof(editFieldDef_t);
    case TYPEDATA_LISTBOX: return sizeof(listBoxDef_t);
    case TYPEDATA_MULTI: return sizeof(multiDef_t);
    case TYPEDATA_MODEL: return sizeof(modelDef_t);
    case TYPEDATA_TEXTSCROLL: return sizeof(textScrollDef_t);
    default: return 0;
  }
}

// Returns qfalse only when UI_Alloc has no block to give. A text item that becomes a slider keeps
// its block, as both use editFieldDef_t; a list box that becomes a multi loses its block and gets
// a cleared multiDef_t.
qboolean Item_ValidateTypeData(itemDef_t* item) {
  const typeDataKind_t kind = Item_TypeDataKind(item->type);
  if (item->typeData && item->typeDataKind == kind) return qtrue;
  // A block of another kind would be read through the wrong record by the painter and the
  // key handlers: the block always follows the item's current type. The pool is reused
  // across reloads, so every block starts cleared.
  item->typeData = nullptr;
  item->typeDataKind = TYPEDATA_NONE;
  if (kind == TYPEDATA_NONE) return qtrue;
  const int size = TypeDataSize(kind);
  void* block = UI_Alloc(size);
  // The item is left with no block and TYPEDATA_NONE, so the accessors below return null instead
  // of a record of the old kind.
  if (!block) return qfalse;
  std::memset(block, 0, size);
  item->typeData = block;
  item->typeDataKind = kind;
  if (item->type == ITEM_TYPE_EDITFIELD) static_cast<editFieldDef_t*>(block)->maxPaintChars = 256;
  return qtrue;
}

template <typename T>
static T* TypeData(itemDef_t* item, typeDataKind_t kind) {
  // A static_cast from void* checks nothing; the comparison of the kinds is what keeps a block
  // from being read as the wrong record. Callers must expect null.
  return item && item->typeData && item->typeDataKind == kind ? static_cast<T*>(item->typeData) : nullptr;
}

editFieldDef_t* Item_EditField(itemDef_t* item) { return TypeData<editFieldDef_t>(item, TYPEDATA_EDITFIELD); }
listBoxDef_t* Item_ListBox(itemDef_t* item) { return TypeData<listBoxDef_t>(item, TYPEDATA_LISTBOX); }
multiDef_t* Item_Multi(itemDef_t* item) { return TypeData<multiDef_t>(item, TYPEDATA_MULTI); }
modelDef_t* Item_Model(itemDef_t* item) { return TypeData<modelDef_t>(item, TYPEDATA_MODEL); }
textScrollDef_t* Item_TextScroll(itemDef_t* item) { return TypeData<textScrollDef_t>(item, TYPEDATA_TEXTSCROLL); }

void Item_InitControls(itemDef_t* item) {
  if (!item || item->type != ITEM_TYPE_LISTBOX) return;
  item->cursorPos = 0;
  if (listBoxDef_t* list = Item_ListBox(item)) {
    list->cursorPos = 0;
    list->startPos = 0;
    list->endPos = 0;
  }
}

// Turns the current value into its label. The result points into the item's list or at a literal,
// not at the local buffer, so it outlives the call.
const char* Item_Multi_Setting(itemDef_t* item) {
  multiDef_t* multi = Item_Multi(item);
  if (!multi) return "";
  // The loops below index arrays by this count, so it is held to MAX_MULTI_CVARS.
  const int count = multi->count < MAX_MULTI_CVARS ? multi->count : MAX_MULTI_CVARS;
  if (multi->strDef) {
    char value[1024] = "";
    if (item->cvar) DC->getCvarString(item->cvar, value, sizeof(value));
    for (int i = 0; i < count; i++) {
      if (multi->cvarStr[i] && Y_stricmp(value, multi->cvarStr[i]) == 0) return multi->cvarList[i] ? multi->cvarList[i] : "";
    }
  } else {
    const float value = item->cvar ? DC->getCvarValue(item->cvar) : static_cast<float>(item->value);
    for (int i = 0; i < count; i++) {
      if (multi->cvarValue[i] == value) return multi->cvarList[i] ? multi->cvarList[i] : "";
    }
  }
  return "";
}

menuDef_t* Menus_FindByName(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < menuCount; i++) {
    if (Menus[i].window.name && Y_stricmp(Menus[i].window.name, name) == 0) return &Menus[i];
  }
  return nullptr;
}

// The first item of that name wins. A null menu gives null, which lets Script_SetFocus pass an
// item's parent unchecked.
itemDef_t* Menu_FindItemByName(menuDef_t* menu, const char* name) {
  if (!menu || !name) return nullptr;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef_t* item = menu->items[i];
    if (item->window.name && Y_stricmp(item->window.name, name) == 0) return item;
  }
  return nullptr;
}

// What the client game's traps read of menus and items.
void Menu_WindowRect(const menuDef_t* menu, float rect[4]) {
  const rectDef_t& r = menu->window.rect;
  rect[0] = r.x, rect[1] = r.y, rect[2] = r.w, rect[3] = r.h;
}

void Item_WindowRect(const itemDef_t* item, float rect[4]) {
  const rectDef_t& r = item->window.rect;
  rect[0] = r.x, rect[1] = r.y, rect[2] = r.w, rect[3] = r.h;
}

const float* Item_ForeColor(const itemDef_t* item) { return item->window.foreColor; }
qhandle_t Item_Background(const itemDef_t* item) { return item->window.background; }
const char* Item_Text(const itemDef_t* item) { return item->text ? item->text : ""; }
