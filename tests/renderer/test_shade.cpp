// The shade calculations on the batch arrays at fixed times: noise, waves, deforms, colour and
// alpha generators, texture-coordinate generators and modifiers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "renderer/backend/tb_shade.h"
#include "renderer/tr_noise.h"
#include "support/fake_refimport.h"

namespace {

// Fixture that rebuilds the renderer's globals for each test, so that expected values can be read
// from the same tables the calculations use. The batch is zeroed before its shader is set, since
// zeroing afterwards would drop the pointer; the shader's name then turns up in the error texts
// the tests compare.
class ShadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeri::Reset();
    ri = fakeri::Table();
    tr = trGlobals_t{};
    backEnd = backEndState_t{};
    tess = shaderCommands_t{};
    R_BuildWaveTables();
    R_NoiseInit();
    // At 1 the light factor leaves colours unscaled; tests that check the scaling set their own
    // value.
    tr.identityLight = 1.0f;
    tess.shader = &shader;
    Y_strncpyz(shader.name, "textures/test", sizeof(shader.name));
  }
  void TearDown() override { fakeri::Reset(); }

  // Sets the time both as float seconds and as whole milliseconds, since the calculations do not
  // share one form: 1.25 s becomes 1250 ms.
  void SetTime(float seconds) {
    backEnd.refdef.floatTime = seconds;
    backEnd.refdef.time = static_cast<int>(seconds * 1000);
  }
  // A quad in the z = 0 plane facing up, base coordinates from its corners.
  void AddQuad(float x, float y, float size) {
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
      // Appends to the batch, so a test that wants a fresh quad in slots 0 to 3 sets numVertexes
      // to 0 first. Only the z of the normal is written, and the indexes are left alone.
      int v = tess.numVertexes++;
      tess.xyz[v][0] = x + c[0] * size;
      tess.xyz[v][1] = y + c[1] * size;
      tess.xyz[v][2] = 0;
      tess.normal[v][2] = 1;
      tess.texCoords[v][0][0] = c[0];
      tess.texCoords[v][0][1] = c[1];
    }
  }
  // The reference for a table index: cut towards zero, then keep the low 10 bits. -307.2 becomes
  // -307 and then 717. The value must fit 64 bits, as converting a larger one is undefined; the
  // cases with 1e30, infinity and NaN therefore state their index directly.
  int Expected(float value) { return static_cast<int>(static_cast<int64_t>(value) & 1023); }

  shader_t shader = {};
};

// Hashes a lattice point by nested lookups with time innermost; another order of the axes would
// reach other entries. The mask wraps each sum into 0 to 255, so a coordinate of -7 with nothing
// added reads entry 249.
int NoiseLattice(int x, int y, int z, int t) {
  auto val = [](int a) { return R_NoisePerm(a & 255); };
  return val(x + val(y + val(z + val(t))));
}

TEST_F(ShadeTest, NoiseLatticeTimeAndFloors) {
  // On whole coordinates there is nothing to interpolate, so the noise must equal a single lattice
  // value, negative coordinates included.
  EXPECT_FLOAT_EQ(R_NoiseGet4f(1, 2, 3, 4), R_NoiseTableValue(NoiseLattice(1, 2, 3, 4)));
  EXPECT_FLOAT_EQ(R_NoiseGet4f(-7, 0, 300, -2), R_NoiseTableValue(NoiseLattice(-7, 0, 300, -2)));
  // -0.5 lies midway between the lattice points -1 and 0, which gives equal weights. Rounding
  // towards zero instead of down would pick the wrong cell.
  float half = 0.5f * R_NoiseTableValue(NoiseLattice(-1, 0, 0, 0)) + 0.5f * R_NoiseTableValue(NoiseLattice(0, 0, 0, 0));
  EXPECT_FLOAT_EQ(R_NoiseGet4f(-0.5f, 0, 0, 0), half);
  // The time lookup repeats after 256 steps, and -1 wraps to entry 255.
  EXPECT_EQ(GetNoiseTime(5), GetNoiseTime(5 + 256));
  EXPECT_EQ(GetNoiseTime(-1), 1.0f + R_NoiseTableValue(R_NoisePerm(255)));
  for (int i = 0; i < 256; i++) {
    EXPECT_GE(R_NoiseTableValue(i), -1.0f);
    EXPECT_LT(R_NoiseTableValue(i), 1.0f);
    EXPECT_LE(R_NoisePerm(i), 254);
  }
  // A restart fills the same tables; huge coordinates still give a table value.
  float before = R_NoiseGet4f(0.3f, 1.7f, 2.2f, 9.9f);
  R_NoiseInit();
  EXPECT_EQ(before, R_NoiseGet4f(0.3f, 1.7f, 2.2f, 9.9f));
  // 3e12 is far beyond a 32-bit integer, so this covers the conversion of the coordinate as well
  // as the range of the result.
  float far = R_NoiseGet4f(0, 0, 0, 3e12f);
  EXPECT_GE(far, -1.0f);
  EXPECT_LT(far, 1.0f);
}

TEST_F(ShadeTest, WaveTableIndexTruncatesThenMasks) {
  // Negative values show the order of the steps: -1030.5 is cut to -1030 and masked to 1018, while
  // rounding down first would give 1017. 3e9 and -5e12 exceed 32 bits but fit 64, and values
  // beyond that give index 0.
  const struct {
    float scaled;
    int index;
  } cases[] = {
      {0, 0}, {1023.9f, 1023}, {1024, 0}, {1030.5f, 6}, {-1, 1023}, {-307.2f, 717}, {-1030.5f, 1018},
      {3e9f, Expected(3e9f)}, {-5e12f, Expected(-5e12f)}, {1e30f, 0}, {INFINITY, 0}, {NAN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(RB_WaveTableIndex(c.scaled), c.index) << c.scaled;
}

TEST_F(ShadeTest, WaveFormsByFunction) {
  SetTime(2.5f);
  // The fields are function, base, amplitude, phase and frequency. Here (0.1 + 2.5 x 1) x 1024 =
  // 2662.4, which is cut to 2662 and masked to entry 614; the entry is then doubled and raised by
  // 0.5.
  waveForm_t sin = {GF_SIN, 0.5f, 2, 0.1f, 1};
  EXPECT_FLOAT_EQ(EvalWaveForm(&sin), tr.sinTable[Expected((0.1f + 2.5f) * 1024)] * 2 + 0.5f);
  waveForm_t saw = {GF_SAWTOOTH, 0, 1, 0, 0.3f};
  EXPECT_FLOAT_EQ(EvalWaveForm(&saw), tr.sawToothTable[Expected(2.5f * 0.3f * 1024)]);
  // Noise adds the phase to the time before multiplying by the frequency, (2.5 + 0.5) x 2 = 6,
  // whereas the table waves add the phase after multiplying.
  waveForm_t noise = {GF_NOISE, 1, 3, 0.5f, 2};
  EXPECT_FLOAT_EQ(EvalWaveForm(&noise), 1 + 3 * R_NoiseGet4f(0, 0, 0, 3.0f * 2));
  // For the random form the frequency acts as a threshold: 2 is always met and gives base plus
  // amplitude, 1 + 4 = 5; -0.5 is never met and leaves the base, 1.
  waveForm_t always = {GF_RAND, 1, 4, 0, 2};
  waveForm_t never = {GF_RAND, 1, 4, 0, -0.5f};
  EXPECT_EQ(EvalWaveForm(&always), 5.0f);
  EXPECT_EQ(EvalWaveForm(&never), 1.0f);
  // A long uptime with a high frequency still indexes the table.
  SetTime(1e6f);
  // The scaled value is about 4.1e12, too large for a 32-bit index but within 64 bits.
  waveForm_t fast = {GF_TRIANGLE, 0, 1, 0, 4000};
  EXPECT_FLOAT_EQ(EvalWaveForm(&fast), tr.triangleTable[RB_WaveTableIndex(1e6f * 4000 * 1024)]);
  // This function has no table, so evaluating it must raise a drop error that names the shader.
  // The failure after the call catches a quiet return.
  waveForm_t bad = {GF_NONE, 0, 1, 0, 1};
  try {
    EvalWaveForm(&bad);
    ADD_FAILURE() << "no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "TableForFunc called with invalid function '0' in shader 'textures/test'\n");
  }
}

TEST_F(ShadeTest, WaveColourAndAlphaClampToBytes) {
  AddQuad(0, 0, 1);
  const struct {
    float base, light;
    // With amplitude 0 the wave is just its base, so grey is base times light, limited to 0 to 1,
    // times 255 and cut: 0.5 x 255 = 127.5 becomes 127. Bases of -1 and 2 reach the two limits.
    byte grey;
  } cases[] = {{1, 1, 255}, {1, 0.5f, 127}, {-1, 1, 0}, {2, 1, 255}, {0.5f, 1, 127}};
  for (const auto& c : cases) {
    tr.identityLight = c.light;
    waveForm_t wf = {GF_SIN, c.base, 0, 0, 0};
    // The filler 9 differs from the expected greys and from alpha 255, so a byte that was not
    // written shows up.
    std::memset(tess.stageColors, 9, sizeof(tess.stageColors));
    RB_CalcWaveColor(&wf, tess.stageColors);
    for (int v = 0; v < 4; v++) {
      EXPECT_EQ(tess.stageColors[v][0], c.grey);
      EXPECT_EQ(tess.stageColors[v][2], c.grey);
      EXPECT_EQ(tess.stageColors[v][3], 255);
    }
    EXPECT_EQ(tess.stageColors[4][0], 9);  // beyond the batch
  }
  // The expected alpha has no light factor although the light is now 0.5: identityLight scales the
  // wave colour, not the wave alpha.
  tr.identityLight = 0.5f;
  waveForm_t alpha = {GF_SQUARE, 0.25f, 0.5f, 0, 0};
  RB_CalcWaveAlpha(&alpha, tess.stageColors);
  EXPECT_EQ(tess.stageColors[0][3], static_cast<int>((0.25f + 0.5f * tr.squareTable[0]) * 255));
  // 127 is left from the last colour case, which shows that the alpha pass leaves the colour bytes
  // alone.
  EXPECT_EQ(tess.stageColors[0][0], 127);
}

TEST_F(ShadeTest, VertexDeforms) {
  SetTime(1.25f);
  AddQuad(10, 20, 8);
  deformStage_t flat = {};
  // Frequency 0 takes the time out of the wave. The phase alone gives index 0.25 x 1024 = 256, so
  // the four vertexes rise by the same amount along their normals.
  flat.deformationWave = {GF_SIN, 3, 2, 0.25f, 0};
  RB_CalcDeformVertexes(&flat);
  const float lift = tr.sinTable[256] * 2 + 3;
  for (int v = 0; v < 4; v++) EXPECT_FLOAT_EQ(tess.xyz[v][2], lift);

  tess.numVertexes = 0;
  AddQuad(10, 20, 8);
  deformStage_t wave = {};
  wave.deformationSpread = 0.01f;
  // The spread shifts the wave by position. For the vertex at (10, 20, 0) the sum is 2.5 + 0.3 +
  // 0.5 = 3.3, times 1024 = 3379.2, which masks to entry 307.
  wave.deformationWave = {GF_SIN, 0, 4, 0.5f, 2};
  RB_CalcDeformVertexes(&wave);
  for (int v = 0; v < 4; v++) {
    // x and y can be read after the deform because the normals point along z; the 0 in the sum
    // stands for z as it was before the call.
    float x = tess.xyz[v][0], y = tess.xyz[v][1];
    float arg = (1.25f * 2 + (x + y + 0) * 0.01f + 0.5f) * 1024;
    EXPECT_FLOAT_EQ(tess.xyz[v][2], tr.sinTable[Expected(arg)] * 4) << v;
  }

  tess.numVertexes = 0;
  AddQuad(0, 0, 1);
  deformStage_t bulge = {};
  // The bulge follows the base s coordinate, not the position. At 1250 ms and speed 3 the time
  // part is 3.75, so vertex 0 with s = 0 uses 3.75 and vertex 1 with s = 1 uses 1 x 2 + 3.75 =
  // 5.75.
  bulge.bulgeWidth = 2;
  bulge.bulgeHeight = 5;
  bulge.bulgeSpeed = 3;
  RB_CalcBulgeVertexes(&bulge);
  EXPECT_FLOAT_EQ(tess.xyz[1][2], tr.sinTable[Expected((1 * 2 + 1250 * 3 * 0.001f) * 162.97466f)] * 5);
  EXPECT_FLOAT_EQ(tess.xyz[0][2], tr.sinTable[Expected((1250 * 3 * 0.001f) * 162.97466f)] * 5);

  tess.numVertexes = 0;
  AddQuad(0, 0, 1);
  deformStage_t move = {};
  // The whole batch is shifted by this vector times the wave value, normals playing no part.
  // Vertex 2 starts at (1, 1), so it ends at 1 + scale and 1 + 2 x scale.
  VectorSet(move.moveVector, 1, 2, 0);
  move.deformationWave = {GF_SQUARE, 1, 1, 0, 1};
  RB_CalcMoveVertexes(&move);
  const float scale = tr.squareTable[Expected(1.25f * 1024)] + 1;
  EXPECT_FLOAT_EQ(tess.xyz[2][0], 1 + scale);
  EXPECT_FLOAT_EQ(tess.xyz[2][1], 1 + 2 * scale);

  deformStage_t normals = {};
  normals.deformationWave.amplitude = 0.7f;
  normals.deformationWave.frequency = 1;
  RB_CalcDeformNormals(&normals);
  for (int v = 0; v < 4; v++) EXPECT_NEAR(VectorLength(tess.normal[v]), 1.0f, 0.01f);
  // Dividing x by z cancels the normalising, so the raw sums can be compared: x began at 0 and z
  // at 1. The noise for z is sampled 200 further along x, so the two components are disturbed
  // independently.
  EXPECT_FLOAT_EQ(tess.normal[0][0] / tess.normal[0][2],
                  0.7f * R_NoiseGet4f(0.98f * tess.xyz[0][0], 0.98f * tess.xyz[0][1], 0, 1.25f) /
                      (1 + 0.7f * R_NoiseGet4f(0.98f * tess.xyz[0][0] + 200, 0.98f * tess.xyz[0][1], 0, 1.25f)));

  deformStage_t badMove = {};
  // Noise is computed and has no table. EvalWaveForm handles it on its own, but the move deform
  // looks up a table and so must raise the error.
  badMove.deformationWave = {GF_NOISE, 0, 1, 0, 1};
  try {
    RB_CalcMoveVertexes(&badMove);
    ADD_FAILURE() << "no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
  }
}

TEST_F(ShadeTest, Autosprite2TurnsTheLongAxisAcrossTheView) {
  // A 2 x 8 strip along y, seen from +x: its long axis stays, its width turns to face the view.
  const float corners[4][3] = {{0, 0, -1}, {0, 8, -1}, {0, 8, 1}, {0, 0, 1}};
  // The short edges have their middles at (0, 0, 0) and (0, 8, 0). The strip is rebuilt around
  // that line with half its width, 1, on either side.
  for (int v = 0; v < 4; v++) VectorCopy(corners[v], tess.xyz[v]);
  const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(tess.indexes, order, sizeof(order));
  tess.numVertexes = 4;
  tess.numIndexes = 6;
  VectorSet(backEnd.viewParms.orient.axis[0], 0, 0, 1);  // looking along z
  RB_CalcAutosprite2();
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING), "");
  for (int v = 0; v < 4; v++) {
    EXPECT_NEAR(tess.xyz[v][2], 0, 1e-5f) << v;  // flattened to face the view
    EXPECT_NEAR(std::fabs(tess.xyz[v][0]), 1, 1e-5f) << v;
  }
  EXPECT_NEAR(tess.xyz[0][1], 0, 1e-5f);
  EXPECT_NEAR(tess.xyz[1][1], 8, 1e-5f);
  // Five vertexes are not a multiple of four. Here that brings a warning and no error, while
  // RB_CalcAutosprite drops on the same count.
  tess.numVertexes = 5;
  RB_CalcAutosprite2();
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("Autosprite shader textures/test had odd vertex count"), std::string::npos);
}

TEST_F(ShadeTest, AutospriteTurnsEachQuadToFaceTheView) {
  // A quad lying in the z = 0 plane, seen down +x with left +y and up +z: it stands up facing
  // the eye, about the same middle, with corners at radius 0.707 of the middle-to-corner length.
  AddQuad(10, 20, 2);
  const uint32_t order[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(tess.indexes, order, sizeof(order));
  tess.numIndexes = 6;
  // Vertex 0 alone gets a colour. The rebuilt quad must carry it on its four corners, so the
  // colour is taken from the first vertex of the old quad.
  const byte color[4] = {1, 2, 3, 4};
  std::memcpy(tess.vertexColors[0], color, 4);
  tr.worldEntity = trRefEntity_t{};
  // With the world entity current, the view axes set below and the quad are in the same space, so
  // the expected corners are plain world coordinates.
  backEnd.currentEntity = &tr.worldEntity;
  VectorSet(backEnd.viewParms.orient.axis[0], 1, 0, 0);
  VectorSet(backEnd.viewParms.orient.axis[1], 0, 1, 0);
  VectorSet(backEnd.viewParms.orient.axis[2], 0, 0, 1);
  RB_CalcAutosprite();
  // The counts stay at one quad: the turned quad takes the place of the old one instead of being
  // added after it.
  ASSERT_EQ(tess.numVertexes, 4);
  ASSERT_EQ(tess.numIndexes, 6);
  // Half the diagonal of a quad of size 2 is 1.41421; times 0.707 that gives 0.99985, so the
  // corners lie just inside the original half size of 1 around the middle (11, 21, 0).
  const float r = std::sqrt(2.0f) * 0.707f;
  for (int v = 0; v < 4; v++) {
    EXPECT_FLOAT_EQ(tess.xyz[v][0], 11) << v;
    EXPECT_NEAR(std::fabs(tess.xyz[v][1] - 21), r, 1e-5f) << v;
    EXPECT_NEAR(std::fabs(tess.xyz[v][2]), r, 1e-5f) << v;
    EXPECT_EQ(std::memcmp(tess.vertexColors[v], color, 4), 0) << v;
  }

  // The first case fails on 5 vertexes. The second has 4, which pass, and then fails on 9 indexes
  // where one quad needs 6. The messages are compared in full and end without a newline.
  const struct {
    int vertexes, indexes;
    const char* message;
  } bad[] = {{5, 6, "Autosprite shader textures/test had odd vertex count"},
             {4, 9, "Autosprite shader textures/test had odd index count"}};
  for (const auto& c : bad) {
    tess.numVertexes = c.vertexes;
    tess.numIndexes = c.indexes;
    try {
      RB_CalcAutosprite();
      ADD_FAILURE() << c.message;
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, ERR_DROP);
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST_F(ShadeTest, TheTextDeformWritesOneQuadPerCharacterButBlanks) {
  // A quad standing in the x = 0 plane, 4 high, facing +x.
  const float corners[4][3] = {{0, 0, 0}, {0, 4, 0}, {0, 4, 4}, {0, 0, 4}};
  for (int v = 0; v < 4; v++) {
    VectorCopy(corners[v], tess.xyz[v]);
    VectorSet(tess.normal[v], 1, 0, 0);
  }
  tess.numVertexes = 4;
  tess.numIndexes = 6;
  // The source quad gives the middle (0, 2, 2) and the letter size and is then replaced by the
  // letters, so the counts are 3 x 4 = 12 and 3 x 6 = 18 with nothing left of the original.
  DeformText("Ab c");
  ASSERT_EQ(tess.numVertexes, 12);  // three characters, the blank adds none
  ASSERT_EQ(tess.numIndexes, 18);
  // height (0, 0, 2), width (0, 1, 0) x -1.5; the first character 3 widths from the middle.
  const float firstY = 2 + 3 * -1.5f;
  // Taking the extremes finds each letter's middle and width without relying on the order of its
  // corners.
  float minY = 1e9f, maxY = -1e9f;
  for (int v = 0; v < 4; v++) {
    minY = std::min(minY, tess.xyz[v][1]);
    maxY = std::max(maxY, tess.xyz[v][1]);
  }
  EXPECT_FLOAT_EQ((minY + maxY) / 2, firstY);
  EXPECT_FLOAT_EQ(maxY - minY, 3);
  // The glyph cell of 'A' (65): column 1, row 4 of the 16 x 16 sheet.
  float minS = 1e9f, minT = 1e9f;
  for (int v = 0; v < 4; v++) {
    minS = std::min(minS, tess.texCoords[v][0][0]);
    minT = std::min(minT, tess.texCoords[v][0][1]);
  }
  EXPECT_FLOAT_EQ(minS, 1.0f / 16);
  EXPECT_FLOAT_EQ(minT, 4.0f / 16);
  // The last character, 'c', sits two blanks' worth further on: 3 widths past the first.
  minY = 1e9f;
  maxY = -1e9f;
  // Vertexes 8 to 11 are the third quad written. Letter middles are 3 units apart at -2.5, 0.5,
  // 3.5 and 6.5; the blank emits nothing but still takes up 3.5, so 'c' sits at 6.5.
  for (int v = 8; v < 12; v++) {
    minY = std::min(minY, tess.xyz[v][1]);
    maxY = std::max(maxY, tess.xyz[v][1]);
  }
  EXPECT_FLOAT_EQ((minY + maxY) / 2, firstY + 3 * 2 * 1.5f);
}

TEST_F(ShadeTest, TextureModifiers) {
  SetTime(1.0f);
  AddQuad(0, 0, 1);
  // st points into the batch itself. The modifiers rewrite these coordinates in place, so they
  // start as a copy of the base coordinates and each later step sees the result of the one before
  // unless the test resets it.
  auto st = tess.stageTexCoords[0];
  for (int v = 0; v < 4; v++) {
    st[v][0] = tess.texCoords[v][0][0];
    st[v][1] = tess.texCoords[v][0][1];
  }
  RB_CalcRotateTexCoords(90, st);  // index -256: sin is the table at 768, cos the table at 0
  // The turn is about the texture's middle (0.5, 0.5), which accounts for the constant terms. With
  // a sine near -1 and a cosine near 0, vertex 1 moves from (1, 0) to about (0, 0).
  const float s = tr.sinTable[768], c = tr.sinTable[0];
  EXPECT_FLOAT_EQ(st[1][0], c * 1 + (0.5f - 0.5f * c + 0.5f * s));
  EXPECT_FLOAT_EQ(st[1][1], s * 1 + (0.5f - 0.5f * s - 0.5f * c));

  for (int v = 0; v < 4; v++) st[v][0] = st[v][1] = 1;
  const float speeds[2] = {2.25f, -0.75f};
  SetTime(3.0f);
  // 2.25 x 3 = 6.75 and just the fraction 0.75 is added, giving 1.75. Whole repeats are dropped,
  // so the coordinates do not grow with the time. For the negative speed the fraction is taken by
  // rounding down, from -3, not towards zero.
  RB_CalcScrollTexCoords(speeds, st);
  EXPECT_FLOAT_EQ(st[0][0], 1.75f);
  EXPECT_FLOAT_EQ(st[0][1], 1.75f);  // -2.25 keeps its fraction 0.75
  const float scale[2] = {2, -3};
  RB_CalcScaleTexCoords(scale, st);
  EXPECT_FLOAT_EQ(st[0][0], 3.5f);
  EXPECT_FLOAT_EQ(st[0][1], -5.25f);

  texModInfo_t tm = {};
  tm.matrix[0][0] = 1;
  tm.matrix[0][1] = 2;
  tm.matrix[1][0] = 3;
  tm.matrix[1][1] = 4;
  tm.translate[0] = 5;
  tm.translate[1] = 6;
  st[0][0] = 1;
  st[0][1] = 10;
  // The first index of the matrix picks the input and the second the output: s = 1 x 1 + 10 x 3 +
  // 5 = 36 and t = 1 x 2 + 10 x 4 + 6 = 48. A transposed matrix would give 26 and 49.
  RB_CalcTransformTexCoords(&tm, st);
  EXPECT_FLOAT_EQ(st[0][0], 1 * 1 + 10 * 3 + 5);
  EXPECT_FLOAT_EQ(st[0][1], 1 * 2 + 10 * 4 + 6);

  // Stretching divides by the wave value about the middle of the texture. A wave of 2 halves the
  // distances and adds 0.25, so (1, 0) becomes (0.75, 0.25).
  waveForm_t stretch = {GF_SIN, 2, 0, 0, 0};
  st[0][0] = 1;
  st[0][1] = 0;
  RB_CalcStretchTexCoords(&stretch, st);
  EXPECT_FLOAT_EQ(st[0][0], 0.5f + 0.25f);
  EXPECT_FLOAT_EQ(st[0][1], 0.25f);

  // GF_NONE shows that turbulence reads the sine table without looking at the function;
  // EvalWaveForm would raise an error for it.
  waveForm_t turb = {GF_NONE, 0, 0.5f, 0.1f, 2};
  st[2][0] = st[2][1] = 0;
  RB_CalcTurbulentTexCoords(&turb, st);
  const float now = 3.0f * 2 + 0.1f;
  // s is shifted by x + z and t by y. For the vertex at (1, 1, 0) both sums are 6.1 + 0.125 / 128,
  // times 1024 = 6247.4, which masks to entry 103. Starting from 0, the coordinate is the offset
  // itself.
  EXPECT_FLOAT_EQ(st[2][0], tr.sinTable[Expected(((1 + 0) / 128.0f * 0.125f + now) * 1024)] * 0.5f);
  EXPECT_FLOAT_EQ(st[2][1], tr.sinTable[Expected((1 / 128.0f * 0.125f + now) * 1024)] * 0.5f);
}

TEST_F(ShadeTest, EntityColoursSpecularAndDiffuse) {
  AddQuad(0, 0, 1);
  RB_CalcColorFromEntity(tess.stageColors);  // no entity: nothing written
  EXPECT_EQ(tess.stageColors[0][0], 0);
  trRefEntity_t ent = {};
  const byte rgba[4] = {200, 100, 50, 40};
  std::memcpy(ent.entity.color, rgba, 4);
  backEnd.currentEntity = &ent;
  // Each channel including alpha is taken from 255: 255 - 200 = 55 and 255 - 40 = 215. The alpha
  // step after it must change the alpha and keep the 55.
  RB_CalcColorFromOneMinusEntity(tess.stageColors);
  EXPECT_EQ(tess.stageColors[3][0], 55);
  EXPECT_EQ(tess.stageColors[3][3], 215);
  RB_CalcAlphaFromEntity(tess.stageColors);
  EXPECT_EQ(tess.stageColors[3][3], 40);
  EXPECT_EQ(tess.stageColors[3][0], 55);

  VectorSet(ent.lightDirection, 0, 0, 1);
  VectorSet(ent.ambientLight, 20, 30, 250);
  VectorSet(ent.directedLight, 100, 100, 100);
  // The packed ambient deliberately disagrees with the float ambient, so the test can tell which
  // one an unlit vertex receives.
  const byte packed[4] = {1, 2, 3, 4};
  std::memcpy(&ent.ambientLightPacked, packed, 4);
  VectorSet(tess.normal[1], 1, 0, 0);  // lit edge-on: ambient only
  RB_CalcDiffuseColor(tess.stageColors);
  // Fully lit, red is 20 + 100 = 120, and blue is 250 + 100 = 350, limited to 255.
  EXPECT_EQ(tess.stageColors[0][0], 120);
  EXPECT_EQ(tess.stageColors[0][2], 255);
  EXPECT_EQ(tess.stageColors[0][3], 255);
  EXPECT_EQ(std::memcmp(tess.stageColors[1], packed, 4), 0);
  RB_CalcDiffuseEntityColor(tess.stageColors);
  EXPECT_EQ(tess.stageColors[0][0], static_cast<int>(120.0f * 200 / 255));
  EXPECT_EQ(tess.stageColors[0][2], static_cast<int>(255.0f * 50 / 255));
  // The unlit vertex uses the float ambient here, 30 x 100 / 255 = 11.8 cut to 11, and not the
  // packed bytes that RB_CalcDiffuseColor copied.
  EXPECT_EQ(tess.stageColors[1][1], static_cast<int>(30.0f * 100 / 255));
  EXPECT_EQ(tess.stageColors[1][3], 40);

  // Specular: the light straight above, the eye straight above: the full highlight.
  VectorSet(backEnd.orient.viewOrigin, 0, 0, 100);
  ent.entity.model = 1;
  RB_CalcSpecularAlpha(tess.stageColors);
  // The highlight is the fourth power of the cosine between the reflected light and the eye, cut
  // to a byte. The expectation goes through the same fast root, because a value slightly below 1
  // can end below 255 after the cut.
  const float l = 100 * Y_rsqrt(100 * 100);  // the fast square root is a little short of 1
  EXPECT_EQ(tess.stageColors[0][3], static_cast<int>(l * l * l * l * 255));
  EXPECT_EQ(tess.stageColors[1][3], 0);    // the light glances off, away from the eye
}

TEST_F(ShadeTest, DisintegrationRings) {
  trRefEntity_t ent = {};
  ent.entity.renderFlags = REFFX_DISINTEGRATE1;
  const byte rgba[4] = {255, 51, 0, 255};
  std::memcpy(ent.entity.color, rgba, 4);
  backEnd.currentEntity = &ent;
  backEnd.refdef.time = 1000;
  ent.entity.rotation = 1000 - 100 / 0.045f;  // radius 100, squared 10000
  // The vertexes lie on the x axis and the entity at the origin, so x is the distance. Comparisons
  // use squares, and one distance falls in each band: consumed, black, dark, lighter and
  // untouched.
  const float distances[] = {99, 100.2f, 100.6f, 100.85f, 101};  // squared: below, +40, +120, +170, +201
  for (int v = 0; v < 5; v++) {
    tess.xyz[v][0] = distances[v];
    tess.normal[v][0] = 1;
    tess.stageColors[v][0] = 7;
    tess.stageColors[v][3] = 9;
  }
  tess.numVertexes = 5;
  RB_CalcDisintegrateColors(tess.stageColors, CGEN_IDENTITY);
  // A consumed vertex is hidden by alpha 0 alone; its colour keeps the filler 7.
  EXPECT_EQ(tess.stageColors[0][0], 7);
  EXPECT_EQ(tess.stageColors[0][3], 0);
  EXPECT_EQ(tess.stageColors[1][0], 0);
  EXPECT_EQ(tess.stageColors[2][0], 111);
  EXPECT_EQ(tess.stageColors[3][0], 175);
  EXPECT_EQ(tess.stageColors[4][0], 255);
  // With this generator the band's grey scales the entity colour: 51 x 111 / 255 is 22 in whole
  // numbers. Beyond the last band the plain entity colour, 51, remains.
  RB_CalcDisintegrateColors(tess.stageColors, CGEN_LIGHTING_DIFFUSE_ENTITY);
  EXPECT_EQ(tess.stageColors[2][1], 51 * 111 / 255);
  EXPECT_EQ(tess.stageColors[4][1], 51);

  ent.entity.renderFlags = REFFX_DISINTEGRATE2;
  // The normals point along +x, so the push shows directly in x: 2 for the consumed vertex, 1 just
  // outside the ring and none at 100.85, whose square lies about 170 beyond.
  RB_CalcDisintegrateVertDeform();
  EXPECT_FLOAT_EQ(tess.xyz[0][0], 99 + 2);
  EXPECT_FLOAT_EQ(tess.xyz[1][0], 100.2f + 1);  // within 50 of the radius
  EXPECT_FLOAT_EQ(tess.xyz[3][0], 100.85f);
}

TEST_F(ShadeTest, FogCoordinatesWithTheEyeInsideAndOutside) {
  world_t world = {};
  worldFog_t fogs[2] = {};
  world.fogs = fogs;
  world.numFogs = 1;
  tr.world = &world;
  tess.fogNum = 0;
  fogs[0].texCoordScale = 0.001f;
  fogs[0].hasVisibleSide = true;
  fogs[0].visiblePlane[2] = -1;
  // The normal points down, so the depth of a point is 100 - z: 100 at z = 0 and -50 at z = 150.
  // The eye at z = 50 is 50 deep, hence inside the fog.
  fogs[0].visiblePlane[3] = -100;  // the fog lies below z = 100
  // Unit axes with the entity at the origin make local and world coordinates the same, so the
  // depths can be read straight from z.
  for (int k = 0; k < 3; k++) backEnd.orient.axis[k][k] = 1;
  AddQuad(0, 0, 10);
  tess.xyz[3][2] = 150;
  VectorSet(backEnd.orient.viewOrigin, 0, 0, 50);
  RB_CalcFogTexCoords(tess.stageTexCoords[0]);
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][0][1], 31.0f / 32);
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][3][1], 1.0f / 32);  // above the fog
  VectorSet(backEnd.orient.viewOrigin, 0, 0, 300);  // eyeT = -200
  RB_CalcFogTexCoords(tess.stageTexCoords[0]);
  const float t = 100;  // a vertex at z 0 lies 100 deep
  // From an eye 200 above the fog to a vertex 100 deep, a third of the way lies in fog: 100 / 300
  // x 30 / 32 + 1 / 32 = 0.34375.
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][0][1], t * 30.0f / 32 / (t + 200) + 1.0f / 32);
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][3][1], 1.0f / 32);
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][0][0], 1.0f / 512);
  // A NaN position must give 0 in both coordinates instead of passing the NaN on to the texture
  // lookup.
  tess.xyz[1][0] = NAN;
  RB_CalcFogTexCoords(tess.stageTexCoords[0]);
  EXPECT_EQ(tess.stageTexCoords[0][1][0], 0);
  EXPECT_EQ(tess.stageTexCoords[0][1][1], 0);
}

TEST_F(ShadeTest, StageColoursByKind) {
  AddQuad(0, 0, 1);
  for (int v = 0; v < 4; v++) {
    const byte c[4] = {10, 20, 30, 40};
    std::memcpy(tess.vertexColors[v], c, 4);
  }
  shaderStage_t stage = {};
  // The cases share the colour array, so each one starts from the bytes of the one before. The
  // unknown kind comes last, after 9, 8, 7, 6, and must still turn them white. The light style
  // colour brings its own alpha, which the skipping alpha kind leaves in place.
  const struct {
    int rgbGen, alphaGen;
    float light;
    byte expect[4];
  } cases[] = {
      {CGEN_VERTEX, AGEN_IDENTITY, 1.0f, {10, 20, 30, 40}},  // the vertex alpha stays at factor 1
      {CGEN_VERTEX, AGEN_IDENTITY, 0.5f, {5, 10, 15, 255}},
      {CGEN_ONE_MINUS_VERTEX, AGEN_ONE_MINUS_VERTEX, 1.0f, {245, 235, 225, 215}},
      {CGEN_IDENTITY, AGEN_VERTEX, 1.0f, {255, 255, 255, 40}},
      {CGEN_CONST, AGEN_CONST, 1.0f, {1, 2, 3, 4}},
      {CGEN_LIGHTMAPSTYLE, AGEN_SKIP, 1.0f, {9, 8, 7, 6}},
      {CGEN_BAD, AGEN_IDENTITY, 1.0f, {255, 255, 255, 255}},
  };
  const byte style[4] = {9, 8, 7, 6};
  std::memcpy(&styleColors[5], style, 4);
  for (const auto& c : cases) {
    tr.identityLight = c.light;
    tr.identityLightByte = 255;
    stage.rgbGen = c.rgbGen;
    stage.alphaGen = c.alphaGen;
    stage.lightStyle = 5;
    const byte konst[4] = {1, 2, 3, 4};
    std::memcpy(stage.constColor, konst, 4);
    RB_ComputeColors(&stage);
    for (int k = 0; k < 4; k++) EXPECT_EQ(tess.stageColors[2][k], c.expect[k]) << c.rgbGen << " " << k;
  }

  // Portal alpha: 0 at the view origin, the distance over the range, 255 beyond it.
  shader.portalRange = 100;
  // The view origin is still zero from SetUp, so x is the distance: 50 / 100 x 255 = 127.5 is cut
  // to 127, and 500 is five times the range and is limited to 255.
  tess.xyz[1][0] = 50;
  tess.xyz[2][0] = 500;
  stage.rgbGen = CGEN_IDENTITY;
  stage.alphaGen = AGEN_PORTAL;
  RB_ComputeColors(&stage);
  EXPECT_EQ(tess.stageColors[0][3], 0);
  EXPECT_EQ(tess.stageColors[1][3], 127);
  EXPECT_EQ(tess.stageColors[2][3], 255);
}

TEST_F(ShadeTest, StageCoordinatesByKindAndModifierChain) {
  SetTime(0.5f);
  AddQuad(0, 0, 2);
  for (int v = 0; v < 4; v++) {
    tess.texCoords[v][2][0] = 0.25f * v;  // the first light style's lightmap
    tess.texCoords[v][2][1] = 0.5f;
  }
  shaderStage_t stage = {};
  texModInfo_t mods[2] = {};
  mods[0].type = TMOD_SCALE;
  // Scale factors and scroll speeds are both kept in the translate field; the modifier's type
  // decides how it is read.
  mods[0].translate[0] = mods[0].translate[1] = 2;
  mods[1].type = TMOD_SCROLL;
  mods[1].translate[0] = 1;  // half a texture at 0.5 s
  vec3_t vectors[2] = {{1, 0, 0}, {0, 0.5f, 0}};
  stage.bundle[0].tcGen = TCGEN_LIGHTMAP1;
  stage.bundle[0].texMods = mods;
  stage.bundle[0].numTexMods = 2;
  stage.bundle[1].tcGen = TCGEN_VECTOR;
  stage.bundle[1].tcGenVectors = vectors;
  RB_ComputeTexCoords(&stage);
  // Modifiers run in array order: 0.75 x 2 + 0.5 = 2. Scrolling before scaling would give 2.5.
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][3][0], 0.75f * 2 + 0.5f);
  EXPECT_FLOAT_EQ(tess.stageTexCoords[0][3][1], 1.0f + 0);
  // The vector kind takes dot products with the position: vertex 2 at (2, 2, 0) gives 2 x 1 = 2
  // and 2 x 0.5 = 1. This bundle has no modifiers.
  EXPECT_FLOAT_EQ(tess.stageTexCoords[1][2][0], 2);
  EXPECT_FLOAT_EQ(tess.stageTexCoords[1][2][1], 1);

  // A bad first bundle leaves both untouched.
  stage.bundle[0].tcGen = TCGEN_BAD;
  // The second bundle still holds the valid vector kind, which would write 2 here. The marker
  // survives only if the call ends at the bad first bundle.
  tess.stageTexCoords[1][2][0] = -9;
  RB_ComputeTexCoords(&stage);
  EXPECT_EQ(tess.stageTexCoords[1][2][0], -9);

  // A valid kind is needed again so that the call gets as far as the modifiers, where type 8
  // matches none and raises the error with its number and the shader's name.
  stage.bundle[0].tcGen = TCGEN_TEXTURE;
  mods[1].type = 8;
  try {
    RB_ComputeTexCoords(&stage);
    ADD_FAILURE() << "no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.message, "ERROR: unknown texmod '8' in shader 'textures/test'\n");
  }
}

}  // namespace
