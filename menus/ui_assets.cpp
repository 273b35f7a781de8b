// The menus' shared assets and files: the asset block of a menu file, the menu list files and
// the menu files they name, reloading, the scroll-bar pictures and the deferred video script.
#include "menus/ui_local.h"

namespace {

// Gives false in every case, so a reader can end with "return Warn(keyword)" and fail its block.
// The text says "1st parameter" whichever value was bad, a font's size included.
bool Warn(const char* keyword) {
  PC_ParseWarning(va("Bad 1st parameter for keyword '%s'", keyword));
  return false;
}

// A font name followed by its size; the size is read but not kept.
bool ParseFont(const char* keyword, int* handle) {
  const char* token;
  if (!PC_ParseString(&token)) return Warn(keyword);
  char name[MAX_QPATH];
  Y_strncpyz(name, token, sizeof(name));  // the size is read into the same token buffer
  int size;
  if (!PC_ParseInt(&size)) return Warn(keyword);
  // Registered only once both values are read, so a bad size leaves the old handle in place. With
  // a null handle (smallFont, bigFont) the font is still registered, but the result is dropped.
  const int font = UI_RegisterFont(name);
  if (handle) *handle = font;
  return true;
}

bool ParseShader(const char* keyword, qhandle_t* handle) {
  const char* name;
  if (!PC_ParseString(&name)) return Warn(keyword);
  *handle = ui.R_RegisterShaderNoMip(name);
  return true;
}

bool ParseFloat(const char* keyword, float* value) { return PC_ParseFloat(value) ? true : Warn(keyword); }

bool ParsePrecacheSounds(const char* keyword) {
  const char* script;
  if (!PC_Script_Parse(&script)) return Warn(keyword);
  // The words get a session of their own, which takes the file's name and line so that a
  // warning points into the menu file.
  const parseSession_t& file = parseData[parseDataCount];
  // The new session has its own entry at parseDataCount, so the file's entry must be taken before
  // this line and the words' entry after it.
  MenuParseSession session("precacheSound", file.fileName);
  if (!session) return true;
  parseSession_t& words = parseData[parseDataCount];
  Y_strncpyz(words.fileName, file.fileName, sizeof(words.fileName));
  words.line = file.line;
  for (const char* p = script;;) {
    const char* token = COM_ParseExt(&p, 0);
    if (!token[0]) break;
    if (token[0] == ';' && !token[1]) continue;
    // A sound that fails to load only gives a warning; the names after it are still registered.
    if (!ui.S_RegisterSound(token)) PC_ParseWarning("Can't locate precache sound");
  }
  return true;
}

// One row for each keyword whose value is a sound name. The field is a pointer to member, so
// a.*s.field picks the handle in the asset block that the row names.
struct SoundAsset {
  const char* keyword;
  qhandle_t menuAssets_t::*field;
};
const SoundAsset soundAssets[] = {
    {"menuEnterSound", &menuAssets_t::menuEnterSound},
    {"menuExitSound", &menuAssets_t::menuExitSound},
    {"menuBuzzSound", &menuAssets_t::menuBuzzSound},
    {"itemFocusSound", &menuAssets_t::itemFocusSound},
    {"forceChosenSound", &menuAssets_t::forceChosenSound},
    {"forceUnchosenSound", &menuAssets_t::forceUnchosenSound},
    {"datapadmoveRollSound", &menuAssets_t::datapadmoveRollSound},
    {"datapadmoveJumpSound", &menuAssets_t::datapadmoveJumpSound},
};

// One keyword of the block; false ends the block with failure.
bool ParseAssetKeyword(const char* keyword) {
  menuAssets_t& a = uiInfo.uiDC.assets;
  if (Y_stricmp(keyword, "smallFont") == 0 || Y_stricmp(keyword, "bigFont") == 0) return ParseFont(keyword, nullptr);
  if (Y_stricmp(keyword, "mediumFont") == 0) {
    if (!ParseFont(keyword, &a.font)) return false;
    a.fontRegistered = 1;
    return true;
  }
  if (Y_stricmp(keyword, "gradientbar") == 0) return ParseShader(keyword, &a.gradientBar);
  if (Y_stricmp(keyword, "cursor") == 0) return ParseShader(keyword, &a.cursor);
  for (const SoundAsset& s : soundAssets) {
    if (Y_stricmp(keyword, s.keyword) != 0) continue;
    const char* name;
    if (!PC_ParseString(&name)) return Warn(keyword);
    a.*s.field = ui.S_RegisterSound(name);
    return true;
  }
  // The keywords count from 1 and the array from 0: "datapadmoveSaberSound3" fills index 2.
  for (int i = 0; i < 6; i++) {
    if (Y_stricmp(keyword, va("datapadmoveSaberSound%d", i + 1)) != 0) continue;
    const char* name;
    if (!PC_ParseString(&name)) return Warn(keyword);
    a.datapadmoveSaberSound[i] = ui.S_RegisterSound(name);
    return true;
  }
  if (Y_stricmp(keyword, "fadeClamp") == 0) return ParseFloat(keyword, &a.fadeClamp);
  if (Y_stricmp(keyword, "fadeAmount") == 0) return ParseFloat(keyword, &a.fadeAmount);
  if (Y_stricmp(keyword, "shadowX") == 0) return ParseFloat(keyword, &a.shadowX);
  if (Y_stricmp(keyword, "shadowY") == 0) return ParseFloat(keyword, &a.shadowY);
  if (Y_stricmp(keyword, "fadeCycle") == 0) return PC_ParseInt(&a.fadeCycle) ? true : Warn(keyword);
  if (Y_stricmp(keyword, "shadowColor") == 0) {
    if (!PC_ParseColor(&a.shadowColor)) return Warn(keyword);
    // The shadow's fade clamp follows the colour's alpha: a shadowColor of 0 0 0 0.5 sets it to
    // 0.5.
    a.shadowFadeClamp = a.shadowColor[3];
    return true;
  }
  if (Y_stricmp(keyword, "precacheSound") == 0) return ParsePrecacheSounds(keyword);
  // Only the word itself is passed over, so the values after an unknown keyword come back here as
  // keywords: "foo 12" takes two calls.
  return true;  // unknown keywords are skipped
}

}  // namespace

// Falls back to "zadizi" when the named font gives no handle; the result is still 0 if that one
// fails too.
int UI_RegisterFont(const char* name) {
  const int font = ui.R_RegisterFont(name);
  return font ? font : ui.R_RegisterFont("zadizi");
}

void AssetCache() {
  menuAssets_t& a = uiInfo.uiDC.assets;
  a.scrollBarArrowUp = ui.R_RegisterShaderNoMip("gfx/menus/scrollbar_arrow_up_a.tga");
  a.scrollBarArrowDown = ui.R_RegisterShaderNoMip("gfx/menus/scrollbar_arrow_dwn_a.tga");
  a.scrollBarArrowLeft = ui.R_RegisterShaderNoMip("gfx/menus/scrollbar_arrow_left.tga");
  a.scrollBarArrowRight = ui.R_RegisterShaderNoMip("gfx/menus/scrollbar_arrow_right.tga");
  a.scrollBar = ui.R_RegisterShaderNoMip("gfx/menus/scrollbar.tga");
  a.scrollBarThumb = ui.R_RegisterShaderNoMip("gfx/menus/scrollbar_thumb.tga");
  a.sliderBar = ui.R_RegisterShaderNoMip("menu/new/slider");
  a.sliderThumb = ui.R_RegisterShaderNoMip("menu/new/sliderthumb");
}

// Reads keywords up to the block's closing brace. The caller has already taken the opening brace;
// the end of the text or a bad value gives qfalse.
qboolean Asset_Parse() {
  for (;;) {
    const char* token = PC_ParseExt();
    if (!token[0]) return qfalse;
    if (token[0] == '}' && !token[1]) return qtrue;
    // Copied because reading a value reuses the token's buffer, while the keyword is still needed
    // for comparisons and warnings.
    char keyword[MAX_TOKEN_CHARS];
    Y_strncpyz(keyword, token, sizeof(keyword));
    if (!ParseAssetKeyword(keyword)) return qfalse;
  }
}

void UI_ParseMenu(const char* menuFile) {
  char* buffer;
  if (PC_StartParseSession(menuFile, &buffer) < 1) {
    ui.Printf("UI_ParseMenu: Unable to load menu %s\n", menuFile);
    return;
  }
  // Ended however the parse ends: a drop raised by what a menu registers must not leave a
  // session open for every later start to lose.
  struct EndSession {
    char* text;
    ~EndSession() { PC_EndParseSession(text); }
  } end{buffer};
  for (;;) {
    const char* token = PC_ParseExt();
    if (!token[0] || (token[0] == '}' && !token[1])) break;
    if (token[0] == '{' && !token[1]) continue;
    if (Y_stricmp(token, "assetGlobalDef") == 0) {
      const char* open = PC_ParseExt();
      // A missing brace or a failed block ends the whole file here; nothing undoes the menus
      // already read from it.
      if (open[0] != '{' || !Asset_Parse()) break;
      continue;
    }
    if (Y_stricmp(token, "menudef") == 0) {
      Menu_New(buffer);
      continue;
    }
    PC_ParseWarning(va("Invalid keyword '%s'", token));
  }
}

// Reads a list file made of groups such as loadmenu { "a.menu" "b.menu" } and parses each file
// named. With reset false, as LoadMenuList calls it, the menus already loaded are not reset first.
void UI_LoadMenus(const char* menuFile, qboolean reset) {
  const int start = ui.Milliseconds();
  void* buffer = nullptr;
  int length = ui.FS_ReadFile(menuFile, &buffer);
  if (length <= 0 || !buffer) {
    // A length of 0 can come with a buffer, which is freed before the second read reuses the
    // pointer.
    if (buffer) ui.FS_FreeFile(buffer);
    buffer = nullptr;
    ui.Printf("^3menu file not found: %s, using default\n", menuFile);
    length = ui.FS_ReadFile("ui/menus.txt", &buffer);
    if (length <= 0 || !buffer) {
      if (buffer) ui.FS_FreeFile(buffer);
      // The code below uses buffer without another check, which relies on this call not returning.
      ui.Error(ERR_FATAL, "%s", "default menu file not found: ui/menus.txt, unable to continue!\n");
    }
  }
  // Freed however the load ends, a drop out of one of its menu files included.
  struct FreeList {
    void* data;
    ~FreeList() { ui.FS_FreeFile(data); }
  } list{buffer};
  // Declared after list, so it is destroyed first: the session closes while the text is still
  // there.
  MenuParseSession session("UI_LoadMenus", menuFile);
  if (!session) return;
  // Done only once a session is open, so a failure to start one leaves the loaded menus as they
  // were.
  if (reset) Menu_Reset();

  const char* p = static_cast<const char*>(buffer);
  for (bool done = false; !done;) {
    const char* token = COM_ParseExt(&p, 1);
    if (!token[0] || (token[0] == '}' && !token[1])) break;
    if (token[0] == '{' && !token[1]) continue;
    if (Y_stricmp(token, "loadmenu") != 0) {
      ui.Printf("Unknown keyword '%s' in menus file %s\n", token, menuFile);
      continue;
    }
    token = COM_ParseExt(&p, 1);
    if (token[0] != '{' || token[1]) break;
    for (;;) {
      token = COM_ParseExt(&p, 1);
      if (!token[0]) {
        done = true;
        break;
      }
      if (token[0] == '}' && !token[1]) break;
      char name[MAX_QPATH];
      // Copied because UI_ParseMenu reads tokens of its own. A file it cannot open only prints a
      // message, and the group goes on.
      Y_strncpyz(name, token, sizeof(name));
      UI_ParseMenu(name);
    }
  }

  ui.Printf("UI menu load time = %d milli seconds\n", ui.Milliseconds() - start);
}

void UI_Load() {
  // The focused menu's name is copied before String_Init and the reset below do away with the old
  // menus' state. It stays empty when no menu has the focus.
  char lastName[1024] = "";
  if (menuDef_t* focused = Menu_GetFocused(); focused && focused->window.name) {
    Y_strncpyz(lastName, focused->window.name, sizeof(lastName));
  }
  const char* menuSet = uiInfo.inGameLoad ? "ui/ingame.txt" : UI_Cvar_VariableString("ui_menuFiles");
  if (!menuSet[0]) menuSet = "ui/menus.txt";
  char file[MAX_QPATH];
  // UI_Cvar_VariableString returns a shared buffer that its next caller overwrites, and this name
  // must last through the whole load.
  Y_strncpyz(file, menuSet, sizeof(file));
  String_Init();
  UI_LoadMenus(file, qtrue);
  Menus_CloseAll();
  Menus_ActivateByName(lastName);
}

// Gives qtrue only for "VideoSetup" and a menu name while ui_r_modified is non-zero, after opening
// that menu. On qfalse the words already read from the cursor are not put back.
qboolean UI_DeferMenuScript(const char** cursor) {
  const char* word;
  if (!String_Parse(cursor, &word) || Y_stricmp(word, "VideoSetup") != 0) return qfalse;
  const char* menu;
  if (!String_Parse(cursor, &menu)) return qfalse;
  if (!Cvar_VariableValue("ui_r_modified")) return qfalse;
  Menus_OpenByName(menu);
  return qtrue;
}
