// Z_Malloc/Z_Free against the C heap's malloc/free on the same mixed stream of sizes
// (mostly small strings, some medium records, a few large buffers), printed as a ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"

#include "bench/bench_ratio.h"

namespace {

constexpr int kLiveSlots = 1024;
constexpr int kOps = 1 << 16;

struct Op {
  int slot;
  int size;
};

// A fixed pseudo-random stream so both allocators see exactly the same requests.
const std::vector<Op>& Stream() {
  static std::vector<Op> ops = [] {
    std::vector<Op> v;
    v.reserve(kOps);
    uint32_t x = 0x12345678u;
    auto next = [&x] {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      return x;
    };
    for (int i = 0; i < kOps; i++) {
      const uint32_t r = next() % 100;
      int size;
      if (r < 70)
        size = 4 + (int)(next() % 60);  // names and values
      else if (r < 95)
        size = 64 + (int)(next() % 960);  // records
      else
        size = 1024 + (int)(next() % (64 * 1024));  // file buffers
      v.push_back({(int)(next() % kLiveSlots), size});
    }
    return v;
  }();
  return ops;
}

template <typename Alloc, typename Free>
void Churn(benchmark::State& state, Alloc alloc, Free release) {
  const std::vector<Op>& ops = Stream();
  std::vector<void*> live(kLiveSlots, nullptr);
  for (auto _ : state) {
    for (const Op& op : ops) {
      if (live[op.slot]) release(live[op.slot]);
      live[op.slot] = alloc(op.size);
      static_cast<char*>(live[op.slot])[0] = 1;
    }
    benchmark::ClobberMemory();
  }
  for (void*& p : live)
    if (p) release(p);
  state.SetItemsProcessed(state.iterations() * (int64_t)ops.size());
}

void BM_Zone(benchmark::State& state) {
  Churn(state, [](int size) { return Z_Malloc(size, TAG_TEMP_WORKSPACE); },
        [](void* p) { Z_Free(p); });
}
void BM_Heap(benchmark::State& state) {
  Churn(state, [](int size) { return malloc((size_t)size); }, [](void* p) { free(p); });
}
BENCHMARK(BM_Zone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Heap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_Zone", "BM_Heap"))
      printf("zone/heap time ratio: %.2f (goal at most 1.25)\n", r);
  });
}
