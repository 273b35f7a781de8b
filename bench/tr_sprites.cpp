// A frame of the demo room whose floor grows about 5,000 grass sprites, against the same frame
// with the sprites switched off, on the real window (Mesa under Xvfb): the sprites' cost.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"
#include "renderer/backend/tb_sprites.h"
#include "support/level_builder.h"

namespace {

rendererExport_t* re;
int sceneTime;
int spritesDrawn;

const char* const kGrassShader =
    "textures/bench/grass\n{\n\t{\n\t\tmap $whiteimage\n\t\trgbGen vertex\n\t}\n"
    "\t{\n\t\tmap $whiteimage\n\t\tsurfaceSprites vertical 8 24 14.5 2000\n\t\tssFademax 3000\n"
    "\t\tssWind 1\n\t\tssVariance 0.5 0.5\n\t}\n}\n";

void LoadGrassRoom() {
  LevelBuilder level = DemoRoomLevel();
  level.SetSurfaceShader(0, level.AddShader("textures/bench/grass", 0, 1));
  fakeri::Files()["maps/demo.bsp"] = level.Bytes();
  re->LoadWorld("maps/demo.bsp");
}

// The player's view from the start spot, a new scene time each frame.
void Frame(const char* sprites) {
  Cvar_Set("r_surfaceSprites", sprites);
  refdef_t fd = BenchViewDownX();
  fd.viewFlags = 0;
  VectorSet(fd.viewOrigin, -256, 0, 64);
  fd.time = sceneTime += 16;
  re->BeginFrame(STEREO_CENTER);
  re->ClearScene();
  re->RenderScene(&fd);
  R_IssuePendingRenderCommands();
  R_InitNextFrame();
  qgl.Finish();
}

void BM_FrameWithSprites(benchmark::State& state) {
  for (auto _ : state) {
    Frame("1");
    spritesDrawn = ssState.totalsurfsprites;
  }
  state.counters["sprites"] = spritesDrawn;
}

void BM_FrameWithoutSprites(benchmark::State& state) {
  for (auto _ : state) Frame("0");
}

BENCHMARK(BM_FrameWithSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutSprites)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  re = StartBenchRenderer({{"bench.shader", kGrassShader}});
  LoadGrassRoom();
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_FrameWithSprites", "BM_FrameWithoutSprites")) {
      printf("%d sprites: frame time with/without ratio: %.2f\n", spritesDrawn, r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
