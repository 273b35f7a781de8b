// File-system speed: whole-file reads of every entry of a generated archive against the
// "unzip -p" tool on the same archive, and start-up over 100 archives.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"

#include "bench/bench_ratio.h"

namespace {

struct Fixture {
  std::string root;
  std::string archive;
  std::vector<std::string> names;
  long long totalBytes = 0;
};

std::string Text(size_t n, unsigned seed) {
  std::string s;
  s.reserve(n + 16);
  unsigned x = seed * 2654435761u + 1;
  while (s.size() < n) {
    x = x * 1103515245u + 12345u;
    s += "entry " + std::to_string((x >> 8) % 5000) + (x & 1 ? " value\n" : " item;");
  }
  s.resize(n);
  return s;
}

void AddEntries(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) abort();
  for (const auto& [name, data] : files) {
    zip_fileinfo zi{};
    zipOpenNewFileInZip(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                        Z_DEFAULT_COMPRESSION);
    zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size()));
    zipCloseFileInZip(zf);
  }
  zipClose(zf, nullptr);
}

Fixture& Setup() {
  static Fixture fx = [] {
    Fixture f;
    char templ[] = "/tmp/halvex-bench-fs-XXXXXX";
    if (!mkdtemp(templ)) abort();
    f.root = templ;
    std::filesystem::create_directories(f.root + "/read/base");
    std::filesystem::create_directories(f.root + "/init/base");
    std::filesystem::create_directories(f.root + "/home");

    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 2000; i++)
      files.emplace_back("small/s" + std::to_string(i) + ".txt", Text(200 + (i * 37) % 3000, i));
    for (int i = 0; i < 20; i++)
      files.emplace_back("large/l" + std::to_string(i) + ".dat", Text(1 << 20, 9000 + i));
    files.emplace_back("default.cfg", "set bench 1\n");
    f.archive = f.root + "/read/base/bench.pk3";
    AddEntries(f.archive, files);
    for (const auto& [name, data] : files) {
      f.names.push_back(name);
      f.totalBytes += static_cast<long long>(data.size());
    }

    for (int a = 0; a < 100; a++) {
      std::vector<std::pair<std::string, std::string>> pak;
      for (int i = 0; i < 50; i++)
        pak.emplace_back("dir" + std::to_string(a) + "/f" + std::to_string(i) + ".txt", Text(64, i));
      if (a == 0) pak.emplace_back("default.cfg", "set bench 1\n");
      AddEntries(f.root + "/init/base/pak" + std::to_string(a) + ".pk3", pak);
    }

    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    Cbuf_Init();
    Cmd_Init();
    Cvar_Set("fs_homepath", (f.root + "/home").c_str());
    Sys_TakeCapturedOutput();
    return f;
  }();
  return fx;
}

void StartOn(const std::string& base) {
  if (FS_Initialized()) FS_Shutdown();
  Cvar_Set("fs_basepath", base.c_str());
  FS_InitFilesystem();
  Sys_TakeCapturedOutput();
}

void BM_ReadFileEveryEntry(benchmark::State& state) {
  Fixture& f = Setup();
  StartOn(f.root + "/read");
  for (auto _ : state) {
    for (const std::string& name : f.names) {
      void* buf;
      if (FS_ReadFile(name.c_str(), &buf) < 0) {
        state.SkipWithError("entry not found");
        return;
      }
      benchmark::DoNotOptimize(buf);
      FS_FreeFile(buf);
    }
  }
  state.SetBytesProcessed(state.iterations() * f.totalBytes);
}
BENCHMARK(BM_ReadFileEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipToolEveryEntry(benchmark::State& state) {
  Fixture& f = Setup();
  const std::string cmd = "unzip -p '" + f.archive + "' > /dev/null 2>&1";
  for (auto _ : state) {
    if (system(cmd.c_str()) != 0) {
      state.SkipWithError("unzip failed (is it installed?)");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * f.totalBytes);
}
// Wall time: the work happens in a child process.
BENCHMARK(BM_UnzipToolEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitFilesystem100Archives(benchmark::State& state) {
  Fixture& f = Setup();
  Cvar_Set("fs_basepath", (f.root + "/init").c_str());
  for (auto _ : state) {
    state.PauseTiming();
    if (FS_Initialized()) FS_Shutdown();
    state.ResumeTiming();
    FS_InitFilesystem();
    state.PauseTiming();
    Sys_TakeCapturedOutput();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitFilesystem100Archives)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    if (const double r = t.Ratio("BM_UnzipToolEveryEntry", "BM_ReadFileEveryEntry"))
      printf("ratio unzip -p / FS_ReadFile: %.2f (above 1 means the engine is faster)\n", r);
  });
  if (FS_Initialized()) FS_Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Setup().root, ec);
  return rc;
}
