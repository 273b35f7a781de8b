// Benchmark programs that print ratios between measurements taken in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

// Keeps each run's time, keyed by the benchmark's name without suffixes such as "/real_time".
// With repetitions the mean stands for the benchmark; the other aggregates are not times.
class BenchTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
      const std::string name = r.run_name.str();
      // In seconds, so benchmarks printed in different units still compare.
      times_[name.substr(0, name.find('/'))] =
          r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The time of one benchmark in seconds; 0 when it did not run.
  double Seconds(const char* a) const {
    const auto it = times_.find(a);
    return it == times_.end() ? 0 : it->second;
  }
  // Time of a over time of b; 0 when either did not run.
  double Ratio(const char* a, const char* b) const {
    const auto ta = times_.find(a), tb = times_.find(b);
    if (ta == times_.end() || tb == times_.end() || tb->second <= 0) return 0;
    return ta->second / tb->second;
  }

 private:
  std::map<std::string, double> times_;
};

// Runs every registered benchmark, then hands their times to report for the ratio lines.
inline int RunBenchmarksWithRatios(int argc, char** argv,
                                   const std::function<void(const BenchTimes&)>& report) {
  benchmark::Initialize(&argc, argv);
  BenchTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  report(times);
  benchmark::Shutdown();
  return 0;
}
