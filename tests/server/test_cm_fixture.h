// Shared fixture of the collision-model tests: a base directory in a temporary tree that
// level files are written into, the engine's variables and zone started fresh, and the
// collision model cleared before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/collision/cm_local.h"
#include "support/console_state.h"
#include "support/errors.h"
#include "support/level_builder.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"

class CmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_CaptureOutput(true);
    if (FS_Initialized()) FS_Shutdown();
    Com_ResetErrorState();
    ResetCollisionModel();
    ResetConsoleState();
    tree.Mkdir("baseroot/base/maps");
    StartTestFileSystem(tree);
  }
  void TearDown() override {
    ResetCollisionModel();
    if (FS_Initialized()) FS_Shutdown();
    Sys_CaptureOutput(false);
    Com_ResetErrorState();
  }

  // Back to the program-start state.
  static void ResetCollisionModel() {
    CM_DeleteCachedMap(1);
    CM_ClearMap();
    Z_TagFree(TAG_BSP);
    CM_CleanLeafCache();
    cm_lowPhysicalMemory = Sys_LowPhysicalMemory;
    cm_maxPatchPlaneTests = int64_t(1) << 28;
    gbUsingCachedMapDataRightNow = 0;
  }

  // Writes "maps/<name>.bsp" and returns its game path.
  std::string Install(const std::string& name, const std::string& bytes) {
    tree.Write("baseroot/base/maps/" + name + ".bsp", bytes);
    return "maps/" + name + ".bsp";
  }
  void Remove(const std::string& name) {
    std::remove(tree.Path("baseroot/base/maps/" + name + ".bsp").c_str());
  }

  // Installs and loads a world map; returns its checksum.
  int LoadWorld(const std::string& name, const LevelBuilder& level) {
    const std::string path = Install(name, level.Bytes());
    int checksum = 0;
    CM_LoadMap(path.c_str(), 0, &checksum, 0);
    return checksum;
  }

  // The text of the drop error fn raises, or a note that it raised none.
  static std::string DropText(const std::function<void()>& fn) {
    const int level = CatchComError(fn);
    if (level != ERR_DROP) return "<no drop error, level " + std::to_string(level) + ">";
    return com_errorMessage;
  }

  static void SetCvar(const char* name, const char* value) { Cvar_Set2(name, value, qtrue); }

  TempTree tree;
};

inline bool RecordsEmpty(const trace_t& tr) {
  for (const CCollisionRecord& r : tr.collisionRecords)
    if (r.distance != COLLISION_RECORD_EMPTY_DISTANCE || r.entityNumber != -1) return false;
  return true;
}
