// The item keywords that write type data: list-box columns, edit-field cvars, the choice lists
// of multiple-choice items, model items and their skeletal instance, text-scroll line height.
#include "menus/ui_keywords.h"

// Fills the type-specific block of an item from its keywords. Most readers first ask for their
// block through KeywordTypeData, which has the item's data validated and then tells two cases
// apart: no data at all, which fails the keyword, and data of another kind, which yields null.
// With null the arguments are still read and then dropped, so the parser stays in step with the
// text. The model functions ending in _go do the work for a name already read, and share the
// item's skeletal instance, so skin, animation and model settings meet there.
void* KeywordTypeData(itemDef_t* item, typeDataKind_t kind, bool* noData) {
  Item_ValidateTypeData(item);
  *noData = item->typeData == nullptr;
  return item->typeDataKind == kind ? item->typeData : nullptr;
}

namespace {

// Unchecked cast: the readers below must be given an itemDef_t.
itemDef_t* I(void* record) { return static_cast<itemDef_t*>(record); }

// Reads three floats for whichever vector of the model block the member pointer selects. They are
// copied only once all three are read, so a failure can't leave a half-written vector.
qboolean Vec3(void* r, vec3_t modelDef_t::*field) {
  bool noData;
  modelDef_t* model = KeywordBlock<modelDef_t>(r, TYPEDATA_MODEL, &noData);
  if (noData) return qfalse;
  vec3_t v;
  for (float& f : v) {
    if (!PC_ParseFloat(&f)) return qfalse;
  }
  if (model) std::memcpy(model->*field, v, sizeof(v));
  return qtrue;
}

// Looks at the first character alone.
bool IsSeparator(const char* token) { return token[0] == ',' || token[0] == ';'; }

// The next token of a choice list that is not a separator; null at the end of the text.
const char* ChoiceToken() {
  // Loops because separators may be repeated or left out; they carry no meaning of their own.
  for (;;) {
    const char* token = PC_ParseExt();
    // An empty token alone is not the end, since it may be an empty quoted string. Only when the
    // parser's cursor is null as well has the text run out.
    if (!token[0] && !parseData[parseDataCount].cursor) {
      UI_Print("end of file inside menu item\n");
      return nullptr;
    }
    if (!IsSeparator(token)) return token;
  }
}

// Appends one choice; storing the 64th refuses the list, so at most 63 fit.
qboolean AddChoice(multiDef_t* multi, const char* text, const char* str, float value) {
  // With no block to fill, success is reported so that the caller goes on reading to the closing
  // brace.
  if (!multi) return qtrue;
  multi->cvarList[multi->count] = text;
  multi->cvarStr[multi->count] = str;
  multi->cvarValue[multi->count] = value;
  multi->count++;
  return multi->count >= MAX_MULTI_CVARS ? qfalse : qtrue;
}

// Appends a choice for each element of the feeder, stopping at the array limit instead of failing
// as AddChoice does. It adds at multi->count, so the caller resets that first.
void FeederChoices(itemDef_t* item, multiDef_t* multi) {
  if (!multi || !DC) return;
  if (item->special == FEEDER_PLAYER_MODELS && DC->playerModels) {
    for (int i = 0; i < DC->playerModelCount && i < MAX_PLAYERMODELS && multi->count < MAX_MULTI_CVARS; i++) {
      char upper[64];
      Y_strncpyz(upper, DC->playerModels[i].modelName, sizeof(upper));
      Y_strupr(upper);
      const int n = multi->count++;
      // The shown text is a string reference built from the upper-cased name, while the cvar gets
      // the name as it is: "kyle" gives "@MENUS_KYLE" and "kyle".
      multi->cvarList[n] = String_Alloc(va("@MENUS_%s", upper));
      multi->cvarStr[n] = String_Alloc(DC->playerModels[i].modelName);
    }
  } else if (item->special == FEEDER_LANGUAGES && DC->languageName) {
    for (int i = 0; i < DC->languageCount && multi->count < MAX_MULTI_CVARS; i++) {
      const int n = multi->count++;
      multi->cvarList[n] = String_Alloc("@MENUS_MYLANGUAGE");
      multi->cvarStr[n] = String_Alloc(DC->languageName(i));
    }
  }
}

bool IsSkeletalName(const char* name) {
  const size_t len = std::strlen(name);
  // The length test comes first because name + len - 4 would point before the start of a shorter
  // name.
  return len >= 4 && Y_stricmp(name + len - 4, ".glm") == 0;
}

}  // namespace

qboolean ItemParse_columns(void* r) {
  bool noData;
  listBoxDef_t* list = KeywordBlock<listBoxDef_t>(r, TYPEDATA_LISTBOX, &noData);
  if (noData) return qfalse;
  int n;
  if (!PC_ParseInt(&n)) return qfalse;
  // The count is cut before it is stored, which keeps i below MAX_LB_COLUMNS in the loop.
  if (n > MAX_LB_COLUMNS) n = MAX_LB_COLUMNS;
  if (list) list->numColumns = n;
  for (int i = 0; i < n; i++) {
    int pos, width, maxChars;
    if (!PC_ParseInt(&pos) || !PC_ParseInt(&width) || !PC_ParseInt(&maxChars)) return qfalse;
    if (list) list->columnInfo[i] = columnInfo_t{pos, width, maxChars};
  }
  return qtrue;
}

// Resets the edit range to -1 if the item has an edit block, so a cvar keyword placed after
// cvarFloat wipes the range that one had set.
qboolean ItemParse_cvar(void* r) {
  itemDef_t* item = I(r);
  if (!PC_ParseStringMem(&item->cvar)) return qfalse;
  if (editFieldDef_t* edit = Item_EditField(item)) edit->minVal = edit->maxVal = edit->defVal = -1.0f;
  return qtrue;
}

qboolean ItemParse_cvarFloat(void* r) {
  itemDef_t* item = I(r);
  bool noData;
  editFieldDef_t* edit = KeywordBlock<editFieldDef_t>(r, TYPEDATA_EDITFIELD, &noData);
  if (noData) return qfalse;
  if (!PC_ParseStringMem(&item->cvar)) return qfalse;
  // The text gives the default first, then minimum and maximum. The block is written only after
  // all three are read, though the cvar name is already stored by then.
  float def, min, max;
  if (!PC_ParseFloat(&def) || !PC_ParseFloat(&min) || !PC_ParseFloat(&max)) return qfalse;
  if (edit) {
    edit->defVal = def;
    edit->minVal = min;
    edit->maxVal = max;
    // For this cvar the limit comes from the graphics configuration, and the maximum in the menu
    // text is overridden.
    if (item->cvar && Y_stricmp(item->cvar, "r_ext_texture_filter_anisotropic") == 0 && DC)
      edit->maxVal = DC->glconfig.maxTextureFilterAnisotropy;
  }
  return qtrue;
}

// Reads either the word feeder or a braced list of text and value pairs. The list { "Low" ; "0" ;
// "High" ; "1" } gives two choices, with cvarStr holding "0" and "1". Any earlier choices are
// discarded by the reset of count.
qboolean ItemParse_cvarStrList(void* r) {
  itemDef_t* item = I(r);
  bool noData;
  multiDef_t* multi = KeywordBlock<multiDef_t>(r, TYPEDATA_MULTI, &noData);
  if (noData) return qfalse;
  if (multi) {
    multi->count = 0;
    multi->strDef = 1;
  }
  const char* token = PC_ParseExt();
  // This looks at item->special while parsing, so the item's feeder has to be set earlier in the
  // text than this keyword.
  if (Y_stricmp(token, "feeder") == 0) {
    // Only the player-model and language feeders can fill a choice list.
    if (item->special != FEEDER_PLAYER_MODELS && item->special != FEEDER_LANGUAGES) return qfalse;
    FeederChoices(item, multi);
    return qtrue;
  }
  if (token[0] != '{') return qfalse;
  for (;;) {
    token = ChoiceToken();
    if (!token) return qfalse;
    if (token[0] == '}') return qtrue;
    // The text is kept before token is reused for the second half of the pair.
    const char* text = String_Alloc(token);
    token = ChoiceToken();
    if (!token) return qfalse;
    if (token[0] == '}') return qtrue;  // a lone text closes the list unpaired
    if (!AddChoice(multi, text, String_Alloc(token), 0)) return qfalse;
  }
}

// Like the string list, but strDef is 0 and the values go to cvarValue, with cvarStr null. There
// is no feeder form.
qboolean ItemParse_cvarFloatList(void* r) {
  bool noData;
  multiDef_t* multi = KeywordBlock<multiDef_t>(r, TYPEDATA_MULTI, &noData);
  if (noData) return qfalse;
  if (multi) {
    multi->count = 0;
    multi->strDef = 0;
  }
  const char* token;
  if (!PC_ParseString(&token) || token[0] != '{') return qfalse;
  for (;;) {
    token = ChoiceToken();
    if (!token) return qfalse;
    if (token[0] == '}') return qtrue;
    const char* text = String_Alloc(token);
    float value;
    // The number is read directly and not through ChoiceToken, which is what skips separators;
    // they belong between pairs, as in "Low" 0 ; "High" 1.
    if (!PC_ParseFloat(&value)) return qfalse;
    if (!AddChoice(multi, text, nullptr, value)) return qfalse;
  }
}

qboolean ItemParse_doubleClick(void* r) {
  bool noData;
  listBoxDef_t* list = KeywordBlock<listBoxDef_t>(r, TYPEDATA_LISTBOX, &noData);
  if (noData) return qfalse;
  const char* script;
  // The script is parsed even for an item that is not a list box, so that its body is not taken
  // for further keywords.
  if (!PC_Script_Parse(&script)) return qfalse;
  if (list) list->doubleClick = script;
  return qtrue;
}

qboolean ItemParse_notselectable(void* r) {
  bool noData;
  listBoxDef_t* list = KeywordBlock<listBoxDef_t>(r, TYPEDATA_LISTBOX, &noData);
  if (noData) return qfalse;
  if (list) list->notselectable = 1;
  return qtrue;
}

qboolean ItemParse_scrollhidden(void* r) {
  bool noData;
  listBoxDef_t* list = KeywordBlock<listBoxDef_t>(r, TYPEDATA_LISTBOX, &noData);
  if (noData) return qfalse;
  if (list) list->scrollhidden = 1;
  return qtrue;
}

qboolean ItemParse_model_origin(void* r) { return Vec3(r, &modelDef_t::origin); }
qboolean ItemParse_model_t2mins(void* r) { return Vec3(r, &modelDef_t::t2mins); }
qboolean ItemParse_model_t2maxs(void* r) { return Vec3(r, &modelDef_t::t2maxs); }

qboolean ItemParse_model_t2skin(void* r) {
  bool noData;
  // Called only for noData. The block itself is looked up again by the function that does the
  // work, which ignores an item of another kind.
  KeywordTypeData(I(r), TYPEDATA_MODEL, &noData);
  if (noData) return qfalse;
  const char* name;
  if (!PC_ParseString(&name)) return qfalse;
  return ItemParse_model_t2skin_go(I(r), name);
}

qboolean ItemParse_model_t2anim(void* r) {
  bool noData;
  KeywordTypeData(I(r), TYPEDATA_MODEL, &noData);
  if (noData) return qfalse;
  const char* name;
  if (!PC_ParseString(&name)) return qfalse;
  return ItemParse_model_t2anim_go(I(r), name);
}

qboolean ItemParse_asset_model(void* r) {
  const char* name;
  if (!PC_ParseString(&name)) return qfalse;
  return ItemParse_asset_model_go(I(r), name);
}

qboolean ItemParse_lineHeight(void* r) {
  bool noData;
  textScrollDef_t* scroll = KeywordBlock<textScrollDef_t>(r, TYPEDATA_TEXTSCROLL, &noData);
  if (noData) return qfalse;
  int height;
  if (!PC_ParseInt(&height)) return qfalse;
  if (scroll) scroll->lineHeight = static_cast<float>(height);
  return qtrue;
}

// Stores the skin and, if the item already has a model instance, puts it on at once. Without an
// instance the stored handle waits for ItemParse_asset_model_go, so skin and model may come in
// either order.
qboolean ItemParse_model_t2skin_go(itemDef_t* item, const char* name) {
  Item_ValidateTypeData(item);
  modelDef_t* model = Item_Model(item);
  if (!model || !DC) return qtrue;
  CTholk2Info* first = DC->t2IsValid && DC->t2IsValid(item->tholk2) && DC->t2GetModel
                           ? DC->t2GetModel(item->tholk2, 0)
                           : nullptr;
  if (name && name[0]) {
    model->t2skin = DC->registerSkin ? DC->registerSkin(name) : 0;
    if (first && DC->t2SetSkin) DC->t2SetSkin(first, model->t2skin, 0);
  } else {
    model->t2skin = 0;
    if (first && DC->t2SetSkin) DC->t2SetSkin(first, -1, 0);
  }
  return qtrue;
}

// Only records the animation number; ItemParse_asset_model_go starts it when it next loads a
// model. An unknown name prints a message and keeps the previous number.
qboolean ItemParse_model_t2anim_go(itemDef_t* item, const char* name) {
  Item_ValidateTypeData(item);
  modelDef_t* model = Item_Model(item);
  if (!model || !name || !name[0]) return qtrue;
  const int id = GetIDForString(animTable, name);
  if (id >= 0) model->t2anim = id;
  else UI_Print("Could not find '%s' in the anim table\n", name);
  return qtrue;
}

// Loads a skeletal model into slot 0 of the item's instance, or registers any other file as a
// plain model. A load that fails still returns qtrue, so the rest of the menu is parsed;
// ITF_MODEL_VALID tells whether a skeletal model is in place.
qboolean ItemParse_asset_model_go(itemDef_t* item, const char* name) {
  Item_ValidateTypeData(item);
  if (!name || !DC) return qtrue;
  char path[MAX_QPATH];
  // This special name stands for the player's chosen character: with g_char_model set to "kyle"
  // the path becomes models/players/kyle/model.glm.
  if (Y_stricmp(name, "ui_char_model") == 0) {
    char model[MAX_QPATH] = "";
    if (DC->getCvarString) DC->getCvarString("g_char_model", model, sizeof(model));
    Com_sprintf(path, sizeof(path), "models/players/%s/model.glm", model);
  } else {
    Y_strncpyz(path, name, sizeof(path));
  }
  if (!IsSkeletalName(path)) {
    // A plain model is registered once; while asset is non-zero, later names are ignored.
    if (!item->asset) {
      item->asset = DC->registerModel ? DC->registerModel(path) : 0;
      item->flags &= ~ITF_MODEL_VALID;
    }
    return qtrue;
  }
  // The old model has to leave slot 0 before the new one is loaded. Clearing the flag here means a
  // failed load below doesn't leave the item marked valid.
  if (DC->t2IsValid && DC->t2IsValid(item->tholk2) && DC->t2GetModel && DC->t2GetModel(item->tholk2, 0)) {
    if (DC->t2RemoveModel) DC->t2RemoveModel(item->tholk2, 0);
    item->flags &= ~ITF_MODEL_VALID;
  }
  if (!DC->t2InitModel || DC->t2InitModel(item->tholk2, path, 0, 0, 0, 0, 0) < 0) return qtrue;
  item->flags |= ITF_MODEL_VALID;
  modelDef_t* model = Item_Model(item);
  // Fetched after loading, because the animation and skin must go onto the new model.
  CTholk2Info* first = DC->t2GetModel ? DC->t2GetModel(item->tholk2, 0) : nullptr;
  if (model && first) {
    // Settings stored by earlier keywords are applied now. Zero counts as not set, for both
    // animation and skin.
    if (model->t2anim && DC->t2SetAnim) DC->t2SetAnim(first, "model_root", model->t2anim, qfalse);
    if (model->t2skin && DC->t2SetSkin) DC->t2SetSkin(first, model->t2skin, 0);
  }
  return qtrue;
}
