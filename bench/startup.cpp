// Start-up of the real program on the demo's base, timed from outside: to the main menu's
// first frame and to the demo level's first frame, each printed beside its goal, with the
// menu's whole run (the quit after that frame included) beside it. Runs under a display
// (make bench's Xvfb and Mesa), as the program itself needs one.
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

// Runs the program with the commands until the marker arrives in its output; with a quit
// among the commands the whole run to its exit is kept too, otherwise the program is ended.
void RunToFirstFrame(benchmark::State& state, const char* name,
                     const std::vector<std::string>& commands, const char* marker) {
  const std::string& root = DemoRoot();
  std::vector<std::string> args = {HALVEX_PROGRAM, "+set", "fs_basepath", root,
                                   "+set", "fs_homepath", root + "/home"};
  args.insert(args.end(), commands.begin(), commands.end());
  auto& whole = gWholeRuns[name];
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    RunningProgram program(args);
    const bool reached = program.WaitForOutput(marker, 120);
    const auto firstFrame = std::chrono::steady_clock::now();
    const bool quits = commands.back() == "+quit";
    const RunResult r = quits ? program.Finish(120) : RunResult{0, program.Output()};
    const auto end = std::chrono::steady_clock::now();
    if (!reached || r.status != 0) {
      state.SkipWithError(("the program failed:\n" + r.out).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(firstFrame - start).count());
    if (quits) {
      whole.first += std::chrono::duration<double>(end - start).count();
      whole.second++;
    }
  }
}

// Each command-line command runs in the first of the frame's two command-buffer passes unless
// a wait holds it: "wait 2 quit" lets the first frame (renderer, menus, the main menu drawn)
// complete and quits at the start of the second, whose first line marks the frame's end.
void BM_StartToMainMenu(benchmark::State& state) {
  RunToFirstFrame(state, "BM_StartToMainMenu", {"+wait", "2", "+quit"}, "----- CL_Shutdown -----");
}
// The level is drawn from the frame in which the client turns active, which takes as many
// frames as the server's first snapshots take time: a variable that runs "clientinfo" at
// every command-buffer pass shows the state, and the first "state: 7" comes right after the
// first frame in the level.
void BM_StartIntoDemoLevel(benchmark::State& state) {
  RunToFirstFrame(state, "BM_StartIntoDemoLevel",
                  {"+map", "demo", "+set", "bench_state", "clientinfo; wait 1; vstr bench_state",
                   "+vstr", "bench_state"},
                  "state: 7");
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
        const std::string wholeRun =
            whole.second ? ", whole run " + std::to_string(static_cast<int>(
                                                whole.first * 1000 / whole.second + 0.5)) + " ms"
                         : "";
        printf("%s / goal time ratio: %.2f (%.0f ms%s; goal at most 1, %.0f ms on an idle "
               "machine)\n",
               f.what, seconds / f.goalSeconds, seconds * 1000, wholeRun.c_str(),
               f.goalSeconds * 1000);
      }
    }
  });
  RemoveDemoRoot();
  return rc;
}
