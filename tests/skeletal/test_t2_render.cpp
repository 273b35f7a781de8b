// Skeletal drawing: which surfaces and shadows an entity queues and with what shader, the
// record ring's frame limit, skinning into a batch, and how gore mark pieces are drawn.
#include <cstring>

#include "skeletal/t2_render.h"
#include "test_t2_batch.h"
#include "test_t2_fixture.h"
#include "test_t2_matrices.h"

namespace {

struct Queued {
  CRenderableSurface* surface;
  qhandle_t shader;
  int fogNum;
};
std::vector<Queued> queued;
int cullResult = 0;
int lightings = 0;
float sortOfAll = 3;

int FakeCull(const vec3_t, float) { return cullResult; }
float FakeProject(float, const vec3_t) { return 0; }
void FakeLight() { lightings++; }
float FakeSort(qhandle_t) { return sortOfAll; }
void FakeAdd(CRenderableSurface* surface, qhandle_t shader, int fogNum) { queued.push_back({surface, shader, fogNum}); }

class T2RenderTest : public T2Test {
 protected:
  void SetUp() override {
    T2Test::SetUp();
    queued.clear();
    cullResult = 0;
    lightings = 0;
    sortOfAll = 3;
    instance = &ChainInstance();
    model = &(*instance)[0];
    entity.instance = instance;
    entity.radius = 30;
    for (int i = 0; i < 3; i++) entity.axis[i][i] = 1;
    view.frameCount = ++frame;
    view.viewForward[0] = 1;
    view.viewOrigin[0] = -100;
    view.fogNum = 2;
    view.shadowShader = registry.ShaderHandle("shadow");
    view.projectionShadowShader = registry.ShaderHandle("projection");
    view.CullLocalPointAndRadius = FakeCull;
    view.ProjectRadius = FakeProject;
    view.SetupEntityLighting = FakeLight;
    view.ShaderSort = FakeSort;
    view.AddDrawSurf = FakeAdd;
    SetTime(1000);
  }
  // The hierarchy index of each queued surface with the given shader (0: any).
  std::vector<int> Surfaces(qhandle_t shader = 0) {
    std::vector<int> out;
    for (const Queued& q : queued)
      if (!shader || q.shader == shader) out.push_back(q.surface->surfaceData->surfaceIndex);
    return out;
  }
  std::vector<int> Draw() {
    queued.clear();
    view.frameCount = ++frame;
    T2_AddTholkSurfaces(entity, view);
    EXPECT_FALSE(HackadelicOnClient);
    return Surfaces();
  }

  static int frame;
  CTholk2Info_v* instance = nullptr;
  CTholk2Info* model = nullptr;
  t2RenderEntity_t entity{};
  t2RenderView_t view{};
};
int T2RenderTest::frame = 0;

using List = std::vector<int>;

TEST_F(T2RenderTest, SurfaceOverridesAndPersonalModels) {
  // body, *tag, the switched-off arm's child cap.
  EXPECT_EQ(Draw(), (List{0, 1, 3}));
  EXPECT_EQ(lightings, 1);
  EXPECT_EQ(queued[0].fogNum, 2);
  EXPECT_EQ(queued[0].surface->ident, 7);
  ASSERT_TRUE(T2API_SetSurfaceOnOff(model, "arm", SURFF_NODESCENDANTS));
  EXPECT_EQ(Draw(), (List{0, 1}));  // the whole subtree
  ASSERT_TRUE(T2API_SetSurfaceOnOff(model, "arm", 0));
  ASSERT_TRUE(T2API_SetSurfaceOnOff(model, "body", SURFF_OFF));
  EXPECT_EQ(Draw(), (List{1, 2, 3}));  // only itself
  ASSERT_TRUE(T2API_SetSurfaceOnOff(model, "body", 0));

  entity.renderFlags = T2_RF_PERSONAL;
  lightings = 0;
  EXPECT_EQ(Draw(), List{});
  EXPECT_EQ(lightings, 0);
  view.portalView = true;  // seen in a mirror
  EXPECT_EQ(Draw(), (List{0, 1, 2, 3}));

  view.portalView = false;
  model->flags |= T2FLAG_NO_RENDER;
  EXPECT_EQ(Draw(), List{});
  model->flags &= ~T2FLAG_NO_RENDER;
  cullResult = 2;
  EXPECT_EQ(Draw(), List{});
  cullResult = 1;
  Cvar_Get("r_notholk2", "1", 0);
  EXPECT_EQ(Draw(), List{});
}

TEST_F(T2RenderTest, TheDeepestHierarchyTheLoaderTakesIsDrawnWhole) {
  const int deepest = T2_MAX_HIERARCHY_DEPTH;
  InstallSkeletalFiles(registry, "models/test/deep", Chain3Skeleton().Bytes(),
                       ChainedSurfacesMesh("models/test/chain3", 3, deepest).Bytes());
  CTholk2Info_v& deep = Instance();
  ASSERT_EQ(T2API_InitTholk2Model(deep, "models/test/deep.glm", 0, 0, 0, 0, 0), 0);
  entity.instance = &deep;
  const List drawn = Draw();
  ASSERT_EQ(drawn.size(), static_cast<size_t>(deepest));
  EXPECT_EQ(drawn.back(), deepest - 1);
}

TEST_F(T2RenderTest, ShadersComeFromTheMeshTheSkinOrTheEntity) {
  const qhandle_t body = registry.ShaderHandle("textures/body"), cap = registry.ShaderHandle("textures/cap");
  Draw();
  EXPECT_EQ(Surfaces(body), List{0});
  EXPECT_EQ(Surfaces(cap), List{3});
  // Skin names are matched exactly: "Cap" is not "cap".
  entity.customSkin = registry.AddSkin({{"body", "textures/skinned"}, {"Cap", "textures/other"}});
  Draw();
  EXPECT_EQ(Surfaces(registry.ShaderHandle("textures/skinned")), List{0});
  EXPECT_EQ(Surfaces(cap), List{3});
  // The model's own skin serves when the entity names none.
  model->renderSkin = entity.customSkin;
  entity.customSkin = 0;
  Draw();
  EXPECT_EQ(Surfaces(registry.ShaderHandle("textures/skinned")), List{0});
  entity.customShader = registry.ShaderHandle("textures/custom");
  Draw();
  EXPECT_EQ(Surfaces(entity.customShader), (List{0, 1, 3}));
}

TEST_F(T2RenderTest, Shadows) {
  struct Case {
    const char* shadows;
    int renderFlags;
    float originX;  // the view is at -100 looking along +X
    float sort;
    size_t stencil, projection, visible;
  };
  const Case cases[] = {
      {"1", T2_RF_CASTSHADOW, 0, 3, 0, 0, 3},
      {"2", T2_RF_CASTSHADOW, 0, 3, 3, 0, 3},
      {"2", 0, 0, 3, 0, 0, 3},                          // not casting
      {"2", T2_RF_CASTSHADOW, 0, 5, 0, 0, 3},           // not opaque
      {"2", T2_RF_CASTSHADOW, 900, 3, 0, 0, 3},         // beyond the shadow range
      {"2", T2_RF_CASTSHADOW | T2_RF_PERSONAL, 0, 3, 3, 0, 0},  // a personal model's shadow still shows
      {"3", T2_RF_CASTSHADOW, 0, 3, 0, 3, 3},
      {"3", T2_RF_CASTSHADOW | T2_RF_NOSHADOW, 0, 3, 0, 0, 3},
  };
  Cvar_Get("r_shadowRange", "1000", 0);
  for (const Case& c : cases) {
    Cvar_Set("cg_shadows", c.shadows);
    entity.renderFlags = c.renderFlags;
    entity.origin[0] = c.originX;
    sortOfAll = c.sort;
    Draw();
    EXPECT_EQ(Surfaces(view.shadowShader).size(), c.stencil) << c.shadows << " flags " << c.renderFlags;
    EXPECT_EQ(Surfaces(view.projectionShadowShader).size(), c.projection) << c.shadows << " flags " << c.renderFlags;
    EXPECT_EQ(queued.size() - c.stencil - c.projection, c.visible) << c.shadows << " flags " << c.renderFlags;
    for (const Queued& q : queued)
      if (q.shader == view.shadowShader || q.shader == view.projectionShadowShader) {
        EXPECT_EQ(q.fogNum, 0);
      }
  }
}

TEST_F(T2RenderTest, CoarsestLevelOnRequest) {
  Draw();
  EXPECT_EQ(queued[0].surface->surfaceData, T2_FindSurface(model->meshHeader, 0, 0));
  entity.renderFlags = T2_RF_LOWEST_LOD;
  Draw();
  EXPECT_EQ(queued[0].surface->surfaceData, T2_FindSurface(model->meshHeader, 0, 1));
}

TEST_F(T2RenderTest, RingStopsWhenAFrameHasTakenItAll) {
  Cvar_Set("developer", "1");
  std::vector<CRenderableSurface*> taken;
  for (int i = 0; i < T2_MAX_RENDER_SURFACES; i++) taken.push_back(AllocRS(frame));
  EXPECT_EQ(std::find(taken.begin(), taken.end(), nullptr), taken.end());
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end());  // none handed out twice
  Sys_TakeCapturedOutput();
  EXPECT_EQ(AllocRS(frame), nullptr);
  EXPECT_EQ(AllocRS(frame), nullptr);
  const std::string said = Sys_TakeCapturedOutput();
  EXPECT_NE(said.find("more than 2048 skeletal surfaces"), std::string::npos) << said;
  EXPECT_EQ(said.find("more than 2048", said.find("more than 2048") + 1), std::string::npos);  // said once
  EXPECT_NE(AllocRS(frame + 1), nullptr);
}

TEST_F(T2RenderTest, SkinningAKnownPose) {
  // One surface over the chain's bones: one, two, three and four weights.
  GlmBuilder glm;
  glm.skeletonName = "models/test/chain3";
  glm.boneCount = 3;
  glm.hierarchy = {{"skin", 0, "", -1}};
  GlmSurface s;
  s.boneRefs = {2, 1, 0};  // tip, mid, root
  auto vertex = [](float x, int n, std::array<int, 4> refs, std::array<float, 4> w) {
    GlmVertex v;
    v.position[0] = x;
    v.normal[0] = 1;
    v.normal[2] = 0;
    v.weightCount = n;
    for (int i = 0; i < 4; i++) {
      v.refs[i] = refs[i];
      v.weights[i] = w[i];
    }
    v.st[0] = x;
    v.st[1] = static_cast<float>(n);
    return v;
  };
  // Weights on the root: 1, 0.25, 0.25 and 0.5; first bones root, tip, mid and root.
  s.vertices = {vertex(20, 1, {2}, {1}), vertex(20, 2, {0, 2}, {0.75f}), vertex(20, 3, {1, 0, 2}, {0.5f, 0.25f}),
                vertex(20, 4, {2, 2, 1, 0}, {0.25f, 0.25f, 0.25f})};
  s.triangles = {{0, 1, 2}, {1, 2, 3}};
  glm.lods = {{s}};
  registry.AddFile("models/test/skin.glm", glm.Bytes());
  CTholk2Info_v& skinned = Instance();
  ASSERT_EQ(T2API_InitTholk2Model(skinned, "models/test/skin.glm", 0, 0, 0, 0, 0), 0);
  ASSERT_TRUE(T2API_SetBoneAnim(&skinned[0], "model_root", 1, 4, BFLAG_ANIM, 0, 0, -1, 0));  // arm bent
  entity.instance = &skinned;
  Draw();
  ASSERT_EQ(queued.size(), 1u);

  TestBatch b;
  b.numVertexes = 10;  // something already in the batch
  b.numIndexes = 30;
  T2_SurfaceTholk(queued[0].surface, b.batch);
  ASSERT_EQ(TestBatch::overflowChecks.size(), 1u);
  EXPECT_EQ(TestBatch::overflowChecks[0], std::make_pair(4, 6));
  EXPECT_EQ(b.numVertexes, 14);
  EXPECT_EQ(b.numIndexes, 36);
  const uint32_t wantIndexes[6] = {10, 11, 12, 11, 12, 13};
  for (int i = 0; i < 6; i++) EXPECT_EQ(b.indexes[30 + i], wantIndexes[i]);

  // (20, 0, 0) is (-10, 10, 0) on the bent tip and mid, (0, 20, 0) on the root.
  const double bent[3] = {-10, 10, 0}, straight[3] = {0, 20, 0};
  const double rootWeight[4] = {1, 0.25, 0.25, 0.5};
  for (int v = 0; v < 4; v++) {
    for (int k = 0; k < 3; k++) {
      const double want = (1 - rootWeight[v]) * bent[k] + rootWeight[v] * straight[k];
      EXPECT_NEAR(b.xyz[10 + v][k], want, 0.02) << "vertex " << v << " axis " << k;
    }
    EXPECT_EQ(b.st[10 + v][0][0], 20);
    EXPECT_EQ(b.st[10 + v][0][1], v + 1);
  }
  // Normals turn with the first bone only: (1, 0, 0) points along +Y on the root, -X on the
  // bent mid and tip.
  const double normals[4][3] = {{0, 1, 0}, {-1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
  for (int v = 0; v < 4; v++)
    for (int k = 0; k < 3; k++) EXPECT_NEAR(b.normal[10 + v][k], normals[v][k], 1e-3) << "vertex " << v;
}

TEST_F(T2RenderTest, FullBatchIsFlushedBeforeABigSurface) {
  InstallSkeletalFiles(registry, "models/test/big", GeneratedSkeleton(1, 1).Bytes(),
                       LimitMesh("models/test/big", 600, 500).Bytes());
  CTholk2Info_v& big = Instance();
  ASSERT_EQ(T2API_InitTholk2Model(big, "models/test/big.glm", 0, 0, 0, 0, 0), 0);
  entity.instance = &big;
  Draw();
  ASSERT_EQ(queued.size(), 1u);
  TestBatch b;
  b.numIndexes = 5000;
  b.numVertexes = 300;
  T2_SurfaceTholk(queued[0].surface, b.batch);
  EXPECT_EQ(TestBatch::overflowChecks[0], std::make_pair(600, 1500));
  EXPECT_EQ(b.numIndexes, 1500);  // flushed first, then written from the start
  EXPECT_EQ(b.numVertexes, 600);
  EXPECT_EQ(b.indexes[1], 1u);
}

TEST_F(T2RenderTest, GoreMarkLookOverTime) {
  struct Case {
    t2GoreTiming_t mark;
    int now;
    float scale, fade, impact;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 2000, 1000, false}, 1750, 1, 0.25f, 1},    // 250 ms of a 1000 ms fade left
      {{0, 0, 0, 0, 2000, 1000, true}, 1750, 1, 2.25f, 1},     // the colour fade style
      {{0, 0, 0, 0, 2000, 1000, true}, 1999, 1, 2.01f, 1},     // never below 2.01 in that style
      {{1000, 0, 0, 0, 0, 0, false}, 1100, 1, 1, 0.2f},        // 100 ms after growth began
      {{1000, 2000, 0.001f, 0.25f, 0, 0, false}, 1250, 2, 1, 0.5f},  // a quarter size plus 0.25: half
      {{1000, 2000, 0.001f, 0, 0, 0, false}, 1000, 1, 1, 1},   // no size yet: no endless scale
      {{1000, 2000, 0.001f, 0.25f, 0, 0, false}, 2000, 1, 1, 1},  // growth over
  };
  for (const Case& c : cases) {
    CRenderableSurface look;
    T2_GoreMarkLook(c.mark, c.now, look);
    EXPECT_NEAR(look.scale, c.scale, 1e-5) << "at " << c.now;
    EXPECT_NEAR(look.fade, c.fade, 1e-5) << "at " << c.now;
    EXPECT_NEAR(look.impactTime, c.impact, 1e-5) << "at " << c.now;
  }
}

TEST_F(T2RenderTest, GorePiecesFollowTheSkinAndFade) {
  // A piece of three vertices copying body vertices 4, 5 and 2, one triangle.
  const int V = 3, T = 1;
  std::vector<int32_t> block(2 + V + 8 * V + 2 * V + 3 * T, 0);
  block[0] = V;
  block[1] = T;
  block[2] = 4;
  block[3] = 5;
  block[4] = 2;
  t2GorePiece_t piece = T2_GorePiece(block.data());
  const float st[3][2] = {{0, 0}, {1, 0}, {0.5f, 1}};
  std::memcpy(piece.st, st, sizeof(st));
  const int32_t tri[3] = {0, 2, 1};
  std::memcpy(const_cast<int32_t*>(piece.indexes), tri, sizeof(tri));

  Draw();
  CRenderableSurface mark;
  mark.boneCache = queued[0].surface->boneCache;
  mark.alternateSurface = block.data();
  queued[0].surface->goreChain = &mark;
  TestBatch b;
  T2_SurfaceTholk(queued[0].surface, b.batch);  // the body: 6 vertices
  // Body vertex 4 is (20, 0, 0): (0, 20, 0) after the quarter turn.
  EXPECT_NEAR(piece.xyz[0][1], 20, 1e-3);
  EXPECT_NEAR(piece.xyz[1][2], 1, 1e-3);

  struct Case {
    float scale, fade;
    byte red;
    float s0;
    int preset;
    byte rgba[4];
  };
  const Case cases[] = {
      {1, 1, 200, 0, 0, {200, 200, 200, 200}},
      {2, 1, 200, -0.5f, 0, {200, 200, 200, 200}},  // twice the size about the centre
      {1, 0.5f, 200, 0, 1, {200, 200, 200, 127}},
      {1, 2.5f, 200, 0, 0, {127, 127, 127, 127}},   // brighter than the fade: darkened
      {1, 2.5f, 100, 0, 0, {100, 100, 100, 127}},
  };
  for (const Case& c : cases) {
    b.numVertexes = b.numIndexes = 6;
    b.colorsPreset = 0;
    for (int v = 6; v < 9; v++) std::memset(b.colors[v], c.red, 4);
    mark.scale = c.scale;
    mark.fade = c.fade;
    T2_SurfaceTholk(&mark, b.batch);
    EXPECT_EQ(b.numVertexes, 9);
    EXPECT_EQ(b.numIndexes, 9);
    EXPECT_EQ(b.indexes[7], 8u);
    EXPECT_NEAR(b.xyz[6][1], 20, 1e-3);
    EXPECT_NEAR(b.st[6][0][0], c.s0, 1e-5);
    EXPECT_EQ(b.colorsPreset, c.preset);
    for (int k = 0; k < 4; k++) EXPECT_EQ(b.colors[7][k], c.rgba[k]) << "scale " << c.scale << " fade " << c.fade;
  }
}

}  // namespace

namespace {

TEST_F(T2RenderTest, FigureHoldsItsArmsOutThenDown) {
  InstallSkeletalFiles(registry, "models/test/figure", FigureSkeleton().Bytes(), FigureMesh().Bytes());
  CTholk2Info_v& figure = Instance();
  ASSERT_EQ(T2API_InitTholk2Model(figure, "models/test/figure.glm", 0, 0, 0, 0, 0), 0);
  entity.instance = &figure;
  Cvar_Set("r_tholk2animsmooth", "0");  // each drawing shows its pose, not a step toward it
  for (int frame : {0, 1}) {
    ASSERT_TRUE(T2API_SetBoneAnim(&figure[0], "model_root", frame, 2, BFLAG_ANIM, 0, 0, -1, 0));
    Draw();
    ASSERT_EQ(Surfaces(), (List{0, 1, 2}));
    TestBatch b;
    T2_SurfaceTholk(queued[1].surface, b.batch);  // the left arm
    // In the model's frame file y is -x: the arm's far end is at file y 30 held out, at
    // file z 15 turned down.
    float lowest = 1e9f, farthest = 0;
    for (int v = 0; v < b.numVertexes; v++) {
      lowest = std::min(lowest, b.xyz[v][2]);
      farthest = std::max(farthest, -b.xyz[v][0]);
    }
    EXPECT_NEAR(lowest, frame ? 15 : 36, 0.05) << "frame " << frame;
    EXPECT_NEAR(farthest, frame ? 9 : 30, 0.05) << "frame " << frame;
  }
}

}  // namespace
