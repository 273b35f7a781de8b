// Ragdolls: the start phases and their holds, the bones a start gathers, the per-frame drive
// through moving, settling and settled, the tuning calls, and a body that falls onto a floor.
#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "test_t2_ragdoll_fixture.h"

namespace {

constexpr int kRagFlags = T2FLAG_RAG_ACTIVE | T2FLAG_RAG_ANIM_BEGUN | T2FLAG_RAG_ANIM_ENDED | T2FLAG_RAG_IMPACT0 |
                          T2FLAG_RAG_IMPACT1 | T2FLAG_RAG_FORCE_SOLVE;

TEST_F(RagdollTest, PhasesRecordFlagsAndStartOnlyWhenNothingHoldsThem) {
  struct Step {
    int phase;
    int impactKind;
    bool begun;
    int flags;  // the model's ragdoll flags after the step
  };
  struct Case {
    const char* waitForShot;
    const char* dontStopAnim;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"0", "0", {{RAGPHASE_ANIM_BEGIN, 0, false, 0x100}, {RAGPHASE_ANIM_END, 0, true, 0x310}}},
      {"1", "0", {{RAGPHASE_ANIM_END, 0, false, 0x300}, {RAGPHASE_START, 0, true, 0x310}}},
      // An impact is held until the animation ended; then the end starts at once.
      {"2", "0", {{RAGPHASE_IMPACT, 1, false, 0x800}, {RAGPHASE_ANIM_END, 0, true, 0xB10}}},
      {"2", "0", {{RAGPHASE_ANIM_END, 0, false, 0x300}, {RAGPHASE_IMPACT, 0, true, 0x710}}},
      {"0", "1", {{RAGPHASE_IMPACT, 0, false, 0x400}, {RAGPHASE_ANIM_END, 0, true, 0x710}}},
      {"0", "0", {{RAGPHASE_IMPACT, 0, true, 0x710}, {RAGPHASE_START, 0, false, 0x710}}},  // already active
      {"0", "0", {{7, 0, false, 0}, {-1, 0, false, 0}}},
  };
  for (const Case& c : cases) {
    SetVar("cleavorn_waitforshot", c.waitForShot);
    SetVar("cleavorn_dontstopanim", c.dontStopAnim);
    CTholk2Info_v& body = Body();
    for (const Step& s : c.steps) {
      CRagDollParams p = Start(s.phase);
      p.impactKind = s.impactKind;
      p.begun = !s.begun;
      T2API_SetRagDoll(body, &p);
      EXPECT_EQ(p.begun, s.begun) << "wait " << c.waitForShot << " phase " << s.phase;
      EXPECT_EQ(body[0].flags & kRagFlags, s.flags) << "wait " << c.waitForShot << " phase " << s.phase;
    }
  }
}

TEST_F(RagdollTest, NothingStartsWithoutParamsModelOrMasterSwitch) {
  CTholk2Info_v& body = Body();
  T2API_SetRagDoll(body, nullptr);
  SetVar("cleavorn", "0");
  CRagDollParams p = Start(RAGPHASE_START);
  p.begun = true;
  T2API_SetRagDoll(body, &p);
  EXPECT_FALSE(p.begun);
  EXPECT_EQ(body[0].flags & kRagFlags, 0);
  SetVar("cleavorn", "1");
  CTholk2Info_v& empty = Instance();
  T2API_SetRagDoll(empty, &p);
  EXPECT_FALSE(p.begun);
}

TEST_F(RagdollTest, PelvisOffsetsTravelThroughTheModelRootOnceItIsARagdollBone) {
  CTholk2Info_v& body = Body();
  CRagDollParams p = Start(RAGPHASE_SET_PELVIS_OFFSET);
  VectorSet(p.pelvisAnglesOffset, 1, 2, 3);
  VectorSet(p.pelvisPositionOffset, 4, 5, 6);
  T2API_SetRagDoll(body, &p);  // no "model_root" override yet: nothing changes
  CRagDollParams get = Start(RAGPHASE_GET_PELVIS_OFFSET);
  VectorSet(get.pelvisAnglesOffset, 9, 9, 9);
  T2API_SetRagDoll(body, &get);
  EXPECT_EQ(get.pelvisAnglesOffset[0], 0);
  EXPECT_EQ(get.pelvisPositionOffset[2], 0);

  CRagDollParams start = Start(RAGPHASE_START);
  T2API_SetRagDoll(body, &start);
  T2API_SetRagDoll(body, &p);
  T2API_SetRagDoll(body, &get);
  EXPECT_EQ(get.pelvisAnglesOffset[1], 2);
  EXPECT_EQ(get.pelvisPositionOffset[2], 6);
}

TEST_F(RagdollTest, AStartMakesTheTablesBonesRagdollBonesWithTheirLimitsAndStartAngles) {
  CTholk2Info_v& body = Body();
  CRagDollParams p = Start(RAGPHASE_START);
  T2API_SetRagDoll(body, &p);
  ASSERT_TRUE(p.begun);
  CTholk2Info& model = body[0];
  struct Expect {
    const char* bone;
    int ragFlags;
    int angleFlags;
    float radius;
    float minPitch, maxPitch;
  };
  const Expect expected[] = {
      {"model_root", 0x10005, BFLAG_ANGLES_PRE, 3.0f, 0, 0},  // moved by the pelvis offset: angles stay 0
      {"pelvis", 0x1000B, BFLAG_ANGLES_POST, 3.0f, 0, 0},
      {"lower_lumbar", 0x10003, BFLAG_ANGLES_POST, 3.0f, -15, 15},
      {"ltibia", 0x4103, BFLAG_ANGLES_POST, 1.2f, 20, 100},
      {"rhand", 0x4100, 0, 2.16f, 0, 0},
  };
  for (const Expect& e : expected) {
    const boneInfo_t* bone = Entry(model, e.bone);
    ASSERT_NE(bone, nullptr) << e.bone;
    EXPECT_TRUE(bone->flags & BFLAG_RAGDOLL) << e.bone;
    EXPECT_EQ(bone->flags & BFLAG_ANGLES_MASK, e.angleFlags) << e.bone;
    EXPECT_EQ(bone->ragFlags & ~(RAGF_RENDERED | RAGF_NOT_RENDERED), e.ragFlags) << e.bone;
    EXPECT_FLOAT_EQ(bone->radius, e.radius) << e.bone;
    EXPECT_EQ(bone->ragStartTime, 1000) << e.bone;
    if (e.minPitch != e.maxPitch) {
      // The settling passes run without limits, so only the table's values are exact.
      EXPECT_EQ(bone->minAngles[0], e.minPitch) << e.bone;
      EXPECT_EQ(bone->maxAngles[0], e.maxPitch) << e.bone;
    }
  }
  // The death animation's bones hold its last frame; "Motion" is not in this skeleton.
  const boneInfo_t* lumbar = Entry(model, "upper_lumbar");
  EXPECT_TRUE(lumbar->flags & BFLAG_ANIM_FREEZE);
  EXPECT_EQ(lumbar->endFrame, 2);
  EXPECT_EQ(Entry(model, "Motion"), nullptr);
  EXPECT_EQ(t2Rag.numRags, 23);
  // The setters refuse to pose a body the ragdoll drives.
  const vec3_t angles = {10, 0, 0};
  EXPECT_FALSE(T2API_SetBoneAngles(&model, "cranium", angles, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y,
                                   POSITIVE_Z, nullptr, 0, 0));
}

TEST_F(RagdollTest, TheDriveMovesSettlesAndReportsSettledWithoutSolving) {
  CTholk2Info_v& body = Body();
  CRagDollParams p = Start(RAGPHASE_START);
  T2API_SetRagDoll(body, &p);
  CountingRagParams params;
  Frame(params);
  struct Step {
    int time;
    float z;           // the entity's height
    int ragState;      // after the frame
    bool settledCall;  // RagDollSettled came
    bool solved;       // traces were made
  };
  const Step steps[] = {
      {1500, 24, 0, false, true},   // moving for a second after the start
      {2100, 24, 1, false, true},   // stayed put: settling, two fading passes
      {2600, 24, 1, false, true},
      {3200, 24, 2, true, false},   // a second of settling without a move: settled
      {3300, 24, 2, true, false},   // and so on every frame, without a pass
      {3400, 34, 0, false, true},   // a move of more than the square root of 15 wakes it
      {3500, 34, 0, false, true},
  };
  for (const Step& s : steps) {
    SetTime(s.time);
    Frame(params, s.z);
    const int settledBefore = params.settled;
    ragWorld.traces = 0;
    T2API_AnimateT2Models(body, 0, &params);
    EXPECT_EQ(t2Rag.ragState, s.ragState) << "at " << s.time;
    EXPECT_EQ(params.settled - settledBefore, s.settledCall ? 1 : 0) << "at " << s.time;
    EXPECT_EQ(ragWorld.traces > 0, s.solved) << "at " << s.time;
  }
}

TEST_F(RagdollTest, ForcedSolvingNeverSettles) {
  CTholk2Info_v& body = Body();
  EXPECT_FALSE(T2API_RagForceSolve(body, qtrue));  // no active ragdoll yet
  EXPECT_EQ(body[0].flags & T2FLAG_RAG_FORCE_SOLVE, 0);
  CRagDollParams p = Start(RAGPHASE_START);
  T2API_SetRagDoll(body, &p);
  ASSERT_TRUE(T2API_RagForceSolve(body, qtrue));
  CountingRagParams params;
  Frame(params);
  for (int t = 1100; t < 6000; t += 100) {
    SetTime(t);
    T2API_AnimateT2Models(body, 0, &params);
    EXPECT_NE(t2Rag.ragState, 2) << t;
  }
  EXPECT_EQ(params.settled, 0);
  ASSERT_TRUE(T2API_RagForceSolve(body, qfalse));
  EXPECT_EQ(body[0].flags & T2FLAG_RAG_FORCE_SOLVE, 0);
}

TEST_F(RagdollTest, TuningCallsWriteOnlyTheBonesTheyFit) {
  CTholk2Info_v& body = Body();
  vec3_t kick = {10, 0, 5};
  vec3_t lo = {-1, -2, -3}, hi = {1, 2, 3};
  EXPECT_FALSE(T2API_RagEffectorKick(body, "rhand", kick));  // not active yet
  CRagDollParams p = Start(RAGPHASE_START);
  T2API_SetRagDoll(body, &p);
  CTholk2Info& model = body[0];
  boneInfo_t& hand = *Entry(model, "rhand");
  const float x = hand.physVelocity[0];
  ASSERT_TRUE(T2API_RagEffectorKick(body, "rhand", kick));
  ASSERT_TRUE(T2API_RagEffectorKick(body, "rhand", kick));
  EXPECT_FLOAT_EQ(hand.physVelocity[0], x + 20);
  EXPECT_FLOAT_EQ(hand.physVelocity[2], 5);
  EXPECT_FALSE(T2API_RagEffectorKick(body, "lower_lumbar", kick));  // a joint, not an effector

  EXPECT_FALSE(T2API_RagPCJConstraint(body, "rhand", lo, hi));
  ASSERT_TRUE(T2API_RagPCJConstraint(body, "cranium", lo, hi));
  EXPECT_EQ(Entry(model, "cranium")->maxAngles[2], 3);
  EXPECT_FALSE(T2API_RagPCJGradientSpeed(body, "rhand", 2));
  ASSERT_TRUE(T2API_RagPCJGradientSpeed(body, "cranium", 2));
  EXPECT_EQ(Entry(model, "cranium")->gradientSpeed, 2);

  vec3_t goal = {1, 2, 3};
  ASSERT_TRUE(T2API_RagEffectorGoal(body, "lhand", goal));
  EXPECT_TRUE(Entry(model, "lhand")->hasEffectorGoal);
  ASSERT_TRUE(T2API_RagEffectorGoal(body, "lhand", nullptr));
  EXPECT_FALSE(Entry(model, "lhand")->hasEffectorGoal);
  EXPECT_FALSE(T2API_RagEffectorGoal(body, "no such bone", goal));
  EXPECT_FALSE(T2API_RagEffectorGoal(body, nullptr, goal));

  vec3_t out = {7, 7, 7};
  EXPECT_FALSE(T2API_GetRagBonePos(body, "rhand", out, nullptr, nullptr, nullptr));
  EXPECT_EQ(out[0], 7);
}

TEST_F(RagdollTest, ABodyCollapsesOntoTheFloorAndComesToRest) {
  CTholk2Info_v& body = Body();
  CRagDollParams p = Start(RAGPHASE_START);
  T2API_SetRagDoll(body, &p);
  const char* const bones[] = {"pelvis", "thoracic", "cranium", "ceyebrow", "rhand", "lhand", "rtalus", "ltalus"};
  const vec3_t origin = {0, 0, 24};
  vec3_t before[8], at[8];
  for (int b = 0; b < 8; b++) BonePosition(body, bones[b], origin, before[b]);
  const float standing = before[2][2];
  CountingRagParams params;
  int frames = 0;
  float lastMove = 0;
  for (int t = 1050; params.settled == 0 && frames < 100; t += 50, frames++) {
    SetTime(t);
    Frame(params);
    T2API_AnimateT2Models(body, 0, &params);
    lastMove = 0;
    for (int b = 0; b < 8; b++) {
      BonePosition(body, bones[b], origin, at[b]);
      lastMove = std::max(lastMove, Distance(at[b], before[b]));
      VectorCopy(at[b], before[b]);
    }
  }
  ASSERT_GT(params.settled, 0) << "still moving after " << frames << " frames";
  EXPECT_LT(lastMove, 0.05f) << "bones still move as it settles";
  for (int b = 0; b < 8; b++) EXPECT_GT(at[b][2], ragWorld.floorZ) << bones[b] << " sank into the floor";
  EXPECT_NEAR(at[0][2], 5, 0.5f) << "the pelvis rests a radius and a little above the floor";
  EXPECT_LT(at[2][2], standing - 20) << "the head did not come down";
}

std::string savedChunk;
int KeepChunk(unsigned int, const void* data, int length) {
  savedChunk.assign(static_cast<const char*>(data), static_cast<size_t>(length));
  return 1;
}

// A saved ragdoll whose bones' time stamps lie at the ends of the int range, read back through
// the chunk reader and evaluated at the ends of the range: the smoothing, the drive and the
// settle pass decide as the integers say. (A difference taken in 32 bits would call a move
// 2^32 - 1 ms ago a recent one, where it is not undefined.)
TEST_F(RagdollTest, SavedTimeStampsAtTheIntsEndsDecideAsTheIntegersSay) {
  rendererImport_t imports{};
  imports.SG_Append = KeepChunk;
  T2_SetRendererImports(&imports);
  CTholk2Info_v& body = Body();
  CRagDollParams p = Start(RAGPHASE_START);
  T2API_SetRagDoll(body, &p);
  CountingRagParams params;
  Frame(params);
  SetTime(1100);
  T2API_AnimateT2Models(body, 1100, &params);
  T2API_SaveTholk2Models(body);
  T2_SetRendererImports(nullptr);
  const std::string saved = savedChunk;

  // The bone records of the one model: after its count, block and surface list.
  constexpr size_t kBlock = 120, kSurface = 24, kBone = 740;
  const size_t surfaces = 4 + kBlock;
  const size_t boneCountAt = surfaces + 4 + kSurface * static_cast<size_t>(GetInt(saved, surfaces));
  const int bones = GetInt(saved, boneCountAt);
  constexpr size_t kFlags = 52, kMoveTime = 0x11C, kSettleTime = 0x120, kMoveStamp = 0x2E0;
  int ragBones = 0;
  for (int b = 0; b < bones; b++)
    if (GetInt(saved, boneCountAt + 4 + kBone * b + kFlags) & BFLAG_RAGDOLL) ragBones++;
  ASSERT_GT(ragBones, 0);

  struct Case {
    int moveTime, settleTime, moveStamp;
    int now;
    float smoothing;  // of the first drawing
    int ragState;     // after the drive's frame
  } cases[] = {
      // For the smoothing a stamp is a move when it is not 0; for the drive only from 1 on.
      {INT_MIN, 0, 0, INT_MAX, 0.8f, 2},             // moved 2^32 - 1 ms ago: long settled
      {INT_MIN, 0, INT_MAX, 1000, 0.2f, 2},          // still before the stamp
      {INT_MAX, 0, 0, INT_MIN, 0.2f, 0},             // a move yet to come
      {INT_MAX - 249, 0, 0, INT_MAX, 0.9f, 0},       // moved 249 ms ago
      {1, 0, 0, INT_MAX, 0.8f, 1},                   // moved long ago: settling begins
      {INT_MIN, 0, 0, INT_MIN + 249, 0.9f, 2},
      {INT_MIN, 0, INT_MIN, INT_MIN + 250, 0.8f, 2},
      {0, INT_MAX, 0, INT_MIN, 0.2f, 1},             // settling began later than now
      {0, 1, 0, INT_MAX, 0.8f, 2},                   // settling began long ago: settled
  };
  for (const Case& c : cases) {
    std::string chunk = saved;
    for (int b = 0; b < bones; b++) {
      const size_t at = boneCountAt + 4 + kBone * b;
      PutInt(chunk, at + kMoveTime, c.moveTime);
      PutInt(chunk, at + kSettleTime, c.settleTime);
      PutInt(chunk, at + kMoveStamp, c.moveStamp);
    }
    CTholk2Info_v& loaded = Instance();
    ASSERT_EQ(CatchComError([&] { T2API_LoadTholk2Models(loaded, chunk.data(), static_cast<int>(chunk.size())); }), -1)
        << com_errorMessage;
    ASSERT_EQ(loaded.size(), 1);
    CTholk2Info& model = loaded[0];
    ASSERT_TRUE(model.flags & T2FLAG_RAG_ACTIVE);
    SetTime(c.now);
    T2_ConstructTholkSkeleton(loaded, c.now, false, nullptr);
    T2_TransformTholkBones(model.boneList, identityMatrix, &model, c.now, true);
    EXPECT_FLOAT_EQ(model.boneCache->smoothFactor, c.smoothing) << c.moveTime << " " << c.moveStamp << " at " << c.now;

    CountingRagParams moving;
    Frame(moving);
    VectorSet(moving.velocity, 0, 0, -10);
    T2API_AnimateT2Models(loaded, c.now, &moving);
    EXPECT_EQ(t2Rag.ragState, c.ragState) << c.moveTime << " " << c.settleTime << " at " << c.now;
    EXPECT_EQ(moving.settled, c.ragState == 2 ? 1 : 0);
    // The settle pass stamps a moving body 30 ms ahead, held at the range's end.
    for (const boneInfo_t& bone : model.boneList) {
      if (!(bone.flags & BFLAG_RAGDOLL) || c.ragState == 2) continue;
      EXPECT_EQ(bone.moveStamp, c.now > INT_MAX - 30 ? INT_MAX : c.now + 30) << "at " << c.now;
    }
  }
}

}  // namespace
