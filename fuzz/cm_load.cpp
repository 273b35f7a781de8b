// Fuzz target: a hostile level image is read into the world clip map as the map loader does,
// and a loaded one is then walked by point, box and area queries and traces; the same image
// is then read into a sub-map slot, whose models are traced through their own lists.
#include <cstdint>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/collision/cm_local.h"
#include "support/console_state.h"

namespace {

void Exercise() {
  CM_InitBoxHull();
  CM_FloodAreaConnections(&cmg);
  CM_CleanLeafCache();

  // A small level may name 262,144 clusters, each row as many bytes long: the rows at both ends,
  // the ones out of range and an even spread between them are read whole, which finds a row
  // that leaves the data without a walk of 68 billion bytes.
  volatile unsigned sink = 0;
  auto walkRow = [&](int cluster) {
    const byte* row = CM_ClusterPVS(cluster);
    for (int i = 0; i < cmg.clusterBytes; i++) sink = sink + row[i];
  };
  const int step = cmg.numClusters / 12 + 1;
  walkRow(-1);
  for (int c = 0; c < cmg.numClusters; c += step) walkRow(c);
  walkRow(cmg.numClusters - 1);
  walkRow(cmg.numClusters);
  byte areabits[MAX_MAP_AREA_BYTES] = {};
  for (int a = -1; a < cmg.numAreas; a++) sink = sink + CM_WriteAreaBits(areabits, a);

  const vec3_t points[] = {{0, 0, 0}, {100, -50, 20}, {-300, 200, 64}, {1e6f, 0, -1e6f}};
  const vec3_t mins = {-16, -16, -24}, maxs = {16, 16, 32};
  int leafs[64];
  for (const auto& p : points) {
    sink = sink + CM_PointContents(p, 0);
    vec3_t bmin, bmax;
    VectorAdd(p, mins, bmin);
    VectorAdd(p, maxs, bmax);
    sink = sink + CM_BoxLeafnums(bmin, bmax, leafs, 64, nullptr);
    byte snap[MAX_MAP_AREA_BYTES];
    CM_SnapPVS(p, snap);
  }
  trace_t tr;
  for (int model = 0; model < cmg.numSubModels && model < 8; model++) {
    for (const auto& p : points) {
      CM_BoxTrace(&tr, p, points[1], nullptr, nullptr, model, -1);
      CM_BoxTrace(&tr, p, points[2], mins, maxs, model, -1);
      CM_BoxTrace(&tr, p, p, mins, maxs, model, -1);
    }
    sink = sink + CM_ModelContents(model, -1);
  }
  CM_TempBoxModel(mins, maxs);
  CM_BoxTrace(&tr, points[0], points[2], mins, maxs, BOX_MODEL_HANDLE, -1);
}

// The image again as the first sub-map, with the slot bookkeeping the loader keeps.
void ExerciseAsSubMap(const uint8_t* data, size_t size) {
  SubBSP[0] = clipMap_t{};
  CM_LoadLumps(SubBSP[0], data, static_cast<int>(size), "maps/fuzz_sub.bsp");
  NumSubBSP = 1;
  TotalSubModels += SubBSP[0].numSubModels;
  const vec3_t start = {-300, 200, 64}, end = {100, -50, 20};
  const vec3_t mins = {-16, -16, -24}, maxs = {16, 16, 32};
  trace_t tr;
  for (int h = cmg.numSubModels; h < TotalSubModels && h < cmg.numSubModels + 8; h++) {
    if (h == BOX_MODEL_HANDLE) continue;
    CM_BoxTrace(&tr, start, end, nullptr, nullptr, h, -1);
    CM_BoxTrace(&tr, start, end, mins, maxs, h, -1);
    volatile int contents = CM_ModelContents(h, -1) + CM_PointContents(start, h);
    (void)contents;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  StartQuietConsoleOnce();
  // The instrumented plane searches run about a hundred times slower than the program's, and
  // the image is loaded twice: a 256th of the level's cap keeps one input within a fraction of
  // a second and reaches the cap's drop far more often.
  cm_maxPatchPlaneTests = int64_t(1) << 20;
  CM_ClearMap();
  Z_TagFree(TAG_BSP);
  try {
    CM_LoadLumps(cmg, data, static_cast<int>(size), "maps/fuzz.bsp");
    Exercise();
    ExerciseAsSubMap(data, size);
  } catch (int) {
    // A drop error is the loader's answer to a bad file.
  }
  Com_ResetErrorState();
  CM_ClearMap();
  Sys_TakeCapturedOutput();
  return 0;
}
