// The instance registry's handles and limit, the animation time bases and the model pointer
// setup with its reload checks.
#include "support/expect_fatal.h"
#include "test_t2_fixture.h"

namespace {

using T2RegistryTest = T2Test;

TEST_F(T2RegistryTest, HandlesCarryTheirSlotsGeneration) {
  Tholk2InfoArray reg;
  EXPECT_EQ(reg.New(), 512);
  EXPECT_EQ(reg.New(), 513);
  EXPECT_EQ(reg.New(), 514);
  const int four = reg.New(), five = reg.New(), six = reg.New(), seven = reg.New(), eight = reg.New();
  EXPECT_EQ(eight, 512 + 7);
  (void)five;
  (void)six;

  // Released slots are reused last released first, each under a handle 512 larger.
  reg.Delete(four);
  reg.Delete(eight);
  EXPECT_FALSE(reg.IsValid(four));
  EXPECT_EQ(reg.New(), eight + 512);
  EXPECT_EQ(reg.New(), four + 512);

  EXPECT_FALSE(reg.IsValid(0));
  EXPECT_TRUE(reg.IsValid(513));
  reg.Get(513).resize(2);
  reg.Delete(seven + 512);  // a generation not issued yet: nothing happens
  reg.Delete(eight);        // a stale handle: nothing happens
  EXPECT_TRUE(reg.IsValid(seven));
  EXPECT_TRUE(reg.IsValid(eight + 512));
  EXPECT_EQ(reg.Get(513).size(), 2u);
}

TEST_F(T2RegistryTest, StaleInstanceHandleHasNoModels) {
  CTholk2Info_v& first = ChainInstance();
  const CTholk2Info_v stale(first.Handle());
  T2API_CleanTholk2Models(first);
  CTholk2Info_v& second = ChainInstance();  // takes the released slot again
  ASSERT_EQ(second.Handle() & 511, stale.Handle() & 511);
  EXPECT_EQ(second.size(), 1);
  EXPECT_EQ(stale.size(), 0);
  EXPECT_FALSE(stale.IsValid());
}

TEST(T2RegistryDeathTest, RunningOutOfSlotsIsFatal) {
  EXPECT_FATAL(
      {
        Tholk2InfoArray reg;
        for (int i = 0; i < T2_MAX_INSTANCES; i++) reg.New();
        reg.New();
      },
      "Out of tholk2 info slots");
}

TEST_F(T2RegistryTest, AnimationTimeFollowsTheClientWhileItIsClose) {
  struct Case {
    int server, client, expectClient, expectTime;
  };
  const Case cases[] = {{1000, 1250, 0, 1000}, {1000, 1200, 1200, 1200}, {1000, 0, 0, 1000}, {1000, 900, 900, 900}};
  for (const Case& c : cases) {
    T2API_SetTime(c.server, 0);
    T2API_SetTime(c.client, 1);
    EXPECT_EQ(T2TimeBases[1], c.expectClient) << c.client;
    EXPECT_EQ(T2API_GetTime(12345), c.expectTime) << c.client;
  }
  // The rule is applied whichever base is set: a server falling behind drops the client.
  T2API_SetTime(1200, 1);
  T2API_SetTime(900, 0);
  EXPECT_EQ(T2API_GetTime(0), 900);
}

TEST_F(T2RegistryTest, SetupOfAFreeEntryTouchesNoFile) {
  CTholk2Info free;
  const int calls = registry.registerCalls;
  EXPECT_FALSE(T2_SetupModelPointers(&free));
  EXPECT_FALSE(T2_SetupModelPointers(static_cast<CTholk2Info*>(nullptr)));
  EXPECT_EQ(registry.registerCalls, calls);
  EXPECT_EQ(free.meshHeader, nullptr);
}

TEST_F(T2RegistryTest, ReloadedFilesOfAnotherSizeEndTheGame) {
  CTholk2Info_v& instance = ChainInstance();
  EXPECT_TRUE(T2_SetupModelPointers(&instance[0]));

  // After a restart the mesh comes back from a file of another size.
  GlmBuilder bigger = Chain3Mesh();
  bigger.name = "chain3, bigger";
  bigger.lods.push_back(bigger.lods[0]);
  registry.AddFile("models/test/chain3.glm", bigger.Bytes());
  registry.RestartModels();
  registry.PurgeCache();
  EXPECT_EQ(CatchComError([&] { T2_SetupModelPointers(&instance[0]); }), ERR_DROP);
  EXPECT_STREQ(com_errorMessage, "Tholk2 model was reloaded and has changed, map must be restarted.\n");

  // A new instance takes the new file as its reference.
  CTholk2Info_v& fresh = Instance();
  EXPECT_EQ(T2API_InitTholk2Model(fresh, "models/test/chain3.glm", 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(fresh[0].meshSize, static_cast<int>(bigger.Bytes().size()));
}

TEST_F(T2RegistryTest, SkeletonOffsetNamingNoSkeletonEndsTheGame) {
  CTholk2Info_v& instance = ChainInstance();
  CTholk2Info& model = instance[0];
  // The mesh's own handle holds no skeleton.
  model.animIndexOffset = model.modelHandle - model.meshHeader->skeletonHandle;
  EXPECT_EQ(CatchComError([&] { T2_SetupModelPointers(&model); }), ERR_DROP);
  EXPECT_STREQ(com_errorMessage, "Tholk2 Model has no mdxa (gla) models/test/chain3.glm");
  model.animIndexOffset = 0x7FFFFFFF;
  EXPECT_EQ(CatchComError([&] { T2_SetupModelPointers(&model); }), ERR_DROP);
}

}  // namespace

namespace {

TEST(T2ExportsTest, EverySkeletalSlotIsFilled) {
  rendererExport_t re{};
  T2_FillExports(&re);
  void (*const* slots)() = reinterpret_cast<void (*const*)()>(&re);
  for (int slot = 0; slot < 149; slot++) EXPECT_EQ(slots[slot] != nullptr, slot >= 71 && slot <= 146) << slot;
  EXPECT_EQ(re.TheTholk2InfoArray(), TheTholk2InfoArray());
  EXPECT_EQ(re.SetBoneAnglesMatrixIndex, &T2API_SetBoneAnglesMatrixIndex);
}

}  // namespace
