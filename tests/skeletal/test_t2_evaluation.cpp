// Skeleton evaluation against matrices computed here: frames, interpolation and blends of the
// chain fixture, the angle override modes, laziness, smoothing and a cache outliving its skeleton.
#include "skeletal/t2_bone_cache.h"
#include "test_t2_fixture.h"
#include "test_t2_matrices.h"

namespace {

// The chain fixture: frame 1 turns "mid" a quarter turn about Z at its joint (10, 0, 0),
// frame 3 moves the root 4 up.
const TestMatrix kMidTurned = Turn(2, 90, 10, 0, 0);

class T2EvaluationTest : public T2Test {
 protected:
  void SetUp() override {
    T2Test::SetUp();
    instance = &ChainInstance();
    model = &(*instance)[0];
    Cvar_Get("r_tholk2unsquash", "0", 0);  // the plain interpolation; one test turns it on
    SetTime(1000);
  }
  // Plays the chain's root (and so every bone) from a frame.
  void Play(int start, int end, int flags = BFLAG_ANIM, float speed = 1) {
    ASSERT_TRUE(T2API_SetBoneAnim(model, "model_root", start, end, flags, speed, 0, -1, 0));
  }
  boneInfo_t& Entry(const char* bone) { return model->boneList[T2_Get_Bone_Index(model, bone, true)]; }
  const mdxaBone_t& Bone(int time, int bone) {
    T2_ConstructTholkSkeleton(*instance, time, false, nullptr);
    return EvalBoneCache(bone, model->boneCache);
  }

  CTholk2Info_v* instance = nullptr;
  CTholk2Info* model = nullptr;
};

TEST_F(T2EvaluationTest, FramesInterpolateEntryByEntry) {
  struct Case {
    int start, end, at;
    int bone;
    TestMatrix want;
  };
  const TestMatrix q = QuarterTurn();
  const Case cases[] = {
      {0, 4, 1000, 1, q},                                   // bind pose: only the quarter turn
      {1, 4, 1000, 1, q * kMidTurned},                      // the arm bent
      {1, 4, 1000, 2, q * kMidTurned},                      // the tip follows its parent
      {0, 4, 1025, 1, q * Mix(kMidTurned, 0.5, TestMatrix())},  // halfway from frame 0 to 1
      {2, 4, 1000, 2, q * Translation(0, 0, 4)},              // the tip moved on its own
      {3, 4, 1000, 0, q * Translation(0, 0, 4)},              // the root moved: all bones with it
      {3, 4, 1000, 2, q * Translation(0, 0, 4)},
  };
  for (const Case& c : cases) {
    SetTime(1000);
    Play(c.start, c.end);
    EXPECT_TRUE(SameMatrix(Bone(c.at, c.bone), c.want)) << "frames " << c.start << ".." << c.end << " at "
                                                        << c.at << " bone " << c.bone;
  }
  // Without interpolation the frame shown is the earlier one.
  Cvar_Set("r_tholk2nolerp", "1");
  Play(0, 4);
  EXPECT_TRUE(SameMatrix(Bone(1025, 1), q));
  Cvar_Set("r_tholk2nolerp", "0");
}

TEST_F(T2EvaluationTest, BlendFromThePreviousAnimationIsInheritedAndEnds) {
  Play(0, 1, BFLAG_ANIM, 0);  // frame 0 shows from now on
  boneInfo_t& root = Entry("model_root");
  root.flags |= BFLAG_ANIM_BLEND;
  root.blendFrame = 1;  // blending from the bent arm
  root.blendLerpFrame = 1;
  root.blendStart = 1000;
  root.blendTime = 200;
  const TestMatrix q = QuarterTurn();
  // "mid" has no entry of its own: it plays its parent's frames, blend included.
  EXPECT_TRUE(SameMatrix(Bone(1050, 1), q * Mix(TestMatrix(), 0.25, kMidTurned)));
  EXPECT_TRUE(SameMatrix(Bone(1150, 1), q * Mix(TestMatrix(), 0.75, kMidTurned)));
  EXPECT_TRUE(SameMatrix(Bone(1200, 1), q));  // the blend is over
  EXPECT_TRUE(SameMatrix(Bone(999, 1), q));   // and not begun
}

TEST_F(T2EvaluationTest, BlendPositionInTheLastFrameStepReadsTheLastFrame) {
  // Four frames: a position of 4.5 would name frame 4, past the table.
  Play(0, 1);
  boneInfo_t& root = Entry("model_root");
  root.flags |= BFLAG_ANIM_BLEND;
  root.blendFrame = 4.5f;
  root.blendLerpFrame = 3;
  root.blendStart = 1000;
  root.blendTime = 200;
  EXPECT_TRUE(SameMatrix(Bone(1000, 0), QuarterTurn() * Translation(0, 0, 4)));
  root.blendFrame = 5;  // beyond: frame 0
  root.blendLerpFrame = 0;
  EXPECT_TRUE(SameMatrix(Bone(1000, 0), QuarterTurn()));
}

TEST_F(T2EvaluationTest, AngleOverridesInEveryMode) {
  Play(1, 4, BFLAG_ANIM, 0);  // the arm bent, so the animation shows where it is used
  const TestMatrix o = Turn(0, 90);
  const TestMatrix q = QuarterTurn(), a = kMidTurned, pose = Translation(10, 0, 0);
  TestMatrix held = q * a * pose;  // the replaced rotation keeps the animated joint position
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) held.m[r][c] = o.m[r][c];
  held = held * Translation(-10, 0, 0);
  struct Case {
    int flags;
    int at;
    TestMatrix want;
  };
  const Case cases[] = {
      {BFLAG_ANGLES_PRE, 1000, q * o},                      // the animation is not used
      {BFLAG_ANGLES_POST, 1000, q * a * o},
      {BFLAG_ANGLES_PRE | BFLAG_ANGLES_POST, 1000, q * o * o},
      {BFLAG_ANGLES_REPLACE, 1000, held},
      {BFLAG_ANGLES_REPLACE, 1100, held},                   // held to the end of its 100 ms
      {BFLAG_ANGLES_REPLACE, 1101, q * a},                  // then the animation shows through
  };
  for (const Case& c : cases) {
    boneInfo_t& mid = Entry("mid");
    mid.flags = c.flags;
    mid.overrideMatrix = ToBone(o);
    mid.renderMatrix = ToBone(TestMatrix());  // drawing's copy, not used outside drawing
    mid.boneBlendStart = 1000;
    mid.boneBlendTime = 100;
    EXPECT_TRUE(SameMatrix(Bone(c.at, 1), c.want, 3e-3)) << "flags " << c.flags << " at " << c.at;
  }
  // While drawing, the renderer's copy is the one applied, also to a bone the back end asks
  // for once the front end is done.
  Entry("mid").flags = BFLAG_ANGLES_PRE;
  HackadelicOnClient = true;
  T2_TransformTholkBones(model->boneList, identityMatrix, model, 1000, false);
  HackadelicOnClient = false;
  EXPECT_TRUE(SameMatrix(model->boneCache->EvalForRender(1), q));
}

TEST_F(T2EvaluationTest, UnsquashRestoresUnitRows) {
  Cvar_Set("r_tholk2unsquash", "1");
  Play(0, 4);
  const mdxaBone_t& m = Bone(1025, 1);  // the halfway mix is squashed
  for (int r = 0; r < 3; r++)
    EXPECT_NEAR(std::hypot(m.matrix[r][0], m.matrix[r][1], m.matrix[r][2]), 1, 1e-4) << r;
  // The joint stays where both frames have it.
  const double joint[3] = {10, 0, 0};
  double at[3];
  Apply(FromBone(m), joint, at);
  EXPECT_NEAR(at[0], 0, 1e-3);
  EXPECT_NEAR(at[1], 10, 1e-3);
}

TEST_F(T2EvaluationTest, BonesEvaluateOncePerPreparation) {
  Play(0, 4);
  T2_ConstructTholkSkeleton(*instance, 1000, false, nullptr);
  CBoneCache* cache = model->boneCache;
  ASSERT_NE(cache, nullptr);
  EXPECT_NE(cache->finalBones[2].touch, cache->currentTouch);  // nothing asked yet
  const TestMatrix first = FromBone(EvalBoneCache(2, cache));
  EXPECT_EQ(cache->finalBones[1].touch, cache->currentTouch);  // ancestors first
  Entry("model_root").overrideMatrix = ToBone(Turn(0, 90));
  Entry("model_root").flags |= BFLAG_ANGLES_PRE;
  EXPECT_TRUE(SameMatrix(EvalBoneCache(2, cache), first));  // not evaluated again
  EXPECT_TRUE(SameMatrix(Bone(1000, 2), QuarterTurn() * Turn(0, 90)));
  EXPECT_EQ(model->boneCache, cache);
}

TEST_F(T2EvaluationTest, SmoothingDampsOnlyBonesDrawnLastTime) {
  Cvar_Set("r_tholk2unsquash", "1");
  const mdxaBone_t root = identityMatrix;
  auto prepareForDrawing = [&](int frame) {
    SetTime(1000);
    Play(frame, 4, BFLAG_ANIM, 0);
    HackadelicOnClient = true;
    T2_TransformTholkBones(model->boneList, root, model, 1000, true);
    HackadelicOnClient = false;
  };
  const double joint[3] = {10, 0, 0}, tip[3] = {20, 0, 0};
  auto direction = [&](const mdxaBone_t& m) {
    double a[3], b[3];
    Apply(FromBone(m), joint, a);
    Apply(FromBone(m), tip, b);
    const double degrees = std::atan2(b[1] - a[1], b[0] - a[0]) * 180 / M_PI;
    return degrees < 0 ? degrees + 360 : degrees;
  };

  prepareForDrawing(0);
  EXPECT_NEAR(direction(model->boneCache->EvalForRender(1)), 90, 0.05);
  prepareForDrawing(1);
  // A quarter of the way back to the last drawing: the rows of 0.75 turned + 0.25 straight.
  EXPECT_NEAR(direction(model->boneCache->EvalForRender(1)), 90 + std::atan2(0.75, 0.25) * 180 / M_PI, 0.05);
  EXPECT_NEAR(direction(model->boneCache->finalBones[1].boneMatrix), 180, 0.05);
  EXPECT_TRUE(T2_WasBoneRendered(*model, 1));
  prepareForDrawing(0);  // not drawn in this one
  EXPECT_FALSE(T2_WasBoneRendered(*model, 1));
  prepareForDrawing(1);  // so this one starts afresh
  EXPECT_NEAR(direction(model->boneCache->EvalForRender(1)), 180, 0.05);

  for (const char* off : {"0", "1"}) {
    Cvar_Set("r_tholk2animsmooth", off);
    prepareForDrawing(0);
    prepareForDrawing(1);
    EXPECT_FALSE(model->boneCache->smoothingActive);
    EXPECT_EQ(&model->boneCache->EvalForRender(1), &model->boneCache->finalBones[1].boneMatrix);
  }
}

TEST_F(T2EvaluationTest, CacheIsRebuiltForAnotherSkeleton) {
  InstallSkeletalFiles(registry, "models/test/five", GeneratedSkeleton(5, 2).Bytes(),
                       GeneratedMesh("models/test/five", 5, 1, 10).Bytes());
  T2_ConstructTholkSkeleton(*instance, 1000, false, nullptr);
  ASSERT_EQ(model->boneCache->boneCount, 3);
  const FakeModelRegistry::Model* five = registry.Record(registry.Register("models/test/five.gla"));
  ASSERT_NE(five, nullptr);
  model->skeletonHeader = static_cast<mdxaHeader_t*>(five->skeleton);  // as another animation index gives
  T2_TransformTholkBones(model->boneList, identityMatrix, model, 1000, false);
  ASSERT_EQ(model->boneCache->boneCount, 5);
  EXPECT_EQ(model->boneCache->finalBones[4].parent, 3);
  EvalBoneCache(4, model->boneCache);
}

TEST_F(T2EvaluationTest, QueriesWithoutACacheGiveTheQuarterTurn) {
  const mdxaBone_t *pose = nullptr, *inverse = nullptr;
  mdxaBone_t out{};
  T2_GetBoneMatrixLow(*model, 1, nullptr, out, pose, inverse);
  EXPECT_TRUE(SameMatrix(out, QuarterTurn(), 1e-9));
  EXPECT_EQ(pose, &identityMatrix);
  EXPECT_EQ(T2_GetModA(*model), nullptr);
  int dependents[4];
  EXPECT_EQ(T2_GetBoneDependents(*model, 0, dependents, 4), 0);
  EXPECT_EQ(T2_GetParentBoneMatrixLow(*model, 1, nullptr, out, pose, inverse), -1);

  T2_ConstructTholkSkeleton(*instance, 1000, false, nullptr);
  EXPECT_EQ(T2_GetBoneDependents(*model, 0, dependents, 4), 2);
  EXPECT_EQ(dependents[0], 1);
  EXPECT_EQ(dependents[1], 2);
  EXPECT_EQ(T2_GetBoneDependents(*model, 0, dependents, 1), 1);
  EXPECT_EQ(T2_GetParentBoneMatrixLow(*model, 2, nullptr, out, pose, inverse), 1);
  // In world space: the bone's joint, placed by the entity.
  const vec3_t angles = {0, 0, 0}, origin = {100, 0, 0};
  T2_GenerateWorldMatrix(angles, origin);
  T2_GetBoneMatrixLow(*model, 1, nullptr, out, pose, inverse);
  EXPECT_TRUE(SameMatrix(out, Translation(100, 0, 0) * QuarterTurn() * Translation(10, 0, 0)));
  const vec3_t none = {0, 0, 0};
  T2_GenerateWorldMatrix(none, none);
}

TEST_F(T2EvaluationTest, PureAnimationMatrixFollowsTheParentsAtTheFrame) {
  T2_ConstructTholkSkeleton(*instance, 1000, false, nullptr);
  mdxaBone_t out;
  T2_RagGetAnimMatrix(*model, 2, out, 1);
  EXPECT_TRUE(SameMatrix(out, QuarterTurn() * kMidTurned));
  EXPECT_EQ(model->boneList.size(), 3u);  // an entry per bone on the way
  T2_RagGetAnimMatrix(*model, 2, out, 3);
  EXPECT_TRUE(SameMatrix(out, QuarterTurn() * Translation(0, 0, 4)));
}

}  // namespace
