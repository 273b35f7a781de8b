// The sky on Mesa under Xvfb: a sky polygon filling the view turns into the cube's pictures
// around the eye, read back at the centre of a view down +X.
#include <string>

#include "support/image_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

using GlSky = GlRenderer;

std::string Solid(int r, int g, int b) {
  std::string rgba;
  for (int i = 0; i < 8 * 8; i++) rgba += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), '\xff'};
  return TgaOf(rgba, 8, 8, 2, 24, true);
}

TEST_F(GlSky, LookingDownPlusXShowsTheRightPicture) {
  const char* suffixes[6] = {"rt", "lf", "bk", "ft", "up", "dn"};
  const int colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  for (int i = 0; i < 6; i++) {
    fakeri::Files()[std::string("env/test_") + suffixes[i] + ".tga"] = Solid(colours[i][0], colours[i][1], colours[i][2]);
  }
  fakeri::Files()["shaders/sky.shader"] = "textures/testsky\n{\n  skyparms env/test - -\n}\n";
  Start();
  Cvar_Set("r_clear", "7");
  const qhandle_t sky = re->RegisterShader("textures/testsky");
  ASSERT_NE(sky, 0);
  ASSERT_NE(R_GetShaderByHandle(sky)->sky, nullptr);

  // A sky quad 100 units ahead, larger than the view.
  polyVert_t verts[4]{};
  const float corners[4][3] = {{100, -200, -200}, {100, 200, -200}, {100, 200, 200}, {100, -200, 200}};
  for (int i = 0; i < 4; i++) {
    VectorCopy(corners[i], verts[i].position);
    verts[i].modulate[0] = verts[i].modulate[3] = 255;
  }
  refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
  DrawFrame([&] {
    re->ClearScene();
    re->AddPolyToScene(sky, 4, verts);
    re->RenderScene(&fd);
  });
  ExpectPixel(ReadPixel(160, 120), {255, 0, 0});
  ExpectPixel(ReadPixel(160, 230), {255, 0, 0});  // 35 degrees up is still the +X side
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

}  // namespace
