// The demo room's floor growing about 5,000 grass sprites on the real window (Mesa under Xvfb):
// a frame with them against the same frame without them, and the engine's sprite path over
// the floor's batch against the same blades swayed by a bare loop and sent straight to GL.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"
#include "renderer/backend/tb_quicksprite.h"
#include "renderer/backend/tb_sprites.h"
#include "renderer/tr_world.h"
#include "support/level_builder.h"

namespace {

rendererExport_t* re;
int sceneTime;
int spritesDrawn;

const char* const kGrassShader =
    "textures/bench/grass\n{\n\t{\n\t\tmap $whiteimage\n\t\trgbGen vertex\n\t}\n"
    "\t{\n\t\tmap $whiteimage\n\t\talphaFunc GE128\n\t\tsurfaceSprites vertical 8 24 14.5 2000\n"
    "\t\tssFademax 3000\n\t\tssWind 1\n\t\tssWindidle 0.4\n\t\tssVariance 0.5 0.5\n\t}\n}\n";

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

// ---- the sprite path alone ---------------------------------------------------------------

shaderStage_t* grassStage;

// The floor's batch as a frame builds it, with the view that frame left in the back end (the
// frames of other benchmarks reuse the batch).
void LoadFloorBatch() {
  Frame("1");
  shader_t* grass = R_FindShaderByName("textures/bench/grass");
  grassStage = grass->stages[1];
  backEnd.currentEntity = &tr.worldEntity;
  backEnd.orient = backEnd.viewParms.world;
  SetViewportAndScissor();
  qgl.LoadMatrixf(backEnd.viewParms.world.modelMatrix);
  msurface_t* floor = tr.world->bmodels[0].firstSurface;
  RB_BeginSurface(grass, 0);
  rb_surfaceTable[*floor->record](floor->record);
}

void DrawSpritesAt(int time) {
  backEnd.refdef.time = tr.refdef.time = time;
  RB_DrawSurfaceSprites(grassStage, &tess);
}

// The engine's quads, copied out of the batcher at each of its draws.
std::vector<float> capturedCorners;
std::vector<byte> capturedColours;
void (*realDrawArrays)(GLenum, GLint, GLsizei);

void CaptureSprites() {
  capturedCorners.clear();
  capturedColours.clear();
  realDrawArrays = qgl.DrawArrays;
  qgl.DrawArrays = [](GLenum mode, GLint first, GLsizei count) {
    const float* v = &SQuickSprite.mVerts[first][0];
    capturedCorners.insert(capturedCorners.end(), v, v + 4 * count);
    const byte* c = &SQuickSprite.mColors[first][0];
    capturedColours.insert(capturedColours.end(), c, c + 4 * count);
    realDrawArrays(mode, first, count);
  };
  DrawSpritesAt(sceneTime += 16);
  qgl.DrawArrays = realDrawArrays;
}

void BM_EngineSprites(benchmark::State& state) {
  LoadFloorBatch();
  for (auto _ : state) {
    DrawSpritesAt(sceneTime += 16);
    qgl.Finish();
  }
  state.counters["sprites"] = ssState.totalsurfsprites;
}

// The floor: the engine's blades, their tips swayed each frame by a bare loop, drawn in one
// call from client arrays with the stage's picture and state, culling off as the engine has it.
void BM_DirectGLSprites(benchmark::State& state) {
  LoadFloorBatch();
  CaptureSprites();
  const int quads = static_cast<int>(capturedCorners.size() / 16);
  std::vector<float> xyz(capturedCorners.size()), st(8 * quads);
  std::vector<GLuint> indexes(6 * quads);
  for (int q = 0; q < quads; q++) {
    const float tex[8] = {1, 1, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k < 8; k++) st[8 * q + k] = tex[k];
    const GLuint order[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; k++) indexes[6 * q + k] = 4 * q + order[k];
  }
  R_BindAnimatedImage(&grassStage->bundle[0]);
  GL_State(grassStage->stateBits);
  GLint cull = 0;
  qgl.GetIntegerv(GL_CULL_FACE, &cull);
  qgl.Disable(GL_CULL_FACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 16, xyz.data());
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, capturedColours.data());
  glTexCoordPointer(2, GL_FLOAT, 0, st.data());
  float time = 0;
  for (auto _ : state) {
    time += 16;
    for (int q = 0; q < quads; q++) {
      const float* from = &capturedCorners[16 * q];
      float* to = &xyz[16 * q];
      for (int k = 0; k < 16; k++) to[k] = from[k];
      const float angle = (from[0] + from[1]) * 0.02f + time * 0.0015f;
      const float height = from[6] - from[2];
      const float dx = height * 0.03f * std::cos(angle), dy = height * 0.03f * std::sin(angle);
      for (int corner : {1, 2}) {
        to[4 * corner] += dx;
        to[4 * corner + 1] += dy;
      }
    }
    glDrawElements(GL_TRIANGLES, 6 * quads, GL_UNSIGNED_INT, indexes.data());
    qgl.Finish();
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  if (cull) qgl.Enable(GL_CULL_FACE);
  state.counters["sprites"] = quads;
}

BENCHMARK(BM_FrameWithSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWithoutSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineSprites)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGLSprites)->Unit(benchmark::kMillisecond);

// The software GL driver takes and frees a vertex buffer of some 100 KB for each draw. The
// program's loading frees blocks larger than that, after which the C library keeps such
// buffers in its heap; this process loads little, and would hand each one back to the system
// and fault it in again at the next draw (the direct peer's one large draw would change that
// halfway through the run). One large block freed up front puts it where the program is.
void LikeTheProgramsHeap() {
  void* block = std::malloc(8 << 20);
  static_cast<volatile char*>(block)[0] = 1;
  std::free(block);
}

}  // namespace

int main(int argc, char** argv) {
  LikeTheProgramsHeap();
  re = StartBenchRenderer({{"bench.shader", kGrassShader}});
  LoadGrassRoom();
  int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_FrameWithSprites", "BM_FrameWithoutSprites")) {
      printf("%d sprites: frame time with/without ratio: %.2f\n", spritesDrawn, r);
    }
    if (const double r = t.Ratio("BM_EngineSprites", "BM_DirectGLSprites")) {
      printf("engine sprites / direct GL sprites time ratio: %.2f (goal at most 1.2)\n", r);
    }
  });
  re->Shutdown(qtrue, qfalse);
  return status;
}
