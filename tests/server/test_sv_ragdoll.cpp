// Ragdolls and inverse kinematics across the module boundary: the test module drops a body
// onto the level's floor and poses an arm through its skeletal forwarders, with the server's
// own traces as the world the ragdoll meets.
#include <dlfcn.h>

#include "gamemodule/g_ragdoll.h"
#include "skeletal/skeletal.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"
#include "test_sv_level.h"

namespace {

class SvRagdollTest : public SvLevelTest {
 protected:
  void SetUp() override {
    SvLevelTest::SetUp();
    InstallSkeletalFiles(registry, "models/test/ragdoll", RagdollSkeleton().Bytes(), RagdollMesh().Bytes());
    T2_FillExports(&re);
    T2_SetWorldTrace([](trace_t* r, const vec3_t s, const vec3_t mins, const vec3_t maxs, const vec3_t e,
                        int pass, int mask, int mode, int lod) { SV_Trace(r, s, mins, maxs, e, pass, mask, mode, lod); });
  }
  void TearDown() override {
    Cvar_Set("g_testRagdoll", "0");
    Cvar_Set("g_testIK", "0");
    SvLevelTest::TearDown();
    T2_SetWorldTrace(nullptr);
  }
  static GameTestRagdoll State() {
    void* h = dlopen(GameModulePath("full").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return GameTestRagdoll{};
    auto fn = reinterpret_cast<const GameTestRagdoll* (*)()>(dlsym(h, "GameTest_Ragdoll"));
    GameTestRagdoll s = fn ? *fn() : GameTestRagdoll{};
    dlclose(h);
    return s;
  }

  FakeModelRegistry registry;
};

TEST_F(SvRagdollTest, ABodyDroppedAboveTheFloorComesToRestOnIt) {
  Cvar_Get("g_testRagdoll", "0", 0);
  SetCvar("g_testRagdoll", "64");
  Spawn("room", DemoRoomLevel());
  GameTestRagdoll s = State();
  ASSERT_TRUE(s.active);
  ASSERT_TRUE(s.begun);
  EXPECT_GT(s.startLowest, 60) << "the body starts in the air";
  for (int frame = 0; frame < 200 && State().settledCalls == 0; frame++) SV_Frame(50, 0);
  s = State();
  ASSERT_GT(s.settledCalls, 0) << "still moving after " << s.frames << " frames";
  EXPECT_LT(s.settledFrame, 120);
  EXPECT_NEAR(s.origin[2], 24, 0.2f) << "the entity landed on the floor";
  EXPECT_EQ(s.velocity[2], 0);
  // Effectors are drawn towards goals on the floor rather than held above it, and the settling
  // fades the last corrections out: a bone's centre may end a little inside the floor, within
  // its effector's radius, but none falls through.
  EXPECT_GT(s.lowest, -2) << "a bone fell through the floor";
  EXPECT_LT(s.highest, s.startHighest - 64 - 20) << "the body fell and slumped";
  EXPECT_LT(s.lastMove, 0.05f) << "bones still move as it settles";
  // Settled it stays: every further frame reports it again without moving a bone.
  const int calls = s.settledCalls;
  for (int frame = 0; frame < 5; frame++) SV_Frame(50, 0);
  EXPECT_EQ(State().settledCalls, calls + 5);
  EXPECT_EQ(State().lastMove, 0);
}

TEST_F(SvRagdollTest, AnArmPosedByTheModuleReachesItsGoal) {
  Cvar_Get("g_testIK", "0", 0);
  SetCvar("g_testIK", "1");
  Spawn("room", DemoRoomLevel());
  GameTestRagdoll s = State();
  ASSERT_TRUE(s.active);
  EXPECT_GT(s.startHandToGoal, 10);
  for (int frame = 0; frame < 400; frame++) SV_Frame(50, 0);
  s = State();
  EXPECT_LT(s.handToGoal, 0.25f);
  EXPECT_EQ(s.settledCalls, 0);
}

}  // namespace
