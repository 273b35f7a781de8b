// A frame of 2,000 shaded quads through the tessellator (a stage with a wave colour and a
// scroll, computed per vertex each batch), against the same quads with the same texture sent
// straight to GL from client arrays, on the real window (Mesa under Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"

namespace {

constexpr int kQuads = 2000;
const char* const kScript =
    "bench/shaded\n{\nnopicmip\n{\nmap *white\nblendfunc blend\nrgbGen wave sin 0.5 0.5 0 1\n"
    "alphaGen vertex\ntcMod scroll 0.1 0.05\n}\n}\n";

const std::vector<BenchQuad>& Quads() {
  static std::vector<BenchQuad> quads = [] {
    std::vector<BenchQuad> q;
    for (int i = 0; i < kQuads; i++) q.push_back({float((i * 7) % 616), float((i * 13) % 456)});
    return q;
  }();
  return quads;
}

rendererExport_t* re;
qhandle_t shaded;

void BM_TessellatorQuads(benchmark::State& state) {
  if (!shaded) {
    state.SkipWithError("the bench shader did not register");
    return;
  }
  const std::vector<BenchQuad>& quads = Quads();
  const float white[4] = {1, 1, 1, 0.8f};
  for (auto _ : state) {
    re->SetColor(white);
    for (const BenchQuad& q : quads) re->DrawStretchPic(q.x, q.y, 24, 24, 0, 0, 1, 1, shaded);
    R_IssuePendingRenderCommands();
    RB_EndSurface();
    qgl.Finish();
    fakeri::AdvanceMilliseconds(16);
  }
  state.SetItemsProcessed(state.iterations() * kQuads);
}

void BM_DirectGLQuads(benchmark::State& state) {
  GL_Bind(tr.whiteImage);
  for (auto _ : state) DrawQuadsDirect(Quads(), 24, 200);
  state.SetItemsProcessed(state.iterations() * kQuads);
}

BENCHMARK(BM_TessellatorQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGLQuads)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  re = StartBenchRenderer({{"bench.shader", kScript}});
  shaded = re->RegisterShader("bench/shaded");
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_DirectGLQuads", "BM_TessellatorQuads")) {
      printf("tessellator/direct throughput ratio: %.2f (goal at least 0.8)\n", r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
