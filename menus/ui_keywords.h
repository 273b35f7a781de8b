// Argument readers shared by the menu and the item keyword handlers; internal to the library.
#pragma once

#include <type_traits>

#include "menus/ui_shared.h"

// A name looked up in a null-ended table; an unknown one warns with the format and leaves the
// value alone. False only when no token is left.
qboolean KeywordName(const char* const table[], int* value, const char* unknownFormat);
// Up to four colour components into a window's foreColor; a negative one asks for the player's
// colour instead and ends the keyword.
qboolean KeywordForeColor(windowDef_t* window);
// A shader name registered without mip-maps through the display context, 0 when none can be.
qhandle_t KeywordShader(const char* name);
// The common window keywords, shared by menus and items.
qboolean KeywordBackColor(windowDef_t* w);
qboolean KeywordBorderColor(windowDef_t* w);
qboolean KeywordOutlineColor(windowDef_t* w);
qboolean KeywordBackground(windowDef_t* w);
qboolean KeywordCinematic(windowDef_t* w);
qboolean KeywordWindowName(windowDef_t* w);
qboolean KeywordRect(rectDef_t* rect);
// An int whose non-zero value sets a window flag (0 leaves the flags alone).
qboolean KeywordFlagIf(windowDef_t* w, int bit);
qboolean KeywordOwnerDrawFlag(windowDef_t* w);

// The block a type-specific keyword writes. An item without type data refuses the keyword
// (noData); a block of another kind gives null, and the keyword reads its values and drops them.
void* KeywordTypeData(itemDef_t* item, typeDataKind_t kind, bool* noData);

template <typename T>
T* KeywordBlock(void* record, typeDataKind_t kind, bool* noData) {
  return static_cast<T*>(KeywordTypeData(static_cast<itemDef_t*>(record), kind, noData));
}

// One number into a field of a type-data block.
template <typename T, typeDataKind_t K, typename V, V T::*F>
qboolean KeywordTyped(void* record) {
  bool noData;
  T* block = KeywordBlock<T>(record, K, &noData);
  if (noData) return qfalse;
  V v;
  qboolean ok;
  if constexpr (std::is_same_v<V, int>) ok = PC_ParseInt(&v);
  else ok = PC_ParseFloat(&v);
  if (!ok) return qfalse;
  if (block) block->*F = v;
  return qtrue;
}

// The type-specific keywords with more to them than one number (ui_keywords_typed.cpp).
qboolean ItemParse_columns(void* r);
qboolean ItemParse_cvar(void* r);
qboolean ItemParse_cvarFloat(void* r);
qboolean ItemParse_cvarStrList(void* r);
qboolean ItemParse_cvarFloatList(void* r);
qboolean ItemParse_doubleClick(void* r);
qboolean ItemParse_notselectable(void* r);
qboolean ItemParse_scrollhidden(void* r);
qboolean ItemParse_model_origin(void* r);
qboolean ItemParse_model_t2mins(void* r);
qboolean ItemParse_model_t2maxs(void* r);
qboolean ItemParse_model_t2skin(void* r);
qboolean ItemParse_model_t2anim(void* r);
qboolean ItemParse_asset_model(void* r);
qboolean ItemParse_lineHeight(void* r);
