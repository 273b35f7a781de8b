// File-system speed: whole-file reads of every entry of a generated archive against the
// "unzip -p" tool on the same archive and against zlib inflating the same entries straight
// from the file, and start-up over 100 archives.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <unzip.h>
#include <zip.h>
#include <zlib.h>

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

// Where an entry's deflated bytes lie in the archive, and what they must inflate to.
struct Stream {
  long long offset;
  // The size and the CRC describe the inflated data, while packed counts the bytes to read at
  // offset.
  unsigned long packed, size, crc;
};

// totalBytes counts uncompressed data, so the three readers report their throughput on the same
// scale.
struct Fixture {
  std::string root;
  std::string archive;
  std::vector<std::string> names;
  std::vector<Stream> streams;
  long long totalBytes = 0;
};

// The entries' data positions, read once through minizip so that the peer below does nothing
// but read and inflate.
std::vector<Stream> FindStreams(const std::string& archive) {
  std::vector<Stream> out;
  unzFile uf = unzOpen(archive.c_str());
  if (!uf) abort();
  for (int err = unzGoToFirstFile(uf); err == UNZ_OK; err = unzGoToNextFile(uf)) {
    unz_file_info64 info;
    // The peer hands these bytes straight to inflate, so an entry stored by another method cannot
    // be used. The entry must also be open before its data position can be asked for.
    if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.compression_method != Z_DEFLATED || unzOpenCurrentFile(uf) != UNZ_OK)
      abort();
    out.push_back({static_cast<long long>(unzGetCurrentFileZStreamPos64(uf)),
                   static_cast<unsigned long>(info.compressed_size),
                   static_cast<unsigned long>(info.uncompressed_size), info.crc});
    unzCloseCurrentFile(uf);
  }
  unzClose(uf);
  return out;
}

// Repeatable text that compresses well: the same n and seed give the same bytes, and seed 0 starts
// with "entry 654 item;". The last piece may run past n and is cut off. A piece has at most 17
// characters and is added at size n - 1 or less, so n + 16 is enough to reserve.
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
  // Writes the central directory, without which the archive cannot be opened; FindStreams must
  // therefore come after this.
  zipClose(zf, nullptr);
}

// The first call writes the archives and starts the engine's core, but not the file system: each
// benchmark picks its own base and starts it there.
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
    // Sizes run from 200 to 3199 bytes: i = 100 gives 200 + 3700 % 3000 = 900. These many small
    // entries weigh the cost per file, while the 20 of 1 MiB below weigh inflating.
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
    f.streams = FindStreams(f.archive);

    for (int a = 0; a < 100; a++) {
      std::vector<std::pair<std::string, std::string>> pak;
      for (int i = 0; i < 50; i++)
        pak.emplace_back("dir" + std::to_string(a) + "/f" + std::to_string(i) + ".txt", Text(64, i));
      // One copy serves the whole set, which makes 100 x 50 + 1 = 5,001 entries to index at
      // start-up.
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

// An earlier benchmark may have left the file system running on another base, so it is shut down
// first. The base path has to be set before the start that reads it.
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
    // One iteration reads all 2,021 entries, so the reported time is for the whole archive.
    for (const std::string& name : f.names) {
      void* buf;
      if (FS_ReadFile(name.c_str(), &buf) < 0) {
        state.SkipWithError("entry not found");
        return;
      }
      benchmark::DoNotOptimize(buf);
      // Freed within the timing, as the zlib peer also allocates and frees a buffer for each
      // entry.
      FS_FreeFile(buf);
    }
  }
  state.SetBytesProcessed(state.iterations() * f.totalBytes);
}
BENCHMARK(BM_ReadFileEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipToolEveryEntry(benchmark::State& state) {
  Fixture& f = Setup();
  // Output is thrown away, so no terminal or disk slows the tool. The measured time includes
  // starting the shell and the process.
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

// The floor for a whole-file read: each entry's deflated bytes read with one pread, inflated in
// one call into a buffer of its size and checked against its CRC, as a reader must.
void BM_ZlibEveryEntry(benchmark::State& state) {
  Fixture& f = Setup();
  const int fd = open(f.archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the archive");
    return;
  }
  z_stream zs{};
  // Negative window bits select raw deflate, the form used inside zip archives, with no zlib
  // header or trailer. The state is set up once and merely reset for each entry, which saves its
  // allocation.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) abort();
  std::vector<unsigned char> packed;
  for (auto _ : state) {
    for (const Stream& s : f.streams) {
      // Shrinking a vector keeps its capacity, so after the largest entry has been read this
      // allocates no more.
      packed.resize(s.packed);
      if (pread(fd, packed.data(), s.packed, s.offset) != static_cast<ssize_t>(s.packed)) {
        state.SkipWithError("short read");
        break;
      }
      // The extra byte holds the terminating zero written after the checks; avail_out leaves it
      // out, so inflate cannot reach it.
      unsigned char* out = static_cast<unsigned char*>(malloc(s.size + 1));
      inflateReset(&zs);
      zs.next_in = packed.data();
      zs.avail_in = static_cast<uInt>(s.packed);
      zs.next_out = out;
      zs.avail_out = static_cast<uInt>(s.size);
      // All the input and room for all the output are there, so a sound entry ends in this one
      // call; a result other than Z_STREAM_END is an error.
      const int r = inflate(&zs, Z_FINISH);
      if (r != Z_STREAM_END || zs.total_out != s.size ||
          crc32(0, out, static_cast<uInt>(s.size)) != s.crc) {
        state.SkipWithError("entry did not inflate to its size and CRC");
        free(out);
        break;
      }
      out[s.size] = 0;
      benchmark::DoNotOptimize(out);
      free(out);
    }
  }
  inflateEnd(&zs);
  close(fd);
  state.SetBytesProcessed(state.iterations() * f.totalBytes);
}
BENCHMARK(BM_ZlibEveryEntry)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitFilesystem100Archives(benchmark::State& state) {
  Fixture& f = Setup();
  Cvar_Set("fs_basepath", (f.root + "/init").c_str());
  for (auto _ : state) {
    // Shutting down the previous round's file system and draining its output are kept off the
    // clock, which leaves the start alone to be timed.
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
    // The two ratios read in opposite directions. Here the engine is below the line, so 200 ms
    // against 80 ms gives 2.50 and higher is better; in the next it is on top, so lower is better.
    if (const double r = t.Ratio("BM_UnzipToolEveryEntry", "BM_ReadFileEveryEntry"))
      printf("ratio unzip -p / FS_ReadFile: %.2f (above 1 means the engine is faster; goal at least 2)\n", r);
    if (const double r = t.Ratio("BM_ReadFileEveryEntry", "BM_ZlibEveryEntry"))
      printf("ratio FS_ReadFile / zlib inflate: %.2f (time; goal at most 1.3)\n", r);
  });
  // The last benchmark leaves the file system running, so it is shut down before its directory is
  // removed. If a filter ran no benchmark, Setup builds the fixture here just to have it deleted.
  if (FS_Initialized()) FS_Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Setup().root, ec);
  return rc;
}
