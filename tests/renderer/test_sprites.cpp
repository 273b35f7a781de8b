// Surface sprites and the quick-sprite batcher on the recording fake GL, with the quads of
// every draw copied out of the client arrays: flush and fog rules, which triangles grow
// sprites, placement that stays put from frame to frame, fading, weather and effect kinds.
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/backend/tb_quicksprite.h"
#include "renderer/backend/tb_sprites.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_weather.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// Corners run round the outline: 0 and 3 are the foot, 1 and 2 the top, so p[1] - p[0] is an
// upright edge. The wind tests measure the lean along that edge. colour is taken from the first
// corner alone.
struct Quad {
  std::array<std::array<float, 3>, 4> p;
  std::array<byte, 4> colour;
  // The blade's foot (between its bottom corners) and the top's middle.
  std::array<float, 3> Base() const { return Mid(p[0], p[3]); }
  std::array<float, 3> Top() const { return Mid(p[1], p[2]); }
  static std::array<float, 3> Mid(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
  }
  // Compares the floats exactly, with no tolerance. The placement test relies on this to show that
  // a sprite did not move at all between frames.
  bool operator==(const Quad&) const = default;
};

// One DrawArrays call as it stood when it was issued. The quads are copies, because the batcher
// fills the same arrays again for its next flush.
struct Draw {
  bool colours;  // the colour array was on: a sprite draw, not a fog pass
  uint32_t state;
  std::array<byte, 4> colour;  // the current colour, for a fog pass
  std::vector<Quad> quads;
};

// What the client arrays point at, so each DrawArrays can be copied out.
struct ArrayCapture {
  // The table underneath the hooks. Each hook passes its call on to it, so the call log that
  // fakegl::Count and fakegl::Find read stays complete.
  glDispatch_t fake;
  const void* vertexes = nullptr;
  const void* colours = nullptr;
  bool colourArray = false;
  std::array<byte, 4> current{};
  std::vector<Draw> draws;
};
// A global because the GL entries are plain function pointers: the lambdas put into them cannot
// capture anything, so the state they share has to live outside.
ArrayCapture capture;

// Starts a fresh capture and returns a table with six entries hooked. It has no effect until the
// caller passes it to R_SetGLDispatch. Calling it again drops the recorded draws and the
// remembered array pointers.
glDispatch_t CaptureTable() {
  capture = ArrayCapture{};
  capture.fake = MesaLikeTable();
  glDispatch_t t = capture.fake;
  t.VertexPointer = [](GLint size, GLenum type, GLsizei stride, const GLvoid* ptr) {
    capture.vertexes = ptr;
    capture.fake.VertexPointer(size, type, stride, ptr);
  };
  t.ColorPointer = [](GLint size, GLenum type, GLsizei stride, const GLvoid* ptr) {
    capture.colours = ptr;
    capture.fake.ColorPointer(size, type, stride, ptr);
  };
  t.EnableClientState = [](GLenum cap) {
    // The colour array's switch is what tells a sprite draw from a fog pass later on, so both this
    // hook and the one for disabling must keep it up to date.
    if (cap == GL_COLOR_ARRAY) capture.colourArray = true;
    capture.fake.EnableClientState(cap);
  };
  t.DisableClientState = [](GLenum cap) {
    if (cap == GL_COLOR_ARRAY) capture.colourArray = false;
    capture.fake.DisableClientState(cap);
  };
  t.Color4ubv = [](const GLubyte* v) {
    std::memcpy(capture.current.data(), v, 4);
    capture.fake.Color4ubv(v);
  };
  t.DrawArrays = [](GLenum mode, GLint first, GLsizei count) {
    capture.fake.DrawArrays(mode, first, count);
    // The state bits and the current colour are read at the moment of the draw; by the time a test
    // looks, the batcher may have changed both.
    Draw d{capture.colourArray, glState.glStateBits, capture.current, {}};
    // The stride passed to the pointer calls is not used here: positions are read as 4 floats a
    // vertex and colours as 4 bytes. For the second quad (q = 4), corner 1 starts at float (4 + 1)
    // * 4 = 20. If the batcher's layout changes, this must follow.
    const float* v = static_cast<const float*>(capture.vertexes);
    const byte* c = static_cast<const byte*>(capture.colours);
    // Steps by whole quads, so vertexes left over at the end that do not make four are dropped.
    for (int q = first; q + 4 <= first + count; q += 4) {
      Quad quad{};
      for (int k = 0; k < 4; k++) {
        for (int j = 0; j < 3; j++) quad.p[k][j] = v[(q + k) * 4 + j];
      }
      // Read for a fog pass as well, so a colour pointer has to be set before the first draw. In a
      // fog pass these bytes mean nothing; Draw::colour holds the colour in force.
      std::memcpy(quad.colour.data(), c + q * 4, 4);
      d.quads.push_back(quad);
    }
    capture.draws.push_back(std::move(d));
  };
  return t;
}

// The quads of the sprite draws, fog passes left out.
std::vector<Quad> SpriteQuads() {
  // Joined in draw order, so quad i of one frame can be compared with quad i of another even when
  // a flush falls between them.
  std::vector<Quad> all;
  for (const Draw& d : capture.draws) {
    if (d.colours) all.insert(all.end(), d.quads.begin(), d.quads.end());
  }
  return all;
}

int FogPasses() {
  int n = 0;
  for (const Draw& d : capture.draws) n += !d.colours;
  return n;
}

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// Sets up a shader of two stages, a plain base and one that carries the sprite definition. The
// tests write a floor into tess by hand, then call the sprite code directly through Sprites or
// Settled.
class SurfaceSprites : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    // Installed after Start, so that the capturing table is the one in use while the sprites are
    // drawn.
    R_SetGLDispatch(CaptureTable());
    // The sprite state and the wind are globals that outlive a test. Without the reset, the scene
    // time, gusts and field of view of one test would carry into the next.
    ssState = SurfaceSpriteState{};
    WE_ResetWind();
    backEnd.projection2D = qfalse;
    backEnd.currentEntity = &tr.worldEntity;
    // Lies between 50 and 135, so it becomes the standard field of view and the fade distances
    // apply unscaled.
    backEnd.refdef.fovX = 90;
    View(0, 0, 64);
    sprite = surfaceSprite_t{};
    // The default is a 16 by 32 blade, about one per 32 by 32 cell. Fading starts at 2000 units,
    // far beyond the small floors most tests use, so a test that wants fading sets its own
    // distances.
    sprite.surfSpriteType = SURFSPRITE_VERTICAL;
    sprite.width = 16;
    sprite.height = 32;
    sprite.density = 32;
    sprite.fadeDist = 2000;
    sprite.fadeMax = 3000;
    sprite.fxDuration = 1000;
    sprite.fxAlphaStart = 1;
    image.glTexture = 55;
    for (shaderStage_t* s : {&base, &spriteStage}) {
      s->active = true;
      s->bundle[0].image[0] = &image;
      s->stateBits = GLS_DEPTHMASK_TRUE;
    }
    // This pointer is the only difference between the two stages, and it is what makes the second
    // one a sprite stage.
    spriteStage.surfaceSprite = &sprite;
    sh.numStages = 2;
    sh.stages[0] = &base;
    sh.stages[1] = &spriteStage;
    sh.fogPass = 1;
    sh.sort = 3;
  }
  void TearDown() override {
    // Some tests point tr.world at a world_t on their own stack. It is gone by now, so the pointer
    // must be cleared before the base class shuts the renderer down.
    tr.world = nullptr;
    RendererTest::TearDown();
  }

  // Moves the eye only. The axes stay fixed: looking along +x, with +y to the left and +z up.
  static void View(float x, float y, float z) {
    orientationr_t& o = backEnd.viewParms.orient;
    VectorSet(o.origin, x, y, z);
    VectorSet(o.axis[0], 1, 0, 0);
    VectorSet(o.axis[1], 0, 1, 0);
    VectorSet(o.axis[2], 0, 0, 1);
  }

  // A square of side size from (x, y) at height z as two triangles, every normal (0, 0, nz).
  void Square(float x, float y, float size, float z = 0, float nz = 1, int fogNum = 0) {
    // The corners go anticlockwise seen from above, and the two triangles share the diagonal from
    // corner 0 to corner 2.
    const float corners[4][2] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    Triangles(corners, order, 6, z, nz, fogNum);
  }
  // Writes a batch straight into tess, without going through a surface. xy must hold a point for
  // each index used, since the vertex count is taken as the highest index plus one: indexes 0, 1,
  // 2, 0, 2, 3 give 4 vertexes.
  void Triangles(const float (*xy)[2], const uint32_t* order, int indexes, float z, float nz, int fogNum) {
    // Comes before the arrays are filled, and the counts are set last, so that opening the batch
    // cannot undo them.
    RB_BeginSurface(&sh, fogNum);
    int vertexes = 0;
    for (int i = 0; i < indexes; i++) {
      tess.indexes[i] = order[i];
      vertexes = std::max(vertexes, static_cast<int>(order[i]) + 1);
    }
    for (int v = 0; v < vertexes; v++) {
      VectorSet(tess.xyz[v], xy[v][0], xy[v][1], z);
      VectorSet(tess.normal[v], 0, 0, nz);
      // The same colour and fog coordinate at each vertex means that interpolation returns them
      // unchanged wherever a sprite lands. The fade test looks for 200 and the fog test for 0.25.
      std::memset(tess.vertexColors[v], 200, 4);
      tess.stageTexCoords[0][v][0] = tess.stageTexCoords[0][v][1] = 0.25f;
    }
    tess.numIndexes = indexes;
    tess.numVertexes = vertexes;
  }
  // The sprites of the batch at scene time ms.
  std::vector<Quad> Sprites(int ms) {
    // Both copies of the scene time are set together, and the earlier draws are cleared, so the
    // result holds this call's quads alone. The batch in tess is left as it is and can be drawn
    // again.
    backEnd.refdef.time = tr.refdef.time = ms;
    capture.draws.clear();
    fakegl::ClearCalls();
    RB_DrawSurfaceSprites(&spriteStage, &tess);
    return SpriteQuads();
  }
  // Two frames, so that the right vectors follow the view of the first.
  std::vector<Quad> Settled(int ms) {
    // The quads of the first frame are thrown away when the second call clears the capture. Its
    // time is 1 ms earlier, so the second call counts as a new scene time.
    Sprites(ms - 1);
    return Sprites(ms);
  }

  surfaceSprite_t sprite{};
  image_t image{};
  shaderStage_t base{}, spriteStage{};
  shader_t sh{};
};

TEST_F(SurfaceSprites, TheBatcherDrawsTwoHundredFiftyQuadsPerFlushAndRestoresCulling) {
  textureBundle_t bundle{};
  bundle.image[0] = &image;
  // Four floats a corner. The 9s fill the fourth float, which the capture skips; the other values
  // differ, so a mixed-up corner would show.
  const float corners[16] = {1, 2, 3, 9, 4, 5, 6, 9, 7, 8, 9, 9, 10, 11, 12, 9};
  const byte colour[4] = {10, 20, 30, 40};
  for (int cull : {1, 0}) {
    fakegl::SetInteger(GL_CULL_FACE, cull);
    capture.draws.clear();
    fakegl::ClearCalls();
    backEnd.pc = backEndCounters_t{};
    SQuickSprite.StartGroup(&bundle, GLS_DEPTHMASK_TRUE);
    // The culling state has to be asked for before it is switched off, or EndGroup could not know
    // whether to switch it back on.
    EXPECT_EQ(fakegl::Find("Disable(2884)"), fakegl::Find("GetIntegerv(2884)") + 1);
    for (int i = 0; i < 250; i++) SQuickSprite.Add(corners, colour);
    // A full batch is not drawn by the quad that fills it but by the next one, so exactly 250
    // quads leave nothing drawn yet.
    EXPECT_TRUE(capture.draws.empty());
    SQuickSprite.Add(corners, colour);
    ASSERT_EQ(capture.draws.size(), 1u) << "the 251st quad draws the 250 first";
    EXPECT_EQ(capture.draws[0].quads.size(), 250u);
    EXPECT_EQ(capture.draws[0].quads[249].p[3], (std::array<float, 3>{10, 11, 12}));
    EXPECT_EQ(capture.draws[0].quads[249].colour, (std::array<byte, 4>{10, 20, 30, 40}));
    SQuickSprite.EndGroup();
    ASSERT_EQ(capture.draws.size(), 2u);
    EXPECT_EQ(capture.draws[1].quads.size(), 1u);
    // 250 quads of 4 vertexes make 1000. Mode 7 is GL_QUADS, so no index list is needed.
    EXPECT_EQ(fakegl::Count("DrawArrays(7, 0, 1000)"), 1);
    EXPECT_EQ(fakegl::Count("LockArraysEXT(0, 1000)"), 1);
    EXPECT_EQ(fakegl::Count("UnlockArraysEXT"), 2);
    // 251 quads of 4 vertexes make 1004 over the two flushes. The index counter goes up by the
    // same amount although no indexes are sent.
    EXPECT_EQ(backEnd.pc.c_vertexes, 1004);
    EXPECT_EQ(backEnd.pc.c_totalIndexes, 1004);
    EXPECT_EQ(capture.current, (std::array<byte, 4>{255, 255, 255, 255}));
    EXPECT_EQ(fakegl::Count("Enable(2884)"), cull) << "culling comes back only when it was on";
  }

  // Without compiled vertex arrays the quads still draw; an empty group draws nothing.
  glDispatch_t table = CaptureTable();
  // Stands for a driver without the extension: the batcher must test both pointers before it calls
  // them. The altered copy has to be installed again to take effect.
  table.LockArraysEXT = nullptr;
  table.UnlockArraysEXT = nullptr;
  R_SetGLDispatch(table);
  SQuickSprite.StartGroup(&bundle, 0);
  SQuickSprite.EndGroup();
  EXPECT_TRUE(capture.draws.empty());
  SQuickSprite.StartGroup(&bundle, 0);
  SQuickSprite.Add(corners, colour);
  SQuickSprite.EndGroup();
  EXPECT_EQ(capture.draws.size(), 1u);
}

TEST_F(SurfaceSprites, TheLastQuadAndTheWorldsGlobalFogDecideAFlushesFogPass) {
  // Four fogs exist in memory but numFogs is 3, and fog 2 is the global one. The world lives on
  // the stack; TearDown clears the pointer to it.
  worldFog_t fogs[4] = {};
  for (worldFog_t& f : fogs) f.packedColor = 0x80402010;
  world_t world{};
  world.fogs = fogs;
  world.numFogs = 3;
  world.globalFogIndex = 2;
  tr.world = &world;
  textureBundle_t bundle{};
  const float corners[16] = {};
  const byte colour[4] = {1, 2, 3, 4};
  const float fogCoord[2] = {0.5f, 0.5f};
  // lastQuadFogged says whether the second of two quads brings fog coordinates. The first one does
  // in each case, so {1, false, "1", 0} shows that an unfogged last quad cancels the pass for the
  // whole flush.
  const struct {
    int groupFog;
    bool lastQuadFogged;
    const char* drawfog;
    int fogPasses;
  } cases[] = {
      {1, true, "1", 1},  {1, false, "1", 0},   // the last quad decides
      {2, true, "1", 1},  {2, true, "2", 0},    // GL's own fog stands in for the global fog
      {1, true, "2", 1},  {-1, true, "1", 1},   // the group keeps the fog it last started with
      {9, true, "1", 0},                        // a fog the world does not have
  };
  for (const auto& c : cases) {
    Cvar_Set("r_drawfog", c.drawfog);
    capture.draws.clear();
    // The marker -1 first opens and closes an empty group with fog 1. The real group is then
    // started with -1, which leaves the recorded 1 in place, so a fog pass is still drawn.
    if (c.groupFog == -1) {
      SQuickSprite.StartGroup(&bundle, 0, 1);  // leaves fog number 1 recorded
      SQuickSprite.EndGroup();
    }
    SQuickSprite.StartGroup(&bundle, 0, c.groupFog);
    SQuickSprite.Add(corners, colour, fogCoord);
    SQuickSprite.Add(corners, colour, c.lastQuadFogged ? fogCoord : nullptr);
    SQuickSprite.EndGroup();
    EXPECT_EQ(FogPasses(), c.fogPasses) << c.groupFog << " " << c.lastQuadFogged << " " << c.drawfog;
    // The fog pass comes after the sprites of the same flush and draws both quads over again,
    // which is why it is the last draw captured.
    if (FogPasses()) {
      const Draw& fog = capture.draws.back();
      EXPECT_EQ(fog.state, 0x20065u);
      EXPECT_EQ(fog.quads.size(), 2u);
      // The packed colour 0x80402010 lies in memory with its lowest byte first, so red is 0x10 and
      // alpha is 0x80.
      EXPECT_EQ(fog.colour, (std::array<byte, 4>{0x10, 0x20, 0x40, 0x80}));
    }
  }
}

TEST_F(SurfaceSprites, AStageWithNothingToDrawStillOpensAndClosesAGroup) {
  // Three ways to draw nothing: no sprite kind, a kind number the code does not draw, and a batch
  // too short for one triangle.
  const struct {
    int kind;
    int indexes;
  } cases[] = {{SURFSPRITE_NONE, 6}, {6, 6}, {SURFSPRITE_VERTICAL, 2}};
  for (const auto& c : cases) {
    sprite.surfSpriteType = c.kind;
    Square(-64, -64, 128);
    // Overrides the 6 indexes that Square has just written, so it must follow that call.
    tess.numIndexes = c.indexes;
    fakegl::SetInteger(GL_CULL_FACE, 1);
    // The scene time is 100 in all three cases, so the tally of surfaces is not started over
    // between them and must rise by one each time.
    const int before = ssState.sssurfaces;
    EXPECT_TRUE(Sprites(100).empty()) << c.kind;
    // One Disable and one Enable mean that culling is left as it was found, even though no quad
    // was added.
    EXPECT_EQ(fakegl::Count("Disable(2884)"), 1);
    EXPECT_EQ(fakegl::Count("Enable(2884)"), 1);
    EXPECT_EQ(capture.current, (std::array<byte, 4>{255, 255, 255, 255}));
    EXPECT_EQ(ssState.sssurfaces, before + 1);
  }
}

TEST_F(SurfaceSprites, FoggedBatchesFogTheirSpritesButNeverEffectSprites) {
  worldFog_t fogs[3] = {};
  world_t world{};
  world.fogs = fogs;
  world.numFogs = 2;
  // No fog is the global one here, so the r_drawfog setting cannot hand the fogging over to GL.
  world.globalFogIndex = -1;
  tr.world = &world;
  // The first two rows are fogged. Each later row changes one thing from the first: the effect
  // kind, fog number 0, a shader without a fog pass, or fog switched off.
  const struct {
    int kind;
    int fogNum;
    int fogPass;
    const char* drawfog;
    bool fogged;
  } cases[] = {
      {SURFSPRITE_VERTICAL, 1, 1, "1", true}, {SURFSPRITE_ORIENTED, 1, 1, "1", true},
      {SURFSPRITE_EFFECT, 1, 1, "1", false},  {SURFSPRITE_VERTICAL, 0, 1, "1", false},
      {SURFSPRITE_VERTICAL, 1, 0, "1", false}, {SURFSPRITE_VERTICAL, 1, 1, "0", false},
  };
  for (const auto& c : cases) {
    sprite.surfSpriteType = c.kind;
    sh.fogPass = c.fogPass;
    Cvar_Set("r_drawfog", c.drawfog);
    Square(-128, -128, 256, 0, 1, c.fogNum);
    // The sprites themselves must be drawn in each case; only the extra pass depends on the fog.
    EXPECT_FALSE(Settled(1000).empty());
    EXPECT_EQ(FogPasses() > 0, c.fogged) << c.kind << " fog " << c.fogNum << " pass " << c.fogPass;
    if (c.fogged) {
      EXPECT_FLOAT_EQ(SQuickSprite.mFogTextureCoords[0][0], 0.25f) << "the batch's fog coordinate at the sprite";
    }
  }
}

TEST_F(SurfaceSprites, OnlyTrianglesFacingTheRightWayGrowSprites) {
  // Seen from above it is 200 long and 0.01 deep, an area of 1 square unit. Its normal is given as
  // straight up, so only the area can rule it out.
  const float wall[3][2] = {{0, 0}, {100, 0.01f}, {200, 0}};  // its horizontal projection is a sliver
  const uint32_t tri[3] = {0, 1, 2};
  // The rows sit on both sides of each limit. A vertical sprite grows at a normal z of 0.5 but not
  // at 0.49; an oriented one marked as facing up grows at 1 but not at 0.98. Facing down needs a
  // negative z and turns the sprite over.
  const struct {
    int kind;
    int facing;
    float normalZ;
    bool isWall;
    int grows;  // 0 none, 1 standing up, -1 hanging down
  } cases[] = {
      {SURFSPRITE_VERTICAL, 0, 1, false, 1},     {SURFSPRITE_VERTICAL, 0, 0.5f, false, 1},
      {SURFSPRITE_VERTICAL, 0, 0.49f, false, 0}, {SURFSPRITE_VERTICAL, 0, 1, true, 0},
      {SURFSPRITE_VERTICAL, 0, -1, false, 0},    {SURFSPRITE_VERTICAL, SURFSPRITE_FACING_DOWN, -1, false, -1},
      {SURFSPRITE_VERTICAL, SURFSPRITE_FACING_DOWN, 1, false, 0},
      {SURFSPRITE_ORIENTED, 0, 0.6f, false, 1},  {SURFSPRITE_ORIENTED, SURFSPRITE_FACING_UP, 0.98f, false, 0},
      {SURFSPRITE_ORIENTED, SURFSPRITE_FACING_UP, 1, false, 1}, {SURFSPRITE_ORIENTED, 0, -1, false, 0},
      {SURFSPRITE_EFFECT, 0, 0.4f, false, 0},
  };
  for (const auto& c : cases) {
    sprite.surfSpriteType = c.kind;
    sprite.facing = c.facing;
    if (c.isWall) {
      Triangles(wall, tri, 3, 0, c.normalZ, 0);
    } else {
      Square(-128, -128, 256, 0, c.normalZ);
    }
    const std::vector<Quad> quads = Settled(1000);
    EXPECT_EQ(!quads.empty(), c.grows != 0) << "kind " << c.kind << " facing " << c.facing << " nz " << c.normalZ;
    if (c.kind == SURFSPRITE_VERTICAL && !quads.empty()) {
      // Exactly 32 up or 32 down, since there is neither variance nor wind here.
      for (const Quad& q : quads) EXPECT_EQ(q.Top()[2] - q.Base()[2], c.grows * sprite.height);
    }
  }
}

TEST_F(SurfaceSprites, PlacementStaysPutFromFrameToFrameAndAsTheViewMoves) {
  // A variance of 0.5 lets a sprite grow by up to half: widths from 16 to 24 and heights from 32
  // to 48, the ranges checked below.
  sprite.varianceWidth = sprite.varianceHeight = 0.5f;
  sprite.vertSkew = 0.2f;
  Square(-256, -256, 512);
  const std::vector<Quad> first = Settled(1000);
  ASSERT_GT(first.size(), 100u);
  // Exact equality shows that size, skew and place come from the position on the surface and not
  // from a random stream that runs on from frame to frame.
  EXPECT_EQ(Sprites(1000), first) << "a second view at the same scene time";
  sprite.windIdle = 0;
  EXPECT_EQ(Sprites(1050), first) << "calm air: nothing but the time changed";

  // Roughly one sprite per density-sized cell, each on the square.
  EXPECT_NEAR(static_cast<double>(first.size()), 512.0 * 512 / (32 * 32), 512.0 * 512 / (32 * 32) * 0.4);
  int mirrored = 0;
  for (const Quad& q : first) {
    const auto b = q.Base();
    EXPECT_TRUE(b[0] >= -256 && b[0] <= 256 && b[1] >= -256 && b[1] <= 256 && b[2] == 0);
    // The foot is the midpoint of corners 0 and 3, so twice the distance from it to corner 0 is
    // the full width, whichever way the sprite is turned.
    const float width = 2 * Length(q.p[0][0] - b[0], q.p[0][1] - b[1], 0);
    const float height = q.Top()[2];
    EXPECT_TRUE(width >= 16 * 0.999f && width <= 24 * 1.001f && height >= 32 && height <= 48) << width << " " << height;
    // The right half-width points along the view's left axis, turned, or against it when mirrored.
    mirrored += q.p[0][1] - b[1] < 0;
  }
  // Both kinds must occur: if none or all were mirrored, the choice would not vary from sprite to
  // sprite.
  EXPECT_GT(mirrored, 0);
  EXPECT_LT(mirrored, static_cast<int>(first.size()));

  // Another eye and heading: the same feet, the same sizes.
  View(100, -40, 200);
  const std::vector<Quad> moved = Settled(2000);
  ASSERT_EQ(moved.size(), first.size());
  for (size_t i = 0; i < moved.size(); i++) {
    // A sprite turns about the middle of its foot to face the eye, so the corners may change while
    // this point must match exactly. The quads pair up by index because they come out in the same
    // order.
    EXPECT_EQ(moved[i].Base(), first[i].Base());
    EXPECT_EQ(moved[i].Top()[2], first[i].Top()[2]);
  }

  // The same square elsewhere draws another pattern.
  Square(-255, -256, 512);
  const std::vector<Quad> shifted = Settled(3000);
  ASSERT_FALSE(shifted.empty());
  // Had the pattern simply moved along with the square, the first foot would have shifted by
  // exactly 1.
  EXPECT_NE(shifted[0].Base()[0] - first[0].Base()[0], 1.0f);
}

TEST_F(SurfaceSprites, EachViewOfASceneTimeFadesByItsOwnEye) {
  // A mirror's view and the main view share the scene time and the world entity.
  sprite.fadeDist = 100;
  sprite.fadeMax = 200;
  sprite.density = 8;
  Square(-32, -32, 64);
  View(0, 0, 64);
  ASSERT_FALSE(Settled(1000).empty());
  View(1000, 0, 64);
  // 1000 units is well past the fade maximum of 200. The near view is then repeated at the same
  // scene time, which would fail if the fade were worked out once per scene time and kept.
  EXPECT_TRUE(Sprites(1000).empty()) << "the far eye sees them faded out";
  View(0, 0, 64);
  EXPECT_FALSE(Sprites(1000).empty());
}

TEST_F(SurfaceSprites, HostileBatchesEndAndDrawNoGarbage) {
  // A tiny density over a huge floor: the step has a floor, so the grid per triangle is bounded.
  sprite.density = 1e-6f;
  // The far corners lie about 141,000 units away, so the fade has to start beyond that or it would
  // thin out the count being bounded.
  sprite.fadeDist = 1e6f;
  sprite.fadeMax = 2e6f;
  Square(-100000, -100000, 200000);
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Quad> quads = Settled(1000);
  // The limit covers both frames that Settled draws. It is there to catch a loop that practically
  // does not end, not to measure speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_GT(quads.size(), 1000u);
  // A triangular grid of 128 steps holds 129 * 128 / 2 = 8256 points, and the square is two
  // triangles, so 16,512 is the ceiling.
  EXPECT_LE(quads.size(), 2u * 129 * 128 / 2);

  // Coordinates no level should hold, and indexes past the batch.
  const float nan = std::nanf("");
  // NaN, and values whose squares or sums overflow a float to infinity. The number of sprites is
  // left open; only a NaN in a corner fails.
  const float bad[4][2] = {{nan, 0}, {1e30f, -1e30f}, {3e38f, 3e38f}, {0, 1e20f}};
  const uint32_t order[9] = {0, 1, 2, 1, 2, 3, 0, 2, 3};
  Triangles(bad, order, 9, 0, 1, 0);
  for (const Quad& q : Settled(2000)) {
    for (const auto& corner : q.p) EXPECT_FALSE(std::isnan(corner[0]) || std::isnan(corner[1]) || std::isnan(corner[2]));
  }
  Square(-64, -64, 128);
  // Index 4 belongs to the second triangle (entries 3 to 5), so the first triangle stays whole and
  // must still grow its sprites.
  tess.indexes[4] = 999;
  EXPECT_FALSE(Settled(3000).empty()) << "the triangle within the batch still draws";
}

TEST_F(SurfaceSprites, SpritesThinOutWithDistanceAndAdditiveOnesDarkenInstead) {
  sprite.fadeDist = 200;
  sprite.fadeMax = 600;
  sprite.density = 8;
  // Small squares, so the fade interpolated across each follows the distance closely.
  float xy[200 * 4][2];
  uint32_t order[200 * 6];
  for (int c = 0; c < 200; c++) {
    // 25 columns by 8 rows: square 27 falls in column 2 of row 1, at x = 64 and y = -96. The 800
    // vertexes still fit in one batch.
    const float x = 32.0f * (c % 25), y = 32.0f * (c / 25) - 128;
    const float corners[4][2] = {{x, y}, {x + 32, y}, {x + 32, y + 32}, {x, y + 32}};
    const uint32_t quad[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(xy[4 * c], corners, sizeof(corners));
    for (int k = 0; k < 6; k++) order[6 * c + k] = 4 * c + quad[k];
  }
  Triangles(xy, order, 200 * 6, 0, 1, 0);
  std::vector<Quad> quads = Settled(1000);
  ASSERT_FALSE(quads.empty());
  int faint = 0;
  for (const Quad& q : quads) {
    // The eye is 64 above the origin and the feet are at height 0, so 64 is the vertical part of
    // the distance.
    const float d = Length(q.Base()[0], q.Base()[1], 64);
    // The maximum is 600. The extra 10 allows for a fade that is interpolated between a square's
    // corners instead of being worked out at the foot.
    EXPECT_LT(d, 610) << "nothing beyond the fade maximum";
    if (d < 180) {
      EXPECT_EQ(q.colour[3], 255) << d;
    }
    faint += q.colour[3] < 255;
    EXPECT_NEAR(q.colour[0], 200, 1);
  }
  EXPECT_GT(faint, 0);

  // An additive sprite is not hidden by a low alpha, so distance must show in its colour instead.
  // The batch in tess is still the one above and is drawn again.
  spriteStage.stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE;
  quads = Sprites(1000);
  int dark = 0;
  for (const Quad& q : quads) {
    EXPECT_EQ(q.colour[3], 255);
    // The brightest an additive sprite may be here is 200 * 0.5 + 128 = 228. Those below 227 count
    // as darkened by distance.
    EXPECT_LE(q.colour[0], 200 * 0.5 + 128);
    dark += q.colour[0] < 200 * 0.5 + 127;
  }
  EXPECT_GT(dark, 0);
}

TEST_F(SurfaceSprites, AWeatherStageFollowsTheWeatherAmount) {
  sprite.surfSpriteType = SURFSPRITE_WEATHERFX;
  sprite.density = 8;
  Square(-128, -128, 256);
  size_t counts[3];
  const char* amounts[3] = {"0", "1", "0.5"};
  // Each amount gets its own scene time, 1000 ms apart, and the same floor is drawn again with
  // nothing but the setting changed.
  for (int i = 0; i < 3; i++) {
    Cvar_Set("r_surfaceWeather", amounts[i]);
    counts[i] = Settled(1000 * (i + 1)).size();
  }
  EXPECT_EQ(counts[0], 0u) << "no cloud and no surface weather";
  ASSERT_GT(counts[1], 100u);
  // Half the amount doubles the spacing: a quarter of the sprites.
  EXPECT_NEAR(static_cast<double>(counts[1]) / counts[2], 4, 1);
}

TEST_F(SurfaceSprites, EffectSpritesKeepTheirPlaceForACycleThenMove) {
  sprite.surfSpriteType = SURFSPRITE_EFFECT;
  sprite.fxDuration = 100000;  // longer than the 10 s a sprite's cycle may be offset by
  sprite.fxGrowWidth = 1;
  Square(-128, -128, 256);
  // The cycle is 100 s. Even moved on by 10 s, the times 1 s and 60 s fall in the same cycle,
  // while 160 s falls in the next, where a new place is chosen.
  const std::vector<Quad> early = Settled(1000);
  const std::vector<Quad> later = Settled(60000);
  const std::vector<Quad> next = Settled(160000);
  ASSERT_FALSE(early.empty());
  ASSERT_EQ(later.size(), early.size());
  int grown = 0;
  for (size_t i = 0; i < early.size(); i++) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(later[i].Base()[k], early[i].Base()[k], 1e-3);
    // Adds one for each sprite whose foot is wider later in the cycle. The total must equal the
    // number of sprites, so a single one that failed to grow is noticed.
    grown += Length(later[i].p[0][0] - later[i].p[3][0], later[i].p[0][1] - later[i].p[3][1], 0) >
             Length(early[i].p[0][0] - early[i].p[3][0], early[i].p[0][1] - early[i].p[3][1], 0);
  }
  EXPECT_EQ(grown, static_cast<int>(early.size())) << "they grow over the cycle";
  ASSERT_FALSE(next.empty());
  EXPECT_NE(next[0].Base(), early[0].Base());
}

TEST_F(SurfaceSprites, TheStatisticsLineReportsThePreviousSceneTime) {
  Square(-128, -128, 256);
  // Settled draws at 999 and at 1000, but the tally starts over with the new time. Only the second
  // frame counts, and with the surface below it makes 2 * drawn.
  const size_t drawn = Settled(1000).size();
  Sprites(1000);  // a second surface at the same time
  Cvar_Set("r_surfaceSprites", "2");
  EXPECT_EQ(CapturePrints([&] { Sprites(1100); }),
            "Surfacesprites Drawn: " + std::to_string(2 * drawn) + ", on 2 surfaces\n");
  // The line is printed by the first surface of a new scene time; a second surface at 1100 must
  // stay silent.
  EXPECT_EQ(CapturePrints([&] { Sprites(1100); }), "");
}

TEST_F(SurfaceSprites, TheStandardFieldOfViewIsTheFirstBetween50And135) {
  // 50 and 135 themselves do not qualify, so 90 becomes the standard. After that the factor is
  // tan(45) / tan(fov / 2): about 2.41 at 45 degrees. 2.41421 is the tangent of 67.5 degrees, so a
  // view of 150 is scaled as one of 135.
  const struct {
    float fov;
    bool initialized;
    float rangeScale;
  } steps[] = {
      {50, false, 1}, {135, false, 1}, {90, true, 1}, {45, true, 1 / std::tan(DEG2RAD(22.5f))},
      {150, true, 1 / 2.414213562373095f}, {90, true, 1},
  };
  int ms = 100;
  for (const auto& s : steps) {
    backEnd.refdef.fovX = s.fov;
    RB_UpdateSurfaceSpriteFrame(ms += 100);
    EXPECT_EQ(ssState.standardfovinitialized, s.initialized) << s.fov;
    EXPECT_FLOAT_EQ(ssState.rangescalefactor, s.rangeScale) << s.fov;
  }
  // A zoomed view pushes the fade distances out.
  sprite.fadeDist = 100;
  sprite.fadeMax = 200;
  sprite.density = 4;
  // About 258 to 290 units from the eye, past the maximum of 200 at 90 degrees. At 30 degrees the
  // factor is 1 / tan(15) = 3.73, so fading only starts at 373.
  Square(250, -16, 32);
  backEnd.refdef.fovX = 90;
  EXPECT_TRUE(Settled(5000).empty());
  backEnd.refdef.fovX = 30;
  EXPECT_FALSE(Settled(6000).empty());
}

// ---- wind ----------------------------------------------------------------------------------

class SurfaceSpriteWind : public SurfaceSprites {
 protected:
  // A global wind of this speed blowing toward yaw degrees.
  static void Wind(float speed, float yaw) {
    // Removes the earlier region first, so that a second call replaces the wind instead of adding
    // to it.
    WE_ResetWind();
    CWindRegion* region = WE_AddWindRegion(false);
    const float a = DEG2RAD(yaw);
    VectorSet(region->velocity, speed * std::cos(a), speed * std::sin(a), 0);
    // With the target equal to the current velocity there is nothing for the wind to drift toward,
    // so speed and heading stay as given.
    VectorCopy(region->velocity, region->targetVelocity);
    region->updatesLeft = -1;  // steady
    WE_UpdateWind();
  }
  // Frames of 50 ms from ms on; returns the time after the last.
  static int Run(int ms, int frames) {
    // The clock moves on before each call, so Run(1000, 200) updates at 1050 up to 11000 and
    // returns 11000, the time of the last frame.
    for (int i = 0; i < frames; i++) RB_UpdateSurfaceSpriteFrame(ms += 50);
    return ms;
  }
};

TEST_F(SurfaceSpriteWind, BladesStandStraightInCalmAirAndLeanDownwindInWind) {
  sprite.wind = 1;
  Square(-128, -128, 256);
  // Even with full wind response on the sprite, each top corner must stand exactly over its bottom
  // corner while no wind blows.
  for (const Quad& q : Settled(1000)) {
    EXPECT_FLOAT_EQ(q.p[1][0], q.p[0][0]);
    EXPECT_FLOAT_EQ(q.p[1][1], q.p[0][1]);
  }

  // Gusts draw on rand, so a fixed seed makes the run repeatable.
  std::srand(7);
  const struct {
    float speed, yaw;
  } winds[] = {{1000, 90}, {2000, 0}, {4000, 225}};
  int ms = 2000;
  for (const auto& w : winds) {
    Wind(w.speed, w.yaw);
    // 400 frames are 20 s, time for the damped speed and bending to settle on the new wind before
    // the lean is measured.
    ms = Run(ms, 400);
    for (const Quad& q : Sprites(ms += 50)) {
      const float dx = q.p[1][0] - q.p[0][0], dy = q.p[1][1] - q.p[0][1], dz = q.p[1][2] - q.p[0][2];
      const float lean = RAD2DEG(std::atan2(Length(dx, dy, 0), dz));
      // At least the speed's share, at most 45 degrees; a gust may lean it further up to that.
      EXPECT_GE(lean, std::min(w.speed * 0.02f, 45.0f) * 0.8f) << w.speed;
      EXPECT_LE(lean, 47) << w.speed;  // 45 and the bob
      const float heading = RAD2DEG(std::atan2(dy, dx));
      // atan2 gives -135 for a yaw of 225; the remainder brings the difference of -360 back to 0.
      EXPECT_NEAR(std::remainder(heading - w.yaw, 360.0f), 0, 1) << w.speed;
    }
  }
}

TEST_F(SurfaceSpriteWind, GustsComeOnlyAboveSpeed50AndFollowTheirTiming) {
  std::srand(3);
  Wind(49, 0);
  Run(1000, 400);
  // 20 s at a speed just under the limit must neither set the gust interval nor start a gust.
  EXPECT_EQ(ssState.curWindGust, 0);
  EXPECT_EQ(ssState.gustLeft, 0);

  const float speed = 1000;
  Wind(speed, 0);
  int ms = 50000, gustStart = -1, gusts = 0;
  float lastGust = 0;
  // Stops after four gusts, or after 4000 frames (200 s) so that it ends even if none come. The
  // count is checked afterwards.
  for (int i = 0; i < 4000 && gusts < 4; i++) {
    const float before = ssState.gustLeft;
    RB_UpdateSurfaceSpriteFrame(ms += 50);
    EXPECT_FLOAT_EQ(ssState.curWindGust, 15000 / speed);
    // A gust starts on the frame where gustLeft rises above 0 and ends where it falls back, so the
    // value from before the update is needed to see either change.
    if (before <= 0 && ssState.gustLeft > 0) {
      gustStart = ms;
      lastGust = ssState.gustLeft;
      EXPECT_TRUE(lastGust >= 0.75f && lastGust < 1.5f);
    } else if (before > 0 && ssState.gustLeft <= 0) {
      ASSERT_GE(gustStart, 0);
      // Strengths from 0.75 to 1.5 give gusts of 1875 to 3750 ms. The tolerance of 100 ms is two
      // frames, because the start and the end are only seen on frame boundaries.
      EXPECT_NEAR(ms - gustStart, lastGust / 0.0004f, 100) << "a gust lasts its strength / 0.0004 ms";
      const int wait = ssState.nextGustTime - ms;
      // At speed 1000 the wait is between 15,000 and 60,000 ms; a stronger wind shortens both ends
      // in proportion.
      EXPECT_TRUE(wait >= 15000 / speed * 1000 && wait <= 60000 / speed * 1000) << wait;
      gusts++;
    }
  }
  EXPECT_EQ(gusts, 4);
}

TEST_F(SurfaceSpriteWind, TimeGoingBackResetsTheWind) {
  Wind(2000, 0);
  int ms = Run(10000, 200);
  EXPECT_GT(ssState.curWindSpeed, 10);
  EXPECT_GT(Length(ssState.curWindGrassDir[0], ssState.curWindGrassDir[1], ssState.curWindGrassDir[2]), 0.1f);
  const float blowBefore =
      Length(ssState.curWindBlowVect[0], ssState.curWindBlowVect[1], ssState.curWindBlowVect[2]) * 1.001f;
  Cvar_Set("r_windSpeed", "3");
  // Planted so that the check below can tell whether the reset clears it.
  ssState.ssLastEntityDrawn = &tr.worldEntity;
  // The last frame was at 20000 and this one is at 15000. The step back is what triggers the
  // reset; the speed then starts from r_windSpeed instead of the 2000 blown so far.
  RB_UpdateSurfaceSpriteFrame(ms - 5000);
  EXPECT_EQ(ssState.curWindSpeed, 3) << "the new speed is only damped toward the wind from the next frame";
  EXPECT_EQ(ssState.nextGustTime, 0);
  EXPECT_EQ(ssState.ssLastEntityDrawn, nullptr);
  EXPECT_GT(ssState.gustLeft, 0) << "the first windy frame may start a gust at once";
  // The bending starts again from upright and is damped toward the wind, not flung past it.
  EXPECT_EQ(Length(ssState.curWindGrassDir[0], ssState.curWindGrassDir[1], ssState.curWindGrassDir[2]), 0);
  const float* blow = ssState.curWindBlowVect;
  EXPECT_LE(Length(blow[0], blow[1], blow[2]), blowBefore);
}

TEST_F(SurfaceSpriteWind, TheWindPointPressesBladesDownAndAwayWithinItsRange) {
  sprite.wind = 1;
  sprite.density = 8;
  // Only the wind point acts here: SetUp has reset the wind and this test adds no region. The
  // updates that follow let the point become active before anything is drawn.
  Cvar_Set("r_windPointForce", "100");
  Cvar_Set("r_windPointX", "1000");
  Cvar_Set("r_windPointY", "0");
  Run(1000, 200);
  ASSERT_TRUE(ssState.curWindPointActive);
  const struct {
    float x;        // the small square's left edge; the wind point is at x 1000
    bool pressed;   // lower than a standing blade
    int sideways;   // pushed along x: -1 away from the point on its low side, 0 not at all
  } cases[] = {{999.4f, true, 0}, {600, true, -1}, {100, false, 0}};
  int ms = 20000;
  for (const auto& c : cases) {
    const float size = c.x > 990 ? 1.2f : 32;  // the first within 1 unit of the point
    sprite.density = c.x > 990 ? 0.1f : 8;
    // In the first case the triangle is so small that its corners are about 0.85 or less from the
    // point at x 1000, so each sprite stands almost on it. The other cases lie about 400 and 900
    // units away.
    const float xy[3][2] = {{c.x, -size / 2}, {c.x + size, 0}, {c.x, size / 2}};
    const uint32_t tri[3] = {0, 1, 2};
    Triangles(xy, tri, 3, 0, 1, 0);
    const std::vector<Quad> quads = Sprites(ms += 50);
    ASSERT_FALSE(quads.empty()) << c.x;
    for (const Quad& q : quads) {
      const float rise = q.p[1][2] - q.p[0][2], shift = q.p[1][0] - q.p[0][0];
      if (c.pressed) {
        // Less than 12.8 of the 32 units of height is left. Out of range the blade must keep its
        // height exactly.
        EXPECT_LT(rise, 0.4f * sprite.height) << c.x;
      } else {
        EXPECT_EQ(rise, sprite.height) << c.x;
      }
      if (c.sideways) {
        // The squares lie at lower x than the point, so being pushed away from it means a shift of
        // more than 3.2 units toward -x.
        EXPECT_LT(shift, -0.1f * sprite.height) << c.x;
      } else {
        EXPECT_NEAR(shift, 0, 0.01f) << c.x;
      }
    }
  }
}

TEST_F(SurfaceSprites, TheIteratorDrawsSpriteStagesAfterTheSurfaceOnlyWhenSwitchedOn) {
  for (const char* on : {"1", "0"}) {
    Cvar_Set("r_surfaceSprites", on);
    Square(-128, -128, 256);
    backEnd.refdef.time = tr.refdef.time = 1000;
    capture.draws.clear();
    fakegl::ClearCalls();
    // Goes through the ordinary end of a batch instead of calling the sprite code directly, so
    // this checks that the iterator itself hands the stage over.
    RB_EndSurface();
    EXPECT_EQ(fakegl::Count("DrawElements"), 1) << "the sprite stage is not a layer of the surface";
    // Sprites go out through DrawArrays and the surface through DrawElements, so the capture holds
    // sprite draws alone.
    EXPECT_EQ(capture.draws.empty(), on[0] == '0');
  }
}

}  // namespace
