// The demo level's frame rate: the real program on the demo's base, in an 800 x 600 window on
// the benchmark's display (Mesa's software renderer under Xvfb), timed from outside over the
// frames it reports once the level has settled.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_demo_base.h"
#include "bench/bench_ratio.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::string glRenderer = "an unknown renderer";

// The frame number of the first (or last) frame report "fr:N" at or after the offset; -1 if none.
long FrameNumber(const std::string& out, size_t from, bool last) {
  const size_t at = last ? out.rfind("fr:") : out.find("fr:", from);
  if (at == std::string::npos || at < from) return -1;
  return std::strtol(out.c_str() + at + 3, nullptr, 10);
}

// One run of the program: the level loads, 100 frames let it settle, then the frames of the
// next 200 report themselves (com_speeds) and the time between the first and the last report
// is taken. Each run starts from an empty home, so no setting carries over.
void BM_DemoLevelFrame(benchmark::State& state) {
  for (auto _ : state) {
    const std::string& root = DemoRoot();
    std::error_code ec;
    fs::remove_all(root + "/home", ec);
    fs::create_directories(root + "/home", ec);
    RunningProgram program({HALVEX_PROGRAM, "+set", "fs_basepath", root, "+set", "fs_homepath", root + "/home",
                            "+set", "developer", "0", "+set", "r_mode", "4", "+map", "demo", "+wait", "200",
                            "+set", "com_speeds", "1", "+wait", "400", "+set", "com_speeds", "0", "+echo",
                            "demo level frames done", "+quit"});
    if (!program.WaitForOutput("fr:", 300)) {
      state.SkipWithError("the demo level reported no frames");
      return;
    }
    const auto first = std::chrono::steady_clock::now();
    const size_t firstAt = program.Output().find("fr:");
    program.WaitForOutput("\n", 10, firstAt);
    const long firstFrame = FrameNumber(program.Output(), firstAt, false);
    if (!program.WaitForOutput("demo level frames done", 300, firstAt)) {
      state.SkipWithError("the demo level did not finish its frames");
      return;
    }
    const auto last = std::chrono::steady_clock::now();
    const long lastFrame = FrameNumber(program.Output(), firstAt, true);
    const size_t renderer = program.Output().find("GL_RENDERER: ");
    if (renderer != std::string::npos) {
      glRenderer = program.Output().substr(renderer + 13, program.Output().find('\n', renderer) - renderer - 13);
    }
    program.Finish(60);
    if (lastFrame <= firstFrame) {
      state.SkipWithError("the frame reports did not count up");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(last - first).count() /
                           static_cast<double>(lastFrame - firstFrame));
  }
}

BENCHMARK(BM_DemoLevelFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double frame = t.Seconds("BM_DemoLevelFrame")) {
      std::printf("demo level at 800x600 on %s: %.1f frames per second (goal at least 30)\n", glRenderer.c_str(),
                  1 / frame);
    }
  });
  RemoveDemoRoot();
  return status;
}
