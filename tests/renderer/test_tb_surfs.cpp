// One view's sorted surfaces on the recording fake GL: batches, entity depth ranges, the glow
// pass's filter and the distortion entities drawn last.
#include <vector>

#include "tests/renderer/test_tr_fixture.h"

namespace {

using fakegl::Call;

// Surfaces are tagged with a number; drawing one records it and adds a triangle to the batch.
struct TaggedSurface {
  // Must stay the first member: the draw list holds a pointer to it, and DrawTagged casts that
  // pointer back to the whole struct.
  surfaceType_t type = SF_POLY;
  int tag = 0;
};
// Outside the fixture because rb_surfaceTable holds plain function pointers, which cannot reach a
// test object. SetUp empties it for each test.
std::vector<int> drawn;

// Only the counts grow and no vertex data is written. That is enough for the batch to count as
// non-empty and end in a DrawElements on the fake GL.
void DrawTagged(void* surface) {
  drawn.push_back(static_cast<TaggedSurface*>(surface)->tag);
  tess.numIndexes += 3;
  tess.numVertexes += 3;
}

// Packs the sort key from its fields without masking them, so a value too large for its field
// would spill into the next one. The shader index is the place in tr.sortedShaders, which for this
// fixture is 1 to 3.
uint32_t Sort(int shaderIndex, int entity, int fog = 0) {
  return (static_cast<uint32_t>(shaderIndex) << QSORT_SHADERNUM_SHIFT) |
         (static_cast<uint32_t>(entity) << QSORT_ENTITYNUM_SHIFT) |
         (static_cast<uint32_t>(fog) << QSORT_FOGNUM_SHIFT);
}

class DrawSurfs : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    drawn.clear();
    // The table is global, so TearDown puts the real function back for later tests.
    saved = rb_surfaceTable[SF_POLY];
    rb_surfaceTable[SF_POLY] = DrawTagged;
    for (int i = 0; i < 3; i++) {
      shaders[i] = staged.shader;  // a batch ended is a batch drawn
      // shaders[0] to shaders[2] take the sorted places 1 to 3, so Sort(3, ...) means shaders[2],
      // the glowing one.
      shaders[i].sortedIndex = i + 1;
      tr.sortedShaders[i + 1] = &shaders[i];
    }
    shaders[2].hasGlow = true;
    // Sized once and never grown, because Add hands out pointers into it.
    surfaces.assign(200, TaggedSurface{});
    for (int i = 0; i < 200; i++) surfaces[i].tag = i;
    tr.viewParms.viewportWidth = 640;
    tr.viewParms.viewportHeight = 480;
    tr.refdef.entities = backEndData->entities;  // one scene: the frame's first entity
  }
  void TearDown() override {
    rb_surfaceTable[SF_POLY] = saved;
    RendererTest::TearDown();
  }
  // The nth surface added carries tag n, so the numbers in drawn read directly as the order of
  // adding.
  void Add(uint32_t sort) {
    drawSurf_t& ds = backEndData->drawSurfs[count];
    ds.sort = sort;
    ds.surface = &surfaces[count].type;
    count++;
  }
  // Neither count nor drawn is reset here. A second Draw sends the same list again, and its tags
  // are appended unless the test clears drawn.
  void Draw() {
    fakegl::ClearCalls();
    // This only queues the list. The surfaces are drawn when Flush runs the queue.
    R_AddDrawSurfCmd(backEndData->drawSurfs, count);
    Flush();
  }

  void (*saved)(void*) = nullptr;
  StagedShader staged;
  shader_t shaders[3];
  std::vector<TaggedSurface> surfaces;
  int count = 0;
};

TEST_F(DrawSurfs, BatchesBreakOnShaderFogAndUnmergeableEntities) {
  Add(Sort(1, REFENTITYNUM_WORLD));
  Add(Sort(1, REFENTITYNUM_WORLD));  // same key: same batch
  Add(Sort(1, REFENTITYNUM_WORLD, 1));  // fog changes
  Add(Sort(2, 5, 1));                   // shader changes
  Add(Sort(2, 6, 1));                   // entity changes, shader not mergeable
  Add(Sort(3, 6, 1));                   // shader changes
  // The flag is read while drawing, so setting it after some surfaces were added still affects
  // them all.
  shaders[2].entityMergable = true;
  Add(Sort(3, 7, 1));                   // entity changes, shader mergeable: same batch
  Draw();
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // The batches are {0, 1}, {2}, {3}, {4} and {5, 6}.
  EXPECT_EQ(fakegl::Count("DrawElements"), 5);
  EXPECT_EQ(backEnd.pc.c_surfaces, 7);
}

TEST_F(DrawSurfs, EntityDepthRangesAndTheWorldsAfterwards) {
  backEndData->entities[3].entity.renderFlags = REFFX_DEPTH_HACK;
  backEndData->entities[4].entity.renderFlags = REFFX_SHORT_DEPTH;
  Add(Sort(1, 3));
  Add(Sort(1, 4));
  Add(Sort(1, REFENTITYNUM_WORLD));
  Draw();
  int hack = fakegl::Find(Call("DepthRange", 0.0, 0.0));
  int shortRange = fakegl::Find(Call("DepthRange", 0.0, 0.3));
  int full = fakegl::Find(Call("DepthRange", 0.0, 1.0));
  ASSERT_GE(hack, 0);
  EXPECT_GT(shortRange, hack);
  EXPECT_GT(full, shortRange);
  // One change for each of the three surfaces. The world's brings back the full range, so nothing
  // later is drawn with an entity's range.
  EXPECT_EQ(fakegl::Count("DepthRange"), 3);
}

TEST_F(DrawSurfs, TheGlowPassDrawsOnlyGlowingShadersAndKeepsDepth) {
  Add(Sort(1, REFENTITYNUM_WORLD));
  Add(Sort(3, REFENTITYNUM_WORLD));
  Add(Sort(2, REFENTITYNUM_WORLD));
  // The flag is global. It is turned off right after drawing, so the second Draw below is an
  // ordinary pass over the same list.
  g_bRenderGlowingObjects = true;
  Draw();
  g_bRenderGlowingObjects = false;
  EXPECT_EQ(drawn, std::vector<int>{1});
  EXPECT_EQ(fakegl::Count("Clear"), 0);

  drawn.clear();
  Draw();
  // The keys were added in the order 1, 3, 2 and are drawn that way: the list is taken as it
  // comes, not sorted again.
  EXPECT_EQ(drawn, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fakegl::Count(Call("Clear", GL_DEPTH_BUFFER_BIT)), 1);
}

TEST_F(DrawSurfs, DistortionEntitiesAreDrawnLastNewestFirstUpTo128) {
  for (int e = 0; e < 130; e++) {
    backEndData->entities[e].entity.renderFlags = REFFX_DISTORTION;
    Add(Sort(1, e));
  }
  Draw();
  ASSERT_EQ(drawn.size(), 130u);
  // Only 128 entities can be held back. The last two, 128 and 129, find no room and are drawn at
  // once with the ordinary surfaces. The held ones follow from 127 down to 0.
  EXPECT_EQ(drawn[0], 128);
  EXPECT_EQ(drawn[1], 129);
  for (int i = 0; i < 128; i++) EXPECT_EQ(drawn[2 + i], 127 - i) << i;
}

TEST_F(DrawSurfs, ADistortionCopyStaysInsideTheWindow) {
  image_t screen{};
  screen.glTexture = 4000;
  tr.screenImage = &screen;
  tr.refdef.fovX = tr.refdef.fovY = 90;
  VectorSet(tr.refdef.viewAxis[0], 1, 0, 0);
  VectorSet(tr.refdef.viewAxis[1], 0, 1, 0);
  VectorSet(tr.refdef.viewAxis[2], 0, 0, 1);
  trRefEntity_t& ent = backEndData->entities[0];
  ent.entity.renderFlags = REFFX_DISTORTION;
  // Straight ahead of the view, so it projects to the middle of the window, 320, 240.
  VectorSet(ent.entity.origin, 100, 0, 0);
  // In turn: a size larger than the window, a negative one that must copy nothing, and an ordinary
  // one.
  for (float radius : {100000.0f, -5.0f, 64.0f}) {
    ent.entity.radius = radius;
    // Starts the list again, so each round draws exactly one surface.
    count = 0;
    Add(Sort(1, 0));
    Draw();
    if (radius < 0) {
      EXPECT_EQ(fakegl::Count("CopyTexImage2D"), 0);
    } else {
      int size = radius > 480 ? 480 : static_cast<int>(radius);
      // Radius 64 gives a 64 pixel square at 288, 208. Radius 100000 is cut to the window's
      // height, 480, which puts the square at 80, 0.
      int x = 640 - 320 - size / 2;
      int y = 480 - 240 - size / 2;
      EXPECT_GE(fakegl::Find(Call("CopyTexImage2D", GL_TEXTURE_2D, 0, GL_RGB16, x < 0 ? 0 : x,
                                  y < 0 ? 0 : y, size, size, 0)),
                0)
          << radius;
    }
  }
  // The image is a local, so the pointer must go before TearDown runs.
  tr.screenImage = nullptr;
}

}  // namespace
