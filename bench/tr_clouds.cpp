// A frame of a heavy-rain cloud (1,000 streaks moved, faded and drawn in immediate mode) on the
// real window (Mesa under Xvfb), against the same number of streaks moved by a bare loop and
// as many as the cloud drew sent straight to GL from client arrays with the same texture and
// blend.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"
#include "renderer/tr_clouds.h"
#include "support/weather_builder.h"

namespace {

constexpr float kFrameSeconds = 0.016f;

rendererExport_t* re;

// The view's matrices as the back end left them after a scene down +x.
void LoadView() {
  SetViewportAndScissor();
  qgl.LoadMatrixf(backEnd.viewParms.world.modelMatrix);
}

void BM_HeavyRainFrame(benchmark::State& state) {
  CParticleCloud& cloud = mWorldEffects.clouds[0];
  if (mWorldEffects.numClouds != 1 || cloud.particleCount != 1000) {
    state.SkipWithError("the heavy rain did not start");
    return;
  }
  LoadView();
  WE_SetFrameTime(16);
  for (auto _ : state) {
    CParticleCloud_Update(cloud);
    CParticleCloud_Render(cloud);
    qgl.Finish();
  }
  state.counters["drawn"] = cloud.renderedCount;
  state.SetItemsProcessed(state.iterations() * cloud.particleCount);
}

// The floor: as many streaks falling straight down and wrapping at the bottom, each a thin
// triangle, of which as many are drawn as the cloud found in front of the view.
void BM_DirectGLStreaks(benchmark::State& state) {
  const CParticleCloud& cloud = mWorldEffects.clouds[0];
  const int n = 1000, drawn = cloud.renderedCount;
  std::vector<float> position(3 * n), velocity(n), xyz(9 * n), st(6 * n);
  for (int i = 0; i < n; i++) {
    position[3 * i] = 20.0f + static_cast<float>((i * 37) % 600);
    position[3 * i + 1] = static_cast<float>((i * 53) % 1200) - 600;
    position[3 * i + 2] = static_cast<float>((i * 71) % 1200) - 600;
    velocity[i] = -2800.0f;
    const float tex[6] = {1, 0, 0, 1, 0, 0};
    for (int k = 0; k < 6; k++) st[6 * i + k] = tex[k];
  }
  LoadView();
  GL_State(GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE);
  GL_Bind(cloud.image);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, xyz.data());
  glTexCoordPointer(2, GL_FLOAT, 0, st.data());
  glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
  for (auto _ : state) {
    for (int i = 0; i < n; i++) {
      float* p = &position[3 * i];
      p[2] += velocity[i] * kFrameSeconds;
      if (p[2] < -600) p[2] += 1200;
      const float corners[9] = {p[0], p[1], p[2], p[0], p[1] + 1.2f, p[2], p[0], p[1] + 1.2f, p[2] + 80};
      for (int k = 0; k < 9; k++) xyz[9 * i + k] = corners[k];
    }
    glDrawArrays(GL_TRIANGLES, 0, 3 * drawn);
    qgl.Finish();
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_HeavyRainFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectGLStreaks)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  re = StartBenchRenderer();
  for (const auto& [path, bytes] : WeatherPictures()) fakeri::Files()[path] = bytes;
  re->WorldEffectCommand("heavyrain");
  // A scene without a world leaves the back end holding the view's matrices.
  const refdef_t fd = BenchViewDownX();
  re->BeginFrame(STEREO_CENTER);
  re->ClearScene();
  re->RenderScene(&fd);
  R_IssuePendingRenderCommands();
  mOutside.gridReady = true;  // no zones: outdoors everywhere
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_HeavyRainFrame", "BM_DirectGLStreaks")) {
      printf("heavy rain frame / direct GL streaks time ratio: %.2f\n", r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
