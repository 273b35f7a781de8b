// Shader scripts: 2,000 generated shaders in 20 files, every block compressed and parsed by
// name, and the same files loaded, indexed and every shader registered through the registry,
// against the bare tokenizer over the same text; and the shade calculations of one stage over
// 1,000-vertex batches, against plain copies of the same arrays.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_ratio.h"
#include "renderer/backend/tb_shade.h"
#include "renderer/tr_noise.h"
#include "renderer/tr_shader.h"
#include "support/fake_refimport.h"
#include "support/shader_builder.h"

namespace {

// Two kinds of work are timed, each against a floor that handles similar data with as little
// effort as possible. The parse and tokenizer benchmarks share script text that ShaderFiles
// compresses once. The registry benchmark generates its own uncompressed files and rebuilds the
// renderer globals in every iteration with the clock paused. The batch benchmarks work on the
// global tess, which FillBatch must fill before their loops start.
constexpr int kFiles = 20;
constexpr int kShadersPerFile = 100;

const std::vector<std::string>& ShaderFiles() {
  static std::vector<std::string> files = [] {
    std::vector<std::string> out;
    for (int f = 0; f < kFiles; f++) {
      // The second argument is the number of the file's first shader, so file 3 holds shaders 300
      // to 399 and no name occurs twice.
      std::string text = GeneratedShaderScript("textures/bench", f * kShadersPerFile, kShadersPerFile);
      COM_Compress(text.data());
      // Compression shortens the text in place but leaves the string's size as it was. Copying
      // through c_str() stops at the new terminator, so size() later counts only bytes that are
      // really parsed.
      out.push_back(text.c_str());
    }
    return out;
  }();
  return files;
}

// Prepares the global services and tables that parsing and shading rely on. It must run before
// either, and again whenever tr has been wiped.
void SetUpRenderer() {
  UseFakeShaderServices();
  R_BuildWaveTables();
  R_NoiseInit();
  tr.identityLight = 1;
}

void BM_ParseShaderSet(benchmark::State& state) {
  SetUpRenderer();
  static const int lightmaps[4] = {-4, -4, -4, -4};
  static const byte styles[4] = {0, 255, 255, 255};
  int64_t shaders = 0, bytes = 0;
  for (auto _ : state) {
    for (const std::string& text : ShaderFiles()) {
      const char* p = text.c_str();
      COM_BeginParseSession();
      for (;;) {
        const char* name = COM_ParseExt(&p, qtrue);
        // An empty token means the end of the file's text.
        if (!name[0]) break;
        R_ClearWorkingShader(name, lightmaps, styles);
        // Parsing runs on a copy of the cursor, so p still stands before the block afterwards and
        // SkipBracedSection can step over it. Each block is thus scanned twice, and both scans are
        // timed.
        const char* body = p;
        ParseShader(&body);
        if (shader.defaulted) {
          state.SkipWithError("a generated shader was defaulted");
          // The early return has to close the parse session opened for this file.
          COM_EndParseSession();
          return;
        }
        shaders++;
        SkipBracedSection(&p);
      }
      COM_EndParseSession();
      bytes += static_cast<int64_t>(text.size());
    }
    // Releases what the pass allocated through the fake services, so memory does not pile up over
    // the iterations. The release is part of the measured time.
    fakeri::FreeAll();
  }
  // Divides the total back to one pass, which gives 20 * 100 = 2,000.
  state.counters["shaders"] = static_cast<double>(shaders / static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ParseShaderSet)->Unit(benchmark::kMillisecond);

// The registry's whole way: the files read and joined, the index built, and every shader
// found by name, parsed on demand, finished and made permanent.
void BM_IndexAndRegisterShaderSet(benchmark::State& state) {
  int64_t registered = 0;
  for (auto _ : state) {
    // Generating the scripts and resetting the globals is not what is measured, so the clock
    // stands still until the registry starts.
    state.PauseTiming();
    SetUpRenderer();
    tr.numShaders = 0;
    for (int f = 0; f < kFiles; f++) {
      fakeri::Files()["shaders/bench" + std::to_string(f) + ".shader"] =
          GeneratedShaderScript("textures/bench", f * kShadersPerFile, kShadersPerFile);
    }
    state.ResumeTiming();
    R_InitShaders();
    char name[MAX_QPATH];
    // Walks the same numbers the generator used, 0 to 1999, so the lookups cover all 20 files.
    for (int n = 0; n < kFiles * kShadersPerFile; n++) {
      Com_sprintf(name, sizeof(name), "textures/bench/%d", n);
      if (R_FindShader(name, lightmaps2d, stylesDefault, qtrue)->defaulted) {
        state.SkipWithError("a generated shader was defaulted");
        return;
      }
    }
    // The count must be read before tr is wiped below. Wiping it also clears what SetUpRenderer
    // stored there, which is why each iteration begins with that call.
    registered += tr.numShaders;
    state.PauseTiming();
    ShaderEntryPtrs_Clear();
    fakeri::Reset();
    tr = trGlobals_t{};
    state.ResumeTiming();
  }
  state.counters["shaders"] = static_cast<double>(registered / static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IndexAndRegisterShaderSet)->Unit(benchmark::kMillisecond);

void BM_TokenizeShaderSet(benchmark::State& state) {
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& text : ShaderFiles()) {
      COM_BeginParseSession();
      // The tokenizer sets the cursor to null once the text is used up, and that ends the loop. No
      // token is looked at.
      const char* p = text.c_str();
      while (p) benchmark::DoNotOptimize(COM_ParseExt(&p, 1));
      COM_EndParseSession();
      bytes += static_cast<int64_t>(text.size());
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_TokenizeShaderSet)->Unit(benchmark::kMillisecond);

// A full batch of a stage with a wave colour, a wave alpha and three texture modifiers.
void FillBatch(shaderStage_t* stage, texModInfo_t* mods) {
  tess = shaderCommands_t{};
  tess.numVertexes = SHADER_MAX_VERTEXES - 1;
  for (int v = 0; v < tess.numVertexes; v++) {
    tess.xyz[v][0] = static_cast<float>(v % 37);
    tess.xyz[v][1] = static_cast<float>(v / 37);
    tess.normal[v][2] = 1;
    tess.texCoords[v][0][0] = static_cast<float>(v % 37) / 37;
    tess.texCoords[v][0][1] = static_cast<float>(v / 37) / 27;
  }
  *stage = shaderStage_t{};
  stage->rgbGen = CGEN_WAVEFORM;
  // A base and an amplitude of 0.5 keep the wave between 0 and 1, so the colour is not clamped for
  // part of its cycle.
  stage->rgbWave = {GF_SIN, 0.5f, 0.5f, 0, 1};
  stage->alphaGen = AGEN_WAVEFORM;
  stage->alphaWave = {GF_TRIANGLE, 0.5f, 0.5f, 0, 2};
  stage->bundle[0].tcGen = TCGEN_TEXTURE;
  mods[0] = texModInfo_t{};
  mods[0].type = TMOD_TURBULENT;
  mods[0].wave = {GF_NONE, 0, 0.1f, 0, 0.5f};
  mods[1] = texModInfo_t{};
  mods[1].type = TMOD_ROTATE;
  mods[1].translate[0] = 30;
  mods[2] = texModInfo_t{};
  mods[2].type = TMOD_SCROLL;
  mods[2].translate[0] = 0.1f;
  stage->bundle[0].texMods = mods;
  stage->bundle[0].numTexMods = 3;
  // Marks the second bundle as having no coordinates, so only the first one is computed.
  stage->bundle[1].tcGen = TCGEN_BAD;
}

void BM_ShadeBatch(benchmark::State& state) {
  SetUpRenderer();
  shaderStage_t stage;
  texModInfo_t mods[TR_MAX_TEXMODS];
  FillBatch(&stage, mods);
  float t = 0;
  for (auto _ : state) {
    // Both forms of the time are set from t, in seconds and in milliseconds. It moves on by 16 ms
    // per batch, so the waves and modifiers get new input each time.
    backEnd.refdef.floatTime = t;
    backEnd.refdef.time = static_cast<int>(t * 1000);
    t += 0.016f;
    RB_ComputeColors(&stage);
    RB_ComputeTexCoords(&stage);
    benchmark::DoNotOptimize(tess.stageColors[0][0]);
    benchmark::DoNotOptimize(tess.stageTexCoords[0][0][0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tess.numVertexes);
}
BENCHMARK(BM_ShadeBatch);

// The same arrays written by plain copies: what a batch costs with no calculation at all.
void BM_CopyBatch(benchmark::State& state) {
  shaderStage_t stage;
  texModInfo_t mods[TR_MAX_TEXMODS];
  FillBatch(&stage, mods);
  for (auto _ : state) {
    std::memcpy(tess.stageColors, tess.vertexColors, static_cast<size_t>(tess.numVertexes) * 4);
    // The source keeps its coordinate sets together per vertex while the target has one array per
    // bundle, so a single block copy cannot do this.
    for (int v = 0; v < tess.numVertexes; v++) {
      tess.stageTexCoords[0][v][0] = tess.texCoords[v][0][0];
      tess.stageTexCoords[0][v][1] = tess.texCoords[v][0][1];
    }
    benchmark::DoNotOptimize(tess.stageColors[0][0]);
    benchmark::DoNotOptimize(tess.stageTexCoords[0][0][0]);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * tess.numVertexes);
}
BENCHMARK(BM_CopyBatch);

}  // namespace

int main(int argc, char** argv) {
  // Each quotient pairs benchmarks registered with the same unit. The closer it is to 1, the less
  // the work costs beyond its floor.
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    std::printf("shader set parse / bare tokenizer: %.2f\n", t.Ratio("BM_ParseShaderSet", "BM_TokenizeShaderSet"));
    std::printf("shader set indexed and registered / bare tokenizer: %.2f\n",
                t.Ratio("BM_IndexAndRegisterShaderSet", "BM_TokenizeShaderSet"));
    std::printf("shaded batch / copied batch: %.2f\n", t.Ratio("BM_ShadeBatch", "BM_CopyBatch"));
  });
}
