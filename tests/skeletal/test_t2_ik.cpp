// Inverse kinematics: the default effectors, joints set up by name, goals moved, the per-frame
// solve bringing an arm's hand to its goal, and releasing bones one by one or all at once.
#include <cmath>

#include "test_t2_ragdoll_fixture.h"

namespace {

class IKTest : public RagdollTest {
 protected:
  static sharedSetBoneIKStateParams_t Joint(int flags) {
    sharedSetBoneIKStateParams_t p{};
    VectorSet(p.origin, 0, 0, 24);
    VectorSet(p.scale, 1, 1, 1);
    p.radius = 1;
    p.jointOverrides = flags;
    p.startFrame = 0;
    p.endFrame = 1;
    return p;
  }
  static sharedIKMoveParams_t Move(float x, float y, float z, float speed) {
    sharedIKMoveParams_t m{};
    VectorSet(m.desiredOriginSpot, x, y, z);
    VectorSet(m.origin, 0, 0, 24);
    m.movementSpeed = speed;
    return m;
  }
};

TEST_F(IKTest, ATwoBoneArmBringsItsHandToTheGoal) {
  CTholk2Info_v& body = Body();
  sharedSetBoneIKStateParams_t joint = Joint(RAGF_IK | RAGF_ANGLES_POST | RAGF_JOINT);  // limits all zero: free
  sharedSetBoneIKStateParams_t hand = Joint(RAGF_IK | RAGF_EFFECTOR);
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, "rhumerus", 1, &joint));
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, "rradius", 1, &joint));
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, "rhand", 1, &hand));
  EXPECT_TRUE(T2_InIKMode(body[0]));
  // Shoulder at (7, 0, 50) in the world, the hand hanging 19 below it; the goal lies 15 out
  // in front and up.
  const vec3_t origin = {0, 0, 24};
  vec3_t shoulder, start;
  BonePosition(body, "rhumerus", origin, shoulder);
  BonePosition(body, "rhand", origin, start);
  const vec3_t goal = {shoulder[0], shoulder[1] + 12, shoulder[2] - 9};
  sharedIKMoveParams_t move = Move(goal[0], goal[1], goal[2], 0.5f);
  ASSERT_TRUE(T2API_IKMove(body, 1000, &move));
  EXPECT_EQ(Entry(body[0], "rradius")->ikSpeed, 0.5f);

  CountingRagParams params;
  Frame(params);
  float distance = Distance(start, goal);
  for (int frame = 0; frame < 400; frame++) {
    SetTime(1000 + 50 * frame);
    T2API_AnimateT2Models(body, 0, &params);
    vec3_t at;
    BonePosition(body, "rhand", origin, at);
    distance = Distance(at, goal);
  }
  // The elbow's share comes slowly along the valley of the two angles, but it comes.
  EXPECT_LT(distance, 0.25f);
  EXPECT_EQ(params.settled, 0) << "IK is no ragdoll";
  // The arm itself stays whole: the hand's distance from the elbow is the forearm's length.
  vec3_t elbow, at;
  BonePosition(body, "rradius", origin, elbow);
  BonePosition(body, "rhand", origin, at);
  EXPECT_NEAR(Distance(elbow, at), 9, 0.05f);
}

TEST_F(IKTest, TheStepIsFixedWithoutASpeedAndFourTimesTheSpeedWithOne) {
  CTholk2Info_v& body = Body();
  sharedSetBoneIKStateParams_t joint = Joint(RAGF_IK | RAGF_ANGLES_POST | RAGF_JOINT);
  sharedSetBoneIKStateParams_t hand = Joint(RAGF_IK | RAGF_EFFECTOR);
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, "rradius", 1, &joint));
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, "rhand", 1, &hand));
  boneInfo_t& elbow = *Entry(body[0], "rradius");
  const boneInfo_t saved = elbow;
  const vec3_t origin = {0, 0, 24};
  float turned[2];
  for (int i = 0; i < 2; i++) {
    elbow = saved;
    sharedIKMoveParams_t move = Move(0, 0, 0, i == 0 ? 0.0f : 0.5f);  // steps 1.6 and 2.0
    ASSERT_TRUE(T2API_IKMove(body, 1000, &move));
    T2_RagApplyAngles(body[0], t2Rag.SolverIndexOf(elbow.boneNumber));
    T2_RagDollCurrentPosition(body, 0, 1000, vec3_origin, origin, nullptr);
    const int h = t2Rag.SolverIndexOf(Entry(body[0], "rhand")->boneNumber);
    VectorSet(t2Rag.ragEffectors[h].desiredDirection, 0, 3, 0);
    T2_IKSolve(body);
    vec3_t d;
    VectorSubtract(elbow.currentAngles, saved.currentAngles, d);
    turned[i] = VectorLength(d);
  }
  ASSERT_GT(turned[0], 0.001f);
  EXPECT_NEAR(turned[1] / turned[0], 2.0f / 1.6f, 0.01f);
}

TEST_F(IKTest, DefaultEffectorsJointLimitsAndReleases) {
  CTholk2Info_v& body = Body();
  CTholk2Info& model = body[0];
  sharedIKMoveParams_t move = Move(0, 0, 0, 0);
  EXPECT_FALSE(T2API_IKMove(body, 1000, &move));  // nothing set up
  EXPECT_FALSE(T2API_SetBoneIKState(body, 1000, nullptr, 1, nullptr));

  sharedSetBoneIKStateParams_t all = Joint(0);
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, nullptr, 1, &all));
  struct Expect {
    const char* bone;
    float radius;
  };
  for (const Expect& e : {Expect{"rhand", 6}, Expect{"ltalus", 4}, Expect{"ceyebrow", 10}}) {
    const boneInfo_t* b = Entry(model, e.bone);
    ASSERT_NE(b, nullptr) << e.bone;
    EXPECT_EQ(b->flags & (BFLAG_IK | BFLAG_RAGDOLL), BFLAG_IK) << e.bone;
    EXPECT_EQ(b->ragFlags, RAGF_EFFECTOR | RAGF_ANGLES_POST | RAGF_JOINT) << e.bone;
    EXPECT_EQ(b->radius, e.radius) << e.bone;
  }
  EXPECT_FALSE(T2_InIKMode(model));
  ASSERT_TRUE(T2API_IKMove(body, 1000, &move));  // effectors are solver bones

  // A named joint keeps the limits it is given, and its flags default to an IK effector joint.
  sharedSetBoneIKStateParams_t joint = Joint(0);
  VectorSet(joint.minAngles, -10, -10, -10);
  VectorSet(joint.maxAngles, 10, 10, 10);
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, "lradius", 1, &joint));
  const boneInfo_t& lradius = *Entry(model, "lradius");
  EXPECT_EQ(lradius.ragFlags & ~RAGF_RENDERED, RAGF_IK | RAGF_EFFECTOR | RAGF_ANGLES_POST | RAGF_JOINT);
  EXPECT_EQ(lradius.flags & BFLAG_ANGLES_POST, BFLAG_ANGLES_POST);
  EXPECT_TRUE(T2_InIKMode(model));
  move = Move(100, 0, 0, 0);
  ASSERT_TRUE(T2API_IKMove(body, 1000, &move));
  CountingRagParams params;
  Frame(params);
  for (int frame = 0; frame < 10; frame++) T2API_AnimateT2Models(body, 0, &params);
  for (int k = 0; k < 3; k++) {
    EXPECT_LE(lradius.currentAngles[k], 10);
    EXPECT_GE(lradius.currentAngles[k], -10);
  }

  EXPECT_FALSE(T2API_SetBoneIKState(body, 1000, "lhand", 0, nullptr));  // not ragdoll-driven
  EXPECT_FALSE(T2API_SetBoneIKState(body, 1000, "no such bone", 1, &joint));
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, "lradius", 0, nullptr));
  EXPECT_EQ(lradius.flags & (BFLAG_IK | BFLAG_RAGDOLL), BFLAG_IK);
  EXPECT_FALSE(T2_InIKMode(model));
  ASSERT_TRUE(T2API_SetBoneIKState(body, 1000, nullptr, 0, nullptr));
  for (const boneInfo_t& b : model.boneList) {
    if (b.boneNumber < 0) continue;
    EXPECT_EQ(b.flags & (BFLAG_IK | BFLAG_RAGDOLL), 0);
    EXPECT_EQ(b.ragFlags, 0);
  }
  EXPECT_FALSE(T2API_IKMove(body, 1000, &move));
}

}  // namespace
