// Com_Printf and Com_DPrintf: the console, the platform's output without colour codes and
// the console log "yconsole.log"; also the game module's camera file. Leans on the file
// system for both files and on the client console.
#include "core/com_print.h"

#include <cstdio>

#include "client/client.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "platform/platform.h"

namespace {

fileHandle_t logfile = 0;
// Only the first open of the log starts it empty; a message printed after Com_Shutdown
// closed it (the file system still runs then) appends instead of wiping the log.
bool logOpenedBefore = false;
// Set while the log is being opened or written: whatever the file system prints meanwhile
// (debug lines, write failures, the handle listing) must not re-enter the log.
bool logBusy = false;

fileHandle_t camerafile = 0;
char camerafileName[MAX_QPATH];
char flushedCamfileName[MAX_QPATH];

struct busyGuard {
  explicit busyGuard(bool& f) : flag(f) { flag = true; }
  ~busyGuard() { flag = false; }
  bool& flag;
};

void LogPrint(const char* msg) {
  if (logBusy) return;
  // A "set logfile" line of the command line creates the variable long before start-up
  // keeps its pointer; the log follows the variable from the moment it exists.
  const cvar_t* lf = com_logfile ? com_logfile : Cvar_FindVar("logfile");
  if (!lf || !lf->integer) return;
  // Messages printed before the file system has started reach the console and the
  // platform's output only; the log opens with the first message after that.
  if (!FS_Initialized()) return;
  busyGuard guard(logBusy);
  if (!logfile) {
    logfile = logOpenedBefore ? FS_FOpenFileAppend("yconsole.log")
                              : FS_FOpenFileWrite("yconsole.log");
    if (!logfile) return;
    logOpenedBefore = true;
    if (lf->integer >= 2) FS_ForceFlush(logfile);
  }
  FS_Write(msg, (int)strlen(msg), logfile);
}

void CamFileName(char* out) {
  snprintf(out, MAX_QPATH, "maps/%s_cam.map", Cvar_VariableString("mapname"));
}

}  // namespace

void Com_Printf(const char* fmt, ...) {
  char msg[MAXPRINTMSG];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof(msg), fmt, ap);
  va_end(ap);

  CL_ConsolePrint(msg);
  Y_StripColor(msg);
  Sys_Print(msg);
  LogPrint(msg);
}

void Com_DPrintf(const char* fmt, ...) {
  // As with the log: a command-line "set developer" line counts before start-up keeps
  // the pointer.
  const cvar_t* dev = com_developer ? com_developer : Cvar_FindVar("developer");
  if (!dev || !dev->integer) return;
  char msg[MAXPRINTMSG];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof(msg), fmt, ap);
  va_end(ap);
  Com_Printf("%s", msg);
}

void Com_WriteCam(const char* text) {
  if (!camerafile) {
    CamFileName(camerafileName);
    camerafile = FS_FOpenFileWrite(camerafileName);
  }
  if (camerafile) FS_Printf(camerafile, "%s", text);
  Com_Printf("%s\n", camerafileName);
}

void Com_FlushCamFile() {
  if (!camerafile) {
    Com_Printf("No cam file available\n");
    return;
  }
  FS_ForceFlush(camerafile);
  FS_FCloseFile(camerafile);
  camerafile = 0;
  CamFileName(flushedCamfileName);
  Com_Printf("flushed all cams to %s\n", flushedCamfileName);
}

void Com_ClosePrintFiles() {
  // A handle can only be closed while the file system still runs; after it has shut
  // down the handles are gone with it.
  if (FS_Initialized()) {
    if (logfile) FS_FCloseFile(logfile);
    if (camerafile) FS_FCloseFile(camerafile);
  }
  logfile = 0;
  camerafile = 0;
}
