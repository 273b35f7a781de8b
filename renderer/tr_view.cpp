// View geometry: the viewer's and an entity's orientation, the projection and its far
// distance, the frustum planes and the box and sphere culls every surface adder uses.
#include <algorithm>
#include <cmath>

#include "renderer/tr_world.h"

// Turns the engine's axes (x forward, y left, z up) into GL's (looking down -z, y up).
float s_flipMatrix[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};

// Object-to-world matrix of the last REFENT_MODEL entity given to R_RotateForEntity, stored with
// the axes in elements 0 to 10 and the origin in 12 to 14. R_WorldNormalToEntity reads it later,
// so its result depends on which entity was set up last.
float preTransEntMatrix[16];

// With the translation kept in elements 12 to 14, the product applies a first and b second. out
// must be a different array from a and b, because their elements are still read after the first
// results are written.
void myGlMultMatrix(const float* a, const float* b, float* out) {
  for (int i = 0; i < 4; i++) {
    for (int j = 0; j < 4; j++) {
      out[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] +
                       a[i * 4 + 2] * b[2 * 4 + j] + a[i * 4 + 3] * b[3 * 4 + j];
    }
  }
}

// Builds the world-to-eye matrix and leaves tr.orient describing the world itself: identity axes,
// origin zero. The copy saved in view.world is what R_RotateForEntity starts from, so this has to
// run before any entity of the view.
void R_RotateForViewer() {
  viewParms_t& view = tr.viewParms;
  tr.orient = orientationr_t{};
  VectorSet(tr.orient.axis[0], 1, 0, 0);
  VectorSet(tr.orient.axis[1], 0, 1, 0);
  VectorSet(tr.orient.axis[2], 0, 0, 1);
  VectorCopy(view.orient.origin, tr.orient.viewOrigin);

  const vec3_t& origin = view.orient.origin;
  float viewerMatrix[16];
  for (int k = 0; k < 3; k++) {
    // The view axes are laid out transposed, which inverts the rotation only while they are
    // orthogonal and of unit length.
    viewerMatrix[4 * k + 0] = view.orient.axis[0][k];
    viewerMatrix[4 * k + 1] = view.orient.axis[1][k];
    viewerMatrix[4 * k + 2] = view.orient.axis[2][k];
    viewerMatrix[4 * k + 3] = 0;
    // Moves the eye to zero along each view axis. Looking down +x from (100, 0, 0), element 12 is
    // -100, so a point at x = 150 lies 50 forward, and the flip matrix turns that into z = -50.
    viewerMatrix[12 + k] = -DotProduct(origin, view.orient.axis[k]);
  }
  viewerMatrix[15] = 1;
  myGlMultMatrix(viewerMatrix, s_flipMatrix, tr.orient.modelMatrix);
  view.world = tr.orient;
}

// Fills orient for one entity from its axes and origin. Anything but a model is taken to be in
// world space already: it gets the view's world orientation, and preTransEntMatrix keeps the
// previous model's values.
void R_RotateForEntity(const trRefEntity_t* ent, const viewParms_t* viewParms, orientationr_t* orient) {
  if (ent->entity.reType != REFENT_MODEL) {
    *orient = viewParms->world;
    return;
  }
  VectorCopy(ent->entity.origin, orient->origin);
  for (int k = 0; k < 3; k++) VectorCopy(ent->entity.axis[k], orient->axis[k]);

  float* m = preTransEntMatrix;
  for (int k = 0; k < 3; k++) {
    m[4 * k + 0] = orient->axis[k][0];
    m[4 * k + 1] = orient->axis[k][1];
    m[4 * k + 2] = orient->axis[k][2];
    m[4 * k + 3] = 0;
  }
  VectorCopy(orient->origin, &m[12]);
  m[15] = 1;
  // Entity to world comes first, then world to eye, hence the order of the factors.
  myGlMultMatrix(m, viewParms->world.modelMatrix, orient->modelMatrix);

  // The eye in the entity's frame; scaled axes would scale it too, so their length is divided out.
  vec3_t delta;
  VectorSubtract(viewParms->orient.origin, orient->origin, delta);
  float axisLength = 1.0f;
  if (ent->entity.scaledAxes) {
    const float length = VectorLength(orient->axis[0]);
    // A collapsed axis of length zero gives a factor of 0, putting the eye at the entity's origin
    // instead of dividing by zero. With axes of length 2 and the eye 100 units along one, the dot
    // product is 200 and the factor 0.5 brings it back to 100.
    axisLength = length == 0.0f ? 0.0f : 1.0f / length;
  }
  for (int k = 0; k < 3; k++) orient->viewOrigin[k] = DotProduct(delta, orient->axis[k]) * axisLength;
}

// Chooses zFar, then writes the projection for the refdef's field of view. With a world in the
// view, visBounds and the view origin must be set before the call.
void R_SetupProjection() {
  viewParms_t& view = tr.viewParms;
  if (tr.refdef.viewFlags & VIEWFLAG_NO_WORLD) {
    view.zFar = 2048;
  } else {
    // Reach the farthest corner of what the world walk found visible, within the cull distance.
    float farthest = 0;
    for (int i = 0; i < 8; i++) {
      // The three low bits of i pick the minimum or maximum per axis: i = 5 takes the maximum x,
      // minimum y and maximum z.
      vec3_t corner = {view.visBounds[i & 1][0], view.visBounds[(i >> 1) & 1][1], view.visBounds[(i >> 2) & 1][2]};
      vec3_t delta;
      VectorSubtract(corner, view.orient.origin, delta);
      farthest = std::max(farthest, VectorLengthSquared(delta));
    }
    // The floor of 2048 is applied last and so wins over the cull distance. With farClipDistance
    // 2000 the cap is 3464: a corner 5000 away gives 3464, one 1000 away gives 2048.
    view.zFar = std::max(2048.0f, std::min(std::sqrt(farthest), tr.farClipDistance * 1.732f));
  }

  const float zNear = r_znear->value;
  const float zFar = view.zFar;
  // Dividing by 360 halves the angle as well as converting degrees to radians: a fovY of 90 gives
  // tan(45 degrees) = 1, so ymax equals zNear.
  const float ymax = zNear * std::tan(tr.refdef.fovY * static_cast<float>(M_PI) / 360.0f);
  const float ymin = -ymax;
  const float xmax = zNear * std::tan(tr.refdef.fovX * static_cast<float>(M_PI) / 360.0f);
  const float xmin = -xmax;
  float* p = view.projectionMatrix;
  std::fill(p, p + 16, 0.0f);
  p[0] = 2 * zNear / (xmax - xmin);
  p[8] = (xmax + xmin) / (xmax - xmin);
  p[5] = 2 * zNear / (ymax - ymin);
  p[9] = (ymax + ymin) / (ymax - ymin);
  // Together with p[11] = -1, which makes clip w the distance ahead of the eye, this maps zNear to
  // depth -1 and zFar to +1 after the divide.
  p[10] = -(zFar + zNear) / (zFar - zNear);
  p[11] = -1;
  p[14] = -2 * zFar * zNear / (zFar - zNear);
}

// The two planes bounding a field of view across one side axis, their normals facing inwards.
static void SidePlanes(const vec3_t forward, const vec3_t side, float fovDegrees, cplane_t* planes) {
  const float angle = fovDegrees / 180.0f * static_cast<float>(M_PI) * 0.5f;
  const float s = std::sin(angle), c = std::cos(angle);
  // Sine along forward and cosine along the side keep the normal at unit length. At 90 degrees
  // both are about 0.707, so a point 10 ahead and 10 to the side lies exactly on one of the
  // planes.
  VectorScale(forward, s, planes[0].normal);
  VectorMA(planes[0].normal, c, side, planes[0].normal);
  VectorScale(forward, s, planes[1].normal);
  VectorMA(planes[1].normal, -c, side, planes[1].normal);
}

// Sets the five planes the culls test: two across the left axis, two across the up axis and a far
// plane. There is no near plane. The view's orientation and fields of view must be final by now.
void R_SetupFrustum() {
  viewParms_t& view = tr.viewParms;
  const vec3_t& forward = view.orient.axis[0];
  const vec3_t& left = view.orient.axis[1];
  const vec3_t& up = view.orient.axis[2];
  cplane_t* frustum = view.frustum;

  SidePlanes(forward, left, view.fovX, &frustum[0]);
  SidePlanes(forward, up, view.fovY, &frustum[2]);
  for (int i = 0; i < 4; i++) frustum[i].dist = DotProduct(view.orient.origin, frustum[i].normal);
  VectorNegate(forward, frustum[4].normal);
  // The far plane faces back at the eye. With the eye at zero and a cull distance of 1000, dist is
  // -1020: a point 1000 ahead gives -1000 and is kept, one 1030 ahead gives -1030 and falls
  // behind.
  frustum[4].dist = -DotProduct(view.orient.origin, forward) - tr.farClipDistance * 1.02f;

  for (int i = 0; i < 5; i++) {
    frustum[i].type = PLANE_NON_AXIAL;
    SetPlaneSignbits(&frustum[i]);
  }
}

// Only the value 1 turns culling off. The culls then answer CULL_CROSSING, so nothing is dropped
// and nothing is claimed to be fully inside.
static bool CullingOff() { return r_nocull->integer == 1; }

// Tests a box given in the frame of tr.orient, which must already be that of the box's owner. The
// corners are moved to world space, where the planes are.
int R_CullLocalBox(const vec3_t bounds[2]) {
  if (CullingOff()) return CULL_CROSSING;

  vec3_t corners[8];
  for (int i = 0; i < 8; i++) {
    const vec3_t v = {bounds[i & 1][0], bounds[(i >> 1) & 1][1], bounds[(i >> 2) & 1][2]};
    VectorCopy(tr.orient.origin, corners[i]);
    for (int k = 0; k < 3; k++) VectorMA(corners[i], v[k], tr.orient.axis[k], corners[i]);
  }

  bool anyBack = false;
  for (int i = 0; i < 5; i++) {
    const cplane_t& frust = tr.viewParms.frustum[i];
    bool front = false, back = false;
    for (const auto& corner : corners) {
      if (DotProduct(corner, frust.normal) > frust.dist) {
        front = true;
      } else {
        back = true;
      }
    }
    // One plane with all eight corners behind it settles the matter. A box that is outside without
    // being wholly behind any single plane is still reported as crossing, which costs drawing time
    // but never hides anything visible.
    if (!front) return CULL_OUTSIDE;
    anyBack |= back;
  }
  return anyBack ? CULL_CROSSING : CULL_INSIDE;
}

int R_CullPointAndRadius(const vec3_t point, float radius) {
  if (CullingOff()) return CULL_CROSSING;

  bool crossing = false;
  for (const cplane_t& frust : tr.viewParms.frustum) {
    const float dist = DotProduct(point, frust.normal) - frust.dist;
    // The distance is signed, positive inside. For radius 10, -12 is outside, -5 crosses, and 12
    // is clear of this plane.
    if (dist < -radius) return CULL_OUTSIDE;
    if (dist <= radius) crossing = true;
  }
  return crossing ? CULL_CROSSING : CULL_INSIDE;
}

// Only the point is transformed; the radius is used as given, in world units.
int R_CullLocalPointAndRadius(const vec3_t point, float radius) {
  vec3_t transformed;
  R_LocalPointToWorld(point, transformed);
  return R_CullPointAndRadius(transformed, radius);
}

// Rotates without translating, so it suits directions. The two arrays must differ, as local is
// read again after world[0] is written.
void R_LocalNormalToWorld(const vec3_t local, vec3_t world) {
  for (int k = 0; k < 3; k++) {
    world[k] = local[0] * tr.orient.axis[0][k] + local[1] * tr.orient.axis[1][k] + local[2] * tr.orient.axis[2][k];
  }
}

void R_LocalPointToWorld(const vec3_t local, vec3_t world) {
  R_LocalNormalToWorld(local, world);
  VectorAdd(world, tr.orient.origin, world);
}

// Undoes R_LocalNormalToWorld for unit, orthogonal axes. The origin is not subtracted, so a
// position must have it taken off first.
void R_WorldToLocal(const vec3_t world, vec3_t local) {
  for (int k = 0; k < 3; k++) local[k] = DotProduct(world, tr.orient.axis[k]);
}

// Works from the matrix of the last model entity set up, not from tr.orient. The x and y of the
// input enter negated.
void R_WorldNormalToEntity(const vec3_t world, vec3_t entity) {
  const float* m = preTransEntMatrix;
  for (int k = 0; k < 3; k++) entity[k] = -world[0] * m[k] - world[1] * m[4 + k] + world[2] * m[8 + k];
}

void R_TransformModelToClip(const vec3_t src, const float* modelMatrix, const float* projectionMatrix,
                            vec4_t eye, vec4_t dst) {
  for (int k = 0; k < 4; k++) {
    eye[k] = src[0] * modelMatrix[k] + src[1] * modelMatrix[4 + k] + src[2] * modelMatrix[8 + k] + modelMatrix[12 + k];
  }
  for (int k = 0; k < 4; k++) {
    dst[k] = eye[0] * projectionMatrix[k] + eye[1] * projectionMatrix[4 + k] + eye[2] * projectionMatrix[8 + k] +
             eye[3] * projectionMatrix[12 + k];
  }
}

// clip[3] must not be zero. Depth is brought from -1..1 to 0..1, and the window position is
// relative to the viewport's corner; the fourth elements of both outputs are left unwritten.
void R_TransformClipToWindow(const vec4_t clip, const viewParms_t* view, vec4_t normalized, vec4_t window) {
  normalized[0] = clip[0] / clip[3];
  normalized[1] = clip[1] / clip[3];
  normalized[2] = (clip[2] + clip[3]) / (2 * clip[3]);
  window[0] = 0.5f * (1.0f + normalized[0]) * view->viewportWidth;
  window[1] = 0.5f * (1.0f + normalized[1]) * view->viewportHeight;
  window[2] = normalized[2];
  // Adding a half before truncating rounds to the nearest whole pixel: 319.6 becomes 320.
  window[0] = static_cast<float>(static_cast<int>(window[0] + 0.5f));
  window[1] = static_cast<float>(static_cast<int>(window[1] + 0.5f));
}

// Inverts a rotation with translation by transposing, so scaled axes do not invert correctly. Here
// the translation sits in elements 3, 7 and 11, unlike the other matrices in use above. Only the
// first twelve elements of dst are written, and dst must not be src.
void R_InvertMatrix(const float* src, float* dst) {
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) dst[4 * j + i] = src[4 * i + j];
  }
  for (int i = 0; i < 3; i++) {
    // Needs the transposed rotation from the loop before, since the new translation is the old one
    // turned by it and negated.
    dst[4 * i + 3] = -(dst[4 * i] * src[3] + dst[4 * i + 1] * src[7] + dst[4 * i + 2] * src[11]);
  }
}
