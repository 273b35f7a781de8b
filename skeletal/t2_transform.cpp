// An instance's visible surfaces skinned into the server's transform heap for traces and gore
// marks: one pointer per surface, then five floats per vertex (position, then s and t).
#include <cstring>

#include "skeletal/t2_collision.h"

namespace {

// Prepares the vertex data that the trace code reads. T2_TransformModel clears old pointers, takes
// a zeroed table of surface pointers for each usable model from the mini heap, and lets
// T2_TransformSurfaces walk the surface tree and skin what is visible. The blocks belong to the
// heap, so they are valid only until it is reset, and a trace must come before that. It must also
// use the same level of detail, because triangle indexes refer to that level's vertices.
const cvar_t* marksAllModels;
t2TransformHeap_t transformHeap;

// Callers go on to use the block after this call, so they rely on Com_Error not returning.
void RanOutOfTransformSpace() {
  Com_Error(ERR_DROP, "Ran out of transform space for Tholk2 Models. Adjust T2_MINIHEAP_SIZE in sv_init.\n");
}

void R_TransformEachSurface(const mdxmSurface_t* surface, const vec3_t scale, CMiniHeap* heap,
                            float** transformedVerts, CBoneCache* boneCache) {
  const int count = surface->vertexCount;
  // A reference into the pointer table, keyed by surfaceIndex just as T2_TraceSurfaces looks it
  // up.
  float*& out = transformedVerts[surface->surfaceIndex];
  char* block = T2_HeapAlloc(heap, count * T2_TRANSFORMED_VERTEX_FLOATS * static_cast<int>(sizeof(float)));
  if (!block) {
    // Cleared before the error, so the table holds no pointer to a block that was not obtained.
    out = nullptr;
    RanOutOfTransformSpace();
  }
  out = reinterpret_cast<float*>(block);

  const char* base = reinterpret_cast<const char*>(surface);
  const auto* vertices = reinterpret_cast<const mdxmVertex_t*>(base + surface->verticesOffset);
  // Texture coordinates lie directly behind the vertex array, so their start depends on the vertex
  // count.
  const auto* st = reinterpret_cast<const mdxmTexCoord_t*>(vertices + count);
  T2SkinMatrices matrices(*boneCache, reinterpret_cast<const int32_t*>(base + surface->boneRefsOffset), false);
  const bool unscaled = scale[0] == 1 && scale[1] == 1 && scale[2] == 1;
  float* v = out;
  for (int i = 0; i < count; i++, v += T2_TRANSFORMED_VERTEX_FLOATS) {
    T2_SkinVertex(vertices[i], matrices, v, nullptr);
    if (!unscaled) {
      // Scaling follows skinning and touches only the position; s and t are stored unscaled.
      for (int k = 0; k < 3; k++) v[k] *= scale[k];
    }
    v[3] = st[i].st[0];
    v[4] = st[i].st[1];
  }
}

void T2_TransformSurfaces(int surfaceIndex, const std::vector<surfaceInfo_t>& surfaceList, CBoneCache* cache,
                          const mdxmHeader_t* mesh, int lod, const vec3_t scale, CMiniHeap* heap,
                          float** transformedVerts) {
  const mdxmSurface_t* surface = T2_FindSurface(mesh, surfaceIndex, lod);
  const mdxmHierarchyEntry_t* entry = MDXM_Hierarchy(mesh, surface->surfaceIndex);
  const surfaceInfo_t* override = T2_FindOverrideSurface(surfaceIndex, surfaceList);
  const uint32_t flags = override ? static_cast<uint32_t>(override->offFlags) : entry->flags;
  // Hidden surfaces get no block and keep the null pointer from the cleared table. The flag rules
  // here must match those in T2_TraceSurfaces.
  if (flags == 0) R_TransformEachSurface(surface, scale, heap, transformedVerts, cache);
  if (flags & SURFF_NODESCENDANTS) return;
  for (int c = 0; c < entry->childCount; c++)
    T2_TransformSurfaces(entry->children[c], surfaceList, cache, mesh, lod, scale, heap, transformedVerts);
}

}  // namespace

void T2_SetTransformHeap(t2TransformHeap_t heap) { transformHeap = heap; }

CMiniHeap* T2_ServerHeap() { return transformHeap ? transformHeap() : nullptr; }

bool T2_MarksAllModels() {
  // The cvar is looked up once, but its value is read at every call.
  if (!marksAllModels) marksAllModels = Cvar_Get("cg_t2MarksAllModels", "0", 0);
  return marksAllModels->integer != 0;
}

char* T2_HeapAlloc(CMiniHeap* heap, int n) {
  // The upper limit leaves room for adding 7 without overflowing an int.
  if (!heap || n < 0 || n > 0x7FFFFFF0) return nullptr;
  // Rounds up to a multiple of 8: one vertex of 20 bytes takes 24.
  return heap->MiniHeapAlloc((n + 7) & ~7);
}

void T2_TransformModel(CTholk2Info_v& instance, int frameNumber, const vec3_t scale, CMiniHeap* heap, int lod,
                       bool exactLod, SSkinGoreData_s* gore) {
  const bool firstOnly = !T2_MarksAllModels() && (!gore || gore->firstModelNumber < 1);
  vec3_t s;
  // A null scale or a zero component counts as 1, so (2, 0, 1) becomes (2, 1, 1) and no axis is
  // flattened.
  for (int k = 0; k < 3; k++) s[k] = scale && scale[k] != 0 ? scale[k] : 1;

  std::vector<CTholk2Info>& models = instance.Array();
  // Pointers left from an earlier use point into a heap that has been reset since.
  for (CTholk2Info& model : models) model.transformedVerts = nullptr;

  for (CTholk2Info& model : models) {
    if (!model.pointersValid || !model.meshHeader || !model.boneCache) continue;
    model.meshStamp = frameNumber;
    const mdxmHeader_t* mesh = model.meshHeader;
    int useLod = lod;
    if (exactLod) {
      // An exact level the mesh lacks is not replaced by another; the model stays without
      // vertices.
      if (lod < 0 || lod >= mesh->lodCount) {
        if (firstOnly) return;
        continue;
      }
    } else {
      useLod = T2_DecideTraceLod(model, lod);
      if (useLod < 0) useLod = 0;
    }

    const int arrayBytes = mesh->surfaceCount * static_cast<int>(sizeof(float*));
    char* array = T2_HeapAlloc(heap, arrayBytes);
    if (!array) RanOutOfTransformSpace();
    // Heap memory is not assumed to be clear, and tracing takes a null entry to mean that a
    // surface has no vertices.
    std::memset(array, 0, arrayBytes);
    auto** verts = reinterpret_cast<float**>(array);
    model.transformedVerts = verts;

    T2_FindOverrideSurface(-1, model.surfaceList);
    if (model.rootSurface >= 0 && model.rootSurface < mesh->surfaceCount)
      T2_TransformSurfaces(model.rootSurface, model.surfaceList, model.boneCache, mesh, useLod, s, heap, verts);
    // Only exact requests stop after one model; otherwise all usable models are transformed.
    if (exactLod && firstOnly) return;
  }
}
