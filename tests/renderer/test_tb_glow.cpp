// Dynamic glow on the recording fake GL: the programs and their rejection, the register-
// combiner branch that only a fake can reach, and the order of the glow passes.
#include "tests/renderer/test_tr_fixture.h"

namespace {

using fakegl::Call;

using DynamicGlow = RendererTest;

// Drives the glow code against a fake GL that records calls as text, then judges it by which calls
// are found, how often and in what order. The first tests cover start-up, where the programs are
// loaded, refused or replaced by register combiners. The later ones use a fixture that starts the
// renderer with the glow on and whose draw helper empties the record and flushes one view, so
// settings must be changed before that helper runs and the record read after it. Find gives a
// position in the record, and a negative one when the call is absent.
TEST_F(DynamicGlow, BothProgramsAreLoadedAtStart) {
  re->BeginRegistration(&config);
  int vp = fakegl::Find(Call("BindProgramARB", GL_VERTEX_PROGRAM_ARB, tr.glowVertexProgram));
  int vs = fakegl::Find(Call("ProgramStringARB", GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                             static_cast<int>(std::strlen(g_glowVertexProgram)), g_glowVertexProgram));
  int fp = fakegl::Find(Call("BindProgramARB", GL_FRAGMENT_PROGRAM_ARB, tr.glowFragmentProgram));
  // Without this check a missing bind would give a negative position, and the order tests below
  // would still pass.
  ASSERT_GE(vp, 0);
  EXPECT_GT(vs, vp);
  EXPECT_GT(fp, vs);
  EXPECT_NE(tr.glowVertexProgram, tr.glowFragmentProgram);
  EXPECT_TRUE(g_bDynamicGlowSupported);
  EXPECT_EQ(std::strncmp(g_glowVertexProgram, "!!ARBvp1.0", 10), 0);
  EXPECT_EQ(std::strncmp(g_glowFragmentProgram, "!!ARBfp1.0", 10), 0);
}

TEST_F(DynamicGlow, ARefusedProgramIsReportedAndTurnsGlowOff) {
  // The error position must be set before Start, because the programs are loaded there; the same
  // 17 then turns up in the warning.
  fakegl::SetInteger(GL_PROGRAM_ERROR_POSITION_ARB, 17);
  Cvar_Get("r_DynamicGlow", "1", CVAR_ARCHIVE);
  Start();
  EXPECT_FALSE(g_bDynamicGlowSupported);
  EXPECT_EQ(r_DynamicGlow->integer, 0);
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("The glow vertex program was refused at 17: fake"),
            std::string::npos)
      << fakeri::Printed(PRINT_WARNING);
}

TEST_F(DynamicGlow, RegisterCombinersTakeTheFragmentStageWhereTheyExist) {
  R_SetGLDispatch(fakegl::Table());  // every extension, the combiners too
  Start();
  fakegl::ClearCalls();
  ARB_InitGlowShaders();
  // Read after the loader has run: in this branch the variable holds the name of a display list,
  // not of a program.
  GLuint list = tr.glowFragmentProgram;
  int start = fakegl::Find(Call("NewList", list, GL_COMPILE));
  ASSERT_GE(start, 0);
  // The combiner calls must fall between NewList and EndList to be compiled into the list.
  EXPECT_EQ(fakegl::Calls()[start + 1], Call("CombinerParameteriNV", GL_NUM_GENERAL_COMBINERS_NV, 2));
  EXPECT_EQ(fakegl::Count("CombinerInputNV"), 8);
  EXPECT_EQ(fakegl::Count("CombinerOutputNV"), 2);
  EXPECT_GE(fakegl::Find(Call("FinalCombinerInputNV", GL_VARIABLE_B_NV, GL_ZERO,
                              GL_UNSIGNED_INVERT_NV, GL_RGB)),
            0);
  EXPECT_EQ(fakegl::Calls().back(), Call("EndList"));
  EXPECT_EQ(fakegl::Count(Call("BindProgramARB", GL_FRAGMENT_PROGRAM_ARB)), 0);

  fakegl::ClearCalls();
  RE_Shutdown(qfalse, qfalse);
  EXPECT_EQ(fakegl::Count(Call("DeleteLists", list, 1)), 1);
}

class DynamicGlowPasses : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // Set before Start, so the glow is already on when the renderer comes up.
    Cvar_Get("r_DynamicGlow", "1", CVAR_ARCHIVE);
    Start();
    tr.viewParms.viewportWidth = 640;
    tr.viewParms.viewportHeight = 480;
  }
  void DrawView() {
    fakegl::ClearCalls();
    // No surfaces are queued, so the quads counted afterwards come from full-screen passes.
    R_AddDrawSurfCmd(backEndData->drawSurfs, 0);
    Flush();
  }
  int Quads() { return fakegl::Count(Call("Begin", GL_QUADS)); }
};

TEST_F(DynamicGlowPasses, FivePassesBlurWithGrowingSpreads) {
  DrawView();
  EXPECT_EQ(Quads(), 5 + 2);  // five blur passes, the scene and the glow over it
  // The spread grows by 0.8 a pass, starting at 0.1. The text stops after the spread, so the
  // remaining parameters are not compared.
  for (const char* spread : {"0.1", "0.9", "1.7", "2.5", "3.3"}) {
    EXPECT_GE(fakegl::Find(std::string("ProgramEnvParameter4fARB(34336, 3, ") + spread), 0) << spread;
  }
  int sceneCopy = fakegl::Find(Call("BindTexture", GL_TEXTURE_RECTANGLE_ARB, tr.sceneRectTexture));
  int glowOnly = fakegl::Find(Call("ClearColor", 0.0f, 0.0f, 0.0f, 0.0f));
  int glowCopy = fakegl::Find(Call("BindTexture", GL_TEXTURE_RECTANGLE_ARB, tr.glowRectTexture));
  int program = fakegl::Find(Call("Enable", GL_VERTEX_PROGRAM_ARB));
  EXPECT_LT(sceneCopy, glowOnly);
  EXPECT_LT(glowOnly, glowCopy);
  EXPECT_LT(glowCopy, program);
  EXPECT_GE(fakegl::Find(Call("Viewport", 0, 0, 320, 240)), 0);  // the reduced size
  EXPECT_GE(fakegl::Find(Call("ProgramEnvParameter4fARB", GL_FRAGMENT_PROGRAM_ARB, 0,
                              0.25f * 1.13f, 0.25f * 1.13f, 0.25f * 1.13f, 1.0f)),
            0);
  // This blend adds the glow without overflowing: glow 0.5 over scene 0.8 gives 0.5 + 0.8 * (1 -
  // 0.5) = 0.9.
  EXPECT_GE(fakegl::Find(Call("BlendFunc", GL_ONE, GL_ONE_MINUS_SRC_COLOR)), 0);
  // Afterwards the cache and GL agree again: unit 0, plain 2D textures, the view's viewport.
  EXPECT_EQ(glState.currentUnit, 0);
  EXPECT_EQ(glState.glStateBits, static_cast<uint32_t>(GLS_DEPTHTEST_DISABLE));
  // The inner search starts at the blur program, so a full-size viewport set earlier for the scene
  // cannot satisfy it.
  EXPECT_GT(fakegl::Find(Call("Enable", GL_TEXTURE_2D), fakegl::Find(Call("Viewport", 0, 0, 640, 480),
                                                                     program)),
            0);
  EXPECT_EQ(fakegl::Calls().back(), Call("PopMatrix"));
  EXPECT_EQ(fakegl::Count("PushMatrix"), fakegl::Count("PopMatrix"));
}

TEST_F(DynamicGlowPasses, PassCountsAndTheGlowOnlyComposite) {
  struct Case {
    const char* passes;
    const char* mode;
    int quads;
  };
  // Quads are blur passes plus composites: mode 1 draws the scene and the glow, mode 2 the glow
  // alone. With 0 passes the composites are still drawn.
  const Case cases[] = {{"1", "1", 1 + 2}, {"0", "1", 0 + 2}, {"5", "2", 5 + 1}};
  for (const Case& c : cases) {
    Cvar_Set("r_DynamicGlowPasses", c.passes);
    Cvar_Set("r_DynamicGlow", c.mode);
    DrawView();
    EXPECT_EQ(Quads(), c.quads) << c.passes << " " << c.mode;
  }
  Cvar_Set("r_DynamicGlowPasses", "1");
  DrawView();
  EXPECT_EQ(fakegl::Count("ProgramEnvParameter4fARB(34336, 0"), 1);  // spread 0.1 only
}

TEST_F(DynamicGlowPasses, AHugeOrBadPassCountIsHeldSoTheFrameEnds) {
  struct Case {
    const char* passes;
    int quads;
  };
  // 4294967296 is 2^32 and would wrap to 0 in 32 bits, and -2147483649 would wrap to a huge
  // positive count; both must saturate first and then be held to 0..32.
  const Case cases[] = {{"4294967296", 32 + 2}, {"1000000", 32 + 2}, {"-2147483649", 0 + 2},
                        {"1e39", 32 + 2},       {"nan", 5 + 2}};
  for (const Case& c : cases) {
    // Starting each case from 5 keeps one case from leaking into the next and gives "nan" a known
    // count to leave in place.
    Cvar_Set("r_DynamicGlowPasses", "5");
    CapturePrints([&c] { Cvar_Set("r_DynamicGlowPasses", c.passes); });
    DrawView();
    EXPECT_EQ(Quads(), c.quads) << c.passes;
  }
}

TEST_F(DynamicGlowPasses, NoGlowWithoutAWorldOrWithoutSupport) {
  tr.refdef.viewFlags = VIEWFLAG_NO_WORLD;
  DrawView();
  EXPECT_EQ(fakegl::Count("CopyTexSubImage2D"), 0);
  // The flag is cleared before support is taken away, so each condition is shown to stop the glow
  // by itself.
  tr.refdef.viewFlags = 0;
  g_bDynamicGlowSupported = false;
  DrawView();
  EXPECT_EQ(fakegl::Count("CopyTexSubImage2D"), 0);
}

TEST_F(DynamicGlowPasses, RectangleTexturesFitTheWindow) {
  Cvar_Get("r_DynamicGlowWidth", "320", 0);
  // Written straight into the cvar's integer, so the 1000 reaches the texture code as it is and
  // must be cut there to the 640 of the window; the height of 240 already fits.
  r_DynamicGlowWidth->integer = 1000;
  fakegl::ClearCalls();
  R_CreateGlowRectTextures();
  EXPECT_EQ(r_DynamicGlowWidth->integer, 640);
  EXPECT_GE(fakegl::Find(Call("TexImage2D", GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGB16, 640, 240, 0,
                              GL_RGB, GL_FLOAT, static_cast<const void*>(nullptr))),
            0);
  EXPECT_EQ(fakegl::Count("TexImage2D"), 3);
}

}  // namespace
