// Traces and position tests of a swept box or a point against one patch's facets.
// Leans on the trace work record of cm_trace.cpp.
#include <cmath>

#include "core/cvar.h"
#include "server/collision/cm_local.h"

cvar_t* r_debugSurfaceUpdate;

namespace {

// How far outside a border the point where a line meets a facet's plane still counts as on
// the facet. Neighbours along a shared edge bound themselves with planes of their own, cut
// from outlines found by chopping, so a line through the edge or a corner itself can fall a
// hair outside all of them; a twentieth of a unit covers that far out on the map.
constexpr float BORDER_EPSILON = 0.05f;

void RegisterDebugSurfaceUpdate() {
  if (!r_debugSurfaceUpdate) r_debugSurfaceUpdate = Cvar_Get("r_debugSurfaceUpdate", "1", 0);
}

bool CM_CheckFacetPlane(const float* plane, const vec3_t start, const vec3_t end, float* enterFrac,
                        float* leaveFrac, bool* hit) {
  *hit = false;
  const float d1 = DotProduct(start, plane) - plane[3];
  const float d2 = DotProduct(end, plane) - plane[3];
  if (d1 > 0 && (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1)) return false;  // in front and staying
  if (d1 <= 0 && d2 <= 0) return true;  // behind all the way
  if (d1 > d2) {
    float f = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (f < 0) f = 0;
    if (f > *enterFrac) {
      *enterFrac = f;
      *hit = true;
    }
  } else {
    float f = (d1 + SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (f > 1) f = 1;
    if (f < *leaveFrac) *leaveFrac = f;
  }
  return true;
}

void CM_TracePointThroughPatchCollide(traceWork_t* tw, const patchCollide_s* pc) {
  // Each plane's distance at both ends of the line; between them it changes linearly.
  static float startDist[MAX_PATCH_PLANES];
  static float endDist[MAX_PATCH_PLANES];
  for (int i = 0; i < pc->numPlanes; i++) {
    const patchPlane_t& p = pc->planes[i];
    const float offset = DotProduct(tw->offsets[p.signbits], p.plane);
    startDist[i] = DotProduct(tw->start, p.plane) - p.plane[3] + offset;
    endDist[i] = DotProduct(tw->end, p.plane) - p.plane[3] + offset;
  }

  for (int i = 0; i < pc->numFacets; i++) {
    const facet_t& facet = pc->facets[i];
    const float d1 = startDist[facet.surfacePlane];
    const float d2 = endDist[facet.surfacePlane];
    if (!(d1 > 0) || d1 == d2) continue;  // starts behind the facet, or runs along it
    const float intersect = d1 / (d1 - d2);
    if (!(intersect > 0) || intersect > tw->trace.fraction) continue;

    // Where the line meets the plane lies inside every border: in front of an inward one,
    // behind the others.
    int j;
    for (j = 0; j < facet.numBorders; j++) {
      const int k = facet.borderPlanes[j];
      const float d = startDist[k] + intersect * (endDist[k] - startDist[k]);
      if (facet.borderInward[j] ? d < -BORDER_EPSILON : d > BORDER_EPSILON) break;
    }
    if (j != facet.numBorders) continue;

    RegisterDebugSurfaceUpdate();
    const patchPlane_t& p = pc->planes[facet.surfacePlane];
    tw->trace.fraction = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
    if (tw->trace.fraction < 0) tw->trace.fraction = 0;
    VectorCopy(p.plane, tw->trace.plane.normal);
    tw->trace.plane.dist = p.plane[3];
  }
}

}  // namespace

void CM_TraceThroughPatchCollide(traceWork_t* tw, const patchCollide_s* pc) {
  if (tw->isPoint) {
    if (pc->numFacets) CM_TracePointThroughPatchCollide(tw, pc);
    return;
  }

  for (int i = 0; i < pc->numFacets; i++) {
    const facet_t& facet = pc->facets[i];
    float enterFrac = -1.0f;
    float leaveFrac = 1.0f;
    int hitnum = -1;
    bool hit;
    float plane[4], bestplane[4] = {0, 0, 0, 0};

    const patchPlane_t* pp = &pc->planes[facet.surfacePlane];
    for (int k = 0; k < 4; k++) plane[k] = pp->plane[k];
    plane[3] -= DotProduct(tw->offsets[pp->signbits], plane);
    if (!CM_CheckFacetPlane(plane, tw->start, tw->end, &enterFrac, &leaveFrac, &hit)) continue;
    if (hit) std::memcpy(bestplane, plane, sizeof(plane));

    int j;
    for (j = 0; j < facet.numBorders; j++) {
      pp = &pc->planes[facet.borderPlanes[j]];
      const float sign = facet.borderInward[j] ? -1.0f : 1.0f;
      for (int k = 0; k < 4; k++) plane[k] = sign * pp->plane[k];
      // The box is centred, so the table plane's corner serves the flipped plane too.
      plane[3] += std::fabs(DotProduct(tw->offsets[pp->signbits], plane));
      if (!CM_CheckFacetPlane(plane, tw->start, tw->end, &enterFrac, &leaveFrac, &hit)) break;
      if (hit) {
        hitnum = j;
        std::memcpy(bestplane, plane, sizeof(plane));
      }
    }
    if (j < facet.numBorders) continue;
    if (hitnum == facet.numBorders - 1) continue;  // never clip against the back side

    if (enterFrac < leaveFrac && enterFrac >= 0 && enterFrac < tw->trace.fraction) {
      RegisterDebugSurfaceUpdate();
      tw->trace.fraction = enterFrac;
      VectorCopy(bestplane, tw->trace.plane.normal);
      tw->trace.plane.dist = bestplane[3];
    }
  }
}

int CM_PositionTestInPatchCollide(traceWork_t* tw, const patchCollide_s* pc) {
  for (int i = 0; i < 3; i++) {
    if (tw->bounds[0][i] > pc->bounds[1][i] || tw->bounds[1][i] < pc->bounds[0][i]) return 0;
  }

  static uint8_t side[MAX_PATCH_PLANES];
  enum { BACK = 0, FRONT = 1, CROSSING = 2 };
  for (int i = 0; i < pc->numPlanes; i++) {
    const patchPlane_t& p = pc->planes[i];
    const float d = DotProduct(tw->start, p.plane) - p.plane[3];
    const float o = std::fabs(DotProduct(tw->offsets[p.signbits], p.plane));
    side[i] = d < -o ? BACK : d > o ? FRONT : CROSSING;
  }

  for (int i = 0; i < pc->numFacets; i++) {
    const facet_t& facet = pc->facets[i];
    if (side[facet.surfacePlane] != CROSSING) continue;
    int j;
    for (j = 0; j < facet.numBorders; j++) {
      const int s = side[facet.borderPlanes[j]];
      if (s != CROSSING && s != (facet.borderInward[j] ? FRONT : BACK)) break;
    }
    if (j == facet.numBorders) return 1;
  }
  return 0;
}
