// A skeletal character drawn on Mesa: the builders' figure registered through the renderer,
// posed in a T and with its arms turned down, found at the screen places the pose puts it.
#include <cstring>

#include "skeletal/skeletal.h"
#include "support/skeletal_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

// Where a point in the figure's file frame lands in the 320x240 view down +x, with the figure
// at (100, 0, -20) turned back by its entity axes so that its frame is the world's: 1.6
// pixels a unit at that depth, +y to the left, rows counted from the bottom as GL does.
int Column(float y) { return static_cast<int>(160 - 1.6f * y); }
int Row(float z) { return static_cast<int>(120 + 1.6f * (z - 20)); }

TEST_F(GlRenderer, SkeletalFigureInATAndBentPose) {
  fakeri::Files()["models/test/figure.gla"] = FigureSkeleton().Bytes();
  fakeri::Files()["models/test/figure.glm"] = FigureMesh().Bytes();
  Start();
  Cvar_Set("r_clear", "4");
  Cvar_Set("r_tholk2animsmooth", "0");  // each frame shows its pose, not a step toward it
  // The figure's shader is not in any script: it draws as the default shader, here one white
  // image in the batch's vertex colours, which are all red.
  ScopedImageShader white(tr.whiteImage);
  for (auto& colour : tess.vertexColors) {
    colour[0] = colour[3] = 255;
    colour[1] = colour[2] = 0;
  }
  const qhandle_t model = re->RegisterModel("models/test/figure.glm");
  ASSERT_NE(model, 0) << fakeri::Printed(2);
  CTholk2Info_v figure;
  ASSERT_EQ(re->InitTholk2Model(figure, "models/test/figure.glm", 0, 0, 0, 0, 0), 0);

  refEntity_t ent{};
  ent.reType = REFENT_MODEL;
  ent.model = model;
  ent.skeletalInstance = &figure;
  VectorSet(ent.origin, 100, 0, -20);
  VectorCopy(ent.origin, ent.lightOrigin);
  VectorCopy(ent.origin, ent.oldOrigin);
  // Axes that undo the skeletal system's quarter turn about z.
  VectorSet(ent.axis[0], 0, -1, 0);
  VectorSet(ent.axis[1], 1, 0, 0);
  VectorSet(ent.axis[2], 0, 0, 1);
  ent.radius = 60;
  ent.color[0] = ent.color[1] = ent.color[2] = ent.color[3] = 255;

  const Pixel figureColour{255, 0, 0}, background{0, 0, 255};
  struct Case {
    int frame;
    Pixel leftArmOut, leftArmDown, rightArmOut;
  };
  const Case cases[] = {
      {0, figureColour, background, figureColour},
      {1, background, figureColour, background},
  };
  refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
  for (const Case& c : cases) {
    ASSERT_TRUE(re->SetBoneAnim(&figure[0], "model_root", c.frame, 2, BFLAG_ANIM, 0, 0, -1, 0));
    DrawFrame([&] {
      re->ClearScene();
      re->AddRefEntityToScene(&ent);
      re->RenderScene(&fd);
    });
    SCOPED_TRACE(c.frame ? "bent" : "T pose");
    ExpectPixel(ReadPixel(Column(0), Row(20)), figureColour);  // the torso
    ExpectPixel(ReadPixel(Column(20), Row(39)), c.leftArmOut);
    ExpectPixel(ReadPixel(Column(-20), Row(39)), c.rightArmOut);
    ExpectPixel(ReadPixel(Column(7.5f), Row(25)), c.leftArmDown);  // beside the torso, below the shoulder
    ExpectPixel(ReadPixel(Column(40), Row(20)), background);
    re->EndFrame(nullptr, nullptr);
  }
  re->CleanTholk2Models(figure);
}

}  // namespace
