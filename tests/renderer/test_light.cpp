// Entity lighting against hand-computed light-grid interpolation: grid points, half-way
// points, skipped and missing corners, the grid's ends, light styles, the minimum light,
// dynamic lights and the lighting query.
#include <cmath>
#include <vector>

#include "renderer/tr_world.h"
#include "support/level_builder.h"
#include "test_tr_fixture.h"

namespace {

// MinimalLevel with 64-unit cells: 3 x 3 x 2 points from (-64, -64, 0). Every cell has the
// unlit record 0 but (1, 1, 0) and (1, 1, 1), which have record 1 (red ambient, green light
// from above), and (2, 1, 0), which has record 2 (blue ambient, grey light along +x, and a
// second slot of style 1).
LevelBuilder GridLevel() {
  LevelBuilder b = MinimalLevel();
  b.SetEntities("{ \"gridsize\" \"64 64 64\" }");
  LevelGridPoint dark;
  dark.styles = {255, 255, 255, 255};
  b.AddGridPoint(dark);
  LevelGridPoint red;
  red.ambient[0] = {100, 0, 0};
  red.directed[0] = {0, 100, 0};
  b.AddGridPoint(red);
  LevelGridPoint blue;
  blue.ambient[0] = {0, 0, 200};
  blue.directed[0] = {50, 50, 50};
  blue.ambient[1] = {10, 20, 30};
  blue.styles = {0, 1, 255, 255};
  blue.lat = 64;  // a quarter turn from +z
  b.AddGridPoint(blue);
  std::vector<uint16_t> index(18, 0);
  index[4] = index[13] = 1;
  index[5] = 2;
  b.SetGridIndex(index);
  return b;
}

class Light : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    byte style1[4] = {255, 0, 255, 255};
    std::memcpy(&styleColors[1], style1, 4);
  }
  void TearDown() override {
    s_worldData = world_t{};
    RendererTest::TearDown();
  }
  void LoadGrid() {
    fakeri::Files()["maps/grid.bsp"] = GridLevel().Bytes();
    re->LoadWorld("maps/grid.bsp");
  }
};

void ExpectVec(const float* got, float x, float y, float z, const char* what) {
  EXPECT_NEAR(got[0], x, 1e-3f) << what;
  EXPECT_NEAR(got[1], y, 1e-3f) << what;
  EXPECT_NEAR(got[2], z, 1e-3f) << what;
}

TEST_F(Light, TheGridIsInterpolatedOverItsLitCorners) {
  LoadGrid();
  ASSERT_EQ(tr.world->numGridCells, 18);
  // Directions come from the wave table: record 2's is a quarter turn from +z at azimuth 0.
  const float* sine = tr.sinTable;
  const vec3_t blue = {sine[256] * sine[256], 0, sine[512]};
  vec3_t mixed = {blue[0], 0, blue[2] + 1};
  VectorNormalize(mixed);
  const struct {
    const char* what;
    vec3_t point;
    vec3_t ambient, directed, direction;
  } cases[] = {
      // Ambient is halved by r_ambientScale.
      {"on a lit grid point", {0, 0, 0}, {50, 0, 0}, {0, 100, 0}, {0, 0, 1}},
      {"half-way between two lit points", {32, 0, 0}, {27.5f, 0, 57.5f}, {25, 75, 25}, {mixed[0], 0, mixed[2]}},
      {"half-way up between two equal points", {0, 0, 32}, {50, 0, 0}, {0, 100, 0}, {0, 0, 1}},
      // One corner unlit: the lit half's light doubled, which is its own.
      {"half-way to an unlit point", {-32, 0, 0}, {50, 0, 0}, {0, 100, 0}, {0, 0, 1}},
      // At least 0.99 of the weight lit: not rescaled.
      {"nearly on a lit point", {-0.5f, 0, 0}, {49.609375f, 0, 0}, {0, 99.21875f, 0}, {0, 0, 1}},
      {"no lit corner", {-64, -64, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      // Beyond the upper end the fraction is kept; the next corner is the next row's first
      // cell, unlit here.
      {"beyond the grid in x", {100, 0, 0}, {5, 0, 115}, {50, 50, 50}, {blue[0], 0, blue[2]}},
  };
  for (const auto& c : cases) {
    trRefEntity_t ent{};
    VectorCopy(c.point, ent.entity.origin);
    R_SetupEntityLightingGrid(&ent);
    ExpectVec(ent.ambientLight, c.ambient[0], c.ambient[1], c.ambient[2], c.what);
    ExpectVec(ent.directedLight, c.directed[0], c.directed[1], c.directed[2], c.what);
    ExpectVec(ent.lightDirection, c.direction[0], c.direction[1], c.direction[2], c.what);
  }

  // The light origin stands in for the origin when the entity asks for it.
  trRefEntity_t ent{};
  VectorSet(ent.entity.origin, -64, -64, 0);
  VectorSet(ent.entity.lightOrigin, 0, 0, 0);
  ent.entity.renderFlags = REFFX_LIGHT_ORIGIN;
  R_SetupEntityLightingGrid(&ent);
  ExpectVec(ent.ambientLight, 50, 0, 0, "light origin");

  // Goggle vision and r_fullbright light everything white from the sun.
  tr.refdef.viewFlags = VIEWFLAG_VISION_LIGHT;
  R_SetupEntityLightingGrid(&ent);
  ExpectVec(ent.ambientLight, 255, 255, 255, "vision light");
  ExpectVec(ent.lightDirection, tr.sunDir[0], tr.sunDir[1], tr.sunDir[2], "vision light");
}

TEST_F(Light, EntitiesGetMinimumLightDynamicLightsAndTheirOwnFrame) {
  LoadGrid();
  const float il = tr.identityLight;
  trRefEntity_t ent{};
  VectorSet(ent.entity.origin, 32, 0, 0);
  // Turned a quarter left: its forward is the world's +y.
  VectorSet(ent.entity.axis[0], 0, 1, 0);
  VectorSet(ent.entity.axis[1], -1, 0, 0);
  VectorSet(ent.entity.axis[2], 0, 0, 1);
  R_SetupEntityLighting(&tr.refdef, &ent);
  EXPECT_TRUE(ent.lightingComputed);
  ExpectVec(ent.ambientLight, 27.5f + 32 * il, 32 * il, 57.5f + 32 * il, "grid and minimum light");
  const float* sine = tr.sinTable;
  vec3_t mixed = {sine[256] * sine[256], 0, sine[512] + 1};
  VectorNormalize(mixed);
  ExpectVec(ent.lightDirection, 0, -mixed[0], mixed[2], "the grid's direction in the entity's frame");
  byte packed[4];
  std::memcpy(packed, &ent.ambientLightPacked, 4);
  EXPECT_EQ(packed[0], static_cast<byte>(27.5f + 32 * il));
  EXPECT_EQ(packed[3], 255);

  // Once a frame: a second request changes nothing.
  ent.entity.renderFlags = REFFX_MINLIGHT;
  R_SetupEntityLighting(&tr.refdef, &ent);
  ExpectVec(ent.ambientLight, 27.5f + 32 * il, 32 * il, 57.5f + 32 * il, "computed already");

  // Without the world: the sun's light, the larger minimum, and dynamic lights, one 8 units
  // away counting as 16.
  static dlight_t lights[2];
  VectorSet(lights[0].origin, 8, 0, 0);
  VectorSet(lights[0].color, 1, 0, 0);
  lights[0].radius = 10;
  lights[1] = lights[0];
  VectorSet(lights[1].origin, 0, 16, 0);
  trRefdef_t scene{};
  scene.viewFlags = VIEWFLAG_NO_WORLD;
  scene.dlights = lights;
  scene.numDlights = 2;
  trRefEntity_t lit{};
  for (int k = 0; k < 3; k++) lit.entity.axis[k][k] = 1;
  lit.entity.renderFlags = REFFX_MINLIGHT;
  R_SetupEntityLighting(&scene, &lit);
  const float f = 16 * 10 * 10 / 256.0f;
  ExpectVec(lit.ambientLight, std::min(246 * il, 1.0f * tr.identityLightByte), 246 * il, 246 * il, "sun and minimum");
  ExpectVec(lit.directedLight, 150 * il + 2 * f, 150 * il, 150 * il, "two lights of equal weight");
  const vec3_t sunLight = {150 * il, 150 * il, 150 * il};
  vec3_t sum;
  VectorScale(tr.sunDir, VectorLength(sunLight), sum);
  sum[0] += f;
  sum[1] += f;
  VectorNormalize(sum);
  ExpectVec(lit.lightDirection, sum[0], sum[1], sum[2], "towards the lights and the sun");

  // Ambient light stops at the identity byte.
  tr.identityLight = 4;
  trRefEntity_t bright{};
  R_SetupEntityLighting(&scene, &bright);
  ExpectVec(bright.ambientLight, tr.identityLightByte, tr.identityLightByte, tr.identityLightByte, "clamped");
}

TEST_F(Light, TheLightingQueryAnswersFromTheGridOrWhite) {
  vec3_t ambient = {0, 0, 0}, directed, direction;
  const vec3_t point = {32, 0, 0};
  EXPECT_EQ(re->GetLighting(point, ambient, directed, direction), qfalse);
  ExpectVec(ambient, 255, 255, 255, "no world");
  ExpectVec(direction, tr.sunDir[0], tr.sunDir[1], tr.sunDir[2], "no world");

  LoadGrid();
  EXPECT_EQ(re->GetLighting(point, ambient, directed, direction), qtrue);
  ExpectVec(ambient, 27.5f, 0, 57.5f, "no minimum light");
  ExpectVec(directed, 25, 75, 25, "grid");
  const float* sine = tr.sinTable;
  vec3_t mixed = {sine[256] * sine[256], 0, sine[512] + 1};
  VectorNormalize(mixed);
  ExpectVec(direction, mixed[0], 0, mixed[2], "world space");
}

TEST_F(Light, TheQueryShowsTheGridPointsItUsedWhenAsked) {
  LoadGrid();
  const vec3_t point = {32, 0, 0};  // half way from cell (1, 1, 0) to (2, 1, 0)
  auto query = [&](float firstAmbient) {
    re->ClearScene();
    vec3_t ambient = {firstAmbient, 0, 0}, directed, direction;
    EXPECT_EQ(re->GetLighting(point, ambient, directed, direction), qtrue);
    ExpectVec(ambient, 27.5f, 0, 57.5f, "the answer is the same");
    return r_numentities - r_firstSceneEntity;
  };
  EXPECT_EQ(query(666), 0);  // only while r_debuglight is set
  Cvar_Set("r_debuglight", "1");
  EXPECT_EQ(query(665), 0);

  // The corners that count, in corner order: (1, 1, 0) red, (2, 1, 0) blue, (1, 1, 1) red with
  // no weight; the dark corners are skipped.
  ASSERT_EQ(query(666), 9);
  const float* sine = tr.sinTable;  // the blue record's light lies a quarter turn from +z
  const struct {
    vec3_t at, direction;
    byte ambient[3], directed[3];
    float weight;
  } points[] = {
      {{0, 0, 0}, {0, 0, 1}, {100, 0, 0}, {0, 100, 0}, 0.5f},
      {{64, 0, 0}, {sine[256] * sine[256], 0, sine[512]}, {0, 0, 200}, {50, 50, 50}, 0.5f},
      {{0, 0, 64}, {0, 0, 1}, {100, 0, 0}, {0, 100, 0}, 0},
  };
  const qhandle_t ambientShader = re->RegisterShader("gfx/misc/debugAmbient");
  const qhandle_t arrowShader = re->RegisterShader("gfx/misc/debugArrow");
  const trRefEntity_t* added = &backEndData->entities[r_firstSceneEntity];
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const auto& p = points[i];
    const refEntity_t& model = added[3 * i].entity;
    EXPECT_EQ(model.reType, REFENT_MODEL);
    EXPECT_EQ(model.model, 0);
    EXPECT_EQ(model.renderFlags, 0);
    EXPECT_EQ(model.skeletalInstance, nullptr);
    ExpectVec(model.origin, p.at[0], p.at[1], p.at[2], "model at the grid point");
    ExpectVec(model.axis[0], p.direction[0], p.direction[1], p.direction[2], "model along the light");
    vec3_t left;
    CrossProduct(model.axis[2], model.axis[0], left);
    ExpectVec(model.axis[1], left[0], left[1], left[2], "forward, left, up");

    const refEntity_t& sprite = added[3 * i + 1].entity;
    EXPECT_EQ(sprite.reType, REFENT_SPRITE);
    EXPECT_EQ(sprite.renderFlags, REFFX_SHORT_DEPTH);
    EXPECT_EQ(sprite.shader, ambientShader);
    EXPECT_EQ(std::vector<byte>(sprite.color, sprite.color + 4),
              (std::vector<byte>{p.ambient[0], p.ambient[1], p.ambient[2], 255}));
    EXPECT_FLOAT_EQ(sprite.radius, p.weight * 50 + 2);
    EXPECT_EQ(sprite.rotation, 0);
    ExpectVec(sprite.origin, p.at[0], p.at[1], p.at[2], "sprite at the grid point");

    const refEntity_t& line = added[3 * i + 2].entity;
    EXPECT_EQ(line.reType, REFENT_LINE);
    EXPECT_EQ(line.shader, arrowShader);
    EXPECT_EQ(std::vector<byte>(line.color, line.color + 4),
              (std::vector<byte>{p.directed[0], p.directed[1], p.directed[2], 255}));
    ExpectVec(line.oldOrigin, p.at[0], p.at[1], p.at[2], "line from the grid point");
    const float length = -255 * p.weight - 2;
    ExpectVec(line.origin, p.at[0] + length * p.direction[0], p.at[1] + length * p.direction[1],
              p.at[2] + length * p.direction[2], "line away from the light");
    EXPECT_FLOAT_EQ(line.radius, 1.5f);
  }

  // Lighting an entity never shows the grid, nor does the other query.
  re->ClearScene();
  trRefdef_t scene{};
  trRefEntity_t ent{};
  VectorCopy(point, ent.entity.origin);
  R_SetupEntityLighting(&scene, &ent);
  vec3_t ambient = {666, 0, 0}, directed, direction;
  R_LightForPoint(point, ambient, directed, direction);
  EXPECT_EQ(r_numentities - r_firstSceneEntity, 0);
  Cvar_Set("r_debuglight", "0");
}

}  // namespace
