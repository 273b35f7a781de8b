// Decoding a 60-second stereo MP3 (lame, 128 kbit/s): whole through our layer against
// `mpg123 -q -s file > /dev/null` in the same run, and the streamed decode through a
// channel's window per mixed second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "sound/snd_mp3.h"
#include "support/mp3_builder.h"

namespace {

// Times three ways of decoding one generated MP3: whole into a buffer, through the mpg123 command,
// and in mixer-sized pieces through a channel. The track is encoded once and shared, as a file for
// the command and as bytes for the engine's decoders. Start must run before the engine's decoders
// are used; the command needs only the file. All three are measured in wall time, because the
// command's work is done outside this process.
constexpr double kSeconds = 60.0;

struct Track {
  // Owns the directory with the encoded file, so it has to live as long as mpg123 may be run on
  // it.
  TempTree tree;
  std::string bytes;
};

const Track& TheTrack() {
  static Track* track = [] {
    auto* t = new Track;
    std::fprintf(stderr, "encoding a %g s track with lame...\n", kSeconds);
    t->bytes = EncodeMp3Tone(t->tree, "track.mp3", {2, kSeconds, 44100, 128, false});
    return t;
  }();
  return *track;
}

void Start() {
  // The static initialiser runs once, however often the benchmarks call Start.
  static const bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    MP3_InitCvars();
    dma.speed = 44100;
    return true;
  }();
  (void)started;
}

void BM_Mp3UnpackWhole(benchmark::State& state) {
  Start();
  const Track& t = TheTrack();
  if (t.bytes.empty()) {
    state.SkipWithError("no track: lame could not encode it (is it installed?)");
    return;
  }
  const byte* data = reinterpret_cast<const byte*>(t.bytes.data());
  const int len = static_cast<int>(t.bytes.size());
  int size = 0;
  // The size is found and the buffer allocated before the loop, so only decoding is timed.
  C_MP3_GetUnpackedSize(data, len, &size, qtrue);
  std::vector<byte> pcm(static_cast<size_t>(size));
  for (auto _ : state) {
    int got = 0;
    C_MP3_UnpackRawPCM(data, len, &got, pcm.data(), size, qtrue);
    if (got != size) state.SkipWithError("the decode differs from the estimate");
    benchmark::DoNotOptimize(pcm[static_cast<size_t>(got) / 2]);
  }
}
BENCHMARK(BM_Mp3UnpackWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Mpg123Cli(benchmark::State& state) {
  const Track& t = TheTrack();
  if (t.bytes.empty()) {
    state.SkipWithError("no track: lame could not encode it (is it installed?)");
    return;
  }
  const std::string cmd = "mpg123 -q -s '" + t.tree.Path("track.mp3") + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("mpg123 failed");
      return;
    }
  }
}
// Wall time: the work happens in a child process.
BENCHMARK(BM_Mpg123Cli)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mixer asks for 512 stereo samples at a time; the counter is mixed seconds per second.
void BM_Mp3StreamedPerSecond(benchmark::State& state) {
  Start();
  const Track& t = TheTrack();
  if (t.bytes.empty()) {
    state.SkipWithError("no track: lame could not encode it (is it installed?)");
    return;
  }
  MP3STREAM header;
  C_MP3Stream_DecodeInit(&header, reinterpret_cast<const byte*>(t.bytes.data()),
                         static_cast<int>(t.bytes.size()), 44100, 16, qtrue);
  // The channel outlives each call while header is a local, so the pointer must be set again every
  // time this function is entered.
  static mp3Channel_t ch;
  ch.pMP3StreamHeader = &header;
  short out[1024];
  int64_t samples = 0;
  for (auto _ : state) {
    MP3Stream_Rewind(&ch);
    // 1024 shorts are 512 left and right pairs, so the position s moves by 512 per request. A 60 s
    // track at 44100 Hz has about 2,646,000 pairs, or some 5,168 requests, before the call returns
    // false and ends the pass.
    for (int s = 0; MP3Stream_GetSamples(&ch, s, 1024, out, qtrue); s += 512) samples += 512;
    benchmark::DoNotOptimize(out[0]);
  }
  state.counters["mixed_s_per_s"] =
      benchmark::Counter(static_cast<double>(samples) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mp3StreamedPerSecond)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    // A ratio of zero prints nothing.
    if (const double r = t.Ratio("BM_Mpg123Cli", "BM_Mp3UnpackWhole"))
      std::printf("ratio mpg123 -q -s / C_MP3_UnpackRawPCM on %g s of stereo: %.2f (above 1 means the engine is faster)\n",
                  kSeconds, r);
  });
}
