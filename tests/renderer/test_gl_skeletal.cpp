// A skeletal character drawn on Mesa: the builders' figure registered through the renderer,
// posed in a T and with its arms turned down, found at the screen places the pose puts it, and
// a gore mark on it seen while it lives.
#include <cstring>

#include "shared/q_miniheap.h"
#include "skeletal/skeletal.h"
#include "support/skeletal_builder.h"
#include "support/gore_request.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

// Where a point in the figure's file frame lands in the 320x240 view down +x, with the figure
// at (100, 0, -20) turned back by its entity axes so that its frame is the world's: 1.6
// pixels a unit at that depth, +y to the left, rows counted from the bottom as GL does.
int Column(float y) { return static_cast<int>(160 - 1.6f * y); }
int Row(float z) { return static_cast<int>(120 + 1.6f * (z - 20)); }

// The figure at (100, 0, -20), its axes undoing the skeletal system's quarter turn about z.
refEntity_t FigureEntity(qhandle_t model, CTholk2Info_v* figure) {
  refEntity_t ent{};
  ent.reType = REFENT_MODEL;
  ent.model = model;
  ent.skeletalInstance = figure;
  VectorSet(ent.origin, 100, 0, -20);
  VectorCopy(ent.origin, ent.lightOrigin);
  VectorCopy(ent.origin, ent.oldOrigin);
  VectorSet(ent.axis[0], 0, -1, 0);
  VectorSet(ent.axis[1], 1, 0, 0);
  VectorSet(ent.axis[2], 0, 0, 1);
  ent.radius = 60;
  ent.color[0] = ent.color[1] = ent.color[2] = ent.color[3] = 255;
  return ent;
}

// The batch's vertex colours, which the image shader draws in: all red.
void PaintBatchRed() {
  for (auto& colour : tess.vertexColors) {
    colour[0] = colour[3] = 255;
    colour[1] = colour[2] = 0;
  }
}

TEST_F(GlRenderer, SkeletalFigureInATAndBentPose) {
  fakeri::Files()["models/test/figure.gla"] = FigureSkeleton().Bytes();
  fakeri::Files()["models/test/figure.glm"] = FigureMesh().Bytes();
  Start();
  Cvar_Set("r_clear", "4");
  Cvar_Set("r_tholk2animsmooth", "0");  // each frame shows its pose, not a step toward it
  // The figure's shader is not in any script: it draws as the default shader, here one white
  // image in the batch's vertex colours, which are all red.
  ScopedImageShader white(tr.whiteImage);
  PaintBatchRed();
  const qhandle_t model = re->RegisterModel("models/test/figure.glm");
  ASSERT_NE(model, 0) << fakeri::Printed(2);
  CTholk2Info_v figure;
  ASSERT_EQ(re->InitTholk2Model(figure, "models/test/figure.glm", 0, 0, 0, 0, 0), 0);

  refEntity_t ent = FigureEntity(model, &figure);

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

// "vid_restart" shuts the renderer down for a restart and starts it again: the instance and
// its pose live on, and the registry image stored on the way out is taken back at the start.
TEST_F(GlRenderer, SkeletalInstancesOutliveARestart) {
  fakeri::Files()["models/test/figure.gla"] = FigureSkeleton().Bytes();
  fakeri::Files()["models/test/figure.glm"] = FigureMesh().Bytes();
  Start();
  Cvar_Set("r_clear", "4");
  Cvar_Set("r_tholk2animsmooth", "0");
  CTholk2Info_v figure;
  ASSERT_EQ(re->InitTholk2Model(figure, "models/test/figure.glm", 0, 0, 0, 0, 0), 0);
  ASSERT_TRUE(re->SetBoneAnim(&figure[0], "model_root", 1, 2, BFLAG_ANIM, 0, 0, -1, 0));  // arms down
  const int hand = re->AddBolt(&figure[0], "larm");
  ASSERT_GE(hand, 0);
  const std::string lists = std::string(reinterpret_cast<const char*>(figure[0].boneList.data()),
                                        figure[0].boneList.size() * sizeof(boneInfo_t));

  re->Shutdown(qtrue, qtrue);
  EXPECT_EQ(fakeri::StoredBlocks("t2infoarray"), 1);
  Start();
  EXPECT_EQ(fakeri::StoredBlocks("t2infoarray"), 0) << "the start takes the image back";
  Cvar_Set("r_clear", "4");
  Cvar_Set("r_tholk2animsmooth", "0");
  ASSERT_TRUE(figure.IsValid());
  ASSERT_EQ(figure.size(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(figure[0].boneList.data()),
                        figure[0].boneList.size() * sizeof(boneInfo_t)),
            lists);
  EXPECT_EQ(re->AddBolt(&figure[0], "larm"), hand);

  ScopedImageShader white(tr.whiteImage);
  PaintBatchRed();
  refEntity_t ent = FigureEntity(re->RegisterModel("models/test/figure.glm"), &figure);
  ASSERT_NE(ent.model, 0);
  refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
  DrawFrame([&] {
    re->ClearScene();
    re->AddRefEntityToScene(&ent);
    re->RenderScene(&fd);
  });
  ExpectPixel(ReadPixel(Column(7.5f), Row(25)), Pixel{255, 0, 0});  // the left arm, still down
  ExpectPixel(ReadPixel(Column(20), Row(39)), Pixel{0, 0, 255});
  re->EndFrame(nullptr, nullptr);
  re->CleanTholk2Models(figure);
}

// The figure's front, hit in its middle, turns the mark's green until the mark's life ends.
TEST_F(GlRenderer, AGoreMarkShowsOnTheSurfaceItWasLaidOnUntilItExpires) {
  fakeri::Files()["models/test/figure.gla"] = FigureSkeleton().Bytes();
  fakeri::Files()["models/test/figure.glm"] = FigureMesh().Bytes();
  // Both sides, as the figure's own default shader draws them.
  fakeri::Files()["shaders/gore.shader"] =
      "gfx/test/wound\n{\ncull none\npolygonOffset\n{\nmap $whiteimage\nrgbGen const ( 0 1 0 )\n}\n}\n";
  Start();
  static std::vector<char> block(256 * 1024);
  static CMiniHeap heap(block.data(), static_cast<int>(block.size()));
  ri.GetT2VertSpaceServer = [] { return &heap; };
  Cvar_Set("r_clear", "4");
  ScopedImageShader white(tr.whiteImage);
  PaintBatchRed();
  const qhandle_t model = re->RegisterModel("models/test/figure.glm");
  ASSERT_NE(model, 0) << fakeri::Printed(2);
  CTholk2Info_v figure;
  ASSERT_EQ(re->InitTholk2Model(figure, "models/test/figure.glm", 0, 0, 0, 0, 0), 0);
  re->SetTime(1000, 0);

  // As angles, the entity's axes are a yaw of -90.
  const refEntity_t ent = FigureEntity(model, &figure);

  const vec3_t alongX = {1, 0, 0};
  const vec3_t torsoFront = {96, 0, 0};  // file (-4, 0, 20)
  SSkinGoreData_s gore = SmallGoreRequest(1000, alongX, torsoFront);
  VectorSet(gore.angles, 0, -90, 0);
  VectorCopy(ent.origin, gore.position);
  gore.shaderHandle = re->RegisterShader("gfx/test/wound");
  ASSERT_NE(gore.shaderHandle, 0);
  re->AddSkinGore(figure, gore);
  EXPECT_EQ(heap.Used(), 0);
  ASSERT_NE(figure[0].goreSetTag, 0);

  const Pixel red{255, 0, 0}, green{0, 255, 0};
  refdef_t fd = ViewDownX(320, 240, VIEWFLAG_NO_WORLD);
  for (const int time : {1500, 2000}) {
    SCOPED_TRACE(time);
    re->SetTime(time, 0);
    DrawFrame([&] {
      re->ClearScene();
      re->AddRefEntityToScene(&ent);
      re->RenderScene(&fd);
    });
    const Pixel front = time < 2000 ? green : red;
    ExpectPixel(ReadPixel(Column(0), Row(20)), front);
    ExpectPixel(ReadPixel(Column(4), Row(5)), front);
    ExpectPixel(ReadPixel(Column(20), Row(39)), red);  // an arm: no mark
    re->EndFrame(nullptr, nullptr);
  }
  re->CleanTholk2Models(figure);
}

}  // namespace
