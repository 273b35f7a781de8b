// Convex windings for the patch facet builder: allocation, the huge base winding of a
// plane, chopping by a plane and bounds.
#include <cmath>

#include "server/collision/cm_local.h"

namespace {

// Makes and cuts convex polygons that all have the same fixed record size. A caller starts with
// the huge square of BaseWindingForPlane and passes it through ChopWindingInPlace once per cutting
// plane, keeping what lies in front. A chop may free its input and hand back a new winding, or
// null when nothing is left, so callers must go on with the pointer it leaves behind.
constexpr uint32_t FREED_WINDING = 0xDEADDEADu;

enum { SIDE_FRONT = 0, SIDE_BACK = 1, SIDE_ON = 2 };

}  // namespace

winding_t* AllocWinding(int points) {
  if (points > MAX_POINTS_ON_WINDING) Com_Error(ERR_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
  // The full record is allocated whatever the count asked for; points just guards the limit.
  // ChopWindingInPlace appends from numpoints, so the record has to start zeroed.
  return static_cast<winding_t*>(Z_Malloc(sizeof(winding_t), TAG_BSP, qtrue));
}

void FreeWinding(winding_t* w) {
  uint32_t mark;
  // The mark is negative when read as an int, so it can't be mistaken for a real point count.
  std::memcpy(&mark, &w->numpoints, sizeof(mark));
  if (mark == FREED_WINDING) Com_Error(ERR_FATAL, "FreeWinding: freed a freed winding");
  std::memcpy(&w->numpoints, &FREED_WINDING, sizeof(mark));
  Z_Free(w);
}

winding_t* CopyWinding(const winding_t* w) {
  winding_t* c = AllocWinding(w->numpoints);
  std::memcpy(c, w, sizeof(winding_t));
  return c;
}

winding_t* BaseWindingForPlane(const vec3_t normal, float dist) {
  float max = -MAP_BOUNDS;
  int x = -1;
  for (int i = 0; i < 3; i++) {
    const float v = std::fabs(normal[i]);
    if (v > max) {
      x = i;
      max = v;
    }
  }
  // Each absolute value beats the negative start value, so this is reached only when all three
  // components are NaN.
  if (x == -1) Com_Error(ERR_DROP, "BaseWindingForPlane: no axis found");

  vec3_t vup = {0, 0, 0};
  // The helper axis must not be parallel to the normal, or the projection below would leave a zero
  // vector. A mostly vertical normal therefore takes x, the others z.
  if (x == 2)
    vup[0] = 1;
  else
    vup[2] = 1;
  const float v = DotProduct(vup, normal);
  VectorMA(vup, -v, normal, vup);
  VectorNormalize(vup);

  vec3_t org, vright;
  VectorScale(normal, dist, org);
  CrossProduct(vup, normal, vright);
  VectorScale(vup, MAP_BOUNDS, vup);
  VectorScale(vright, MAP_BOUNDS, vright);

  winding_t* w = AllocWinding(4);
  // Corners run clockwise seen from the front. Normal (0,0,1) with dist 8 gives (65535,65535,8),
  // then (65535,-65535,8), and so on round.
  VectorSubtract(org, vright, w->p[0]);
  VectorAdd(w->p[0], vup, w->p[0]);
  VectorAdd(org, vright, w->p[1]);
  VectorAdd(w->p[1], vup, w->p[1]);
  VectorAdd(org, vright, w->p[2]);
  VectorSubtract(w->p[2], vup, w->p[2]);
  VectorSubtract(org, vright, w->p[3]);
  VectorSubtract(w->p[3], vup, w->p[3]);
  w->numpoints = 4;
  return w;
}

void ChopWindingInPlace(winding_t** inout, const vec3_t normal, float dist, float epsilon) {
  winding_t* in = *inout;
  float dists[MAX_POINTS_ON_WINDING + 1];
  int sides[MAX_POINTS_ON_WINDING + 1];
  int counts[3] = {0, 0, 0};
  if (in->numpoints <= 0) {  // nothing lies in front of any plane
    FreeWinding(in);
    *inout = nullptr;
    return;
  }

  for (int i = 0; i < in->numpoints; i++) {
    const float dot = DotProduct(in->p[i], normal) - dist;
    dists[i] = dot;
    // Points within epsilon of the plane count as on it, which avoids sliver edges from rounding.
    sides[i] = dot > epsilon ? SIDE_FRONT : dot < -epsilon ? SIDE_BACK : SIDE_ON;
    counts[sides[i]]++;
  }
  // The first point is repeated at the end so that the last edge can look at i + 1.
  sides[in->numpoints] = sides[0];
  dists[in->numpoints] = dists[0];

  // A winding lying wholly on the plane has no front points either and is dropped too.
  if (!counts[SIDE_FRONT]) {
    FreeWinding(in);
    *inout = nullptr;
    return;
  }
  if (!counts[SIDE_BACK]) return;

  const int maxpts = in->numpoints + 4;  // cannot use counts[0] + 2 because of fp grouping
  winding_t* f = AllocWinding(maxpts < MAX_POINTS_ON_WINDING ? maxpts : MAX_POINTS_ON_WINDING);
  auto add = [&](const vec3_t p) {
    if (f->numpoints >= maxpts) Com_Error(ERR_DROP, "ClipWinding: points exceeded estimate");
    if (f->numpoints >= MAX_POINTS_ON_WINDING) Com_Error(ERR_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
    VectorCopy(p, f->p[f->numpoints]);
    f->numpoints++;
  };

  for (int i = 0; i < in->numpoints; i++) {
    const float* p1 = in->p[i];
    if (sides[i] == SIDE_ON) {
      add(p1);
      continue;
    }
    if (sides[i] == SIDE_FRONT) add(p1);
    if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) continue;

    // The split point of the edge; axial planes give the exact distance.
    const float* p2 = in->p[(i + 1) % in->numpoints];
    // Distances 3 and -1 give 3 / 4, a split three quarters of the way along the edge.
    const float dot = dists[i] / (dists[i] - dists[i + 1]);
    vec3_t mid;
    for (int j = 0; j < 3; j++) {
      if (normal[j] == 1)
        mid[j] = dist;
      else if (normal[j] == -1)
        mid[j] = -dist;
      else
        mid[j] = p1[j] + dot * (p2[j] - p1[j]);
    }
    add(mid);
  }

  FreeWinding(in);
  *inout = f;
}

void WindingBounds(const winding_t* w, vec3_t mins, vec3_t maxs) {
  // The bounds start inside out, so the first point sets both; an empty winding leaves them
  // inverted.
  mins[0] = mins[1] = mins[2] = MAX_WORLD_COORD;
  maxs[0] = maxs[1] = maxs[2] = -MAX_WORLD_COORD;
  for (int i = 0; i < w->numpoints; i++) AddPointToBounds(w->p[i], mins, maxs);
}
