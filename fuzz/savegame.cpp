// Fuzz target: a hostile savegame is loaded as "load" loads one (every chunk checked, then
// the engine's chunks read in order) and its comment read as the menus' list does. The bytes
// go through a file below a temporary home directory, since savegames are read by handle.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/cmd.h"
#include "core/com_print.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/sv_local.h"
#include "support/console_state.h"

namespace {

char homeRoot[] = "/tmp/halvex-fuzz-sg-XXXXXX";
std::string savePath;

void RemoveTree() {
  unlink(savePath.c_str());
  rmdir((std::string(homeRoot) + "/base/saves").c_str());
  rmdir((std::string(homeRoot) + "/base").c_str());
  rmdir(homeRoot);
}

void InitOnce() {
  static const bool done = [] {
    if (!mkdtemp(homeRoot)) abort();
    savePath = std::string(homeRoot) + "/base/saves/fuzz.sav";
    atexit(RemoveTree);
    Sys_CaptureOutput(true);
    ResetConsoleState();
    Cvar_Set("fs_basepath", homeRoot);
    Cvar_Set("fs_homepath", homeRoot);
    Cvar_Set("fs_cdpath", "");
    FS_Startup("base");
    FS_CreatePath(savePath.c_str());
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  InitOnce();
  FILE* f = fopen(savePath.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  char comment[SG_COMMENT_SIZE], map[SG_COMMENT_SIZE];
  SG_GetSaveGameComment("fuzz", comment, map);
  try {
    // No level exists below the fuzz root, so a load ends at the map check at the latest.
    SG_ReadSavegame("fuzz");
  } catch (int) {
    // A drop error is the loader's answer to a bad file.
  }
  SG_Shutdown();
  // Every block the reader took, on any path, is given back.
  if (Z_MemSize(TAG_SAVEGAME) != 0 || Z_MemSize(TAG_TEMP_WORKSPACE) != 0) abort();
  Com_ResetErrorState();
  Sys_TakeCapturedOutput();
  return 0;
}
