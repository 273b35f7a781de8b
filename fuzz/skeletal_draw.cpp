// Fuzz target: a hostile mesh that loads with a good skeleton is posed and drawn: animated,
// bolted on every surface and bone, its surfaces queued through the front end at every level
// and skinned into a batch, and its bolt matrices taken.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "skeletal/t2_render.h"
#include "support/console_state.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

namespace {

// Pointers are gathered by FakeAdd while the front end runs and are not owned here; Draw empties
// the list before each pass, so no surface from an earlier frame is skinned again.
std::vector<CRenderableSurface*> queued;
int FakeCull(const vec3_t, float) { return 1; }
float FakeProject(float, const vec3_t) { return 0.05f; }
void FakeLight() {}
float FakeSort(qhandle_t) { return 3; }
void FakeAdd(CRenderableSurface* surface, qhandle_t, int) { queued.push_back(surface); }

struct Batch {
  uint32_t indexes[6000];
  float xyz[1000][4], normal[1000][4], st[1000][2];
  byte colors[1000][4];
  int numIndexes = 0, numVertexes = 0;
};
// The counts live across draws and inputs. Only Flush sets them back to zero, so a draw starts at
// whatever fill level the last one left.
Batch batch;
// Makes room by discarding the batch, since nothing is rendered. With 990 vertexes held, a request
// for 9 gives 999 and keeps them, while one for 10 gives 1000 and empties both counts.
void Flush(int v, int i) {
  if (batch.numVertexes + v > 999 || batch.numIndexes + i > 5999) batch.numVertexes = batch.numIndexes = 0;
}

void Draw(CTholk2Info_v& instance, int frame, int renderFlags) {
  t2RenderEntity_t entity{};
  entity.instance = &instance;
  entity.radius = 40;
  entity.renderFlags = renderFlags;
  for (int i = 0; i < 3; i++) entity.axis[i][i] = 1;
  t2RenderView_t view{};
  view.frameCount = frame;
  view.viewForward[0] = 1;
  view.shadowShader = 1;
  view.projectionShadowShader = 2;
  view.CullLocalPointAndRadius = FakeCull;
  view.ProjectRadius = FakeProject;
  view.SetupEntityLighting = FakeLight;
  view.ShaderSort = FakeSort;
  view.AddDrawSurf = FakeAdd;
  queued.clear();
  T2_AddTholkSurfaces(entity, view);
  // The counts go in by pointer, so each surface skinned below is appended after the previous one.
  const t2Batch_t target{batch.indexes, &batch.numIndexes, batch.xyz, batch.normal, &batch.st[0][0], 2,
                         batch.colors, nullptr, &batch.numVertexes, Flush};
  for (CRenderableSurface* surface : queued) T2_SurfaceTholk(surface, target);
}

void Exercise(const char* file) {
  CTholk2Info_v instance;
  if (T2API_InitTholk2Model(instance, file, 0, 0, 0, 0, 0) != 0) return;
  // Used only until the second model is added; after that the code goes through instance[0] again.
  CTholk2Info* model = &instance[0];
  const mdxmHeader_t* mesh = model->meshHeader;
  T2API_SetBoneAnim(model, "model_root", 0, 4, BFLAG_ANIM | BFLAG_ANIM_LOOP, 0.7f, 0, -1, 0);
  T2API_SetBoneAnim(model, "mid", 1, 3, BFLAG_ANIM | BFLAG_ANIM_BLEND, 1, 0, -1, 100);
  T2API_AddBolt(model, "tip");
  // The count comes from the fuzzed mesh, so the cap of 64 bounds the work per input.
  for (int s = 0; s < mesh->surfaceCount && s < 64; s++) {
    T2API_AddBolt(model, T2API_GetSurfaceName(model, s));
    // A negative result means no surface was generated, and then there is nothing to bolt.
    const int generated = T2API_AddSurface(model, s, s, 0.3f, 0.3f, s);
    if (generated >= 0) T2API_AddBoltSurfNum(model, generated);
  }
  // A second copy hangs on the first's last bolt.
  if (T2API_InitTholk2Model(instance, file, 1, 0, 0, 0, 0) == 1 && !instance[0].boltList.empty())
    T2API_AttachT2Model(&instance[1], &instance[0], static_cast<int>(instance[0].boltList.size()) - 1, 0);
  // Static, so frame numbers keep rising between inputs: 1 to 3 for the first mesh exercised, 4 to
  // 6 for the next.
  static int frame = 0;
  const vec3_t angles = {0, 30, 0}, origin = {1, 2, 3}, scale = {1, 1, 1};
  // The steps run at times 0, 70 and 140, and the last one also sets render flag 0x100000.
  for (int step = 0; step < 3; step++) {
    T2API_SetTime(step * 70, 0);
    Draw(instance, ++frame, step == 2 ? 0x100100 : 0x100);
    mdxaBone_t out;
    for (int b = 0; b < static_cast<int>(instance[0].boltList.size()); b++)
      T2API_GetBoltMatrix(instance, 0, b, &out, angles, origin, 0, nullptr, scale);
  }
  T2API_CleanTholk2Models(instance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly 4 MiB (4194304 bytes) is still accepted.
  if (size > (1u << 22)) return 0;
  StartQuietConsoleOnce();
  {
    FakeModelRegistry registry;
    registry.AddFile("models/test/chain3.gla", Chain3Skeleton().Bytes());
    registry.AddFile("models/f/mesh.glm", std::string(reinterpret_cast<const char*>(data), size));
    try {
      if (registry.Register("models/f/mesh.glm")) Exercise("models/f/mesh.glm");
    } catch (int) {
      // A drop error is the loader's answer to a bad file.
    }
  }
  // Reached after a drop error as well as after a normal run, so neither error state nor captured
  // output carries into the next input.
  Com_ResetErrorState();
  Sys_TakeCapturedOutput();
  return 0;
}
