// The video and sound setup of the menus: the "update" command with its presets, and the copies
// between the engine's video variables and the menus' own "ui_" twins, applied on request.
#include "menus/ui_local.h"

namespace {

// Keeps a "ui_" twin of each listed engine variable, so that menus can edit video settings without
// touching the running ones. UI_GetVideoSetup creates and fills the twins, UI_Update adjusts those
// that depend on a changed setting, and UI_UpdateVideoSetup copies them back and queues the
// restart. This list drives both copies, so a name added here takes part in both.
const char* const kVideoCvars[] = {
    "r_mode",        "r_fullscreen",     "r_colorbits",  "r_lodbias",         "r_picmip",
    "r_texturebits", "r_texturemode",    "r_detailtextures", "r_ext_compress_textures", "r_depthbits",
    "r_subdivisions", "r_fastSky",       "r_inGameVideo", "r_allowExtensions",
};
constexpr int kVideoCvarCount = sizeof(kVideoCvars) / sizeof(kVideoCvars[0]);
static_assert(kVideoCvarCount == 14);

struct Preset {
  const char* subdivisions;
  const char* lodbias;
  const char* colorbits;
  const char* depthbits;
  const char* picmip;
  const char* mode;
  const char* texturebits;
  const char* fastSky;
  const char* inGameVideo;
  const char* texturemode;
};
// Indexed by the value of "ui_r_glCustom", from the most detailed setup at 0 to the plainest at 3.
const Preset kPresets[4] = {
    {"4", "0", "32", "24", "0", "4", "32", "0", "1", "GL_LINEAR_MIPMAP_LINEAR"},
    {"4", "0", "0", "24", "1", "3", "0", "0", "1", "GL_LINEAR_MIPMAP_LINEAR"},
    {"12", "1", "0", "0", "2", "3", "0", "1", "0", "GL_LINEAR_MIPMAP_NEAREST"},
    {"20", "2", "16", "16", "3", "3", "16", "1", "0", "GL_LINEAR_MIPMAP_NEAREST"},
};

std::string Twin(const char* name) { return std::string("ui_") + name; }

void Copy(const char* from, const char* to) {
  char value[MAX_STRING_CHARS];
  DC->getCvarString(from, value, sizeof(value));
  DC->setCvar(to, value);
}

}  // namespace

void UI_Update(const char* name) {
  const int v = UI_FloatToInt(DC->getCvarValue(name));
  if (Y_stricmp(name, "s_khz") == 0) {
    DC->executeText(EXEC_APPEND, "snd_restart\n");
  } else if (Y_stricmp(name, "ui_SetName") == 0) {
    Copy("ui_Name", "name");
  } else if (Y_stricmp(name, "ui_GetName") == 0) {
    Copy("name", "ui_Name");
  } else if (Y_stricmp(name, "ui_r_colorbits") == 0) {
    // Depth follows colour: 0 gives 0, 16 gives 16 and 32 gives 24; other values leave the depth
    // as it is.
    if (v == 0 || v == 16 || v == 32) DC->setCvar("ui_r_depthbits", v == 0 ? "0" : v == 16 ? "16" : "24");
  } else if (Y_stricmp(name, "ui_r_lodbias") == 0) {
    if (v >= 0 && v <= 2) DC->setCvar("ui_r_subdivisions", v == 0 ? "4" : v == 1 ? "12" : "20");
  } else if (Y_stricmp(name, "ui_r_glCustom") == 0) {
    // Values outside the table, such as the default 4, leave the twins untouched.
    if (v < 0 || v > 3) return;
    const Preset& p = kPresets[v];
    DC->setCvar("ui_r_fullScreen", "1");
    DC->setCvar("ui_r_subdivisions", p.subdivisions);
    DC->setCvar("ui_r_lodbias", p.lodbias);
    DC->setCvar("ui_r_colorbits", p.colorbits);
    DC->setCvar("ui_r_depthbits", p.depthbits);
    DC->setCvar("ui_r_picmip", p.picmip);
    DC->setCvar("ui_r_mode", p.mode);
    DC->setCvar("ui_r_texturebits", p.texturebits);
    DC->setCvar("ui_r_fastSky", p.fastSky);
    DC->setCvar("ui_r_inGameVideo", p.inGameVideo);
    DC->setCvar("ui_r_texturemode", p.texturemode);
  } else if (Y_stricmp(name, "ui_mousePitch") == 0) {
    // The sign sets the direction: a non-zero value reverses the mouse's vertical axis at the same
    // speed.
    DC->setCvar("m_pitch", v ? "-0.022" : "0.022");
  } else {
    Com_Printf("unknown UI script UPDATE %s\n", name);
  }
}

void UI_GetVideoSetup() {
  ui.Cvar_Create("ui_r_glCustom", "4", CVAR_ARCHIVE);
  for (const char* name : kVideoCvars) ui.Cvar_Create(Twin(name).c_str(), "", 0);
  ui.Cvar_Create("ui_r_modified", "0", CVAR_ROM);
  // Runs after the twins exist, replacing their empty defaults with the engine's current values.
  for (const char* name : kVideoCvars) Copy(name, Twin(name).c_str());
  DC->setCvar("ui_r_modified", "0");
}

void UI_UpdateVideoSetup() {
  for (const char* name : kVideoCvars) Copy(Twin(name).c_str(), name);
  DC->setCvar("ui_r_modified", "0");
  // Appended after the copies, so the restart finds the new values in place.
  DC->executeText(EXEC_APPEND, "vid_restart;");
}

void UI_CheckVid1Data(const char* menuName, const char* warningMenuName) {
  menuDef_t* menu = Menu_GetFocused();
  if (!menu) {
    Com_Printf("^3WARNING: No videoMenu was found. Video data could not be checked\n");
    return;
  }
  if (itemDef_t* apply = Menu_FindItemByName(menu, "applyChanges")) {
    // A visible "applyChanges" item brings up the warning menu and a hidden one opens nothing;
    // menuName is opened when the focused menu has no such item.
    if (apply->window.flags & WINDOW_VISIBLE) Menus_OpenByName(warningMenuName);
    return;
  }
  Menus_OpenByName(menuName);
}
