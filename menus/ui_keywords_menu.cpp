// The 37 keywords of a menu body, the symbolic value tables, and the argument readers the
// item keywords share with them.
#include "menus/ui_keywords.h"

// Turns the keywords of a menu body into writes to a menuDef_t. The table at the end pairs each
// keyword with a reader that gets the menu as an untyped pointer, casts it through M, and pulls
// its arguments from the PC_ parser straight into one field or flag. The Keyword helpers work on a
// bare window, rectangle or integer, so they serve any record that holds one. Readers return
// qfalse when an argument can't be read and qtrue otherwise, even where a value was unknown and
// merely warned about.
const char* const uiStyleNames[] = {
    "WINDOW_STYLE_EMPTY",     "WINDOW_STYLE_FILLED",    "WINDOW_STYLE_GRADIENT",
    "WINDOW_STYLE_SHADER",    "WINDOW_STYLE_TEAMCOLOR", "WINDOW_STYLE_CINEMATIC", nullptr,
};
// A name's position is the value KeywordName stores, so ITEM_ALIGN_CENTER gives 1. Reordering the
// names changes what existing menu text means.
const char* const uiAlignNames[] = {"ITEM_ALIGN_LEFT", "ITEM_ALIGN_CENTER", "ITEM_ALIGN_RIGHT", nullptr};
// Positions count from 0 here too: ITEM_TYPE_LISTBOX gives 6 and ITEM_TYPE_TEXTSCROLL gives 14. A
// new name belongs before the closing null, which is what ends the search in KeywordName.
const char* const uiTypeNames[] = {
    "ITEM_TYPE_TEXT",    "ITEM_TYPE_BUTTON",   "ITEM_TYPE_RADIOBUTTON",  "ITEM_TYPE_CHECKBOX",
    "ITEM_TYPE_EDITFIELD", "ITEM_TYPE_COMBO",  "ITEM_TYPE_LISTBOX",      "ITEM_TYPE_MODEL",
    "ITEM_TYPE_OWNERDRAW", "ITEM_TYPE_NUMERICFIELD", "ITEM_TYPE_SLIDER", "ITEM_TYPE_YESNO",
    "ITEM_TYPE_MULTI",   "ITEM_TYPE_BIND",     "ITEM_TYPE_TEXTSCROLL",   nullptr,
};

// Stores the index of the matching name, ignoring case: "window_style_shader" looked up in
// uiStyleNames writes 3.
qboolean KeywordName(const char* const table[], int* value, const char* unknownFormat) {
  const char* token;
  if (!PC_ParseString(&token)) return qfalse;
  for (int i = 0; table[i]; i++) {
    if (Y_stricmp(token, table[i]) == 0) {
      *value = i;
      return qtrue;
    }
  }
  // An unknown name leaves the value as it was and still counts as success, so a misspelt name
  // costs a warning and not the whole menu. The format must hold exactly one %s, for the token.
  PC_ParseWarning(va(unknownFormat, token));
  return qtrue;
}

// Reads up to four components, but a negative one switches the window to the player colour and
// ends the reading at once. Given 0.5 and then -1, foreColor[0] becomes 0.5, both flags are set
// and nothing after the -1 is consumed.
qboolean KeywordForeColor(windowDef_t* window) {
  for (int i = 0; i < 4; i++) {
    float f;
    if (!PC_ParseFloat(&f)) return qfalse;
    if (f < 0) {
      window->flags |= WINDOW_PLAYERCOLOR;
      return qtrue;
    }
    window->foreColor[i] = f;
    // Set with each stored component, so a list that breaks off after the first number still
    // leaves the flag on.
    window->flags |= WINDOW_FORECOLORSET;
  }
  return qtrue;
}

// Gives 0 when there is no name or no way to register one, so callers can store the result without
// a check.
qhandle_t KeywordShader(const char* name) {
  // The game may leave this slot empty; its menu files then never ask for it.
  return name && DC && DC->registerShaderNoMip ? DC->registerShaderNoMip(name) : 0;
}

qboolean KeywordBackColor(windowDef_t* w) { return PC_ParseColor(&w->backColor); }
qboolean KeywordBorderColor(windowDef_t* w) { return PC_ParseColor(&w->borderColor); }
qboolean KeywordOutlineColor(windowDef_t* w) {
  // Parsed into a local first, so that a failed read leaves the window's outline colour untouched.
  vec4_t c;
  if (!PC_ParseColor(&c)) return qfalse;
  std::memcpy(w->outlineColor, c, sizeof(c));
  return qtrue;
}
qboolean KeywordBackground(windowDef_t* w) {
  const char* name;
  if (!PC_ParseStringMem(&name)) return qfalse;
  w->background = KeywordShader(name);
  return qtrue;
}
qboolean KeywordCinematic(windowDef_t* w) { return PC_ParseStringMem(&w->cinematicName); }
qboolean KeywordWindowName(windowDef_t* w) { return PC_ParseStringMem(&w->name); }
qboolean KeywordRect(rectDef_t* rect) { return PC_ParseRect(rect); }

// Zero does not clear the bit: "visible 0" leaves a window that is already visible as it is.
qboolean KeywordFlagIf(windowDef_t* w, int bit) {
  int i;
  if (!PC_ParseInt(&i)) return qfalse;
  if (i) w->flags |= bit;
  return qtrue;
}

// The bits add up over repeated keywords: 1 followed by 4 leaves 5 set, along with whatever was
// there before.
qboolean KeywordOwnerDrawFlag(windowDef_t* w) {
  int i;
  if (!PC_ParseInt(&i)) return qfalse;
  w->ownerDrawFlags |= i;
  return qtrue;
}

namespace {

// The cast is unchecked, so the table below may be run only on a menuDef_t.
menuDef_t* M(void* record) { return static_cast<menuDef_t*>(record); }

qboolean MenuParse_font(void* r) {
  menuDef_t* menu = M(r);
  if (!PC_ParseStringMem(&menu->font)) return qfalse;
  // Only the first menu font to get here is registered as the shared one. Later menus keep their
  // own font name but leave DC->assets.font alone.
  if (menu->font && DC && !DC->assets.fontRegistered && DC->registerFont) {
    DC->assets.font = DC->registerFont(menu->font);
    DC->assets.fontRegistered = 1;
  }
  return qtrue;
}

}  // namespace

// The null entry ends the table and must stay last. The keywords that take no argument,
// outOfBoundsClick and popup, just set their flag and return qtrue without touching the parser.
keywordHash_t menuParseKeywords[] = {
    {"appearanceIncrement", [](void* r) { return PC_ParseFloat(&M(r)->appearanceIncrement); }, nullptr},
    {"backcolor", [](void* r) { return KeywordBackColor(&M(r)->window); }, nullptr},
    {"background", [](void* r) { return KeywordBackground(&M(r)->window); }, nullptr},
    {"border", [](void* r) { return PC_ParseInt(&M(r)->window.border); }, nullptr},
    {"bordercolor", [](void* r) { return KeywordBorderColor(&M(r)->window); }, nullptr},
    {"borderSize", [](void* r) { return PC_ParseFloat(&M(r)->window.borderSize); }, nullptr},
    {"cinematic", [](void* r) { return KeywordCinematic(&M(r)->window); }, nullptr},
    {"descAlignment",
     [](void* r) { return KeywordName(uiAlignNames, &M(r)->descAlignment, "Unknown desc alignment value '%s'"); },
     nullptr},
    {"descTextStyle", [](void* r) { return PC_ParseInt(&M(r)->descTextStyle); }, nullptr},
    {"desccolor", [](void* r) { return PC_ParseColor(&M(r)->descColor); }, nullptr},
    {"descX", [](void* r) { return PC_ParseInt(&M(r)->descX); }, nullptr},
    {"descY", [](void* r) { return PC_ParseInt(&M(r)->descY); }, nullptr},
    {"descScale", [](void* r) { return PC_ParseFloat(&M(r)->descScale); }, nullptr},
    {"disablecolor", [](void* r) { return PC_ParseColor(&M(r)->disableColor); }, nullptr},
    {"fadeClamp", [](void* r) { return PC_ParseFloat(&M(r)->fadeClamp); }, nullptr},
    {"fadeCycle", [](void* r) { return PC_ParseInt(&M(r)->fadeCycle); }, nullptr},
    {"fadeAmount", [](void* r) { return PC_ParseFloat(&M(r)->fadeAmount); }, nullptr},
    {"focuscolor", [](void* r) { return PC_ParseColor(&M(r)->focusColor); }, nullptr},
    {"font", MenuParse_font, nullptr},
    {"forecolor", [](void* r) { return KeywordForeColor(&M(r)->window); }, nullptr},
    {"fullscreen", [](void* r) { return PC_ParseInt(&M(r)->fullScreen); }, nullptr},
    {"itemDef", MenuParse_itemDef, nullptr},
    {"name", [](void* r) { return KeywordWindowName(&M(r)->window); }, nullptr},
    {"onClose", [](void* r) { return PC_Script_Parse(&M(r)->onClose); }, nullptr},
    {"onAccept", [](void* r) { return PC_Script_Parse(&M(r)->onAccept); }, nullptr},
    {"onESC", [](void* r) { return PC_Script_Parse(&M(r)->onESC); }, nullptr},
    {"onOpen", [](void* r) { return PC_Script_Parse(&M(r)->onOpen); }, nullptr},
    {"outlinecolor", [](void* r) { return KeywordOutlineColor(&M(r)->window); }, nullptr},
    {"outOfBoundsClick",
     [](void* r) {
       // Or-ed in, because other keywords of the same menu set their own bits in these flags, in
       // whatever order the text gives them.
       M(r)->window.flags |= WINDOW_OOB_CLICK;
       return qtrue;
     },
     nullptr},
    {"ownerdraw", [](void* r) { return PC_ParseInt(&M(r)->window.ownerDraw); }, nullptr},
    {"ownerdrawFlag", [](void* r) { return KeywordOwnerDrawFlag(&M(r)->window); }, nullptr},
    {"popup",
     [](void* r) {
       M(r)->window.flags |= WINDOW_POPUP;
       return qtrue;
     },
     nullptr},
    {"rect", [](void* r) { return KeywordRect(&M(r)->window.rect); }, nullptr},
    {"soundLoop", [](void* r) { return PC_ParseStringMem(&M(r)->soundName); }, nullptr},
    {"style", [](void* r) { return KeywordName(uiStyleNames, &M(r)->window.style, "Unknown menu style value '%s'"); },
     nullptr},
    {"visible", [](void* r) { return KeywordFlagIf(&M(r)->window, WINDOW_VISIBLE); }, nullptr},
    {"ignoreescape", [](void* r) { return KeywordFlagIf(&M(r)->window, WINDOW_IGNORE_ESCAPE); }, nullptr},
    {nullptr, nullptr, nullptr},
};
// The extra one is the closing null entry. Adding or dropping a keyword stops the build until the
// number is changed to match.
static_assert(sizeof(menuParseKeywords) / sizeof(menuParseKeywords[0]) == 37 + 1);
