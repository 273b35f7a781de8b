// The procedural entity kinds built into the batch (or drawn at once): geometry read back from
// tess and the fake GL, with fixed seeds where a kind draws random numbers.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "tests/renderer/test_tr_fixture.h"

namespace {

class EntitySurfaces : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    refdef_t fd = ViewDownX(640, 480, VIEWFLAG_NO_WORLD);
    fd.time = 5000;
    re->RenderScene(&fd);
    backEnd.viewParms = tr.viewParms;
    backEnd.orient = tr.viewParms.world;
    backEnd.refdef = tr.refdef;
    backEnd.currentEntity = &entity;
    backEnd.projection2D = 0;  // batches ended in 3D count their vertexes
    RB_BeginSurface(&staged.shader, 0);
    std::srand(1);
  }
  void TearDown() override {
    tess.numVertexes = tess.numIndexes = 0;
    RendererTest::TearDown();
  }
  // Draws the entity of this kind and returns the vertexes it added to the batch, however
  // many batches that took.
  int Draw(int reType) {
    entity.entity.reType = reType;
    const int before = backEnd.pc.c_vertexes + tess.numVertexes;
    RB_SurfaceEntity(nullptr);
    return backEnd.pc.c_vertexes + tess.numVertexes - before;
  }
  refEntity_t& e() { return entity.entity; }
  static void Expect3(const float* v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-4);
    EXPECT_NEAR(v[1], y, 1e-4);
    EXPECT_NEAR(v[2], z, 1e-4);
  }

  StagedShader staged;
  trRefEntity_t entity{};
};

TEST_F(EntitySurfaces, SpritesFaceTheViewAndTurn) {
  // Seen down +x, the view's left is +y and its up +z.
  VectorSet(e().origin, 100, 0, 0);
  e().radius = 2;
  EXPECT_EQ(Draw(REFENT_SPRITE), 4);
  Expect3(tess.xyz[0], 100, 2, 2);  // origin + left + up
  Expect3(tess.xyz[2], 100, -2, -2);

  e().rotation = 90;  // left becomes -r up, up becomes r left
  Draw(REFENT_SPRITE);
  Expect3(tess.xyz[4], 100, 2, -2);

  backEnd.viewParms.isMirror = 1;
  e().rotation = 0;
  Draw(REFENT_SPRITE);
  Expect3(tess.xyz[8], 100, -2, 2);
}

TEST_F(EntitySurfaces, ALineOfNoWidthHasItsCornersOnTwoPoints) {
  VectorSet(e().origin, 100, -10, 0);
  VectorSet(e().oldOrigin, 100, 10, 0);
  e().radius = 0;
  EXPECT_EQ(Draw(REFENT_LINE), 4);
  Expect3(tess.xyz[0], 100, -10, 0);
  Expect3(tess.xyz[1], 100, -10, 0);
  Expect3(tess.xyz[3], 100, 10, 0);
  EXPECT_EQ(std::vector<uint32_t>(tess.indexes, tess.indexes + 6), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
}

TEST_F(EntitySurfaces, BoltsStepSixteenUnitsAndSubdivideByDetail) {
  VectorSet(e().origin, 100, -20, 0);
  VectorSet(e().oldOrigin, 100, 20, 0);
  e().radius = 1;
  e().frame = 1234;
  // Length 40: two steps, each subdivided twice into nine quads.
  EXPECT_EQ(Draw(REFENT_ELECTRICITY), 2 * 9 * 4);
  const int advanced = e().frame;
  EXPECT_NE(advanced, 1234);

  // The seed decides the shape: the same seed draws the same bolt.
  std::vector<float> first(&tess.xyz[0][0], &tess.xyz[0][0] + 4 * 72);
  tess.numVertexes = tess.numIndexes = 0;
  e().frame = 1234;
  std::srand(1);
  Draw(REFENT_ELECTRICITY);
  EXPECT_EQ(std::vector<float>(&tess.xyz[0][0], &tess.xyz[0][0] + 4 * 72), first);
  EXPECT_EQ(e().frame, advanced);

  // Detail follows the bias, within bounds: a very negative bias subdivides no deeper.
  const struct {
    const char* bias;
    int quads;
  } detail[] = {{"1", 2 * 3}, {"2", 2}, {"5", 2}, {"-50", 2 * 9}};
  for (const auto& d : detail) {
    Cvar_Set("r_lodbias", d.bias);
    tess.numVertexes = tess.numIndexes = 0;
    EXPECT_EQ(Draw(REFENT_ELECTRICITY), d.quads * 4) << d.bias;
  }
  Cvar_Set("r_lodbias", "0");

  // Shorter than a step, nothing.
  VectorSet(e().oldOrigin, 100, -5, 0);
  EXPECT_EQ(Draw(REFENT_ELECTRICITY), 0);
}

TEST_F(EntitySurfaces, BoltsToNowhereDrawNothingAndEnd) {
  const float nan = std::nanf(""), inf = INFINITY;
  const struct {
    const char* what;
    vec3_t origin, oldOrigin;
    float radius;
    int flags;
  } cases[] = {
      {"end not a number", {100, 0, 0}, {100, nan, 0}, 1, 0},
      {"end at infinity", {100, 0, 0}, {100, inf, 0}, 1, 0},
      {"forked end at minus infinity", {100, 0, 0}, {-inf, 0, 0}, 1, 0x4000 | 0x8000},
      {"start not a number", {nan, 0, 0}, {100, 20, 0}, 1, 0},
      {"growing to a far end", {100, 0, 0}, {100, 0, inf}, 1, 0x10000},
      {"radius not a number", {100, -20, 0}, {100, 20, 0}, nan, 0},
      {"ends beyond float range apart", {100, -3e38f, 0}, {100, 3e38f, 0}, 1, 0},
  };
  for (const auto& c : cases) {
    VectorCopy(c.origin, e().origin);
    VectorCopy(c.oldOrigin, e().oldOrigin);
    e().radius = c.radius;
    e().renderFlags = c.flags;
    e().rotation = 4000;
    e().timeSpan = 1000;
    EXPECT_EQ(Draw(REFENT_ELECTRICITY), 0) << c.what;
  }
  // A bolt far longer than 2000 units takes as many steps as one of 2000.
  VectorSet(e().origin, 100, 0, 0);
  VectorSet(e().oldOrigin, 100, 1e6f, 0);
  e().radius = 1;
  e().renderFlags = 0;
  tess.numVertexes = tess.numIndexes = 0;
  EXPECT_EQ(Draw(REFENT_ELECTRICITY), 125 * 9 * 4);
}

TEST_F(EntitySurfaces, GrowingBoltsReachTheirEndOverTheirSpan) {
  const struct {
    float rotation, timeSpan, drawnLength;
  } cases[] = {
      {4000, 1000, 400},  // grown already
      {5500, 1000, 200},  // half way
      {7000, 1000, 0},    // not begun
      {6000, 0, 400},     // a span of no time is drawn whole
  };
  for (const auto& c : cases) {
    VectorSet(e().origin, 100, -200, 0);
    VectorSet(e().oldOrigin, 100, 200, 0);
    e().renderFlags = 0x10000;
    e().rotation = c.rotation;
    e().timeSpan = c.timeSpan;
    Draw(REFENT_ELECTRICITY);
    EXPECT_NEAR(e().oldOrigin[1] - e().origin[1], c.drawnLength, 1e-3) << c.rotation;
  }
}

TEST_F(EntitySurfaces, CylindersAndConesChooseTheirSidesByDistance) {
  VectorSet(e().axis[0], 0, 0, 1);
  const struct {
    float radius, backLerp, x;
    int vertexes;
    bool cone;
  } cases[] = {
      {10, 10, 0, 2 * 41, false},    // beside the eye: 40 sides
      {10, 10, 4096, 2 * 9, false},  // far off: 8
      {0.2f, 10, 0, 2 * 41, true},
      {0.2f, 0.2f, 0, 2 * 41, false},
  };
  for (const auto& c : cases) {
    tess.numVertexes = tess.numIndexes = 0;
    VectorSet(e().origin, c.x, 0, -10);
    VectorSet(e().oldOrigin, c.x, 0, 10);
    e().radius = c.radius;
    e().backLerp = c.backLerp;
    EXPECT_EQ(Draw(REFENT_CYLINDER), c.vertexes) << c.x;
    const int sides = c.vertexes / 2 - 1;
    EXPECT_EQ(tess.numIndexes, (c.cone ? 3 : 6) * sides);
    if (c.cone) {
      Expect3(tess.xyz[1], 0, 0, 10);  // the apex at the thin end; the base of radius 10 at origin
      EXPECT_NEAR(std::hypot(tess.xyz[0][0], tess.xyz[0][1]), 10, 1e-4);
      EXPECT_NEAR(tess.xyz[0][2], -10, 1e-4);
    }
  }
}

TEST_F(EntitySurfaces, RevolvedShapesSweepTheirProfile) {
  VectorSet(e().origin, 200, 0, 0);
  VectorSet(e().axis[0], 1, 0, 0);
  VectorSet(e().axis[1], 2, 1, 0);
  VectorSet(e().axis[2], 2, 2, 0);
  VectorSet(e().oldOrigin, 1, 3, 0);
  Cvar_Set("r_lodbias", "3");  // steps of 0.2 and 40 degrees: 6 bands of 9 columns
  EXPECT_EQ(Draw(REFENT_REVOLVED), 6 * 9 * 4);
  Expect3(tess.normal[1], 1, 0, 0);  // the first band lies in the flat plane of the start point

  Cvar_Set("r_lodbias", "-7");  // no finer than the finest: 21 bands of 36
  EXPECT_EQ(Draw(REFENT_REVOLVED), 21 * 36 * 4);
  Cvar_Set("r_lodbias", "0");

  e().rotation = 6500;  // growth ends 1.5 s from now: the limit is below 0
  EXPECT_EQ(Draw(REFENT_REVOLVED), 0);
}

TEST_F(EntitySurfaces, BeamsAreDrawnAtOnceInTheirColour) {
  VectorSet(e().origin, 100, 0, 0);
  VectorSet(e().oldOrigin, 100, 0, 50);
  const struct {
    int skin;
    const char* color;
  } cases[] = {{1, "Color3f(0, 1, 0)"}, {2, "Color3f(0.5, 0.5, 1)"}, {7, "Color3f(1, 0, 0)"}};
  for (const auto& c : cases) {
    fakegl::ClearCalls();
    e().skinNumber = c.skin;
    EXPECT_EQ(Draw(REFENT_BEAM), 0);
    EXPECT_EQ(fakegl::Count(c.color), 1) << c.skin;
    EXPECT_EQ(fakegl::Count("Vertex3fv"), 14);
  }
  fakegl::ClearCalls();
  VectorCopy(e().origin, e().oldOrigin);
  Draw(REFENT_BEAM);
  EXPECT_EQ(fakegl::Count("Begin"), 0);
}

TEST_F(EntitySurfaces, BladeGlowsEndWhateverTheirFields) {
  VectorSet(e().origin, 100, 0, 0);
  VectorSet(e().axis[0], 0, 0, 1);
  e().rotation = 0;
  EXPECT_EQ(Draw(REFENT_BLADE_GLOW), 4);  // only the last, random sprite

  e().rotation = 10;
  e().radius = 2;
  const int sprites = Draw(REFENT_BLADE_GLOW) / 4;
  EXPECT_GT(sprites, 2);
  EXPECT_GT(e().radius, 2);  // grown in the scene's copy

  e().rotation = 100;
  e().radius = -500;  // the row would grow longer with every sprite
  EXPECT_EQ(Draw(REFENT_BLADE_GLOW), 2 * 4);
  e().rotation = 1e9f;
  e().radius = 0.01f;
  EXPECT_LE(Draw(REFENT_BLADE_GLOW), (512 + 1) * 4);
}

TEST_F(EntitySurfaces, ProfiledShapesUseThreeOrFiveBands) {
  VectorSet(e().origin, 100, 0, 0);
  e().radius = 20;
  e().rotation = 5;
  e().backLerp = 1;
  e().color[0] = 200;
  EXPECT_EQ(Draw(REFENT_PROFILED_SHAPE), 36 * 4);
  EXPECT_EQ(tess.vertexColors[0][0], 200);  // the innermost ring at full grey
  e().renderFlags = 0x10000;
  EXPECT_EQ(Draw(REFENT_PROFILED_SHAPE), 60 * 4);
  EXPECT_EQ(e().backLerp, -1);
}

TEST_F(EntitySurfaces, OtherKindsDrawTheAxisMarker) {
  fakegl::ClearCalls();
  EXPECT_EQ(Draw(REFENT_MODEL), 0);
  EXPECT_EQ(fakegl::Count("LineWidth(3)"), 1);
  EXPECT_EQ(fakegl::Count("Vertex3f("), 6);
}

}  // namespace
