// The light-grid display on Mesa under Xvfb: asking for the light at a grid point with the
// display on draws that point's ambient colour as a sprite and its light as a line.
#include <string>
#include <vector>

#include "support/level_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

using GlLightGrid = GlRenderer;

// MinimalLevel with 64-unit cells (3 x 3 x 2 points from (-64, -64, 0)): grid point (0, 0, 0)
// has a red ambient and a green light from above, every other point no light.
LevelBuilder LitPointLevel() {
  LevelBuilder b = MinimalLevel();
  b.SetEntities("{ \"gridsize\" \"64 64 64\" }");
  LevelGridPoint dark;
  dark.styles = {255, 255, 255, 255};
  b.AddGridPoint(dark);
  LevelGridPoint lit;
  lit.ambient[0] = {200, 0, 0};
  lit.directed[0] = {0, 200, 0};
  b.AddGridPoint(lit);
  std::vector<uint16_t> index(18, 0);
  index[4] = 1;
  b.SetGridIndex(index);
  return b;
}

bool Near(Pixel p, int r, int g, int b) { return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2; }

TEST_F(GlLightGrid, TheDisplayDrawsTheGridPointsOfALightingQuery) {
  fakeri::Files()["shaders/debug.shader"] =
      "gfx/misc/debugAmbient\n{\n  {\n    map $whiteimage\n    rgbGen entity\n  }\n}\n"
      "gfx/misc/debugArrow\n{\n  {\n    map $whiteimage\n    rgbGen entity\n  }\n}\n";
  fakeri::Files()["maps/lit.bsp"] = LitPointLevel().Bytes();
  Start();
  re->LoadWorld("maps/lit.bsp");
  Cvar_Set("r_debuglight", "1");

  // The eye 300 units back along -x, level with the point, looking at it.
  refdef_t fd = ViewDownX(320, 240, 0);
  VectorSet(fd.viewOrigin, -300, 0, 0);
  auto frame = [&](float firstAmbient) {
    DrawFrame([&] {
      re->ClearScene();
      const vec3_t point = {0, 0, 0};
      vec3_t ambient = {firstAmbient, 0, 0}, directed, direction;
      EXPECT_EQ(re->GetLighting(point, ambient, directed, direction), qtrue);
      re->RenderScene(&fd);
    });
  };
  // The line below the point: any of the middle columns of one row.
  auto lineShows = [](int row) {
    for (int x = 150; x <= 170; x++) {
      if (Near(ReadPixel(x, row), 0, 200, 0)) return true;
    }
    return false;
  };

  frame(0);
  EXPECT_FALSE(Near(ReadPixel(175, 135), 200, 0, 0));  // an ordinary query shows nothing
  EXPECT_FALSE(lineShows(40));

  // The point has all the weight: a sprite of radius 52 (about 28 pixels here) in its ambient
  // colour, and a line 257 units long down from it, away from its light.
  frame(666);
  ExpectPixel(ReadPixel(175, 135), {200, 0, 0});
  ExpectPixel(ReadPixel(145, 105), {200, 0, 0});
  EXPECT_FALSE(Near(ReadPixel(160 + 40, 120), 200, 0, 0));  // beyond its radius
  EXPECT_TRUE(lineShows(40));
  EXPECT_FALSE(lineShows(200));  // nothing above the point
  Cvar_Set("r_debuglight", "0");
}

}  // namespace
