// Shared fixture of the ragdoll and IK tests: the humanoid installed, a world of a floor and
// an optional wall answering the skeletal system's traces, a callback object that counts
// what the drive tells it, and bone positions read back from the evaluated skeleton.
#pragma once

#include <string>
#include <vector>

#include "skeletal/t2_ragdoll.h"
#include "test_t2_fixture.h"

// Solid below floorZ and, with a wall, beyond x = wallX.
struct FakeRagWorld {
  float floorZ = 0;
  bool wall = false;
  float wallX = 0;
  int traces = 0;
};
inline FakeRagWorld ragWorld;

inline void FakeRagTrace(trace_t* r, const vec3_t s, const vec3_t mins, const vec3_t maxs, const vec3_t e, int, int,
                         int, int) {
  ragWorld.traces++;
  *r = trace_t{};
  r->fraction = 1;
  VectorCopy(e, r->endpos);
  r->entityNum = ENTITYNUM_NONE;
  // Each solid as (how deep the box is at the start, at the end, the plane's normal).
  struct Solid {
    float depth0, depth1;
    vec3_t normal;
  };
  std::vector<Solid> solids = {{ragWorld.floorZ - (s[2] + mins[2]), ragWorld.floorZ - (e[2] + mins[2]), {0, 0, 1}}};
  if (ragWorld.wall) solids.push_back({s[0] + maxs[0] - ragWorld.wallX, e[0] + maxs[0] - ragWorld.wallX, {-1, 0, 0}});
  for (const Solid& solid : solids) {
    if (solid.depth0 > 0) {
      r->startsolid = 1;
      r->allsolid = solid.depth1 > 0;
      r->fraction = 0;
      VectorCopy(s, r->endpos);
      VectorCopy(solid.normal, r->plane.normal);
      r->entityNum = ENTITYNUM_WORLD;
      return;
    }
    if (solid.depth1 > 0) {
      const float f = solid.depth0 / (solid.depth0 - solid.depth1);
      if (f < r->fraction) {
        r->fraction = f;
        for (int k = 0; k < 3; k++) r->endpos[k] = s[k] + f * (e[k] - s[k]);
        VectorCopy(solid.normal, r->plane.normal);
        r->entityNum = ENTITYNUM_WORLD;
      }
    }
  }
}

class CountingRagParams : public CRagDollUpdateParams {
 public:
  void EffectorCollision(const SRagDollEffectorCollision& data) override {
    collisions++;
    if (data.trace) VectorCopy(data.trace->plane.normal, lastCollisionNormal);
    lastCollisionFraction = data.trace ? data.trace->fraction : -1;
  }
  void RagDollBegin() override {}
  void RagDollSettled() override { settled++; }
  void Collision() override {}
  int collisions = 0;
  int settled = 0;
  float lastCollisionNormal[3] = {0, 0, 0};
  float lastCollisionFraction = -1;
};

class RagdollTest : public T2Test {
 protected:
  void SetUp() override {
    T2Test::SetUp();
    InstallSkeletalFiles(registry, "models/test/ragdoll", RagdollSkeleton().Bytes(), RagdollMesh().Bytes());
    ragWorld = FakeRagWorld{};
    T2_SetWorldTrace(FakeRagTrace);
    T2_SeedRagRandom(1234);
    SetTime(1000);
  }
  void TearDown() override {
    T2_SetWorldTrace(nullptr);
    T2Test::TearDown();
  }

  CTholk2Info_v& Body() {
    CTholk2Info_v& instance = Instance();
    EXPECT_EQ(T2API_InitTholk2Model(instance, "models/test/ragdoll.glm", 0, 0, 0, 0, 0), 0);
    return instance;
  }
  // Start parameters of a body standing with its origin at (0, 0, z).
  static CRagDollParams Start(int phase, float z = 24) {
    CRagDollParams p{};
    VectorSet(p.position, 0, 0, z);
    VectorSet(p.scale, 1, 1, 1);
    p.entityNumber = 5;
    p.startFrame = 0;
    p.endFrame = 2;
    p.phase = phase;
    return p;
  }
  static void Frame(CountingRagParams& params, float z = 24) {
    VectorSet(params.position, 0, 0, z);
    VectorSet(params.scale, 1, 1, 1);
    params.entityNumber = 5;
    params.settleFrame = 1;
  }
  static boneInfo_t* Entry(CTholk2Info& model, const char* bone) {
    const int i = T2_Find_Bone(&model, model.boneList, bone);
    return i >= 0 ? &model.boneList[i] : nullptr;
  }
  // Where the named bone stands now for an entity at the origin and angles given.
  static void BonePosition(CTholk2Info_v& instance, const char* bone, const vec3_t position, vec3_t out,
                           const vec3_t angles = vec3_origin) {
    T2_GenerateWorldMatrix(angles, position);
    T2_ConstructTholkSkeleton(instance, T2API_GetTime(0), false, nullptr);
    CTholk2Info& model = instance[0];
    int number = -1;
    for (int b = 0; b < model.skeletonHeader->boneCount && number < 0; b++)
      if (!Y_stricmp(MDXA_Bone(model.skeletonHeader, b)->name, bone)) number = b;
    mdxaBone_t m;
    const mdxaBone_t *pose, *inverse;
    T2_GetBoneMatrixLow(model, number, nullptr, m, pose, inverse);
    for (int k = 0; k < 3; k++) out[k] = m.matrix[k][3];
  }
  static void SetVar(const char* name, const char* value) {
    Cvar_Get(name, value, 0);
    Cvar_Set(name, value);
  }
};
