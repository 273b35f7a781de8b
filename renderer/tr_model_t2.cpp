// The skeletal system's window onto the model registry, the file cache and the skins.
#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"

namespace {

// Gives the skeletal code its access to the renderer through functions it is handed at startup.
// R_InstallSkeletalRegistry passes over one table of model, cache, shader and skin functions, plus
// a world trace and a heap source. The last two consult the import table on each call and have an
// answer ready when the import is absent.
mdxmHeader_t* GetMesh(qhandle_t handle) { return R_GetModelByHandle(handle)->skeletalMesh; }
mdxaHeader_t* GetSkeleton(qhandle_t handle) { return R_GetModelByHandle(handle)->skeletalAnim; }

qhandle_t FindShaderHandle(const char* name) {
  const shader_t* sh = R_FindShader(name, lightmapsNone, stylesDefault, qtrue);
  return sh->defaulted ? 0 : sh->index;
}

// Valid handles run from 1 to numSkins - 1. Anything else gives -1, which stays distinct from a
// skin with no surfaces.
int SkinSurfaceCount(qhandle_t skin) {
  if (skin < 1 || skin >= tr.numSkins) return -1;
  return tr.skins[skin]->surfaceCount;
}

// Tests neither argument: skin must be one SkinSurfaceCount accepts, and i must be below the count
// it returned.
void SkinSurface(qhandle_t skin, int i, const char** surfaceName, const char** shaderName) {
  const skinSurface_t* surf = tr.skins[skin]->skinSurfaces[i];
  *surfaceName = surf->name;
  *shaderName = surf->shader ? surf->shader->name : "";
}

// Read at call time: tests and restarts replace the import table after the registry is in.
void WorldTrace(trace_t* results, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
                int passEntityNum, int contentMask, int eT2Collision, int useLod) {
  if (ri.SV_Trace) {
    ri.SV_Trace(results, start, mins, maxs, end, passEntityNum, contentMask, eT2Collision, useLod);
    return;
  }
  // With no server trace the path counts as clear: the full distance is covered and nothing is
  // hit.
  results->allsolid = results->startsolid = 0;
  results->fraction = 1;
  VectorCopy(end, results->endpos);
  results->entityNum = ENTITYNUM_NONE;
}

CMiniHeap* TransformHeap() { return ri.GetT2VertSpaceServer ? ri.GetT2VertSpaceServer() : nullptr; }

// The entries are matched by position, so their order must follow the struct's fields.
const t2ModelRegistry_t registry = {
    RE_RegisterModel, GetMesh, GetSkeleton, RE_RegisterModels_Malloc, RE_RegisterModels_StoreShaderRequest,
    FindShaderHandle, SkinSurfaceCount, SkinSurface,
};

}  // namespace

void R_InstallSkeletalRegistry() {
  T2_SetModelRegistry(&registry);
  T2_SetWorldTrace(WorldTrace);
  T2_SetTransformHeap(TransformHeap);
}
