// The world walk of a view: the visible set by cluster and area, the tree walk with frustum
// and dynamic-light culls, surface culls, brush models, and the point and brush-model queries.
#include <climits>

#include "renderer/tr_world.h"

namespace {

// Chooses the surfaces a view draws. For the world, R_AddWorldSurfaces has R_MarkLeaves stamp the
// visible nodes with tr.visCount; R_RecursiveWorldNode then walks the stamped nodes, narrowing
// frustum planes and light bits on the way down, and passes the surfaces of the leafs it reaches
// to R_AddWorldSurface. Brush models go through R_AddBrushModelSurfaces, which tests their bounds
// instead of a tree. Both paths share R_CullSurface and AddSurface and read the current entity
// number and orientation from tr, so these must be set first. The remaining functions are queries
// on points and brush models.
bool AreaHidden(int area) {
  // An area outside the mask's 256 cannot be hidden by it.
  if (area < 0 || area >= MAX_MAP_AREA_BYTES * 8) return false;
  return (tr.refdef.areaMask[area >> 3] & (1 << (area & 7))) != 0;
}

// Whether the surface is left out of the view.
bool R_CullSurface(const surfaceType_t* surface, const shader_t* shader) {
  if (r_nocull->integer == 1) return false;
  switch (*surface) {
    case SF_GRID: {
      if (r_nocurves->integer) return true;
      const auto* grid = reinterpret_cast<const srfGridMesh_t*>(surface);
      // World patches have their centre in world space already, while an entity's patch has to go
      // through the current orientation. tr.currentEntityNum must therefore match the surface
      // being tested.
      const int sphere = tr.currentEntityNum == REFENTITYNUM_WORLD
                             ? R_CullPointAndRadius(grid->center, grid->radius)
                             : R_CullLocalPointAndRadius(grid->center, grid->radius);
      if (sphere == CULL_OUTSIDE) {
        tr.c_sphere_cull_patch_out++;
        return true;
      }
      if (sphere == CULL_INSIDE) {
        tr.c_sphere_cull_patch_in++;
        return false;
      }
      tr.c_sphere_cull_patch_clip++;
      // Reached only when the sphere crosses a plane. The box fits more tightly and can still
      // reject the patch.
      switch (R_CullLocalBox(grid->bounds)) {
        case CULL_OUTSIDE: tr.c_box_cull_patch_out++; return true;
        case CULL_INSIDE: tr.c_box_cull_patch_in++; return false;
        default: tr.c_box_cull_patch_clip++; return false;
      }
    }
    case SF_TRIANGLES:
      return R_CullLocalBox(reinterpret_cast<const srfTriangles_t*>(surface)->bounds) == CULL_OUTSIDE;
    case SF_FACE: {
      if (shader->cullMode == 2 || !r_facePlaneCull->integer) return false;
      const cplane_t& plane = reinterpret_cast<const srfSurfaceFace_t*>(surface)->plane;
      // The eye may stray 8 units to the wrong side before the face is dropped.
      const float d = DotProduct(tr.orient.viewOrigin, plane.normal);
      // With plane.dist 100, an eye at 92 or more along the normal keeps the face and one at 91
      // drops it. The other remaining cull mode mirrors this and drops it beyond 108.
      if (shader->cullMode == 0) return d < plane.dist - 8;
      return d > plane.dist + 8;
    }
    default:
      return false;
  }
}

// Gives callers one way to write the light mask whatever the surface kind. Kinds without a mask
// yield nullptr, which callers must test for.
int* DlightMaskOf(surfaceType_t* surface) {
  switch (*surface) {
    case SF_FACE: return &reinterpret_cast<srfSurfaceFace_t*>(surface)->dlightMask;
    case SF_GRID: return &reinterpret_cast<srfGridMesh_t*>(surface)->dlightMask;
    case SF_TRIANGLES: return &reinterpret_cast<srfTriangles_t*>(surface)->dlightMask;
    default: return nullptr;
  }
}

// R_DlightSurface both stores the narrowed mask in the surface and returns it; the draw list gets
// only whether any light is left.
void AddSurface(msurface_t* surf, int dlightBits) {
  const int lit = dlightBits && R_DlightSurface(surf, dlightBits) ? 1 : 0;
  R_AddDrawSurf(surf->record, surf->shader, surf->fogNumber, lit);
}

void R_AddWorldSurface(msurface_t* surf, int dlightBits) {
  if (surf->viewStamp == tr.viewCount) {
    // Listed by another leaf of this view: only its lights grow.
    if (int* mask = DlightMaskOf(surf->record)) *mask |= dlightBits;
    return;
  }
  // Stamped before the cull, so a surface rejected once is not tested again from another leaf of
  // the same view.
  surf->viewStamp = tr.viewCount;
  if (R_CullSurface(surf->record, surf->shader)) return;
  AddSurface(surf, dlightBits);
}

}  // namespace

// Descends from the root until it meets a record whose contents is not -1. A point exactly on a
// plane goes to the back child.
mnode_t* R_PointInLeaf(const vec3_t p) {
  if (!tr.world) ri.Error(ERR_DROP, "R_PointInLeaf: bad model");
  mnode_t* node = tr.world->nodes;
  while (node->contents == -1) {
    const float d = DotProduct(p, node->plane->normal) - node->plane->dist;
    node = d > 0 ? node->children[0] : node->children[1];
  }
  return node;
}

// Stamps the leafs visible from the view's cluster, and their ancestors, with a new tr.visCount.
// The stamps last across frames: while the cluster, the area mask and r_showcluster stay the same,
// the earlier set is reused.
void R_MarkLeaves() {
  mnode_t* leaf = R_PointInLeaf(tr.viewParms.pvsOrigin);
  const int cluster = leaf->cluster;
  if (cluster == tr.viewCluster && !tr.refdef.areaMaskChanged && !r_showcluster->modified) return;
  r_showcluster->modified = qfalse;
  if (r_showcluster->integer) ri.Printf(PRINT_ALL, "cluster:%i  area:%i\n", cluster, leaf->area);
  tr.viewCluster = cluster;
  // Raising the count drops the whole previous set at once, with no need to clear any node.
  tr.visCount++;

  world_t* w = tr.world;
  if (r_novis->integer || cluster == -1) {
    for (int i = 0; i < w->numNodes; i++)
      if (w->nodes[i].contents != 1) w->nodes[i].visStamp = tr.visCount;
    return;
  }
  // Without visibility data, or with a cluster beyond the rows, the allVisible row stands in. The
  // 64-bit product keeps the row offset from overflowing on large maps.
  const byte* row = w->vis && cluster >= 0 && cluster < w->numClusters
                        ? w->vis + static_cast<int64_t>(cluster) * w->clusterBytes
                        : w->allVisible;
  for (int i = 0; i < w->numNodes; i++) {
    mnode_t* node = &w->nodes[i];
    const int c = node->cluster;
    if (c < 0 || c >= w->numClusters) continue;
    // One bit per cluster: cluster 13 is bit 5 of byte 1.
    if (!(row[c >> 3] & (1 << (c & 7)))) continue;
    if (AreaHidden(node->area)) continue;
    // The walk starts at the root and stops at an unstamped node, so the whole chain above a
    // visible leaf needs the stamp. The climb can end at the first stamped ancestor because the
    // nodes above it were stamped with it.
    for (mnode_t* parent = node; parent && parent->visStamp != tr.visCount; parent = parent->parent)
      parent->visStamp = tr.visCount;
  }
}

// Recurses into the front child and loops on the back one, which saves stack depth. planeBits
// holds the frustum planes still worth testing and dlightBits the lights that may reach this node.
void R_RecursiveWorldNode(mnode_t* node, int planeBits, int dlightBits) {
  for (;;) {
    if (node->visStamp != tr.visCount) return;

    if (r_nocull->integer != 1) {
      for (int i = 0; i < 5; i++) {
        if (!(planeBits & (1 << i))) continue;
        const int side = BoxOnPlaneSide(node->mins, node->maxs, &tr.viewParms.frustum[i]);
        if (side == 2) return;
        // A box wholly in front of a plane has its children there too, so they can skip that test.
        // Clear of plane 0, 0x1F becomes 0x1E.
        if (side == 1) planeBits &= ~(1 << i);
      }
    }
    if (node->contents != -1) break;

    int front = 0, back = 0;
    if (r_nocull->integer == 2) {
      front = back = dlightBits;
    } else if (dlightBits && tr.refdef.numDlights) {
      for (int i = 0; i < tr.refdef.numDlights; i++) {
        if (!(dlightBits & (1 << i))) continue;
        const dlight_t& dl = tr.refdef.dlights[i];
        const float d = DotProduct(dl.origin, node->plane->normal) - node->plane->dist;
        // A light goes to each side its sphere touches. With radius 100, a light 50 behind the
        // plane sets both bits, and one 150 in front sets only the front bit.
        if (d > -dl.radius) front |= 1 << i;
        if (d < dl.radius) back |= 1 << i;
      }
    }
    R_RecursiveWorldNode(node->children[0], planeBits, front);
    node = node->children[1];
    dlightBits = back;
  }

  tr.c_leafs++;
  // The two corners of a reached leaf are enough to grow the view's bounds over its whole box.
  AddPointToBounds(node->mins, tr.viewParms.visBounds[0], tr.viewParms.visBounds[1]);
  AddPointToBounds(node->maxs, tr.viewParms.visBounds[0], tr.viewParms.visBounds[1]);
  for (int i = 0; i < node->numLeafSurfaces; i++) R_AddWorldSurface(node->firstLeafSurface[i], dlightBits);
}

// Drops the lights that cannot reach the surface, stores the remaining mask in it and returns that
// mask. Faces are tested by distance to their plane and patches by their bounds, while triangle
// soups keep the bits they were given. Other kinds return 0.
int R_DlightSurface(msurface_t* surf, int dlightBits) {
  surfaceType_t* surface = surf->record;
  if (*surface == SF_FACE) {
    auto* face = reinterpret_cast<srfSurfaceFace_t*>(surface);
    const cplane_t& plane = face->plane;
    const bool noNormal = plane.normal[0] == 0 && plane.normal[1] == 0 && plane.normal[2] == 0;
    for (int i = 0; i < tr.refdef.numDlights; i++) {
      // A face with a zero normal has no plane to measure from, so it keeps all the bits passed
      // in.
      if (!(dlightBits & (1 << i)) || noNormal) continue;
      const dlight_t& dl = tr.refdef.dlights[i];
      const float d = DotProduct(dl.origin, plane.normal) - plane.dist;
      if (d < -dl.radius || d > dl.radius) dlightBits &= ~(1 << i);
    }
    face->dlightMask = dlightBits;
  } else if (*surface == SF_GRID) {
    auto* grid = reinterpret_cast<srfGridMesh_t*>(surface);
    for (int i = 0; i < tr.refdef.numDlights; i++) {
      if (!(dlightBits & (1 << i))) continue;
      const dlight_t& dl = tr.refdef.dlights[i];
      for (int k = 0; k < 3; k++) {
        // One axis on which the light's reach misses the box is enough to rule the light out.
        if (dl.origin[k] - dl.radius > grid->bounds[1][k] || dl.origin[k] + dl.radius < grid->bounds[0][k]) {
          dlightBits &= ~(1 << i);
          break;
        }
      }
    }
    grid->dlightMask = dlightBits;
  } else if (*surface == SF_TRIANGLES) {
    reinterpret_cast<srfTriangles_t*>(surface)->dlightMask = dlightBits;
    if (dlightBits) tr.c_dlightSurfaces++;
    return dlightBits;
  } else {
    return 0;
  }
  if (dlightBits) {
    tr.c_dlightSurfaces++;
  } else {
    tr.c_dlightSurfacesCulled++;
  }
  return dlightBits;
}

void R_AddWorldSurfaces() {
  if (!r_drawworld->integer || (tr.refdef.viewFlags & VIEWFLAG_NO_WORLD)) return;
  // R_CullSurface reads this number to pick the world-space sphere test.
  tr.currentEntityNum = REFENTITYNUM_WORLD;
  tr.shiftedEntityNum = REFENTITYNUM_WORLD << QSORT_ENTITYNUM_SHIFT;
  if (!r_lockpvs->integer) R_MarkLeaves();
  // Emptied before the walk, because the leafs reached only ever enlarge it.
  ClearBounds(tr.viewParms.visBounds[0], tr.viewParms.visBounds[1]);
  if (tr.refdef.numDlights > MAX_DLIGHTS) tr.refdef.numDlights = MAX_DLIGHTS;
  // One bit per light: 3 lights give 7. A full set is written as -1, all bits on, so the shift
  // count never reaches MAX_DLIGHTS.
  const int bits = tr.refdef.numDlights >= MAX_DLIGHTS ? -1 : (1 << tr.refdef.numDlights) - 1;
  R_RecursiveWorldNode(tr.world->nodes, 0x1F, bits);
}

// Projects each light's offset from the frame's origin onto its three axes. Only localOrigin is
// written; the world origin stays for tests made in world space.
void R_TransformDlights(int count, dlight_t* dl, orientationr_t* orient) {
  for (int i = 0; i < count; i++, dl++) {
    vec3_t temp;
    VectorSubtract(dl->origin, orient->origin, temp);
    for (int k = 0; k < 3; k++) dl->localOrigin[k] = DotProduct(temp, orient->axis[k]);
  }
}

// Works out one light mask for the whole model from its bounds and writes it to the current entity
// and to the surfaces that hold a mask. tr.orient must already be the model's frame, since the
// lights are first moved into it. With noLight set, the mask is cleared everywhere instead.
void R_DlightBmodel(bmodel_t* bmodel, int noLight) {
  R_TransformDlights(tr.refdef.numDlights, tr.refdef.dlights, &tr.orient);
  int mask = 0;
  if (!noLight) {
    for (int i = 0; i < tr.refdef.numDlights; i++) {
      const dlight_t& dl = tr.refdef.dlights[i];
      bool reaches = true;
      for (int k = 0; k < 3; k++) {
        if (dl.localOrigin[k] - bmodel->bounds[1][k] > dl.radius || bmodel->bounds[0][k] - dl.localOrigin[k] > dl.radius) {
          reaches = false;
          break;
        }
      }
      if (reaches) mask |= 1 << i;
    }
  }
  tr.currentEntity->touchesDlights = mask != 0;
  tr.currentEntity->dlightMask = mask;
  for (int i = 0; i < bmodel->numSurfaces; i++)
    if (int* m = DlightMaskOf(bmodel->firstSurface[i].record)) *m = mask;
}

// The bounds are in the model's own frame, so tr.orient and tr.currentEntity must be set for this
// entity before the call. A handle without a brush model adds nothing.
void R_AddBrushModelSurfaces(trRefEntity_t* ent) {
  const model_t* model = R_GetModelByHandle(ent->entity.model);
  bmodel_t* bmodel = model ? model->brushModel : nullptr;
  if (!bmodel || R_CullLocalBox(bmodel->bounds) == CULL_OUTSIDE) return;
  if (model->isInstanceSubmodel) R_SetupEntityLighting(&tr.refdef, ent);
  R_DlightBmodel(bmodel, 0);
  for (int i = 0; i < bmodel->numSurfaces; i++) {
    msurface_t* surf = &bmodel->firstSurface[i];
    if (R_CullSurface(surf->record, surf->shader)) continue;
    // R_DlightBmodel has just left the model's mask in the current entity.
    AddSurface(surf, tr.currentEntity->dlightMask);
  }
}

// Tests p2's cluster bit in the visibility row of p1's cluster. Area portals play no part, so a
// closed door between the points does not change the answer.
qboolean R_inPVS(const vec3_t p1, const vec3_t p2) {
  const mnode_t* leaf = R_PointInLeaf(p1);
  const byte* row = ri.CM_ClusterPVS(leaf->cluster);
  const int c2 = R_PointInLeaf(p2)->cluster;
  // A point in solid or beyond the rows sees nothing, and nothing outside the row is read.
  if (!row || c2 < 0 || c2 >= tr.world->numClusters) return qfalse;
  return (row[c2 >> 3] & (1 << (c2 & 7))) ? qtrue : qfalse;
}

// Not an area in square units but a measure that grows with it: the quad is split along v2 to v4,
// and the squares of a quarter of each cross product are added. A 10 by 10 square gives 625 + 625
// = 1250. It serves to rank faces by size.
float GetQuadArea(const vec3_t v1, const vec3_t v2, const vec3_t v3, const vec3_t v4) {
  vec3_t a, b, cross1, cross2;
  VectorSubtract(v1, v2, a);
  VectorSubtract(v1, v4, b);
  CrossProduct(a, b, cross1);
  VectorScale(cross1, 0.25f, cross1);
  VectorSubtract(v3, v2, a);
  VectorSubtract(v3, v4, b);
  CrossProduct(a, b, cross2);
  VectorScale(cross2, 0.25f, cross2);
  return DotProduct(cross1, cross1) + DotProduct(cross2, cross2);
}

// Finds the two largest four-cornered faces and copies the first four points of the one that
// better faces the viewer. On a thin slab these are its two broad sides. verts stays untouched
// when no face qualifies.
void RE_GetBModelVerts(int bmodelIndex, vec3_t* verts, vec3_t /*normal*/) {
  const model_t* model = R_GetModelByHandle(bmodelIndex);
  // Only a brush model's planar faces of four points or more have corners to give.
  if (!model || model->modelType != MOD_BRUSH || !model->brushModel) return;
  const bmodel_t* bmodel = model->brushModel;
  const srfSurfaceFace_t* first = nullptr;
  const srfSurfaceFace_t* second = nullptr;
  int maxArea = 0, secondArea = 0;
  for (int i = 0; i < bmodel->numSurfaces; i++) {
    const surfaceType_t* record = bmodel->firstSurface[i].record;
    if (*record != SF_FACE) continue;
    const auto* face = reinterpret_cast<const srfSurfaceFace_t*>(record);
    if (face->numPoints < 4) continue;
    const facePoint_t* p = FacePointRows(face);
    // Truncated as the ranking compares whole measures; a huge or undefined one saturates.
    const float measure = GetQuadArea(p[0], p[1], p[2], p[3]);
    // The negated test also sends a NaN to 0. 2147483520 is the largest float below 2^31, so the
    // cast never gets a value outside int's range.
    const int area = !(measure > 0) ? 0 : measure >= 2147483520.0f ? INT_MAX : static_cast<int>(measure);
    // Both places start at the first face with a measure of 0.
    if (!first) first = second = face;
    if (area > maxArea) {
      second = first;
      secondArea = maxArea;
      first = face;
      // An equal measure does not displace the first place but does take the second. With faces of
      // 1250, 1250 and 50, the first two end up in the two places.
      maxArea = area;
    } else if (area >= secondArea) {
      second = face;
      secondArea = area;
    }
  }
  if (!first) return;
  const float d1 = DotProduct(first->plane.normal, tr.refdef.viewAxis[0]);
  const float d2 = DotProduct(second->plane.normal, tr.refdef.viewAxis[0]);
  // viewAxis[0] points away from the eye, so a negative product means the face is turned toward
  // the viewer. With products of 0.9 and -0.9 the second face is taken.
  const srfSurfaceFace_t* chosen = d2 < d1 && d2 < 0 ? second : first;
  const facePoint_t* p = FacePointRows(chosen);
  for (int i = 0; i < 4; i++) VectorCopy(p[i], verts[i]);
}
