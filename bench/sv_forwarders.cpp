// The game module's calls into the renderer through the server's forwarders against the same
// calls made directly through the client's renderer table, printed as ratios: the forwarders
// should cost no more than the one extra jump they are.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "client/client.h"
#include "server/sv_forwarders.h"

#include "bench/bench_ratio.h"

namespace {

int sink;

// Nine arguments, three of them on the stack on the usual 64-bit calling conventions.
__attribute__((noinline)) qboolean FakeSetBoneAnim(CTholk2Info*, const char*, int startFrame,
                                                   int endFrame, int flags, float animSpeed,
                                                   int currentTime, float setFrame, int blendTime) {
  sink += startFrame + endFrame + flags + currentTime + blendTime +
          static_cast<int>(animSpeed + setFrame);
  return qtrue;
}

__attribute__((noinline)) float FakeIsOutsideCausingPain(vec3_t pos) { return pos[0] * 0.5f; }

gameimport_t& Imports() {
  static gameimport_t imports = [] {
    gameimport_t i{};
    SV_FillForwarders(&i);
    return i;
  }();
  re.SetBoneAnim = FakeSetBoneAnim;
  re.IsOutsideCausingPain = FakeIsOutsideCausingPain;
  return imports;
}

template <typename Call>
void Calls(benchmark::State& state, Call call) {
  int n = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(n++));
    benchmark::ClobberMemory();  // re and the import table are read afresh every call
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SetBoneAnimForwarded(benchmark::State& state) {
  gameimport_t& imports = Imports();
  Calls(state, [&](int n) {
    return imports.T2API_SetBoneAnim(nullptr, "spine", n, 40, 0x10, 1.5f, n, 12.25f, 150);
  });
}
BENCHMARK(BM_SetBoneAnimForwarded);

void BM_SetBoneAnimDirect(benchmark::State& state) {
  Imports();
  Calls(state, [](int n) { return re.SetBoneAnim(nullptr, "spine", n, 40, 0x10, 1.5f, n, 12.25f, 150); });
}
BENCHMARK(BM_SetBoneAnimDirect);

void BM_IsOutsideCausingPainForwarded(benchmark::State& state) {
  gameimport_t& imports = Imports();
  vec3_t pos = {3, 0, 0};
  Calls(state, [&](int n) {
    pos[1] = static_cast<float>(n);
    return imports.WE_IsOutsideCausingPain(pos);
  });
}
BENCHMARK(BM_IsOutsideCausingPainForwarded);

void BM_IsOutsideCausingPainDirect(benchmark::State& state) {
  Imports();
  vec3_t pos = {3, 0, 0};
  Calls(state, [&](int n) {
    pos[1] = static_cast<float>(n);
    return re.IsOutsideCausingPain(pos);
  });
}
BENCHMARK(BM_IsOutsideCausingPainDirect);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    std::printf("SetBoneAnim forwarded / direct: %.2f\n",
                t.Ratio("BM_SetBoneAnimForwarded", "BM_SetBoneAnimDirect"));
    std::printf("IsOutsideCausingPain forwarded / direct: %.2f\n",
                t.Ratio("BM_IsOutsideCausingPainForwarded", "BM_IsOutsideCausingPainDirect"));
  });
}
