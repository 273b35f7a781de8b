// Surface overrides (switching mesh surfaces off and on, generated surfaces), the override
// lookup cache of the surface walks, skins, surface queries and the surface and bone listings.
#include <cstring>

#include "skeletal/t2_local.h"

namespace {

// Once this is true, callers read the mesh header without a further check.
bool Usable(CTholk2Info* model) { return model && T2_SetupModelPointers(model); }

// Rules out removed entries (-1), generated surfaces and numbers beyond the mesh, so the number
// can index the hierarchy.
bool IsMeshSurface(const mdxmHeader_t* mesh, const surfaceInfo_t& s) {
  return s.surfaceNumber >= 0 && s.surfaceNumber != T2_GENERATED_SURFACE && s.surfaceNumber < mesh->surfaceCount;
}

// The last override entry of the mesh surface with that name.
surfaceInfo_t* FindOverrideByName(const mdxmHeader_t* mesh, std::vector<surfaceInfo_t>& surfaces,
                                  const char* name) {
  // Walking backwards makes a later duplicate win. The test comes before the decrement, so an
  // empty list ends at once instead of wrapping the unsigned index.
  for (size_t i = surfaces.size(); i-- > 0;) {
    if (IsMeshSurface(mesh, surfaces[i]) && !Y_stricmp(MDXM_Hierarchy(mesh, surfaces[i].surfaceNumber)->name, name))
      return &surfaces[i];
  }
  return nullptr;
}

// Mesh surface numbers 0-511 to their override entries in the list that last rebuilt it.
constexpr int kCachedSurfaces = 512;
// A slot counts only while its stamp equals the current one, so raising that number empties the
// table without clearing it. Starting at 1 keeps the zeroed stamps from matching before the first
// rebuild.
struct QuickOverride {
  int stamps[kCachedSurfaces] = {};
  int indexes[kCachedSurfaces] = {};
  int current = 1;
};
// One table serves all lists, so a walk must rebuild it from its own list before looking anything
// up.
QuickOverride quickOverride;

bool VerboseListing() {
  const cvar_t* verbose = Cvar_FindVar("r_verbose");
  return verbose && verbose->integer;
}

}  // namespace

// The flags are written only when the name is found, so callers must test for -1 before using
// them.
int T2_IsSurfaceLegal(const mdxmHeader_t* mesh, const char* name, uint32_t* flags) {
  if (!mesh) return -1;
  for (int i = 0; i < mesh->surfaceCount; i++) {
    const mdxmHierarchyEntry_t* entry = MDXM_Hierarchy(mesh, i);
    if (!Y_stricmp(entry->name, name)) {
      *flags = entry->flags;
      return i;
    }
  }
  return -1;
}

// Only the switchable bits come from the caller; the rest stay as the entry or the mesh file has
// them. Returns false only when the mesh has no surface of that name.
bool T2_SetSurfaceOnOff(CTholk2Info* model, const char* name, int offFlags) {
  const mdxmHeader_t* mesh = model->meshHeader;
  if (surfaceInfo_t* existing = FindOverrideByName(mesh, model->surfaceList, name)) {
    existing->offFlags = (existing->offFlags & ~SURFF_SWITCHABLE) | (offFlags & SURFF_SWITCHABLE);
    return true;
  }
  uint32_t fileFlags;
  const int surface = T2_IsSurfaceLegal(mesh, name, &fileFlags);
  if (surface == -1) return false;
  const int wanted = (static_cast<int>(fileFlags) & ~SURFF_SWITCHABLE) | (offFlags & SURFF_SWITCHABLE);
  // A surface already in the wanted state gets no entry. An existing entry is kept even when it is
  // switched back to the file's state.
  if (wanted != static_cast<int>(fileFlags)) model->surfaceList.push_back(surfaceInfo_t{wanted, surface, 0, 0, 0, 0});
  return true;
}

// The result is a set of flags, or -1 for an unknown name. Ancestors are looked at first, because
// one that hides its descendants settles the answer.
int T2_IsSurfaceRendered(CTholk2Info* model, const char* name, std::vector<surfaceInfo_t>& surfaces) {
  const mdxmHeader_t* mesh = model->meshHeader;
  uint32_t fileFlags;
  const int surface = T2_IsSurfaceLegal(mesh, name, &fileFlags);
  if (surface == -1) return -1;
  // The walk starts at the parent, so the surface's own flag for hiding descendants does not hide
  // the surface itself.
  for (int at = MDXM_Hierarchy(mesh, surface)->parentIndex; at >= 0; at = MDXM_Hierarchy(mesh, at)->parentIndex) {
    const mdxmHierarchyEntry_t* ancestor = MDXM_Hierarchy(mesh, at);
    const surfaceInfo_t* override = FindOverrideByName(mesh, surfaces, ancestor->name);
    // An override replaces the ancestor's file flags as a whole.
    const int flags = override ? override->offFlags : static_cast<int>(ancestor->flags);
    if (flags & SURFF_NODESCENDANTS) return static_cast<int>(fileFlags) | SURFF_OFF;
  }
  if (fileFlags) return static_cast<int>(fileFlags);
  const surfaceInfo_t* own = FindOverrideByName(mesh, surfaces, name);
  return own ? own->offFlags : 0;
}

// The model's bias is a lower limit on the request, and the mesh's last level the upper one: bias
// 1 and request 3 on a mesh of 3 levels give 2.
int T2_DecideTraceLod(const CTholk2Info& model, int requestedLod) {
  int lod = std::max(model.lodBias, requestedLod);
  const int lods = model.meshHeader ? model.meshHeader->lodCount : 1;
  if (lod >= lods) lod = lods - 1;
  return lod;
}

int T2_AddSurface(CTholk2Info* model, int surfaceNumber, int polyNumber, float baryI, float baryJ, int lod) {
  const int chosenLod = T2_DecideTraceLod(*model, lod);
  std::vector<surfaceInfo_t>& list = model->surfaceList;
  size_t at = 0;
  while (at < list.size() && list[at].surfaceNumber != -1) at++;
  // The first removed slot is used again before the list grows. The other entries keep their
  // positions, which bolts on generated surfaces store.
  if (at == list.size()) list.push_back(surfaceInfo_t{});
  surfaceInfo_t& s = list[at];
  s.offFlags = SURFF_GENERATED;
  s.surfaceNumber = T2_GENERATED_SURFACE;
  s.genBaryI = baryI;
  s.genBaryJ = baryJ;
  // Packs the triangle above the surface: triangle 3 on surface 7 gives 3 * 65536 + 7 = 196615.
  // The mask keeps the surface number out of the triangle's bits. T2_ProcessSurfaceBolt2 takes the
  // two apart again.
  s.genPolySurface = static_cast<int32_t>((static_cast<uint32_t>(polyNumber) << 16) | (surfaceNumber & 0xFFFF));
  s.genLod = chosenLod;
  return static_cast<int>(at);
}

// The entry is marked free, not erased, since erasing would shift later entries and break the
// indexes held by bolts.
bool T2_RemoveSurface(std::vector<surfaceInfo_t>& surfaces, int index) {
  if (index < 0 || index >= static_cast<int>(surfaces.size())) return false;
  surfaces[index].surfaceNumber = -1;
  return true;
}

// Does two jobs: a negative number rebuilds the table from the list and returns null, any other
// number is looked up. Entries added after a rebuild are not found through the table until the
// next one.
const surfaceInfo_t* T2_FindOverrideSurface(int n, const std::vector<surfaceInfo_t>& surfaces) {
  QuickOverride& cache = quickOverride;
  if (n < 0) {
    cache.current++;
    for (size_t i = 0; i < surfaces.size(); i++) {
      const int s = surfaces[i].surfaceNumber;
      // Numbers beyond the table are found by the search below.
      if (s < 0 || s == T2_GENERATED_SURFACE || s >= kCachedSurfaces) continue;
      // A later entry for the same surface overwrites an earlier one, so the last wins here as in
      // the backward search below.
      cache.stamps[s] = cache.current;
      cache.indexes[s] = static_cast<int>(i);
    }
    return nullptr;
  }
  if (n < kCachedSurfaces) {
    // The index is checked against the list in case it has become shorter since the rebuild. A
    // miss is final for these numbers, with no search of the list.
    if (cache.stamps[n] == cache.current && cache.indexes[n] < static_cast<int>(surfaces.size()))
      return &surfaces[cache.indexes[n]];
    return nullptr;
  }
  if (n == T2_GENERATED_SURFACE) {
    for (const surfaceInfo_t& s : surfaces)
      if (s.surfaceNumber == T2_GENERATED_SURFACE) return &s;
    return nullptr;
  }
  for (size_t i = surfaces.size(); i-- > 0;)
    if (surfaces[i].surfaceNumber == n) return &surfaces[i];
  return nullptr;
}

// The number must be within the mesh, which T2API_GetParentSurface checks first. A root surface
// gives a negative parent, the value that ends the walk in T2_IsSurfaceRendered.
int T2_GetParentSurface(CTholk2Info* model, int surfaceNumber) {
  const mdxmHeader_t* mesh = model->meshHeader;
  const mdxmSurface_t* surface = T2_FindSurface(mesh, surfaceNumber, 0);
  return MDXM_Hierarchy(mesh, surface->surfaceIndex)->parentIndex;
}

int T2_GetSurfaceIndex(CTholk2Info* model, const char* name) {
  uint32_t flags;
  return T2_IsSurfaceLegal(model->meshHeader, name, &flags);
}

qboolean T2API_SetSurfaceOnOff(CTholk2Info* model, const char* surfaceName, int flags) {
  if (!surfaceName || !Usable(model)) return qfalse;
  // The entry points here that change the override list set this stamp to 0; the T2_ functions
  // they call do not.
  model->meshStamp = 0;
  return T2_SetSurfaceOnOff(model, surfaceName, flags) ? qtrue : qfalse;
}

// Returns -1 both for an unusable model and for an unknown name.
int T2API_GetSurfaceRenderStatus(CTholk2Info* model, const char* surfaceName) {
  if (!surfaceName || !Usable(model)) return -1;
  return T2_IsSurfaceRendered(model, surfaceName, model->surfaceList);
}

int T2API_AddSurface(CTholk2Info* model, int surfaceNumber, int polyNumber, float baryI, float baryJ, int lod) {
  if (!Usable(model)) return -1;
  model->meshStamp = 0;
  return T2_AddSurface(model, surfaceNumber, polyNumber, baryI, baryJ, lod);
}

qboolean T2API_RemoveSurface(CTholk2Info* model, int index) {
  if (!Usable(model)) return qfalse;
  model->meshStamp = 0;
  return T2_RemoveSurface(model->surfaceList, index) ? qtrue : qfalse;
}

int T2API_GetParentSurface(CTholk2Info* model, int surfaceNumber) {
  if (!Usable(model) || surfaceNumber < 0 || surfaceNumber >= model->meshHeader->surfaceCount) return -1;
  return T2_GetParentSurface(model, surfaceNumber);
}

int T2API_GetSurfaceIndex(CTholk2Info* model, const char* surfaceName) {
  if (!surfaceName || !Usable(model)) return -1;
  return T2_GetSurfaceIndex(model, surfaceName);
}

const char* T2API_GetSurfaceName(CTholk2Info* model, int surfaceNumber) {
  // Static, so the pointer stays valid after the return.
  static char noName[1] = "";
  if (!Usable(model) || surfaceNumber < 0 || surfaceNumber >= model->meshHeader->surfaceCount) return noName;
  const mdxmSurface_t* surface = T2_FindSurface(model->meshHeader, surfaceNumber, 0);
  return MDXM_Hierarchy(model->meshHeader, surface->surfaceIndex)->name;
}

qboolean T2API_SetRootSurface(CTholk2Info_v& instance, int modelIndex, const char* surfaceName) {
  if (!surfaceName || !T2_SetupModelPointers(instance) || modelIndex < 0 || modelIndex >= instance.size())
    return qfalse;
  CTholk2Info& model = instance[modelIndex];
  // Tested for the chosen model itself, because the lookup below needs its mesh header.
  if (!model.pointersValid) return qfalse;
  const int surface = T2_GetSurfaceIndex(&model, surfaceName);
  if (surface == -1) return qfalse;
  model.rootSurface = surface;
  return qtrue;
}

// The skin's choices replace the whole override list, generated surfaces included.
void T2API_SetSurfaceOnOffFromSkin(CTholk2Info* model, qhandle_t renderSkin) {
  if (!t2Models || !t2Models->SkinSurfaceCount || !t2Models->SkinSurface) return;
  const int count = t2Models->SkinSurfaceCount(renderSkin);
  // Both tests come before the clearing, so a bad skin or model leaves the old overrides in place.
  if (count < 0 || !Usable(model)) return;
  model->surfaceList.clear();
  model->meshStamp = 0;
  for (int i = 0; i < count; i++) {
    const char* name = nullptr;
    const char* shader = nullptr;
    t2Models->SkinSurface(renderSkin, i, &name, &shader);
    if (!name) continue;
    uint32_t fileFlags;
    // Names the mesh lacks are passed over, as are surfaces its file already has off.
    if (T2_IsSurfaceLegal(model->meshHeader, name, &fileFlags) == -1 || (fileFlags & SURFF_OFF)) continue;
    if (shader && !std::strcmp(shader, "*off")) T2_SetSurfaceOnOff(model, name, SURFF_OFF);
  }
}

// The custom skin is stored even if the model cannot be set up. A render skin of 0 leaves the
// overrides as they are.
qboolean T2API_SetSkin(CTholk2Info* model, qhandle_t customSkin, qhandle_t renderSkin) {
  if (!model) return qfalse;
  model->customSkin = customSkin;
  if (renderSkin) T2API_SetSurfaceOnOffFromSkin(model, renderSkin);
  return qtrue;
}

qboolean T2API_SetShader(CTholk2Info* model, qhandle_t customShader) {
  if (!model) return qfalse;
  model->customShader = customShader;
  return qtrue;
}

// Stored without a range check; T2_DecideTraceLod caps it at the mesh's last level when it is
// used.
qboolean T2API_SetLodBias(CTholk2Info* model, int lodBias) {
  if (!model) return qfalse;
  model->lodBias = lodBias;
  return qtrue;
}

namespace {

// Finds the mesh through the model's file name and can return null, which the callers test.
mdxmHeader_t* MeshByName(const char* fileName) {
  if (!t2Models || !t2Models->RegisterModel || !t2Models->GetMesh) return nullptr;
  return t2Models->GetMesh(t2Models->RegisterModel(fileName));
}

void ListChildren(int count, const int32_t* children) {
  Com_Printf("Num Descendants %i\n", count);
  for (int c = 0; c < count; c++) Com_Printf("Descendant %i\n", children[c]);
}

}  // namespace

void T2API_ListSurfaces(CTholk2Info* model) {
  if (!Usable(model)) return;
  const mdxmHeader_t* mesh = MeshByName(model->fileName);
  if (!mesh) return;
  const bool verbose = VerboseListing();
  for (int i = 0; i < mesh->surfaceCount; i++) {
    const mdxmHierarchyEntry_t* entry = MDXM_Hierarchy(mesh, i);
    Com_Printf("Surface %i Name %s\n", i, entry->name);
    if (verbose) ListChildren(entry->childCount, entry->children);
  }
}

void T2API_ListBones(CTholk2Info* model, int) {
  if (!Usable(model)) return;
  const mdxmHeader_t* mesh = MeshByName(model->fileName);
  // MeshByName returns a mesh only when t2Models is set, so testing the mesh first also guards the
  // use of t2Models.
  const mdxaHeader_t* skeleton = mesh && t2Models->GetSkeleton ? t2Models->GetSkeleton(mesh->skeletonHandle) : nullptr;
  if (!skeleton) return;
  const bool verbose = VerboseListing();
  for (int i = 0; i < skeleton->boneCount; i++) {
    const mdxaSkelBone_t* bone = MDXA_Bone(skeleton, i);
    Com_Printf("Bone %i Name %s\n", i, bone->name);
    // The fourth column of the base pose is the bone's position.
    Com_Printf("X pos %f, Y pos %f, Z pos %f\n", bone->basePose.matrix[0][3], bone->basePose.matrix[1][3],
               bone->basePose.matrix[2][3]);
    if (verbose) ListChildren(bone->childCount, bone->children);
  }
}

// The output is written only on success and points into the mesh's own storage, so the caller must
// not free it. An empty skeleton name counts as failure.
qboolean T2API_GetAnimFileName(CTholk2Info* model, char** fileName) {
  if (!fileName || !Usable(model)) return qfalse;
  mdxmHeader_t* mesh = MeshByName(model->fileName);
  if (!mesh || !mesh->skeletonName[0]) return qfalse;
  *fileName = mesh->skeletonName;
  return qtrue;
}

// Takes a handle, so no instance has to be set up. An unknown mesh gives an empty string, not
// null.
const char* T2API_GetAnimFileNameIndex(qhandle_t modelHandle) {
  const mdxmHeader_t* mesh = t2Models && t2Models->GetMesh ? t2Models->GetMesh(modelHandle) : nullptr;
  return mesh ? mesh->skeletonName : "";
}

const char* T2API_GetAnimFileInternalNameIndex(qhandle_t modelHandle) {
  const mdxaHeader_t* skeleton = t2Models && t2Models->GetSkeleton ? t2Models->GetSkeleton(modelHandle) : nullptr;
  return skeleton ? skeleton->name : "";
}

// Returns null on failure, unlike the two lookups by handle above, so callers must test it.
const char* T2API_GetGLAName(CTholk2Info* model) {
  if (!Usable(model)) return nullptr;
  return model->skeletonHeader->name;
}
