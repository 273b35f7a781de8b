// Menu file parsing: a generated set of 64 menus of 150 items each, against the bare core
// tokenizer over the same text; and the keyword hash against a plain scan of the table.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "support/menu_builder.h"
#include "support/menu_fake_dc.h"

namespace {

constexpr int kMenus = 64;
constexpr int kItems = 150;

// One text per menu. The 2 MB menu pool holds about 2,700 plain items, not the 9,600 of the
// whole set, so the pools are emptied before each menu as a reload would empty them.
const std::vector<std::string>& MenuTexts() {
  static std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (int m = 0; m < kMenus; m++) out.push_back(GeneratedMenus(1, kItems));
    return out;
  }();
  return texts;
}

void BM_ParseMenuSet(benchmark::State& state) {
  FakeDC fake;
  size_t bytes = 0, items = 0;
  for (auto _ : state) {
    for (const std::string& text : MenuTexts()) {
      String_Init();
      Menu_Reset();
      PC_StartParseSessionText("bench.menu", text.c_str());
      for (const char* token = PC_ParseExt(); token[0]; token = PC_ParseExt()) {
        if (Y_stricmp(token, "menuDef") == 0) Menu_New(nullptr);
      }
      PC_EndParseSession(nullptr);
      if (menuCount != 1 || Menus[0].itemCount != kItems) {
        state.SkipWithError("the generated menu did not load");
        return;
      }
      bytes += text.size();
      items += Menus[0].itemCount;
    }
  }
  state.counters["items"] = static_cast<double>(items / state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ParseMenuSet)->Unit(benchmark::kMillisecond);

void BM_TokenizeMenuSet(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& text : MenuTexts()) {
      COM_BeginParseSession();
      const char* p = text.c_str();
      while (p) benchmark::DoNotOptimize(COM_ParseExt(&p, 1));
      COM_EndParseSession();
      bytes += text.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_TokenizeMenuSet)->Unit(benchmark::kMillisecond);

// Every item keyword, in a case the files might use.
std::vector<std::string> Keywords() {
  std::vector<std::string> out;
  for (keywordHash_t* row = itemParseKeywords; row->keyword; row++) {
    std::string k = row->keyword;
    if (out.size() % 2) Y_strupr(k.data());
    out.push_back(k);
  }
  out.push_back("notAKeyword");
  return out;
}

void BM_KeywordHash(benchmark::State& state) {
  FakeDC fake;
  const std::vector<std::string> words = Keywords();
  for (auto _ : state) {
    for (const std::string& w : words) benchmark::DoNotOptimize(Item_FindKeyword(w.c_str()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}
BENCHMARK(BM_KeywordHash);

void BM_KeywordScan(benchmark::State& state) {
  const std::vector<std::string> words = Keywords();
  for (auto _ : state) {
    for (const std::string& w : words) {
      keywordHash_t* found = nullptr;
      for (keywordHash_t* row = itemParseKeywords; row->keyword && !found; row++) {
        if (Y_stricmp(row->keyword, w.c_str()) == 0) found = row;
      }
      benchmark::DoNotOptimize(found);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * words.size()));
}
BENCHMARK(BM_KeywordScan);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    std::printf("menu set parse / bare tokenizer: %.2f\n", t.Ratio("BM_ParseMenuSet", "BM_TokenizeMenuSet"));
    std::printf("keyword scan / keyword hash: %.2f\n", t.Ratio("BM_KeywordScan", "BM_KeywordHash"));
  });
}
