// Portal and mirror views: whether a portal-sorted surface is on screen, the portal-surface
// entity that gives its camera, and the view rendered through it, never from inside another.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "renderer/tr_local.h"
#include "renderer/tr_world.h"

namespace {

// Decides whether a portal or mirror surface deserves a view of its own, and renders that view.
// R_MirrorViewBySurface is the entry: it rejects nested and disabled portals, lets SurfIsOffscreen
// discard surfaces that cannot be seen, and asks R_GetPortalOrientations for a pair of frames, one
// on the surface and one at the camera. The viewer's position and axes are carried from the first
// frame to the second, and the result goes to R_RenderView. The work runs through the shared
// tr.viewParms, tr.orient and tess, so the current view is saved before the nested one and put
// back after it.
constexpr float kPortalEntityReach = 64;

void DefaultPlane(cplane_t* plane) {
  *plane = cplane_t{};
  // The fallback still has a unit normal, so axes can be built from it.
  plane->normal[0] = 1;
}

void PlaneThrough(cplane_t* plane, const float* a, const float* b, const float* c) {
  vec4_t p;
  PlaneFromPoints(p, a, b, c);
  VectorCopy(p, plane->normal);
  plane->dist = p[3];
}

// The first portal-surface entity within reach of the plane, or null.
const refEntity_t* PortalEntityNear(const cplane_t& plane) {
  for (int i = 0; i < tr.refdef.numEntities; i++) {
    const refEntity_t* e = &tr.refdef.entities[i].entity;
    if (e->reType != REFENT_PORTAL_SURFACE) continue;
    // The distance is signed and measured to the endless plane, not to the surface's edges. An
    // entity exactly 64 units away on either side still counts.
    const float d = DotProduct(e->origin, plane.normal) - plane.dist;
    if (d > kPortalEntityReach || d < -kPortalEntityReach) continue;
    return e;
  }
  return nullptr;
}

// An entity whose two origins coincide has its camera at the surface itself, which marks a mirror.
bool IsMirrorEntity(const refEntity_t* e) { return VectorCompare(e->origin, e->oldOrigin) != 0; }

// The surface is tessellated into the back end's batch to see where it lies on screen; a batch
// the back end left open goes to the GL first, and the test's own geometry is dropped after.
bool SurfIsOffscreen(const drawSurf_t* drawSurf) {
  // Puts the viewer's own matrix in tr.orient, which the clip test below multiplies by.
  R_RotateForViewer();
  int entityNum, fogNum, dlighted;
  shader_t* shader;
  R_DecomposeSort(drawSurf->sort, &entityNum, &shader, &fogNum, &dlighted);
  if (!shader) shader = tr.defaultShader;

  if (tess.numIndexes) RB_EndSurface();
  RB_BeginSurface(shader, fogNum);
  // Polygons bring no normals: a vertex left without one counts as facing the eye.
  memset(tess.normal, 0, sizeof(tess.normal));
  rb_surfaceTable[*drawSurf->surface](drawSurf->surface);

  bool offscreen = false;
  float shortest = 1000000000;
  if (tess.numVertexes == 0) {
    offscreen = true;
  } else {
    // Each vertex sets a bit for every clip plane it is outside of, and a bit survives only if all
    // vertices share it. One vertex past the right edge (bit 0) and one past the left (bit 1)
    // leave 0, so a surface spanning the screen is kept.
    unsigned andBits = 0xffffffffu;
    for (int i = 0; i < tess.numVertexes; i++) {
      vec4_t eye, clip;
      R_TransformModelToClip(tess.xyz[i], tr.orient.modelMatrix, tr.viewParms.projectionMatrix, eye, clip);
      unsigned bits = 0;
      for (int j = 0; j < 3; j++) {
        if (clip[j] >= clip[3]) bits |= 1u << (2 * j);
        if (clip[j] <= -clip[3]) bits |= 1u << (2 * j + 1);
      }
      andBits &= bits;
    }
    if (andBits) offscreen = true;
  }
  if (!offscreen) {
    // Starts at the triangle count and drops by one for each triangle turned away; at 0 nothing
    // faces the viewer. Only a triangle's first vertex is tested, and shortest holds a squared
    // distance.
    int facing = tess.numIndexes / 3;
    for (int i = 0; i + 2 < tess.numIndexes; i += 3) {
      const uint32_t v = tess.indexes[i];
      vec3_t d;
      VectorSubtract(tess.xyz[v], tr.viewParms.orient.origin, d);
      shortest = std::min(shortest, DotProduct(d, d));
      const float* n = tess.normal[v];
      // d runs from the eye to the vertex, so a normal facing the eye gives a negative product.
      if ((n[0] != 0 || n[1] != 0 || n[2] != 0) && DotProduct(n, d) >= 0) facing--;
    }
    if (facing == 0) offscreen = true;
  }
  tess.numIndexes = 0;
  tess.numVertexes = 0;
  if (offscreen) return true;

  cplane_t plane;
  R_PlaneForSurface(drawSurf->surface, &plane);
  if (entityNum != REFENTITYNUM_WORLD) {
    R_RotateForEntity(&tr.refdef.entities[entityNum], &tr.viewParms, &tr.orient);
    plane.dist += DotProduct(plane.normal, tr.orient.origin);
  }
  const refEntity_t* e = PortalEntityNear(plane);
  // A mirror is drawn at any distance; the range below applies to the rest.
  if (e && IsMirrorEntity(e)) return false;
  // Both sides are squared, which saves a root. A range of 256 gives 65536, so a nearest vertex
  // 300 units away (90000) is too far.
  return shader->portalRange * shader->portalRange < shortest;
}

}  // namespace

// Always fills in a plane: a surface with too few points, a bad index or an unhandled type gets
// the default one.
void R_PlaneForSurface(surfaceType_t* surfType, cplane_t* plane) {
  if (!surfType) {
    DefaultPlane(plane);
    return;
  }
  switch (*surfType) {
    case SF_FACE:
      *plane = reinterpret_cast<srfSurfaceFace_t*>(surfType)->plane;
      return;
    case SF_TRIANGLES: {
      const srfTriangles_t* tri = reinterpret_cast<srfTriangles_t*>(surfType);
      if (tri->numIndexes < 3) break;
      const int* i = tri->indexes;
      if (i[0] < 0 || i[1] < 0 || i[2] < 0 || i[0] >= tri->numVerts || i[1] >= tri->numVerts || i[2] >= tri->numVerts) break;
      PlaneThrough(plane, tri->verts[i[0]].xyz, tri->verts[i[1]].xyz, tri->verts[i[2]].xyz);
      return;
    }
    case SF_POLY: {
      const srfPoly_t* poly = reinterpret_cast<srfPoly_t*>(surfType);
      if (poly->numVerts < 3) break;
      PlaneThrough(plane, poly->verts[0].position, poly->verts[1].position, poly->verts[2].position);
      return;
    }
    case SF_GRID: {
      const srfGridMesh_t* grid = reinterpret_cast<srfGridMesh_t*>(surfType);
      if (grid->width * grid->height < 3) break;
      // The points are taken in reverse order, which turns the normal to the opposite side from
      // that of 0, 1, 2.
      PlaneThrough(plane, grid->verts[2].xyz, grid->verts[1].xyz, grid->verts[0].xyz);
      return;
    }
    default:
      break;
  }
  DefaultPlane(plane);
}

// Measures the point along the surface's axes and lays the same amounts along the camera's. With
// camera axis 0 opposite to the surface's and the other two equal, a point 10 units in front comes
// out 10 units behind.
void R_MirrorPoint(const vec3_t in, const orientation_t* surface, const orientation_t* camera, vec3_t out) {
  vec3_t local, transformed = {0, 0, 0};
  VectorSubtract(in, surface->origin, local);
  for (int k = 0; k < 3; k++) VectorMA(transformed, DotProduct(local, surface->axis[k]), camera->axis[k], transformed);
  VectorAdd(transformed, camera->origin, out);
}

void R_MirrorVector(const vec3_t in, const orientation_t* surface, const orientation_t* camera, vec3_t out) {
  // Clearing out first means it must not be the same vector as in.
  VectorClear(out);
  for (int k = 0; k < 3; k++) VectorMA(out, DotProduct(in, surface->axis[k]), camera->axis[k], out);
}

// Returns false when no portal entity is near the plane, and then pvsOrigin, camera and isMirror
// are not filled in. For a surface on an entity it also leaves tr.currentEntity and tr.orient set
// to that entity.
bool R_GetPortalOrientations(const drawSurf_t* drawSurf, int entityNum, orientation_t* surface,
                             orientation_t* camera, vec3_t pvsOrigin, int* isMirror) {
  cplane_t local, plane;
  R_PlaneForSurface(drawSurf->surface, &local);
  if (entityNum != REFENTITYNUM_WORLD) {
    tr.currentEntityNum = entityNum;
    tr.currentEntity = &tr.refdef.entities[entityNum];
    R_RotateForEntity(tr.currentEntity, &tr.viewParms, &tr.orient);
    plane = local;
    R_LocalNormalToWorld(local.normal, plane.normal);
    plane.dist = local.dist + DotProduct(plane.normal, tr.orient.origin);
    local.dist += DotProduct(local.normal, tr.orient.origin);
  } else {
    plane = local;
  }
  VectorCopy(plane.normal, surface->axis[0]);
  PerpendicularVector(surface->axis[1], surface->axis[0]);
  CrossProduct(surface->axis[0], surface->axis[1], surface->axis[2]);

  const refEntity_t* e = PortalEntityNear(local);
  if (!e) return false;
  VectorCopy(e->oldOrigin, pvsOrigin);

  if (IsMirrorEntity(e)) {
    // The normal times the distance is a point on the plane: normal (0,0,1) and distance 64 give
    // (0,0,64).
    VectorScale(plane.normal, plane.dist, surface->origin);
    VectorCopy(surface->origin, camera->origin);
    // Reversing just the axis along the normal makes the mapping a reflection.
    VectorNegate(surface->axis[0], camera->axis[0]);
    VectorCopy(surface->axis[1], camera->axis[1]);
    VectorCopy(surface->axis[2], camera->axis[2]);
    *isMirror = 1;
    return true;
  }

  const float d = DotProduct(e->origin, plane.normal) - plane.dist;
  // Drops the entity's origin straight onto the plane, so an entity 5 units in front is moved back
  // by 5.
  VectorMA(e->origin, -d, plane.normal, surface->origin);
  VectorCopy(e->oldOrigin, camera->origin);
  // Reversing two axes is a half turn about the third, so the view is turned round without being
  // mirrored.
  VectorNegate(e->axis[0], camera->axis[0]);
  VectorNegate(e->axis[1], camera->axis[1]);
  VectorCopy(e->axis[2], camera->axis[2]);
  float degrees = 0;
  // frame is a speed in degrees per second: 90 at a time of 5000 ms gives 450, which becomes 90
  // degrees. Without it, skinNumber is a fixed angle.
  if (e->frame) {
    // Turned continuously; the angle is taken modulo a turn so long scene times keep precision.
    degrees = static_cast<float>(std::fmod(tr.refdef.time / 1000.0 * e->frame, 360.0));
  } else if (e->skinNumber) {
    degrees = static_cast<float>(e->skinNumber);
  }
  if (e->frame || e->skinNumber) {
    vec3_t turned;
    RotatePointAroundVector(turned, camera->axis[0], camera->axis[1], degrees);
    VectorCopy(turned, camera->axis[1]);
    // The third axis is rebuilt from the turned second one, so this must follow the copy above.
    CrossProduct(camera->axis[0], camera->axis[1], camera->axis[2]);
  }
  *isMirror = 0;
  return true;
}

bool R_MirrorViewBySurface(drawSurf_t* drawSurf, int entityNum) {
  if (tr.viewParms.isPortal) {
    ri.Printf(PRINT_DEVELOPER, "WARNING: recursive mirror/portal found\n");
    return false;
  }
  if (r_noportals->integer || r_fastsky->integer) return false;
  if (SurfIsOffscreen(drawSurf)) return false;

  // Saved because the nested view replaces tr.viewParms; the outer view continues from this copy.
  const viewParms_t oldParms = tr.viewParms;
  viewParms_t newParms = tr.viewParms;
  newParms.isPortal = 1;
  orientation_t surface, camera;
  if (!R_GetPortalOrientations(drawSurf, entityNum, &surface, &camera, newParms.pvsOrigin, &newParms.isMirror)) {
    return false;
  }
  R_MirrorPoint(oldParms.orient.origin, &surface, &camera, newParms.orient.origin);
  // This plane passes through the camera's origin, facing opposite to its first axis. For a mirror
  // that is the surface's own plane.
  VectorNegate(camera.axis[0], newParms.portalPlane.normal);
  newParms.portalPlane.dist = DotProduct(camera.origin, newParms.portalPlane.normal);
  for (int k = 0; k < 3; k++) R_MirrorVector(oldParms.orient.axis[k], &surface, &camera, newParms.orient.axis[k]);

  R_RenderView(&newParms);
  tr.viewParms = oldParms;
  return true;
}
