// Starting the engine's file system for a test over roots inside a temporary tree.
#include "support/test_fs.h"

#include <string>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"

void StartTestFileSystem(const TempTree& tree, const char* baseRoot, const char* homeRoot) {
  tree.Mkdir(std::string(baseRoot) + "/base");
  tree.Mkdir(homeRoot);
  Cvar_Set("fs_basepath", tree.Path(baseRoot).c_str());
  Cvar_Set("fs_homepath", tree.Path(homeRoot).c_str());
  Cvar_Set("fs_cdpath", "");
  Cvar_Set("fs_game", "");
  Cvar_Set("fs_basegame", "");
  FS_Startup("base");
  Sys_TakeCapturedOutput();
}
