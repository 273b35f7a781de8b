// Surface sprites on Mesa under Xvfb: red grass blades grown on a blue patch of floor stand on
// it, rising from its rows of the picture to their height above the horizon and no higher.
#include <string>
#include <vector>

#include "renderer/backend/tb_sprites.h"
#include "support/level_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

using GlSurfaceSprites = GlRenderer;

// A grass patch 64 units square, 192 to 256 units ahead of an eye at (0, 0, 16), in a level of
// one leaf that lists it.
LevelBuilder GrassLevel() {
  LevelBuilder b;
  const int solid = b.AddShader("textures/test/solid", 0, 1);
  const int grass = b.AddShader("textures/test/grass", 0, 1);
  const int floor = b.AddBoxBrush({-512, -512, -16}, {512, 512, 0}, solid);
  const int patch = b.AddQuad(grass, {192, -32, 0}, {256, -32, 0}, {256, 32, 0}, {192, 32, 0}, {0, 0, 1});
  const int split = b.AddPlane(0, 0, 1, 0);
  b.AddNode(split, LevelBuilder::Leaf(1), LevelBuilder::Leaf(0));
  b.AddLeaf(-1, -1, {floor});
  b.AddLeaf(0, 0, {}, {patch});
  b.SetNodeBounds(0, {-512, -512, -16}, {512, 512, 512});
  b.SetLeafBounds(1, {-512, -512, 0}, {512, 512, 512});
  b.AddModel({-512, -512, -16}, {512, 512, 512}, 0, 0);
  return b;
}

bool IsRed(Pixel p) { return p.r > 150 && p.g < 80 && p.b < 80; }
bool IsBlue(Pixel p) { return p.b > 150 && p.r < 80 && p.g < 80; }

// The rows (from the bottom) of the middle columns that show red, and whether any is blue.
struct Column {
  int lowestRed = 1000, highestRed = -1;
  int red = 0;
  bool blue = false;
};

Column ScanMiddle() {
  std::vector<unsigned char> rgba(320 * 240 * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  Column c;
  for (int y = 0; y < 240; y++) {
    for (int x = 150; x < 170; x++) {
      const unsigned char* p = &rgba[(y * 320 + x) * 4];
      const Pixel px{p[0], p[1], p[2]};
      if (IsBlue(px)) c.blue = true;
      if (!IsRed(px)) continue;
      c.red++;
      c.lowestRed = std::min(c.lowestRed, y);
      c.highestRed = std::max(c.highestRed, y);
    }
  }
  return c;
}

TEST_F(GlSurfaceSprites, GrassBladesStandOnTheirSurface) {
  fakeri::Files()["shaders/grass.shader"] =
      "textures/test/grass\n{\n  {\n    map textures/test/blue\n  }\n"
      "  {\n    map textures/test/red\n    surfaceSprites vertical 6 32 6 1000\n    ssFademax 2000\n  }\n}\n";
  fakeri::Files()["maps/grass.bsp"] = GrassLevel().Bytes();
  Start();
  MakeGlTestImage("textures/test/blue", 2, 2, std::vector<uint32_t>(4, 0xffff0000));
  MakeGlTestImage("textures/test/red", 2, 2, std::vector<uint32_t>(4, 0xff0000ff));
  re->LoadWorld("maps/grass.bsp");
  ssState = SurfaceSpriteState{};

  refdef_t fd = ViewDownX(320, 240, 0);
  VectorSet(fd.viewOrigin, 0, 0, 16);
  auto frame = [&](int ms) {
    fd.time = ms;
    DrawFrame([&] {
      re->ClearScene();
      re->RenderScene(&fd);
    });
  };

  // The eye is 16 units up: 160 pixels of focal length put the patch's far and near edges 10
  // and 13.3 rows below the horizon (row 120), and 32-unit blades' tops as far above it.
  Cvar_Set("r_surfaceSprites", "0");
  frame(1000);
  Column bare = ScanMiddle();
  EXPECT_TRUE(bare.blue) << "the patch shows";
  EXPECT_EQ(bare.red, 0);

  Cvar_Set("r_surfaceSprites", "1");
  frame(2000);
  frame(2050);  // the blades turn to the view they saw in the frame before
  Column grown = ScanMiddle();
  ASSERT_GT(grown.red, 40);
  EXPECT_GE(grown.lowestRed, 105) << "no blade below the patch's near edge";
  EXPECT_LE(grown.lowestRed, 110) << "blades reach down to the patch";
  EXPECT_GE(grown.highestRed, 128) << "blades rise above the horizon";
  EXPECT_LE(grown.highestRed, 134) << "and no higher than their height";
  re->EndFrame(nullptr, nullptr);
}

}  // namespace
