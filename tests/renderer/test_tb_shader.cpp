// The tessellator and the generic stage iterator on the recording fake GL: the batch contract
// and its sentinels, batches the debug sort and the sky portal drop, strips, animated images,
// the lightmap and light-style debug views, entity overrides, fog and immediate-mode drawing.
#include <cmath>
#include <cstring>

#include "renderer/backend/tb_shade.h"
#include "renderer/tr_image_files.h"
#include "renderer/tr_shader.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// Feeds small batches through the tessellator and checks the GL calls, the back end's counters and
// the colours left in tess. The order is fixed: RB_BeginSurface opens a batch, the test fills
// tess, and RB_EndSurface draws and closes it. The fixture supplies one shader with four prepared
// stages, and the helpers build quads and clear the record just before the batch ends, so it holds
// that batch's calls alone. A derived fixture adds a world with fogs. Since tess, backEnd, glState
// and the cvars are shared globals, tests put back what they change.
class Tessellator : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    backEnd.projection2D = qfalse;
    backEnd.currentEntity = &tr.worldEntity;
    for (int i = 0; i < 4; i++) {
      // Names 100 to 103 let a BindTexture call tell which stage's image was bound.
      images[i].glTexture = 100 + i;
      stageRecords[i] = shaderStage_t{};
      stageRecords[i].active = true;
      stageRecords[i].bundle[0].image[0] = &images[i];
      stageRecords[i].bundle[0].tcGen = TCGEN_TEXTURE;
      stageRecords[i].rgbGen = CGEN_IDENTITY;
      stageRecords[i].stateBits = GLS_DEPTHMASK_TRUE;
      sh.stages[i] = &stageRecords[i];
    }
    // Four stages are wired up but one is drawn; a test that needs more raises this count.
    sh.numStages = 1;
    // Above the limit of 2 that the debug-sort test sets, so that test can drop the batch.
    sh.sort = 3;
  }
  void TearDown() override {
    // The fogged fixture points tr.world at its own member, so the pointer must go before that
    // object does.
    tr.world = nullptr;
    skyboxportal = drawskyboxportal = false;
    RendererTest::TearDown();
  }
  // A batch of n quads (4n vertexes, 6n indexes) with the shader.
  void Batch(int quads = 1, int fogNum = 0) {
    RB_BeginSurface(&sh, fogNum);
    for (int q = 0; q < quads; q++) {
      const int v = tess.numVertexes;
      const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
      // Indexes are offset by the quad's first vertex: the second quad gets 4, 5, 6, 4, 6, 7.
      for (int i = 0; i < 6; i++) tess.indexes[tess.numIndexes++] = v + order[i];
      for (int i = 0; i < 4; i++) {
        // Quad q is a unit square whose corners run (10q, 0), (10q + 1, 0), (10q + 1, 1), (10q,
        // 1).
        VectorSet(tess.xyz[v + i], 10.0f * q + (i == 1 || i == 2), static_cast<float>(i >= 2), 0);
        tess.texCoords[v + i][0][0] = tess.texCoords[v + i][0][1] = 0.5f;
        std::memset(tess.vertexColors[v + i], 200, 4);
      }
      tess.numVertexes += 4;
    }
  }
  void Draw(int quads = 1, int fogNum = 0) {
    Batch(quads, fogNum);
    // Cleared after the batch is filled and before it ends, so calls made by RB_BeginSurface are
    // not counted.
    fakegl::ClearCalls();
    RB_EndSurface();
  }

  image_t images[4] = {};
  shaderStage_t stageRecords[4];
  shader_t sh = {};
};

TEST_F(Tessellator, AnEmptyBatchEndsWithoutDrawingOrCounting) {
  RB_BeginSurface(&sh, 0);
  fakegl::ClearCalls();
  RB_EndSurface();
  EXPECT_TRUE(fakegl::Calls().empty());
  EXPECT_EQ(backEnd.pc.c_shaders, 0);

  Draw(2);
  // Two quads make 12 indexes; 4 is GL_TRIANGLES and 5125 GL_UNSIGNED_INT.
  EXPECT_EQ(fakegl::Count("DrawElements(4, 12, 5125"), 1);
  // One, not two: the empty batch above left the counter alone.
  EXPECT_EQ(backEnd.pc.c_shaders, 1);
  EXPECT_EQ(backEnd.pc.c_vertexes, 8);
  EXPECT_EQ(backEnd.pc.c_indexes, 12);
  EXPECT_EQ(tess.numIndexes, 0);
}

TEST_F(Tessellator, AFullBatchDrawsAndAnOverrunIsADropThatDoesNotStick) {
  RB_BeginSurface(&sh, 0);
  // The last slot of each array is a sentinel, so the largest legal count is one below the
  // maximum. The draw call shows 5999 indexes for a limit of 6000.
  tess.numVertexes = SHADER_MAX_VERTEXES - 1;
  tess.numIndexes = SHADER_MAX_INDEXES - 1;
  fakegl::ClearCalls();
  RB_EndSurface();
  EXPECT_EQ(fakegl::Count("DrawElements(4, 5999"), 1);

  const struct {
    bool vertexes;
    const char* message;
  } cases[] = {{true, "RB_EndSurface() - SHADER_MAX_VERTEXES hit"}, {false, "RB_EndSurface() - SHADER_MAX_INDEXES hit"}};
  for (const auto& c : cases) {
    Batch();
    if (c.vertexes) {
      // The counts stay at 4 vertexes and 6 indexes; a nonzero value in the last slot is enough to
      // be taken for an overrun.
      tess.xyz[SHADER_MAX_VERTEXES - 1][0] = 1;
    } else {
      tess.indexes[SHADER_MAX_INDEXES - 1] = 7;
    }
    fakegl::ClearCalls();
    EXPECT_EQ(DropMessage([] { RB_EndSurface(); }), c.message);
    EXPECT_EQ(fakegl::Count("DrawElements"), 0) << "the overrun batch is not drawn";
    // The sentinel was cleared: the next batch draws.
    Draw();
    EXPECT_EQ(fakegl::Count("DrawElements"), 1) << c.message;
  }
}

TEST_F(Tessellator, DebugSortAndTheSkyPortalDropBatches) {
  // A limit of 2 drops the batch of sort 3, which is not counted either; 0 switches the limit off.
  Cvar_Set("r_debugSort", "2");
  Draw();
  EXPECT_EQ(fakegl::Count("DrawElements"), 0);
  EXPECT_EQ(backEnd.pc.c_shaders, 0);
  Cvar_Set("r_debugSort", "0");
  Draw();  // the next batch starts cleanly
  EXPECT_EQ(fakegl::Count("DrawElements"), 1);

  skyParms_t sky = {};
  shader_t skyShader = sh;
  skyShader.sky = &sky;
  skyboxportal = true;
  // In the portal view sky batches are drawn, and others only while drawskyboxportal is set.
  // Outside it the sky batch is dropped and the ordinary one drawn.
  const struct {
    bool portalView, drawPortal, skyBatch, drawn;
  } cases[] = {
      {false, false, true, false}, {false, false, false, true}, {true, false, false, false},
      {true, true, false, true},   {true, false, true, true},
  };
  for (const auto& c : cases) {
    backEnd.refdef.viewFlags = c.portalView ? VIEWFLAG_SKYBOX_PORTAL : 0;
    drawskyboxportal = c.drawPortal;
    // The counter runs on across the cases, so each is judged by the difference.
    const int before = backEnd.pc.c_shaders;
    RB_BeginSurface(c.skyBatch ? &skyShader : &sh, 0);
    EXPECT_EQ(tess.stageIterator, c.skyBatch ? RB_StageIteratorSky : RB_StageIteratorGeneric);
    // Three indexes keep RB_EndSurface from returning early as it does for an empty batch; what is
    // drawn does not matter here.
    tess.numIndexes = 3;
    RB_EndSurface();
    EXPECT_EQ(backEnd.pc.c_shaders - before, c.drawn ? 1 : 0) << c.portalView << c.drawPortal << c.skyBatch;
  }
}

// Kept outside the test because Record is passed as a plain function and has no object to write
// into; each case must clear it first.
std::vector<int> emitted;
void Record(GLint v) { emitted.push_back(v); }

TEST_F(Tessellator, StripsFollowSharedEdgesWithAlternatingParity) {
  // A triangle continues the strip when it starts with the edge the strip ends on, in the winding
  // the strip expects: after 0 1 2, the triangle 2 1 3 needs just vertex 3. In the fan, 0 2 3
  // shares edge 0-2 instead, so a new strip begins.
  const struct {
    std::vector<uint32_t> indexes;
    std::vector<int> vertexes;
    int strips;
  } cases[] = {
      {{0, 1, 2, 2, 1, 3}, {0, 1, 2, 3}, 1},                 // a quad as a strip
      {{0, 1, 2, 2, 1, 3, 2, 3, 4}, {0, 1, 2, 3, 4}, 1},     // three in a row
      {{0, 1, 2, 0, 2, 3, 0, 3, 4}, {0, 1, 2, 0, 2, 3, 0, 3, 4}, 3},  // a fan breaks every time
  };
  for (const auto& c : cases) {
    emitted.clear();
    fakegl::ClearCalls();
    R_DrawStripElements(static_cast<int>(c.indexes.size()), c.indexes.data(), Record);
    EXPECT_EQ(emitted, c.vertexes);
    EXPECT_EQ(fakegl::Count("Begin(5)"), c.strips);
    EXPECT_EQ(fakegl::Count("End"), c.strips);
  }
}

TEST_F(Tessellator, PrimitivesModeChoosesHowElementsAreSent) {
  Batch();
  // A second bundle on the first stage makes each vertex carry two sets of coordinates.
  sh.multitextureMode = GL_MODULATE;
  stageRecords[0].bundle[1].image[0] = &images[1];
  stageRecords[0].bundle[1].tcGen = TCGEN_LIGHTMAP;
  for (int v = 0; v < 4; v++) tess.texCoords[v][1][0] = 0.25f;
  // Mode 1 makes 6 calls for the quad's 6 indexes; mode 3 makes 12, one per index for each of two
  // units.
  const struct {
    const char* value;
    int drawElements, arrayElements, multiTexCoords;
  } cases[] = {{"0", 1, 0, 0}, {"1", 0, 6, 0}, {"2", 1, 0, 0}, {"3", 0, 0, 12}};
  for (const auto& c : cases) {
    Cvar_Set("r_primitives", c.value);
    Batch();
    for (int v = 0; v < 4; v++) tess.texCoords[v][1][0] = 0.25f;
    fakegl::ClearCalls();
    RB_EndSurface();
    EXPECT_EQ(fakegl::Count("DrawElements"), c.drawElements) << c.value;
    EXPECT_EQ(fakegl::Count("ArrayElement"), c.arrayElements) << c.value;
    EXPECT_EQ(fakegl::Count("MultiTexCoord2fARB"), c.multiTexCoords) << c.value;
  }
  // Immediate mode on the second unit sends both units' coordinates for each vertex.
  Draw();
  // The 0.25 is left from the loop's last case, since Batch writes coordinates for the first unit
  // alone. It differs from that unit's 0.5, so swapped units would show.
  EXPECT_GE(fakegl::Find(fakegl::Call("MultiTexCoord2fARB", GL_TEXTURE1_ARB, 0.25f, 0.0f)), 0);
  EXPECT_GE(fakegl::Find(fakegl::Call("MultiTexCoord2fARB", GL_TEXTURE0_ARB, 0.5f, 0.5f)), 0);
  Cvar_Set("r_primitives", "0");
}

TEST_F(Tessellator, AnimatedBundlesPickTheirFrameByTimeSkinOrOneShot) {
  textureBundle_t bundle = {};
  for (int i = 0; i < 4; i++) bundle.image[i] = &images[i];
  bundle.numImageAnimations = 4;
  bundle.imageAnimationSpeed = 2;
  trRefEntity_t ent = {};
  backEnd.currentEntity = &ent;
  // The frame is time * speed, rounded down: 2.6 * 2 = 5.2 gives 5, which wraps to 1 and texture
  // 101. As a one-shot, 1.5 * 2 = 3 is the last frame, 103. Negative times and negative skin
  // numbers are held at frame 0.
  const struct {
    float time;
    bool oneShot;
    int skinFlag, skin;
    GLuint texnum;
  } cases[] = {
      {2.6f, false, 0, 0, 101},     // i = 5324, frame 5 mod 4
      {1.5f, true, 0, 0, 103},      // a one-shot stays on its last frame
      {0.4f, true, 0, 0, 100},
      {-3.0f, false, 0, 0, 100},    // before the start: the first frame
      {2.6f, false, 0x20000, 2, 102},  // the entity's skin number picks the frame
      {2.6f, false, 0x20000, -5, 100},
  };
  for (const auto& c : cases) {
    backEnd.refdef.floatTime = c.time;
    bundle.oneShotAnimMap = c.oneShot;
    ent.entity.renderFlags = c.skinFlag;
    ent.entity.skinNumber = c.skin;
    // Forgetting the cached texture forces a real BindTexture; otherwise two cases in a row that
    // expect 100 would record nothing for the second.
    glState.currentTextures[0] = 0;
    fakegl::ClearCalls();
    R_BindAnimatedImage(&bundle);
    EXPECT_EQ(fakegl::Count(fakegl::Call("BindTexture", GL_TEXTURE_2D, c.texnum)), 1) << c.time << " " << c.skin;
  }
  // A lightmap bundle shows white in full bright and with the goggles on.
  bundle.isLightmap = true;
  // The entity's skin number is still -5, which picks 100, so 103 can come only from the white
  // image.
  tr.whiteImage = &images[3];
  backEnd.refdef.gogglesActive = 1;
  glState.currentTextures[0] = 0;
  fakegl::ClearCalls();
  R_BindAnimatedImage(&bundle);
  EXPECT_EQ(fakegl::Count(fakegl::Call("BindTexture", GL_TEXTURE_2D, 103u)), 1);
  backEnd.refdef.gogglesActive = 0;
  tr.whiteImage = nullptr;
}

TEST_F(Tessellator, TheLightmapViewDrawsOnlyLightmapStagesAsTheyAre) {
  sh.numStages = 3;
  stageRecords[1].bundle[0].isLightmap = true;
  // A blend that would normally multiply the lightmap into the scene. The view must replace it
  // with ONE, ZERO, so the lightmap overwrites what lies below.
  stageRecords[1].stateBits = GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO;
  stageRecords[2].stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE;
  Cvar_Set("r_lightmap", "1");
  Draw();
  Cvar_Set("r_lightmap", "0");
  // The two draws are stage 0, although it carries no lightmap flag, and the lightmap stage 1.
  EXPECT_EQ(fakegl::Count("DrawElements"), 2) << "the third stage, no lightmap, is skipped";
  EXPECT_GE(fakegl::Find(fakegl::Call("BlendFunc", GL_ONE, GL_ZERO)), 0);
  EXPECT_EQ(fakegl::Count(fakegl::Call("BlendFunc", GL_DST_COLOR, GL_ZERO)), 0);
}

TEST_F(Tessellator, TheStyleDebugViewBlackensStyleZeroAndSkipsOthers) {
  sh.numStages = 3;
  // With style 2 chosen, stage 0 is drawn with ZERO, ZERO, which leaves black whatever was there;
  // style 2 is then added on top with ONE, ONE, and style 3 is left out.
  const byte styles[3] = {0, 2, 3};
  for (int i = 0; i < 3; i++) {
    stageRecords[i].bundle[0].isLightmap = true;
    stageRecords[i].lightStyle = styles[i];
    stageRecords[i].stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE;
  }
  Cvar_Set("r_debugStyle", "2");
  Draw();
  // Style 0 is a real style, so the view is switched off with -1.
  Cvar_Set("r_debugStyle", "-1");
  EXPECT_EQ(fakegl::Count("DrawElements"), 2);
  const int black = fakegl::Find(fakegl::Call("BlendFunc", GL_ZERO, GL_ZERO));
  ASSERT_GE(black, 0);
  EXPECT_GT(fakegl::Find(fakegl::Call("BlendFunc", GL_ONE, GL_ONE)), black);
  EXPECT_EQ(fakegl::Count(fakegl::Call("BindTexture", GL_TEXTURE_2D, 102u)), 0) << "style 3 is not drawn";
}

TEST_F(Tessellator, EntityFlagsForceAlphaFadeAndEntityColour) {
  trRefEntity_t ent = {};
  const byte color[4] = {10, 20, 30, 40};
  std::memcpy(ent.entity.color, color, 4);
  backEnd.currentEntity = &ent;
  ent.entity.renderFlags = REFFX_ALPHA_FADE | 0x2000;
  Draw();
  // The stage asks for CGEN_IDENTITY, so finding 10, 20, 30, 40 proves the flags overrule the
  // stage.
  for (int k = 0; k < 4; k++) EXPECT_EQ(tess.stageColors[2][k], color[k]);
  EXPECT_GE(fakegl::Find(fakegl::Call("BlendFunc", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)), 0);

  ent.entity.renderFlags = 0;
  Draw();
  // With the flags gone the same stage gives its own colour again, so the override was not kept in
  // the shader.
  EXPECT_EQ(tess.stageColors[2][0], 255);
  // The entity is local to the test, so the global pointer must leave it before it goes out of
  // scope.
  backEnd.currentEntity = &tr.worldEntity;
}

// Adds a world with two like fogs, of which number 1 is the global one, so a difference in drawing
// can come only from the fog's index. The array has three entries because index 0 means no fog.
class FoggedTessellator : public Tessellator {
 protected:
  void SetUp() override {
    Tessellator::SetUp();
    world.numFogs = 2;
    world.fogs = fogs;
    world.globalFogIndex = 1;
    fogs[1].opaqueDistance = 100;
    VectorSet(fogs[1].color, 0.5f, 0.25f, 0);
    // In memory on a little-endian machine the bytes are 143, 64, 0, 255. The red differs from
    // what 0.5 would give, so the fog pass's colours show that they come from here.
    fogs[1].packedColor = 0xff00408fu;
    fogs[1].texCoordScale = 0.01f;
    fogs[2] = fogs[1];
    tr.world = &world;
    tr.worldLoaded = qtrue;
    tr.fogImage = &images[3];
    // Zero leaves ranged fog off; RangedFogIsLinear sets it for each of its cases.
    tr.rangedFogValue = 0;
    sh.fogPass = 1;
  }
  world_t world = {};
  worldFog_t fogs[3] = {};
};

TEST_F(FoggedTessellator, TheGlobalFogIsGLFogOtherwiseAFogPassIsDrawn) {
  // At setting 2 the global fog costs no extra draw, while a batch in fog 2 gets GL fog and a pass
  // besides. Setting 1 uses the pass alone, and setting 0 or fog number 0 draws just the stage.
  const struct {
    const char* drawfog;
    int fogNum;
    bool glFog;
    int draws;
  } cases[] = {{"2", 1, true, 1}, {"1", 1, false, 2}, {"2", 2, true, 2}, {"0", 1, false, 1}, {"2", 0, false, 1}};
  for (const auto& c : cases) {
    Cvar_Set("r_drawfog", c.drawfog);
    Draw(1, c.fogNum);
    EXPECT_EQ(fakegl::Count(fakegl::Call("Enable", GL_FOG)), c.glFog ? 1 : 0) << c.drawfog << c.fogNum;
    // Each Enable needs its Disable, or the GL fog would spill over into the next batch.
    EXPECT_EQ(fakegl::Count(fakegl::Call("Disable", GL_FOG)), c.glFog ? 1 : 0) << c.drawfog << c.fogNum;
    EXPECT_EQ(fakegl::Count("DrawElements"), c.draws) << c.drawfog << c.fogNum;
    if (c.glFog) {
      // The density is scaled by the fog's opaque distance: here 2.3539888 / 100, about 0.0235.
      EXPECT_GE(fakegl::Find(fakegl::Call("Fogf", GL_FOG_DENSITY, 2.3539888f / 100)), 0);
    }
  }
  // The fog pass draws the fog image with the depth test "equal" for shaders of low sorts.
  Cvar_Set("r_drawfog", "1");
  Draw(1, 1);
  const int bind = fakegl::Find(fakegl::Call("BindTexture", GL_TEXTURE_2D, 103u));
  ASSERT_GE(bind, 0);
  // With an equal depth test the fog lands on the surface the stage has just drawn and not on what
  // lies in front of it or behind.
  EXPECT_GT(fakegl::Find(fakegl::Call("DepthFunc", GL_EQUAL)), bind);
  for (int k = 0; k < 4; k++) EXPECT_EQ(tess.stageColors[0][k], reinterpret_cast<const byte*>(&fogs[1].packedColor)[k]);
  // Back to GL fog, which RangedFogIsLinear needs and does not set for itself.
  Cvar_Set("r_drawfog", "2");
}

TEST_F(FoggedTessellator, RangedFogIsLinear) {
  tr.farClipDistance = 4000;
  // A positive value asks for that much range before the far clip at 4000: 500 fits, so the start
  // stays at the opaque distance of 100; 3950 pulls it to 50; 3999 would give 1 and is held at 16.
  // A negative value is the start itself, with the end at 100: -50 starts at 50, and -300 is held
  // at 99.
  const struct {
    float ranged, start, end;
  } cases[] = {{500, 100, 4000}, {3950, 50, 4000}, {3999, 16, 4000}, {-50, 50, 100}, {-300, 99, 100}};
  for (const auto& c : cases) {
    tr.rangedFogValue = c.ranged;
    Draw(1, 1);
    EXPECT_GE(fakegl::Find(fakegl::Call("Fogi", GL_FOG_MODE, GL_LINEAR)), 0) << c.ranged;
    EXPECT_GE(fakegl::Find(fakegl::Call("Fogf", GL_FOG_START, c.start)), 0) << c.ranged;
    EXPECT_GE(fakegl::Find(fakegl::Call("Fogf", GL_FOG_END, c.end)), 0) << c.ranged;
  }
}

TEST_F(FoggedTessellator, FogDimsABlendedStageByWhatTheFogLetsThrough) {
  Cvar_Set("r_drawfog", "1");
  stageRecords[0].rgbGen = CGEN_CONST;
  stageRecords[0].alphaGen = AGEN_CONST;
  const byte konst[4] = {200, 100, 50, 250};
  std::memcpy(stageRecords[0].constColor, konst, 4);
  backEnd.orient.modelMatrix[2] = -1;  // fog depth grows with x
  backEnd.orient.modelMatrix[15] = 1;
  // fogAdjust selects the channels to dim: 1 colour, 2 colour and alpha, 3 alpha, 0 none.
  const struct {
    int adjust;
    bool rgb, alpha;
  } cases[] = {{1, true, false}, {2, true, true}, {3, false, true}, {0, false, false}};
  for (const auto& c : cases) {
    stageRecords[0].fogAdjust = c.adjust;
    Batch(3, 1);
    // Twelve vertexes from x = 0 to 440 reach from clear view to far past the opaque distance of
    // 100.
    for (int v = 0; v < tess.numVertexes; v++) tess.xyz[v][0] = 40.0f * v;
    float st[SHADER_MAX_VERTEXES][2];
    // Computed while the batch is still open, because RB_EndSurface empties it.
    RB_CalcFogTexCoords(st);
    const int last = tess.numVertexes - 1;
    // Guards the comparison below: with no fog at the vertexes, dimmed and undimmed colours would
    // be the same.
    ASSERT_GT(R_FogFactor(st[last][0], st[last][1]), 0.5f) << "the far vertexes are deep in the fog";
    // The fog pass overwrites the stage colours, so the stage is drawn alone.
    sh.fogPass = 0;
    RB_EndSurface();
    sh.fogPass = 1;
    for (int v = 0; v < 12; v++) {
      const float f = 1.0f - R_FogFactor(st[v][0], st[v][1]);
      for (int k = 0; k < 4; k++) {
        const bool dimmed = k < 3 ? c.rgb : c.alpha;
        // The product is cut, not rounded: alpha 250 with a quarter let through is 62.5 and must
        // give 62.
        const int want = dimmed ? static_cast<int>(konst[k] * f) : konst[k];
        EXPECT_EQ(tess.stageColors[v][k], want) << c.adjust << " " << v << " " << k;
      }
    }
  }
  Cvar_Set("r_drawfog", "2");
}

}  // namespace
