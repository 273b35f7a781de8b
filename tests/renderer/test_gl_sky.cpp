// The sky on Mesa under Xvfb: a sky polygon filling the view turns into the cube's pictures
// around the eye, read back at the centre of a view down +X, and a mirror shows the sky it faces.
#include <string>

#include "support/image_builder.h"
#include "support/level_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

using GlSky = GlRenderer;

std::string Solid(int r, int g, int b) {
  std::string rgba;
  for (int i = 0; i < 8 * 8; i++) rgba += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b), '\xff'};
  return TgaOf(rgba, 8, 8, 2, 24, true);
}

// The six sides in six colours: +X red, -X green, +Y blue, -Y yellow, top cyan, bottom magenta.
void WriteSkyPictures() {
  const char* suffixes[6] = {"rt", "lf", "bk", "ft", "up", "dn"};
  const int colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  for (int i = 0; i < 6; i++) {
    fakeri::Files()[std::string("env/test_") + suffixes[i] + ".tga"] = Solid(colours[i][0], colours[i][1], colours[i][2]);
  }
}

TEST_F(GlSky, LookingDownPlusXShowsTheRightPicture) {
  WriteSkyPictures();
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

// The demo's room with its open sky and its mirror on the +X wall, seen from 412 units before
// the mirror, where the top of the view is the mirror's and only its view faces the sky. That
// view draws the sky first, after a frame whose last batch left front-side culling on and drew
// nothing flat after it, as a level with no text on screen does; the mirror's view is wound
// the other way, so the sky must not take that cull state over.
TEST_F(GlSky, AMirrorShowsTheSkyItFacesAfterAFrameThatEndedOnACulledBatch) {
  WriteSkyPictures();
  fakeri::Files()["shaders/sky.shader"] =
      // A cloud layer (which sorts the sky before the opaque surfaces, as the demo's does) and
      // a mirror, each a filter of white that leaves the colours under it as they are.
      "textures/demo/sky\n{\n  surfaceparm sky\n  skyparms env/test 512 -\n"
      "  {\n    map $whiteimage\n    blendfunc GL_DST_COLOR GL_ZERO\n  }\n}\n"
      "textures/demo/mirror\n{\n  portal\n  {\n    map $whiteimage\n    blendfunc GL_DST_COLOR GL_ZERO\n  }\n}\n";
  fakeri::Files()["maps/room.bsp"] = DemoRoomLevel().Bytes();
  Start();
  re->LoadWorld("maps/room.bsp");
  Cvar_Set("r_clear", "8");  // black where nothing draws

  refEntity_t portal{};
  portal.reType = REFENT_PORTAL_SURFACE;
  VectorSet(portal.origin, 508, 0, 256);
  VectorCopy(portal.origin, portal.oldOrigin);
  refdef_t fd = ViewDownX(320, 240, 0);
  VectorSet(fd.viewOrigin, 100, 300, 50);
  for (int frame = 0; frame < 3; frame++) {
    DrawFrame([&] {
      re->ClearScene();
      re->AddRefEntityToScene(&portal);
      re->RenderScene(&fd);
    });
    // The mirror's view looks down -X and up into the room's sky: the green side.
    for (int row : {239, 225}) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << " row " << row);
      ExpectPixel(ReadPixel(160, row), {0, 255, 0});
    }
    re->EndFrame(nullptr, nullptr);
  }
}

}  // namespace
