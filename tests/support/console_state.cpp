// Starting the variables, the command buffer and the commands afresh between tests, and
// catching what a piece of code prints.
#include "support/console_state.h"

#include <cstring>

#include "client/cl_local.h"
#include "core/common.h"
#include "core/core.h"
#include "core/fs_local.h"
#include "core/net_local.h"
#include "core/stringed.h"
#include "platform/platform.h"
#include "server/collision/cm_local.h"
#include "server/sv_local.h"
#include "sound/snd_local.h"

namespace {

void ForgetKeptVariables() {
  for (cvar_t** kept : {
           // the core's start-up and frame loop
           &com_homepath, &com_maxfps, &com_developer, &com_logfile, &com_speedslog,
           &com_timescale, &com_fixedtime, &com_showtrace, &com_viewlog, &com_speeds,
           &cl_paused, &sv_paused, &com_sv_running, &com_cl_running, &com_skippingcin,
           &com_buildScript, &com_bootlogo, &com_version, &com_validateZone,
           // files, strings and the channel
           &fs_debug, &fs_homepath, &fs_basepath, &fs_basegame, &fs_cdpath, &fs_copyfiles,
           &fs_gamedirvar, &fs_dirbeforepak, &se_language, &se_debug, &sp_leet, &showpackets,
           &showdrop, &net_yport,
           // the collision model and the server
           &cm_noAreas, &cm_noCurves, &cm_playerCurveClip, &r_debugSurfaceUpdate, &sv_fps,
           &sv_timeout, &sv_zombietime, &sv_reconnectlimit, &sv_showloss, &sv_killserver,
           &sv_mapname, &sv_spawntarget, &sv_mapChecksum, &sv_serverid, &sv_testsave,
           &sv_compress_saved_games,
           // the client's, read by every print
           &cl_noprint,
       }) {
    *kept = nullptr;
  }
  S_ForgetVariables();
}

}  // namespace

void ResetConsoleState() {
  if (FS_Initialized()) FS_Shutdown();
  Cbuf_Init();
  Cmd_Clear();
  Cvar_Clear();
  ForgetKeptVariables();
  Cvar_Init();
  Com_InitZoneMemory();  // takes its own variable again
  Cmd_Init();
  Cmd_TokenizeString("");  // no arguments left over from the last test's command
}

void StartQuietConsoleOnce() {
  static const bool done = [] {
    Sys_CaptureOutput(true);
    ResetConsoleState();
    return true;
  }();
  (void)done;
}

void StartClientWithoutUsers() {
  Sys_CaptureOutput(true);
  ResetConsoleState();
  memset(&cls, 0, sizeof(cls));
  com_cl_running = Cvar_Get("cl_running", "0", CVAR_ROM);
  CL_Init();
  Cvar_Set2("cl_running", "0", qtrue);
}

std::string CapturePrints(const std::function<void()>& fn) {
  Sys_CaptureOutput(true);
  fn();
  std::string out = Sys_TakeCapturedOutput();
  Sys_CaptureOutput(false);
  return out;
}

void RunCommandText(const std::string& text) {
  Cbuf_Init();
  Cbuf_AddText(text.c_str());
  for (int calls = 0; calls < 8 && Cbuf_TextSize(); calls++) {
    Cbuf_Execute();
    if (cmd_wait > 2) cmd_wait = 2;
  }
}
