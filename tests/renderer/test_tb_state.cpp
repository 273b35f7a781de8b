// The GL state cache on the recording fake GL: only changed state reaches GL, in a fixed
// order, and bad requests are drop errors.
#include "tests/renderer/test_tr_fixture.h"

namespace {

using fakegl::Call;

// Each test begins with the renderer started and the start's own GL calls forgotten, so the
// recorded calls are the test's own.
class StateCache : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    // GL_Cull sends nothing while this is set, so the culling cases would record no calls if it
    // were left on.
    backEnd.projection2D = qfalse;
  }
};

TEST_F(StateCache, OnlyChangedBitsReachGL) {
  // This puts a known value in the cache. Whatever it sends is forgotten, and the same request
  // again must then be silent.
  GL_State(GLS_DEPTHMASK_TRUE);
  fakegl::ClearCalls();
  GL_State(GLS_DEPTHMASK_TRUE);
  EXPECT_TRUE(fakegl::Calls().empty());

  // Blending, depth writes and the depth test all differ from the cached GLS_DEPTHMASK_TRUE, so
  // one call shows the order between groups: blend, depth mask, depth test.
  GL_State(0x10065);  // depth test off, blend src alpha / one minus src alpha, no depth writes
  const std::vector<std::string> want = {
      Call("Enable", GL_BLEND), Call("BlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA),
      Call("DepthMask", GL_FALSE), Call("Disable", GL_DEPTH_TEST)};
  EXPECT_EQ(fakegl::Calls(), want);
  EXPECT_EQ(glState.glStateBits, 0x10065u);
}

TEST_F(StateCache, EachGroupOfBits) {
  struct Case {
    // The value planted in the cache, and the value asked for. The expected calls depend only on
    // the difference between them.
    uint32_t from, to;
    std::vector<std::string> calls;
  };
  // Turning a group on may take two calls, such as Enable and then BlendFunc. Turning it off takes
  // only the Disable, because the function no longer matters.
  const Case cases[] = {
      {0, GLS_DEPTHFUNC_EQUAL, {Call("DepthFunc", GL_EQUAL)}},
      {GLS_DEPTHFUNC_EQUAL, 0, {Call("DepthFunc", GL_LEQUAL)}},
      {0x65, 0, {Call("Disable", GL_BLEND)}},
      {0, GLS_SRCBLEND_ALPHA_SATURATE | GLS_DSTBLEND_ONE_MINUS_DST_ALPHA,
       {Call("Enable", GL_BLEND), Call("BlendFunc", GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_DST_ALPHA)}},
      {0, GLS_POLYMODE_LINE, {Call("PolygonMode", GL_FRONT_AND_BACK, GL_LINE)}},
      {GLS_POLYMODE_LINE, 0, {Call("PolygonMode", GL_FRONT_AND_BACK, GL_FILL)}},
      {GLS_DEPTHTEST_DISABLE, 0, {Call("Enable", GL_DEPTH_TEST)}},
      {0, GLS_ATEST_GT_0, {Call("Enable", GL_ALPHA_TEST), Call("AlphaFunc", GL_GREATER, 0.0f)}},
      {0, GLS_ATEST_LT_80, {Call("Enable", GL_ALPHA_TEST), Call("AlphaFunc", GL_LESS, 0.5f)}},
      {0, GLS_ATEST_GE_80, {Call("Enable", GL_ALPHA_TEST), Call("AlphaFunc", GL_GEQUAL, 0.5f)}},
      {0, GLS_ATEST_GE_C0, {Call("Enable", GL_ALPHA_TEST), Call("AlphaFunc", GL_GEQUAL, 0.75f)}},
      {GLS_ATEST_GE_C0, 0, {Call("Disable", GL_ALPHA_TEST)}},
      {0, GLS_ATEST_GT_0 | GLS_ATEST_LT_80, {}},  // no such test: cached, nothing changes
  };
  for (const Case& c : cases) {
    // Written straight into the cache, with no GL call, so a case can start from any state without
    // depending on the one before it.
    glState.glStateBits = c.from;
    fakegl::ClearCalls();
    GL_State(c.to);
    EXPECT_EQ(fakegl::Calls(), c.calls) << std::hex << c.from << " -> " << c.to;
    // The request is recorded even when it sent nothing, as in the last case with two alpha tests
    // at once.
    EXPECT_EQ(glState.glStateBits, c.to);
  }
}

TEST_F(StateCache, BadBlendBitsAreDropErrors) {
  // The low hex digit is the source factor and the next one the destination. 0x95 has a good
  // source 5 and a bad destination 9, and 0x05 has no destination. 0x60 has no source, and 0x6a
  // has a bad source a.
  const std::pair<uint32_t, const char*> cases[] = {
      {0x95, "GL_State: invalid dst blend state bits\n"},
      {0x05, "GL_State: invalid dst blend state bits\n"},
      {0x60, "GL_State: invalid src blend state bits\n"},
      {0x6a, "GL_State: invalid src blend state bits\n"},
  };
  for (const auto& [bits, message] : cases) {
    // Zero has no blend bits, so each case counts as a change of blending and reaches the check.
    glState.glStateBits = 0;
    try {
      GL_State(bits);
      // Reached only when GL_State returns instead of throwing.
      ADD_FAILURE() << bits;
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, ERR_DROP);
      EXPECT_EQ(e.message, message) << bits;
    }
  }
}

TEST_F(StateCache, CullingFollowsMirrorsAndIsSilentIn2D) {
  struct Case {
    int type;
    int mirror;
    std::vector<std::string> calls;
  };
  // Type 1 culls back faces and type 0 front faces. A mirrored view swaps the two, since mirroring
  // reverses the winding. Type 2 turns culling off.
  const Case cases[] = {
      {1, 0, {Call("Enable", GL_CULL_FACE), Call("CullFace", GL_BACK)}},
      {1, 1, {Call("Enable", GL_CULL_FACE), Call("CullFace", GL_FRONT)}},
      {0, 0, {Call("Enable", GL_CULL_FACE), Call("CullFace", GL_FRONT)}},
      {0, 1, {Call("Enable", GL_CULL_FACE), Call("CullFace", GL_BACK)}},
      {2, 0, {Call("Disable", GL_CULL_FACE)}},
  };
  for (const Case& c : cases) {
    // No type is -1, so the first GL_Cull of each case differs from the cache and must reach GL.
    glState.faceCulling = -1;
    backEnd.viewParms.isMirror = c.mirror;
    fakegl::ClearCalls();
    GL_Cull(c.type);
    EXPECT_EQ(fakegl::Calls(), c.calls) << c.type << " " << c.mirror;
    fakegl::ClearCalls();
    // The same type again must be silent.
    GL_Cull(c.type);
    EXPECT_TRUE(fakegl::Calls().empty());
  }
  backEnd.viewParms.isMirror = 0;
  backEnd.projection2D = qtrue;
  glState.faceCulling = -1;
  fakegl::ClearCalls();
  GL_Cull(1);
  EXPECT_TRUE(fakegl::Calls().empty());
  // In 2D the type is still recorded, although nothing was sent to GL.
  EXPECT_EQ(glState.faceCulling, 1);
}

TEST_F(StateCache, BindingTheSameImageTwiceBindsOnce) {
  image_t a{}, b{};
  a.glTexture = 2048;
  b.glTexture = 2049;
  // An arbitrary number, looked for below in lastBoundFrame to show that binding stamps the image
  // with the frame.
  tr.frameCount = 9;
  GL_Bind(&a);
  GL_Bind(&a);
  GL_Bind(&b);
  const std::vector<std::string> want = {Call("BindTexture", GL_TEXTURE_2D, 2048),
                                         Call("BindTexture", GL_TEXTURE_2D, 2049)};
  EXPECT_EQ(fakegl::Calls(), want);
  EXPECT_EQ(a.lastBoundFrame, 9);

  image_t fallback{}, dlight{};
  fallback.glTexture = 1111;
  dlight.glTexture = 3333;
  tr.defaultImage = &fallback;
  fakegl::ClearCalls();
  // A null image is not an error: the default image is bound in its place and a warning is
  // printed.
  GL_Bind(nullptr);
  EXPECT_EQ(fakegl::Calls(), std::vector<std::string>{Call("BindTexture", GL_TEXTURE_2D, 1111)});
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("GL_Bind: NULL image\n"), std::string::npos);

  tr.dlightImage = &dlight;
  // With r_nobind set, the dlight image is bound whatever image was asked for.
  Cvar_Set("r_nobind", "1");
  fakegl::ClearCalls();
  GL_Bind(&a);
  EXPECT_EQ(fakegl::Calls(), std::vector<std::string>{Call("BindTexture", GL_TEXTURE_2D, 3333)});
  // Both images are locals of this test, and TearDown shuts the renderer down after they are gone,
  // so tr must not keep pointing at them.
  tr.defaultImage = tr.dlightImage = nullptr;
}

TEST_F(StateCache, TextureUnitsAndEnvironments) {
  // Selecting a unit switches both the server and the client side. The repeated call adds nothing.
  GL_SelectTexture(1);
  GL_SelectTexture(1);
  const std::vector<std::string> want = {Call("ActiveTextureARB", GL_TEXTURE1_ARB),
                                         Call("ClientActiveTextureARB", GL_TEXTURE1_ARB)};
  EXPECT_EQ(fakegl::Calls(), want);
  try {
    GL_SelectTexture(4);
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "GL_SelectTexture: unit = 4");
  }

  fakegl::ClearCalls();
  GL_TexEnv(GL_ADD);
  GL_TexEnv(GL_ADD);
  GL_SelectTexture(0);
  GL_TexEnv(GL_MODULATE);  // unit 0 is already modulating
  // The environment is cached per unit. The second GL_ADD on unit 1 and the GL_MODULATE on unit 0
  // both match their unit's record, which leaves one call out of three.
  EXPECT_EQ(fakegl::Count("TexEnvf"), 1);
  EXPECT_EQ(fakegl::Calls()[0], Call("TexEnvf", GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, float(GL_ADD)));
  try {
    GL_TexEnv(42);
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.message, "GL_TexEnv: invalid env '42' passed\n");
  }
}

TEST_F(StateCache, DefaultStateIsWhatTheCacheRecords) {
  fakegl::ClearCalls();
  // The record is wiped first, so the values checked below were written by GL_SetDefaultState and
  // not left over from the start.
  glState = glStateCache_t{};
  GL_SetDefaultState();
  EXPECT_EQ(glState.glStateBits, static_cast<uint32_t>(GLS_DEPTHTEST_DISABLE | GLS_DEPTHMASK_TRUE));
  EXPECT_EQ(glState.currentUnit, 0);
  EXPECT_EQ(glState.texEnv[0], GL_MODULATE);
  EXPECT_EQ(glState.texEnv[1], GL_MODULATE);
  // Find gives the position of the call, so zero or more means it was made.
  EXPECT_GE(fakegl::Find(Call("Disable", GL_DEPTH_TEST)), 0);
  EXPECT_GE(fakegl::Find(Call("Enable", GL_SCISSOR_TEST)), 0);
  EXPECT_EQ(fakegl::Calls().back(), Call("BlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
}

}  // namespace
