// The menus' entry points: start-up with its console variables, opening menu sets, the menus'
// console commands, the frame's refresh, key and mouse events and the connect screen.
#include <cstring>

#include "menus/ui_local.h"

// Runs the menus on behalf of the engine: start-up copies the engine's function table, registers
// artwork and creates the console variables, and later calls open menus, draw frames and route
// input. UI_Init has to come first; until it sets started, the engine table may still be empty, so
// the calls that need it return early or just store their text. Requests to open a menu go through
// UI_SetActiveMenu to the main, in-game and data-pad functions, which activate a menu by name and
// claim the key catcher. Frame, key and mouse calls then work on the display context in uiInfo and
// on the menu that holds the focus.
uiimport_t ui;
uiStatic_t uis;
char connectionDialogString[1024];
char connectionMessageString[1024];

const char* const forceStatusVoices[2][5] = {
    {"sound/chars/davo/misc/MDAV_03.mp3", "sound/chars/davo/misc/MDAV_04.mp3", "sound/chars/davo/misc/MDAV_05.mp3",
     "sound/chars/davo/misc/MDAV_01.mp3", "sound/chars/davo/misc/MDAV_02.mp3"},
    {"sound/chars/marn/misc/MMRN_05.mp3", "sound/chars/marn/misc/MMRN_04.mp3", "sound/chars/marn/misc/MMRN_03.mp3",
     "sound/chars/marn/misc/MMRN_01.mp3", "sound/chars/marn/misc/MMRN_02.mp3"},
};

namespace {

struct CreatedCvar {
  const char* name;
  const char* defaultValue;
  int flags;
};

// Short names keep the table to one line per variable; a row joins them with |, so A | S | N
// carries the archive, savegame and no-restart flags together.
constexpr int A = CVAR_ARCHIVE, N = CVAR_NORESTART, S = CVAR_SAVEGAME, R = CVAR_ROM;
const CreatedCvar createdCvars[] = {
    {"cg_drawCrosshair", "1", A},
    {"cg_marks", "1", A},
    {"cg_marks", "1", A},
    {"s_language", "english", A | N},
    {"g_char_model", "vorn_tf", A | S | N},
    {"g_char_skin_head", "head_a1", A | S | N},
    {"g_char_skin_torso", "torso_a1", A | S | N},
    {"g_char_skin_legs", "lower_a1", A | S | N},
    {"g_char_color_red", "255", A | S | N},
    {"g_char_color_green", "255", A | S | N},
    {"g_char_color_blue", "255", A | S | N},
    {"g_saber_type", "single", A | S | N},
    {"g_saber", "single_1", A | S | N},
    {"g_saber2", "", A | S | N},
    {"g_saber_color", "yellow", A | S | N},
    {"g_saber2_color", "yellow", A | S | N},
    {"ui_forcepower_inc", "0", R | S | N},
    {"tier_storyinfo", "0", R | S | N},
    {"tiers_complete", "", R | S | N},
    {"ui_prisonerobj_currtotal", "0", R | S | N},
    {"ui_prisonerobj_mintotal", "0", R | S | N},
    {"g_dismemberment", "3", A},
    {"cg_gunAutoFirst", "1", A},
    {"cg_crosshairIdentifyTarget", "1", A},
    {"g_subtitles", "0", A},
    {"d_slowmodeath", "3", A},
    {"cg_shadows", "1", A},
    {"cg_runpitch", "0.002", A},
    {"cg_runroll", "0.005", A},
    {"cg_bobup", "0.005", A},
    {"cg_bobpitch", "0.002", A},
    {"cg_bobroll", "0.002", A},
    {"ui_disableWeaponSway", "0", A},
};

// The last four frame times, for the frame-rate estimate.
constexpr int kFpsFrames = 4;
// A ring indexed by frameCount & (kFpsFrames - 1), which wraps correctly only while kFpsFrames is
// a power of two.
int frameTimes[kFpsFrames];
int frameCount;
int previousTime;

void SetCatcher(int bits) { ui.Key_SetCatcher(bits); }

// The client may call in before the menus first start (the connect texts, the screen).
bool started = false;

const char* const briefingVoices[] = {
    "sound/chars/marn/04mrn001.mp3",     "sound/chars/marn/05mrn001.mp3",     "sound/chars/marn/07mrn001.mp3",
    "sound/chars/marn/14mrn001.mp3",     "sound/chars/marn/21mrn001.mp3",     "sound/chars/marn/24mrn001.mp3",
    "sound/chars/marn/25mrn001.mp3",     "sound/chars/davo/06dav001.mp3",     "sound/chars/davo/08dav001.mp3",
    "sound/chars/davo/22dav001.mp3",     "sound/chars/davo/23dav001.mp3",     "sound/chars/protocol/12pro001.mp3",
    "sound/chars/protocol/15pro001.mp3", "sound/chars/protocol/16pro001.mp3", "sound/chars/pellor/13pel001.mp3",
};

// Registers the menu voices in one go for the ui_cache command: both speakers' five status bands,
// the story texts numbered 1 to 18, and the briefings.
void CacheSounds() {
  for (int band = 0; band < 5; band++) {
    for (const auto& voice : forceStatusVoices) ui.S_RegisterSound(voice[band]);
  }
  for (int i = 1; i <= 18; i++) ui.S_RegisterSound(va("sound/chars/storyinfo/%d", i));
  for (const char* name : briefingVoices) ui.S_RegisterSound(name);
}

}  // namespace

// Restarting is allowed: started drops to false first, so the guarded entry points stay idle until
// the new engine table is in place and its version has been checked.
void UI_Init(int apiVersion, const uiimport_t* imports, qboolean inGameLoad) {
  started = false;
  // The table is copied by value, and before the version test, because reporting a mismatch
  // already needs ui.Error.
  ui = *imports;
  frameCount = previousTime = 0;
  uiInfo.uiDC.FPS = 0;
  if (apiVersion != UI_API_VERSION) {
    ui.Error(ERR_FATAL, "Bad UI_API_VERSION: expected %i, got %i\n", UI_API_VERSION, apiVersion);
  }
  started = true;
  ui.GetGlconfig(&uis.glconfig);
  // Menus are laid out on a 640 by 480 screen; these factors convert to real pixels. A 1280 by 960
  // mode gives 2.0 for both.
  uis.xscale = uis.glconfig.vidWidth * (1.0f / 640.0f);
  uis.yscale = uis.glconfig.vidHeight * (1.0f / 480.0f);
  Menu_Cache();
  // The variables are created before _UI_Init, so the rest of the start-up can count on their
  // existing.
  for (const CreatedCvar& c : createdCvars) ui.Cvar_Create(c.name, c.defaultValue, c.flags);
  _UI_Init(inGameLoad);
}

void Menu_Cache() {
  uis.whiteShader = ui.R_RegisterShader("white");
  uis.unknownMapShader = ui.R_RegisterShaderNoMip("menu/art/unknownmap");
  uis.crosshairbShader = ui.R_RegisterShaderNoMip("menu/new/crosshairb");
}

void UI_Cursor_Show(int flag) { uiInfo.uiDC.cursorVisible = flag != 0 ? 1 : 0; }

void UI_MainMenu() {
  ui.Cvar_Set("sv_killserver", "1");
  SetCatcher(CATCHER_MENUS);
  // An already loaded main menu is simply activated again; the menu list is read only when that
  // name is not found.
  if (!Menus_ActivateByName("mainMenu")) UI_LoadMenus("ui/menus.txt", qfalse);
  char error[256];
  ui.Cvar_VariableStringBuffer("com_errorMessage", error, sizeof(error));
  // Comes last because activating a menu takes the focus from the others, which leaves the error
  // message in front with the main menu behind it.
  if (error[0]) Menus_ActivateByName("error_popmenu");
}

void UI_InGameMenu(const char* menuId) {
  Menus_CloseByName("mainhud");
  Menus_ActivateByName(menuId ? menuId : "ingameMainMenu");
  SetCatcher(CATCHER_MENUS);
}

void UI_DataPadMenu() {
  Menus_CloseByName("mainhud");
  const int forcePower = UI_FloatToInt(ui.Cvar_VariableValue("cg_updatedDataPadForcePower1"));
  ui.Cvar_VariableValue("cg_updatedDataPadObjective");
  Menus_ActivateByName(forcePower ? "datapadForcePowersMenu" : "datapadMissionMenu");
  SetCatcher(CATCHER_MENUS);
}

// Opens a menu set by name, ignoring case, or with a null name gives control back to the game. An
// unknown name opens nothing, though time scale, cursor and artwork have been reset by then.
void UI_SetActiveMenu(const char* menuName, const char* menuId) {
  if (!started) return;
  // While connected, the game must permit saving at this moment. The test stands before the null
  // case, so it governs closing as well as opening.
  if (ui.GetClientState() != CONN_DISCONNECTED && !ui.SG_GameAllowedToSaveHere(1)) return;
  if (!menuName) {
    // Clears just the menus' bit, so that another part of the engine catching keys, such as the
    // console, keeps its claim.
    ui.Key_SetCatcher(ui.Key_GetCatcher() & ~CATCHER_MENUS);
    ui.Key_ClearStates();
    ui.Cvar_Set("cl_paused", "0");
    return;
  }
  // Menus run at normal speed even if the game was slowed down when they were opened.
  ui.Cvar_Set("timescale", "1");
  UI_Cursor_Show(1);
  Menu_Cache();
  if (Y_stricmp(menuName, "mainMenu") == 0) {
    UI_MainMenu();
  } else if (Y_stricmp(menuName, "ingame") == 0) {
    ui.Cvar_Set("cl_paused", "1");
    UI_InGameMenu(menuId);
  } else if (Y_stricmp(menuName, "datapad") == 0) {
    ui.Cvar_Set("cl_paused", "1");
    UI_DataPadMenu();
  } else if (Y_stricmp(menuName, "missionfailed_menu") == 0) {
    Menus_CloseAll();
    Menus_ActivateByName("missionfailed_menu");
    SetCatcher(CATCHER_MENUS);
  }
}

void UI_Report() { String_Report(); }

// Returns qtrue when the command was one of the menus' own and has been carried out, qfalse when
// it was not recognised or may not run now.
int UI_ConsoleCommand() {
  if (!started) return qfalse;
  if (!ui.SG_GameAllowedToSaveHere(1)) return qfalse;
  char command[1024];
  ui.Argv(0, command, sizeof(command));
  Menu_Cache();
  if (Y_stricmp(command, "ui_cache") == 0) {
    Menu_Cache();
    CacheSounds();
    // Activating these three also loads their tier files if they are not in memory yet, since
    // Menus_ActivateByName fetches them on demand.
    Menus_ActivateByName("ingameMissionSelect1");
    Menus_ActivateByName("ingameMissionSelect2");
    Menus_ActivateByName("ingameMissionSelect3");
    return qtrue;
  }
  if (Y_stricmp(command, "levelselect") == 0) {
    SetCatcher(CATCHER_MENUS);
    Menus_ActivateByName("ingameloadMenu");
    return qtrue;
  }
  if (Y_stricmp(command, "ui_teamOrders") == 0) {
    SetCatcher(CATCHER_MENUS);
    Menus_ActivateByName("ingamesaveMenu");
    return qtrue;
  }
  if (Y_stricmp(command, "ui_report") == 0) {
    UI_Report();
    return qtrue;
  }
  if (Y_stricmp(command, "ui_load") == 0) {
    UI_Load();
    return qtrue;
  }
  return qfalse;
}

// Draws one frame, and only while the menus catch the keys. The clock is advanced before painting,
// so whatever paints sees this frame's time.
void _UI_Refresh(int realTime) {
  if (!started) return;
  if (!(ui.Key_GetCatcher() & CATCHER_MENUS)) return;
  displayContextDef_t& dc = uiInfo.uiDC;
  SE_CheckForLanguageUpdates();
  if (Menus_AnyFullScreenVisible() && re.SetTime) {
    re.SetTime(realTime, 0);
    re.SetTime(realTime, 1);
  }
  dc.frameTime = realTime - previousTime;
  dc.realTime = realTime;
  previousTime = realTime;

  frameTimes[frameCount & (kFpsFrames - 1)] = dc.frameTime;
  frameCount++;
  // The first delta is measured from time 0 and is meaningless. Waiting for a fifth frame lets
  // that one overwrite slot 0 before the first estimate is made.
  if (frameCount > kFpsFrames) {
    int total = 0;
    for (int t : frameTimes) total += t;
    // Four frames in total milliseconds give 4000 / total frames per second, in whole numbers:
    // four frames of 16 ms total 64, which yields 62. A total of zero gives 4000 instead of a
    // division by zero.
    dc.FPS = total ? static_cast<float>(4000 / total) : 4000.0f;
  }

  UI_UpdateCvars();
  if (menuCount > 0) Menu_PaintAll();
  UI_SetColor(nullptr);
  if (menuCount > 0 && dc.cursorVisible) {
    // The cursor is painted after the menus so that it lies on top of them.
    UI_DrawHandlePic(static_cast<float>(dc.cursorx), static_cast<float>(dc.cursory), 48, 48, dc.assets.cursor);
  }
}

void _UI_KeyEvent(int key, int down) {
  if (!started) return;
  if (menuCount <= 0) return;
  menuDef_t* menu = Menu_GetFocused();
  if (menu) {
    // Only the press of Escape closes the menus, and not over a full-screen menu or one that
    // ignores Escape. In those cases, and on release, the key goes to the focused menu like any
    // other.
    if (key == K_ESCAPE && down && !Menus_AnyFullScreenVisible() && !(menu->window.flags & WINDOW_IGNORE_ESCAPE)) {
      Menus_CloseAll();
    } else {
      Menu_HandleKey(menu, key, down ? qtrue : qfalse);
    }
    return;
  }
  // No menu has the focus, so the keys return to the game and it resumes. After Escape has closed
  // everything, the next key event, such as its release, gets here unless a script opened a menu
  // meanwhile.
  ui.Key_SetCatcher(ui.Key_GetCatcher() & ~CATCHER_MENUS);
  ui.Key_ClearStates();
  ui.Cvar_Set("cl_paused", "0");
}

// Movement arrives as a difference and is added to the cursor, which is held within the virtual
// screen, edges included. With a width of 640, moving 20 right from 630 stops at 640.
void _UI_MouseEvent(int dx, int dy) {
  if (!started) return;
  displayContextDef_t& dc = uiInfo.uiDC;
  dc.cursorx += dx;
  if (dc.cursorx < 0) dc.cursorx = 0;
  else if (dc.cursorx > SCREEN_WIDTH) dc.cursorx = SCREEN_WIDTH;
  dc.cursory += dy;
  if (dc.cursory < 0) dc.cursory = 0;
  else if (dc.cursory > SCREEN_HEIGHT) dc.cursory = SCREEN_HEIGHT;
  if (menuCount > 0) Display_MouseMove(nullptr, dc.cursorx, dc.cursory);
}

int _UI_IsFullscreen() { return Menus_AnyFullScreenVisible(); }

void UI_DrawConnect(const char*, const char*) {
  if (!started) return;
  UI_DrawHandlePic(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, uis.unknownMapShader);
}

// The text is kept even before start-up, but the screen is redrawn only once the engine table is
// filled in. A null string counts as an empty one.
void UI_UpdateConnectionString(const char* string) {
  Y_strncpyz(connectionDialogString, string ? string : "", sizeof(connectionDialogString));
  if (started) ui.UpdateScreen();
}

void UI_UpdateConnectionMessageString(const char* string) {
  Y_strncpyz(connectionMessageString, string ? string : "", sizeof(connectionMessageString));
  // Only the first line is kept: "Loading\nmap" becomes "Loading".
  if (char* newline = std::strchr(connectionMessageString, '\n')) *newline = 0;
  if (started) ui.UpdateScreen();
}
