// 100 textures of 512x512 made with their mip chains through R_CreateImage on the real window
// (Mesa under Xvfb), against the same levels, computed beforehand, handed straight to GL.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/bench_ratio.h"
#include "bench/bench_renderer.h"
#include "support/image_builder.h"

namespace {

constexpr int kTextures = 100;
constexpr int kSize = 512;

const std::string& Picture() {
  static const std::string pic = [] {
    std::string p = PatternRGBA(kSize, kSize, 11);
    for (size_t i = 3; i < p.size(); i += 4) p[i] = '\xff';  // opaque: three components
    return p;
  }();
  return pic;
}

void BM_EngineUpload(benchmark::State& state) {
  std::vector<byte> scratch(Picture().size());
  for (auto _ : state) {
    std::vector<image_t*> made;
    for (int i = 0; i < kTextures; i++) {
      std::memcpy(scratch.data(), Picture().data(), scratch.size());
      made.push_back(R_CreateImage(va("bench/upload%d", i), scratch.data(), kSize, kSize, GL_RGBA,
                                   qtrue, qfalse, qfalse, GL_REPEAT));
    }
    qgl.Finish();
    state.PauseTiming();
    for (image_t* image : made) R_Images_DeleteImage(image);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTextures);
}

void BM_DirectGL(benchmark::State& state) {
  // The chain as the engine's box filter leaves it, so GL gets the same bytes.
  std::vector<std::vector<byte>> levels;
  std::vector<byte> level(Picture().begin(), Picture().end());
  for (int w = kSize;; w /= 2) {
    levels.push_back(std::vector<byte>(level.begin(), level.begin() + static_cast<size_t>(w) * w * 4));
    if (w == 1) break;
    R_MipMap(level.data(), w, w);
  }
  std::vector<GLuint> names(kTextures);
  for (auto _ : state) {
    glGenTextures(kTextures, names.data());
    for (GLuint name : names) {
      glBindTexture(GL_TEXTURE_2D, name);
      for (size_t l = 0, w = kSize; l < levels.size(); l++, w /= 2) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(l), 3, static_cast<GLsizei>(w),
                     static_cast<GLsizei>(w), 0, GL_RGBA, GL_UNSIGNED_BYTE, levels[l].data());
      }
    }
    glFinish();
    state.PauseTiming();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(kTextures, names.data());
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kTextures);
}

BENCHMARK(BM_EngineUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGL)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  StartBenchRenderer();
  // Full size, uncompressed: what the pixel tests upload, and what GL is given below.
  r_picmip->integer = 0;
  glConfig.textureCompression = TC_NONE;
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_DirectGL", "BM_EngineUpload")) {
      printf("engine/direct upload throughput ratio: %.2f (goal at least 0.5)\n", r);
    }
  });
}
