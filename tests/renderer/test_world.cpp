// The world walk on builder levels: which surfaces a view adds by cluster, area, frustum and
// face side, the dynamic-light bits they carry, brush models, and the point and brush-model
// queries.
#include <algorithm>

#include "renderer/tr_world.h"
#include "support/level_builder.h"
#include "test_tr_fixture.h"

namespace {

struct Added {
  int surface;  // index into the world's surfaces
  int dlight;
  bool operator==(const Added&) const = default;
};

class WorldWalk : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    tr.refdef.drawSurfs = backEndData->drawSurfs;
  }
  void TearDown() override {
    s_worldData = world_t{};
    RendererTest::TearDown();
  }

  void Load(const LevelBuilder& b) {
    fakeri::Files()["maps/walk.bsp"] = b.Bytes();
    re->LoadWorld("maps/walk.bsp");
  }

  // The eye at (x, y, z) looking along yaw degrees, as a new view of the scene.
  static void SetView(float x, float y, float z, float yaw) {
    viewParms_t& view = tr.viewParms;
    VectorSet(view.orient.origin, x, y, z);
    VectorCopy(view.orient.origin, view.pvsOrigin);
    const float a = DEG2RAD(yaw);
    VectorSet(view.orient.axis[0], std::cos(a), std::sin(a), 0);
    VectorSet(view.orient.axis[1], -std::sin(a), std::cos(a), 0);
    VectorSet(view.orient.axis[2], 0, 0, 1);
    view.fovX = 90;
    view.fovY = 73.74f;
    view.viewportWidth = 640;
    view.viewportHeight = 480;
    R_RotateForViewer();
    R_SetupFrustum();
    tr.viewCount += 2;
  }

  // Runs the world walk of the current view and lists what it added, in the order added.
  static std::vector<Added> Walk() {
    const int first = tr.refdef.numDrawSurfs;
    R_AddWorldSurfaces();
    return AddedSince(first);
  }

  static std::vector<Added> AddedSince(int first) {
    std::vector<Added> added;
    for (int i = first; i < tr.refdef.numDrawSurfs; i++) {
      const drawSurf_t& ds = tr.refdef.drawSurfs[i];
      int entity, fog, dlight;
      shader_t* shader;
      R_DecomposeSort(ds.sort, &entity, &shader, &fog, &dlight);
      int index = -1;
      for (int s = 0; s < tr.world->numSurfaces; s++)
        if (tr.world->surfaces[s].record == ds.surface) index = s;
      added.push_back({index, dlight});
    }
    return added;
  }

  static std::vector<int> Surfaces(const std::vector<Added>& added) {
    std::vector<int> out;
    for (const Added& a : added) out.push_back(a.surface);
    std::sort(out.begin(), out.end());
    return out;
  }

  static void AddLight(float x, float y, float z, float radius) {
    static dlight_t lights[MAX_DLIGHTS + 1];
    tr.refdef.dlights = lights;
    dlight_t& dl = lights[tr.refdef.numDlights++];
    VectorSet(dl.origin, x, y, z);
    VectorSet(dl.color, 1, 1, 1);
    dl.radius = radius;
  }

  static int FaceMask(int surface) {
    return reinterpret_cast<srfSurfaceFace_t*>(tr.world->surfaces[surface].record)->dlightMask;
  }
};

using Ints = std::vector<int>;

TEST_F(WorldWalk, TheClusterAndTheAreaMaskChooseTheLeafs) {
  Load(RoomLevel());
  // Cluster 0 sees only itself: leaf 0's surfaces; cluster 1 sees both leafs, and a surface
  // they share is added once.
  SetView(256, 0, 64, 90);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 4, 5}));
  SetView(-256, 0, 64, 90);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 3, 4, 5}));

  // Hiding area 0 hides leaf 0, whose only own surface is the +x wall.
  tr.refdef.areaMask[0] = 0x01;
  tr.refdef.areaMaskChanged = 1;
  SetView(-256, 0, 64, 90);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 3, 4, 5}));

  Cvar_Set("r_novis", "1");
  tr.refdef.areaMask[0] = 0;
  SetView(256, 0, 64, 90);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 3, 4, 5}));
}

TEST_F(WorldWalk, TheSetIsMarkedAgainOnlyWhenTheClusterOrMaskChanges) {
  Load(RoomLevel());
  Cvar_Set("r_showcluster", "1");
  SetView(256, 0, 64, 90);
  Walk();
  const int marked = tr.visCount;
  EXPECT_EQ(fakeri::Printed(PRINT_ALL).find("cluster:0  area:0\n") != std::string::npos, true);

  SetView(300, 100, 80, 0);  // the same cluster
  Walk();
  EXPECT_EQ(tr.visCount, marked);
  SetView(-300, 100, 80, 0);
  Walk();
  EXPECT_EQ(tr.visCount, marked + 1);
  EXPECT_NE(fakeri::Printed(PRINT_ALL).find("cluster:1  area:1\n"), std::string::npos);
  tr.refdef.areaMaskChanged = 1;
  SetView(-300, 100, 80, 0);
  Walk();
  EXPECT_EQ(tr.visCount, marked + 2);

  // r_lockpvs keeps the marks while the eye moves into another cluster.
  tr.refdef.areaMaskChanged = 0;
  Cvar_Set("r_lockpvs", "1");
  SetView(256, 0, 64, 90);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(tr.visCount, marked + 2);
}

TEST_F(WorldWalk, AnEyeInSolidSeesEverything) {
  // MinimalLevel's leaf below z = 0 has cluster -1.
  LevelBuilder b = MinimalLevel();
  Load(b);
  SetView(0, 0, -8, 0);
  Walk();
  for (int i = 0; i < tr.world->numNodes; i++) EXPECT_EQ(tr.world->nodes[i].visStamp, tr.visCount) << i;
}

TEST_F(WorldWalk, TheFrustumAndTheFaceSidesCull) {
  Load(RoomLevel());
  // With the cull distance short, leaf 0 lies beyond the far plane of an eye in cluster 1.
  tr.farClipDistance = 200;
  SetView(-300, 0, 256, 0);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 3, 4, 5}));
  Cvar_Set("r_nocull", "1");
  SetView(-300, 0, 256, 0);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 3, 4, 5}));
  Cvar_Set("r_nocull", "0");
  tr.farClipDistance = 12000;

  // The floor from below: 7 units behind its plane it stays, 9 units behind it is dropped.
  SetView(-256, 0, -7, 0);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 3, 4, 5}));
  SetView(-256, 0, -9, 0);
  EXPECT_EQ(Surfaces(Walk()), (Ints{1, 2, 3, 4, 5}));
  // Two-sided faces and r_facePlaneCull 0 are never dropped by their plane.
  shader_t* wall = tr.world->surfaces[0].shader;
  wall->cullMode = 2;
  SetView(-256, 0, -9, 0);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 3, 4, 5}));
  wall->cullMode = 0;
  Cvar_Set("r_facePlaneCull", "0");
  SetView(-256, 0, -9, 0);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0, 1, 2, 3, 4, 5}));
  // A back-sided face is dropped from the front instead.
  Cvar_Set("r_facePlaneCull", "1");
  wall->cullMode = 1;
  SetView(-256, 0, 64, 0);
  EXPECT_EQ(Surfaces(Walk()), (Ints{}));
  wall->cullMode = 0;

  // Every leaf the walk reached widens the view's visible bounds.
  EXPECT_EQ(tr.viewParms.visBounds[0][0], -528);
  EXPECT_EQ(tr.viewParms.visBounds[1][0], 528);
}

TEST_F(WorldWalk, DynamicLightsGoDownTheSidesTheyReach) {
  Load(RoomLevel());
  AddLight(-500, 0, 256, 32);  // light 0: by the -x wall, behind the split
  AddLight(256, 0, 8, 16);     // light 1: just over the floor, in front of it
  SetView(-256, 0, 64, 90);
  const std::vector<Added> added = Walk();
  auto flagOf = [&](int surface) {
    for (const Added& a : added)
      if (a.surface == surface) return a.dlight;
    return -1;
  };
  EXPECT_EQ(flagOf(3), 1);
  EXPECT_EQ(FaceMask(3), 1);
  // The floor is met first in leaf 0 with light 1, then in leaf 1 with light 0: its flag stays
  // as first decided and leaf 1 only adds its bit to the mask.
  EXPECT_EQ(flagOf(0), 1);
  EXPECT_EQ(FaceMask(0), 2 | 1);
  // The ceiling is out of light 1's reach in leaf 0; leaf 1 then adds light 0's bit untested.
  EXPECT_EQ(flagOf(1), 0);
  EXPECT_EQ(FaceMask(1), 1);

  // A face whose normal is zero keeps every light that reaches its leaf.
  reinterpret_cast<srfSurfaceFace_t*>(tr.world->surfaces[1].record)->plane.normal[2] = 0;
  SetView(-256, 0, 64, 90);
  Walk();
  EXPECT_EQ(FaceMask(1), 2 | 1);

  // With 32 lights the walk starts with all 32 bits.
  tr.refdef.numDlights = 0;
  for (int i = 0; i < MAX_DLIGHTS; i++) AddLight(-500, 0, 256, 32);
  SetView(-256, 0, 64, 90);
  Walk();
  EXPECT_EQ(static_cast<uint32_t>(FaceMask(3)), 0xffffffffu);
}

TEST_F(WorldWalk, CurvedPatchesAreCulledBySphereAndBox) {
  Load(PatchLevel());
  SetView(0, -300, 100, 90);
  EXPECT_EQ(Surfaces(Walk()), (Ints{0}));
  EXPECT_EQ(tr.c_sphere_cull_patch_in + tr.c_sphere_cull_patch_clip, 1);
  SetView(0, -300, 100, -90);  // looking away
  EXPECT_EQ(Surfaces(Walk()), (Ints{}));
  Cvar_Set("r_nocurves", "1");
  SetView(0, -300, 100, 90);
  EXPECT_EQ(Surfaces(Walk()), (Ints{}));
}

TEST_F(WorldWalk, ABrushModelAddsItsFacesThatFaceTheEye) {
  Load(RoomLevel());
  SetView(0, -400, 64, 90);
  trRefEntity_t ent{};
  ent.entity.model = 2;  // "*1", the door
  for (int k = 0; k < 3; k++) ent.entity.axis[k][k] = 1;
  tr.currentEntity = &ent;
  tr.currentEntityNum = 5;
  tr.shiftedEntityNum = 5 << QSORT_ENTITYNUM_SHIFT;
  AddLight(0, -310, 64, 16);
  const int first = tr.refdef.numDrawSurfs;
  R_AddBrushModelSurfaces(&ent);
  const std::vector<Added> added = AddedSince(first);
  // Only the -y face looks at the eye; the light in front of it touches the model.
  EXPECT_EQ(added, (std::vector<Added>{{6, 1}}));
  EXPECT_EQ(ent.touchesDlights, 1);
  EXPECT_EQ(ent.dlightMask, 1);
  EXPECT_EQ(FaceMask(7), 1);  // every face of the model gets the model's mask
  EXPECT_NEAR(tr.refdef.dlights[0].localOrigin[1], -310, 1e-4);

  // Out of the frustum nothing is added.
  SetView(0, -400, 64, -90);
  const int again = tr.refdef.numDrawSurfs;
  R_AddBrushModelSurfaces(&ent);
  EXPECT_EQ(tr.refdef.numDrawSurfs, again);
}

TEST_F(WorldWalk, VisibilityBetweenPointsFollowsTheCollisionModelsRows) {
  const vec3_t origin = {0, 0, 0};
  try {
    R_inPVS(origin, origin);
    ADD_FAILURE() << "no world, and no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "R_PointInLeaf: bad model");
  }
  Load(RoomLevel());
  ri.CM_ClusterPVS = [](int cluster) -> byte* {
    static byte rows[2] = {0x01, 0x03};
    return &rows[cluster == 1 ? 1 : 0];
  };
  const vec3_t inZero = {256, 0, 64}, inOne = {-256, 0, 64};
  EXPECT_FALSE(R_inPVS(inZero, inOne));
  EXPECT_TRUE(R_inPVS(inOne, inZero));
  EXPECT_TRUE(R_inPVS(inZero, inZero));
}

TEST_F(WorldWalk, BrushModelCornersComeFromTheFaceThatFacesTheViewer) {
  Load(RoomLevel());
  vec3_t corners[4] = {};
  // The largest faces are the -y face and then the +y face (an equal measure comes second).
  VectorSet(tr.refdef.viewAxis[0], 0, 1, 0);
  RE_GetBModelVerts(2, corners, nullptr);
  for (const auto& c : corners) EXPECT_EQ(c[1], -300);
  VectorSet(tr.refdef.viewAxis[0], 0, -1, 0);
  RE_GetBModelVerts(2, corners, nullptr);
  for (const auto& c : corners) EXPECT_EQ(c[1], -200);

  // Model 0 is no brush model: nothing is written.
  vec3_t untouched[4] = {{7, 7, 7}};
  RE_GetBModelVerts(0, untouched, nullptr);
  EXPECT_EQ(untouched[0][0], 7);
  EXPECT_FLOAT_EQ(GetQuadArea(corners[0], corners[1], corners[2], corners[3]), 2 * std::pow(0.25f * 128 * 128, 2.0f));
}

}  // namespace
