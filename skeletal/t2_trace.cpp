// Rays and thick rays against the transformed triangles of posed models, filling up to 16 hit
// records, and the walk over each model's surface hierarchy that gore marks share.
#include <cmath>

#include "skeletal/t2_collision.h"

// Walks each model's surface tree and tests its already transformed triangles against a ray, or
// hands the surfaces to the gore code when there are no records. T2_TraceModels builds a fresh
// CTraceSurface per model, and T2_TraceSurfaces recurses with it, choosing RayTest or ThickRayTest
// by radius. Vertices and ray must be in the same space; worldMatrix is applied only to the
// positions and normals that are reported. Setting hitOne ends the recursion and the loop over
// models. GoreVerts is scratch space shared by the whole process, so thick traces cannot overlap.
int goreModelIndex;
SVertexTemp GoreVerts[T2_MAX_GORE_VERTS];

namespace {

// The first free record; with none left the whole trace stops.
CCollisionRecord* FreeRecord(CTraceSurface& ts) {
  // An entityNumber of -1 marks a record as free, so the caller must set it in all the records
  // before a trace. Hits from successive models go on filling the same array.
  for (int i = 0; i < MAX_TRACE_COLLISION_RECORDS; i++)
    if (ts.records[i].entityNumber == -1) return &ts.records[i];
  ts.hitOne = true;
  return nullptr;
}

// Writing entityNumber is what claims the record, so this has to run before FreeRecord is asked
// again. The normal arrives as a raw cross product, whose length depends on the triangle's size,
// and is normalised after the transform.
void FillCommon(CTraceSurface& ts, CCollisionRecord& r, int triangle, const vec3_t n) {
  r.polyIndex = triangle;
  r.entityNumber = ts.entityNumber;
  r.surfaceIndex = ts.surfaceNum;
  r.modelIndex = ts.modelIndex;
  TransformPoint(n, r.normal, &worldMatrix);
  NormaliseIfLong(r.normal);
  r.material = 0;
  r.location = 0;
}

// Returns false when the trace must stop.
bool RayTest(CTraceSurface& ts, const mdxmSurface_t* surface, const float* verts) {
  const mdxmTriangle_t* tris = MDXM_Triangles(surface);
  vec3_t d;
  VectorSubtract(ts.rayEnd, ts.rayStart, d);
  for (int j = 0; j < surface->triangleCount; j++) {
    const float* c0 = Corner(verts, tris[j].indexes[0]);
    const float* c1 = Corner(verts, tris[j].indexes[1]);
    const float* c2 = Corner(verts, tris[j].indexes[2]);
    vec3_t e1, e2, n;
    VectorSubtract(c1, c0, e1);
    VectorSubtract(c2, c0, e2);
    CrossProduct(e1, e2, n);
    const float den = DotProduct(n, d);
    // Drops rays parallel to the plane and triangles without area, whose normal is zero; either
    // would make the division for t meaningless.
    if (std::fabs(den) < 1e-10f) continue;
    vec3_t toC0;
    VectorSubtract(c0, ts.rayStart, toC0);
    const float t = DotProduct(n, toC0) / den;
    if (t < 0 || t > 1) continue;
    vec3_t p;
    VectorMA(ts.rayStart, t, d, p);

    vec3_t a0, a1, a2, x;
    VectorSubtract(c0, p, a0);
    VectorSubtract(c1, p, a1);
    VectorSubtract(c2, p, a2);
    CrossProduct(a0, a1, x);
    // Each cross product points along n when p is on the inner side of that edge. Zero passes, so
    // a point exactly on a shared edge can hit both triangles.
    if (DotProduct(n, x) < 0) continue;
    CrossProduct(a1, a2, x);
    if (DotProduct(n, x) < 0) continue;
    CrossProduct(a2, a0, x);
    if (DotProduct(n, x) < 0) continue;

    CCollisionRecord* r = FreeRecord(ts);
    if (!r) return false;
    FillCommon(ts, *r, j, n);
    // 1 means the ray runs the same way as the normal, 0 that it runs against it.
    r->flags = den > 0 ? 1 : 0;
    vec3_t along;
    VectorSubtract(p, ts.rayStart, along);
    // Measured before worldMatrix is applied, so the distance is in the ray's own space while
    // position is in world space.
    r->distance = VectorLength(along);
    TransformAndTranslatePoint(p, r->position, &worldMatrix);

    vec3_t pc1, c2c1, c0c1, cross;
    VectorSubtract(p, c1, pc1);
    VectorSubtract(c2, c1, c2c1);
    VectorSubtract(c0, c1, c0c1);
    CrossProduct(c0c1, c2c1, cross);
    const float area = VectorLength(cross);
    CrossProduct(pc1, c2c1, cross);
    // The area of p, c1, c2 over the whole triangle is the weight of c0; baryJ is likewise the
    // weight of c1, and c2 has the rest. At the centre each is 1/3. The area cannot be zero, as
    // such triangles failed the den test.
    r->baryI = VectorLength(cross) / area;
    CrossProduct(a0, a2, cross);
    r->baryJ = VectorLength(cross) / area;
    if (ts.traceFlags == T2_COLLIDE_FIRST) {
      ts.hitOne = true;
      return false;
    }
  }
  return true;
}

// The ray widened to a square of half-width radius around it, between its two ends.
bool ThickRayTest(CTraceSurface& ts, const mdxmSurface_t* surface, const float* verts) {
  vec3_t d;
  VectorSubtract(ts.rayEnd, ts.rayStart, d);
  const float lengthSquared = VectorLengthSquared(d);
  // A ray of no length would divide by zero below and take every vertex for inside.
  if (lengthSquared < 1e-6f) return true;

  vec3_t a, b;
  const vec3_t up = {0, 0, 1}, side = {0, 1, 0};
  CrossProduct(d, up, a);
  // A nearly vertical ray has almost no cross product with up, so another axis is used: d = (0, 0,
  // 50) gives a = (-50, 0, 0).
  if (VectorLengthSquared(a) < 0.1f) CrossProduct(d, side, a);
  CrossProduct(d, a, b);
  NormaliseIfLong(a);
  NormaliseIfLong(b);
  // Maps sideways offsets from -radius to radius onto 0 to 1. With radius 4, k is 0.125: an offset
  // of 3 gives 0.875, inside, and 5 gives 1.125, outside.
  const float k = 0.5f / ts.radius;

  int shared = 63;
  for (int i = 0; i < surface->vertexCount; i++) {
    vec3_t r;
    VectorSubtract(Corner(verts, i), ts.rayStart, r);
    const float u = DotProduct(r, b) * k + 0.5f;
    const float w = DotProduct(r, a) * k + 0.5f;
    const float f = DotProduct(r, d) / lengthSquared;
    int inside = 0;
    if (u > 0) inside |= 1;
    if (u < 1) inside |= 2;
    if (w > 0) inside |= 4;
    if (w < 1) inside |= 8;
    if (f > 0) inside |= 16;
    if (f < 1) inside |= 32;
    // Each set bit names one of the box's six sides that the vertex lies beyond. A bit common to
    // all vertices puts the whole surface beyond that side.
    GoreVerts[i].flags = ~inside & 63;
    shared &= GoreVerts[i].flags;
  }
  if (shared) return true;

  const mdxmTriangle_t* tris = MDXM_Triangles(surface);
  for (int j = 0; j < surface->triangleCount; j++) {
    const int* c = tris[j].indexes;
    // Only triangles wholly beyond one side are skipped. Any other counts as a hit, including one
    // that passes just outside a corner of the box.
    if (GoreVerts[c[0]].flags & GoreVerts[c[1]].flags & GoreVerts[c[2]].flags) continue;
    CCollisionRecord* r = FreeRecord(ts);
    if (!r) return false;
    const float* c0 = Corner(verts, c[0]);
    vec3_t e1, e2, n;
    VectorSubtract(Corner(verts, c[1]), c0, e1);
    VectorSubtract(Corner(verts, c[2]), c0, e2);
    CrossProduct(e1, e2, n);
    FillCommon(ts, *r, j, n);
    r->flags = 1;
    // In this mode the record gets just the common fields and flags; distance, position and
    // weights are worked out for the other modes.
    if (ts.traceFlags == T2_COLLIDE_FIRST) {
      ts.hitOne = true;
      return false;
    }
    vec3_t p;
    const float nd = DotProduct(n, d);
    // Against the lengths: a face along the ray whose vertices carry rounding would
    // otherwise put its hit thousands of units away.
    if (std::fabs(nd) < 1e-4f * VectorLength(n) * std::sqrt(lengthSquared)) {
      vec3_t toC0;
      VectorSubtract(c0, ts.rayStart, toC0);
      // Uses the first corner's distance as the distance along the ray: a corner 30 away on a ray
      // of length 100 gives fraction 0.3.
      VectorMA(ts.rayStart, VectorLength(toC0) / std::sqrt(lengthSquared), d, p);
    } else {
      // Here the ray's centre line meets the triangle's plane, a point that may lie outside the
      // triangle itself.
      VectorMA(ts.rayStart, (DotProduct(n, c0) - DotProduct(n, ts.rayStart)) / nd, d, p);
    }
    vec3_t along;
    VectorSubtract(p, ts.rayStart, along);
    r->distance = VectorLength(along);
    TransformAndTranslatePoint(p, r->position, &worldMatrix);
    r->baryI = r->baryJ = 0;
  }
  return true;
}

}  // namespace

void T2_TraceSurfaces(CTraceSurface& ts) {
  const mdxmSurface_t* surface = T2_FindSurface(ts.mesh, ts.surfaceNum, ts.lod);
  const mdxmHierarchyEntry_t* entry = MDXM_Hierarchy(ts.mesh, surface->surfaceIndex);
  const surfaceInfo_t* override = T2_FindOverrideSurface(ts.surfaceNum, ts.model->surfaceList);
  // An override's flags replace the model's own rather than adding to them.
  const uint32_t flags = override ? static_cast<uint32_t>(override->offFlags) : entry->flags;
  if (ts.hitOne) return;

  // A surface with flags set is not tested, but its children still are unless SURFF_NODESCENDANTS
  // is set. A visible surface with a null vertex pointer is passed over in the same way.
  if (flags != 0) {
    if ((flags & SURFF_NODESCENDANTS) || entry->childCount == 0) return;
  } else if (const float* verts = ts.transformedVerts[surface->surfaceIndex]) {
    if (!ts.records) {
      if (ts.gore) T2_GoreSurface(ts, surface, verts);
    } else if (std::fabs(ts.radius) < 0.1f) {
      if (!RayTest(ts, surface, verts)) return;
    } else if (!ThickRayTest(ts, surface, verts)) {
      return;
    }
  }

  for (int c = 0; c < entry->childCount && !ts.hitOne; c++) {
    // The recursion overwrites ts.surfaceNum, so the loop depends on the local entry and never
    // reads the field back.
    ts.surfaceNum = entry->children[c];
    T2_TraceSurfaces(ts);
  }
}

void T2_TraceModels(CTholk2Info_v& instance, const vec3_t rayStart, const vec3_t rayEnd, CCollisionRecord* records,
                    int entityNumber, ET2_Collision traceFlags, int lod, float radius, float ssize, float tsize,
                    float theta, int goreShader, SSkinGoreData_s* gore, bool exactLod) {
  // Matters only for gore, where records is null: the walk then ends after the first model that
  // passes the checks below. A gore start index of 1 or more lifts that limit. T2_TransformModel
  // uses the same condition, and the two must agree.
  bool firstOnly = !T2_MarksAllModels();
  int first = 0;
  if (gore && gore->firstModelNumber >= 1) {
    first = gore->firstModelNumber;
    firstOnly = false;
  }
  std::vector<CTholk2Info>& models = instance.Array();
  for (int i = first; i < static_cast<int>(models.size()); i++) {
    CTholk2Info& model = models[i];
    goreModelIndex = i;
    if (model.modelIndex == -1 || !model.pointersValid || (model.flags & T2FLAG_NO_COLLISION)) continue;
    const int useLod = T2_DecideTraceLod(model, lod);
    // An exact request skips models whose chosen level differs, since their vertices would not be
    // those of the requested level.
    if (exactLod && useLod != lod) continue;
    auto** verts = static_cast<float**>(model.transformedVerts);

    if (verts && model.rootSurface >= 0 && model.rootSurface < model.meshHeader->surfaceCount) {
      T2_FindOverrideSurface(-1, model.surfaceList);
      CTraceSurface ts{};
      ts.surfaceNum = model.rootSurface;
      ts.model = &model;
      ts.mesh = model.meshHeader;
      ts.lod = useLod;
      VectorCopy(rayStart, ts.rayStart);
      VectorCopy(rayEnd, ts.rayEnd);
      ts.records = records;
      ts.entityNumber = entityNumber;
      ts.modelIndex = i;
      ts.transformedVerts = verts;
      ts.traceFlags = traceFlags;
      ts.radius = radius;
      ts.ssize = ssize;
      ts.tsize = tsize;
      ts.theta = theta;
      ts.goreShader = goreShader;
      ts.gore = gore;
      T2_TraceSurfaces(ts);
      if (ts.hitOne) return;
    }
    if (!records && firstOnly) return;
  }
}
