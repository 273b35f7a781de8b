// Shadows and the screen distortion on the recording fake GL: the shadow volume's extrusion,
// edges and caps and its stencil passes, the darkening pass, the projection deform, the screen
// capture's rectangle and the distortion quads the game's four settings choose.
#include <cmath>
#include <string>

#include "renderer/backend/tb_effects.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// Checks the stencil shadows, the flattened projection shadow, the screen capture and the
// distortion quads by the calls they leave on the fake GL. The fixture opens a batch and does not
// end it; tests append vertexes and triangles to tess and call the effect functions directly, so
// one batch can be run several times with changed lights, views or winding. The volume pass marks
// the stencil buffer and the darkening pass then shades what was marked. Light direction and plane
// height come from the fixture's entity, the position from backEnd.orient.
class Shadows : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    backEnd.projection2D = qfalse;
    backEnd.viewParms = viewParms_t{};
    backEnd.orient = orientationr_t{};
    ent = trRefEntity_t{};
    backEnd.currentEntity = &ent;
    RB_BeginSurface(tr.shadowShader, 0);
  }
  void TearDown() override {
    // The entity is a member of the fixture, so the global pointer must be moved off it before it
    // is destroyed.
    backEnd.currentEntity = &tr.worldEntity;
    backEnd.viewParms = viewParms_t{};
    RendererTest::TearDown();
  }
  // Vertexes are numbered from 0 in the order they are added, and Triangle refers to them by those
  // numbers.
  void Vertex(float x, float y, float z) { VectorSet(tess.xyz[tess.numVertexes++], x, y, z); }
  void Triangle(int a, int b, int c) {
    tess.indexes[tess.numIndexes++] = a;
    tess.indexes[tess.numIndexes++] = b;
    tess.indexes[tess.numIndexes++] = c;
  }
  // A triangle at height 0 facing up.
  void FloorTriangle() {
    Vertex(0, 0, 0);
    Vertex(8, 0, 0);
    Vertex(0, 8, 0);
    Triangle(0, 1, 2);
  }
  static std::string V(float x, float y, float z) { return fakegl::Call("Vertex3f", x, y, z); }
  static int Strips() { return fakegl::Count(fakegl::Call("Begin", GL_TRIANGLE_STRIP)); }

  trRefEntity_t ent;
};

TEST_F(Shadows, ALitTriangleIsExtrudedAwayFromTheLightToBelowItsPlane) {
  // Upward by the cross product of its edges: it faces a light from above.
  Vertex(0, 0, 10);
  Vertex(10, 0, 10);
  Vertex(0, 8, 10);
  Triangle(0, 1, 2);
  // The horizontal part (3, 4) has length 5 and becomes (0.6, 0.8).
  VectorSet(ent.lightDirection, 3, 4, 0.5f);  // only its horizontal part counts, made unit
  backEnd.orient.origin[2] = 20;
  ent.entity.shadowPlaneHeight = 5;
  fakegl::ClearCalls();
  RB_ShadowTessEnd();

  // Each corner goes down by its height over the plane plus 16 (41 here), and 0.3 of that
  // across, away from the light.
  EXPECT_EQ(Strips(), 2 * 3) << "one side quad per edge of the lit triangle in each pass";
  const int strip = fakegl::Find(fakegl::Call("Begin", GL_TRIANGLE_STRIP));
  ASSERT_GE(strip, 0);
  const auto& calls = fakegl::Calls();
  // Each side strip runs near corner, its far copy, next near corner, its far copy. The drop is 10
  // + 20 - 5 + 16 = 41 and the shift 41 * 0.3 = 12.3, so corner 0 moves by -12.3 * 0.6 = -7.38 and
  // -12.3 * 0.8 = -9.84, down to 10 - 41 = -31.
  EXPECT_EQ(calls[strip + 1], V(0, 0, 10));
  EXPECT_EQ(calls[strip + 2], V(-7.38f, -9.84f, -31));
  EXPECT_EQ(calls[strip + 3], V(10, 0, 10));
  EXPECT_EQ(calls[strip + 4], V(2.62f, -9.84f, -31));
  // The near cap as it stands, the far cap turned over.
  const int caps = fakegl::Find(fakegl::Call("Begin", GL_TRIANGLES));
  ASSERT_GE(caps, 0);
  EXPECT_EQ(calls[caps + 1], V(0, 0, 10));
  // The far cap lists its corners as 2, 1, 0, so the first is the copy of (0, 8, 10) with y = 8 -
  // 9.84 = -1.84. Both caps share one Begin, hence End right after six vertexes.
  EXPECT_EQ(calls[caps + 4], V(-7.38f, -1.84f, -31));
  EXPECT_EQ(calls[caps + 6], V(-7.38f, -9.84f, -31));
  EXPECT_EQ(calls[caps + 7], "End()");

  // Turned over, it faces away and casts nothing.
  tess.indexes[1] = 2;
  // Swapping two indexes reverses the winding and so the triangle's normal; RB_ShadowTessEnd left
  // the batch in place, so nothing else has to be rebuilt.
  tess.indexes[2] = 1;
  fakegl::ClearCalls();
  RB_ShadowTessEnd();
  EXPECT_EQ(Strips(), 0);
  EXPECT_EQ(fakegl::Count("Vertex3f"), 0);
}

TEST_F(Shadows, ALightFromStraightAboveExtrudesStraightDown) {
  FloorTriangle();
  // The horizontal part is too short to give a direction. Made unit, it would push the shadow
  // about 3.4 units along each axis under a light that stands overhead.
  VectorSet(ent.lightDirection, 0.00005f, 0.00005f, 1);
  fakegl::ClearCalls();
  RB_ShadowTessEnd();
  const float across = -16 * 0.3f * 0.00005f;  // left unnormalised, so next to nothing
  EXPECT_GE(fakegl::Find(V(across, across, -16)), 0);
}

TEST_F(Shadows, TheVolumeCountsDepthFailuresTheSameWayInAMirror) {
  FloorTriangle();
  VectorSet(ent.lightDirection, 0, 0, 1);
  // The middle operation applies where the depth test fails. One pass adds there and the other
  // subtracts, so pixels inside the volume are left with a count other than zero.
  const std::string incr = fakegl::Call("StencilOp", GL_KEEP, GL_INCR, GL_KEEP);
  const std::string decr = fakegl::Call("StencilOp", GL_KEEP, GL_DECR, GL_KEEP);
  for (int mirror : {0, 1}) {
    backEnd.viewParms.isMirror = mirror;
    // An impossible cached value forces the cull calls to be sent again; otherwise the second
    // round could match the cache and record none.
    glState.faceCulling = -1;
    fakegl::ClearCalls();
    RB_ShadowTessEnd();
    // A mirror swaps the cull kinds, which the cache swaps back: GL sees the same passes.
    const int up = fakegl::Find(incr), down = fakegl::Find(decr);
    ASSERT_GE(up, 0);
    ASSERT_GT(down, up);
    EXPECT_GE(fakegl::Find(fakegl::Call("CullFace", GL_FRONT)), 0) << mirror;
    EXPECT_LT(fakegl::Find(fakegl::Call("CullFace", GL_FRONT)), up) << mirror;
    // The search starts at the increment, so a CullFace sent earlier is not mistaken for the
    // switch between the passes.
    EXPECT_GT(fakegl::Find(fakegl::Call("CullFace", GL_BACK), up), up) << mirror;
    EXPECT_LT(fakegl::Find(fakegl::Call("CullFace", GL_BACK), up), down) << mirror;
    EXPECT_GE(fakegl::Find(fakegl::Call("ColorMask", 0, 0, 0, 0)), 0);
    EXPECT_GE(fakegl::Find(fakegl::Call("DepthFunc", GL_LESS)), 0);
    EXPECT_GT(fakegl::Find(fakegl::Call("DepthFunc", GL_LEQUAL)), down);
    EXPECT_EQ(fakegl::Count(fakegl::Call("Disable", GL_STENCIL_TEST)), 0) << "left on for the darkening";
  }

  // Setting 2 is the one that normally darkens, so an empty record shows that the 2 stencil bits
  // stopped both functions.
  Cvar_Set("cg_shadows", "2");
  glConfig.stencilBits = 2;
  fakegl::ClearCalls();
  RB_ShadowTessEnd();
  RB_ShadowFinish();
  EXPECT_TRUE(fakegl::Calls().empty()) << "no shadows without a stencil buffer";
  Cvar_Set("cg_shadows", "1");
}

TEST_F(Shadows, AVertexKeepsAtMost32Edges) {
  // A fan of 40 lit triangles round vertex 0: its 40 edges out are cut to 32; every rim
  // vertex keeps both of its own.
  Vertex(0, 0, 0);
  for (int i = 0; i <= 40; i++) {
    // The 41 rim points are 0.05 radians apart and span 2 radians, so the fan stays open and its
    // ends do not meet.
    const float a = static_cast<float>(i) * 0.05f;
    Vertex(std::cos(a) * 10, std::sin(a) * 10, 0);
  }
  for (int i = 1; i <= 40; i++) Triangle(0, i, i + 1);
  VectorSet(ent.lightDirection, 0, 0, 1);
  fakegl::ClearCalls();
  RB_ShadowTessEnd();
  // Edges are kept by their starting vertex. Vertex 0 starts 40 and keeps 32; the rim starts 40
  // along itself and 40 back to the centre. A spoke shared by two triangles counts once in each
  // direction. That makes 112 quads, drawn in two passes: 224.
  EXPECT_EQ(Strips(), 2 * (32 + 80));
}

TEST_F(Shadows, TheDarkeningHalvesWhatTheStencilMarked) {
  const struct {
    const char* shadows;
    int portal;
    bool draws;
  } cases[] = {{"2", 0, true}, {"2", 1, true}, {"1", 0, false}, {"3", 0, false}};
  for (const auto& c : cases) {
    Cvar_Set("cg_shadows", c.shadows);
    backEnd.viewParms.isPortal = c.portal;
    fakegl::ClearCalls();
    RB_ShadowFinish();
    if (!c.draws) {
      EXPECT_TRUE(fakegl::Calls().empty()) << c.shadows;
      continue;
    }
    // Anything but zero counts as shadow, so overlapping volumes darken a pixel once.
    EXPECT_GE(fakegl::Find(fakegl::Call("StencilFunc", GL_NOTEQUAL, 0, 255u)), 0);
    const int quad = fakegl::Find(fakegl::Call("Begin", GL_QUADS));
    ASSERT_GE(quad, 0);
    // Black at alpha 0.5 over a pixel of 200 leaves 200 * (1 - 0.5) = 100.
    EXPECT_LT(fakegl::Find(fakegl::Call("Color4f", 0.0f, 0.0f, 0.0f, 0.5f)), quad);
    EXPECT_EQ(glState.glStateBits, static_cast<uint32_t>(GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(fakegl::Calls()[quad + 1], V(-100, 100, -10));
    EXPECT_GT(fakegl::Find(fakegl::Call("Disable", GL_STENCIL_TEST)), quad);
    // In a portal view the clip plane is taken off for the full-screen quad, which it could cut,
    // and put back afterwards; in other views it is not touched.
    EXPECT_EQ(fakegl::Count(fakegl::Call("Disable", GL_CLIP_PLANE0)), c.portal);
    EXPECT_EQ(fakegl::Count(fakegl::Call("Enable", GL_CLIP_PLANE0)), c.portal);
  }
  Cvar_Set("cg_shadows", "1");
}

TEST_F(Shadows, TheProjectionDeformFlattensTheBatchOntoTheShadowPlane) {
  // The origin's corner stands 50 - 10 = 40 above the plane. In the first case it moves 40 *
  // 0.7071 / 0.7071 = 40 across. In the second the height part 0.1 is raised to 0.5, so the shift
  // is 40 * 1 / 0.5 = 80 instead of 400.
  const struct {
    float light[3];
    float x;  // where the origin's corner lands across
  } cases[] = {
      {{0.70710678f, 0, 0.70710678f}, -40},
      // Near the horizon: pulled up until it meets the ground at 0.5 before dividing.
      {{1, 0, 0.1f}, -80},
  };
  for (const auto& c : cases) {
    RB_BeginSurface(tr.projectionShadowShader, 0);
    Vertex(0, 0, 0);
    Vertex(5, 3, 12);
    for (int k = 0; k < 3; k++) {
      // Identity axes make the entity's up the world's up, so the results can be worked out by
      // hand.
      VectorClear(backEnd.orient.axis[k]);
      backEnd.orient.axis[k][k] = 1;
    }
    backEnd.orient.origin[2] = 50;
    ent.entity.shadowPlaneHeight = 10;
    VectorCopy(c.light, ent.lightDirection);
    RB_ProjectionShadowDeform();
    EXPECT_NEAR(tess.xyz[0][0], c.x, 1e-3f);
    // Adding the entity's height of 50 turns the local z of -40 back into the world height of the
    // plane, 10.
    for (int v = 0; v < 2; v++) EXPECT_NEAR(tess.xyz[v][2] + 50, 10, 1e-3f) << "on the plane";
    // The light has no y part, so y must come through unchanged.
    EXPECT_EQ(tess.xyz[1][1], 3);
  }
}

TEST_F(Shadows, TheScreenCaptureTakesAPowerOfTwoFromTheMiddle) {
  // Each side is the largest power of two that fits both the window and the texture limit, and the
  // rest is split evenly: 640 gives 512 with (640 - 512) / 2 = 64 on the left, 480 gives 256 with
  // 112 below. A limit of 256 narrows the first to 256 and moves it to 192.
  const struct {
    int width, height, maxTexture;
    const char* rect;  // x, y, w, h
  } cases[] = {
      {640, 480, 2048, "64, 112, 512, 256"},
      {800, 600, 2048, "144, 44, 512, 512"},
      {2560, 1600, 8192, "256, 288, 2048, 1024"},
      {640, 480, 256, "192, 112, 256, 256"},
      {100, 100, 64, "18, 18, 64, 64"},
  };
  for (const auto& c : cases) {
    glConfig.vidWidth = c.width;
    glConfig.vidHeight = c.height;
    glConfig.maxTextureSize = c.maxTexture;
    fakegl::ClearCalls();
    RB_CaptureScreenImage();
    // 3553 is GL_TEXTURE_2D and 32859 GL_RGBA16; the last 0 is the border.
    EXPECT_EQ(fakegl::Count(std::string("CopyTexImage2D(3553, 0, 32859, ") + c.rect + ", 0)"), 1)
        << c.width << "x" << c.height;
  }
  // A window without width has no power of two that fits, so no copy may be made.
  glConfig.vidWidth = 0;
  fakegl::ClearCalls();
  RB_CaptureScreenImage();
  EXPECT_EQ(fakegl::Count("CopyTexImage2D"), 0);
}

TEST_F(Shadows, TheDistortionFillDrawsWhatTheGamesSettingsChoose) {
  backEnd.refdef.time = 1000;  // sin(0.5) and sin(0.8) give the pulsing insets
  // At time 1000 the factors are about 0.479 and 0.717, so the first quad's insets are about 0.038
  // and 0.096.
  const float w1 = std::fabs(std::sin(0.5f)), w2 = std::fabs(std::sin(0.8f));
  const struct {
    float alpha, stretch;
    qboolean negate, prePost;
    int quads;
    uint32_t lastState;
    // A second quad is drawn at full alpha without a stretch. Half alpha leaves one quad, and so
    // does a stretch, which also replaces both pulsing insets with its own 0.1.
    float a, b;  // the first quad's insets
  } cases[] = {
      {1.0f, 0, qfalse, qfalse, 2, 0x55, 0.08f * w1, 0.2f * w1},
      {1.0f, 0, qtrue, qtrue, 2, 0x41, 0.08f * w1, 0.2f * w1},
      {0.5f, 0, qfalse, qfalse, 1, 0x55, 0.08f * w1, 0.2f * w1},
      {1.0f, 0.1f, qfalse, qfalse, 1, 0, 0.1f, 0.1f},
  };
  for (const auto& c : cases) {
    tr_distortionAlpha = c.alpha;
    tr_distortionStretch = c.stretch;
    tr_distortionNegate = c.negate;
    tr_distortionPrePost = c.prePost;
    fakegl::ClearCalls();
    RB_DistortionFill();
    const std::string what = std::to_string(c.alpha) + " " + std::to_string(c.stretch);
    // With the pre/post setting on, the fill makes no copy of the screen itself.
    EXPECT_EQ(fakegl::Count("CopyTexImage2D"), c.prePost ? 0 : 1) << what;
    EXPECT_EQ(fakegl::Count(fakegl::Call("Begin", GL_QUADS)), c.quads) << what;
    EXPECT_GE(fakegl::Find(fakegl::Call("Ortho", 0.0, 640.0, 480.0, 32.0, -1.0, 1.0)), 0) << what;
    EXPECT_GE(fakegl::Find(fakegl::Call("StencilFunc", GL_NOTEQUAL, 0, 0xffffffffu)), 0) << what;
    EXPECT_GE(fakegl::Find(fakegl::Call("TexCoord2f", c.a, 1 - c.b)), 0) << what;
    EXPECT_GE(fakegl::Find(fakegl::Call("Color4f", 1.0f, 1.0f, 1.0f, c.alpha)), 0) << what;
    // Compared after the last quad, so with two quads it is the second one's blend that shows.
    EXPECT_EQ(glState.glStateBits, c.lastState) << what;
    if (c.quads == 2) {
      // The second quad swaps the two inset sizes and pulses with the other factor, so the layers
      // do not move together.
      EXPECT_GE(fakegl::Find(fakegl::Call("TexCoord2f", 0.2f * w2, 1 - 0.08f * w2)), 0) << what;
      EXPECT_GE(fakegl::Find(fakegl::Call("Color4f", 1.0f, 1.0f, 1.0f, c.negate ? 0.8f : 0.5f)), 0) << what;
    }
    EXPECT_EQ(fakegl::Count("PopMatrix"), 2) << what;
    EXPECT_EQ(fakegl::Calls().back(), fakegl::Call("Disable", GL_STENCIL_TEST)) << what;
  }
  // These settings are globals outside the fixture and would otherwise carry over into later
  // tests.
  tr_distortionAlpha = 1.0f;
  tr_distortionStretch = 0;
  tr_distortionNegate = qfalse;
  tr_distortionPrePost = qfalse;

  // Without stencil bits the fill must return before its first GL call, the screen capture
  // included.
  glConfig.stencilBits = 0;
  fakegl::ClearCalls();
  RB_DistortionFill();
  EXPECT_TRUE(fakegl::Calls().empty());
}

}  // namespace
