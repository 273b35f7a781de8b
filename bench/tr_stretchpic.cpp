// 10,000 pictures a frame through the renderer's command list and executor, against the same
// quads sent straight to GL from client arrays, on the real window (Mesa under Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"

namespace {

constexpr int kPictures = 10000;
// The list holds about 5,400 picture records on this host, so a frame issues it twice.
constexpr int kPerIssue = 5000;
static_assert(kPerIssue * RC_ROUND(sizeof(stretchPicCommand_t)) < MAX_RENDER_COMMANDS - 64,
              "a frame's pictures must fit the list between issues, or some would be dropped");

const std::vector<BenchQuad>& Quads() {
  static std::vector<BenchQuad> quads = [] {
    std::vector<BenchQuad> q;
    for (int i = 0; i < kPictures; i++) q.push_back({float((i * 7) % 632), float((i * 13) % 472)});
    return q;
  }();
  return quads;
}

rendererExport_t* re;

void BM_EngineStretchPic(benchmark::State& state) {
  const std::vector<BenchQuad>& quads = Quads();
  const float white[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    re->SetColor(white);
    for (int i = 0; i < kPictures; i++) {
      re->DrawStretchPic(quads[i].x, quads[i].y, 8, 8, 0, 0, 1, 1, 0);
      if ((i + 1) % kPerIssue == 0) R_IssuePendingRenderCommands();
    }
    RB_EndSurface();
    qgl.Finish();
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_DirectGL(benchmark::State& state) {
  for (auto _ : state) DrawQuadsDirect(Quads(), 8, 255);
  state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_EngineStretchPic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  re = StartBenchRenderer();
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_DirectGL", "BM_EngineStretchPic")) {
      printf("engine/direct throughput ratio: %.2f (goal at least 0.8)\n", r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
