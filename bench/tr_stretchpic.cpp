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

struct Quad {
  float x, y;
};

const std::vector<Quad>& Quads() {
  static std::vector<Quad> quads = [] {
    std::vector<Quad> q;
    for (int i = 0; i < kPictures; i++) q.push_back({float((i * 7) % 632), float((i * 13) % 472)});
    return q;
  }();
  return quads;
}

rendererExport_t* re;

void BM_EngineStretchPic(benchmark::State& state) {
  const std::vector<Quad>& quads = Quads();
  const float white[4] = {1, 1, 1, 1};
  for (auto _ : state) {
    backEnd.pc = backEndCounters_t{};
    re->SetColor(white);
    for (int i = 0; i < kPictures; i++) {
      re->DrawStretchPic(quads[i].x, quads[i].y, 8, 8, 0, 0, 1, 1, 0);
      if ((i + 1) % kPerIssue == 0) R_IssuePendingRenderCommands();
    }
    RB_EndSurface();
    qgl.Finish();
    if (backEnd.pc.c_indexes != 6 * kPictures) state.SkipWithError("pictures were dropped");
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_DirectGL(benchmark::State& state) {
  const std::vector<Quad>& quads = Quads();
  constexpr int kBatch = 249;  // the most quads one engine batch holds
  std::vector<float> xyz(kBatch * 4 * 4), st(kBatch * 4 * 2);
  std::vector<GLubyte> rgba(kBatch * 4 * 4, 255);
  std::vector<GLuint> indexes(kBatch * 6);
  for (auto _ : state) {
    RB_SetGL2D();
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 16, xyz.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    glTexCoordPointer(2, GL_FLOAT, 0, st.data());
    for (int first = 0; first < kPictures; first += kBatch) {
      int n = std::min(kBatch, kPictures - first);
      for (int q = 0; q < n; q++) {
        const Quad& quad = quads[first + q];
        const float c[4][4] = {{quad.x, quad.y, 0, 0}, {quad.x + 8, quad.y, 1, 0},
                               {quad.x + 8, quad.y + 8, 1, 1}, {quad.x, quad.y + 8, 0, 1}};
        for (int v = 0; v < 4; v++) {
          float* p = &xyz[(q * 4 + v) * 4];
          p[0] = c[v][0];
          p[1] = c[v][1];
          p[2] = 0;
          st[(q * 4 + v) * 2] = c[v][2];
          st[(q * 4 + v) * 2 + 1] = c[v][3];
        }
        const GLuint order[6] = {3, 0, 2, 2, 0, 1};
        for (int k = 0; k < 6; k++) indexes[q * 6 + k] = q * 4 + order[k];
      }
      glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, indexes.data());
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glFinish();
  }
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
