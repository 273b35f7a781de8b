// Portal and mirror views on the fake GL: which surfaces open a view, the view a mirror makes
// for a known plane, the camera a portal entity gives, and the guard against nesting.
#include <cmath>
#include <vector>

#include "renderer/tr_world.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

const char* const kScript =
    "textures/mirror\n{\n  portal\n  {\n    map $whiteimage\n  }\n}\n"
    "textures/window\n{\n  portal\n  {\n    map $whiteimage\n    alphaGen portal 300\n  }\n}\n";

class Portals : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    fakeri::Files()["shaders/portals.shader"] = kScript;
    Start();
    mirror = re->RegisterShader("textures/mirror");
    window = re->RegisterShader("textures/window");
    ASSERT_NE(mirror, 0);
    ASSERT_NE(window, 0);
    ASSERT_FLOAT_EQ(R_GetShaderByHandle(window)->portalRange, 300);
  }

  // A 100-unit square on the plane n . p = d around its point centre, wound so that its plane
  // is (n, d), with n as every vertex's normal.
  void Square(const vec3_t n, const vec3_t centre, float size = 100) {
    vec3_t t1, t2;
    PerpendicularVector(t1, n);
    CrossProduct(n, t1, t2);  // so that t1 x t2 = n
    verts.assign(4, drawVert_t{});
    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    for (int i = 0; i < 4; i++) {
      for (int k = 0; k < 3; k++) {
        verts[i].xyz[k] = centre[k] + size * (corners[i][0] * t1[k] + corners[i][1] * t2[k]);
      }
      VectorCopy(n, verts[i].normal);
    }
    indexes = {0, 1, 3, 1, 2, 3};
    soup = srfTriangles_t{};
    soup.surfaceType = SF_TRIANGLES;
    soup.numIndexes = 6;
    soup.indexes = indexes.data();
    soup.numVerts = 4;
    soup.verts = verts.data();
  }

  drawSurf_t SurfaceOf(qhandle_t shader) {
    drawSurf_t ds{};
    ds.sort = (static_cast<uint32_t>(R_GetShaderByHandle(shader)->sortedIndex) << QSORT_SHADERNUM_SHIFT) |
              (REFENTITYNUM_WORLD << QSORT_ENTITYNUM_SHIFT);
    ds.surface = &soup.surfaceType;
    return ds;
  }

  // Renders a scene of the given portal entities from the origin down +X, then tries the surface.
  bool TryThrough(qhandle_t shader, const std::vector<refEntity_t>& entities, int time = 0) {
    re->ClearScene();
    for (const refEntity_t& e : entities) re->AddRefEntityToScene(&e);
    refdef_t fd = ViewDownX(640, 480, VIEWFLAG_NO_WORLD);
    fd.time = time;
    re->RenderScene(&fd);
    usedBefore = backEndData->commands.used;
    drawSurf_t ds = SurfaceOf(shader);
    return R_MirrorViewBySurface(&ds, REFENTITYNUM_WORLD);
  }

  // The view parameters of the draw-surfaces command the view through the surface queued.
  const viewParms_t& PortalView() const {
    const auto* cmd = reinterpret_cast<const drawSurfsCommand_t*>(backEndData->commands.cmds + usedBefore);
    EXPECT_EQ(cmd->commandId, RC_DRAW_SURFS);
    return cmd->viewParms;
  }

  static refEntity_t PortalEntity(const vec3_t origin, const vec3_t camera) {
    refEntity_t e{};
    e.reType = REFENT_PORTAL_SURFACE;
    VectorCopy(origin, e.origin);
    VectorCopy(camera, e.oldOrigin);
    VectorSet(e.axis[0], -1, 0, 0);
    VectorSet(e.axis[1], 0, 1, 0);
    VectorSet(e.axis[2], 0, 0, 1);
    return e;
  }

  qhandle_t mirror = 0, window = 0;
  std::vector<drawVert_t> verts;
  std::vector<int> indexes;
  srfTriangles_t soup{};
  int usedBefore = 0;
};

void ExpectVector(const float* got, const float* want, const char* what) {
  for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], want[k], 1e-3) << what << " [" << k << "]";
}

TEST_F(Portals, AMirrorReflectsTheViewInItsPlane) {
  // The plane n . p = -100, tilted: n = (-0.6, 0, -0.8); the eye is at the origin. The same
  // mirror ten times farther away opens a view as well.
  const vec3_t n = {-0.6f, 0, -0.8f};
  for (float scale : {1.0f, 10.0f}) {
    const float d = -100 * scale;
    const vec3_t centre = {100 * scale, 0, 50 * scale};
    Square(n, centre, 100 * scale);
    ASSERT_TRUE(TryThrough(mirror, {PortalEntity(centre, centre)})) << scale;
    const viewParms_t& view = PortalView();
    EXPECT_EQ(view.isPortal, 1);
    EXPECT_EQ(view.isMirror, 1);
    ExpectVector(view.pvsOrigin, centre, "pvs origin");
    // The eye and each axis reflected in the plane: p - 2 (n . p - d) n, a - 2 (n . a) n.
    vec3_t eye;
    VectorScale(n, -2 * (0 - d), eye);
    ExpectVector(view.orient.origin, eye, "origin");
    const vec3_t axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; k++) {
      vec3_t reflected;
      VectorMA(axes[k], -2 * DotProduct(n, axes[k]), n, reflected);
      ExpectVector(view.orient.axis[k], reflected, "axis");
    }
    ExpectVector(view.portalPlane.normal, n, "clip normal");
    EXPECT_NEAR(view.portalPlane.dist, d, 1e-2);
    // The view is back as it was.
    EXPECT_EQ(tr.viewParms.isPortal, 0);
    EXPECT_FLOAT_EQ(tr.viewParms.orient.origin[0], 0);
  }
}

TEST_F(Portals, APortalIsCutAtItsRangeAndNeedsItsEntityNearThePlane) {
  const vec3_t n = {-1, 0, 0};
  const vec3_t camera = {500, 500, 0};
  struct Case {
    float distance;   // of the square ahead
    float entityOff;  // how far its entity lies from the plane
    bool opens;
  };
  const Case cases[] = {{100, 0, true}, {250, 64, true}, {250, 65, false}, {400, 0, false}};
  for (const Case& c : cases) {
    const vec3_t centre = {c.distance, 0, 0};
    const vec3_t at = {c.distance - c.entityOff, 0, 0};
    Square(n, centre);
    EXPECT_EQ(TryThrough(window, {PortalEntity(at, camera)}), c.opens) << c.distance << " " << c.entityOff;
  }
  // Past the range a mirror still opens; without any entity nothing does.
  const vec3_t far = {400, 0, 0};
  Square(n, far);
  EXPECT_TRUE(TryThrough(mirror, {PortalEntity(far, far)}));
  EXPECT_FALSE(TryThrough(mirror, {}));
}

TEST_F(Portals, SurfacesOffScreenOrFacingAwayOpenNothing) {
  const vec3_t ahead = {100, 0, 0}, behind = {-100, 0, 0}, aside = {0, 300, 0};
  const vec3_t towardEye = {-1, 0, 0}, awayFromEye = {1, 0, 0}, sideways = {0, -1, 0};
  struct Case {
    const float* centre;
    const float* normal;
    bool opens;
  };
  const Case cases[] = {{ahead, towardEye, true}, {ahead, awayFromEye, false}, {behind, awayFromEye, false},
                        {aside, sideways, false}};
  for (const Case& c : cases) {
    Square(c.normal, c.centre);
    EXPECT_EQ(TryThrough(mirror, {PortalEntity(c.centre, c.centre)}), c.opens) << c.centre[0] << " " << c.centre[1];
  }
  Square(towardEye, ahead);
  for (const char* off : {"r_noportals", "r_fastsky"}) {
    Cvar_Set(off, "1");
    EXPECT_FALSE(TryThrough(mirror, {PortalEntity(ahead, ahead)})) << off;
    Cvar_Set(off, "0");
  }
}

TEST_F(Portals, APortalCameraTurnsWithItsEntity) {
  const vec3_t n = {-1, 0, 0}, centre = {100, 0, 0}, camera = {0, 900, 40};
  Square(n, centre);
  struct Case {
    int frame, skinNumber, time;
    float degrees;
  };
  const Case cases[] = {{0, 0, 0, 0}, {90, 0, 1000, 90}, {90, 0, 2000, 180}, {0, 30, 5000, 30}, {90, 30, 500, 45}};
  for (const Case& c : cases) {
    refEntity_t e = PortalEntity(centre, camera);
    e.frame = c.frame;
    e.skinNumber = c.skinNumber;
    ASSERT_TRUE(TryThrough(window, {e}, c.time));
    drawSurf_t ds = SurfaceOf(window);
    orientation_t surface, cam;
    vec3_t pvs;
    int isMirror = -1;
    ASSERT_TRUE(R_GetPortalOrientations(&ds, REFENTITYNUM_WORLD, &surface, &cam, pvs, &isMirror));
    EXPECT_EQ(isMirror, 0);
    ExpectVector(pvs, camera, "pvs origin");
    ExpectVector(cam.origin, camera, "camera");
    ExpectVector(surface.origin, centre, "surface origin");
    const vec3_t forward = {1, 0, 0}, unturned = {0, -1, 0};
    ExpectVector(cam.axis[0], forward, "forward");
    EXPECT_NEAR(DotProduct(cam.axis[1], unturned), std::cos(c.degrees * M_PI / 180), 1e-4) << c.degrees;
    EXPECT_NEAR(DotProduct(cam.axis[1], cam.axis[0]), 0, 1e-5);
    // Turned, the third axis is made again from the first two; unturned it is the entity's.
    vec3_t up = {0, 0, 1};
    if (c.degrees != 0) CrossProduct(cam.axis[0], cam.axis[1], up);
    ExpectVector(cam.axis[2], up, "up");
    // The eye stands 100 in front of the surface, so the view stands 100 along the camera's
    // first axis from the camera.
    vec3_t eye;
    VectorMA(camera, 100, cam.axis[0], eye);
    ExpectVector(PortalView().orient.origin, eye, "view origin");
    EXPECT_EQ(PortalView().isMirror, 0);
  }
}

TEST_F(Portals, PortalViewsNeverNest) {
  // A mirror polygon in the scene: the view through it meets the same polygon and refuses it.
  const vec3_t centre = {100, 0, 0};
  polyVert_t quad[4]{};
  const float corners[4][3] = {{100, -50, -50}, {100, 50, -50}, {100, 50, 50}, {100, -50, 50}};
  for (int i = 0; i < 4; i++) VectorCopy(corners[i], quad[i].position);
  re->ClearScene();
  const refEntity_t e = PortalEntity(centre, centre);
  re->AddRefEntityToScene(&e);
  re->AddPolyToScene(mirror, 4, quad);
  refdef_t fd = ViewDownX(640, 480, VIEWFLAG_NO_WORLD);
  const int used = backEndData->commands.used;
  re->RenderScene(&fd);
  // The mirror's view queues its surfaces first, then the main view, then the world effects.
  const byte* cmds = backEndData->commands.cmds + used;
  const auto* first = reinterpret_cast<const drawSurfsCommand_t*>(cmds);
  const auto* second = reinterpret_cast<const drawSurfsCommand_t*>(cmds + RC_ROUND(sizeof(drawSurfsCommand_t)));
  ASSERT_EQ(first->commandId, RC_DRAW_SURFS);
  ASSERT_EQ(second->commandId, RC_DRAW_SURFS);
  EXPECT_EQ(first->viewParms.isMirror, 1);
  EXPECT_FLOAT_EQ(first->viewParms.orient.origin[0], 200);
  EXPECT_EQ(second->viewParms.isPortal, 0);
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER), "WARNING: recursive mirror/portal found\n");
}

TEST_F(Portals, EachSurfaceKindGivesItsPlane) {
  cplane_t plane;
  // A face keeps its stored plane whole.
  srfSurfaceFace_t face{};
  face.surfaceType = SF_FACE;
  VectorSet(face.plane.normal, 0, 0, 1);
  face.plane.dist = 7;
  face.plane.type = 2;
  face.plane.signbits = 0;
  R_PlaneForSurface(&face.surfaceType, &plane);
  EXPECT_FLOAT_EQ(plane.dist, 7);
  EXPECT_EQ(plane.type, 2);

  // A grid through its vertices 2, 1 and 0: here the plane z = 5 facing up.
  drawVert_t gridVerts[4]{};
  VectorSet(gridVerts[0].xyz, 0, 0, 5);
  VectorSet(gridVerts[1].xyz, 0, 10, 5);
  VectorSet(gridVerts[2].xyz, 10, 0, 5);
  srfGridMesh_t grid{};
  grid.surfaceType = SF_GRID;
  grid.width = grid.height = 2;
  grid.verts = gridVerts;
  R_PlaneForSurface(&grid.surfaceType, &plane);
  vec4_t want;
  PlaneFromPoints(want, gridVerts[2].xyz, gridVerts[1].xyz, gridVerts[0].xyz);
  ExpectVector(plane.normal, want, "grid");
  EXPECT_FLOAT_EQ(plane.dist, want[3]);

  // A polygon through its first three vertices.
  polyVert_t pv[3]{};
  VectorSet(pv[0].position, 0, 0, 5);
  VectorSet(pv[1].position, 10, 0, 5);
  VectorSet(pv[2].position, 0, 10, 5);
  srfPoly_t poly{};
  poly.surfaceType = SF_POLY;
  poly.numVerts = 3;
  poly.verts = pv;
  R_PlaneForSurface(&poly.surfaceType, &plane);
  PlaneFromPoints(want, pv[0].position, pv[1].position, pv[2].position);
  ExpectVector(plane.normal, want, "polygon");

  // A soup through the vertices of its first three indexes.
  const vec3_t n = {0, 1, 0}, centre = {0, 30, 0};
  Square(n, centre);
  R_PlaneForSurface(&soup.surfaceType, &plane);
  ExpectVector(plane.normal, n, "soup");
  EXPECT_FLOAT_EQ(plane.dist, 30);

  // Anything else, and a soup too short for a plane.
  const vec3_t x = {1, 0, 0};
  soup.numIndexes = 2;
  surfaceType_t flare = SF_FLARE;
  for (surfaceType_t* s : {&soup.surfaceType, &flare, static_cast<surfaceType_t*>(nullptr)}) {
    R_PlaneForSurface(s, &plane);
    ExpectVector(plane.normal, x, "default");
    EXPECT_FLOAT_EQ(plane.dist, 0);
  }
}

}  // namespace
