// Start-up of the real program on the demo's base, timed from outside: to the main menu's
// first frame and to the demo level's first frame, each printed beside its goal, with the
// whole run (the quit after that frame included) beside it. Runs under a display (make
// bench's Xvfb and Mesa), as the program itself needs one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"

#include "bench/bench_demo_base.h"
#include "bench/bench_ratio.h"

namespace {

// The whole runs' seconds and count per benchmark, over every repetition.
std::map<std::string, std::pair<double, int>> gWholeRuns;

// Each command-line command runs in the first of the frame's two command-buffer passes unless
// a wait holds it. "wait 2 quit" lets the first frame (renderer, menus, the main menu drawn)
// complete and quits at the start of the second; after "map demo" the client becomes active
// and draws the level in the fourth frame, and "wait 8 quit" quits at the start of the fifth.
// The first frame is over when the quit's first line arrives; the whole run ends at the exit.
void RunToFirstFrame(benchmark::State& state, const char* name,
                     const std::vector<std::string>& commands) {
  const std::string& root = DemoRoot();
  std::vector<std::string> args = {HALVEX_PROGRAM, "+set", "fs_basepath", root,
                                   "+set", "fs_homepath", root + "/home"};
  args.insert(args.end(), commands.begin(), commands.end());
  auto& whole = gWholeRuns[name];
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    RunningProgram program(args);
    const bool quitting = program.WaitForOutput("----- CL_Shutdown -----", 120);
    const auto firstFrame = std::chrono::steady_clock::now();
    const RunResult r = program.Finish(120);
    const auto end = std::chrono::steady_clock::now();
    if (!quitting || r.status != 0) {
      state.SkipWithError(("the program failed:\n" + r.out).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
    whole.first += std::chrono::duration<double>(end - start).count();
    whole.second++;
  }
}

void BM_StartToMainMenu(benchmark::State& state) {
  RunToFirstFrame(state, "BM_StartToMainMenu", {"+wait", "2", "+quit"});
}
void BM_StartIntoDemoLevel(benchmark::State& state) {
  RunToFirstFrame(state, "BM_StartIntoDemoLevel", {"+map", "demo", "+wait", "8", "+quit"});
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartIntoDemoLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  const int rc = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    struct Figure {
      const char* bench;
      const char* what;
      double goalSeconds;
    } figures[] = {{"BM_StartToMainMenu", "start-up to the main menu's first frame", 0.25},
                   {"BM_StartIntoDemoLevel", "start-up into the demo level's first frame", 0.5}};
    for (const Figure& f : figures) {
      if (const double seconds = t.Seconds(f.bench)) {
        const auto& whole = gWholeRuns[f.bench];
        printf("%s / goal time ratio: %.2f (%.0f ms, whole run %.0f ms; goal at most 1, %.0f ms "
               "on an idle machine)\n",
               f.what, seconds / f.goalSeconds, seconds * 1000,
               whole.second ? whole.first * 1000 / whole.second : 0.0, f.goalSeconds * 1000);
      }
    }
  });
  RemoveDemoRoot();
  return rc;
}
