// Bone override lists: starting animations with their clamps and blends, queries, pausing,
// stopping and freeing entries, angle and matrix overrides, and the ragdoll's refusals.
#include <cmath>

#include "test_t2_fixture.h"

namespace {

// Each test runs on a model with a generated 100-frame skeleton, its clock moved by hand through
// SetTime. At speed 1 a frame lasts 50 ms, since 1000 ms shows frame 20, and the expected start
// times and frames below follow from that.
class T2BonesTest : public T2Test {
 protected:
  // The base set-up comes first, and the files must be installed before the model is initialised
  // from them. The clock starts at 1000 so that a start placed in the past, such as 750, is still
  // a positive time.
  void SetUp() override {
    T2Test::SetUp();
    // 100 frames over bones "model_root", "bone1" and "bone2".
    InstallSkeletalFiles(registry, "models/test/long", GeneratedSkeleton(3, 100).Bytes(),
                         GeneratedMesh("models/test/long", 3, 1, 10).Bytes());
    CTholk2Info_v& instance = Instance();
    ASSERT_EQ(T2API_InitTholk2Model(instance, "models/test/long.glm", 0, 0, 0, 0, 0), 0);
    model = &instance[0];
    SetTime(1000);
  }
  // Starts an animation by bone name. The defaults give normal speed, a start at the beginning of
  // the range (setFrame -1) and no blend.
  bool Anim(const char* bone, int start, int end, int flags, float speed = 1, float setFrame = -1,
            int blend = 0) {
    return T2API_SetBoneAnim(model, bone, start, end, flags, speed, 0, setFrame, blend);
  }
  // The index found is used unchecked, so call this once the bone has an entry. The reference
  // points into the list, so look it up again after adding a bone.
  boneInfo_t& Entry(const char* bone) { return model->boneList[T2_Find_Bone(model, model->boneList, bone)]; }
  float Frame(const char* bone) {
    float frame = -1;
    // The time argument is 0, yet the frame returned follows the clock last set with SetTime.
    T2API_GetBoneAnim(model, bone, 0, &frame, nullptr, nullptr, nullptr, nullptr, nullptr);
    return frame;
  }

  CTholk2Info* model = nullptr;
};

// A start at a given frame is stored as a start time in the past. Frame 15 of a range from 10 is 5
// frames in: 5 * 50 = 250 ms at speed 1, so 1000 - 250 = 750, and 125 ms at speed 2, so 875. An
// end of 100 is accepted for 100 frames, while 101 falls back to 1.
TEST_F(T2BonesTest, StartingClampsFramesAndPlacesTheStart) {
  struct Case {
    int start, end;
    float speed, setFrame;
    int storedStart, storedEnd, startTime;
  };
  const Case cases[] = {
      {-5, 0, 1, 150, 0, 1, 1000},    // every argument out of range
      {10, 100, 1, -1, 10, 100, 1000},  // -1 starts the range now
      {10, 101, 1, -1, 10, 1, 1000},
      {10, 20, 1, 15, 10, 20, 750},   // frame 15 shows now
      {10, 20, 2, 15, 10, 20, 875},
      {10, 20, 0, 15, 10, 20, 1000},  // no speed: starts now rather than at infinity
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Anim("bone1", c.start, c.end, BFLAG_ANIM, c.speed, c.setFrame));
    const boneInfo_t& bone = Entry("bone1");
    EXPECT_EQ(bone.startFrame, c.storedStart);
    EXPECT_EQ(bone.endFrame, c.storedEnd);
    EXPECT_EQ(bone.startTime, c.startTime) << c.start << ".." << c.end << " at " << c.setFrame;
  }
  // The six starts on one bone reuse its entry rather than adding more.
  EXPECT_EQ(model->boneList.size(), 1u);
  EXPECT_EQ(model->skeletonStamp, 0);
  // An unknown bone name and a null one are both refused.
  EXPECT_FALSE(Anim("no such bone", 0, 10, BFLAG_ANIM));
  EXPECT_FALSE(T2API_SetBoneAnim(model, nullptr, 0, 10, BFLAG_ANIM, 1, 0, -1, 0));
}

// A blended start records the frame the old animation shows at that moment, and the one it was
// heading for, as the blend's source. At 930 ms and 50 ms a frame the old one stands at 18.6,
// between 18 and 19, so the blend runs from 18.6 with 19 as its lerp frame.
TEST_F(T2BonesTest, BlendingStartsFromWhereTheOldAnimationStands) {
  struct Case {
    int oldFlags, oldStart, oldEnd;
    float speed;
    int at;
    float blendFrame;
    int blendLerpFrame;
  };
  const Case cases[] = {
      {BFLAG_ANIM, 0, 20, 1, 930, 18.6f, 19},
      {BFLAG_ANIM | BFLAG_ANIM_LOOP, 0, 20, 1, 980, 19.6f, 0},  // the next frame wraps to the start
      {BFLAG_ANIM, 20, 1, -1, 525, 10, 10},                      // backward, at 10.5: the frame below
  };
  for (const Case& c : cases) {
    // The clock goes back to 0 for each case, and the unblended start replaces what the previous
    // case left in the same entry.
    SetTime(0);
    ASSERT_TRUE(Anim("bone2", c.oldStart, c.oldEnd, c.oldFlags, c.speed));
    SetTime(c.at);
    ASSERT_TRUE(Anim("bone2", 30, 40, BFLAG_ANIM | BFLAG_ANIM_BLEND, 1, -1, 300));
    const boneInfo_t& bone = Entry("bone2");
    EXPECT_NEAR(bone.blendFrame, c.blendFrame, 1e-4f) << c.oldFlags << " " << c.speed;
    EXPECT_EQ(bone.blendLerpFrame, c.blendLerpFrame) << c.oldFlags << " " << c.speed;
    EXPECT_EQ(bone.blendStart, c.at);
    EXPECT_EQ(bone.blendTime, 300);
    EXPECT_EQ(bone.flags, BFLAG_ANIM | BFLAG_ANIM_BLEND);

    // A second start in the same instant keeps the first one's source.
    ASSERT_TRUE(Anim("bone2", 50, 60, BFLAG_ANIM | BFLAG_ANIM_BLEND, 1, -1, 100));
    // The blend's source is still the animation that ran before both starts, not frame 30 of the
    // one just begun. The blend time and the range do come from the second call.
    EXPECT_NEAR(Entry("bone2").blendFrame, c.blendFrame, 1e-4f);
    EXPECT_EQ(Entry("bone2").blendTime, 100);
    EXPECT_EQ(Entry("bone2").startFrame, 50);
  }
  // Nothing to blend from: the blend flag is dropped.
  ASSERT_TRUE(Anim("model_root", 0, 10, BFLAG_ANIM | BFLAG_ANIM_BLEND, 1, -1, 300));
  EXPECT_EQ(Entry("model_root").flags, BFLAG_ANIM);
}

// The cvar scales the blend time asked for: 300 * 0.5 = 150. A multiplier of 0 leaves no time to
// blend over, so the blend flag goes as well and the animation starts as a plain one.
TEST_F(T2BonesTest, BlendMultiplierScalesOrRemovesBlends) {
  for (const auto& [value, time, flags] : {std::tuple{"0.5", 150, BFLAG_ANIM | BFLAG_ANIM_BLEND},
                                           std::tuple{"0", 0, BFLAG_ANIM}}) {
    Cvar_Get("r_tholk2blendmultiplier", "1", 0);
    Cvar_Set("r_tholk2blendmultiplier", value);
    SetTime(0);
    ASSERT_TRUE(Anim("bone1", 0, 50, BFLAG_ANIM));
    SetTime(100);
    // Starting by index needs an entry that exists already. Entry 0 is the one the named start on
    // "bone1" made.
    ASSERT_TRUE(T2API_SetBoneAnimIndex(model, 0, 0, 50, BFLAG_ANIM | BFLAG_ANIM_BLEND, 1, 0, -1, 300));
    EXPECT_EQ(model->boneList[0].blendTime, time) << value;
    EXPECT_EQ(model->boneList[0].flags, flags) << value;
  }
}

// Animation and angle overrides share one entry per bone, told apart by flags. Stopping one kind
// clears its own flags, and the entry is freed, with bone number -1, once none remain.
TEST_F(T2BonesTest, EntriesAreFreedOnlyWhenNoFlagIsLeft) {
  const vec3_t angles = {0, 30, 0};
  ASSERT_TRUE(Anim("bone1", 0, 50, BFLAG_ANIM | BFLAG_ANIM_LOOP));
  ASSERT_TRUE(T2API_SetBoneAngles(model, "bone1", angles, BFLAG_ANGLES_POST, POSITIVE_Y, NEGATIVE_Z, NEGATIVE_X,
                                  nullptr, 0, 0));
  // Setting angles adds its flag to the animation's rather than replacing them.
  EXPECT_EQ(Entry("bone1").flags, BFLAG_ANIM | BFLAG_ANIM_LOOP | BFLAG_ANGLES_POST);

  EXPECT_TRUE(T2API_StopBoneAngles(model, "bone1"));
  // The animation flags are still set, so the entry keeps its bone.
  EXPECT_EQ(model->boneList[0].boneNumber, 1);
  EXPECT_TRUE(T2API_RemoveBone(model, "bone1"));  // found, but it still animates
  EXPECT_EQ(model->boneList[0].boneNumber, 1);
  EXPECT_TRUE(T2API_StopBoneAnim(model, "bone1"));
  EXPECT_EQ(model->boneList[0].boneNumber, -1);
  // Index 0 is still inside the list, but a freed entry has nothing to stop.
  EXPECT_FALSE(T2API_StopBoneAnimIndex(model, 0));
  EXPECT_FALSE(T2API_StopBoneAnim(model, "bone1"));

  // The freed entry is the next add's, whatever bone it is for.
  EXPECT_EQ(T2API_GetBoneIndex(model, "bone2", qfalse), -1);
  EXPECT_EQ(T2API_GetBoneIndex(model, "bone2", qtrue), 0);
  EXPECT_EQ(T2API_GetBoneIndex(model, "nothing", qtrue), -1);
  EXPECT_EQ(model->boneList.size(), 1u);
}

// Pausing is a toggle: the first call holds the frame and the second resumes from it. The 2000 ms
// spent paused do not count, so 500 ms after resuming the frame is 20 + 500 / 50 = 30.
TEST_F(T2BonesTest, PausedAnimationsResumeFromTheirFrame) {
  SetTime(0);
  ASSERT_TRUE(Anim("bone1", 0, 100, BFLAG_ANIM));
  SetTime(1000);
  EXPECT_FLOAT_EQ(Frame("bone1"), 20);
  EXPECT_TRUE(T2API_PauseBoneAnim(model, "bone1", 0));
  EXPECT_TRUE(T2API_IsPaused(model, "bone1"));
  SetTime(3000);
  EXPECT_FLOAT_EQ(Frame("bone1"), 20);
  EXPECT_TRUE(T2API_PauseBoneAnimIndex(model, 0, 0));
  EXPECT_FALSE(T2API_IsPaused(model, "bone1"));
  EXPECT_FLOAT_EQ(Frame("bone1"), 20);
  SetTime(3500);
  EXPECT_FLOAT_EQ(Frame("bone1"), 30);
  // A bone with no entry counts as not paused.
  EXPECT_FALSE(T2API_IsPaused(model, "bone2"));
}

// An entry that holds angles but no animation makes the query return false, yet it still fills in
// defaults: speed 1, start 0 and end 1. The -1 values set beforehand show that these were written.
TEST_F(T2BonesTest, QueriesWithoutAnAnimation) {
  const vec3_t angles = {0, 0, 0};
  ASSERT_TRUE(T2API_SetBoneAngles(model, "bone2", angles, BFLAG_ANGLES_REPLACE, POSITIVE_Z, POSITIVE_Y,
                                  POSITIVE_X, nullptr, 0, 0));
  float frame = -1, speed = -1;
  int start = -1, end = -1, flags = -1;
  EXPECT_FALSE(T2API_GetBoneAnimIndex(model, 0, 0, &frame, &start, &end, &flags, &speed, nullptr));
  EXPECT_EQ(speed, 1.0f);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(start, 0);
  // Index 5 is past the end of a list with one entry.
  EXPECT_FALSE(T2API_GetBoneAnimIndex(model, 5, 0, &frame, &start, &end, &flags, &speed, nullptr));
  EXPECT_FALSE(T2API_GetAnimRange(model, "bone2", &start, &end));

  ASSERT_TRUE(Anim("bone2", 5, 25, BFLAG_ANIM | BFLAG_ANIM_LOOP));
  EXPECT_TRUE(T2API_GetAnimRangeIndex(model, 0, &start, &end));
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 25);
  EXPECT_TRUE(T2API_GetBoneAnim(model, "bone2", 0, &frame, &start, &end, &flags, &speed, nullptr));
  // The flags returned are the whole entry's, so the angle flag set earlier comes back with the
  // animation's.
  EXPECT_EQ(flags, BFLAG_ANIM | BFLAG_ANIM_LOOP | BFLAG_ANGLES_REPLACE);
}

TEST_F(T2BonesTest, ActiveRagdollRefusesAnglesAndAnimationsButNotMatrices) {
  model->flags |= T2FLAG_RAG_ACTIVE;
  const vec3_t angles = {10, 20, 30};
  mdxaBone_t matrix = identityMatrix;
  EXPECT_FALSE(Anim("bone1", 0, 10, BFLAG_ANIM));
  EXPECT_FALSE(T2API_SetBoneAnimIndex(model, 0, 0, 10, BFLAG_ANIM, 1, 0, -1, 0));
  EXPECT_FALSE(T2API_SetBoneAngles(model, "bone1", angles, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y, POSITIVE_Z,
                                   nullptr, 0, 0));
  // The matrix call is accepted and adds entry 0, so the refusal of angles by index that follows
  // is not for want of an entry.
  EXPECT_TRUE(T2API_SetBoneAnglesMatrix(model, "bone1", matrix, BFLAG_ANGLES_REPLACE, nullptr, 0, 0));
  EXPECT_FALSE(T2API_SetBoneAnglesIndex(model, 0, angles, BFLAG_ANGLES_POST, POSITIVE_X, POSITIVE_Y, POSITIVE_Z,
                                        nullptr, 0, 0));
  SetTime(2000);
  EXPECT_TRUE(T2API_SetBoneAnglesMatrixIndex(model, 0, matrix, BFLAG_ANGLES_PRE, nullptr, 250, 0));
  const boneInfo_t& bone = model->boneList[0];
  // The second matrix call replaced the angle mode: BFLAG_ANGLES_REPLACE from the first is gone.
  EXPECT_EQ(bone.flags, BFLAG_ANGLES_PRE);
  EXPECT_EQ(bone.boneBlendStart, 2000);
  EXPECT_EQ(bone.boneBlendTime, 250);
  // The identity passed in is not what is kept for rendering: the stored matrix has its axes
  // rearranged, with -1 at row 0, column 1.
  EXPECT_EQ(bone.renderMatrix.matrix[0][1], -1);
}

// Compares the three rows of four element by element within 1e-5, as rounding may differ between
// the two ways of computing them.
void ExpectSameMatrix(const mdxaBone_t& a, const mdxaBone_t& b) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(a.matrix[r][c], b.matrix[r][c], 1e-5f) << r << "," << c;
}

TEST_F(T2BonesTest, AngleOverrideMatrices) {
  // Replace mode with left along +Y turns the pitch by 180 and permutes the axes.
  const vec3_t angles = {0, 90, 0};
  ASSERT_TRUE(T2API_SetBoneAngles(model, "bone1", angles, BFLAG_ANGLES_REPLACE, POSITIVE_Z, POSITIVE_Y,
                                  NEGATIVE_X, nullptr, 50, 0));
  mdxaBone_t rotation, permutation = {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, expected;
  const vec3_t turned = {180, 90, 0};
  Create_Matrix(turned, &rotation);
  Multiply_3x4Matrix(&expected, &rotation, &permutation);
  // The override and the render matrix hold the same result, and the blend starts at the time
  // SetUp set.
  ExpectSameMatrix(Entry("bone1").overrideMatrix, expected);
  ExpectSameMatrix(Entry("bone1").renderMatrix, expected);
  EXPECT_EQ(Entry("bone1").boneBlendTime, 50);
  EXPECT_EQ(Entry("bone1").boneBlendStart, 1000);

  // Post mode turns about the bone's joint: the base pose puts "bone2" at (2, 0, 0), which stays.
  const vec3_t yaw = {0, 90, 0};
  ASSERT_TRUE(T2API_SetBoneAngles(model, "bone2", yaw, BFLAG_ANGLES_POST, POSITIVE_Z, POSITIVE_Y, POSITIVE_X,
                                  nullptr, 0, 0));
  const mdxaBone_t& m = Entry("bone2").overrideMatrix;
  // These rows apply the matrix to the joint (2, 0, 0), whose x must stay 2 and y stay 0. After a
  // quarter turn the first element is 0, so the translation has to supply the whole 2.
  EXPECT_NEAR(m.matrix[0][0] * 2 + m.matrix[0][3], 2, 1e-5f);
  EXPECT_NEAR(m.matrix[1][0] * 2 + m.matrix[1][3], 0, 1e-5f);
  EXPECT_NEAR(std::abs(m.matrix[0][1]), 1, 1e-5f);  // a quarter turn about Z
}

// Changing the skeleton clears the animation and angle flags but leaves other flags, such as
// BFLAG_IK. An entry left with no flags is not freed here and keeps its bone number, so indexes
// into the list still hold.
TEST_F(T2BonesTest, ChoosingAnotherSkeletonClearsOverridesButKeepsEntries) {
  const vec3_t angles = {0, 0, 0};
  ASSERT_TRUE(Anim("bone1", 0, 10, BFLAG_ANIM | BFLAG_IK));
  ASSERT_TRUE(T2API_SetBoneAngles(model, "bone2", angles, BFLAG_ANGLES_PRE, POSITIVE_X, POSITIVE_Y, POSITIVE_Z,
                                  nullptr, 0, 0));
  EXPECT_TRUE(T2API_SetAnimIndex(model, 0));  // unchanged
  // Setting the index the model already has resets nothing, so the skeleton size survives. A real
  // change sets it to 0.
  EXPECT_NE(model->skeletonSize, 0);
  EXPECT_TRUE(T2API_SetAnimIndex(model, 2));
  EXPECT_EQ(T2API_GetAnimIndex(model), 2);
  EXPECT_EQ(model->skeletonSize, 0);
  EXPECT_EQ(model->boneList[0].flags, BFLAG_IK);
  EXPECT_EQ(model->boneList[1].flags, 0);
  EXPECT_EQ(model->boneList[1].boneNumber, 2);
  // A null model is refused when setting and reads as index 0.
  EXPECT_FALSE(T2API_SetAnimIndex(nullptr, 1));
  EXPECT_EQ(T2API_GetAnimIndex(nullptr), 0);
}

// The offset may choose any registered skeleton: one without every bone the mesh's surfaces
// name is refused, and said so once, rather than posed past its bones.
TEST_F(T2BonesTest, AnotherSkeletonMustHaveTheBonesTheMeshNames) {
  // The two-bone skeleton has bones 0 and 1, so a surface naming bone 2 cannot use it. The
  // four-bone one has more than the mesh needs, which is allowed.
  registry.AddFile("models/test/two.gla", GeneratedSkeleton(2, 100).Bytes());
  registry.AddFile("models/test/four.gla", GeneratedSkeleton(4, 100).Bytes());
  const qhandle_t own = registry.Register("models/test/long.gla");
  CTholk2Info_v& instance = *made.back();
  ASSERT_EQ(T2API_AddBolt(model, "surface0"), 0);  // skinned from bones 0 to 2
  const char* refusal = "Tholk2 model models/test/long.glm cannot use skeleton generated: surface 0 of level 0 "
                        "names bone 2 of 2\n";
  const struct {
    const char* skeleton;
    bool usable;
  } cases[] = {{"models/test/two.gla", false}, {"models/test/four.gla", true}, {"models/test/long.gla", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skeleton);
    // The anim index is an offset from the mesh's own skeleton, so the difference of the handles
    // picks the file, and the last case gives offset 0.
    ASSERT_TRUE(T2API_SetAnimIndex(model, registry.Register(c.skeleton) - own));
    const std::string printed = CapturePrints([&] {
      // Two uses of the same choice must both be refused, while the message is printed for the
      // first alone. The usable cases that follow show that a refusal does not stick to the model.
      for (int use = 0; use < 2; use++) {
        mdxaBone_t m;
        const vec3_t angles = {0, 0, 0}, origin = {0, 0, 0};
        EXPECT_EQ(T2_SetupModelPointers(model), c.usable);
        EXPECT_EQ(T2API_GetBoltMatrix(instance, 0, 0, &m, angles, origin, 0, nullptr, nullptr), c.usable);
      }
    });
    const size_t said = printed.find(refusal);
    EXPECT_EQ(said != std::string::npos, !c.usable) << printed;
    if (said != std::string::npos) {
      EXPECT_EQ(printed.find(refusal, said + 1), std::string::npos) << "said once";
    }
  }
}

// The list is built by hand with a free entry ahead of the one for "bone1". The add takes the free
// entry without looking further, so the bone then has two entries, and both finds return the
// first. The upper-case name shows that names match whatever their case.
TEST_F(T2BonesTest, AddTakesTheFirstFreeEntryBeforeAnExistingOne) {
  model->boneList.resize(2);
  model->boneList[0].boneNumber = -1;
  model->boneList[1].boneNumber = 1;
  model->boneList[1].flags = BFLAG_ANIM;
  EXPECT_EQ(T2_Add_Bone(model->skeletonHeader, model->boneList, "BONE1"), 0);
  EXPECT_EQ(T2_Find_Bone(model, model->boneList, "bone1"), 0);
  EXPECT_EQ(T2_Find_Bone_In_List(model->boneList, 1), 0);
  EXPECT_EQ(T2_Find_Bone_In_List(model->boneList, 2), -1);
}

}  // namespace
