// Com_Error with its burst rule and recursion guard, the clean-up after a caught drop or
// disconnect, and the developer commands "error" and "crash". Leans on the platform's
// clock and exit, the server, the client and the savegame system.
#include <cstdio>
#include <cstdlib>

#include "client/client.h"
#include "core/cmd.h"
#include "core/com_print.h"
#include "core/common.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/server.h"

qboolean com_errorEntered = qfalse;
char com_errorMessage[MAXPRINTMSG];

namespace {

int lastErrorTime = 0;
int errorCount = 0;

constexpr int ERROR_BURST_MSEC = 100;
constexpr int ERROR_BURST_LIMIT = 3;

}  // namespace

void Com_Error(int code, const char* fmt, ...) {
  if (com_errorEntered) Sys_Error("recursive error after: %s", com_errorMessage);
  com_errorEntered = qtrue;

  // A command-line "set" line makes the variable before start-up keeps its pointer.
  const cvar_t* buildScript = com_buildScript ? com_buildScript : Cvar_FindVar("com_buildScript");
  if (buildScript && buildScript->integer) code = ERR_FATAL;

  const int currentTime = Sys_Milliseconds();
  const int since = Sys_MsecBetween(lastErrorTime, currentTime);
  if (since >= 0 && since < ERROR_BURST_MSEC) {
    if (++errorCount > ERROR_BURST_LIMIT) code = ERR_FATAL;
  } else {
    errorCount = 0;
  }
  lastErrorTime = currentTime;

  va_list ap;
  va_start(ap, fmt);
  vsnprintf(com_errorMessage, sizeof(com_errorMessage), fmt, ap);
  va_end(ap);

  if (code == ERR_DISCONNECT) {
    SG_Shutdown();
    throw (int)ERR_DISCONNECT;
  }

  Cvar_Get("com_errorMessage", "", CVAR_ROM);
  Cvar_Set("com_errorMessage", com_errorMessage);
  SG_Shutdown();

  if (code == ERR_DROP) throw (int)ERR_DROP;

  char finalMsg[MAXPRINTMSG + 32];
  snprintf(finalMsg, sizeof(finalMsg), "Server fatal crashed: %s\n", com_errorMessage);
  SV_Shutdown(finalMsg);
  CL_Shutdown();
  Com_Shutdown();
  // As "quit" does: the archives' descriptors go back, which the end of the process may want
  // when an error of their want brought it there.
  FS_Shutdown();
  Sys_Error("%s", com_errorMessage);
}

void Com_CatchError(int code) {
  if (code == ERR_DISCONNECT) {
    SV_Shutdown("Server disconnected");
    CL_Disconnect();
    CL_FlushMemory();
    com_errorEntered = qfalse;
  } else if (code == ERR_DROP) {
    SG_WipeSavegame("current");
    Com_Printf("********************\nERROR: %s\n********************\n", com_errorMessage);
    char finalMsg[MAXPRINTMSG + 32];
    snprintf(finalMsg, sizeof(finalMsg), "Server crashed: %s\n", com_errorMessage);
    SV_Shutdown(finalMsg);
    CL_Disconnect();
    CL_FlushMemory();
    com_errorEntered = qfalse;
  }
}

void Com_ResetErrorState() {
  com_errorEntered = qfalse;
  errorCount = 0;
  lastErrorTime = 0;
}

void Com_Error_f() {
  if (Cmd_Argc() > 1) Com_Error(ERR_DROP, "Testing drop error");
  Com_Error(ERR_FATAL, "Testing fatal error");
}

void Com_Crash_f() {
  // Ends the process on the spot: no shutdown, no message.
  abort();
}
