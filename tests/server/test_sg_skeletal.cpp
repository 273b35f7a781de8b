// Skeletal characters in savegames: the test module's animated figure on the demo room is
// saved through the forwarders and comes back in the same pose; a damaged "THK2" chunk is
// refused with the rest of the file before anything of it is applied.
#include "skeletal/skeletal.h"
#include "support/fake_model_registry.h"
#include "support/level_builder.h"
#include "support/savegame_builder.h"
#include "support/skeletal_builder.h"
#include "test_sg_fixture.h"

namespace {

class SgSkeletalTest : public SgLevelTest {
 protected:
  void SetUp() override {
    SgLevelTest::SetUp();
    T2_FillExports(&re);
    imports.SG_Append = SG_Append;
    T2_SetRendererImports(&imports);
    // The figure as the demo base names it.
    GlmBuilder mesh = FigureMesh();
    mesh.skeletonName = "models/demo/figure";
    InstallSkeletalFiles(registry, "models/demo/figure", FigureSkeleton().Bytes(), mesh.Bytes());
    SetCvar("cg_demoCharacter", "1");
    SetCvar("sv_compress_saved_games", "0");
    Install("demo", DemoRoomLevel().Bytes());
    SV_SpawnServer("demo", RELOAD_NONE, qfalse);
    ASSERT_EQ(sv.state, SERVER_GAME);
    LetPlayerLive();
    ASSERT_TRUE(Figure().IsValid());
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    SgLevelTest::TearDown();
    T2_SetRendererImports(nullptr);
  }
  // The module's character, as its game half holds it.
  static CTholk2Info_v& Figure() {
    void* h = dlopen(GameModulePath("full").c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto fn = reinterpret_cast<CTholk2Info_v* (*)()>(dlsym(h, "GameTest_Character"));
    dlclose(h);
    return *fn();
  }
  static void RunAnimatedFrames(int n) {
    for (int i = 0; i < n; i++) {
      RunFrames(1);
      re.SetTime(sv.time, 0);
    }
  }
  // The figure's pose now: the frame its animation shows and where its left hand is.
  struct Pose {
    float frame = -1;
    mdxaBone_t hand{};
  };
  static Pose PoseNow(int bolt) {
    Pose p;
    int start, end, flags;
    float speed;
    CTholk2Info_v& figure = Figure();
    EXPECT_TRUE(re.GetBoneAnim(&figure[0], "model_root", 0, &p.frame, &start, &end, &flags, &speed, nullptr));
    const vec3_t angles = {0, 0, 0}, origin = {-160, 0, 0}, scale = {1, 1, 1};
    EXPECT_TRUE(re.GetBoltMatrix(figure, 0, bolt, &p.hand, angles, origin, 0, nullptr, scale));
    return p;
  }

  FakeModelRegistry registry;
  rendererImport_t imports{};
};

TEST_F(SgSkeletalTest, TheAnimatedCharacterComesBackInTheSamePose) {
  const int hand = re.AddBolt(&Figure()[0], "larm");
  ASSERT_GE(hand, 0);
  RunAnimatedFrames(7);
  const int savedTime = sv.time;
  const Pose saved = PoseNow(hand);
  EXPECT_GT(saved.frame, 0);
  EXPECT_LT(saved.frame, 2);
  EXPECT_NE(saved.frame, 1) << "between the arms out and down";
  ASSERT_EQ(SG_WriteSavegame("figure", 0), 1);

  // Later, and doing something else.
  RunAnimatedFrames(13);
  ASSERT_TRUE(re.SetBoneAnim(&Figure()[0], "model_root", 1, 2, BFLAG_ANIM | BFLAG_ANIM_FREEZE, 1, 0, -1, 0));
  ASSERT_NE(PoseNow(hand).frame, saved.frame);

  ASSERT_EQ(SG_ReadSavegame("figure"), 1);
  EXPECT_EQ(sv.time, savedTime);
  re.SetTime(sv.time, 0);
  ASSERT_TRUE(Figure().IsValid());
  ASSERT_EQ(Figure().size(), 1);
  EXPECT_TRUE(Figure()[0].pointersValid);
  const Pose loaded = PoseNow(hand);
  EXPECT_FLOAT_EQ(loaded.frame, saved.frame);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(loaded.hand.matrix[r][c], saved.hand.matrix[r][c], 1e-4) << r << c;

  // And it goes on animating from there.
  RunAnimatedFrames(3);
  EXPECT_GT(PoseNow(hand).frame, saved.frame);
}

TEST_F(SgSkeletalTest, ADamagedSkeletalChunkRefusesTheWholeSavegame) {
  RunAnimatedFrames(2);
  ASSERT_EQ(SG_WriteSavegame("good", 0), 1);
  const std::string file = tree.Read(SaveFile("good"));

  // The file again, chunk by chunk, with the skeletal chunk's bone count lying.
  SavegameBuilder damaged;
  bool found = false;
  for (size_t at = 0; at + 12 <= file.size();) {
    const uint32_t id = static_cast<uint32_t>(GetInt(file, at));
    const int32_t length = GetInt(file, at + 4);
    ASSERT_GE(length, 0) << "unpacked chunks only";
    std::string data = file.substr(at + 8, static_cast<size_t>(length));
    char name[5] = {static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8),
                    static_cast<char>(id), 0};
    if (std::string(name) == "THK2") {
      found = true;
      ASSERT_EQ(GetInt(data, 0), 1);
      PutInt(data, 4 + 120 + 4 + 24 * GetInt(data, 4 + 120), 1000);
    }
    damaged.Chunk(name, data);
    at += 12 + static_cast<size_t>(length);
  }
  ASSERT_TRUE(found);
  tree.Write(SaveFile("bad"), damaged.Bytes());

  RunAnimatedFrames(4);
  const int time = sv.time;
  const int handle = Figure().Handle();
  const std::string logBefore = ModuleLog();
  Sys_TakeCapturedOutput();
  EXPECT_EQ(SG_ReadSavegame("bad"), 0);
  const std::string printed = Sys_TakeCapturedOutput();
  EXPECT_NE(printed.find("Error during loading chunk THK2"), std::string::npos) << printed;
  EXPECT_EQ(sv.time, time);
  EXPECT_EQ(Figure().Handle(), handle);
  EXPECT_EQ(ModuleLog(), logBefore) << "the module saw nothing of it";
  EXPECT_EQ(fhSaveGame, 0);
}

}  // namespace
