// Decoding a 512x256 RoQ film of 300 frames with sound: our decoder from memory against
// ffmpeg's single-threaded decoder on the same file, in frames per second.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "bench_ratio.h"
#include "client/cl_roq.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"

namespace {

// Both benchmarks share one test film, which TheFilm encodes if it is missing and then loads into
// memory. BM_RoqDecode plays it through the film reader from that memory until the status leaves
// FILM_PLAYING, counting finished frames. BM_FfmpegDecode starts a child process per iteration on
// the file itself, so its time also covers process start and file reading. Both report frames per
// second over wall time.
constexpr int kFrames = 300;

// Gives the decoder somewhere to deliver sound without playing it. The total counts single values,
// so 100 samples in 2 channels add 200.
struct NullSink : roqSoundSink_t {
  int64_t samples = 0;
  void Resync() override {}
  void Samples(const int16_t*, int count, int channels) override { samples += count * channels; }
};

// The film is encoded by ffmpeg once (it takes a while) and kept beside the program.
struct Film {
  std::string path;
  std::string bytes;
};

// The work runs once, on the first call. If encoding fails, the result has a path but no bytes,
// and callers must test for that.
const Film& TheFilm() {
  static const Film film = [] {
    Film f;
    char exe[PATH_MAX] = {};
    // readlink writes no terminator, so one byte is held back from the zeroed buffer. If the call
    // fails, the working directory is used.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    const std::filesystem::path dir = n > 0 ? std::filesystem::path(exe).parent_path() : ".";
    f.path = (dir / "roq_512x256_300.roq").string();
    if (!std::filesystem::exists(f.path)) {
      std::fprintf(stderr, "encoding %s with ffmpeg...\n", f.path.c_str());
      // Encoding goes to a temporary name that is renamed only on success. An interrupted run
      // therefore leaves nothing under the final name, which the existence test would take for a
      // whole film.
      const std::string tmp = f.path + ".part";
      // The 300 frames at 30 per second fill exactly the 10 seconds given as the time limit. The
      // output format is named because the .part ending does not reveal it.
      const std::string cmd =
          "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=512x256:rate=30 -f lavfi "
          "-i sine=frequency=440:sample_rate=22050 -frames:v " + std::to_string(kFrames) +
          " -t 10 -ac 2 -c:v roqvideo -c:a roq_dpcm -f roq '" + tmp + "' && mv '" + tmp + "' '" + f.path + "'";
      if (std::system(cmd.c_str()) != 0) return f;
    }
    std::ifstream in(f.path, std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return f;
  }();
  return film;
}

void BM_RoqDecode(benchmark::State& state) {
  // Engine setup must happen once per process, though the library may call this function
  // repeatedly.
  static const bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    return true;
  }();
  (void)started;
  const Film& f = TheFilm();
  if (f.bytes.empty()) {
    state.SkipWithError("no film: ffmpeg could not encode it (is it installed?)");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    roqMemorySource_t source(f.bytes.data(), static_cast<int64_t>(f.bytes.size()));
    NullSink sink;
    roqFilm_t film;
    film.source = &source;
    film.sound = &sink;
    film.maxTextureSize = 2048;
    RoQ_PrepareDecoder();
    RoQ_ReadStart(&film);
    RoQ_init(&film);
    film.status = FILM_PLAYING;
    // A call need not finish a frame, so frames are counted by the dirty flag, which is cleared
    // here to keep one frame from counting twice.
    while (film.status == FILM_PLAYING) {
      RoQInterrupt(&film);
      if (film.dirty) {
        benchmark::DoNotOptimize(film.frame[0]);
        film.dirty = 0;
        frames++;
      }
    }
  }
  // Guards the result against a decoder that stops early: 4 iterations must yield exactly 1,200
  // frames.
  if (frames != state.iterations() * kFrames) state.SkipWithError("the film did not decode whole");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RoqDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegDecode(benchmark::State& state) {
  const Film& f = TheFilm();
  if (f.bytes.empty()) {
    state.SkipWithError("no film: ffmpeg could not encode it (is it installed?)");
    return;
  }
  const std::string cmd = "ffmpeg -nostdin -loglevel quiet -threads 1 -i '" + f.path + "' -f null - 2>/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      return;
    }
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kFrames), benchmark::Counter::kIsRate);
}
// Wall time: the work happens in a child process.
BENCHMARK(BM_FfmpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    // ffmpeg's time is on top here, so larger is better for the engine. A ratio of zero prints
    // nothing.
    if (const double r = t.Ratio("BM_FfmpegDecode", "BM_RoqDecode"))
      std::printf("ratio ffmpeg -threads 1 / RoQInterrupt decoding %d frames: %.2f (above 1 means the engine is faster)\n",
                  kFrames, r);
  });
}
