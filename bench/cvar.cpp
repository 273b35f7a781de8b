// Lookups of existing console variables by name through Cvar_Get, over 2,000 variables,
// reported as lookups per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/core.h"

namespace {

constexpr int kVariables = 2000;

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    // Names shaped like the engine's own: a subsystem prefix and a word.
    const char* prefixes[] = {"r_", "cl_", "sv_", "s_", "ui_", "com_", "fs_", "g_"};
    for (int i = 0; i < kVariables; i++) {
      n.push_back(std::string(prefixes[i % 8]) + "setting" + std::to_string(i));
    }
    return n;
  }();
  return names;
}

void BM_CvarGetExisting(benchmark::State& state) {
  const auto& names = Names();
  size_t i = 0;
  for (auto _ : state) {
    cvar_t* v = Cvar_Get(names[i].c_str(), "1", CVAR_ARCHIVE);
    benchmark::DoNotOptimize(v);
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvarGetExisting);

// The same names in another case, so the case-folding compare does its whole work.
void BM_CvarGetOtherCase(benchmark::State& state) {
  std::vector<std::string> upper = Names();
  for (auto& s : upper) {
    for (auto& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  }
  size_t i = 0;
  for (auto _ : state) {
    cvar_t* v = Cvar_Get(upper[i].c_str(), "1", CVAR_ARCHIVE);
    benchmark::DoNotOptimize(v);
    if (++i == upper.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CvarGetOtherCase);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Com_InitZoneMemory();
  Cvar_Init();
  Cbuf_Init();
  Cmd_Init();
  for (const auto& name : Names()) Cvar_Get(name.c_str(), "1", CVAR_ARCHIVE);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
