// The sky on the recording fake GL: the visible bounds of sky triangles on the cube's sides,
// the box strips over the snapped grid, the cloud grid, the cloud-layer coordinates and the
// iterator's switches.
#include <cmath>
#include <vector>

#include "renderer/backend/tb_sky.h"
#include "renderer/tr_shader.h"
#include "support/shader_builder.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

struct Tri {
  vec3_t a, b, c;
};

// The side of a direction and its (s, t), from the cube's table of side points.
int SideOf(const vec3_t v, float* s, float* t) {
  const float ax = std::fabs(v[0]), ay = std::fabs(v[1]), az = std::fabs(v[2]);
  if (ax >= ay && ax >= az) {
    const float d = std::fabs(v[0]);
    *t = v[2] / d;
    *s = v[0] > 0 ? -v[1] / d : v[1] / d;
    return v[0] > 0 ? 0 : 1;
  }
  if (ay >= az) {
    const float d = std::fabs(v[1]);
    *t = v[2] / d;
    *s = v[1] > 0 ? v[0] / d : -v[0] / d;
    return v[1] > 0 ? 2 : 3;
  }
  const float d = std::fabs(v[2]);
  *s = -v[1] / d;
  *t = v[2] > 0 ? -v[0] / d : v[0] / d;
  return v[2] > 0 ? 4 : 5;
}

struct Bounds {
  float mins[2][6], maxs[2][6];
};

// The bounds of many points spread over the triangles.
Bounds Sampled(const std::vector<Tri>& tris) {
  Bounds b;
  for (int side = 0; side < 6; side++) {
    b.mins[0][side] = b.mins[1][side] = 65536;
    b.maxs[0][side] = b.maxs[1][side] = -65536;
  }
  constexpr int n = 500;
  for (const Tri& tri : tris) {
    for (int i = 0; i <= n; i++) {
      for (int j = 0; i + j <= n; j++) {
        vec3_t p;
        for (int k = 0; k < 3; k++) {
          p[k] = tri.a[k] + (tri.b[k] - tri.a[k]) * i / n + (tri.c[k] - tri.a[k]) * j / n;
        }
        float s, t;
        const int side = SideOf(p, &s, &t);
        b.mins[0][side] = std::min(b.mins[0][side], s);
        b.mins[1][side] = std::min(b.mins[1][side], t);
        b.maxs[0][side] = std::max(b.maxs[0][side], s);
        b.maxs[1][side] = std::max(b.maxs[1][side], t);
      }
    }
  }
  return b;
}

class Sky : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    VectorSet(backEnd.viewParms.orient.origin, 100, 200, 300);
    backEnd.viewParms.zFar = 1750;  // a box half-size of 1000
    backEnd.refdef.viewFlags = 0;
    skyboxportal = false;
    for (int i = 0; i < 6; i++) {
      boxImages[i].glTexture = 3000 + i;
      sky.outerbox[i] = &boxImages[i];
    }
    sky.cloudHeight = 512;
    cloud.active = true;
    cloud.bundle[0].image[0] = tr.whiteImage;
    cloud.bundle[0].numImageAnimations = 1;
    cloud.bundle[0].tcGen = TCGEN_TEXTURE;
    cloud.rgbGen = CGEN_IDENTITY;
    cloud.alphaGen = AGEN_IDENTITY;
    Y_strncpyz(shader.name, "textures/testsky", sizeof(shader.name));
    shader.sky = &sky;
    shader.numStages = 1;
    shader.stages[0] = &cloud;
    R_InitSkyTexCoords(512);
    backEnd.viewParms.zFar = 1750;
  }
  void TearDown() override {
    skyboxportal = false;
    RendererTest::TearDown();
  }

  // A batch of the sky shader holding the triangles, given relative to the eye.
  void Batch(const std::vector<Tri>& tris) {
    RB_BeginSurface(&shader, 0);
    for (const Tri& tri : tris) {
      for (const float* p : {tri.a, tri.b, tri.c}) {
        VectorAdd(p, backEnd.viewParms.orient.origin, tess.xyz[tess.numVertexes]);
        tess.indexes[tess.numIndexes++] = tess.numVertexes++;
      }
    }
  }
  // Draws the batch as the tessellator does at its end.
  void Draw() {
    fakegl::ClearCalls();
    RB_EndSurface();
  }

  image_t boxImages[6]{};
  skyParms_t sky{};
  shaderStage_t cloud{};
  shader_t shader{};
};

const Tri kOverhead = {{-10, -10, 100}, {10, -10, 100}, {0, 10, 100}};
const Tri kAhead = {{100, -10, -10}, {100, 10, -10}, {100, 0, 10}};
const Tri kFloor = {{-10, -10, -100}, {10, -10, -100}, {0, 10, -100}};

TEST_F(Sky, BoundsAreWhatTheTrianglesCoverOnEachSide) {
  const std::vector<std::vector<Tri>> batches = {
      {kOverhead},
      {kAhead},
      {kFloor},
      {{{300, 0, 0}, {0, 300, 0}, {0, 0, 300}}},       // a corner of sides 0, 2 and 4
      {{{-300, 0, 0}, {0, -300, 0}, {0, 0, -300}}},    // the opposite corner
      {{{200, -150, -40}, {-120, 220, 90}, {10, 30, 400}}, kFloor},
  };
  for (size_t n = 0; n < batches.size(); n++) {
    Batch(batches[n]);
    RB_ClipSkyPolygons(&tess);
    const Bounds want = Sampled(batches[n]);
    for (int side = 0; side < 6; side++) {
      for (int st = 0; st < 2; st++) {
        if (want.mins[st][side] > want.maxs[st][side]) {
          EXPECT_GT(sky_mins[st][side], sky_maxs[st][side]) << "batch " << n << " side " << side;
          continue;
        }
        EXPECT_NEAR(sky_mins[st][side], want.mins[st][side], 0.02) << "batch " << n << " side " << side;
        EXPECT_NEAR(sky_maxs[st][side], want.maxs[st][side], 0.02) << "batch " << n << " side " << side;
        EXPECT_LE(sky_mins[st][side], want.mins[st][side] + 1e-4f);
        EXPECT_GE(sky_maxs[st][side], want.maxs[st][side] - 1e-4f);
      }
    }
  }
  // A point at the eye has no place on a side and leaves the bounds where the others put them.
  Batch({{{0, 0, 0}, {100, -10, -10}, {100, 10, -10}}});
  RB_ClipSkyPolygons(&tess);
  EXPECT_FLOAT_EQ(sky_mins[0][0], -0.1f);
  EXPECT_FLOAT_EQ(sky_maxs[0][0], 0.1f);
  EXPECT_FLOAT_EQ(sky_mins[1][0], -0.1f);
  EXPECT_FLOAT_EQ(sky_maxs[1][0], -0.1f);
}

TEST_F(Sky, AnEmptyBatchDrawsNeitherBoxNorClouds) {
  RB_BeginSurface(&shader, 0);
  RB_StageIteratorSky();
  EXPECT_EQ(fakegl::Count("Begin"), 0);
  EXPECT_EQ(tess.numIndexes, 0);
  EXPECT_EQ(tess.numVertexes, 0);
}

TEST_F(Sky, TheBoxIsDrawnInStripsOverTheSnappedGridAtTheFarPlane) {
  Batch({kAhead});
  Draw();
  // The bounds of +-0.1 round out to +-0.25: grid lines 3 to 5, two strips of three columns.
  EXPECT_EQ(fakegl::Count("Begin(5)"), 2);
  EXPECT_EQ(fakegl::Count("Vertex3f"), 12);
  EXPECT_EQ(fakegl::Count("BindTexture(3553, 3000)"), 1);  // the "rt" picture only
  EXPECT_EQ(fakegl::Count("BindTexture(3553, 3001)"), 0);
  const int range = fakegl::Find("DepthRange(1, 1)");
  const int translate = fakegl::Find("Translatef(100, 200, 300)");
  const int first = fakegl::Find("TexCoord2f(0.375, 0.625)");
  ASSERT_GE(range, 0);
  ASSERT_GT(translate, range);
  ASSERT_GT(first, translate);
  // s = t = -0.25 on the +X side lies at (B, -sB, tB); the strip goes on to the next row.
  EXPECT_EQ(fakegl::Calls()[first + 1], "Vertex3f(1000, 250, -250)");
  EXPECT_EQ(fakegl::Calls()[first + 2], "TexCoord2f(0.375, 0.5)");
  EXPECT_EQ(fakegl::Calls()[first + 3], "Vertex3f(1000, 250, 0)");
  EXPECT_GT(fakegl::Find("DepthRange(0, 1)", first), first);
}

TEST_F(Sky, CloudsCoverTheVisibleSidesAboveTheHorizon) {
  Batch({kAhead});
  RB_ClipSkyPolygons(&tess);
  R_BuildCloudData(&tess);
  ASSERT_EQ(tess.numVertexes, 9);
  EXPECT_EQ(tess.numIndexes, 24);
  EXPECT_FLOAT_EQ(tess.xyz[0][0], 1100);  // the grid point plus the eye
  EXPECT_FLOAT_EQ(tess.xyz[0][1], 450);
  EXPECT_FLOAT_EQ(tess.xyz[0][2], 50);
  EXPECT_FLOAT_EQ(tess.texCoords[0][0][0], s_cloudTexCoords[0][3][3][0]);
  EXPECT_FLOAT_EQ(tess.texCoords[8][0][1], s_cloudTexCoords[0][5][5][1]);
  const uint32_t firstCell[6] = {0, 3, 1, 3, 4, 1};
  for (int i = 0; i < 6; i++) EXPECT_EQ(tess.indexes[i], firstCell[i]);

  // Seen only below the horizon: a box side, and no clouds.
  Batch({kFloor});
  Draw();
  EXPECT_EQ(fakegl::Count("BindTexture(3553, 3005)"), 1);
  EXPECT_EQ(fakegl::Count("Begin(5)"), 2);
  Batch({kFloor});
  RB_ClipSkyPolygons(&tess);
  R_BuildCloudData(&tess);
  EXPECT_EQ(tess.numVertexes, 0);

  // Without a cloud height there is only the box; without a first picture only the clouds.
  sky.cloudHeight = 0;
  Batch({kAhead});
  RB_ClipSkyPolygons(&tess);
  R_BuildCloudData(&tess);
  EXPECT_EQ(tess.numVertexes, 0);
  sky.cloudHeight = 512;
  sky.outerbox[0] = tr.defaultImage;
  Batch({kAhead});
  Draw();
  EXPECT_EQ(fakegl::Count("Begin(5)"), 0);
}

TEST_F(Sky, ThreeCloudLayersOverTheWholeSkyShareOneGrid) {
  shaderStage_t more[2] = {cloud, cloud};
  shader.stages[1] = &more[0];
  shader.stages[2] = &more[1];
  shader.numStages = 3;
  for (int side = 0; side < 6; side++) {
    sky_mins[0][side] = sky_mins[1][side] = -1;
    sky_maxs[0][side] = sky_maxs[1][side] = 1;
  }
  RB_BeginSurface(&shader, 0);
  EXPECT_NO_THROW(R_BuildCloudData(&tess));
  EXPECT_EQ(tess.numVertexes, 5 * 81);
  EXPECT_EQ(tess.numIndexes, 5 * 64 * 6);
  EXPECT_EQ(tess.xyz[SHADER_MAX_VERTEXES - 1][0], 0);
}

TEST_F(Sky, SwitchesDecideWhetherAndWhereTheSkyIsDrawn) {
  Cvar_Set("r_fastsky", "1");
  Batch({kAhead});
  Draw();
  EXPECT_EQ(fakegl::Count("DepthRange"), 0);
  EXPECT_EQ(fakegl::Count("Begin"), 0);
  Cvar_Set("r_fastsky", "0");

  Cvar_Set("r_showsky", "1");
  Batch({kAhead});
  Draw();
  EXPECT_EQ(fakegl::Count("DepthRange(0, 0)"), 1);
  EXPECT_EQ(fakegl::Count("Begin(5)"), 2);
  Cvar_Set("r_showsky", "0");

  // Once the level has a sky-box portal scene, only that scene's view draws the sky.
  skyboxportal = true;
  Batch({kAhead});
  Draw();
  EXPECT_EQ(fakegl::Count("Begin"), 0);
  backEnd.refdef.viewFlags = VIEWFLAG_SKYBOX_PORTAL;
  Batch({kAhead});
  Draw();
  EXPECT_EQ(fakegl::Count("Begin(5)"), 2);
}

TEST_F(Sky, CloudCoordinatesComeFromTheCurvedLayer) {
  const double R = 65536;
  for (float h : {1.0f, 512.0f, 4096.0f, 1e6f}) {
    R_InitSkyTexCoords(h);
    for (int side = 0; side < 6; side++) {
      for (int t = 0; t < 9; t++) {
        for (int s = 0; s < 9; s++) {
          ASSERT_TRUE(std::isfinite(s_cloudTexCoords[side][t][s][0])) << h;
          ASSERT_TRUE(std::isfinite(s_cloudTexCoords[side][t][s][1])) << h;
        }
      }
    }
    // Straight up the layer is met above the eye; straight ahead where the sphere of radius
    // R + h around the point R below the eye is reached horizontally.
    EXPECT_NEAR(s_cloudTexCoords[4][4][4][0], M_PI / 2, 1e-5) << h;
    EXPECT_NEAR(s_cloudTexCoords[4][4][4][1], M_PI / 2, 1e-5) << h;
    const double ahead = std::acos(std::sqrt(2 * R * h + double{h} * h) / (R + h));
    EXPECT_NEAR(s_cloudTexCoords[0][4][4][0], ahead, 1e-4) << h;
    EXPECT_NEAR(s_cloudTexCoords[0][4][4][1], M_PI / 2, 1e-5) << h;
  }
  EXPECT_FLOAT_EQ(backEnd.viewParms.zFar, 1024);
}

TEST_F(Sky, APolygonOfTooManyPointsIsADropError) {
  float points[MAX_CLIP_VERTS + 1][3] = {};
  for (int i = 0; i < 63; i++) VectorSet(points[i], 100, std::cos(i * 0.1f), std::sin(i * 0.1f));
  EXPECT_EQ(DropMessage([&] { ClipSkyPolygon(63, points[0], 0); }), "ClipSkyPolygon: MAX_CLIP_VERTS");
  EXPECT_NO_THROW(ClipSkyPolygon(62, points[0], 0));
}

TEST(SkyParms, TheLastSkyShaderParsedSetsTheCloudCoordinates) {
  UseFakeShaderServices();
  static const int lightmaps[4] = {-3, -3, -3, -3};
  static const byte styles[4] = {255, 255, 255, 255};
  for (const char* text : {"{ skyparms - 100 - }", "{ skyparms - 900 - }"}) {
    R_ClearWorkingShader("textures/sky", lightmaps, styles);
    const char* p = text;
    COM_BeginParseSession();
    ParseShader(&p);
    COM_EndParseSession();
  }
  std::vector<float> parsed(&s_cloudTexCoords[0][0][0][0], &s_cloudTexCoords[0][0][0][0] + 6 * 81 * 2);
  R_InitSkyTexCoords(900);
  EXPECT_EQ(parsed, std::vector<float>(&s_cloudTexCoords[0][0][0][0], &s_cloudTexCoords[0][0][0][0] + 6 * 81 * 2));
  R_InitSkyTexCoords(100);
  EXPECT_NE(parsed, std::vector<float>(&s_cloudTexCoords[0][0][0][0], &s_cloudTexCoords[0][0][0][0] + 6 * 81 * 2));
  ClearFakeShaderImages();
  fakeri::FreeAll();
}

}  // namespace
