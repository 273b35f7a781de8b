// The engine started once for a benchmark program: variables, zone, a file system over a
// temporary base holding the room level under the given name, the loopback queues and the
// server, with the test game module found through the CD root.
#pragma once

#include <string>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/sv_local.h"
#include "support/console_state.h"
#include "support/level_builder.h"
#include "support/temp_tree.h"

// Returns the base tree, for a program that needs more files in it.
inline const TempTree& StartBenchEngine(const char* levelName) {
  Sys_CaptureOutput(true);
  ResetConsoleState();
  static TempTree tree;
  tree.Write(std::string("base/maps/") + levelName + ".bsp", RoomLevel().Bytes());
  const std::string root = tree.Root();
  Cvar_Set("fs_basepath", root.c_str());
  Cvar_Set("fs_homepath", root.c_str());
  Cvar_Set("fs_cdpath", HALVEX_GAME_MODULE_DIR);
  Cvar_Set("fs_game", "");
  FS_Startup("base");
  Cvar_Set("fs_game", "full");
  com_sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
  cl_paused = Cvar_Get("cl_paused", "0", CVAR_ROM);
  sv_paused = Cvar_Get("sv_paused", "0", CVAR_ROM);
  com_version = Cvar_Get("version", HALVEX_VERSION, CVAR_ROM | CVAR_SERVERINFO);
  Netchan_Init(0x2345);
  SV_Init();
  Sys_TakeCapturedOutput();
  return tree;
}
