// The colour mappings, the fog table and factor, and the mip filter in both of its modes.
#include <cmath>

#include "renderer/tr_image_files.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

using ImageLight = RendererTest;

// File-scope because the device hook is a plain function pointer, so a capturing lambda could not
// carry the count. The test zeroes it before use.
int gammaCalls;
void CountGamma(const unsigned char*, const unsigned char*, const unsigned char*) { gammaCalls++; }

TEST_F(ImageLight, OverbrightNeedsAFullScreenGammaDevice) {
  Start();
  gammaCalls = 0;
  glimp.SetGamma = CountGamma;
  ri.Cvar_Set("r_overBrightBits", "2");
  // The shift needs both a gamma ramp and full screen. With either missing, identity light stays
  // 1.0 and its byte 255. With both it halves: 255 * 0.5 is 127.5, cut to 127.
  struct Case {
    int gamma, fullscreen, shift, byte;
  } cases[] = {{1, 1, 1, 127}, {0, 1, 0, 255}, {1, 0, 0, 255}};
  for (const Case& c : cases) {
    glConfig.deviceSupportsGamma = c.gamma;
    glConfig.isFullscreen = c.fullscreen;
    R_SetColorMappings();
    EXPECT_EQ(tr.overbrightShift, c.shift);
    EXPECT_FLOAT_EQ(tr.identityLight, c.shift ? 0.5f : 1.0f);
    EXPECT_EQ(tr.identityLightByte, c.byte);
    EXPECT_EQ(s_gammatable[100], 100 << c.shift);
    EXPECT_EQ(s_gammatable[200], c.shift ? 255 : 200);  // clamped
  }
  // The first and third cases have a ramp, so windowed mode still sends the table to the device.
  EXPECT_EQ(gammaCalls, 2);  // only when the device has a gamma ramp
}

TEST_F(ImageLight, GammaAndIntensityAreHeldToTheirRangesAndTabled) {
  Start();
  ri.Cvar_Set("r_gamma", "5");
  ri.Cvar_Set("r_intensity", "0.2");
  R_SetColorMappings();
  EXPECT_STREQ(r_gamma->string, "3.0");
  EXPECT_STREQ(r_intensity->string, "1.0");
  ri.Cvar_Set("r_gamma", "2");
  ri.Cvar_Set("r_intensity", "1.5");
  R_SetColorMappings();
  for (int i : {0, 1, 64, 128, 255}) {
    // The exponent is 1 / gamma, here 1 / 2. For i = 64, 255 * sqrt(64 / 255) is about 127.75, and
    // adding 0.5 rounds it to 128.
    EXPECT_EQ(s_gammatable[i], static_cast<int>(255 * std::pow(i / 255.0f, 0.5f) + 0.5f)) << i;
    EXPECT_EQ(s_intensitytable[i], std::min(static_cast<int>(i * 1.5f), 255)) << i;
  }
  byte shot[3] = {0, 64, 255};
  // The count is in bytes, and each byte is replaced in place by its table entry.
  R_GammaCorrect(shot, 3);
  EXPECT_EQ(shot[1], s_gammatable[64]);
  ri.Cvar_Set("r_gamma", "0.1");
  R_SetColorMappings();
  EXPECT_STREQ(r_gamma->string, "0.5");
}

TEST_F(ImageLight, FogFactorFollowsDistanceAndHeight) {
  Start();
  EXPECT_FLOAT_EQ(tr.fogTable[0], 0);
  EXPECT_FLOAT_EQ(tr.fogTable[255], 1);
  EXPECT_FLOAT_EQ(tr.fogTable[64], std::sqrt(64 / 255.0f));
  EXPECT_EQ(R_FogFactor(0.001f, 0.5f), 0);  // nearer than half a texel
  EXPECT_EQ(R_FogFactor(0.5f, 0.01f), 0);   // below the fog's first row
  EXPECT_FLOAT_EQ(R_FogFactor(1, 1), tr.fogTable[255]);
  // Inside the ramp: s scaled by the height, then by 8.
  const float s = (0.05f - 1.0f / 512) * (0.5f - 1.0f / 32) / (30.0f / 32) * 8;
  // s comes to 0.0480 * 0.5 * 8 = 0.192, and 0.192 * 255 is cut to index 49.
  EXPECT_FLOAT_EQ(R_FogFactor(0.05f, 0.5f), tr.fogTable[static_cast<int>(s * 255)]);
}

TEST_F(ImageLight, ARowOrColumnHalvesByPairsInBothModes) {
  Start();
  for (const char* simple : {"1", "0"}) {
    ri.Cvar_Set("r_simpleMipMaps", simple);
    byte column[8 * 4];
    for (int i = 0; i < 32; i++) column[i] = static_cast<byte>(i * 7);
    byte expected[4 * 4];
    for (int p = 0; p < 4; p++) {
      // The first pair gives (0 + 28) >> 1 = 14 and the second (56 + 84) >> 1 = 70.
      for (int k = 0; k < 4; k++) expected[p * 4 + k] = static_cast<byte>((column[p * 8 + k] + column[p * 8 + 4 + k]) >> 1);
    }
    R_MipMap(column, 1, 8);
    EXPECT_EQ(0, std::memcmp(column, expected, sizeof(expected))) << simple;
    // R_MipMap writes over its input, so each call takes the previous result: 8 texels, then 4,
    // then 2. Here the first byte becomes (14 + 70) >> 1 = 42.
    R_MipMap(column, 1, 4);
    EXPECT_EQ(column[0], static_cast<byte>((expected[0] + expected[4]) >> 1)) << simple;
    R_MipMap(column, 1, 2);
    byte one[4] = {9, 8, 7, 6};
    // A single texel has nothing to halve and must come back unchanged.
    R_MipMap(one, 1, 1);
    EXPECT_EQ(one[0], 9);
  }
}

TEST_F(ImageLight, BoxAndTentFiltersOfASquare) {
  Start();
  // 4x4, channel k of pixel (x, y) = 16 * y + 4 * x + k.
  byte pic[4 * 4 * 4];
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int k = 0; k < 4; k++) pic[(y * 4 + x) * 4 + k] = static_cast<byte>(16 * y + 4 * x + k);
  byte box[sizeof(pic)];
  // The box pass overwrites its buffer, so it works on a copy and leaves pic whole for the tent
  // pass.
  std::memcpy(box, pic, sizeof(pic));
  ri.Cvar_Set("r_simpleMipMaps", "1");
  R_MipMap(box, 4, 4);
  // Output (1, 0) averages (2,0) (3,0) (2,1) (3,1): (8 + 12 + 24 + 28) / 4 = 18, plus k.
  EXPECT_EQ(box[4], 18);
  EXPECT_EQ(box[(1 * 2 + 1) * 4 + 3], (40 + 44 + 56 + 60) / 4 + 3);

  ri.Cvar_Set("r_simpleMipMaps", "0");
  R_MipMap(pic, 4, 4);
  // Output (0, 0) takes rows and columns 3, 0, 1, 2 (wrapping) with weights 1 2 2 1.
  auto at = [](int x, int y) { return 16 * y + 4 * x; };
  const int w[4] = {1, 2, 2, 1}, idx[4] = {3, 0, 1, 2};
  int total = 0;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) total += w[r] * w[c] * at(idx[c], idx[r]);
  // The weights sum to 6 each way, hence 36. The total is 840, and 840 / 36 is cut to 23.
  EXPECT_EQ(pic[0], total / 36);
  EXPECT_EQ(fakeri::BytesUnder(TAG_TEMP_WORKSPACE), 0);  // the scratch picture is given back
}

}  // namespace
