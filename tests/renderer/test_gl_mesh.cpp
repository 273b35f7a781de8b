// An MD3 model drawn on Mesa: a flat-shaded square placed in the view lands where the view's
// geometry puts it.
#include "renderer/tr_model.h"
#include "support/md3_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

TEST_F(GlRenderer, AnMd3ModelIsDrawnWhereItStands) {
  fakeri::Files()["shaders/flat.shader"] =
      "models/flat\n{\ncull disable\n{\nmap $whiteimage\nrgbGen const ( 0 1 0 )\n}\n}\n";
  fakeri::Files()["models/flat.md3"] = SquareModel(1, 100, 0, "models/flat").Bytes();
  Start();
  Cvar_Set("r_clear", "4");
  refEntity_t ent{};
  ent.reType = REFENT_MODEL;
  ent.model = re->RegisterModel("models/flat.md3");
  ASSERT_GT(ent.model, 0);
  // The square's own x, y and z become the world's y, z and x: it faces the eye 100 units on.
  VectorSet(ent.origin, 100, 0, 0);
  VectorSet(ent.axis[0], 0, 1, 0);
  VectorSet(ent.axis[1], 0, 0, 1);
  VectorSet(ent.axis[2], 1, 0, 0);
  refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
  DrawFrame([&] {
    re->ClearScene();
    re->AddRefEntityToScene(&ent);
    re->RenderScene(&fd);
  });
  // At 100 units the view is 200 by 150: the square covers columns 80-240 and rows 40-200.
  ExpectPixel(ReadPixel(160, 120), {0, 255, 0});
  ExpectPixel(ReadPixel(85, 45), {0, 255, 0});
  ExpectPixel(ReadPixel(235, 195), {0, 255, 0});
  ExpectPixel(ReadPixel(75, 120), {0, 0, 255});
  ExpectPixel(ReadPixel(160, 205), {0, 0, 255});
  re->EndFrame(nullptr, nullptr);
}

}  // namespace
