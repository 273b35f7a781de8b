// An instance's skeleton over all its models: parents before the models bolted to them, the
// root matrix with its new origin, bone and surface bolt matrices, and the level of detail.
#include <algorithm>
#include <cmath>

#include "skeletal/t2_bone_cache.h"

namespace {

// Models failing this test are left out of the order, so no skeleton is built for them.
bool Listed(const CTholk2Info& model) { return model.modelIndex != -1 && model.pointersValid; }
// A link holds the parent model in bits 10 to 19 and the bolt in bits 0 to 9: 2053 is model 2,
// bolt 5. Callers rule out -1 first, since it would decode as 1023 for both.
int BoltParent(int boltLink) { return (boltLink >> 10) & 0x3FF; }
int BoltIndex(int boltLink) { return boltLink & 0x3FF; }

void Sub(const float a[3], const float b[3], float out[3]) {
  for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}
void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// Shorter vectors stay as they are, which avoids dividing by a length near zero.
void NormaliseIfLong(float v[3]) {
  const float l = Length(v);
  if (l > 0.0001f) {
    for (int i = 0; i < 3; i++) v[i] /= l;
  }
}
// A zero-length axis stays zero rather than becoming not-a-number.
void NormaliseOrKeep(float v[3]) {
  const float l = Length(v);
  if (l > 0) {
    for (int i = 0; i < 3; i++) v[i] /= l;
  }
}

// The axes become the columns of the matrix and the origin its fourth column.
void FromAxes(mdxaBone_t& out, const float x[3], const float y[3], const float z[3], const float origin[3]) {
  for (int r = 0; r < 3; r++) {
    out.matrix[r][0] = x[r];
    out.matrix[r][1] = y[r];
    out.matrix[r][2] = z[r];
    out.matrix[r][3] = origin[r];
  }
}

// Places one vertex without a batch. The null normal makes T2_SkinVertex skip that work.
void SkinFinal(const mdxmSurface_t* surface, int vertex, CBoneCache& cache, float out[3]) {
  const char* base = reinterpret_cast<const char*>(surface);
  const auto* vertices = reinterpret_cast<const mdxmVertex_t*>(base + surface->verticesOffset);
  const auto* refs = reinterpret_cast<const int32_t*>(base + surface->boneRefsOffset);
  T2SkinMatrices matrices(cache, refs, false);
  T2_SkinVertex(vertices[vertex], matrices, out, nullptr);
}

}  // namespace

// Builds the order level by level: unbolted models first, then those bolted to the level before.
// If 1 is bolted to 2 and 2 to 0, the list becomes 0, 2, 1. The list needs room for one entry per
// model. Models bolted in a circle are never reached and stay out.
void T2_Sort_Models(CTholk2Info_v& instance, int* list, int* count) {
  *count = 0;
  if (!instance.IsValid()) return;
  std::vector<CTholk2Info>& models = instance.Array();
  const int n = static_cast<int>(models.size());
  for (int i = 0; i < n; i++)
    if (Listed(models[i]) && models[i].boltLink == -1) list[(*count)++] = i;
  int passStart = 0;
  // Ends when a pass adds nothing or the list is full.
  while (passStart < *count && *count < n) {
    const int passEnd = *count;
    for (int i = 0; i < n && *count < n; i++) {
      if (!Listed(models[i]) || models[i].boltLink == -1) continue;
      const int parent = BoltParent(models[i].boltLink);
      // Only the previous pass is searched. As a model has one parent, it is added once at most.
      if (std::find(list + passStart, list + passEnd, parent) != list + passEnd) list[(*count)++] = i;
    }
    passStart = passEnd;
  }
}

// Moves the new origin's bolt to zero by translation alone: a bolt at (3, 0, 8) gives (-3, 0, -8),
// with the rotation left as identity. The first listed model with the flag decides, and without
// one the result is identity.
void RootMatrix(CTholk2Info_v& instance, int time, const float* scale, mdxaBone_t& out) {
  out = identityMatrix;
  if (!instance.IsValid()) return;
  for (CTholk2Info& model : instance.Array()) {
    if (!Listed(model) || !(model.flags & T2FLAG_NEW_ORIGIN)) continue;
    // The bolt can be read only from a built skeleton. Passing false for the root keeps this from
    // calling RootMatrix again without end.
    T2_ConstructTholkSkeleton(instance, time, false, scale);
    mdxaBone_t bolt;
    T2_GetBoltMatrixLow(model, model.newOrigin, scale, bolt);
    for (int r = 0; r < 3; r++) out.matrix[r][3] = -bolt.matrix[r][3];
    return;
  }
}

// With a root, an instance that has a new origin is built twice: once inside RootMatrix to find
// the bolt, then here with the resulting offset.
void T2_ConstructTholkSkeleton(CTholk2Info_v& instance, int time, bool withRoot, const float* scale) {
  mdxaBone_t root = identityMatrix;
  if (withRoot) RootMatrix(instance, time, scale, root);
  std::vector<int> order(instance.size());
  int count = 0;
  T2_Sort_Models(instance, order.data(), &count);
  for (int i = 0; i < count; i++) T2_PrepareListedModel(instance, order[i], i == 0, root, time, withRoot, scale);
}

// A bolted model starts from its parent's bolt matrix, so the parent must have been transformed
// before it. The order from T2_Sort_Models provides that.
void T2_PrepareListedModel(CTholk2Info_v& instance, int index, bool first, const mdxaBone_t& root, int time,
                           bool smooth, const float* scale) {
  CTholk2Info& model = instance[index];
  if (!model.pointersValid) return;
  if (first || model.boltLink == -1) {
    T2_TransformTholkBones(model.boneList, root, &model, time, smooth);
    return;
  }
  mdxaBone_t bolt;
  T2_GetBoltMatrixLow(instance[BoltParent(model.boltLink)], BoltIndex(model.boltLink), scale, bolt);
  T2_TransformTholkBones(model.boneList, bolt, &model, time, smooth);
}

// A true answer also stamps the model, so the caller must then build the skeleton: a second call
// with the same number can answer false. A cache made for another mesh counts as stale even when
// the stamp matches.
bool T2_NeedsRecalc(CTholk2Info* model, int frameNum) {
  T2_SetupModelPointers(model);
  if (frameNum == model->skeletonStamp && model->boneCache && model->boneCache->meshModel == model->meshHeader)
    return false;
  model->skeletonStamp = frameNum;
  return true;
}

// The output starts as identity and the early returns for unusable bolts leave it so. A bone
// number takes precedence over a surface number.
void T2_GetBoltMatrixLow(CTholk2Info& model, int bolt, const float*, mdxaBone_t& out) {
  out = identityMatrix;
  CBoneCache* cache = model.boneCache;
  // The index comes from bolt links and new origins, which savegames restore.
  if (!cache || bolt < 0 || bolt >= static_cast<int>(model.boltList.size())) return;
  const boltInfo_t& b = model.boltList[bolt];
  if (b.boneNumber >= 0) {
    if (b.boneNumber >= cache->boneCount) return;
    // This must come before the cached matrices are read. The smoothed one is used only while
    // smoothing is active and the bone's touch is set.
    cache->EvalLow(b.boneNumber);
    const cachedBone_t& smoothed = cache->smoothBones[b.boneNumber];
    const mdxaBone_t& m = cache->smoothingActive && smoothed.touch ? smoothed.boneMatrix
                                                                   : cache->finalBones[b.boneNumber].boneMatrix;
    Multiply_3x4Matrix(&out, &m, &cache->skelBones[b.boneNumber]->basePose);
    return;
  }
  const mdxmHeader_t* mesh = model.meshHeader;
  if (b.surfaceNumber < 0 || !mesh) return;
  const surfaceInfo_t* override = nullptr;
  int surfaceNumber = b.surfaceNumber;
  if (b.surfaceType == T2_BOLT_ON_GENERATED) {
    // Such a bolt holds the index of its generated surface in the override list.
    if (b.surfaceNumber >= static_cast<int>(model.surfaceList.size())) return;
    override = &model.surfaceList[b.surfaceNumber];
    if (override->offFlags != SURFF_GENERATED) return;
  } else {
    // The loop runs on after a match, so the last entry for the surface wins, as in
    // FindOverrideByName.
    for (const surfaceInfo_t& s : model.surfaceList)
      if (s.surfaceNumber == b.surfaceNumber) override = &s;
    if (override && override->surfaceNumber >= T2_GENERATED_SURFACE) return;
  }
  const mdxmSurface_t* surface = nullptr;
  // A generated surface passes null here, because T2_ProcessSurfaceBolt2 looks up its source
  // surface at the stored level of detail.
  if (!override || override->offFlags != SURFF_GENERATED) {
    if (surfaceNumber >= mesh->surfaceCount) return;
    surface = T2_FindSurface(mesh, surfaceNumber, 0);
  }
  T2_ProcessSurfaceBolt2(*cache, surface, bolt, model.boltList, override, mesh, out);
}

// Builds the matrix from skinned corners: of the triangle a generated surface lies on, or of the
// surface's first three vertices.
void T2_ProcessSurfaceBolt2(CBoneCache& cache, const mdxmSurface_t* surface, int, const std::vector<boltInfo_t>&,
                            const surfaceInfo_t* override, const mdxmHeader_t* mesh, mdxaBone_t& out) {
  out = identityMatrix;
  if (override && override->offFlags == SURFF_GENERATED) {
    const int surfaceIndex = override->genPolySurface & 0xFFFF;
    // The unsigned cast keeps triangle numbers from 32768 up from becoming negative in the shift.
    const int triangle = static_cast<int>(static_cast<uint32_t>(override->genPolySurface) >> 16);
    if (override->genLod < 0 || override->genLod >= mesh->lodCount || surfaceIndex >= mesh->surfaceCount) return;
    const mdxmSurface_t* generated = T2_FindSurface(mesh, surfaceIndex, override->genLod);
    if (triangle >= generated->triangleCount) return;
    const mdxmTriangle_t& t = MDXM_Triangles(generated)[triangle];
    float p[3][3];
    for (int i = 0; i < 3; i++) SkinFinal(generated, t.indexes[i], cache, p[i]);
    const float bi = override->genBaryI, bj = override->genBaryJ;
    float origin[3], a[3], b[3], x[3], y[3], z[3];
    // The three weights sum to 1: with 0.5 and 0.25 stored, the third corner gets 0.25.
    for (int i = 0; i < 3; i++) origin[i] = bi * p[0][i] + bj * p[1][i] + (1 - bi - bj) * p[2][i];
    Sub(p[0], p[1], a);
    Sub(p[2], p[1], b);
    Cross(a, b, x);
    Sub(origin, p[0], y);
    // x is the triangle's normal and y runs within its plane from the first corner to the point,
    // so z is perpendicular to both. A point on the first corner leaves y and z near zero.
    NormaliseIfLong(x);
    NormaliseIfLong(y);
    Cross(x, y, z);
    FromAxes(out, x, y, z, origin);
    return;
  }
  if (!surface || surface->vertexCount < 3) return;
  float q[3][3];
  for (int i = 0; i < 3; i++) SkinFinal(surface, i, cache, q[i]);
  float x[3], y[3], z[3], edge[3];
  Sub(q[0], q[2], x);
  Sub(q[1], q[0], edge);
  Cross(x, edge, z);
  NormaliseOrKeep(x);
  NormaliseOrKeep(edge);
  // Taking away the part of the edge along x makes y perpendicular to it. For x (1, 0, 0) and edge
  // (0.6, 0.8, 0) that part is 0.6, which leaves (0, 0.8, 0), normalised to (0, 1, 0).
  const float along = edge[0] * x[0] + edge[1] * x[1] + edge[2] * x[2];
  for (int i = 0; i < 3; i++) y[i] = edge[i] - along * x[i];
  NormaliseOrKeep(y);
  NormaliseOrKeep(z);
  FromAxes(out, x, y, z, q[2]);
}

// The larger a model projects, the lower the level number. The bias is added on top and the result
// kept within the mesh's levels.
int T2_ComputeLOD(const t2LodEntity_t& entity, const mdxmHeader_t* mesh, int lodBias) {
  const int n = mesh ? mesh->lodCount : 0;
  if (n <= 1) return 0;
  int bias = std::max(T2_TruncToInt(T2_CvarValue("r_lodbias", 0)), lodBias);
  if (bias >= n) return n - 1;
  const float s = std::max({entity.modelScale[0], entity.modelScale[1], entity.modelScale[2]});
  // A largest scale of 0 is taken as unscaled.
  const float radius = entity.radius * 0.75f * (s != 0 ? s : 1.0f);
  const float p = entity.ProjectRadius ? entity.ProjectRadius(radius, entity.origin) : 0;
  // With 4 levels, a projected radius of 0.05 and a scale of 10, this gives 0.5 and so level 2; a
  // bias of 1 makes it 3. A projection of 0 leaves the bias alone to decide.
  const float f = p == 0 ? 0 : 1 - p * std::min(T2_CvarValue("r_lodscale", 10), 20.0f);
  const int k = T2_TruncToInt(static_cast<double>(n) * f);
  // A negative level, from a large projection, does not lower the bias.
  if (k >= 0) bias += std::min(k, n - 1);
  return std::clamp(bias, 0, n - 1);
}

qboolean T2API_GetBoltMatrix(CTholk2Info_v& instance, int modelNum, int bolt, mdxaBone_t* out,
                             const vec3_t angles, const vec3_t position, int, qhandle_t*, const vec3_t scale) {
  // Comes first because the failure path below uses the world matrix too.
  T2_GenerateWorldMatrix(angles, position);
  if (T2_SetupModelPointers(instance) && out && modelNum >= 0 && modelNum < instance.size()) {
    CTholk2Info& model = instance[modelNum];
    if (bolt >= 0 && bolt < static_cast<int>(model.boltList.size())) {
      const int time = T2API_GetTime(0);
      // Later calls for this model at the same time reuse the skeleton. A rebuild covers the whole
      // instance, as the bolt may depend on parent models.
      if (T2_NeedsRecalc(&model, time)) T2_ConstructTholkSkeleton(instance, time, true, scale);
      mdxaBone_t b;
      T2_GetBoltMatrixLow(model, bolt, scale, b);
      T2_ScaleAndNormalise(b, scale);
      Multiply_3x4Matrix(out, &worldMatrix, &b);
      return qtrue;
    }
  }
  // On failure the output is still filled, with the plain world matrix.
  if (out) Multiply_3x4Matrix(out, &worldMatrix, &identityMatrix);
  return qfalse;
}
