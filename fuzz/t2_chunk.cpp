// Fuzz target: a hostile "THK2" savegame payload is checked, loaded into an instance that
// already holds models, posed, traced and saved again; the same bytes are also read as a registry
// image, whose restored models are set up and posed.
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "shared/q_miniheap.h"
#include "skeletal/t2_bone_cache.h"
#include "skeletal/t2_local.h"
#include "support/console_state.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

namespace {

char heapBlock[256 * 1024];
CMiniHeap heap(heapBlock, sizeof(heapBlock));

int Discard(unsigned int, const void*, int) { return 1; }

void Pose(CTholk2Info_v& instance) {
  const vec3_t angles = {0, 0, 0}, origin = {0, 0, 0};
  mdxaBone_t out;
  for (int m = 0; m < instance.size() && m < 8; m++) {
    const int bolts = static_cast<int>(instance[m].boltList.size());
    for (int b = 0; b < bolts && b < 8; b++) T2API_GetBoltMatrix(instance, m, b, &out, angles, origin, 0, nullptr, origin);
    float frame;
    int start, end, flags;
    float speed;
    T2API_GetBoneAnimIndex(&instance[m], 0, 0, &frame, &start, &end, &flags, &speed, nullptr);
  }
  T2_ConstructTholkSkeleton(instance, T2API_GetTime(0), true, nullptr);
  // Skins every model's surfaces with its bones.
  CCollisionRecord records[MAX_TRACE_COLLISION_RECORDS];
  vec3_t start = {-50, 5, 0.5f}, end = {50, 5, 0.5f}, scale = {1, 1, 1};
  T2API_CollisionDetect(records, instance, angles, origin, 0, 1, start, end, scale, nullptr, T2_COLLIDE_ALL, 0, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  StartQuietConsoleOnce();
  T2_SetTransformHeap([] { return &heap; });
  {
    FakeModelRegistry registry;
    InstallSkeletalFiles(registry, "models/test/chain3", Chain3Skeleton().Bytes(), Chain3Mesh().Bytes());
    // Skeletons of fewer and of more bones than the chain's, one and two handles after it,
    // for a stored animation index offset to choose.
    registry.AddFile("models/test/two.gla", GeneratedSkeleton(2, 4).Bytes());
    registry.AddFile("models/test/five.gla", GeneratedSkeleton(5, 8).Bytes());
    registry.Register("models/test/chain3.glm");
    registry.Register("models/test/two.gla");
    registry.Register("models/test/five.gla");
    rendererImport_t imports{};
    imports.SG_Append = Discard;
    T2_SetRendererImports(&imports);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    T2_CheckTholk2Chunk(bytes.data(), static_cast<int>(bytes.size()));

    CTholk2Info_v instance;
    try {
      T2API_InitTholk2Model(instance, "models/test/chain3.glm", 0, 0, 0, 0, 0);
      T2API_AddBolt(&instance[0], "tip");
      T2_LoadTholk2Model(instance, bytes.data(), static_cast<int>(bytes.size()));
      Pose(instance);
      T2API_SaveTholk2Models(instance);
    } catch (int) {
      // A drop error is the loader's answer to a damaged chunk.
    }
    T2API_CleanTholk2Models(instance);
    Com_ResetErrorState();

    Tholk2InfoArray restored;
    if (!T2_ReadRegistryImage(restored, bytes.data(), bytes.size())) {
      for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) {
        for (CTholk2Info& model : restored.Slot(slot)) {
          try {
            T2_SetupModelPointers(&model);
          } catch (int) {
          }
          Com_ResetErrorState();
          RemoveBoneCache(model.boneCache);
          model.boneCache = nullptr;
        }
      }
    }
    T2_SetRendererImports(nullptr);
  }
  Com_ResetErrorState();
  Sys_TakeCapturedOutput();
  return 0;
}
