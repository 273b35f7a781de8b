// Text of 2,000 characters a frame drawn with RE_Font_DrawString into the render command
// list, and measured with RE_Font_StrLenPixels, against the floor of queueing the same 2,000
// pictures with RE_StretchPic at positions worked out beforehand. The renderer runs on the
// recording fake GL and the list is emptied each frame without being executed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "renderer/tr_font.h"
#include "support/console_state.h"
#include "support/fake_gl.h"
#include "support/fake_refimport.h"
#include "support/font_builder.h"

#include "bench/bench_ratio.h"

namespace {

constexpr int kChars = 2000;

rendererImport_t imports;
rendererExport_t* re;
int font;

void FakeWindow() {
  glConfig.vidWidth = 640;
  glConfig.vidHeight = 480;
  glConfig.maxTextureSize = 2048;
  glConfig.maxActiveTextures = 4;
  glConfig.colorBits = glConfig.depthBits = 24;
  glConfig.stencilBits = 8;
  glConfig.renderer_string = glConfig.vendor_string = glConfig.version_string = "fake";
  glConfig.extensions_string = "";
}
void NoWindow() {}

// 2,000 visible characters in lines of about 50, with colour codes.
const std::string& Text() {
  static const std::string text = [] {
    const std::string line = "The quick brown fox ^3jumps^7 over the lazy dog, 0123456789.\n";
    std::string t;
    while (RE_Font_StrLenChars(t.c_str()) + RE_Font_StrLenChars(line.c_str()) <= kChars) t += line;
    while (RE_Font_StrLenChars(t.c_str()) < kChars) t += 'x';
    return t;
  }();
  return text;
}

void StartRenderer() {
  ResetConsoleState();
  fakeri::Reset();
  fakegl::Reset();
  R_SetGLDispatch(fakegl::Table());
  glimp.Init = FakeWindow;
  glimp.Shutdown = NoWindow;
  glimp.EndFrame = NoWindow;
  se_language = Cvar_Get("se_language", "english", 0);
  fakeri::Files()["shaders/empty.shader"] = "";  // the renderer starts only with a script
  imports = fakeri::Table();
  re = GetRefAPI(REF_API_VERSION, &imports);
  glconfig_t config;
  CapturePrints([&] { re->BeginRegistration(&config); });
  fakeri::Files()["fonts/bench.fontdat"] = GridFont(16).Bytes();
  font = re->RegisterFont("bench");
  fakegl::ClearCalls();
}

void BM_FontDrawString(benchmark::State& state) {
  const std::string& text = Text();
  const float white[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    backEndData->commands.used = 0;
    re->Font_DrawString(0, 0, text.c_str(), white, font, -1, 0.5f);
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}

void BM_FontStrLenPixels(benchmark::State& state) {
  const std::string& text = Text();
  int width = 0;
  for (auto _ : state) {
    width = re->Font_StrLenPixels(text.c_str(), font, 0.5f);
    benchmark::DoNotOptimize(width);
  }
  if (width <= 0) state.SkipWithError("the text measured nothing");
  state.SetItemsProcessed(state.iterations() * kChars);
}

// The same pictures, placed beforehand: what queueing them costs without the font's work.
void BM_StretchPicFloor(benchmark::State& state) {
  struct Pic {
    float x, y, s, t;
  };
  std::vector<Pic> pics;
  for (int i = 0; i < kChars; i++) pics.push_back({float(i % 50) * 6, float(i / 50) * 8, (i % 16) / 16.0f, 0.25f});
  const float white[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    backEndData->commands.used = 0;
    re->SetColor(white);
    for (const Pic& p : pics) re->DrawStretchPic(p.x, p.y, 5.5f, 7.5f, p.s, p.t, p.s + 0.04f, p.t + 0.06f, 0);
  }
  state.SetItemsProcessed(state.iterations() * kChars);
}

BENCHMARK(BM_FontDrawString)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FontStrLenPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StretchPicFloor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  StartRenderer();
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_FontDrawString", "BM_StretchPicFloor")) {
      printf("font draw / bare pictures time ratio: %.2f\n", r);
    }
    if (const double r = t.Ratio("BM_FontStrLenPixels", "BM_FontDrawString")) {
      printf("font measure / font draw time ratio: %.2f\n", r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
