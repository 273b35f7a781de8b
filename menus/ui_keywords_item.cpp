// The 84 keywords of an item body, in table order; the type-specific ones with more to them
// than one number live in ui_keywords_typed.cpp.
#include "menus/ui_keywords.h"

namespace {

// Each table entry pairs a keyword with a handler that reads the arguments from the menu source
// and stores them in the item passed as an untyped record. A handler returns false when an
// argument it needs cannot be read; some accept a value they cannot use and go on. The type and
// ownerdraw keywords set the item's type and then call Item_ValidateTypeData. Keywords that write
// type data are refused by an item without any, so the type belongs before them in an item body.
// Several keywords share a field, which makes the order within a body matter elsewhere too.
itemDef_t* I(void* record) { return static_cast<itemDef_t*>(record); }

// The null ends the table for KeywordName. The index found here selects the bit in itemFlagBits,
// so a new name needs its bit at the same position there.
const char* const itemFlagNames[] = {"WINDOW_INACTIVE", nullptr};
const int itemFlagBits[] = {WINDOW_INACTIVE};

// For keywords that stand alone: no token is read, so a number written after one would be left for
// the next keyword lookup.
qboolean SetFlag(void* r, int bit) {
  I(r)->window.flags |= bit;
  return qtrue;
}

// An int whose non-zero value sets an item flag and whose 0 clears it.
qboolean ItemFlag(void* r, int bit) {
  int i;
  if (!PC_ParseInt(&i)) return qfalse;
  // Clearing on 0 lets a later line undo an earlier one, unlike KeywordFlagIf, which leaves the
  // flags alone on 0.
  if (i) I(r)->flags |= bit;
  else I(r)->flags &= ~bit;
  return qtrue;
}

// Works like ItemFlag, but a non-zero value also loads the sabers while the menu is still being
// parsed.
qboolean Saber(void* r, int bit) {
  int i;
  if (!PC_ParseInt(&i)) return qfalse;
  if (i) {
    I(r)->flags |= bit;
    // The callback is optional; without a display context or a loader the flag is still set and
    // parsing goes on.
    if (DC && DC->loadSabers) DC->loadSabers();
  } else {
    I(r)->flags &= ~bit;
  }
  return qtrue;
}

// Serves enableCvar, disableCvar, showCvar and hideCvar. They share one script field and one mode,
// so an item can hold one such test and the last keyword in its body wins.
qboolean CvarTestScript(void* r, int mode) {
  if (!PC_Script_Parse(&I(r)->enableCvar)) return qfalse;
  // Assigns rather than adds, which also drops ITEM_CVAR_SUBSTRING. In an item body cvarSubString
  // therefore has to follow the test keyword it refines.
  I(r)->cvarFlags = mode;
  return qtrue;
}

qboolean ItemParse_addColorRange(void* r) {
  itemDef_t* item = I(r);
  // Read into a local first, so a range that fails halfway leaves the item's list untouched.
  colorRangeDef_t range;
  if (!PC_ParseFloat(&range.low) || !PC_ParseFloat(&range.high) || !PC_ParseColor(&range.color)) return qfalse;
  // Ranges beyond MAX_COLOR_RANGES are dropped, but their values have been read, so the parser
  // stays in step with the text.
  if (item->numColors < MAX_COLOR_RANGES) item->colorRanges[item->numColors++] = range;
  return qtrue;
}

qboolean ItemParse_asset_shader(void* r) {
  const char* name;
  if (!PC_ParseStringMem(&name)) return qfalse;
  // The asset is 0 when the shader cannot be registered, and the keyword still succeeds.
  I(r)->asset = KeywordShader(name);
  return qtrue;
}

qboolean ItemParse_flag(void* r) {
  // KeywordName leaves the value alone for an unknown name, so -1 survives to mark one. The flag
  // is then skipped after the warning and parsing continues; "WINDOW_INACTIVE" gives index 0 and
  // sets its bit.
  int i = -1;
  if (!KeywordName(itemFlagNames, &i, "Unknown item flag value '%s'")) return qfalse;
  if (i >= 0) I(r)->window.flags |= itemFlagBits[i];
  return qtrue;
}

qboolean ItemParse_focusSound(void* r) {
  const char* name;
  if (!PC_ParseStringMem(&name)) return qfalse;
  // The sound handle falls back to 0 when there is no name, no display context or no way to
  // register sounds.
  I(r)->focusSound = name && DC && DC->registerSound ? DC->registerSound(name, qfalse) : 0;
  return qtrue;
}

qboolean ItemParse_ownerdraw(void* r) {
  itemDef_t* item = I(r);
  // The number goes straight into the window; if it cannot be read, the type is not changed.
  if (!PC_ParseInt(&item->window.ownerDraw)) return qfalse;
  // Replaces any type given earlier in the body. The new type must be in place before the type
  // data is validated.
  item->type = ITEM_TYPE_OWNERDRAW;
  Item_ValidateTypeData(item);
  return qtrue;
}

qboolean ItemParse_type(void* r) {
  itemDef_t* item = I(r);
  // An unknown type name warns and keeps the current type, and the type data is then validated for
  // that one.
  if (!KeywordName(uiTypeNames, &item->type, "Unknown item type value '%s'")) return qfalse;
  Item_ValidateTypeData(item);
  return qtrue;
}

using E = editFieldDef_t;
using L = listBoxDef_t;
using Mo = modelDef_t;

}  // namespace

// The handlers are captureless lambdas or plain functions, since the table stores function
// pointers, and the row of nulls marks its end. The feeder and special keywords write the same
// field, so the later one in a body wins. The rect keyword fills rectClient, not the window's rect
// that the key handlers test against the cursor.
keywordHash_t itemParseKeywords[] = {
    {"accept", [](void* r) { return PC_Script_Parse(&I(r)->onAccept); }, nullptr},
    {"selectNext", [](void* r) { return PC_Script_Parse(&I(r)->selectionNext); }, nullptr},
    {"selectPrev", [](void* r) { return PC_Script_Parse(&I(r)->selectionPrev); }, nullptr},
    {"action", [](void* r) { return PC_Script_Parse(&I(r)->action); }, nullptr},
    {"addColorRange", ItemParse_addColorRange, nullptr},
    {"align", [](void* r) { return PC_ParseInt(&I(r)->alignment); }, nullptr},
    {"appearance_slot", [](void* r) { return PC_ParseInt(&I(r)->appearanceSlot); }, nullptr},
    {"asset_model", ItemParse_asset_model, nullptr},
    {"asset_shader", ItemParse_asset_shader, nullptr},
    {"isCharacter", [](void* r) { return ItemFlag(r, ITF_ISCHARACTER); }, nullptr},
    {"isSaber", [](void* r) { return Saber(r, ITF_ISSABER); }, nullptr},
    {"isSaber2", [](void* r) { return Saber(r, ITF_ISSABER2); }, nullptr},
    {"autowrapped", [](void* r) { return SetFlag(r, WINDOW_AUTOWRAPPED); }, nullptr},
    {"backcolor", [](void* r) { return KeywordBackColor(&I(r)->window); }, nullptr},
    {"background", [](void* r) { return KeywordBackground(&I(r)->window); }, nullptr},
    {"border", [](void* r) { return PC_ParseInt(&I(r)->window.border); }, nullptr},
    {"bordercolor", [](void* r) { return KeywordBorderColor(&I(r)->window); }, nullptr},
    {"bordersize", [](void* r) { return PC_ParseFloat(&I(r)->window.borderSize); }, nullptr},
    {"cinematic", [](void* r) { return KeywordCinematic(&I(r)->window); }, nullptr},
    {"columns", ItemParse_columns, nullptr},
    {"cvar", ItemParse_cvar, nullptr},
    {"cvarFloat", ItemParse_cvarFloat, nullptr},
    {"cvarFloatList", ItemParse_cvarFloatList, nullptr},
    {"cvarSubString",
     [](void* r) {
       // Added to the flags, so the mode that an earlier test keyword stored is kept.
       I(r)->cvarFlags |= ITEM_CVAR_SUBSTRING;
       return qtrue;
     },
     nullptr},
    {"cvarStrList", ItemParse_cvarStrList, nullptr},
    {"cvarTest", [](void* r) { return PC_ParseStringMem(&I(r)->cvarTest); }, nullptr},
    {"decoration", [](void* r) { return SetFlag(r, WINDOW_DECORATION); }, nullptr},
    {"desctext", [](void* r) { return PC_ParseStringMem(&I(r)->descText); }, nullptr},
    {"disableCvar", [](void* r) { return CvarTestScript(r, ITEM_CVAR_DISABLE); }, nullptr},
    {"doubleclick", ItemParse_doubleClick, nullptr},
    {"elementheight", KeywordTyped<L, TYPEDATA_LISTBOX, float, &L::elementHeight>, nullptr},
    {"elementtype", KeywordTyped<L, TYPEDATA_LISTBOX, int, &L::elementStyle>, nullptr},
    {"elementwidth", KeywordTyped<L, TYPEDATA_LISTBOX, float, &L::elementWidth>, nullptr},
    {"enableCvar", [](void* r) { return CvarTestScript(r, ITEM_CVAR_ENABLE); }, nullptr},
    {"feeder", [](void* r) { return PC_ParseFloat(&I(r)->special); }, nullptr},
    {"flag", ItemParse_flag, nullptr},
    {"focusSound", ItemParse_focusSound, nullptr},
    {"font", [](void* r) { return PC_ParseInt(&I(r)->iMenuFont); }, nullptr},
    {"forecolor", [](void* r) { return KeywordForeColor(&I(r)->window); }, nullptr},
    {"group", [](void* r) { return PC_ParseStringMem(&I(r)->window.group); }, nullptr},
    {"hideCvar", [](void* r) { return CvarTestScript(r, ITEM_CVAR_HIDE); }, nullptr},
    {"horizontalscroll", [](void* r) { return SetFlag(r, WINDOW_HORIZONTAL); }, nullptr},
    {"leaveFocus", [](void* r) { return PC_Script_Parse(&I(r)->leaveFocus); }, nullptr},
    {"maxChars", KeywordTyped<E, TYPEDATA_EDITFIELD, int, &E::maxChars>, nullptr},
    {"maxPaintChars", KeywordTyped<E, TYPEDATA_EDITFIELD, int, &E::maxPaintChars>, nullptr},
    {"model_angle", KeywordTyped<Mo, TYPEDATA_MODEL, int, &Mo::angle>, nullptr},
    {"model_fovx", KeywordTyped<Mo, TYPEDATA_MODEL, float, &Mo::fov_x>, nullptr},
    {"model_fovy", KeywordTyped<Mo, TYPEDATA_MODEL, float, &Mo::fov_y>, nullptr},
    {"model_origin", ItemParse_model_origin, nullptr},
    {"model_rotation", KeywordTyped<Mo, TYPEDATA_MODEL, int, &Mo::rotationSpeed>, nullptr},
    {"model_t2mins", ItemParse_model_t2mins, nullptr},
    {"model_t2maxs", ItemParse_model_t2maxs, nullptr},
    {"model_t2skin", ItemParse_model_t2skin, nullptr},
    {"model_t2anim", ItemParse_model_t2anim, nullptr},
    {"mouseEnter", [](void* r) { return PC_Script_Parse(&I(r)->mouseEnter); }, nullptr},
    {"mouseEnterText", [](void* r) { return PC_Script_Parse(&I(r)->mouseEnterText); }, nullptr},
    {"mouseExit", [](void* r) { return PC_Script_Parse(&I(r)->mouseExit); }, nullptr},
    {"mouseExitText", [](void* r) { return PC_Script_Parse(&I(r)->mouseExitText); }, nullptr},
    {"name", [](void* r) { return KeywordWindowName(&I(r)->window); }, nullptr},
    {"notselectable", ItemParse_notselectable, nullptr},
    {"scrollhidden", ItemParse_scrollhidden, nullptr},
    {"onFocus", [](void* r) { return PC_Script_Parse(&I(r)->onFocus); }, nullptr},
    {"outlinecolor", [](void* r) { return KeywordOutlineColor(&I(r)->window); }, nullptr},
    {"ownerdraw", ItemParse_ownerdraw, nullptr},
    {"ownerdrawFlag", [](void* r) { return KeywordOwnerDrawFlag(&I(r)->window); }, nullptr},
    {"rect", [](void* r) { return KeywordRect(&I(r)->window.rectClient); }, nullptr},
    {"showCvar", [](void* r) { return CvarTestScript(r, ITEM_CVAR_SHOW); }, nullptr},
    {"special", [](void* r) { return PC_ParseFloat(&I(r)->special); }, nullptr},
    {"style", [](void* r) { return KeywordName(uiStyleNames, &I(r)->window.style, "Unknown item style value '%s'"); },
     nullptr},
    {"text", [](void* r) { return PC_ParseStringMem(&I(r)->text); }, nullptr},
    {"text2", [](void* r) { return PC_ParseStringMem(&I(r)->text2); }, nullptr},
    {"text2alignx", [](void* r) { return PC_ParseFloat(&I(r)->text2alignx); }, nullptr},
    {"text2aligny", [](void* r) { return PC_ParseFloat(&I(r)->text2aligny); }, nullptr},
    {"textalign",
     [](void* r) { return KeywordName(uiAlignNames, &I(r)->textalignment, "Unknown text alignment value '%s'"); },
     nullptr},
    {"textalignx", [](void* r) { return PC_ParseFloat(&I(r)->textalignx); }, nullptr},
    {"textaligny", [](void* r) { return PC_ParseFloat(&I(r)->textaligny); }, nullptr},
    {"textscale", [](void* r) { return PC_ParseFloat(&I(r)->textscale); }, nullptr},
    {"textstyle", [](void* r) { return PC_ParseInt(&I(r)->textStyle); }, nullptr},
    {"type", ItemParse_type, nullptr},
    {"visible", [](void* r) { return KeywordFlagIf(&I(r)->window, WINDOW_VISIBLE); }, nullptr},
    {"wrapped", [](void* r) { return SetFlag(r, WINDOW_WRAPPED); }, nullptr},
    {"invertyesno", [](void* r) { return PC_ParseInt(&I(r)->invertYesNo); }, nullptr},
    {"xoffset", [](void* r) { return PC_ParseInt(&I(r)->xoffset); }, nullptr},
    {"lineHeight", ItemParse_lineHeight, nullptr},
    {nullptr, nullptr, nullptr},
};
// Counts the keywords plus the closing row of nulls. Adding or removing a keyword stops the build
// until the number here is changed to match.
static_assert(sizeof(itemParseKeywords) / sizeof(itemParseKeywords[0]) == 84 + 1);
