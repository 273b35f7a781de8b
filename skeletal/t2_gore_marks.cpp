// Laying a gore mark on one surface of a posed model: the surface's transformed vertices are
// projected into the mark, the triangles inside it are copied into a mark piece for the level
// of detail, and the model's gore set gets the mark's times.
#include <cmath>
#include <cstring>

#include "skeletal/t2_collision.h"

namespace {

// Picks the triangles of a posed surface that reach into a box around the ray and stores them as a
// mark piece. T2_GoreSurface writes mark coordinates and outside flags into GoreVerts, gathers
// kept triangles in GoreIndexCopy and GoreIndecies, and BuildPiece copies both into a zone block
// owned by the gore record. The first hit on a (goreModelIndex, surface) pair allocates that
// record; further levels of detail reuse its tag through GoreTagsTemp. The scratch arrays hold one
// surface at a time, so calls must not overlap.
int GoreTouch = 1;
int GoreIndecies[3 * 2000];
int GoreIndexCopy[T2_MAX_GORE_VERTS];
static_assert(sizeof(GoreIndecies) / sizeof(int) >= 3 * MDXM_MAX_TRIANGLES);

// facing is the triangle normal dotted with the mark's direction, so an edge-on triangle at
// exactly 0 counts as back. With neither side accepted nothing passes.
bool Accepted(const SSkinGoreData_s& gore, float facing) {
  if (gore.acceptFront && gore.acceptBack) return true;
  if (gore.acceptFront) return facing > 0;
  if (gore.acceptBack) return facing <= 0;
  return false;
}

// The mark's set entry for a new (model, surface) of this add.
void AddGoreSurface(CTholk2Info& model, int surfaceNum, int tag, int shader, const SSkinGoreData_s& gore) {
  CGoreSet* set = model.goreSetTag ? FindGoreSet(model.goreSetTag) : nullptr;
  if (!set) {
    set = NewGoreSet();
    model.goreSetTag = set->mMyGoreSetTag;
  }
  const int now = T2API_GetTime(0);
  SGoreSurface mark{};
  mark.shader = shader;
  mark.tag = tag;
  mark.deathTime = gore.lifeSpan ? Com_TimeAfter(now, gore.lifeSpan) : 0;
  mark.fadeOutTime = gore.fadeSpan;
  mark.fadeColour = gore.fadeColour;
  mark.growStartTime = now;
  // growFactor is the scale gained per unit of time: startScale 0.25 over growTime 500 gives 0.75
  // / 500 = 0.0015. A growTime of 0 would divide by zero and gets 0; -1 is stored as the end time
  // itself.
  if (gore.growTime == -1) {
    mark.growEndTime = -1;
    mark.growFactor = (1.0f - gore.startScale) / -1.0f;
  } else {
    mark.growEndTime = Com_TimeAfter(now, gore.growTime);
    mark.growFactor = gore.growTime ? (1.0f - gore.startScale) / static_cast<float>(gore.growTime) : 0.0f;
  }
  mark.growOffset = gore.startScale;
  set->mGoreRecords.insert({surfaceNum, mark});
}

// One zone block: V, T, V base indexes, V positions and V normals (filled while drawing),
// V coordinate pairs, 3T indexes, the projection and its inverse.
int32_t* BuildPiece(int vertexCount, int triangleCount, const vec3_t uvec, const vec3_t vvec, const vec3_t dir,
                    const vec3_t origin) {
  const int words = 2 + vertexCount + 8 * vertexCount + 2 * vertexCount + 3 * triangleCount + 24;
  auto* block = static_cast<int32_t*>(Z_Malloc(words * 4, TAG_THOLK2, qtrue));
  block[0] = vertexCount;
  block[1] = triangleCount;
  int32_t* at = block + 2;
  for (int v = 0; v < vertexCount; v++) *at++ = GoreIndexCopy[v];
  at += 8 * vertexCount;
  auto* st = reinterpret_cast<float*>(at);
  for (int v = 0; v < vertexCount; v++) {
    // Mark vertex v copies the surface vertex GoreIndexCopy[v], whose coordinates are kept.
    const SVertexTemp& temp = GoreVerts[GoreIndexCopy[v]];
    st[2 * v] = temp.tex[0];
    st[2 * v + 1] = temp.tex[1];
  }
  at += 2 * vertexCount;
  for (int i = 0; i < 3 * triangleCount; i++) *at++ = GoreIndecies[i];

  vec3_t u, v, d;
  VectorCopy(uvec, u);
  VectorCopy(vvec, v);
  VectorCopy(dir, d);
  NormaliseIfLong(u);
  NormaliseIfLong(v);
  NormaliseIfLong(d);
  mdxaBone_t projection;
  const float* rows[3] = {u, v, d};
  // The projection takes a point p to dot(u, p - origin) - 0.5, likewise for v, and to plain depth
  // along d, so the origin lands on (-0.5, -0.5, 0).
  const float offsets[3] = {-0.5f - DotProduct(u, origin), -0.5f - DotProduct(v, origin), -DotProduct(d, origin)};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) projection.matrix[r][c] = rows[r][c];
    projection.matrix[r][3] = offsets[r];
  }
  mdxaBone_t inverse;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) inverse.matrix[r][c] = rows[c][r];
    inverse.matrix[r][3] = -(offsets[0] * u[r] + offsets[1] * v[r] + offsets[2] * d[r]);
  }
  std::memcpy(at, &projection, sizeof(projection));
  std::memcpy(at + 12, &inverse, sizeof(inverse));
  return block;
}

}  // namespace

void T2_GoreSurface(CTraceSurface& ts, const mdxmSurface_t* surface, const float* verts) {
  const SSkinGoreData_s& gore = *ts.gore;
  const float* o = ts.rayStart;
  const float* d = ts.rayEnd;

  vec3_t a, b;
  if (gore.rotateByTheta) {
    const vec3_t up = {0, 0, 1}, side = {0, 1, 0};
    CrossProduct(d, up, a);
    // For a unit d the squared length is the squared sine of its angle to up, so below 0.1, within
    // about 18 degrees of vertical, the Y axis gives a longer cross product.
    if (VectorLengthSquared(a) < 0.1f) CrossProduct(d, side, a);
    CrossProduct(d, a, b);
  } else {
    VectorCopy(gore.uAxis, b);
    CrossProduct(d, b, a);
    if (VectorLengthSquared(a) < 0.005f) return;
  }
  NormaliseIfLong(a);
  NormaliseIfLong(b);

  const float c = std::cos(ts.theta), s = std::sin(ts.theta);
  vec3_t uvec, vvec;
  for (int k = 0; k < 3; k++) {
    // The half in each axis makes ssize and tsize half-widths: at theta 0 with ssize 8, a vertex 4
    // units along b gets 0.5 * 4 / 8 + 0.5 = 0.75.
    uvec[k] = (-0.5f * s / ts.ssize) * a[k] + (0.5f * c / ts.ssize) * b[k];
    vvec[k] = (0.5f * c / ts.tsize) * a[k] + (0.5f * s / ts.tsize) * b[k];
  }

  // Keeps the planes that every vertex lies outside; a bit left at the end means the whole surface
  // is beyond that side of the box. Coordinates (1.2, 0.5) at an accepted depth give inside 61 and
  // flags 2.
  int shared = 63;
  for (int i = 0; i < surface->vertexCount; i++) {
    vec3_t r;
    VectorSubtract(Corner(verts, i), o, r);
    SVertexTemp& temp = GoreVerts[i];
    temp.tex[0] = DotProduct(uvec, r) + 0.5f;
    temp.tex[1] = DotProduct(vvec, r) + 0.5f;
    const float depth = DotProduct(d, r);
    int inside = 0;
    if (temp.tex[0] > 0) inside |= 1;
    if (temp.tex[0] < 1) inside |= 2;
    if (temp.tex[1] > 0) inside |= 4;
    if (temp.tex[1] < 1) inside |= 8;
    if (depth > gore.depthNear) inside |= 16;
    if (depth < gore.depthFar) inside |= 32;
    temp.flags = ~inside & 63;
    shared &= temp.flags;
  }
  if (shared) return;

  // A new stamp per surface makes older touch values stale without clearing GoreVerts. Triangles
  // (7,9,12) and (9,7,20) thus become indexes 0 1 2 1 0 3 with GoreIndexCopy 7 9 12 20.
  const int stamp = ++GoreTouch;
  int newVerts = 0, newIndexes = 0;
  const mdxmTriangle_t* tris = MDXM_Triangles(surface);
  for (int j = 0; j < surface->triangleCount; j++) {
    const int* corner = tris[j].indexes;
    if (GoreVerts[corner[0]].flags & GoreVerts[corner[1]].flags & GoreVerts[corner[2]].flags) continue;
    const float* c0 = Corner(verts, corner[0]);
    vec3_t e1, e2, n;
    VectorSubtract(Corner(verts, corner[1]), c0, e1);
    VectorSubtract(Corner(verts, corner[2]), c0, e2);
    CrossProduct(e1, e2, n);
    if (!Accepted(gore, DotProduct(n, d))) continue;
    for (int k = 0; k < 3; k++) {
      SVertexTemp& temp = GoreVerts[corner[k]];
      if (temp.touch != stamp) {
        temp.touch = stamp;
        temp.newindex = newVerts;
        GoreIndexCopy[newVerts++] = corner[k];
      }
      GoreIndecies[newIndexes++] = temp.newindex;
    }
  }
  // Leaving before the record is allocated keeps surfaces without a kept triangle from adding an
  // entry to the model's set.
  if (!newVerts) return;

  const std::pair<int, int> key{goreModelIndex, ts.surfaceNum};
  auto made = GoreTagsTemp().find(key);
  if (made == GoreTagsTemp().end()) {
    const int tag = AllocGoreRecord();
    AddGoreSurface(*ts.model, ts.surfaceNum, tag, ts.goreShader, gore);
    made = GoreTagsTemp().insert({key, tag}).first;
  }
  GoreTextureCoordinates* record = FindGoreRecord(made->second);
  if (!record || ts.lod < 0 || ts.lod >= T2_GORE_LODS) return;  // evicted by a later record of this add
  int32_t*& piece = record->tex[ts.lod];
  if (piece) Z_Free(piece);
  piece = BuildPiece(newVerts, newIndexes / 3, uvec, vvec, d, o);
}
