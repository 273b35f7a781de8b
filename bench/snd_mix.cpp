// The mixer painting one second of 22,050 Hz stereo from 32 active channels, against a plain
// loop that adds the same samples and clips them into the same buffer, and against copying
// the second's output bytes (the memory-bandwidth floor).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "sound/snd_local.h"

namespace {

// TheScene fills the global s_channels and dma on its first call, and later calls reuse that
// scene. BM_Mixer paints from these globals through S_PaintChannels, while BM_ReferenceLoop reads
// the same channels and volume variables and writes the same buffer, so both call TheScene before
// their timed loops. BM_CopyOutput needs no scene and copies between two buffers of its own.
constexpr int kRate = 22050;
constexpr int kFrames = 16384;  // the output buffer at 22,050 Hz

struct Scene {
  std::vector<short> output = std::vector<short>(kFrames * 2);
  std::vector<std::vector<short>> sounds;
  sfx_t sfx[MAX_CHANNELS] = {};
};

Scene& TheScene() {
  static Scene scene = [] {
    Scene s;
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    s_volume = Cvar_Get("s_volume", "0.8", 0);
    s_volumeVoice = Cvar_Get("s_volumeVoice", "1.0", 0);
    s_testsound = Cvar_Get("s_testsound", "0", 0);
    dma.channels = 2;
    // Counts single shorts over both channels, so 16384 stereo frames make 32768.
    dma.samples = kFrames * 2;
    dma.submission_chunk = 1;
    dma.samplebits = 16;
    dma.speed = kRate;
    // Sounds of different lengths, some looping, so chunks and loops end at many places.
    for (int i = 0; i < MAX_CHANNELS; i++) {
      // Every fourth sound is short and loops: channel 4 has 777 + 388 = 1165 samples and wraps 18
      // times in the second. The others start at 22550 samples and outlast it.
      const int length = i % 4 == 0 ? 777 + 97 * i : kRate + 500 * i;
      std::vector<short> samples(length);
      // A sawtooth climbing 31 + i per sample; the remainder less 25000 stays within -25000 to
      // 24999, which fits a short.
      for (int j = 0; j < length; j++) samples[j] = static_cast<short>((j * (31 + i)) % 50000 - 25000);
      s.sounds.push_back(std::move(samples));
    }
    for (int i = 0; i < MAX_CHANNELS; i++) {
      s.sfx[i].pSoundData = s.sounds[i].data();
      s.sfx[i].iSamples = static_cast<int>(s.sounds[i].size());
      channel_t& ch = s_channels[i];
      ch = channel_t{};
      ch.pSfx = &s.sfx[i];
      ch.iLeftVol = 40 + 6 * i;
      ch.iRightVol = 230 - 5 * i;
      ch.bLoopSound = i % 4 == 0;
      ch.eEntChannel = i % 8;
      ch.iStartSample = 0;
    }
    dma.buffer = reinterpret_cast<byte*>(s.output.data());
    Sys_TakeCapturedOutput();
    return s;
  }();
  return scene;
}

void BM_Mixer(benchmark::State& state) {
  TheScene();
  for (auto _ : state) {
    // The painted time must go back to 0 before each pass, or the mixer would already stand at the
    // end of the second.
    s_paintedtime = 0;
    s_rawend = 0;
    S_PaintChannels(kRate);
    benchmark::DoNotOptimize(dma.buffer[0]);
  }
}
BENCHMARK(BM_Mixer)->Unit(benchmark::kMicrosecond);

// The same mix as one plain loop per channel over the whole second, then one clipping pass.
void BM_ReferenceLoop(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<int> sums(kRate * 2);
  // Volumes become fixed point with 256 as 1.0: 0.8 gives 204 and 1.0 gives 256.
  const int effects = static_cast<int>(s_volume->value * 256);
  const int voice = static_cast<int>(s_volumeVoice->value * 256);
  for (auto _ : state) {
    std::fill(sums.begin(), sums.end(), 0);
    for (const channel_t& ch : s_channels) {
      const int vol = ch.eEntChannel >= 3 && ch.eEntChannel <= 5 ? voice : effects;
      const short* data = ch.pSfx->pSoundData;
      const int n = ch.pSfx->iSamples;
      for (int t = 0; t < kRate; t++) {
        const int offset = ch.bLoopSound ? t % n : t;
        if (offset >= n) break;
        // Dropping 8 bits here and 8 more after summing undoes both volume scales: 204 * 40 *
        // 25000 >> 8 is 796875, which ends as 3112. The largest product stays below 2^31.
        sums[2 * t] += (vol * ch.iLeftVol * data[offset]) >> 8;
        sums[2 * t + 1] += (vol * ch.iRightVol * data[offset]) >> 8;
      }
    }
    for (int t = 0; t < kRate * 2; t++) {
      int v = sums[t] >> 8;
      v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
      // The second has 44100 shorts but the buffer 32768, a power of two, so the mask wraps index
      // 32768 to 0.
      s.output[t & (kFrames * 2 - 1)] = static_cast<short>(v);
    }
    benchmark::DoNotOptimize(s.output.data());
  }
}
BENCHMARK(BM_ReferenceLoop)->Unit(benchmark::kMicrosecond);

void BM_CopyOutput(benchmark::State& state) {
  std::vector<short> from(kRate * 2, 7);
  std::vector<short> to(kRate * 2);
  for (auto _ : state) {
    memcpy(to.data(), from.data(), to.size() * sizeof(short));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyOutput)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& times) {
    std::printf("mixer / plain reference loop: %.2f (goal: 2.00 or less)\n",
                times.Ratio("BM_Mixer", "BM_ReferenceLoop"));
    std::printf("mixer / copying the output: %.2f\n", times.Ratio("BM_Mixer", "BM_CopyOutput"));
  });
}
