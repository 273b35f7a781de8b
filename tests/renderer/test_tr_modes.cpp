// Tests of the video-mode table the window opens from.
#include <gtest/gtest.h>

#include "core/core.h"
#include "renderer/renderer.h"
#include "support/console_state.h"

namespace {

// Checks R_GetModeInfo three ways: modes 0 to 12 give fixed sizes, -1 takes its size from two
// cvars, and other numbers are refused.
TEST(VideoModes, BuiltInSizesCustomSizeAndRefusedModes) {
  ResetConsoleState();
  const int table[][3] = {
      {0, 320, 240},   {1, 400, 300},   {2, 512, 384},    {3, 640, 480},   {4, 800, 600},
      {5, 960, 720},   {6, 1024, 768},  {7, 1152, 864},   {8, 1280, 1024}, {9, 1600, 1200},
      {10, 2048, 1536}, {11, 856, 480}, {12, 2400, 600},
  };
  for (const auto& row : table) {
    int w = 0, h = 0;
    EXPECT_TRUE(R_GetModeInfo(&w, &h, row[0]));
    EXPECT_EQ(w, row[1]) << row[0];
    EXPECT_EQ(h, row[2]) << row[0];
  }

  // 1000 by 500 matches no table row, so a built-in size cannot pass for the custom one.
  Cvar_Set("r_customwidth", "1000");
  Cvar_Set("r_customheight", "500");
  int w = 0, h = 0;
  EXPECT_TRUE(R_GetModeInfo(&w, &h, -1));
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 500);

  // 13 and -2 sit just past either end of the accepted range.
  for (int mode : {13, -2, 1000}) {
    w = h = 7;
    EXPECT_FALSE(R_GetModeInfo(&w, &h, mode)) << mode;
    EXPECT_EQ(w, 7);  // nothing written
    EXPECT_EQ(h, 7);
  }
}

}  // namespace
