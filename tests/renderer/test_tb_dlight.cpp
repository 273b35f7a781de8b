// The dynamic-light pass on the recording fake GL: the triangle projection's coordinates,
// colours and rejections, the vertex projection's axes, scales and colour bands, which batches
// get the pass, the multitexture and single-texture draws, the vertex-array locks and GL fog.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "renderer/backend/tb_effects.h"
#include "renderer/tr_shader.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// Fixture with a single opaque, unblended, plainly textured stage that each test bends to its
// case. A test adds lights, fills a batch with Triangles, then either calls a projection function
// directly or ends the batch and reads the recorded GL calls.
class Dlights : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    backEnd.projection2D = qfalse;
    backEnd.currentEntity = &tr.worldEntity;
    // Distinct texture numbers, 100 to 102, show which image a unit ended up with.
    for (int i = 0; i < 3; i++) images[i].glTexture = 100 + i;
    stage.active = true;
    stage.bundle[0].image[0] = &images[0];
    stage.bundle[0].tcGen = TCGEN_TEXTURE;
    stage.rgbGen = CGEN_IDENTITY;
    stage.stateBits = GLS_DEPTHMASK_TRUE;
    sh.stages[0] = &stage;
    sh.numStages = 1;
    sh.sort = SS_OPAQUE_SORT;
    // The view points into the fixture's own array, which is why TearDown resets the whole refdef.
    backEnd.refdef.dlights = lights;
    backEnd.refdef.numDlights = 0;
  }
  void TearDown() override {
    // The fog test hangs a local world here, and the pointer must not outlive it.
    tr.world = nullptr;
    backEnd.refdef = trRefdef_t{};
    RendererTest::TearDown();
  }

  // Appends a light. The first one added answers to bit 0 of a batch's lightMask, the second to
  // bit 1. The reference points into the fixture's array and stays valid when more are added, but
  // callers must stay within MAX_DLIGHTS.
  dlight_t& AddLight(float x, float y, float z, float radius, float r = 1, float g = 1, float b = 1) {
    dlight_t& dl = lights[backEnd.refdef.numDlights++];
    dl = dlight_t{};
    VectorSet(dl.localOrigin, x, y, z);
    // Local and world origin are the same, as for an entity that is neither moved nor turned.
    VectorCopy(dl.localOrigin, dl.origin);
    dl.radius = radius;
    VectorSet(dl.color, r, g, b);
    return dl;
  }

  // Starts a batch of the shader holding these triangles, three corners each, normals up.
  void Triangles(const std::vector<std::array<float, 9>>& tris) {
    // Begins a new batch with fog 0, so a test that wants a lightMask or another fog must set it
    // after this call.
    RB_BeginSurface(&sh, 0);
    for (const auto& t : tris) {
      for (int c = 0; c < 3; c++) {
        const int v = tess.numVertexes++;
        VectorSet(tess.xyz[v], t[3 * c], t[3 * c + 1], t[3 * c + 2]);
        VectorSet(tess.normal[v], 0, 0, 1);
        // Different coordinates at each vertex, so that a value copied from the wrong one shows
        // up.
        tess.texCoords[v][0][0] = 0.1f * v;
        tess.texCoords[v][0][1] = 0.2f * v;
        tess.indexes[tess.numIndexes++] = static_cast<uint32_t>(v);
      }
    }
  }
  // A 16-unit floor square of two triangles facing up, lit by every light, drawn through the
  // tessellator.
  void DrawLitSquare(int lightMask = 1) {
    // Both triangles run clockwise seen from above, which is the front side here. The reverse
    // order would face them down, away from lights above the floor.
    Triangles({{0, 0, 0, 16, 16, 0, 16, 0, 0}, {0, 0, 0, 0, 16, 0, 16, 16, 0}});
    tess.lightMask = lightMask;
    // Cleared right before the batch ends, so the counts that tests read cover this draw alone.
    fakegl::ClearCalls();
    RB_EndSurface();
  }

  image_t images[3] = {};
  shaderStage_t stage = {};
  shader_t sh = {};
  dlight_t lights[MAX_DLIGHTS] = {};
};

// A triangle of the floor that faces up, seen by the light straight above its first corner.
const std::array<float, 9> kFloorTriangle = {0, 0, 0, 8, 8, 0, 8, 0, 0};

TEST_F(Dlights, TheTriangleProjectionMapsTheLightOntoTheTrianglesPlane) {
  Triangles({kFloorTriangle});
  // 10 above the plane with radius 20: the falloff covers sqrt(300) units, at 0.75 strength.
  const dlight_t& dl = AddLight(0, 0, 10, 20, 1, 0.5f, 2);
  static dlightTriangles_t out;
  ASSERT_TRUE(RB_DlightTriangles(&dl, &out));
  ASSERT_EQ(out.numIndexes, 3);
  // The light stands over the first corner, so that one maps to the picture's centre. The s axis
  // follows the first edge: the second corner is 11.314 units along it, 11.314 / (2 x 17.321) =
  // 0.3266, and 0.5 - 0.3266 = 0.1734. The third corner lies 5.657 units along both axes, hence
  // 0.3367 twice.
  const float st[3][2] = {{0.5f, 0.5f}, {0.173401f, 0.5f}, {0.336701f, 0.336701f}};
  for (int v = 0; v < 3; v++) {
    EXPECT_NEAR(out.st[v][0], st[v][0], 1e-5f) << v;
    EXPECT_NEAR(out.st[v][1], st[v][1], 1e-5f) << v;
    EXPECT_EQ(out.indexes[v], static_cast<uint32_t>(v));
    EXPECT_EQ(out.xyz[v][0], tess.xyz[v][0]);
    EXPECT_EQ(out.baseSt[v][1], tess.texCoords[v][0][1]);
    // 255 x 0.75, 127.5 x 0.75, and a blue of 2 that does not wrap past 255.
    EXPECT_EQ(out.colors[v][0], 191);
    EXPECT_EQ(out.colors[v][1], 95);
    EXPECT_EQ(out.colors[v][2], 255);
    EXPECT_EQ(out.colors[v][3], 255);
  }

  // A negative and a NaN channel both become 0, while 0.5 gives 127.5 x 0.75 = 95.6, cut to 95.
  const dlight_t& dark = AddLight(0, 0, 10, 20, -1, NAN, 0.5f);
  ASSERT_TRUE(RB_DlightTriangles(&dark, &out));
  EXPECT_EQ(out.colors[0][0], 0);
  EXPECT_EQ(out.colors[0][1], 0);
  EXPECT_EQ(out.colors[0][2], 95);
}

TEST_F(Dlights, TheTriangleProjectionSkipsWhatTheLightCannotReach) {
  // The disc a light throws has radius sqrt(r² - d²). At distance 20 it is 0 and the triangle is
  // skipped; at 19.9 it is about 2 and still covers the corner below the light. From 19 units it
  // is about 6.2, short of a corner at 15, 15.
  const struct {
    const char* what;
    std::array<float, 9> tri;
    float light[3];
    float radius;
    bool lit;
  } cases[] = {
      {"from above", kFloorTriangle, {0, 0, 10}, 20, true},
      {"from below", kFloorTriangle, {0, 0, -10}, 20, false},
      {"degenerate", {0, 0, 0, 0.0001f, 0.0001f, 0, 0.0001f, 0, 0}, {0, 0, 10}, 20, false},
      {"plane at the radius", kFloorTriangle, {0, 0, 20}, 20, false},
      {"plane just inside", kFloorTriangle, {0, 0, 19.9f}, 20, true},
      // In the light's box, but past the small disc it throws from 19 units.
      {"projected off the picture", {15, 15, 0, 18, 18, 0, 18, 15, 0}, {0, 0, 19}, 20, false},
      {"outside the box", kFloorTriangle, {40, 0, 5}, 20, false},
      {"no radius", kFloorTriangle, {0, 0, 10}, 0, false},
      {"endless radius", kFloorTriangle, {0, 0, 10}, INFINITY, false},
  };
  // Shared by all the cases, so the expected count of 0 also proves that a rejection clears what
  // an earlier hit left behind.
  static dlightTriangles_t out;
  for (const auto& c : cases) {
    Triangles({c.tri});
    // Puts every case's light in slot 0 instead of letting them pile up.
    backEnd.refdef.numDlights = 0;
    const dlight_t& dl = AddLight(c.light[0], c.light[1], c.light[2], c.radius);
    EXPECT_EQ(RB_DlightTriangles(&dl, &out), c.lit) << c.what;
    EXPECT_EQ(out.numIndexes, c.lit ? 3 : 0) << c.what;
  }
}

TEST_F(Dlights, OneLightTakesAtMost333TrianglesOfABatch) {
  Triangles({kFloorTriangle});
  // 400 copies of one triangle through the indexes alone: 1200 indexes over just three vertices.
  for (int i = 0; i < 400 * 3; i++) tess.indexes[i] = static_cast<uint32_t>(i % 3);
  tess.numIndexes = 400 * 3;
  static dlightTriangles_t out;
  ASSERT_TRUE(RB_DlightTriangles(&AddLight(0, 0, 10, 20), &out));
  // 333 x 3 = 999. The triangles past the limit are left out and the call still reports success.
  EXPECT_EQ(out.numIndexes, 999);
  // Output vertices are not shared. Each index gets a vertex of its own, even though the batch had
  // only three.
  EXPECT_EQ(out.indexes[998], 998u);
}

TEST_F(Dlights, TheVertexProjectionFollowsTheNormalsMainAxis) {
  // The light at the origin, radius 20, colour (1, 0.5, 2): K = (255, 127.5, 510).
  const struct {
    const char* what;
    float normal[3], xyz[3];
    float s, t;
    int clip;
    byte color[3];
  } cases[] = {
      {"zero normal: z, scale 1/r", {0, 0, 0}, {-5, 2, -4}, 0.75f, 0.4f, 0, {255, 127, 255}},
      {"near z: scale by distance", {0.05f, -0.05f, 1}, {-5, 2, -4}, 0.678571f, 0.428571f, 0, {255, 127, 255}},
      {"tilted z: scale 1/r, fading", {0.3f, 0, 1}, {-5, 2, -15}, 0.75f, 0.4f, 0, {127, 63, 255}},
      {"near x, fading", {1, 0, 0}, {-15, -3, 6}, 0.725f, 0.05f, 0, {191, 95, 255}},
      {"y beyond the radius", {0, -1, 0}, {2, 30, 1}, 0.2f, 0.35f, 32, {0, 0, 0}},
      {"x and y tie: x", {0.6f, 0.6f, 0.5f}, {-4, -2, -6}, 0.6f, 0.8f, 0, {255, 127, 255}},
      {"y beyond, again", {0, -1, 0}, {2, 30, 1}, 0.2f, 0.35f, 32, {0, 0, 0}},
      {"y beyond, and off the picture", {0, -1, 0}, {20, 30, 1}, -2.5f, 0.35f, 33, {0, 0, 0}},
  };
  // Filled by hand and not with Triangles, because each vertex is a case with its own normal.
  RB_BeginSurface(&sh, 0);
  for (const auto& c : cases) {
    const int v = tess.numVertexes++;
    VectorCopy(c.xyz, tess.xyz[v]);
    VectorCopy(c.normal, tess.normal[v]);
  }
  // Kept: two triangles with a vertex in reach; dropped: one wholly beyond the radius.
  const uint32_t indexes[9] = {0, 1, 2, 4, 6, 7, 3, 4, 5};
  std::memcpy(tess.indexes, indexes, sizeof(indexes));
  tess.numIndexes = 9;

  static dlightVertexes_t out;
  ASSERT_TRUE(RB_DlightVertexes(&AddLight(0, 0, 0, 20, 1, 0.5f, 2), &out));
  for (int v = 0; v < tess.numVertexes; v++) {
    const auto& c = cases[v];
    EXPECT_NEAR(out.st[v][0], c.s, 1e-5f) << c.what;
    EXPECT_NEAR(out.st[v][1], c.t, 1e-5f) << c.what;
    EXPECT_EQ(out.clip[v], c.clip) << c.what;
    for (int k = 0; k < 3; k++) EXPECT_EQ(out.colors[v][k], c.color[k]) << c.what << " " << k;
    EXPECT_EQ(out.colors[v][3], 255);
  }
  ASSERT_EQ(out.numIndexes, 6);
  const uint32_t kept[6] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; i++) EXPECT_EQ(out.indexes[i], kept[i]);
  // All eight vertices are counted, including 6 and 7, which only the dropped triangle uses.
  EXPECT_EQ(backEnd.pc.c_dlightVertexes, 8);
}

TEST_F(Dlights, OnlyLitOpaqueBatchesGetTheLightPass) {
  // Above the middle of the square with radius 32, so both triangles are in reach and a missing
  // pass can only come from the case's own settings.
  AddLight(8, 8, 8, 32);
  const struct {
    const char* what;
    int lightMask;
    float sort;
    int surfaceFlags;
    bool pass;
  } cases[] = {
      {"lit", 1, SS_OPAQUE_SORT, 0, true},  {"no light", 0, SS_OPAQUE_SORT, 0, false},
      {"other light", 2, SS_OPAQUE_SORT, 0, false}, {"sorted after opaque", 1, SS_OPAQUE_SORT + 1, 0, false},
      {"sky", 1, SS_OPAQUE_SORT, 0x2000, false},   {"nodlight", 1, SS_OPAQUE_SORT, 0x800000, false},
  };
  // Both projection methods have to obey the same rules about which batches are lit.
  for (const char* style : {"1", "0"}) {
    Cvar_Set("r_dlightStyle", style);
    for (const auto& c : cases) {
      sh.sort = c.sort;
      sh.surfaceFlags = c.surfaceFlags;
      // The counters add up across batches, so each case starts from zero.
      backEnd.pc = backEndCounters_t{};
      DrawLitSquare(c.lightMask);
      // One draw for the shader's stage and one more for the light.
      EXPECT_EQ(fakegl::Count("DrawElements"), c.pass ? 2 : 1) << c.what << " style " << style;
      EXPECT_EQ(backEnd.pc.c_dlightIndexes, c.pass ? 6 : 0) << c.what << " style " << style;
    }
  }
}

TEST_F(Dlights, ThePlainTextureOfAnUnblendedStageCarriesTheLight) {
  AddLight(8, 8, 8, 32);
  texModInfo_t scroll = {};
  scroll.type = TMOD_SCROLL;
  shaderStage_t blended = stage;
  blended.stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE;
  const struct {
    const char* what;
    std::function<void(shaderStage_t&)> change;
    bool blendedFirst;
    int base;  // the image on unit 0 with the multitexture draw, -1 the single-texture draw
  } cases[] = {
      {"plain", [](shaderStage_t&) {}, false, 0},
      {"blended", [](shaderStage_t& s) { s.stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE; }, false, -1},
      {"lightmap", [](shaderStage_t& s) { s.bundle[0].isLightmap = true; }, false, -1},
      {"environment", [](shaderStage_t& s) { s.bundle[0].tcGen = TCGEN_ENVIRONMENT_MAPPED; }, false, -1},
      {"fog coordinates", [](shaderStage_t& s) { s.bundle[0].tcGen = TCGEN_FOG; }, false, -1},
      {"texture modified",
       [&](shaderStage_t& s) {
         s.bundle[0].texMods = &scroll;
         s.bundle[0].numTexMods = 1;
       },
       false, -1},
      {"lightmap under a plain second bundle",
       [&](shaderStage_t& s) {
         s.bundle[0].isLightmap = true;
         s.bundle[1].image[0] = &images[1];
         s.bundle[1].tcGen = TCGEN_TEXTURE;
       },
       false, 1},
      {"plain after a blended stage", [&](shaderStage_t& s) { s.bundle[0].image[0] = &images[2]; }, true, 2},
  };
  for (const char* style : {"1", "0"}) {
    Cvar_Set("r_dlightStyle", style);
    for (const auto& c : cases) {
      // A fresh copy each time, so one case's change can't leak into the next.
      shaderStage_t changed = stage;
      c.change(changed);
      // With the blended stage in front, the search has to go past it and find the plain texture
      // in the second stage.
      sh.stages[0] = c.blendedFirst ? &blended : &changed;
      sh.stages[1] = &changed;
      sh.numStages = c.blendedFirst ? 2 : 1;
      sh.multitextureMode = changed.bundle[1].image[0] ? GL_MODULATE : 0;
      DrawLitSquare();
      const bool multi = c.base >= 0;
      // The light is drawn last in the batch, so the state left behind tells which of the two
      // draws ran.
      EXPECT_EQ(glState.glStateBits, multi ? 0x20022u : 0x20023u) << c.what << " style " << style;
      EXPECT_EQ(glState.currentUnit, 0) << c.what;
      const int dlight = static_cast<int>(tr.dlightImage->glTexture);
      // The light picture sits on unit 1 when the base texture occupies unit 0, and on unit 0 when
      // it is drawn alone.
      EXPECT_EQ(glState.currentTextures[multi ? 1 : 0], dlight) << c.what;
      if (multi) {
        EXPECT_EQ(glState.currentTextures[0], 100 + c.base) << c.what;
      }
    }
  }
  // The loop's stage copies are gone by now, so the shader must point at the fixture's stage again
  // before it is drawn.
  sh.stages[0] = &stage;
  sh.numStages = 1;
  sh.multitextureMode = 0;

  // Without multitexture the plain stage too gets the single-texture draw.
  qgl.ActiveTextureARB = nullptr;
  DrawLitSquare();
  EXPECT_EQ(glState.glStateBits, 0x20023u);
  qgl.ActiveTextureARB = MesaLikeTable().ActiveTextureARB;
}

TEST_F(Dlights, TheTriangleMethodUnlocksTheBatchOnceAndLocksItAgain) {
  Cvar_Set("r_dlightStyle", "1");
  AddLight(8, 8, 8, 32);
  AddLight(4, 4, 4, 32);
  // Mask 3 selects both lights, bits 0 and 1.
  DrawLitSquare(3);
  EXPECT_EQ(fakegl::Count("DrawElements"), 3);
  // The first draw is the stage itself, so the search for the first light starts just after it.
  const int firstLight = fakegl::Find("DrawElements", fakegl::Find("DrawElements") + 1);
  // The triangle method draws from arrays of its own, and changing arrays while they are locked
  // gives undefined results, so the batch's lock has to go first.
  const int unlock = fakegl::Find("UnlockArraysEXT");
  ASSERT_GE(unlock, 0);
  EXPECT_LT(unlock, firstLight) << "unlocked before the first light draws";
  const int relock = fakegl::Find("LockArraysEXT(0, 6)", firstLight);
  ASSERT_GT(relock, firstLight);
  EXPECT_EQ(fakegl::Count("UnlockArraysEXT"), 2) << "once for the lights, once at the batch's end";
  EXPECT_EQ(fakegl::Count("LockArraysEXT"), 2);

  // Lights that reach none of the triangles leave the locks alone.
  backEnd.refdef.numDlights = 0;
  // This light reaches down to 100 - 32 = 68 while the square ends at 16. With no triangles to
  // draw, the one lock and unlock left are the batch's own.
  AddLight(100, 100, 100, 32);
  DrawLitSquare();
  EXPECT_EQ(fakegl::Count("UnlockArraysEXT"), 1);
  EXPECT_EQ(fakegl::Count("LockArraysEXT"), 1);
}

TEST_F(Dlights, GLFogIsOffWhileTheLightDraws) {
  world_t world = {};
  worldFog_t fogs[3] = {};
  // Two fogs are counted but the array has three, because the cases also use fog number 2, the
  // slot after the counted ones.
  world.numFogs = 2;
  world.fogs = fogs;
  world.globalFogIndex = 1;
  fogs[1].opaqueDistance = 100;
  tr.world = &world;
  tr.worldLoaded = qtrue;
  sh.fogPass = 1;
  AddLight(8, 8, 8, 32);
  const struct {
    const char* drawfog;
    int fogNum;
    int fogSwitches;  // Disable(GL_FOG) calls: one for the light, one at the batch's end
  } cases[] = {{"2", 1, 2}, {"2", 2, 2}, {"1", 1, 0}};
  // The light is added on top of a surface that is already fogged. With GL fog still on, the fog
  // colour would be blended into the light as well, so it is switched off for that draw and on
  // again after it. With r_drawfog 1 GL fog isn't used and there is nothing to switch.
  for (const auto& c : cases) {
    Cvar_Set("r_drawfog", c.drawfog);
    Triangles({{0, 0, 0, 16, 16, 0, 16, 0, 0}});
    // Set after Triangles, whose batch begins with fog 0.
    tess.fogNum = c.fogNum;
    tess.lightMask = 1;
    fakegl::ClearCalls();
    RB_EndSurface();
    const std::string off = fakegl::Call("Disable", GL_FOG), on = fakegl::Call("Enable", GL_FOG);
    EXPECT_EQ(fakegl::Count(off), c.fogSwitches) << c.drawfog << " " << c.fogNum;
    if (c.fogSwitches) {
      // The second draw in the batch is the light's.
      const int light = fakegl::Find("DrawElements", fakegl::Find("DrawElements") + 1);
      EXPECT_LT(fakegl::Find(off), light);
      EXPECT_GT(fakegl::Find(on, light), light) << "fog back on after the light";
    }
  }
  Cvar_Set("r_drawfog", "2");
}

}  // namespace
