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
// The "logfile" change count at which a write to the log failed: the log stays closed until
// the variable is set again, rather than failing once more on every message.
int logFailedAt = -1;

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
  const int len = (int)strlen(msg);
  if (!len) return;
  busyGuard guard(logBusy);
  // A new log replaces the last one only once its first line is on the disk: a full disk
  // keeps the old log rather than leaving an empty one.
  bool fresh = false;
  if (!logfile) {
    if (lf->modificationCount == logFailedAt) return;
    fresh = !logOpenedBefore;
    logfile = fresh ? FS_FOpenFileReplace("yconsole.log") : FS_FOpenFileAppend("yconsole.log");
    if (!logfile) {
      logFailedAt = lf->modificationCount;
      Com_Printf("^3WARNING: yconsole.log could not be opened for writing, nothing is logged\n");
      return;
    }
    // Every message goes to the disk whole as it is printed, so a full disk cuts the log
    // after a whole line, and a crash loses none.
    FS_ForceFlush(logfile);
  }
  const bool written = FS_Write(msg, len, logfile) == len;
  if (written && (!fresh || FS_FCommitFileReplace(logfile))) {
    logOpenedBefore = true;
    return;
  }
  const fileHandle_t f = logfile;
  logfile = 0;
  if (!written) FS_FCloseFile(f);  // a failed commit has closed it already
  logFailedAt = lf->modificationCount;
  Com_Printf(fresh ? "^3WARNING: yconsole.log could not be written, nothing is logged\n"
                   : "^3WARNING: yconsole.log could not be written, the log stops here\n");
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
  const bool whole = FS_FCloseFile(camerafile);
  camerafile = 0;
  CamFileName(flushedCamfileName);
  if (!whole) Com_Printf("^3WARNING: %s could not be written whole\n", flushedCamfileName);
  Com_Printf("flushed all cams to %s\n", flushedCamfileName);
}

void Com_ClosePrintFiles() {
  // A handle can only be closed while the file system still runs; after it has shut
  // down the handles are gone with it.
  const fileHandle_t log = logfile;
  const fileHandle_t cam = camerafile;
  logfile = 0;
  camerafile = 0;
  if (FS_Initialized()) {
    // A close that fails is said on the console, not in the log.
    if (log && !FS_FCloseFile(log)) {
      const cvar_t* lf = com_logfile ? com_logfile : Cvar_FindVar("logfile");
      if (lf) logFailedAt = lf->modificationCount;
      Com_Printf("^3WARNING: yconsole.log could not be written whole\n");
    }
    if (cam) FS_FCloseFile(cam);
  }
}

void Com_ResetLogState() {
  Com_ClosePrintFiles();
  logOpenedBefore = false;
  logFailedAt = -1;
}
