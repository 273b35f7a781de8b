// An MD3 entity's surfaces in the scene: shaders by entity, skin and surface, frames, culling,
// level of detail by distance and the shadow surfaces.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/tr_model.h"
#include "support/md3_builder.h"
#include "support/skeletal_builder.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

class Meshes : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    RE_RegisterModels_DeleteAll();
    fakeri::Files()["shaders/mesh.shader"] =
        "models/square\n{\n{\nmap $whiteimage\n}\n}\nmodels/custom\n{\n{\nmap $whiteimage\n}\n}\n"
        "models/skinned\n{\n{\nmap $whiteimage\n}\n}\n";
    Start();
    AddFile("models/sq.md3", SquareModel(10).Bytes());
    model = re->RegisterModel("models/sq.md3");
  }
  void TearDown() override {
    RE_RegisterModels_DeleteAll();
    RendererTest::TearDown();
  }
  static void AddFile(const std::string& name, const std::string& bytes) { fakeri::Files()[name] = bytes; }

  refEntity_t Entity(float x = 100) const {
    refEntity_t ent{};
    ent.reType = REFENT_MODEL;
    ent.model = model;
    VectorSet(ent.origin, x, 0, 0);
    VectorSet(ent.axis[0], 1, 0, 0);
    VectorSet(ent.axis[1], 0, 1, 0);
    VectorSet(ent.axis[2], 0, 0, 1);
    return ent;
  }
  // Renders one entity; the shaders of its draw surfaces in their order.
  std::vector<const shader_t*> Render(const refEntity_t& ent) {
    re->ClearScene();
    re->AddRefEntityToScene(&ent);
    refdef_t fd = ViewDownX(640, 480, VIEWFLAG_NO_WORLD);
    first = tr.refdef.numDrawSurfs;  // the frame's earlier scenes stay in the list
    re->RenderScene(&fd);
    std::vector<const shader_t*> shaders;
    for (int i = first; i < tr.refdef.numDrawSurfs; i++) {
      shaders.push_back(tr.sortedShaders[(backEndData->drawSurfs[i].sort >> 18) & (MAX_SHADERS - 1)]);
    }
    return shaders;
  }
  // Behind the eye the projected size is 0, so the bias alone picks the level: the surface drawn
  // at that level (nullptr for none) and the count of draw surfaces.
  const md3Surface_t* DrawnAtLevel(const refEntity_t& ent, int bias, size_t* drawn) {
    Cvar_Set("r_lodbias", std::to_string(bias).c_str());
    *drawn = Render(ent).size();
    Cvar_Set("r_lodbias", "0");
    return *drawn ? DrawnSurface() : nullptr;
  }
  const md3Surface_t* DrawnSurface(int i = 0) const {
    return reinterpret_cast<const md3Surface_t*>(backEndData->drawSurfs[first + i].surface);
  }
  const md3Surface_t* SurfaceOfLevel(int lod) const {
    const md3Header_t* md3 = R_GetModelByHandle(model)->md3Lods[lod];
    return reinterpret_cast<const md3Surface_t*>(reinterpret_cast<const byte*>(md3) + md3->ofsSurfaces);
  }

  qhandle_t model = 0;
  int first = 0;
};

TEST_F(Meshes, TheShaderComesFromTheEntityTheSkinOrTheSurface) {
  refEntity_t ent = Entity();
  EXPECT_EQ(Render(ent), (std::vector<const shader_t*>{R_FindShaderByName("models/square")}));
  EXPECT_EQ(DrawnSurface(), SurfaceOfLevel(0));

  ent.shader = re->RegisterShader("models/custom");
  EXPECT_EQ(Render(ent), (std::vector<const shader_t*>{R_FindShaderByName("models/custom")}));

  AddFile("models/sq.skin", "square,models/skinned\n");
  AddFile("models/other.skin", "body,models/skinned\n");
  ent.shader = 0;
  ent.skin = re->RegisterSkin("models/sq.skin");
  EXPECT_EQ(Render(ent), (std::vector<const shader_t*>{R_FindShaderByName("models/skinned")}));
  ent.skin = re->RegisterSkin("models/other.skin");  // no entry for "square"
  EXPECT_EQ(Render(ent), (std::vector<const shader_t*>{tr.defaultShader}));
}

TEST_F(Meshes, FramesWrapClampOrFallBackToTheFirst) {
  const struct {
    int flags, frame, oldFrame, drawnFrame, drawnOld;
    bool warns;
  } cases[] = {
      {REFFX_WRAP_FRAMES, 25, 13, 5, 3, false},
      {REFFX_CLAMP_FRAMES, 25, 9, 9, 9, false},
      {0, 10, 2, 0, 0, true},
      {0, 3, -1, 0, 0, true},
      {REFFX_CLAMP_FRAMES, -2, 4, 0, 0, true},
  };
  for (const auto& c : cases) {
    refEntity_t ent = Entity();
    ent.renderFlags = c.flags;
    ent.frame = c.frame;
    ent.oldFrame = c.oldFrame;
    const size_t printed = fakeri::Printed(PRINT_ALL).size();
    Render(ent);
    EXPECT_EQ(backEndData->entities[r_numentities - 1].entity.frame, c.drawnFrame) << c.frame;
    EXPECT_EQ(backEndData->entities[r_numentities - 1].entity.oldFrame, c.drawnOld) << c.frame;
    EXPECT_EQ(fakeri::Printed(PRINT_ALL).find("R_AddMD3Surfaces: no such frame", printed) != std::string::npos,
              c.warns)
        << c.frame;
  }
}

TEST_F(Meshes, AModelOutsideTheViewAddsNothing) {
  EXPECT_TRUE(Render(Entity(-100)).empty());
  EXPECT_TRUE(Render(Entity(12500)).empty());  // past the default cull distance, with no world loaded
  EXPECT_EQ(tr.c_sphere_cull_md3_out, 2);
  EXPECT_EQ(Render(Entity(100)).size(), 1u);
  EXPECT_EQ(tr.c_sphere_cull_md3_in, 1);
}

TEST_F(Meshes, DistantModelsUseCoarserLevels) {
  AddFile("models/l.md3", SquareModel(1).Bytes());
  AddFile("models/l_1.md3", SquareModel(1).Bytes());
  AddFile("models/l_2.md3", SquareModel(1).Bytes());
  model = re->RegisterModel("models/l.md3");
  Render(Entity(20));
  EXPECT_EQ(DrawnSurface(), SurfaceOfLevel(0));
  Render(Entity(4000));
  EXPECT_EQ(DrawnSurface(), SurfaceOfLevel(2));
  Cvar_Set("r_lodbias", "-5");  // the bias can pull a level back, within the levels
  Render(Entity(4000));
  EXPECT_EQ(DrawnSurface(), SurfaceOfLevel(0));
  Cvar_Set("r_lodbias", "0");
}

// A model of `frames` frames whose every frame lies 8000 units ahead of its entity along x: an
// entity behind the eye draws it ahead, and a frame read from outside the frame table (bounds of
// zero size at the entity's origin) is culled.
std::string AheadModel(int frames) {
  Md3Builder b = SquareModel(frames);
  for (Md3BuildFrame& f : b.frames) {
    f.localOrigin = {8000, 0, 0};
    f.radius = 32;
    f.mins = {7984, -16, -16};
    f.maxs = {8016, 16, 16};
  }
  return b.Bytes();
}

TEST_F(Meshes, EachLevelOfDetailReadsOnlyTheFramesItHas) {
  // As a published player model's legs: 210 frames, then 206 and 220 at the coarser levels.
  AddFile("models/p/lower.md3", AheadModel(210));
  AddFile("models/p/lower_1.md3", AheadModel(206));
  AddFile("models/p/lower_2.md3", AheadModel(220));
  model = re->RegisterModel("models/p/lower.md3");
  ASSERT_EQ(R_GetModelByHandle(model)->lodCount, 3);
  for (int lod = 0; lod < 3; lod++) {
    SCOPED_TRACE(lod);
    refEntity_t ent = Entity(-4000);
    ent.frame = 209;
    ent.oldFrame = 208;
    ent.backLerp = 0.5f;
    const size_t printed = fakeri::Printed(PRINT_ALL).size();
    size_t drawn = 0;
    EXPECT_EQ(DrawnAtLevel(ent, lod, &drawn), SurfaceOfLevel(lod));
    EXPECT_EQ(drawn, 1u);
    EXPECT_EQ(fakeri::Printed(PRINT_ALL).find("no such frame", printed), std::string::npos);
  }
}

TEST_F(Meshes, ALevelFileThatIsNotAnMd3LeavesNoEmptySlot) {
  AddFile("models/k/m.md3", AheadModel(1));
  AddFile("models/k/m_1.md3", Chain3Skeleton().Bytes());
  AddFile("models/k/m_2.md3", AheadModel(3));
  model = re->RegisterModel("models/k/m.md3");
  ASSERT_GT(model, 0);
  for (int lod = 0; lod < 3; lod++) {
    size_t drawn = 0;
    EXPECT_EQ(DrawnAtLevel(Entity(-4000), lod, &drawn), SurfaceOfLevel(2)) << lod;
    EXPECT_EQ(drawn, 1u) << lod;
  }
}

TEST_F(Meshes, ASizeThatIsNotANumberTakesTheFinestLevel) {
  Md3Builder finest = SquareModel(1);
  finest.frames[0].maxs = {std::nanf(""), 0, 0};
  AddFile("models/n.md3", finest.Bytes());
  AddFile("models/n_1.md3", SquareModel(1).Bytes());
  AddFile("models/n_2.md3", SquareModel(1).Bytes());
  model = re->RegisterModel("models/n.md3");
  ASSERT_EQ(Render(Entity(4000)).size(), 1u);  // far enough for the coarsest, were its size known
  EXPECT_EQ(DrawnSurface(), SurfaceOfLevel(0));
}

TEST_F(Meshes, ShadowSurfacesFollowTheShadowSetting) {
  const shader_t* square = R_FindShaderByName("models/square");
  refEntity_t ent = Entity();
  ent.renderFlags = REFFX_CAST_SHADOW;
  Cvar_Set("cg_shadows", "3");
  std::vector<const shader_t*> drawn = Render(ent);
  std::sort(drawn.begin(), drawn.end());
  std::vector<const shader_t*> expected = {square, tr.projectionShadowShader};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(drawn, expected);

  // A personal model is not drawn, but its projected shadow is.
  ent.renderFlags |= REFFX_THIRD_PERSON;
  EXPECT_EQ(Render(ent), (std::vector<const shader_t*>{tr.projectionShadowShader}));

  Cvar_Set("cg_shadows", "2");
  ent.renderFlags = REFFX_CAST_SHADOW;
  drawn = Render(ent);
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), tr.shadowShader), drawn.end());
  ent.renderFlags = REFFX_CAST_SHADOW | 0x40;  // these kinds cast no stencil shadow
  EXPECT_EQ(Render(ent), (std::vector<const shader_t*>{square}));
  Cvar_Set("cg_shadows", "1");
}

}  // namespace
