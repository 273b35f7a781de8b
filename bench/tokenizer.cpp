// Throughput of the script tokenizer over a 1 MiB generated script of the kind shader and
// menu files hold: blocks, keywords, numbers, quoted strings and both comment forms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "core/core.h"

namespace {

// MakeScript builds the text from a generator with a fixed seed, so every run parses the same
// script. Blocks of 3 to 18 lines are added until the size is reached, and the last one may run
// past it. Line kinds come from the generator's high bits, since its lowest two repeat every four
// steps. BM_Tokenizer then parses the whole text in each pass.
std::string MakeScript(size_t size) {
  std::string s;
  s.reserve(size + 256);
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  int block = 0;
  while (s.size() < size) {
    s += "// block " + std::to_string(block) + "\n";
    s += "textures/base/wall_" + std::to_string(block++) + "\n{\n";
    const int lines = 3 + static_cast<int>(next() >> 28);
    for (int i = 0; i < lines; i++) {
      switch ((next() >> 24) % 4) {
        case 0: s += "\tmap \"textures/base/detail_" + std::to_string(next() % 1000) + ".tga\"\n"; break;
        case 1: s += "\trgbGen wave sin 0.5 " + std::to_string(next() % 100) + ".25 0 1\n"; break;
        case 2: s += "\t/* blend */ blendFunc GL_ONE GL_ONE_MINUS_SRC_ALPHA\n"; break;
        default: s += "\ttcMod scroll -0.0625 " + std::to_string(next() % 7) + "\n"; break;
      }
    }
    s += "}\n\n";
  }
  return s;
}

void BM_Tokenizer(benchmark::State& state) {
  const std::string script = MakeScript(1 << 20);
  size_t tokens = 0;
  for (auto _ : state) {
    COM_BeginParseSession();
    const char* p = script.c_str();
    // COM_ParseExt moves p past each token and sets it to null at the end of the text, which ends
    // the pass.
    while (p) {
      const char* tok = COM_ParseExt(&p, 1);
      benchmark::DoNotOptimize(tok);
      tokens++;
    }
    COM_EndParseSession();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
  state.counters["MB"] = benchmark::Counter(static_cast<double>(script.size()) / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
  // Every pass reads the same tokens, so the division is exact.
  state.counters["tokens"] = static_cast<double>(tokens / state.iterations());
}
BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
