// Start-up, the frame loop, the command line, configuration writing and quit. Leans on
// the command buffer, variables, file system and error handling of the rest of the core.
#include <algorithm>
#include <cmath>

#include "client/client.h"
#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "core/net.h"
#include "core/stringed.h"
#include "platform/platform.h"
#include "server/server.h"

int com_frameTime;
int com_frameMsec;
int com_frameNumber;
bool com_fullyInitialized;

int time_game;
int time_frontend;
int time_backend;
int timeInPVSCheck;
int timeInTrace;
int c_traces;
int c_brush_traces;
int c_patch_traces;
int c_pointcontents;

cvar_t* com_homepath;
cvar_t* com_maxfps;
cvar_t* com_developer;
cvar_t* com_logfile;
cvar_t* com_speedslog;
cvar_t* com_timescale;
cvar_t* com_fixedtime;
cvar_t* com_showtrace;
cvar_t* com_viewlog;
cvar_t* com_speeds;
cvar_t* cl_paused;
cvar_t* sv_paused;
cvar_t* com_sv_running;
cvar_t* com_cl_running;
cvar_t* com_skippingcin;
cvar_t* com_buildScript;
cvar_t* com_bootlogo;
cvar_t* com_version;

static int lastTime;
static float corg[3];
static float cangles[3];
static fileHandle_t speedslog;
static bool bComma;

static char* com_consoleLines[MAX_CONSOLE_LINES];
static int com_numConsoleLines;

static const char* const USER_CONFIG = "halvex_sp.cfg";
// The player's configuration was there at start but could not be read: the automatic
// writes leave it alone, so that a file the engine could not read is never replaced by one
// that lost its settings.
static bool com_userConfigHeld;

// ---- the command line ------------------------------------------------------------------

void Com_ParseCommandLine(char* commandLine) {
  static char empty[1];
  if (!commandLine) {
    empty[0] = 0;
    commandLine = empty;
  }
  bool inq = false;
  com_consoleLines[0] = commandLine;
  com_numConsoleLines = 1;
  for (; *commandLine; commandLine++) {
    if (*commandLine == '"') {
      inq = !inq;
    }
    // A line break always ends a line, even inside quotes: the tokenizer would stop there.
    if ((*commandLine == '+' && !inq) || *commandLine == '\n' || *commandLine == '\r') {
      if (com_numConsoleLines == MAX_CONSOLE_LINES) {
        return;
      }
      com_consoleLines[com_numConsoleLines] = commandLine + 1;
      com_numConsoleLines++;
      *commandLine = 0;
    }
  }
}

int Com_NumConsoleLines() { return com_numConsoleLines; }

const char* Com_ConsoleLine(int index) {
  if (index < 0 || index >= com_numConsoleLines) {
    return "";
  }
  return com_consoleLines[index];
}

void Com_StartupVariable(const char* match) {
  for (int i = 0; i < com_numConsoleLines; i++) {
    Cmd_TokenizeString(com_consoleLines[i]);
    if (strcmp(Cmd_Argv(0), "set")) {
      continue;
    }
    const char* name = Cmd_Argv(1);
    if (!name[0] || (match && strcmp(name, match))) {
      continue;
    }
    if (static_cast<unsigned>(Cvar_Flags(name)) & CVAR_NONEXISTENT) {
      Cvar_Get(name, Cmd_Argv(2), CVAR_USER_CREATED);
    } else {
      Cvar_Set2(name, Cmd_Argv(2), qfalse);
    }
  }
}

bool Com_SafeMode() {
  for (int i = 0; i < com_numConsoleLines; i++) {
    Cmd_TokenizeString(com_consoleLines[i]);
    if (!Y_stricmp(Cmd_Argv(0), "safe") || !Y_stricmp(Cmd_Argv(0), "cvar_restart")) {
      com_consoleLines[i][0] = 0;
      return true;
    }
  }
  return false;
}

bool Com_AddStartupCommands() {
  bool added = false;
  for (int i = 0; i < com_numConsoleLines; i++) {
    if (!com_consoleLines[i] || !com_consoleLines[i][0]) {
      continue;
    }
    if (Y_stricmpn(com_consoleLines[i], "set", 3)) {
      added = true;
    }
    Cbuf_AddText(com_consoleLines[i]);
    Cbuf_AddText("\n");
  }
  return added;
}

void Com_QueueStartupCommands() {
  if (!Com_AddStartupCommands() && com_bootlogo && com_bootlogo->integer) {
    Cbuf_AddText("cinematic openinglogos\n");
  }
}

// ---- start-up ------------------------------------------------------------------------------

static const char* Com_ErrorLevelName(int level) {
  switch (level) {
    case ERR_DROP:
      return "DROPPED";
    case ERR_DISCONNECT:
      return "DISCONNECTED";
    default:
      return "UNKNOWN";
  }
}

// The compiler's date pads one-digit days with a blank ("Dec  1 2026"); show "Dec 1 2026".
static const char* Com_BuildDate() {
  static char date[16];
  const char* src = __DATE__;
  int n = 0;
  for (int i = 0; src[i] && n < static_cast<int>(sizeof(date)) - 1; i++) {
    if (src[i] == ' ' && src[i + 1] == ' ') {
      continue;
    }
    date[n++] = src[i];
  }
  date[n] = 0;
  return date;
}

static void Com_ExecUserConfig() {
  const execFileResult_t ran = Cmd_ExecFile(USER_CONFIG, false);
  // An unreadable file looks like none to the search: the place below home tells them apart.
  com_userConfigHeld = ran == EXEC_FILE_REFUSED ||
                       (ran == EXEC_FILE_MISSING && FS_HomeFileExists(USER_CONFIG));
  if (com_userConfigHeld) {
    Com_Printf("^1%s could not be read: it is kept as it is, and this run's settings are not "
               "written to it (\"writeconfig <name>\" writes them to another file)\n",
               USER_CONFIG);
  }
}

void Com_Init(char* commandLine) {
  Com_Printf("%s %s %s\n", HALVEX_VERSION, Sys_PlatformName(), Com_BuildDate());

  try {
    Cvar_Init();
    Com_ParseCommandLine(commandLine);
    Cbuf_Init();
    Com_InitZoneMemory();
    Cmd_Init();

    // Start-up variables first, so that the configuration files see them.
    Com_StartupVariable(nullptr);

    CL_InitKeyCommands();

    com_homepath = Cvar_Get("com_homepath", "", CVAR_INIT);

    FS_InitFilesystem();

    Cbuf_ExecuteText(EXEC_NOW, "exec default.cfg\n");
    Cbuf_Execute();
    if (!Com_SafeMode()) {
      Com_ExecUserConfig();
      Cbuf_Execute();
      Cbuf_ExecuteText(EXEC_NOW, "exec autoexec_sp.cfg\n");
      Cbuf_Execute();
    }

    // The command line overrides the configuration files.
    Com_StartupVariable(nullptr);

    Hunk_Clear();

    // Reading the configuration files must not by itself cause them to be written again.
    cvar_modifiedFlags &= ~CVAR_ARCHIVE;

    Cmd_AddCommand("quit", Com_Quit_f);
    Cmd_AddCommand("writeconfig", Com_WriteConfig_f);

    com_maxfps = Cvar_Get("com_maxfps", "125", CVAR_ARCHIVE);
    com_developer = Cvar_Get("developer", "0", 0);
    com_logfile = Cvar_Get("logfile", "0", 0);
    com_speedslog = Cvar_Get("speedslog", "0", 0);
    com_timescale = Cvar_Get("timescale", "1", CVAR_CHEAT);
    com_fixedtime = Cvar_Get("fixedtime", "0", CVAR_CHEAT);
    com_showtrace = Cvar_Get("com_showtrace", "0", CVAR_CHEAT);
    com_viewlog = Cvar_Get("viewlog", "0", 0);
    com_speeds = Cvar_Get("com_speeds", "0", 0);
    cl_paused = Cvar_Get("cl_paused", "0", CVAR_ROM);
    sv_paused = Cvar_Get("sv_paused", "0", CVAR_ROM);
    com_sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
    com_cl_running = Cvar_Get("cl_running", "0", CVAR_ROM);
    com_skippingcin = Cvar_Get("skippingCinematic", "0", CVAR_ROM);
    com_buildScript = Cvar_Get("com_buildScript", "0", 0);
    Cvar_Get("com_affinity", "1", CVAR_ARCHIVE);
    com_bootlogo = Cvar_Get("com_bootlogo", "1", CVAR_ARCHIVE);
    // Every value in these ranges means what it did: above 1000 frames a second none waits,
    // below 1 ms a fixed time gives 1 ms, and past 100 a time scale already meets the frame's
    // clamp. The film clock scales the milliseconds too, so the scale is never negative.
    Cvar_CheckRange(com_maxfps, 0, 10000, qtrue);
    Cvar_CheckRange(com_timescale, 0, 100, qfalse);
    Cvar_CheckRange(com_fixedtime, -1000, 1000, qtrue);

    if (com_developer->integer) {
      Cmd_AddCommand("error", Com_Error_f);
      Cmd_AddCommand("crash", Com_Crash_f);
      Cmd_AddCommand("freeze", Com_Freeze_f);
    }

    com_version = Cvar_Get("version",
                           va("%s %s %s", HALVEX_VERSION, Sys_PlatformName(), Com_BuildDate()),
                           CVAR_ROM | CVAR_SERVERINFO);

    SE_Init();

    Com_Printf("Running Vorn Drevant Mode\n");

    Sys_Init();
    Netchan_Init(Com_Milliseconds() & 0xffff);
    SV_Init();
    CL_Init();
    Sys_ShowConsole(com_viewlog->integer, 0);

    com_frameTime = Com_Milliseconds();

    Com_QueueStartupCommands();

    com_fullyInitialized = true;
    Com_Printf("--- Common Initialization Complete ---\n");
  } catch (int level) {
    Com_CatchError(level);
    Sys_Error("Error during initialization %s", Com_ErrorLevelName(level));
  }
}

// ---- the frame -------------------------------------------------------------------------------

int Com_MinFrameMsec() {
  if (com_maxfps && com_maxfps->integer > 0) {
    return 1000 / com_maxfps->integer;
  }
  return 1;
}

int Com_ModifyMsec(int msec, float* fraction) {
  *fraction = 0.0f;
  if (com_fixedtime && com_fixedtime->integer) {
    msec = com_fixedtime->integer;
  } else if (com_timescale && com_timescale->value != 0.0f) {
    float scaled = msec * com_timescale->value;
    float whole = std::floor(scaled);
    // A scale far outside the int range must not overflow the conversion; the clamp
    // below takes over from there.
    if (!(whole < 2147483520.0f)) {
      msec = 0x7fffffff;
    } else if (!(whole > -2147483520.0f)) {
      msec = 0;
    } else {
      msec = static_cast<int>(whole);
      *fraction = scaled - whole;
    }
  }
  if (msec < 1) {
    msec = 1;
    *fraction = 0.0f;
  }
  int clamp = (com_skippingcin && com_skippingcin->integer) ? 500 : 200;
  if (msec > clamp) {
    msec = clamp;
    *fraction = 0.0f;
  }
  return msec;
}

void Com_SetOrgAngles(const float org[3], const float angles[3]) {
  for (int i = 0; i < 3; i++) {
    corg[i] = org[i];
    cangles[i] = angles[i];
  }
}

static void Com_WriteSpeedsLog(const int values[10]) {
  if (!speedslog) {
    // A log that cannot be opened is said once and tried again when "speedslog" is set anew,
    // not on every frame.
    static int failedAt = -1;
    if (com_speedslog->modificationCount == failedAt) return;
    speedslog = FS_FOpenFileWrite("speeds.log");
    if (!speedslog) {
      failedAt = com_speedslog->modificationCount;
      Com_Printf("^3WARNING: speeds.log could not be opened for writing\n");
      return;
    }
    FS_Printf(speedslog, "data={\n");
    bComma = false;
    if (com_speedslog->integer > 1) {
      FS_ForceFlush(speedslog);
    }
  }
  if (bComma) {
    FS_Printf(speedslog, ",\n");
    bComma = false;
  }
  char text[4096];
  snprintf(text, sizeof(text), "%8.4f,%8.4f,%8.4f,%8.4f,%8.4f,%8.4f,", corg[0], corg[1], corg[2],
           cangles[0], cangles[1], cangles[2]);
  FS_Printf(speedslog, "{%s", text);
  snprintf(text, sizeof(text), "%i,%3i,%3i,%3i,%3i,%3i,%3i,%3i,%3i,%3i}", values[0], values[1],
           values[2], values[3], values[4], values[5], values[6], values[7], values[8], values[9]);
  FS_Printf(speedslog, "%s", text);
  bComma = true;
}

static void Com_SpeedsReport(int t0, int t1, int t2, int t3, int t4) {
  int all = Sys_MsecBetween(t1, t4);
  int sv = Sys_MsecBetween(t1, t2) - time_game;
  int ev = Sys_MsecBetween(t0, t1) + Sys_MsecBetween(t2, t3);
  int cl = Sys_MsecBetween(t3, t4) - (time_frontend + time_backend);
  int values[10] = {com_frameNumber, all,         sv,           ev,           cl,
                    time_game,       timeInTrace, timeInPVSCheck, time_frontend, time_backend};
  Com_Printf("fr:%i all:%3i sv:%3i ev:%3i cl:%3i gm:%3i tr:%3i pvs:%3i rf:%3i bk:%3i\n", values[0],
             values[1], values[2], values[3], values[4], values[5], values[6], values[7], values[8],
             values[9]);
  if (com_speedslog && com_speedslog->integer) {
    Com_WriteSpeedsLog(values);
  }
}

// Writes the player's configuration when anything archived changed since the last write.
static void Com_WriteChangedConfig() {
  if (!com_fullyInitialized || !(cvar_modifiedFlags & CVAR_ARCHIVE)) return;
  cvar_modifiedFlags &= ~CVAR_ARCHIVE;
  if (!com_userConfigHeld) Com_WriteConfigToFile(USER_CONFIG);
}

void Com_Frame() {
  try {
    Com_WriteChangedConfig();

    if (com_viewlog->modified) {
      Sys_ShowConsole(com_viewlog->integer, 0);
      com_viewlog->modified = qfalse;
    }

    int t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
    if (com_speeds->integer) {
      t0 = Sys_Milliseconds();
    }

    // The wait keeps delivering events instead of sleeping, so input is never held back.
    int minMsec = Com_MinFrameMsec();
    int msec;
    do {
      com_frameTime = Com_EventLoop();
      msec = Sys_MsecBetween(lastTime, com_frameTime);
      if (msec < 0) {
        lastTime = com_frameTime;  // the clock went back
        msec = 0;
      }
    } while (msec < minMsec);

    Cbuf_Execute();

    lastTime = com_frameTime;
    com_frameMsec = msec;

    float fraction;
    msec = Com_ModifyMsec(msec, &fraction);

    if (com_speeds->integer) {
      t1 = Sys_Milliseconds();
    }
    SV_Frame(msec, fraction);
    if (com_speeds->integer) {
      t2 = Sys_Milliseconds();
    }

    // Events and commands that arrived during the server frame reach the client frame.
    Com_EventLoop();
    Cbuf_Execute();
    if (com_speeds->integer) {
      t3 = Sys_Milliseconds();
    }

    CL_Frame(msec, fraction);

    if (com_speeds->integer) {
      t4 = Sys_Milliseconds();
      if (com_speeds->integer) {
        Com_SpeedsReport(t0, t1, t2, t3, t4);
      }
      timeInPVSCheck = 0;
      timeInTrace = 0;
    }

    if (com_showtrace->integer) {
      Com_Printf("%4i traces  (%ib %ip) %4i points\n", c_traces, c_brush_traces, c_patch_traces,
                 c_pointcontents);
      c_traces = 0;
      c_brush_traces = 0;
      c_patch_traces = 0;
      c_pointcontents = 0;
    }

    com_frameNumber++;
  } catch (int level) {
    Com_CatchError(level);
    Com_Printf("%s\n", Com_ErrorLevelName(level));
  }
}

// ---- configuration and the core's commands -------------------------------------------------

void Com_WriteConfigToFile(const char* filename) {
  // The player's settings are replaced only by a whole new file, never by what a full disk
  // let through.
  fileHandle_t f = FS_FOpenFileReplace(filename);
  if (!f) {
    Com_Printf("Couldn't write %s.\n", filename);
    return;
  }
  FS_Printf(f, "// generated by Halvex SP, do not modify\n");
  Key_WriteBindings(f);
  Cvar_WriteVariables(f);
  if (!FS_FCloseFileReplace(f, filename)) Com_Printf("Couldn't write %s.\n", filename);
}

void Com_WriteConfig_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("Usage: writeconfig <filename>\n");
    return;
  }
  char filename[MAX_QPATH];
  if (!Cmd_ConfigFileName(Cmd_Argv(1), filename, sizeof(filename))) {
    Com_Printf("Couldn't write %s.\n", Cmd_Argv(1));
    return;
  }
  if (Y_stricmp(COM_GetExtension(filename), "cfg")) {
    Com_Printf("Com_WriteConfig_f: Only the \".cfg\" extension is supported by this command!\n");
    return;
  }
  Com_Printf("Writing %s.\n", filename);
  Com_WriteConfigToFile(filename);
}

void Com_Freeze_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("freeze <seconds>\n");
    return;
  }
  // The program answers nothing while frozen, not even quit: a minute at most, and no time
  // at all for what is not a number.
  const double asked = atof(Cmd_Argv(1));
  const double s = asked > 0 ? std::min(asked, 60.0) : 0.0;
  const int start = Com_Milliseconds();
  while (static_cast<unsigned>(Sys_MsecBetween(start, Com_Milliseconds())) * 0.001 <= s) {
  }
}

void Com_Quit_f() {
  if (!com_errorEntered) {
    // What the frame of the quit changed would otherwise wait for a frame that never comes.
    Com_WriteChangedConfig();
    SV_Shutdown("Server quit\n");
    CL_Shutdown();
    Com_Shutdown();
    FS_Shutdown();
  }
  Sys_Quit();
}

void Com_Shutdown() {
  CM_ClearMap();
  Com_ClosePrintFiles();
  if (speedslog) {
    FS_Printf(speedslog, "\n};");
    FS_FCloseFile(speedslog);
    speedslog = 0;
  }
  SE_ShutDown();
  Netchan_Shutdown();
}
