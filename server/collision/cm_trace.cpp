// Box and point traces through the world's tree, an inline model's leaf or the box hull,
// position tests, traces of moved and rotated models, and frustum culling of boxes.
#include "server/collision/cm_local.h"

namespace {

// Finds how far a box or point can travel before it touches a brush or patch. CM_BoxTrace centres
// the box, fills one traceWork_t and sends it down the world's tree, or straight to the single
// leaf of another model. The leaf functions test brushes first, then patches, and the nearest hit
// so far stays in the trace, where it also prunes later work. A sweep without movement takes the
// position tests instead. Raising the map's checkcount before each trace lets a brush or patch
// that sits in several leafs be tested once.
constexpr float NON_AXIAL_BOX_OFFSET = 2048.0f;
constexpr int MAX_POSITION_LEAFS = 1024;

bool BoundsApart(const traceWork_t* tw, const vec3_t mins, const vec3_t maxs) {
  return tw->bounds[0][0] > maxs[0] || tw->bounds[0][1] > maxs[1] || tw->bounds[0][2] > maxs[2] ||
         tw->bounds[1][0] < mins[0] || tw->bounds[1][1] < mins[1] || tw->bounds[1][2] < mins[2];
}

// Clips the path against each side in turn, keeping the latest entry and the earliest exit. The
// brush is hit when the entry comes before the exit and before the nearest hit so far.
void CM_TraceThroughBrush(traceWork_t* tw, clipMap_t* cm, cbrush_t* brush) {
  if (!brush->numsides || BoundsApart(tw, brush->bounds[0], brush->bounds[1])) return;
  c_brush_traces++;

  float enterFrac = -1.0f;
  float leaveFrac = 1.0f;
  cplane_t* clipplane = nullptr;
  cbrushside_t* leadside = nullptr;
  bool startout = false;
  bool getout = false;

  for (int i = 0; i < brush->numsides; i++) {
    cbrushside_t* side = &brush->sides[i];
    cplane_t* plane = side->plane;
    // Moving the plane out by the box corner that reaches furthest against its normal lets the
    // rest treat the box as a point. For normal (0,0,1), dist 64 and a box from -24 to 24 in z,
    // the plane moves to 88.
    const float dist = plane->dist - DotProduct(tw->offsets[plane->signbits], plane->normal);
    const float d1 = DotProduct(tw->start, plane->normal) - dist;
    const float d2 = DotProduct(tw->end, plane->normal) - dist;

    if (d2 > 0) getout = true;
    if (d1 > 0) {
      if (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1) return;  // the sweep misses this brush
      startout = true;
    }
    // Both ends are behind this side, so it limits neither entry nor exit.
    if (d1 <= 0 && d2 <= 0) continue;

    if (d1 > d2) {
      // The entry stops an epsilon short of the plane, so that the next trace starts outside it. A
      // start already closer than that would give a negative fraction, hence the clamp to 0.
      float f = (d1 - SURFACE_CLIP_EPSILON) / (d1 - d2);
      if (f < 0) f = 0;
      if (f > enterFrac) {
        enterFrac = f;
        clipplane = plane;
        leadside = side;
      }
    } else {
      float f = (d1 + SURFACE_CLIP_EPSILON) / (d1 - d2);
      if (f > 1) f = 1;
      if (f < leaveFrac) leaveFrac = f;
    }
  }

  // The start is behind all sides. The fraction drops to 0 only if the end is inside as well, so a
  // box that begins in a brush can still move out of it.
  if (!startout) {
    tw->trace.startsolid = 1;
    tw->trace.contents |= brush->contents;
    if (!getout) {
      tw->trace.allsolid = 1;
      tw->trace.fraction = 0;
    }
    return;
  }

  // An enterFrac still at -1 means no side was crossed inwards and clipplane is null.
  if (enterFrac < leaveFrac && enterFrac > -1 && enterFrac < tw->trace.fraction) {
    tw->trace.fraction = enterFrac < 0 ? 0 : enterFrac;
    tw->trace.plane = *clipplane;
    // The box hull's sides use the spare shader, whose flags are 0.
    tw->trace.surfaceFlags = leadside->shaderNum >= 0 && leadside->shaderNum <= cm->numShaders
                                 ? cm->shaders[leadside->shaderNum].surfaceFlags
                                 : 0;
    tw->trace.contents = brush->contents;
  }
}

// p1f and p2f are the fractions of the whole trace at p1 and p2, which shrink with the segment on
// the way down. A negative num is a leaf: -1 is leaf 0, -2 is leaf 1.
void CM_TraceThroughTree(traceWork_t* tw, clipMap_t* cm, int num, float p1f, float p2f,
                         const vec3_t p1, const vec3_t p2) {
  if (tw->trace.fraction <= p1f) return;  // already hit something nearer
  if (num < 0) {
    CM_TraceToLeaf(tw, &cm->leafs[-1 - num], cm);
    return;
  }

  const cSplitNode_t* node = &cm->nodes[num];
  const cplane_t* plane = node->plane;
  float t1, t2, offset;
  // Types below 3 are axial planes, where one coordinate replaces the dot product and the box's
  // half size on that axis is the exact margin.
  if (plane->type < 3) {
    t1 = p1[plane->type] - plane->dist;
    t2 = p2[plane->type] - plane->dist;
    offset = tw->extents[plane->type];
  } else {
    t1 = DotProduct(plane->normal, p1) - plane->dist;
    t2 = DotProduct(plane->normal, p2) - plane->dist;
    // For sloped planes a generous fixed margin stands in for the projected box size. It sends the
    // trace into more leafs than needed, but the brush tests there are exact.
    offset = tw->isPoint ? 0 : NON_AXIAL_BOX_OFFSET;
  }

  if (t1 >= offset + 1 && t2 >= offset + 1) {
    CM_TraceThroughTree(tw, cm, node->children[0], p1f, p2f, p1, p2);
    return;
  }
  if (t1 < -offset - 1 && t2 < -offset - 1) {
    CM_TraceThroughTree(tw, cm, node->children[1], p1f, p2f, p1, p2);
    return;
  }

  int side;
  float frac, frac2;
  // The two parts overlap by the box's size, since the box touches both sides while its centre is
  // near the plane. With t1 100, t2 -100 and offset 16, frac is just over 0.58 and frac2 just
  // under 0.42: the near child gets the path from 0 to 0.58, the far one from 0.42 to 1.
  if (t1 < t2) {
    const float idist = 1.0f / (t1 - t2);
    side = 1;
    frac2 = (t1 + offset + SURFACE_CLIP_EPSILON) * idist;
    frac = (t1 - offset + SURFACE_CLIP_EPSILON) * idist;
  } else if (t1 > t2) {
    const float idist = 1.0f / (t1 - t2);
    side = 0;
    frac2 = (t1 - offset - SURFACE_CLIP_EPSILON) * idist;
    frac = (t1 + offset + SURFACE_CLIP_EPSILON) * idist;
  } else {
    // The path runs parallel to the plane and within the margin, so both children get all of it.
    side = 0;
    frac = 1;
    frac2 = 0;
  }

  if (frac < 0) frac = 0;
  if (frac > 1) frac = 1;
  float midf = p1f + (p2f - p1f) * frac;
  vec3_t mid;
  for (int i = 0; i < 3; i++) mid[i] = p1[i] + frac * (p2[i] - p1[i]);
  // The near side goes first; a hit there lets the fraction check at the top skip the far side.
  CM_TraceThroughTree(tw, cm, node->children[side], p1f, midf, p1, mid);

  if (frac2 < 0) frac2 = 0;
  if (frac2 > 1) frac2 = 1;
  midf = p1f + (p2f - p1f) * frac2;
  for (int i = 0; i < 3; i++) mid[i] = p1[i] + frac2 * (p2[i] - p1[i]);
  CM_TraceThroughTree(tw, cm, node->children[side ^ 1], midf, p2f, mid, p2);
}

void CM_PositionTest(traceWork_t* tw) {
  int leafs[MAX_POSITION_LEAFS];
  leafList_s ll{};
  for (int i = 0; i < 3; i++) {
    // The search box is one unit larger all round, so leafs that the box merely touches are
    // included.
    ll.bounds[0][i] = tw->start[i] + tw->size[0][i] - 1;
    ll.bounds[1][i] = tw->start[i] + tw->size[1][i] + 1;
  }
  ll.maxcount = MAX_POSITION_LEAFS;
  ll.list = leafs;
  ll.storeLeafs = CM_StoreLeafs;

  cmg.checkcount++;
  // The list was zeroed above, so a map without nodes leaves count at 0 and nothing is tested.
  if (cmg.numNodes) CM_BoxLeafnums_r(&ll, 0);
  cmg.checkcount++;

  for (int i = 0; i < ll.count; i++) {
    CM_TestInLeaf(tw, &cmg.leafs[leafs[i]], &cmg);
    if (tw->trace.allsolid) break;
  }
}

// The work record for one sweep of the box (mins, maxs) from start to end.
void SetupTraceWork(traceWork_t* tw, const vec3_t start, const vec3_t end, const vec3_t mins,
                    const vec3_t maxs, int brushmask) {
  tw->trace.fraction = 1;
  tw->contents = brushmask;
  vec3_t offset;
  for (int i = 0; i < 3; i++) {
    // Centring makes the box symmetric and shifts the path to match. A z range of -24 to 40 gives
    // offset 8, sizes -32 and 32, and a path raised by 8; fractions along it stay the same.
    offset[i] = (mins[i] + maxs[i]) * 0.5f;
    tw->size[0][i] = mins[i] - offset[i];
    tw->size[1][i] = maxs[i] - offset[i];
    tw->start[i] = start[i] + offset[i];
    tw->end[i] = end[i] + offset[i];
  }
  // Bit i of s picks the maximum on axis i, so indexing with a plane's signbits gives the corner
  // furthest against its normal. Entry 4 is minimum x, minimum y, maximum z.
  for (int s = 0; s < 8; s++)
    for (int i = 0; i < 3; i++) tw->offsets[s][i] = (s & (1 << i)) ? tw->size[1][i] : tw->size[0][i];
  for (int i = 0; i < 3; i++) {
    if (tw->start[i] < tw->end[i]) {
      tw->bounds[0][i] = tw->start[i] + tw->size[0][i];
      tw->bounds[1][i] = tw->end[i] + tw->size[1][i];
    } else {
      tw->bounds[0][i] = tw->end[i] + tw->size[0][i];
      tw->bounds[1][i] = tw->start[i] + tw->size[1][i];
    }
  }
}

}  // namespace

void CM_TraceToLeaf(traceWork_t* tw, const cLeaf_t* leaf, clipMap_t* cm) {
  // Brushes are stamped with the low 16 bits of the count, patches with the full value, so the two
  // loops compare differently.
  const uint16_t stamp = static_cast<uint16_t>(cm->checkcount);
  for (int k = 0; k < leaf->numLeafBrushes; k++) {
    cbrush_t* b = &cm->brushes[cm->leafbrushes[leaf->firstLeafBrush + k]];
    if (b->checkcount == stamp) continue;  // already tested in another leaf
    b->checkcount = stamp;
    if (!(b->contents & tw->contents)) continue;
    CM_TraceThroughBrush(tw, cm, b);
    // Nothing can be nearer than fraction 0, so the remaining brushes and patches are skipped.
    if (!tw->trace.fraction) return;
  }

  if (cm_noCurves && cm_noCurves->integer) return;
  for (int k = 0; k < leaf->numLeafSurfaces; k++) {
    cPatch_t* patch = cm->surfaces[cm->leafsurfaces[leaf->firstLeafSurface + k]];
    if (!patch || patch->checkcount == cm->checkcount) continue;
    patch->checkcount = cm->checkcount;
    if (!(patch->contents & tw->contents)) continue;
    c_patch_traces++;
    // The patch trace writes just the fraction and the plane. A smaller fraction is the sign of a
    // hit, after which flags and contents are filled in here.
    const float oldFrac = tw->trace.fraction;
    CM_TraceThroughPatchCollide(tw, patch->pc);
    if (tw->trace.fraction < oldFrac) {
      tw->trace.surfaceFlags = patch->surfaceFlags;
      tw->trace.contents = patch->contents;
    }
    if (!tw->trace.fraction) return;
  }
}

void CM_TestInLeaf(traceWork_t* tw, const cLeaf_t* leaf, clipMap_t* cm) {
  const uint16_t stamp = static_cast<uint16_t>(cm->checkcount);
  for (int k = 0; k < leaf->numLeafBrushes; k++) {
    cbrush_t* b = &cm->brushes[cm->leafbrushes[leaf->firstLeafBrush + k]];
    if (b->checkcount == stamp) continue;
    b->checkcount = stamp;
    if (!(b->contents & tw->contents)) continue;

    if (b->numsides && !BoundsApart(tw, b->bounds[0], b->bounds[1])) {
      // The first six sides are the bounds already tested; only the rest need a look.
      int i;
      for (i = 6; i < b->numsides; i++) {
        const cplane_t* plane = b->sides[i].plane;
        const float dist = plane->dist - DotProduct(tw->offsets[plane->signbits], plane->normal);
        // In front of one side means outside the brush; lying exactly on the moved plane still
        // counts as inside.
        if (DotProduct(tw->start, plane->normal) - dist > 0) break;
      }
      if (i == b->numsides) {
        tw->trace.startsolid = tw->trace.allsolid = 1;
        tw->trace.fraction = 0;
        tw->trace.contents = b->contents;
        return;
      }
    }
    if (tw->trace.allsolid) return;
  }

  if (cm_noCurves && cm_noCurves->integer) return;
  for (int k = 0; k < leaf->numLeafSurfaces; k++) {
    cPatch_t* patch = cm->surfaces[cm->leafsurfaces[leaf->firstLeafSurface + k]];
    if (!patch || patch->checkcount == cm->checkcount) continue;
    patch->checkcount = cm->checkcount;
    if (!(patch->contents & tw->contents)) continue;
    if (CM_PositionTestInPatchCollide(tw, patch->pc)) {
      tw->trace.startsolid = tw->trace.allsolid = 1;
      tw->trace.fraction = 0;
      tw->trace.contents = patch->contents;
      return;
    }
  }
}

void CM_BoxTrace(trace_t* results, const vec3_t start, const vec3_t end, const vec3_t mins,
                 const vec3_t maxs, clipHandle_t model, int brushmask) {
  clipMap_t* cm = nullptr;
  cInlineModel_t* cmod = CM_ClipHandleToModel(model, &cm);
  cm->checkcount++;
  c_traces++;

  traceWork_t tw{};
  // A missing corner becomes the zero vector, so leaving out both gives a point.
  if (!mins) mins = vec3_origin;
  if (!maxs) maxs = vec3_origin;
  SetupTraceWork(&tw, start, end, mins, maxs, brushmask);

  // Without movement the clipping has no direction to work with, so the question becomes whether
  // the box is in something solid here.
  if (start[0] == end[0] && start[1] == end[1] && start[2] == end[2]) {
    if (model)
      CM_TestInLeaf(&tw, &cmod->leaf, cm);
    else
      CM_PositionTest(&tw);
  } else {
    // The box is centred, so its minimum is the mirror of its maximum and testing one corner is
    // enough.
    if (!tw.size[0][0] && !tw.size[0][1] && !tw.size[0][2]) {
      tw.isPoint = 1;
      VectorClear(tw.extents);
    } else {
      tw.isPoint = 0;
      VectorCopy(tw.size[1], tw.extents);
    }
    if (model)
      CM_TraceToLeaf(&tw, &cmod->leaf, cm);
    else
      CM_TraceThroughTree(&tw, cm, 0, 0, 1, tw.start, tw.end);
  }

  if (tw.trace.fraction == 1) {
    VectorCopy(end, tw.trace.endpos);
  } else {
    // The end position is taken along the caller's own path, not the centred one, so it refers to
    // the caller's origin.
    for (int i = 0; i < 3; i++) tw.trace.endpos[i] = start[i] + tw.trace.fraction * (end[i] - start[i]);
  }
  *results = tw.trace;
}

void CM_TransformedBoxTrace(trace_t* results, const vec3_t start, const vec3_t end,
                            const vec3_t mins, const vec3_t maxs, clipHandle_t model,
                            int brushmask, const vec3_t origin, const vec3_t angles) {
  if (!mins) mins = vec3_origin;
  if (!maxs) maxs = vec3_origin;

  vec3_t offset, symMins, symMaxs, startL, endL;
  // The path is moved to be relative to the model's origin. Centring the box before any rotation
  // means that its midpoint is what gets turned, while the box itself stays aligned to the model's
  // axes.
  for (int i = 0; i < 3; i++) {
    offset[i] = (mins[i] + maxs[i]) * 0.5f;
    symMins[i] = mins[i] - offset[i];
    symMaxs[i] = maxs[i] - offset[i];
    startL[i] = start[i] + offset[i] - origin[i];
    endL[i] = end[i] + offset[i] - origin[i];
  }

  trace_t trace;
  // The temporary box model is traced unrotated whatever angles are passed.
  const bool rotated = model != BOX_MODEL_HANDLE && (angles[0] || angles[1] || angles[2]);
  if (rotated) {
    vec3_t forward, right, up;
    AngleVectors(angles, forward, right, up);
    CM_TurnIntoFrame(startL, forward, right, up);
    CM_TurnIntoFrame(endL, forward, right, up);
  }
  CM_BoxTrace(&trace, startL, endL, symMins, symMaxs, model, brushmask);

  if (rotated && trace.fraction != 1.0f) {
    vec3_t back, forward, right, up;
    VectorNegate(angles, back);
    AngleVectors(back, forward, right, up);
    CM_TurnIntoFrame(trace.plane.normal, forward, right, up);
  }

  // The inner trace's end position is in the model's frame. The fraction holds in both frames, so
  // the world position is worked out again from the original start and end.
  for (int i = 0; i < 3; i++) trace.endpos[i] = start[i] + trace.fraction * (end[i] - start[i]);
  *results = trace;
}

int CM_CullWorldBox(const cplane_t* frustum, const float bounds[2][3]) {
  for (int p = 0; p < 4; p++) {
    const cplane_t& plane = frustum[p];
    int behind = 0;
    for (int c = 0; c < 8; c++) {
      // The three bits of c choose minimum or maximum per axis: c = 5 takes maximum x, minimum y,
      // maximum z.
      const vec3_t corner = {bounds[c & 1][0], bounds[(c >> 1) & 1][1], bounds[(c >> 2) & 1][2]};
      if (DotProduct(corner, plane.normal) <= plane.dist) behind++;
    }
    // All eight corners must be behind the same plane. A box outside the view but split between
    // two planes still returns 1, so 1 means possibly visible.
    if (behind == 8) return 0;
  }
  return 1;
}
