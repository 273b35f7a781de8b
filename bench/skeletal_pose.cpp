// Posing and skinning characters: 256 characters of 72 bones evaluated in a frame against the
// same number of bare 3x4 matrix products, and 256 characters of 5,000 vertices skinned into
// batches against one bare matrix transform per vertex.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench_console.h"
#include "bench_ratio.h"
#include "skeletal/t2_render.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

namespace {

// Two measurements are each paired with a floor that performs the same number of basic operations.
// The animated benchmarks build their own Crowd, move the time on by 16 ms per iteration and
// construct each skeleton anew. One then evaluates the bones, and the other skins the surfaces
// into a fixed batch that is emptied when full. The floors use plain arrays and touch no model
// code, so a quotient shows what animation, weighting and lookups add.
constexpr int kCharacters = 256;
constexpr int kBones = 72;
constexpr int kVertices = 5000;

// The characters, each playing its own loop of the generated skeleton's frames.
struct Crowd {
  // Declared before the instances, so it is destroyed after them and outlives the models they use.
  FakeModelRegistry registry;
  std::vector<CTholk2Info_v> instances;
  bool ok = true;

  Crowd() {
    StartBenchConsole();
    InstallSkeletalFiles(registry, "models/bench/body", GeneratedSkeleton(kBones, 100).Bytes(),
                         GeneratedMesh("models/bench/body", kBones, 1, kVertices).Bytes());
    instances.resize(kCharacters);
    for (int c = 0; c < kCharacters; c++) {
      // The clock is moved before the animations are set, 13 ms per character, to put the loops
      // out of step. Character 10 starts at 130 ms.
      T2API_SetTime(c * 13, 0);
      ok = ok && T2API_InitTholk2Model(instances[c], "models/bench/body.glm", 0, 0, 0, 0, 0) == 0;
      // The && also guards the indexing: element 0 is touched only if the model was set up.
      ok = ok && T2API_SetBoneAnim(&instances[c][0], "model_root", 0, 99, BFLAG_ANIM | BFLAG_ANIM_LOOP, 1.0f, 0,
                                   -1, 0);
      // A few bones with animations of their own, as arms and heads have.
      ok = ok && T2API_SetBoneAnim(&instances[c][0], "bone30", 10, 60, BFLAG_ANIM | BFLAG_ANIM_LOOP, 0.7f, 0,
                                   -1, 0);
    }
  }
  ~Crowd() {
    for (CTholk2Info_v& instance : instances) T2API_CleanTholk2Models(instance);
  }
};

void BM_EvaluateCrowd(benchmark::State& state) {
  Crowd crowd;
  if (!crowd.ok) {
    state.SkipWithError("the characters did not load");
    return;
  }
  int time = 1000;
  for (auto _ : state) {
    time += 16;
    T2API_SetTime(time, 0);
    for (CTholk2Info_v& instance : crowd.instances) {
      T2_ConstructTholkSkeleton(instance, time, false, nullptr);
      // Fetched after the construction, which is the call that prepares the cache for this time.
      CBoneCache* cache = instance[0].boneCache;
      // Asks for each bone by number, so pose work left until a bone is needed falls inside the
      // measurement too.
      for (int b = 0; b < kBones; b++) benchmark::DoNotOptimize(EvalBoneCache(b, cache).matrix[0][3]);
    }
  }
  // One pass counts 256 * 72 = 18,432 bones.
  state.SetItemsProcessed(state.iterations() * kCharacters * kBones);
}
BENCHMARK(BM_EvaluateCrowd)->Unit(benchmark::kMillisecond);

// The floor: one 3x4 product per bone, each onto its parent's result.
void BM_BareBoneProducts(benchmark::State& state) {
  std::vector<mdxaBone_t> local(kCharacters * kBones, identityMatrix), out(kCharacters * kBones);
  for (size_t i = 0; i < local.size(); i++) local[i].matrix[0][3] = static_cast<float>(i % 7);
  for (auto _ : state) {
    for (int c = 0; c < kCharacters; c++) {
      const mdxaBone_t* l = &local[c * kBones];
      mdxaBone_t* o = &out[c * kBones];
      // The root is multiplied by the identity so that a character costs 72 products and not 71,
      // the same as its bone count.
      Multiply_3x4Matrix(&o[0], &identityMatrix, &l[0]);
      // Bones must be done in order, because each product reads the one before it: bone 5 needs
      // the finished bone 4. This chain also keeps the products of one character from running
      // independently.
      for (int b = 1; b < kBones; b++) Multiply_3x4Matrix(&o[b], &o[b - 1], &l[b]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCharacters * kBones);
}
BENCHMARK(BM_BareBoneProducts)->Unit(benchmark::kMillisecond);

// Stands in for the renderer's vertex batch. The counters say how much of the arrays is filled,
// and nothing is ever drawn from them.
struct Batch {
  uint32_t indexes[6000];
  float xyz[1000][4], normal[1000][4], st[1000][2];
  byte colors[1000][4];
  int numIndexes = 0, numVertexes = 0;
  static Batch* active;
  // Called with the vertices and indexes about to be added. If they would not fit, both counters
  // return to zero and old data is overwritten. With 900 vertices held, a request for 99 gives 999
  // and is appended, while one for 100 gives 1,000 and empties the batch. A single request must
  // itself stay within the limits. The function gets no context argument, so active has to be set
  // beforehand.
  static void Flush(int v, int i) {
    if (active->numVertexes + v > 999 || active->numIndexes + i > 5999) active->numVertexes = active->numIndexes = 0;
  }
};
Batch* Batch::active = nullptr;

void BM_SkinCrowd(benchmark::State& state) {
  Crowd crowd;
  if (!crowd.ok) {
    state.SkipWithError("the characters did not load");
    return;
  }
  auto batch = std::make_unique<Batch>();
  Batch::active = batch.get();
  // The target holds pointers to the counters, so skinning and Flush see the same fill level.
  const t2Batch_t target{batch->indexes, &batch->numIndexes, batch->xyz, batch->normal, &batch->st[0][0], 2,
                         batch->colors, nullptr, &batch->numVertexes, Batch::Flush};
  // All characters come from the same file, so the first one's mesh header serves for walking the
  // surfaces of each.
  const mdxmHeader_t* mesh = crowd.instances[0][0].meshHeader;
  int time = 1000;
  for (auto _ : state) {
    time += 16;
    for (CTholk2Info_v& instance : crowd.instances) {
      // This is a global flag, raised only while the skeleton is constructed and lowered again
      // before skinning.
      HackadelicOnClient = true;
      T2_ConstructTholkSkeleton(instance, time, false, nullptr);
      HackadelicOnClient = false;
      CRenderableSurface rs;
      // Taken after the construction, so the surfaces are skinned with the pose of this frame.
      rs.boneCache = instance[0].boneCache;
      for (int s = 0; s < mesh->surfaceCount; s++) {
        rs.surfaceData = T2_FindSurface(mesh, s, 0);
        T2_SurfaceTholk(&rs, target);
      }
    }
    benchmark::DoNotOptimize(batch->xyz[0][0]);
  }
  state.SetItemsProcessed(state.iterations() * kCharacters * kVertices);
}
BENCHMARK(BM_SkinCrowd)->Unit(benchmark::kMillisecond);

// The floor: every vertex moved by one matrix, with no weights and no bone lookups.
void BM_BareVertexTransforms(benchmark::State& state) {
  // Holds the vertices of one character, 15,000 floats each way, and is reused for all 256. The
  // floor therefore runs on a small working set.
  std::vector<float> in(3 * kVertices), out(3 * kVertices);
  for (size_t i = 0; i < in.size(); i++) in[i] = static_cast<float>(i % 50);
  const mdxaBone_t m = identityMatrix;
  for (auto _ : state) {
    for (int c = 0; c < kCharacters; c++) {
      for (int v = 0; v < kVertices; v++) {
        const float* p = &in[3 * v];
        float* o = &out[3 * v];
        for (int r = 0; r < 3; r++)
          o[r] = m.matrix[r][0] * p[0] + m.matrix[r][1] * p[1] + m.matrix[r][2] * p[2] + m.matrix[r][3];
      }
      benchmark::DoNotOptimize(out.data());
      // Makes the compiler treat the output as read, so the passes that overwrite it cannot be
      // merged into one.
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * kCharacters * kVertices);
}
BENCHMARK(BM_BareVertexTransforms)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both sides of each quotient handle equal item counts in the same unit, so it also reads as the
  // cost per bone or per vertex.
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& times) {
    std::printf("evaluating 256 characters of 72 bones / as many bare 3x4 products: %.2f\n",
                times.Ratio("BM_EvaluateCrowd", "BM_BareBoneProducts"));
    std::printf("skinning 256 characters of 5,000 vertices / as many bare point transforms: %.2f\n",
                times.Ratio("BM_SkinCrowd", "BM_BareVertexTransforms"));
  });
}
