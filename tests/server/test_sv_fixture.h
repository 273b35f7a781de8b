// Shared fixture of the server tests: the collision fixture's base directory and clean
// engine state, the level record and sector tree cleared, the renderer table emptied, and
// an entity array of the module's shape behind a stand-in export table.
#pragma once

#include "client/client.h"
#include "server/sv_local.h"
#include "test_cm_fixture.h"

// A module's record is longer than the engine's prefix; the padding makes a wrong stride show.
struct FakeEntity {
  gentity_t g;
  int moduleOwn[5];
};

class SvTest : public CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    ResetServer();
  }
  void TearDown() override {
    ResetServer();
    CmTest::TearDown();
  }

  void ResetServer() {
    if (ge == &fakeExport) ge = nullptr;
    memset(&sv, 0, sizeof(sv));
    sv.subBSPIndex = -1;
    memset(sv_worldSectors, 0, sizeof(sv_worldSectors));
    sv_numworldSectors = 0;
    re = rendererExport_t{};
  }

  // Loads the world map, builds the sector tree and puts count fake entities behind ge.
  void StartWorld(const std::string& name, const LevelBuilder& level, int count = 64) {
    LoadWorld(name, level);
    SV_ClearWorld();
    UseFakeEntities(count);
  }

  void UseFakeEntities(int count) {
    memset(entities, 0, sizeof(entities));
    for (int i = 0; i < MAX_GENTITIES; i++) entities[i].g.s.number = i;
    fakeExport = gameexport_t{};
    fakeExport.apiVersion = GAME_API_VERSION;
    fakeExport.entities = &entities[0].g;
    fakeExport.entitySize = sizeof(FakeEntity);
    fakeExport.numEntities = count;
    ge = &fakeExport;
  }

  static gentity_t* Ent(int n) { return &entities[n].g; }

  // An in-use entity with a cube of the given half size around origin, linked.
  static gentity_t* Box(int n, float x, float y, float z, float half, int contents = 1) {
    gentity_t* e = Ent(n);
    e->inuse = 1;
    e->contents = contents;
    VectorSet(e->mins, -half, -half, -half);
    VectorSet(e->maxs, half, half, half);
    VectorSet(e->currentOrigin, x, y, z);
    VectorCopy(e->currentOrigin, e->s.origin);
    SV_LinkEntity(e);
    return e;
  }

  static void Developer(bool on) {
    com_developer = Cvar_Get("developer", "0", 0);
    Cvar_Set("developer", on ? "1" : "0");
  }

  inline static FakeEntity entities[MAX_GENTITIES];
  gameexport_t fakeExport{};
};

// A world whose model 0 has these bounds: one split at z = 0 with a solid leaf below (no
// brushes) and an open leaf (cluster 0, area 0) above.
inline LevelBuilder BoundsLevel(LevelVec mins, LevelVec maxs) {
  LevelBuilder b;
  b.AddShader("textures/test/solid", 0, 1);
  const int split = b.AddPlane(0, 0, 1, 0);
  b.AddNode(split, LevelBuilder::Leaf(1), LevelBuilder::Leaf(0));
  b.AddLeaf(-1, -1, {});
  b.AddLeaf(0, 0, {});
  b.AddModel(mins, maxs, 0, 0);
  return b;
}

// A strip of open leafs along x, leaf k covering x in [100k, 100(k+1)) (the first and the
// last reach on to infinity), with the given clusters and areas.
inline LevelBuilder StripLevel(const std::vector<int>& clusters, const std::vector<int>& areas) {
  LevelBuilder b;
  b.AddShader("textures/test/solid", 0, 1);
  const int n = static_cast<int>(clusters.size());
  for (int k = 0; k + 1 < n; k++) b.AddPlane(1, 0, 0, 100.0f * (k + 1));
  for (int k = 0; k + 1 < n; k++)
    b.AddNode(k, k + 2 < n ? k + 1 : LevelBuilder::Leaf(n - 1), LevelBuilder::Leaf(k));
  for (int k = 0; k < n; k++) b.AddLeaf(clusters[k], areas[k], {});
  b.AddModel({0, -512, -512}, {100.0f * n, 512, 512}, 0, 0);
  return b;
}

// ---- the built test modules ----------------------------------------------------------------------

#include <dlfcn.h>

// The directory holding <variant>/vdgameppc.so for the variants full, version7,
// nogetgameapi and novmmain.
inline std::string GameModuleRoot() { return HALVEX_GAME_MODULE_DIR; }
inline std::string GameModulePath(const std::string& variant) {
  return GameModuleRoot() + "/" + variant + "/vdgameppc.so";
}

// Whether the module at this path is loaded in the process now.
inline bool GameModuleLoaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// The call log of the loaded module at this path, or "<not loaded>".
inline std::string GameModuleCallLog(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return "<not loaded>";
  auto fn = reinterpret_cast<const char* (*)()>(dlsym(h, "GameTest_CallLog"));
  std::string log = fn ? fn() : "<no log>";
  dlclose(h);
  return log;
}
