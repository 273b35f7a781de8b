// The skeletal mesh loader: checks a fresh file, registers its skeleton, has the model cache
// adopt it and turns it into host order in place with the surface name and shader fix-ups
// and the bone remap of the older series' humanoid meshes.
#include <cstring>

#include "skeletal/t2_file_check.h"
#include "skeletal/t2_loaders.h"
#include "skeletal/t2_local.h"

namespace {

const char kHumanoidSkeleton[] = "models/players/_humanoid/_humanoid";

// Walks entries of varying length: each is a fixed part plus 4 bytes per child, so 3 children add
// 12 bytes. childCount must be in host order before it sizes the child list and the step to the
// next entry.
void ConvertHierarchy(mdxmHeader_t* h, const char* fileName) {
  char* at = reinterpret_cast<char*>(h) + h->hierarchyOffset;
  for (int i = 0; i < h->surfaceCount; i++) {
    mdxmHierarchyEntry_t* entry = reinterpret_cast<mdxmHierarchyEntry_t*>(at);
    T2_LittleWords(&entry->flags, 1);
    T2_LittleWords(&entry->parentIndex, 2);
    entry->name[sizeof(entry->name) - 1] = 0;
    entry->shaderName[sizeof(entry->shaderName) - 1] = 0;
    Y_strlwr(entry->name);
    const size_t len = std::strlen(entry->name);
    // Lower-casing first lets _OFF match as well: Torso_OFF ends up as torso. The length test
    // keeps the comparison from starting before the name when it has fewer than 4 characters.
    if (len >= 4 && !std::strcmp(entry->name + len - 4, "_off")) entry->name[len - 4] = 0;
    if (entry->shaderName[0] == '[') entry->shaderName[0] = 0;
    T2_LittleWords(entry->children, entry->childCount);
    const qhandle_t shader = t2Models && t2Models->FindShader ? t2Models->FindShader(entry->shaderName) : 0;
    // A lookup that gives 0 leaves the handle the entry already holds, and the store request below
    // goes by that value.
    if (shader) entry->shaderHandle = shader;
    if (entry->shaderHandle && t2Models && t2Models->StoreShaderRequest)
      t2Models->StoreShaderRequest(fileName, entry->shaderName, &entry->shaderHandle);
    T2_LittleWords(const_cast<int32_t*>(MDXM_HierarchyOffsets(h)) + i, 1);
    at += MDXM_HIERARCHY_ENTRY_SIZE + 4 * entry->childCount;
  }
}

void ConvertSurfaces(mdxmHeader_t* h) {
  char* lod = reinterpret_cast<char*>(h) + h->lodsOffset;
  for (int l = 0; l < h->lodCount; l++) {
    T2_LittleWords(lod, 1);
    int32_t* offsets = reinterpret_cast<int32_t*>(lod + sizeof(mdxmLod_t));
    // Surfaces start right behind the level's offset table, which takes 4 bytes per surface: 20
    // surfaces put the first one 80 bytes after the level header.
    char* at = lod + sizeof(mdxmLod_t) + 4 * h->surfaceCount;
    for (int k = 0; k < h->surfaceCount; k++) {
      mdxmSurface_t* s = reinterpret_cast<mdxmSurface_t*>(at);
      T2_LittleWords(&s->surfaceIndex, 9);
      s->ident = T2_SURFACE_TYPE;
      // The slot is picked by surfaceIndex, not by k, so surfaces may lie in any order, but each
      // index may occur only once per level or its slot would be turned twice.
      T2_LittleWords(offsets + s->surfaceIndex, 1);
      T2_LittleWords(at + s->boneRefsOffset, s->boneRefCount);
      T2_LittleWords(at + s->trianglesOffset, 3LL * s->triangleCount);
      mdxmVertex_t* v = reinterpret_cast<mdxmVertex_t*>(at + s->verticesOffset);
      // Vertices go one at a time because only the first 7 words of each are turned here; the 2
      // words per vertex turned next lie behind the whole vertex array.
      for (int i = 0; i < s->vertexCount; i++) T2_LittleWords(&v[i], 7);
      T2_LittleWords(v + s->vertexCount, 2LL * s->vertexCount);
      at += s->size;
    }
    lod += reinterpret_cast<mdxmLod_t*>(lod)->size;
  }
}

// Rewrites the bone numbers in place through the table, so it may run only once per image, and
// after ConvertSurfaces has put the reference lists in host order.
void RemapOlderSeriesBones(mdxmHeader_t* h) {
  for (int l = 0; l < h->lodCount; l++) {
    for (int n = 0; n < h->surfaceCount; n++) {
      mdxmSurface_t* s = T2_FindSurface(h, n, l);
      int32_t* refs = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + s->boneRefsOffset);
      // The unsigned cast catches negatives too: -1 becomes 4294967295, which is above 71, and
      // falls to bone 0 just as 72 does.
      for (int r = 0; r < s->boneRefCount; r++)
        refs[r] = static_cast<uint32_t>(refs[r]) > 71 ? 0 : OldToNewRemapTable[refs[r]];
    }
  }
}

// A map-specific humanoid skeleton is only loaded ahead; the mesh keeps the common one.
void PreloadMapSkeleton() {
  const char* map = Cvar_VariableString("mapname");
  if (!map[0] || !Y_stricmp(map, "nomap")) return;
  const char* base = COM_SkipPath(map);
  char name[MAX_QPATH * 3];
  // The map's base name goes in twice: yard gives
  // models/players/_humanoid_yard/_humanoid_yard.gla. The call below needs t2Models and
  // RegisterModel set, which the caller tests.
  Com_sprintf(name, sizeof(name), "models/players/_humanoid_%s/_humanoid_%s.gla", base, base);
  t2Models->RegisterModel(name);
}

bool CheckFile(const uint8_t* data, int length, char* why, int whySize, void* limits) {
  return T2_CheckMDXM(data, length, why, whySize, static_cast<t2MeshLimits_t*>(limits));
}

}  // namespace

t2LoadResult_t R_LoadMDXM(void* buffer, int length, const char* fileName, int& inHostOrder) {
  t2LoadResult_t result{};
  t2MeshLimits_t limits{};
  const int fileSize = T2_CheckFileHeader("R_LoadMDXM", buffer, length, sizeof(mdxmHeader_t), MDXM_VERSION,
                                          fileName, inHostOrder, CheckFile, &limits);
  if (fileSize < 0) return result;
  // Both limits start at zero, and a nonzero one is the count that was too high. The drop comes
  // before CacheImage, so an oversized mesh is not adopted.
  if (limits.vertexCount)
    Com_Error(ERR_DROP, "R_LoadMDXM: %s has more than %i verts on a surface (%i)", fileName, MDXM_MAX_VERTS,
              limits.vertexCount);
  if (limits.triangleCount)
    Com_Error(ERR_DROP, "R_LoadMDXM: %s has more than %i triangles on a surface (%i)", fileName,
              MDXM_MAX_TRIANGLES, limits.triangleCount);

  result.modelType = MOD_MDXM;
  result.dataSize = fileSize;
  qboolean cached = inHostOrder ? qtrue : qfalse;
  void* image = t2Models && t2Models->CacheImage
                    ? t2Models->CacheImage(fileSize, buffer, fileName, &cached, TAG_MODEL_GLM)
                    : buffer;
  mdxmHeader_t* h = static_cast<mdxmHeader_t*>(image);
  result.image = image;
  if (!cached) {
    inHostOrder = 1;
    T2_LittleWords(&h->ident, 2);
    T2_LittleWords(&h->boneCount, 6);
    h->name[sizeof(h->name) - 1] = 0;
    h->skeletonName[sizeof(h->skeletonName) - 1] = 0;
  }

  char skeletonFile[MAX_QPATH + 8];
  Com_sprintf(skeletonFile, sizeof(skeletonFile), "%s.gla", h->skeletonName);
  // Set on every load, cached or not, so the handle comes from the current registration.
  h->skeletonHandle = t2Models && t2Models->RegisterModel ? t2Models->RegisterModel(skeletonFile) : 0;
  if (t2Models && t2Models->RegisterModel && !std::strcmp(h->skeletonName, kHumanoidSkeleton))
    PreloadMapSkeleton();
  const bool olderSeries = h->boneCount == 72 && std::strstr(h->skeletonName, "_humanoid");

  // A name that loads as something other than a skeleton counts as missing.
  const mdxaHeader_t* skeleton =
      h->skeletonHandle && t2Models->GetSkeleton ? t2Models->GetSkeleton(h->skeletonHandle) : nullptr;
  if (!skeleton) {
    T2_Warning("R_LoadMDXM: missing animation file %s for mesh %s\n", h->skeletonName, h->name);
    return result;
  }
  if (h->boneCount != skeleton->boneCount) {
    if (!olderSeries) {
      T2_Warning("R_LoadMDXM: %s has different bones than anim (%i != %i)\n", fileName, h->boneCount,
                 skeleton->boneCount);
      return result;
    }
    T2_Warning("R_LoadMDXM: converting vn2 model %s\n", fileName);
  }
  // Holds the number of the last level, not how many there are: 3 levels give 2.
  result.lodCount = h->lodCount - 1;

  if (!cached) {
    ConvertHierarchy(h, fileName);
    ConvertSurfaces(h);
    if (olderSeries) RemapOlderSeriesBones(h);
  }
  // Checked on every load: the skeleton file may have changed since the mesh was cached.
  char why[128];
  // Comes after the remap, so the rewritten bone numbers are the ones held against the skeleton's
  // count.
  if (!T2_CheckMeshBoneRefs(h, skeleton->boneCount, why, sizeof(why))) {
    T2_Warning("R_LoadMDXM: %s is damaged: %s\n", fileName, why);
    return result;
  }
  result.ok = true;
  return result;
}
