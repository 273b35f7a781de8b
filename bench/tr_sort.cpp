// A frame's 10,000 draw surfaces sorted by their keys: the renderer's four-pass radix sort
// against the standard library's stable sort of the same list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "renderer/tr_local.h"

#include "bench/bench_ratio.h"

namespace {

constexpr int kSurfaces = 10000;

// Keys as a level's view makes them: a few hundred shaders, the world and some entities, fogs.
const std::vector<drawSurf_t>& Unsorted() {
  static std::vector<drawSurf_t> list = [] {
    std::mt19937 rng(11);
    static surfaceType_t surface = SF_SKIP;
    std::vector<drawSurf_t> l(kSurfaces);
    for (drawSurf_t& ds : l) {
      const uint32_t shader = rng() % 300, entity = rng() % 8 == 0 ? rng() % 64 : REFENTITYNUM_WORLD;
      ds.sort = (shader << QSORT_SHADERNUM_SHIFT) | (entity << QSORT_ENTITYNUM_SHIFT) |
                ((rng() % 4) << QSORT_FOGNUM_SHIFT) | (rng() % 2);
      ds.surface = &surface;
    }
    return l;
  }();
  return list;
}

void BM_RadixSort(benchmark::State& state) {
  std::vector<drawSurf_t> work(kSurfaces);
  for (auto _ : state) {
    work = Unsorted();
    R_RadixSort(work.data(), kSurfaces);
    benchmark::DoNotOptimize(work.data());
  }
  if (!std::is_sorted(work.begin(), work.end(), [](const drawSurf_t& a, const drawSurf_t& b) { return a.sort < b.sort; })) {
    state.SkipWithError("not sorted");
  }
  state.SetItemsProcessed(state.iterations() * kSurfaces);
}

void BM_StdStableSort(benchmark::State& state) {
  std::vector<drawSurf_t> work(kSurfaces);
  for (auto _ : state) {
    work = Unsorted();
    std::stable_sort(work.begin(), work.end(), [](const drawSurf_t& a, const drawSurf_t& b) { return a.sort < b.sort; });
    benchmark::DoNotOptimize(work.data());
  }
  state.SetItemsProcessed(state.iterations() * kSurfaces);
}

BENCHMARK(BM_RadixSort);
BENCHMARK(BM_StdStableSort);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    std::printf("radix sort / std::stable_sort: %.2f\n", t.Ratio("BM_RadixSort", "BM_StdStableSort"));
  });
}
