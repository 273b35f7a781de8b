// Painting a frame of menus: a full-screen menu of 150 framed buttons with centred texts, with
// the text rectangles cached as painting keeps them, against the same frame with every
// rectangle made stale (each text measured again), on a display context that draws nothing.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_ratio.h"
#include "support/menu_builder.h"
#include "support/menu_fake_dc.h"

namespace {

constexpr int kItems = 150;
long textsDrawn = 0;

std::string ButtonMenu() {
  MenuText m;
  m.Open("menuDef").Line("name bench").Line("fullscreen 1").Line("rect 0 0 640 480").Line("visible 1");
  for (int i = 0; i < kItems; i++) {
    m.Open("itemDef")
        .Line("name b" + std::to_string(i))
        .Line("type ITEM_TYPE_BUTTON")
        .Line("rect " + std::to_string(i % 10 * 64) + " " + std::to_string(i / 10 * 32) + " 60 28")
        .Line("style WINDOW_STYLE_FILLED backcolor 0.2 0.3 0.6 1 border 1 bordersize 1 bordercolor 1 1 1 1")
        .Line("text \"Button number " + std::to_string(i) + "\" textalign ITEM_ALIGN_CENTER textalignx 30")
        .Line("visible 1")
        .Close();
  }
  m.Close();
  return m.Text();
}

// A context that measures text as the fake does but draws nothing and logs nothing.
void Silence(FakeDC& fake) {
  fake.dc.setColor = [](const float*) {};
  fake.dc.drawHandlePic = [](float, float, float, float, qhandle_t) {};
  fake.dc.fillRect = [](float, float, float, float, const float*) {};
  fake.dc.drawRect = [](float, float, float, float, float, const float*) {};
  fake.dc.drawSides = [](float, float, float, float, float) {};
  fake.dc.drawTopBottom = [](float, float, float, float, float) {};
  fake.dc.drawText = [](float, float, float, const float*, const char* text, int, int, int) {
    benchmark::DoNotOptimize(text);
    textsDrawn++;
  };
  fake.dc.textWidth = [](const char* text, float scale, int) { return static_cast<int>(std::strlen(text) * 8 * scale); };
}

void PaintFrames(benchmark::State& state, bool stale) {
  FakeDC fake;
  fake.files["bench.menu"] = ButtonMenu();
  fake.ParseMenuFile("bench.menu");
  if (menuCount != 1 || Menus[0].itemCount != kItems) {
    state.SkipWithError("the menu did not load");
    return;
  }
  Silence(fake);
  textsDrawn = 0;
  for (auto _ : state) {
    if (stale) {
      for (int i = 0; i < Menus[0].itemCount; i++) Menus[0].items[i]->textRect.w = 0;
    }
    fake.dc.realTime += 16;
    Menu_PaintAll();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kItems));
  state.counters["texts"] = static_cast<double>(textsDrawn) / static_cast<double>(state.iterations());
}

void BM_PaintMenuCached(benchmark::State& state) { PaintFrames(state, false); }
void BM_PaintMenuStale(benchmark::State& state) { PaintFrames(state, true); }
BENCHMARK(BM_PaintMenuCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintMenuStale)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    std::printf("menu frame with every text measured again / with cached text rectangles: %.2f\n",
                t.Ratio("BM_PaintMenuStale", "BM_PaintMenuCached"));
  });
}
