// The ragdoll solver's steps on small chains: the physics step of an effector, joint limits
// and their widening, the step size, the direction cap, wall reports, and skeletons larger
// than the solver's tables.
#include <algorithm>
#include <cmath>

#include "test_t2_ragdoll_fixture.h"

namespace {

class RagSolverTest : public RagdollTest {
 protected:
  // The chain fixture ("model_root", "mid" at 10, "tip" at 20 along the files' +x) with "mid"
  // a joint of the given flags and limits and "tip" its effector, gathered into the tables.
  CTholk2Info& Chain(int jointFlags, float limit) {
    CTholk2Info_v& instance = ChainInstance();
    chain = &instance;
    CTholk2Info& model = instance[0];
    T2_ConstructTholkSkeleton(instance, 1000, false, nullptr);
    const vec3_t lo = {-limit, -limit, -limit}, hi = {limit, limit, limit};
    EXPECT_GE(T2_Set_Bone_Angles_Rag(model, model.boneList, "mid", jointFlags, 1, lo, hi, 0), 0);
    EXPECT_GE(T2_Set_Bone_Angles_Rag(model, model.boneList, "tip", RAGF_EFFECTOR, 1, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(T2_RagDollSetup(model, 1000, true, origin, false));
    return model;
  }
  // One solver pass pushing the tip sideways, across the chain.
  void PushTip(float strength = 64) {
    T2_RagDollCurrentPosition(*chain, 0, 1000, vec3_origin, origin, nullptr);
    const int tip = t2Rag.SolverIndexOf(2), mid = t2Rag.SolverIndexOf(1);
    vec3_t along, side;
    VectorSubtract(t2Rag.ragEffectors[tip].currentOrigin, t2Rag.ragEffectors[mid].currentOrigin, along);
    const vec3_t up = {0, 0, 1};
    CrossProduct(along, up, side);
    VectorNormalize(side);
    VectorScale(side, strength, t2Rag.ragEffectors[tip].desiredDirection);
    T2_RagDollSolve(*chain, 0, 1, true);
  }
  static float Largest(const float* a) { return std::max({std::fabs(a[0]), std::fabs(a[1]), std::fabs(a[2])}); }

  CTholk2Info_v* chain = nullptr;
  vec3_t origin = {0, 0, 100};
};

TEST_F(RagSolverTest, AnEffectorOnTheFloorKeepsItsPlaceAndOneInTheAirFalls) {
  boneInfo_t bone{};
  SRagEffector e{};
  const int ignore = 5;
  const float still = 0;
  VectorSet(e.currentOrigin, 3, 4, 0.5f);
  ASSERT_EQ(T2_ApplyRealBonePhysics(bone, e, &still, &ignore), 1);
  EXPECT_EQ(t2RagGoalSpot[2], 0.5f);
  EXPECT_EQ(bone.fallSpeed, 0);

  VectorSet(e.currentOrigin, 0, 0, 5000);
  float v = 0;
  for (int step = 1; step <= 100; step++) {
    ASSERT_EQ(T2_ApplyRealBonePhysics(bone, e, &still, &ignore), 1);
    const float fall = std::min(3.0f * static_cast<float>(step), 256.0f);
    v = (v - fall) * 0.91f;
    ASSERT_FLOAT_EQ(bone.fallSpeed, fall) << step;
    ASSERT_NEAR(bone.physVelocity[2], v, std::fabs(v) * 1e-5f) << step;
  }
  // While the entity itself moves vertically the bone gains nothing of its own.
  boneInfo_t carried{};
  const float rising = 40;
  T2_ApplyRealBonePhysics(carried, e, &rising, &ignore);
  EXPECT_EQ(carried.fallSpeed, 0);
}

TEST_F(RagSolverTest, LimitsWidenByHalfUnlessStrictAndLapseAfterManyBlockedTests) {
  struct Case {
    int flags;
    int blocked;  // the effector's blocked count during the pushes
    float reach;  // the largest angle the joint comes to
  };
  const Case cases[] = {
      {RAGF_JOINT | RAGF_ANGLES_POST, 0, 22.5f},
      {RAGF_JOINT | RAGF_ANGLES_POST | RAGF_STRICT_LIMITS, 0, 15},
      {RAGF_JOINT | RAGF_ANGLES_POST | RAGF_STRICT_LIMITS, 20, 15},
  };
  for (const Case& c : cases) {
    CTholk2Info& model = Chain(c.flags, 15);
    boneInfo_t& mid = *Entry(model, "mid");
    Entry(model, "tip")->solidCount = c.blocked;
    for (int i = 0; i < 200; i++) PushTip();
    EXPECT_NEAR(Largest(mid.currentAngles), c.reach, 0.01f) << c.flags << " blocked " << c.blocked;
  }

  // Sixteen blocked tests lift the limits; once outside, they stay lifted until back inside.
  CTholk2Info& model = Chain(RAGF_JOINT | RAGF_ANGLES_POST, 15);
  boneInfo_t& mid = *Entry(model, "mid");
  Entry(model, "tip")->solidCount = 16;
  for (int i = 0; i < 200; i++) PushTip();
  EXPECT_GT(Largest(mid.currentAngles), 30);
  EXPECT_TRUE(mid.outOfLimits);
  Entry(model, "tip")->solidCount = 0;
  for (int i = 0; i < 20; i++) PushTip();
  EXPECT_GT(Largest(mid.currentAngles), 30);
  for (int i = 0; i < 400 && mid.outOfLimits; i++) PushTip(-64);
  EXPECT_FALSE(mid.outOfLimits);
  for (int i = 0; i < 200; i++) PushTip(-64);
  EXPECT_NEAR(Largest(mid.currentAngles), 22.5f, 0.01f);
}

TEST_F(RagSolverTest, AGradientSpeedReplacesTheAutomaticStep) {
  CTholk2Info& model = Chain(RAGF_JOINT | RAGF_ANGLES_POST, 90);
  boneInfo_t& mid = *Entry(model, "mid");
  const boneInfo_t saved = mid;
  float turned[2];
  for (int i = 0; i < 2; i++) {
    mid = saved;
    mid.gradientSpeed = i == 0 ? 0 : 1.2f;  // three times the automatic 0.4
    T2_RagApplyAngles(model, t2Rag.SolverIndexOf(1));
    PushTip(8);
    vec3_t d;
    VectorSubtract(mid.currentAngles, saved.currentAngles, d);
    turned[i] = VectorLength(d);
  }
  ASSERT_GT(turned[0], 0.001f);
  EXPECT_NEAR(turned[1] / turned[0], 3, 0.01f);
}

TEST_F(RagSolverTest, TheDirectionIsCappedAndWidenedForAnEffectorBlockedMoreThanFiveTimes) {
  SetVar("cleavorn_ragtobase", "0");
  struct Case {
    const char* cap;
    int blockedBefore;
    float expectY;  // the goal lies 20 units along -y from the tip
  };
  const Case cases[] = {
      {"2", 0, -2},
      {"2", 5, -16},   // blocked six times: the cap grows eightfold
      {"64", 5, -24},  // and the direction by 1.2
      {"64", 0, -20},
  };
  for (const Case& c : cases) {
    SetVar("cleavorn_dircap", c.cap);
    CTholk2Info_v& instance = ChainInstance();
    CTholk2Info& model = instance[0];
    T2_ConstructTholkSkeleton(instance, 1000, false, nullptr);
    T2_Set_Bone_Angles_Rag(model, model.boneList, "tip", RAGF_EFFECTOR, 1, nullptr, nullptr, 0);
    ASSERT_TRUE(T2_RagDollSetup(model, 1000, true, origin, false));
    Entry(model, "tip")->solidCount = c.blockedBefore;
    ragWorld.floorZ = 5000;  // everything in solid: the goal becomes the entity's position
    CountingRagParams params;
    Frame(params, origin[2]);
    T2_RagDollCurrentPosition(instance, 0, 1000, vec3_origin, origin, nullptr);
    T2_RagDollSettlePositionNumeroTrois(instance, &params, 1000);
    const float* dir = t2Rag.ragEffectors[0].desiredDirection;
    EXPECT_NEAR(dir[1], c.expectY, 0.57f) << "cap " << c.cap << " blocked " << c.blockedBefore;
    EXPECT_NEAR(dir[0], 0, 0.57f);
    EXPECT_EQ(Entry(model, "tip")->solidCount, c.blockedBefore + 1);
    EXPECT_EQ(params.collisions, 0) << "a floor is no wall";
  }
}

TEST_F(RagSolverTest, AWallContactReportsTheTraceThatMetTheWall) {
  SetVar("cleavorn_ragtobase", "0");
  CTholk2Info_v& instance = ChainInstance();
  CTholk2Info& model = instance[0];
  const vec3_t turned = {0, -90, 0};  // the chain along +x in the world
  T2_GenerateWorldMatrix(turned, origin);
  T2_ConstructTholkSkeleton(instance, 1000, false, nullptr);
  T2_Set_Bone_Angles_Rag(model, model.boneList, "tip", RAGF_EFFECTOR, 1, nullptr, nullptr, 0);
  ASSERT_TRUE(T2_RagDollSetup(model, 1000, true, origin, false));
  ragWorld.floorZ = -5000;
  ragWorld.wall = true;
  ragWorld.wallX = 10;  // between the entity and the tip, 20 units out
  CountingRagParams params;
  Frame(params, origin[2]);
  VectorCopy(turned, params.angles);
  T2_RagDollCurrentPosition(instance, 0, 1000, turned, origin, nullptr);
  ASSERT_NEAR(t2Rag.ragEffectors[0].currentOrigin[0], 20, 0.001f);
  T2_RagDollSettlePositionNumeroTrois(instance, &params, 1000);
  ASSERT_EQ(params.collisions, 1);
  EXPECT_EQ(params.lastCollisionNormal[0], -1);
  // From the entity to the tip, its box of radius 1 stops at 9 of the 20 units.
  EXPECT_NEAR(params.lastCollisionFraction, 0.45f, 0.001f);
}

TEST_F(RagSolverTest, BonesBeyondTheTablesAreLeftOut) {
  InstallSkeletalFiles(registry, "models/test/big", GeneratedSkeleton(300, 1).Bytes(),
                       GeneratedMesh("models/test/big", 300, 1, 30).Bytes());
  CTholk2Info_v& instance = Instance();
  ASSERT_EQ(T2API_InitTholk2Model(instance, "models/test/big.glm", 0, 0, 0, 0, 0), 0);
  CTholk2Info& model = instance[0];
  T2_ConstructTholkSkeleton(instance, 1000, false, nullptr);
  const vec3_t lo = {-30, -30, -30}, hi = {30, 30, 30};
  T2_Set_Bone_Angles_Rag(model, model.boneList, "bone10", RAGF_JOINT | RAGF_ANGLES_POST | RAGF_EFFECTOR, 1, lo, hi,
                         0);
  T2_Set_Bone_Angles_Rag(model, model.boneList, "bone280", RAGF_EFFECTOR, 1, nullptr, nullptr, 0);
  Entry(model, "bone280")->ragIndex = -7;
  ASSERT_TRUE(T2_RagDollSetup(model, 1000, true, origin, false));
  EXPECT_EQ(t2Rag.numRags, 1);
  EXPECT_LE(t2Rag.rag.size(), 256u);
  EXPECT_EQ(Entry(model, "bone280")->ragIndex, -7);
  // The joint's descendants run past the tables; a pass reads none of them.
  CountingRagParams params;
  Frame(params, origin[2]);
  for (int pass = 0; pass < 3; pass++) {
    T2_RagDollCurrentPosition(instance, 0, 1000, vec3_origin, origin, nullptr);
    T2_RagDollSettlePositionNumeroTrois(instance, &params, 1000);
    T2_RagDollSolve(instance, 0, 1, true);
  }
  EXPECT_TRUE(std::isfinite(Entry(model, "bone10")->currentAngles[0]));
}

}  // namespace
