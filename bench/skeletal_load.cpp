// Skeletal loading, cold: a generated 72-bone skeleton of 1,000 frames and a 3-LOD mesh of
// 5,000 vertices, against copying their bytes once; and frame-timing queries per second.
#include <cstdio>
#include <cstring>
#include <memory>

#include "bench_console.h"
#include "bench_ratio.h"
#include "skeletal/t2_local.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"

namespace {

// The generated files are built once and held in memory for the whole run. The load benchmarks
// empty the registry's cache before each registration, so an iteration does the full load and not
// a lookup of the last one. BM_FrameTiming and BM_BoneAnimQuery time the frame calculation bare
// and through the API, with the clock moving between queries. main prints only the ratio of the
// combined load to the plain copy.
const std::string& SkeletonBytes() {
  static const std::string bytes = GeneratedSkeleton(72, 1000).Bytes();
  return bytes;
}
// The bone count has to agree with the 72 of the skeleton, and the name is the path under which
// the benchmarks install the pair.
const std::string& MeshBytes() {
  static const std::string bytes = GeneratedMesh("models/bench/body", 72, 3, 5000).Bytes();
  return bytes;
}

void BM_LoadSkeletonCold(benchmark::State& state) {
  StartBenchConsole();
  FakeModelRegistry registry;
  registry.AddFile("models/bench/body.gla", SkeletonBytes());
  for (auto _ : state) {
    // Both calls come before each registration. A model or file kept from the previous iteration
    // would turn the cold load into a cache hit.
    registry.PurgeCache();
    registry.RestartModels();
    if (!registry.Register("models/bench/body.gla")) state.SkipWithError("the skeleton did not load");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SkeletonBytes().size()));
}
BENCHMARK(BM_LoadSkeletonCold)->Unit(benchmark::kMillisecond);

void BM_LoadMeshAndSkeletonCold(benchmark::State& state) {
  StartBenchConsole();
  FakeModelRegistry registry;
  InstallSkeletalFiles(registry, "models/bench/body", SkeletonBytes(), MeshBytes());
  for (auto _ : state) {
    registry.PurgeCache();
    registry.RestartModels();
    if (!registry.Register("models/bench/body.glm")) state.SkipWithError("the mesh did not load");
  }
  // Registering the mesh is counted as loading both files, so the rate is based on the sum of
  // their sizes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SkeletonBytes().size() + MeshBytes().size()));
}
BENCHMARK(BM_LoadMeshAndSkeletonCold)->Unit(benchmark::kMillisecond);

// The floor of a load: the bytes of both files copied once into fresh buffers.
void BM_CopyFileBytes(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string* file : {&SkeletonBytes(), &MeshBytes()}) {
      // A plain new[] leaves the buffer uninitialised, so its bytes are written once, by the copy.
      // std::make_unique<char[]>(n) would zero them first and roughly double the writes. The
      // allocation itself is part of the floor.
      std::unique_ptr<char[]> copy(new char[file->size()]);
      std::memcpy(copy.get(), file->data(), file->size());
      benchmark::DoNotOptimize(copy.get());
    }
  }
}
BENCHMARK(BM_CopyFileBytes)->Unit(benchmark::kMillisecond);

void BM_FrameTiming(benchmark::State& state) {
  boneInfo_t bone{};
  bone.startFrame = 10;
  bone.endFrame = 200;
  bone.animSpeed = 1.3f;
  bone.flags = BFLAG_ANIM | BFLAG_ANIM_LOOP;
  int time = 0, current, next;
  float lerp;
  for (auto _ : state) {
    // The clock moves 7 ms per query, so the position in the loop from 10 to 200 keeps changing.
    T2_TimingModel(bone, time += 7, 1000, current, next, lerp);
    // The sum uses all three outputs, so the compiler cannot drop the work behind any of them.
    benchmark::DoNotOptimize(current + next + lerp);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameTiming);

// The same query through the entry point, with the model pointer setup every call makes.
void BM_BoneAnimQuery(benchmark::State& state) {
  StartBenchConsole();
  FakeModelRegistry registry;
  InstallSkeletalFiles(registry, "models/bench/body", SkeletonBytes(), MeshBytes());
  CTholk2Info_v instance;
  if (T2API_InitTholk2Model(instance, "models/bench/body.glm", 0, 0, 0, 0, 0) != 0) {
    state.SkipWithError("the mesh did not load");
    return;
  }
  // Points into the instance's storage, so it is good only until the instance is cleaned up after
  // the loop.
  CTholk2Info* model = &instance[0];
  T2API_SetBoneAnim(model, "bone7", 0, 900, BFLAG_ANIM | BFLAG_ANIM_LOOP, 1.0f, 0, -1, 0);
  int time = 0;
  float frame;
  for (auto _ : state) {
    T2API_SetTime(time += 7, 0);
    // Only the current frame is asked for; the other outputs are passed as null.
    T2API_GetBoneAnimIndex(model, 0, 0, &frame, nullptr, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
  T2API_CleanTholk2Models(instance);
}
BENCHMARK(BM_BoneAnimQuery);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& times) {
    std::printf("mesh and skeleton load / copying their bytes: %.2f\n",
                times.Ratio("BM_LoadMeshAndSkeletonCold", "BM_CopyFileBytes"));
  });
}
