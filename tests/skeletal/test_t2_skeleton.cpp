// An instance's models evaluated together: parents first, the root matrix and its new origin,
// bone, tag-surface and generated-surface bolts, the bolt-matrix entry point and the LOD choice.
#include "skeletal/t2_bone_cache.h"
#include "test_t2_fixture.h"
#include "test_t2_matrices.h"

namespace {

class T2SkeletonTest : public T2Test {
 protected:
  void SetUp() override {
    T2Test::SetUp();
    instance = &ChainInstance();
    SetTime(1000);
  }
  CTholk2Info& Model(int i) { return (*instance)[i]; }
  int AddChain() { return T2API_InitTholk2Model(*instance, "models/test/chain3.glm", 0, 0, 0, 0, 0); }
  mdxaBone_t Bolt(int model, int bolt) {
    mdxaBone_t out;
    T2_GetBoltMatrixLow(Model(model), bolt, nullptr, out);
    return out;
  }

  CTholk2Info_v* instance = nullptr;
};

TEST_F(T2SkeletonTest, ParentsAreListedBeforeWhatHangsOnThem) {
  ASSERT_EQ(AddChain(), 1);
  ASSERT_EQ(AddChain(), 2);
  ASSERT_EQ(AddChain(), 3);
  // Stored as 2 -> 1 -> 0 hanging on each other, 3 on a free entry.
  Model(2).boltLink = -1;
  Model(1).boltLink = (2 << 10) | 0;
  Model(0).boltLink = (1 << 10) | 0;
  Model(3).boltLink = (4 << 10) | 0;
  int list[4], count = -1;
  T2_Sort_Models(*instance, list, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 1);
  EXPECT_EQ(list[2], 0);
  // Models hanging on each other in a ring are never listed.
  Model(2).boltLink = (0 << 10) | 0;
  T2_Sort_Models(*instance, list, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(T2SkeletonTest, RootMatrixIsTheQuarterTurnOrMovesTheNewOriginHome) {
  mdxaBone_t root;
  RootMatrix(*instance, 1000, nullptr, root);
  EXPECT_TRUE(SameMatrix(root, QuarterTurn(), 1e-9));

  const int tip = T2API_AddBolt(&Model(0), "tip");
  ASSERT_GE(tip, 0);
  ASSERT_TRUE(T2API_SetNewOrigin(&Model(0), tip));
  ASSERT_TRUE(T2API_SetBoneAnim(&Model(0), "model_root", 1, 4, BFLAG_ANIM, 0, 0, -1, 0));  // arm bent
  RootMatrix(*instance, 1000, nullptr, root);
  // The bent arm's tip sits at (10, 10, 0) before the quarter turn.
  double tipAt[3];
  const double origin[3] = {20, 0, 0};
  Apply(QuarterTurn() * Turn(2, 90, 10, 0, 0), origin, tipAt);
  EXPECT_TRUE(SameMatrix(root, Translation(-tipAt[0], -tipAt[1], -tipAt[2]) * QuarterTurn(), 3e-3));

  // Built with that root, the tip bolt lands on the entity's origin.
  const vec3_t angles = {0, 0, 0}, position = {0, 0, 0};
  mdxaBone_t out;
  ASSERT_TRUE(T2API_GetBoltMatrix(*instance, 0, tip, &out, angles, position, 0, nullptr, position));
  for (int r = 0; r < 3; r++) EXPECT_NEAR(out.matrix[r][3], 0, 2e-3) << r;
}

TEST_F(T2SkeletonTest, BoltedModelHangsOnItsParentsBolt) {
  ASSERT_EQ(AddChain(), 1);
  const int tip = T2API_AddBolt(&Model(0), "tip");
  ASSERT_TRUE(T2API_AttachT2Model(&Model(1), &Model(0), tip, 0));
  ASSERT_TRUE(T2API_SetBoneAnim(&Model(0), "model_root", 1, 4, BFLAG_ANIM, 0, 0, -1, 0));
  T2_ConstructTholkSkeleton(*instance, 1000, false, nullptr);
  const TestMatrix bolt = QuarterTurn() * Turn(2, 90, 10, 0, 0) * Translation(20, 0, 0);
  EXPECT_TRUE(SameMatrix(Bolt(0, tip), bolt, 3e-3));
  // The hanging model's root is placed by the bolt, and its own bolts follow.
  EXPECT_TRUE(SameMatrix(EvalBoneCache(0, Model(1).boneCache), bolt, 3e-3));
  const int mid = T2API_AddBolt(&Model(1), "mid");
  EXPECT_TRUE(SameMatrix(Bolt(1, mid), bolt * Translation(10, 0, 0), 5e-3));
}

TEST_F(T2SkeletonTest, SurfaceBolts) {
  T2_ConstructTholkSkeleton(*instance, 1000, false, nullptr);
  // "*tag" is the triangle (20,0,0) (21,0,0) (20,1,0) on the tip: its corner at the third vertex,
  // its axes the file's, all turned a quarter.
  const int tag = T2API_AddBolt(&Model(0), "*tag");
  ASSERT_GE(tag, 0);
  EXPECT_TRUE(SameMatrix(Bolt(0, tag), Translation(-1, 20, 0), 1e-3));

  // A generated surface on the body's first triangle, (0,0,0) (10,0,0) (0,0,1), at its centre.
  const int generated = T2API_AddSurface(&Model(0), 0, 0, 1 / 3.0f, 1 / 3.0f, 0);
  ASSERT_GE(generated, 0);
  const int onGenerated = T2API_AddBoltSurfNum(&Model(0), generated);
  ASSERT_GE(onGenerated, 0);
  const mdxaBone_t m = Bolt(0, onGenerated);
  const double y = std::hypot(10 / 3.0, 1 / 3.0);
  TestMatrix frame;
  const double axes[3][3] = {{-1, 0, 0}, {0, 10 / 3.0 / y, 1 / 3.0 / y}, {0, 1 / 3.0 / y, -10 / 3.0 / y}};
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) frame.m[r][c] = axes[c][r];
  frame.m[1][3] = 10 / 3.0;
  frame.m[2][3] = 1 / 3.0;
  EXPECT_TRUE(SameMatrix(m, frame, 1e-3));

  // Indexes from outside the lists give the quarter turn rather than a read past them.
  surfaceInfo_t& s = Model(0).surfaceList[generated];
  for (auto damage : {+[](surfaceInfo_t& g) { g.genLod = 2; }, +[](surfaceInfo_t& g) { g.genPolySurface = 4 << 16; },
                      +[](surfaceInfo_t& g) { g.genPolySurface = 9; }}) {
    const surfaceInfo_t kept = s;
    damage(s);
    EXPECT_TRUE(SameMatrix(Bolt(0, onGenerated), QuarterTurn(), 1e-9));
    s = kept;
  }
  for (int bolt : {-1, 99}) EXPECT_TRUE(SameMatrix(Bolt(0, bolt), QuarterTurn(), 1e-9)) << bolt;
}

TEST_F(T2SkeletonTest, BoltMatrixEntryPoint) {
  const int tip = T2API_AddBolt(&Model(0), "tip");
  ASSERT_TRUE(T2API_SetBoneAnim(&Model(0), "model_root", 3, 4, BFLAG_ANIM, 0, 0, -1, 0));  // root up 4
  const vec3_t angles = {0, 90, 0}, position = {100, 0, 0}, scale = {0, 0, 2};
  const TestMatrix world = Translation(100, 0, 0) * Turn(2, 90);
  mdxaBone_t out;
  ASSERT_TRUE(T2API_GetBoltMatrix(*instance, 0, tip, &out, angles, position, 0, nullptr, scale));
  // The tip at (0, 20, 4) in model space; the scale doubles z only.
  EXPECT_TRUE(SameMatrix(out, world * Translation(0, 20, 8) * QuarterTurn(), 2e-3));

  EXPECT_FALSE(T2API_GetBoltMatrix(*instance, 0, tip + 1, &out, angles, position, 0, nullptr, scale));
  EXPECT_TRUE(SameMatrix(out, world * QuarterTurn(), 1e-5));
  EXPECT_FALSE(T2API_GetBoltMatrix(*instance, 1, tip, &out, angles, position, 0, nullptr, scale));
  CTholk2Info_v none;
  EXPECT_FALSE(T2API_GetBoltMatrix(none, 0, 0, &out, angles, position, 0, nullptr, scale));
  EXPECT_FALSE(T2API_GetBoltMatrix(*instance, 0, tip, nullptr, angles, position, 0, nullptr, scale));
}

float fakeProjection = 0;
float FakeProjectRadius(float, const vec3_t) { return fakeProjection; }

TEST_F(T2SkeletonTest, LevelOfDetail) {
  struct Case {
    int lodCount, bias;
    float projected;
    const char* lodbias;
    int want;
  };
  const Case cases[] = {
      {1, 5, 0.5f, "0", 0},    // one level: always the finest
      {3, 10, 0.5f, "0", 2},   // a bias past the levels: the coarsest
      {3, 1, 0.0f, "0", 1},    // behind the view: exactly the bias
      {3, -4, 0.0f, "0", 0},   // clamped to the levels
      {3, 0, 0.05f, "0", 1},   // 1 - 0.05 x 10 = 0.5 of three levels
      {3, 0, 0.01f, "0", 2},
      {3, 1, 0.01f, "0", 2},   // never past the coarsest
      {3, 0, 0.2f, "0", 0},    // close: the finest
      {3, 0, 0.2f, "1e39", 2},  // an endless bias: the coarsest
      {3, 1, 0.2f, "-1e39", 1}, // and an endlessly negative one leaves the entity's
      {3, 1, 0.2f, "nan", 1},
      {3, 0, 0.2f, "1", 1},    // the variable's bias when it is the larger
  };
  mdxmHeader_t mesh{};
  t2LodEntity_t entity{};
  entity.radius = 30;
  entity.ProjectRadius = FakeProjectRadius;
  for (const Case& c : cases) {
    Cvar_Set("r_lodbias", c.lodbias);
    mesh.lodCount = c.lodCount;
    fakeProjection = c.projected;
    EXPECT_EQ(T2_ComputeLOD(entity, &mesh, c.bias), c.want)
        << c.lodCount << " levels, bias " << c.bias << ", projected " << c.projected;
  }
}

}  // namespace
