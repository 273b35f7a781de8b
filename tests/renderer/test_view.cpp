// View geometry: the viewer and entity matrices, the projection's far distance, and the box
// and sphere culls against the frustum of a known view.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "renderer/tr_world.h"

namespace {

class View : public ::testing::Test {
 protected:
  void SetUp() override {
    tr = trGlobals_t{};
    znear.value = 4;
    nocull.integer = 0;
    r_znear = &znear;
    r_nocull = &nocull;
    tr.farClipDistance = 1000;
  }
  void TearDown() override {
    r_znear = nullptr;
    r_nocull = nullptr;
    tr = trGlobals_t{};
  }

  // The eye at origin looking along forward, with z up; fov in degrees both ways.
  static void SetView(float ox, float oy, float oz, float yawDegrees, float fovX, float fovY) {
    viewParms_t& view = tr.viewParms;
    VectorSet(view.orient.origin, ox, oy, oz);
    const float yaw = DEG2RAD(yawDegrees);
    VectorSet(view.orient.axis[0], std::cos(yaw), std::sin(yaw), 0);
    VectorSet(view.orient.axis[1], -std::sin(yaw), std::cos(yaw), 0);
    VectorSet(view.orient.axis[2], 0, 0, 1);
    view.fovX = tr.refdef.fovX = fovX;
    view.fovY = tr.refdef.fovY = fovY;
    view.viewportWidth = 640;
    view.viewportHeight = 480;
    R_RotateForViewer();
    R_SetupFrustum();
  }

  static void Eye(const float* modelMatrix, float x, float y, float z, vec4_t eye) {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const vec3_t src = {x, y, z};
    vec4_t clip;
    R_TransformModelToClip(src, modelMatrix, identity, eye, clip);
  }

  cvar_t znear{};
  cvar_t nocull{};
};

// A model 100 units ahead of the origin, turned a quarter left: its forward is the world's left.
trRefEntity_t QuarterLeftAhead() {
  trRefEntity_t ent{};
  ent.entity.reType = REFENT_MODEL;
  VectorSet(ent.entity.origin, 100, 0, 0);
  VectorSet(ent.entity.axis[0], 0, 1, 0);
  VectorSet(ent.entity.axis[1], -1, 0, 0);
  VectorSet(ent.entity.axis[2], 0, 0, 1);
  return ent;
}

void ExpectVec(const float* got, float x, float y, float z, const char* what) {
  EXPECT_NEAR(got[0], x, 1e-3f) << what;
  EXPECT_NEAR(got[1], y, 1e-3f) << what;
  EXPECT_NEAR(got[2], z, 1e-3f) << what;
}

// GL's eye space looks down -z with y up and x to the right, whichever way the view turns.
TEST_F(View, ViewerMatrixPutsForwardOnMinusZ) {
  for (float yaw : {0.0f, 90.0f, 210.0f}) {
    SetView(10, 20, 30, yaw, 90, 90);
    const viewParms_t& view = tr.viewParms;
    vec4_t eye;
    vec3_t p;
    VectorMA(view.orient.origin, 5, view.orient.axis[0], p);
    Eye(tr.orient.modelMatrix, p[0], p[1], p[2], eye);
    ExpectVec(eye, 0, 0, -5, "forward");
    EXPECT_NEAR(eye[3], 1.0f, 1e-6f);
    VectorMA(view.orient.origin, 3, view.orient.axis[1], p);
    Eye(tr.orient.modelMatrix, p[0], p[1], p[2], eye);
    ExpectVec(eye, -3, 0, 0, "left");
    VectorMA(view.orient.origin, 2, view.orient.axis[2], p);
    Eye(tr.orient.modelMatrix, p[0], p[1], p[2], eye);
    ExpectVec(eye, 0, 2, 0, "up");
  }
  // The viewer's orientation is kept for world-space entities, its eye at the view origin.
  EXPECT_EQ(std::memcmp(&tr.viewParms.world, &tr.orient, sizeof(tr.orient)), 0);
  ExpectVec(tr.orient.viewOrigin, 10, 20, 30, "view origin");
  ExpectVec(tr.orient.axis[0], 1, 0, 0, "identity axes");
}

TEST_F(View, EntityMatrixComesBeforeTheViewers) {
  SetView(0, 0, 0, 0, 90, 90);
  trRefEntity_t ent = QuarterLeftAhead();
  orientationr_t orient{};
  R_RotateForEntity(&ent, &tr.viewParms, &orient);
  vec4_t eye;
  Eye(orient.modelMatrix, 0, 0, 0, eye);
  ExpectVec(eye, 0, 0, -100, "entity origin");
  Eye(orient.modelMatrix, 10, 0, 0, eye);  // 10 along the entity's forward: the view's left
  ExpectVec(eye, -10, 0, -100, "entity forward");
  ExpectVec(orient.viewOrigin, 0, 100, 0, "the eye on the entity's left");

  // Anything but a model keeps the viewer's orientation.
  ent.entity.reType = REFENT_SPRITE;
  orientationr_t sprite{};
  R_RotateForEntity(&ent, &tr.viewParms, &sprite);
  EXPECT_EQ(std::memcmp(&sprite, &tr.viewParms.world, sizeof(sprite)), 0);
}

TEST_F(View, ScaledAxesDivideTheEyeByTheirLength) {
  SetView(10, 20, 30, 0, 90, 90);
  trRefEntity_t ent{};
  ent.entity.reType = REFENT_MODEL;
  for (int k = 0; k < 3; k++) ent.entity.axis[k][k] = 2;
  const struct {
    int scaledAxes;
    float axis0;
    vec3_t viewOrigin;
  } cases[] = {{0, 2, {20, 40, 60}}, {1, 2, {10, 20, 30}}, {1, 0, {0, 0, 0}}};
  for (const auto& tc : cases) {
    ent.entity.scaledAxes = tc.scaledAxes;
    ent.entity.axis[0][0] = tc.axis0;
    orientationr_t orient{};
    R_RotateForEntity(&ent, &tr.viewParms, &orient);
    ExpectVec(orient.viewOrigin, tc.viewOrigin[0], tc.viewOrigin[1], tc.viewOrigin[2], "view origin");
  }
  // The entity's own transform stays for converting world normals into its frame.
  ent.entity.axis[0][0] = 1;
  ent.entity.axis[1][1] = 1;
  ent.entity.axis[2][2] = 1;
  orientationr_t orient{};
  R_RotateForEntity(&ent, &tr.viewParms, &orient);
  const vec3_t world = {1, 2, 3};
  vec3_t local;
  R_WorldNormalToEntity(world, local);
  ExpectVec(local, -1, -2, 3, "world normal in the entity");
}

TEST_F(View, FarDistanceFollowsTheVisibleWorldWithinItsLimits) {
  const struct {
    int viewFlags;
    float farClip;
    float corner;  // visBounds from -corner to +corner on x, 0 elsewhere
    float zFar;
  } cases[] = {
      {VIEWFLAG_NO_WORLD, 12000, 100000, 2048},
      {0, 12000, 100, 2048},
      {0, 12000, 5000, 5000},
      {0, 12000, 1e6f, 12000 * 1.732f},
      {0, 1000, 5000, 2048},  // the lower limit wins when the range is empty
  };
  for (const auto& tc : cases) {
    SetView(0, 0, 0, 0, 90, 73.74f);
    tr.refdef.viewFlags = tc.viewFlags;
    tr.farClipDistance = tc.farClip;
    VectorSet(tr.viewParms.visBounds[0], -tc.corner, 0, 0);
    VectorSet(tr.viewParms.visBounds[1], tc.corner, 0, 0);
    R_SetupProjection();
    EXPECT_FLOAT_EQ(tr.viewParms.zFar, tc.zFar) << "corner " << tc.corner;
  }
  // The last projection against the formula: fov 90 across, 73.74 (tan 0.75) up.
  const float* p = tr.viewParms.projectionMatrix;
  const float n = 4, f = 2048;
  EXPECT_NEAR(p[0], 1.0f, 1e-5f);
  EXPECT_NEAR(p[5], 1.0f / 0.75f, 1e-4f);
  EXPECT_FLOAT_EQ(p[10], -(f + n) / (f - n));
  EXPECT_FLOAT_EQ(p[14], -2 * f * n / (f - n));
  EXPECT_EQ(p[11], -1.0f);
  EXPECT_EQ(p[8], 0.0f);
  EXPECT_EQ(p[15], 0.0f);

  // A point straight ahead lands in the middle of the window, one up and right off it.
  vec4_t eye, clip, normalized, window;
  const vec3_t ahead = {100, 0, 0};
  R_TransformModelToClip(ahead, tr.orient.modelMatrix, p, eye, clip);
  R_TransformClipToWindow(clip, &tr.viewParms, normalized, window);
  ExpectVec(window, 320, 240, normalized[2], "centre");
  const vec3_t offCentre = {100, -50, 75};  // half-way to the right edge, all the way up
  R_TransformModelToClip(offCentre, tr.orient.modelMatrix, p, eye, clip);
  R_TransformClipToWindow(clip, &tr.viewParms, normalized, window);
  EXPECT_EQ(window[0], 480.0f);
  EXPECT_EQ(window[1], 480.0f);
}

// The view at the origin looking along +x, 90 degrees each way, the far plane at 1020.
TEST_F(View, SphereCullTable) {
  SetView(0, 0, 0, 0, 90, 90);
  const struct {
    vec3_t point;
    float radius;
    int result;
  } cases[] = {
      {{100, 0, 0}, 10, CULL_INSIDE},       {{100, 0, 0}, 200, CULL_CROSSING},
      {{-100, 0, 0}, 10, CULL_OUTSIDE},     {{100, 150, 0}, 10, CULL_OUTSIDE},
      {{100, 0, -150}, 10, CULL_OUTSIDE},   {{100, 95, 0}, 10, CULL_CROSSING},
      {{1100, 0, 0}, 10, CULL_OUTSIDE},     {{1015, 0, 0}, 10, CULL_CROSSING},
      {{-100, 0, 0}, 100, CULL_CROSSING},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(R_CullPointAndRadius(tc.point, tc.radius), tc.result)
        << tc.point[0] << " " << tc.point[1] << " " << tc.point[2] << " r " << tc.radius;
  }
  // A sphere touching the planes from inside still crosses them.
  const vec3_t ahead = {100, 0, 0};
  const float touch = DotProduct(ahead, tr.viewParms.frustum[0].normal) - tr.viewParms.frustum[0].dist;
  EXPECT_EQ(R_CullPointAndRadius(ahead, touch), CULL_CROSSING);
  EXPECT_EQ(R_CullPointAndRadius(ahead, std::nextafter(touch, 0.0f)), CULL_INSIDE);

  nocull.integer = 1;
  for (const auto& tc : cases) EXPECT_EQ(R_CullPointAndRadius(tc.point, tc.radius), CULL_CROSSING);
  const vec3_t box[2] = {{-110, -10, -10}, {-90, 10, 10}};
  EXPECT_EQ(R_CullLocalBox(box), CULL_CROSSING);
  EXPECT_EQ(R_CullLocalPointAndRadius(ahead, 1), CULL_CROSSING);
}

TEST_F(View, BoxCullTableInTheWorldAndAnEntitysFrame) {
  SetView(0, 0, 0, 0, 90, 90);
  const struct {
    vec3_t bounds[2];
    int result;
  } world[] = {
      {{{90, -10, -10}, {110, 10, 10}}, CULL_INSIDE},
      {{{-10, -10, -10}, {10, 10, 10}}, CULL_CROSSING},  // round the eye
      {{{-110, -10, -10}, {-90, 10, 10}}, CULL_OUTSIDE},
      {{{900, -10, -10}, {1100, 10, 10}}, CULL_CROSSING},  // through the far plane
      {{{100, 200, -10}, {110, 210, 10}}, CULL_OUTSIDE},   // off to the left
      // Corners outside different planes, yet the box spans the view.
      {{{100, -500, -10}, {110, 500, 10}}, CULL_CROSSING},
  };
  for (const auto& tc : world) {
    EXPECT_EQ(R_CullLocalBox(tc.bounds), tc.result) << tc.bounds[0][0] << " " << tc.bounds[0][1];
  }

  // The entity's local x runs along the world's y.
  const trRefEntity_t ent = QuarterLeftAhead();
  R_RotateForEntity(&ent, &tr.viewParms, &tr.orient);
  const vec3_t small[2] = {{0, -5, -5}, {20, 5, 5}};
  EXPECT_EQ(R_CullLocalBox(small), CULL_INSIDE);
  const vec3_t longBox[2] = {{0, -5, -5}, {200, 5, 5}};
  EXPECT_EQ(R_CullLocalBox(longBox), CULL_CROSSING);
  const vec3_t behind[2] = {{-5, 150, -5}, {5, 160, 5}};  // local +y is world -x: behind the eye
  EXPECT_EQ(R_CullLocalBox(behind), CULL_OUTSIDE);
  const vec3_t local = {0, 150, 0};
  EXPECT_EQ(R_CullLocalPointAndRadius(local, 10), CULL_OUTSIDE);
  vec3_t back;
  R_LocalPointToWorld(local, back);
  ExpectVec(back, -50, 0, 0, "local to world");
  vec3_t there;
  R_WorldToLocal(back, there);
  ExpectVec(there, 0, 50, 0, "world to local, without the origin");
}

// A turn of 40 degrees about (1, 2, 2) / 3 and a move by (10, -20, 30), row by row with the
// translation last; the inverse brings every point back and leaves the fourth row as it was.
TEST_F(View, InvertMatrixUndoesARigidTransformAndLeavesTheFourthRowAlone) {
  const float a = DEG2RAD(40.0f), c = std::cos(a), s = std::sin(a), t = 1 - c;
  const float x = 1 / 3.0f, y = 2 / 3.0f, z = 2 / 3.0f;
  const float src[12] = {t * x * x + c,     t * x * y - s * z, t * x * z + s * y, 10,
                         t * x * y + s * z, t * y * y + c,     t * y * z - s * x, -20,
                         t * x * z - s * y, t * y * z + s * x, t * z * z + c,     30};
  float dst[16];
  for (int i = 0; i < 16; i++) dst[i] = 100.0f + static_cast<float>(i);
  R_InvertMatrix(src, dst);

  auto apply = [](const float* m, const vec3_t p, vec3_t out) {
    for (int r = 0; r < 3; r++) out[r] = m[4 * r] * p[0] + m[4 * r + 1] * p[1] + m[4 * r + 2] * p[2] + m[4 * r + 3];
  };
  for (const auto& p : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {-7, 3, 12}, {250, -40, 5}}) {
    vec3_t moved, back;
    apply(src, p.data(), moved);
    apply(dst, moved, back);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(back[k], p[k], 1e-3f) << p[0] << " " << p[1] << " " << p[2];
  }
  for (int r = 0; r < 3; r++) {
    for (int col = 0; col < 3; col++) EXPECT_FLOAT_EQ(dst[4 * r + col], src[4 * col + r]) << r << col;
  }
  for (int i = 12; i < 16; i++) EXPECT_EQ(dst[i], 100.0f + static_cast<float>(i)) << "dst[" << i << "] is not written";
}

}  // namespace
