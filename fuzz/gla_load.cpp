// Fuzz target: a hostile skeleton file is loaded through the model registry, fresh and again
// from the cache, its bones decoded, and a mesh skinned to it driven through bone overrides.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "skeletal/t2_local.h"
#include "support/console_state.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

namespace {

void Exercise(FakeModelRegistry& registry, qhandle_t handle) {
  const mdxaHeader_t* skeleton = static_cast<const mdxaHeader_t*>(registry.Record(handle)->skeleton);
  volatile float sink = 0;
  float m[3][4];
  for (int f = 0; f < skeleton->frameCount && f < 64; f++)
    for (int b = 0; b < skeleton->boneCount && b < 128; b++) {
      UnCompressBone(m, b, skeleton, f);
      sink = sink + m[0][0] + m[2][3];
    }

  CTholk2Info_v instance;
  if (T2API_InitTholk2Model(instance, "models/f/mesh.glm", 0, 0, 0, 0, 0) != 0) return;
  CTholk2Info* model = &instance[0];
  const vec3_t angles = {10, 20, 30};
  for (int b = 0; b < skeleton->boneCount && b < 16; b++) {
    const char* name = MDXA_Bone(skeleton, b)->name;
    T2API_SetBoneAnim(model, name, 0, skeleton->frameCount, BFLAG_ANIM | BFLAG_ANIM_LOOP, 1.5f, 0, -1, 0);
    T2API_SetBoneAngles(model, name, angles, b % 2 ? BFLAG_ANGLES_POST : BFLAG_ANGLES_REPLACE, POSITIVE_X,
                        NEGATIVE_Y, POSITIVE_Z, nullptr, 0, 0);
    T2API_AddBolt(model, name);
  }
  T2API_SetTime(5000, 0);
  float frame;
  for (int i = 0; i < static_cast<int>(model->boneList.size()); i++)
    T2API_GetBoneAnimIndex(model, i, 0, &frame, nullptr, nullptr, nullptr, nullptr, nullptr);
  T2API_ListBones(model, 0);
  T2API_CleanTholk2Models(instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  StartQuietConsoleOnce();
  {
    FakeModelRegistry registry;
    registry.AddFile("models/f/skel.gla", std::string(reinterpret_cast<const char*>(data), size));
    // Any skeleton of three bones takes this mesh.
    GlmBuilder mesh = Chain3Mesh();
    mesh.skeletonName = "models/f/skel";
    registry.AddFile("models/f/mesh.glm", mesh.Bytes());
    try {
      for (int pass = 0; pass < 2; pass++) {
        const qhandle_t handle = registry.Register("models/f/skel.gla");
        if (handle) Exercise(registry, handle);
        registry.RestartModels();  // the second pass takes the cached image
      }
    } catch (int) {
      // A drop error is the loader's answer to a bad file.
    }
    T2TimeBases[0] = T2TimeBases[1] = 0;
  }
  Com_ResetErrorState();
  Sys_TakeCapturedOutput();
  return 0;
}
