// Fuzz target: a hostile mesh file is loaded through the model registry with a good skeleton,
// fresh and again from the cache, then walked by the surface, bolt and skin entry points, traced
// with thin and thick rays and marked with gore.
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "shared/q_miniheap.h"
#include "skeletal/t2_local.h"
#include "support/console_state.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

namespace {

char heapBlock[256 * 1024];
CMiniHeap heap(heapBlock, sizeof(heapBlock));

// Rays through the space the fixtures' meshes fill, then a mark where the first one ends.
void TraceAndMark(CTholk2Info_v& instance) {
  vec3_t angles = {0, 30, 0}, origin = {0, 0, 0}, scale = {1, 1, 1};
  for (const float radius : {0.0f, 3.0f}) {
    CCollisionRecord records[MAX_TRACE_COLLISION_RECORDS];
    vec3_t start = {-50, 5, 0.5f}, end = {50, 5, 0.5f};
    T2API_CollisionDetect(records, instance, angles, origin, 0, 1, start, end, scale, nullptr, T2_COLLIDE_ALL, 0,
                          radius);
  }
  SSkinGoreData_s gore{};
  VectorCopy(angles, gore.angles);
  VectorSet(gore.rayDirection, 1, 0, 0);
  VectorSet(gore.hitPoint, 0, 5, 0.5f);
  VectorCopy(scale, gore.scale);
  gore.markWidth = gore.markHeight = 4;
  gore.depthNear = -10;
  gore.depthFar = 10;
  gore.rotateByTheta = gore.acceptFront = gore.acceptBack = true;
  gore.growTime = -1;
  gore.lifeSpan = 100;
  T2API_AddSkinGore(instance, gore);
}

void Exercise(FakeModelRegistry& registry, const char* file) {
  CTholk2Info_v instance;
  if (T2API_InitTholk2Model(instance, file, 0, 0, 0, 0, 0) != 0) return;
  CTholk2Info* model = &instance[0];
  const mdxmHeader_t* mesh = model->meshHeader;
  volatile unsigned sink = 0;  // wraps: only the reads matter
  for (int lod = 0; lod < mesh->lodCount && lod < 8; lod++)
    for (int s = 0; s < mesh->surfaceCount && s < 256; s++) sink = sink + T2_FindSurface(mesh, s, lod)->vertexCount;
  std::vector<std::pair<std::string, std::string>> skin;
  for (int s = 0; s < mesh->surfaceCount && s < 64; s++) {
    const std::string name = T2API_GetSurfaceName(model, s);
    sink = sink + T2API_GetParentSurface(model, s) + T2API_GetSurfaceIndex(model, name.c_str());
    T2API_SetSurfaceOnOff(model, name.c_str(), s % 3 ? SURFF_OFF : SURFF_NODESCENDANTS);
    sink = sink + T2API_GetSurfaceRenderStatus(model, name.c_str());
    T2API_AddBolt(model, name.c_str());
    T2API_AddSurface(model, s, s, 0.3f, 0.3f, s);
    skin.emplace_back(name, s % 2 ? "*off" : "textures/x");
  }
  T2API_SetSkin(model, 1, registry.AddSkin(skin));
  T2_FindOverrideSurface(-1, model->surfaceList);
  for (int s = 0; s < 700; s += 7) sink = sink + (T2_FindOverrideSurface(s, model->surfaceList) != nullptr);
  T2API_ListSurfaces(model);
  try {
    TraceAndMark(instance);
  } catch (int) {
    // Out of transform space: the instance must still go.
  }
  T2API_CleanTholk2Models(instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  StartQuietConsoleOnce();
  T2_SetTransformHeap([] { return &heap; });
  {
    FakeModelRegistry registry;
    // The fixtures' skeletons, under the names the seed meshes give.
    registry.AddFile("models/test/chain3.gla", Chain3Skeleton().Bytes());
    registry.AddFile("models/test/long.gla", GeneratedSkeleton(3, 100).Bytes());
    registry.AddFile("models/f/mesh.glm", std::string(reinterpret_cast<const char*>(data), size));
    try {
      for (int pass = 0; pass < 2; pass++) {
        if (registry.Register("models/f/mesh.glm")) Exercise(registry, "models/f/mesh.glm");
        registry.RestartModels();  // the second pass takes the cached image
      }
    } catch (int) {
      // A drop error is the loader's answer to a bad file.
    }
  }
  Com_ResetErrorState();
  Sys_TakeCapturedOutput();
  return 0;
}
