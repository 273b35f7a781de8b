// A scene of 2,000 polygons a frame through the scene front end (fog choice, draw surfaces,
// sort), the executor and the surface table, against the same quads sent straight to GL from
// client arrays, on the real window (Mesa under Xvfb).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"

namespace {

// Both benchmarks draw one shared, lazily built vertex list, so they differ only in the path to
// GL. The engine path submits each quad as its own polygon, renders the scene, then flushes the
// command list; the direct path repacks the quads into client arrays and draws them in batches.
// The direct path loads the matrices that a rendered scene leaves in tr.viewParms, so the engine
// benchmark is registered ahead of it. main must start the renderer and register the shader before
// either runs.
constexpr int kPolygons = 2000;

// Quads 100 units ahead of the eye on a 50 x 40 grid filling the view.
const std::vector<polyVert_t>& Verts() {
  static std::vector<polyVert_t> verts = [] {
    std::vector<polyVert_t> v;
    for (int i = 0; i < kPolygons; i++) {
      // The remainder picks the column and the quotient the row: i = 51 gives y = -96, z = -71.25.
      // The grid spans y -100 to 100 and z -75 to 75.
      const float y = -100 + 4.0f * (i % 50), z = -75 + 3.75f * (i / 50);
      const float corners[4][2] = {{y, z}, {y + 4, z}, {y + 4, z + 3.75f}, {y, z + 3.75f}};
      for (const auto& c : corners) {
        polyVert_t pv{};
        VectorSet(pv.position, 100, c[0], c[1]);
        pv.texCoord[0] = c[0] / 4;
        pv.texCoord[1] = c[1] / 4;
        pv.modulate[0] = pv.modulate[1] = pv.modulate[2] = pv.modulate[3] = 255;
        v.push_back(pv);
      }
    }
    return v;
  }();
  return verts;
}

rendererExport_t* re;
qhandle_t shader;

void BM_EngineScene(benchmark::State& state) {
  const std::vector<polyVert_t>& verts = Verts();
  const refdef_t fd = BenchViewDownX();
  for (auto _ : state) {
    // Cleared each frame so the index check below counts this frame alone.
    backEnd.pc = backEndCounters_t{};
    re->ClearScene();
    for (int i = 0; i < kPolygons; i++) re->AddPolyToScene(shader, 4, &verts[4 * i]);
    re->RenderScene(&fd);
    R_IssuePendingRenderCommands();
    R_InitNextFrame();
    qgl.Finish();
    // A four-cornered polygon becomes two triangles, six indexes, so a full frame must reach
    // 12,000.
    if (backEnd.pc.c_indexes != 6 * kPolygons) state.SkipWithError("polygons were dropped");
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}

void BM_DirectGL(benchmark::State& state) {
  const std::vector<polyVert_t>& verts = Verts();
  constexpr int kBatch = 249;  // the most quads one engine batch holds
  std::vector<float> xyz(kBatch * 4 * 4), st(kBatch * 4 * 2);
  std::vector<GLubyte> rgba(kBatch * 4 * 4, 255);
  std::vector<GLuint> indexes(kBatch * 6);
  for (auto _ : state) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(tr.viewParms.projectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(tr.viewParms.world.modelMatrix);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The stride of 16 bytes steps over a fourth, unused float in each position.
    glVertexPointer(3, GL_FLOAT, 16, xyz.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba.data());
    glTexCoordPointer(2, GL_FLOAT, 0, st.data());
    // 2,000 quads make eight full batches and a last one of 8. glDrawElements has read the client
    // arrays when it returns, so each batch can overwrite them.
    for (int first = 0; first < kPolygons; first += kBatch) {
      const int n = std::min(kBatch, kPolygons - first);
      for (int q = 0; q < n; q++) {
        for (int v = 0; v < 4; v++) {
          const polyVert_t& pv = verts[(first + q) * 4 + v];
          float* p = &xyz[(q * 4 + v) * 4];
          VectorCopy(pv.position, p);
          st[(q * 4 + v) * 2] = pv.texCoord[0];
          st[(q * 4 + v) * 2 + 1] = pv.texCoord[1];
        }
        // Indexes restart with each batch: quad 1 gets 4, 5, 6, 4, 6, 7.
        const GLuint fan[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; k++) indexes[q * 6 + k] = q * 4 + fan[k];
      }
      glDrawElements(GL_TRIANGLES, n * 6, GL_UNSIGNED_INT, indexes.data());
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Waits for the drawing itself, so the timing covers more than queuing the calls.
    glFinish();
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}

BENCHMARK(BM_EngineScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  re = StartBenchRenderer({{"bench.shader", "bench/polygon\n{\n\t{\n\t\tmap $whiteimage\n\t\trgbGen vertex\n\t}\n}\n"}});
  shader = re->RegisterShader("bench/polygon");
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    // A ratio of zero prints nothing.
    if (const double r = t.Ratio("BM_EngineScene", "BM_DirectGL")) {
      printf("engine/direct frame time ratio: %.2f\n", r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
