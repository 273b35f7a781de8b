// Dynamic lights, stencil shadows and the screen distortion on Mesa under Xvfb: a grey floor
// seen from above, lit by a dynamic light of the scene and shadowed by a floating cube, and a
// distortion polygon that shows the screen stretched, read back pixel by pixel.
#include <cmath>
#include <cstring>

#include "support/level_builder.h"
#include "support/md3_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

// A floor face over x, y in [-512, 512] at z = 0 in the one open leaf above it.
LevelBuilder FloorLevel() {
  LevelBuilder b;
  const int shader = b.AddShader("textures/test/floor", 0, 1);
  const int brush = b.AddBoxBrush({-512, -512, -16}, {512, 512, 0}, shader);
  const int face = b.AddQuad(shader, {-512, 512, 0}, {512, 512, 0}, {512, -512, 0}, {-512, -512, 0}, {0, 0, 1});
  const int split = b.AddPlane(0, 0, 1, 0);
  const int root = b.AddNode(split, LevelBuilder::Leaf(1), LevelBuilder::Leaf(0));
  b.SetNodeBounds(root, {-512, -512, -16}, {512, 512, 512});
  const int solid = b.AddLeaf(-1, -1, {brush});
  const int open = b.AddLeaf(0, 0, {}, {face});
  b.SetLeafBounds(solid, {-512, -512, -16}, {512, 512, 0});
  b.SetLeafBounds(open, {-512, -512, 0}, {512, 512, 512});
  b.AddModel({-512, -512, -16}, {512, 512, 512}, 0, 1, face, 1);
  return b;
}

class GlEffects : public GlRenderer {
 protected:
  void SetUp() override {
    GlRenderer::SetUp();
    fakeri::Files()["shaders/effects.shader"] =
        "textures/test/floor\n{\n{\nmap $whiteimage\nrgbGen const ( 0.4 0.4 0.4 )\n}\n}\n"
        "models/test/cube\n{\ncull disable\n{\nmap $whiteimage\nrgbGen const ( 0 1 0 )\n}\n}\n";
    fakeri::Files()["maps/floor.bsp"] = FloorLevel().Bytes();
    fakeri::Files()["models/cube.md3"] = CubeModel(16, "models/test/cube").Bytes();
    Start();
    Cvar_Set("r_clear", "4");
    re->LoadWorld("maps/floor.bsp");
  }

  // The floor from 256 units above: screen up is +x, screen right is -y, and one floor unit is
  // 0.625 pixels.
  static refdef_t ViewDown() {
    refdef_t fd = ViewDownX(320, 240, 0);
    VectorSet(fd.viewOrigin, 0, 0, 256);
    VectorSet(fd.viewAxis[0], 0, 0, -1);
    VectorSet(fd.viewAxis[1], 0, 1, 0);
    VectorSet(fd.viewAxis[2], 1, 0, 0);
    fd.time = 1000;
    return fd;
  }
  // The pixel showing floor point (x, y).
  static Pixel FloorPixel(float x, float y) {
    return ReadPixel(160 - static_cast<int>(std::lround(y * 0.625f)), 120 + static_cast<int>(std::lround(x * 0.625f)));
  }
};

constexpr Pixel kFloor = {102, 102, 102};

TEST_F(GlEffects, ADynamicLightBrightensTheFloorAroundItOnly) {
  for (const char* style : {"1", "0"}) {
    Cvar_Set("r_dlightStyle", style);
    refdef_t fd = ViewDown();
    DrawFrame([&] {
      re->ClearScene();
      re->RenderScene(&fd);
    });
    ExpectPixel(FloorPixel(0, 0), kFloor);

    const vec3_t at = {0, 0, 32};
    DrawFrame([&] {
      re->ClearScene();
      re->AddLightToScene(at, 128, 0.5f, 0, 0);
      re->RenderScene(&fd);
    });
    const Pixel centre = FloorPixel(0, 0);
    EXPECT_GT(centre.r, 200) << "style " << style;
    EXPECT_NEAR(centre.g, kFloor.g, 1) << "a red light adds no green";
    const Pixel near = FloorPixel(12, 12);
    EXPECT_GT(near.r, kFloor.r + 10) << "style " << style;
    EXPECT_LT(near.r, centre.r) << "style " << style;
    // The falloff picture ends at about a quarter of the light's reach on the floor.
    ExpectPixel(FloorPixel(0, 60), kFloor);
    ExpectPixel(FloorPixel(0, 200), kFloor);
    ExpectPixel(FloorPixel(150, 0), kFloor);
    ExpectPixel(FloorPixel(-150, -150), kFloor);
    re->EndFrame(nullptr, nullptr);
  }
}

TEST_F(GlEffects, AStencilShadowHalvesTheFloorInsideIt) {
  ASSERT_GE(glConfig.stencilBits, 4) << "the window was made without a stencil buffer";
  Cvar_Set("cg_shadows", "2");
  refEntity_t cube{};
  cube.reType = REFENT_MODEL;
  cube.model = re->RegisterModel("models/cube.md3");
  ASSERT_GT(cube.model, 0);
  cube.renderFlags = REFFX_CAST_SHADOW;
  VectorSet(cube.origin, 0, 0, 96);
  VectorSet(cube.axis[0], 1, 0, 0);
  VectorSet(cube.axis[1], 0, 1, 0);
  VectorSet(cube.axis[2], 0, 0, 1);
  cube.shadowPlaneHeight = 0;
  // The light falls from +x and above: the shadow is cast toward -x, 0.3 units aside per unit
  // of height, so the floor over x in about [-37, -21] shows past the cube.
  VectorSet(tr.sunDir, 1, 0, 1);
  VectorNormalize(tr.sunDir);

  refdef_t fd = ViewDown();
  DrawFrame([&] {
    re->ClearScene();
    re->AddRefEntityToScene(&cube);
    re->RenderScene(&fd);
  });
  ExpectPixel(FloorPixel(0, 0), {0, 255, 0});  // the cube's top
  ExpectPixel(FloorPixel(-30, 0), {51, 51, 51});
  ExpectPixel(FloorPixel(30, 0), kFloor);
  ExpectPixel(FloorPixel(-30, 60), kFloor);
  ExpectPixel(FloorPixel(-100, 0), kFloor);
  re->EndFrame(nullptr, nullptr);

  Cvar_Set("cg_shadows", "1");
  DrawFrame([&] {
    re->ClearScene();
    re->AddRefEntityToScene(&cube);
    re->RenderScene(&fd);
  });
  ExpectPixel(FloorPixel(-30, 0), kFloor);
  re->EndFrame(nullptr, nullptr);
}

// A quad 100 units down +x over y in [y0, y1] and z in [z0, z1]; the view shows y = 100 at its
// left edge and y = -100 at its right, 1.6 pixels a unit.
void AddQuad(qhandle_t shader, float y0, float y1, float z0, float z1) {
  polyVert_t verts[4]{};
  const float corners[4][3] = {{100, y0, z0}, {100, y1, z0}, {100, y1, z1}, {100, y0, z1}};
  for (int i = 0; i < 4; i++) {
    VectorCopy(corners[i], verts[i].position);
    std::memset(verts[i].modulate, 255, 4);
  }
  RE_AddPolyToScene(shader, 4, verts);
}

TEST_F(GlRenderer, ADistortionSurfaceShowsTheScreenStretchedOverIt) {
  fakeri::Files()["shaders/red.shader"] = "textures/test/red\n{\ncull none\n{\nmap $whiteimage\nrgbGen const ( 1 0 0 )\n}\n}\n";
  Start();
  ASSERT_GE(glConfig.stencilBits, 4);
  Cvar_Set("r_clear", "4");
  const qhandle_t red = re->RegisterShader("textures/test/red");
  const qhandle_t distortion = tr.distortionShader->index;
  ASSERT_GT(red, 0);
  // The copy is the middle 256 columns of the 320; inset by a quarter on each side, it
  // stretches over the screen so that column 300 shows column 216 of the frame.
  *re->get_tr_distortionStretch() = 0.25f;
  refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
  // A red stripe over columns 200-240, and the distortion over columns 280-320.
  auto scene = [&] {
    re->ClearScene();
    AddQuad(red, -25, -50, -100, 100);
    AddQuad(distortion, -75, -110, -20, 20);
    re->RenderScene(&fd);
  };
  // The first frame leaves its marks in the stencil, which the next clears.
  DrawFrame(scene);
  re->EndFrame(nullptr, nullptr);
  DrawFrame(scene);
  ExpectPixel(ReadPixel(220, 120), {255, 0, 0});
  ExpectPixel(ReadPixel(300, 120), {255, 0, 0});
  ExpectPixel(ReadPixel(260, 120), {0, 0, 255});
  ExpectPixel(ReadPixel(300, 180), {0, 0, 255});  // above the distortion
  re->EndFrame(nullptr, nullptr);
  *re->get_tr_distortionStretch() = 0;

  // Without the distortion surface nothing is copied over the frame.
  DrawFrame([&] {
    re->ClearScene();
    AddQuad(red, -25, -50, -100, 100);
    re->RenderScene(&fd);
  });
  ExpectPixel(ReadPixel(300, 120), {0, 0, 255});
  re->EndFrame(nullptr, nullptr);
}

}  // namespace
