// Decoding 512x512 pictures (TGA raw and run-length, PNG, JPEG) from memory: our readers
// against stb_image on the same bytes, per format, as ratios of stb's time to ours.
#include <benchmark/benchmark.h>

#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "support/image_builder.h"

namespace {

// Encodes one generated picture into four in-memory files and times two decoders on each. The
// files are made once, on first request, and each benchmark hands its file to a shared loop, one
// for our decoders and one for stb_image. Both loops count decoded RGBA bytes rather than file
// bytes, so throughput compares across formats. At the end main pairs timings by benchmark name,
// so the names in its table must match the registered functions.
constexpr int kSize = 512;

// A picture with both flat areas and detail, so that every coder has work of each kind.
std::string Picture() {
  std::string rgba = PatternRGBA(kSize, kSize, 9);
  for (int y = 0; y < kSize; y++) {
    for (int x = 0; x < kSize; x++) {
      // Odd squares of a 64-pixel checkerboard keep the pattern, even ones become flat opaque
      // grey. At x = 200, y = 10 the sum is 3 + 0, so the pixel stays; at y = 70 it is 3 + 1, and
      // the grey is 3 * 30 = 90.
      if ((x / 64 + y / 64) % 2) continue;
      char* p = &rgba[(static_cast<size_t>(y) * kSize + x) * 4];
      p[0] = p[1] = p[2] = static_cast<char>(x / 64 * 30);
      p[3] = '\xff';
    }
  }
  return rgba;
}

struct Files {
  std::string tgaRaw, tgaRle, png, jpeg;
};

const Files& TheFiles() {
  // Callers fetch their file before the timed loop starts, so this encoding is not part of a
  // result.
  static const Files files = [] {
    Files f;
    const std::string rgba = Picture();
    const std::string rgb = BottomUpRGB(rgba, kSize, kSize);
    // In TGA, image type 2 is uncompressed true colour and type 10 is its run-length form.
    f.tgaRaw = TgaOf(rgba, kSize, kSize, 2, 24, false);
    f.tgaRle = TgaOf(rgba, kSize, kSize, 10, 32, false);
    f.png = EncodedPNG(rgb, kSize, kSize);
    f.jpeg = R_EncodeJPG(90, kSize, kSize, reinterpret_cast<const byte*>(rgb.data()), 0);
    return f;
  }();
  return files;
}

void Ours(benchmark::State& state, const std::string& file, imageDecoder_t decode) {
  for (auto _ : state) {
    imageDecode_t image;
    if (!decode("bench", reinterpret_cast<const byte*>(file.data()), file.size(),
                HeapImageMemory(), &image)) {
      state.SkipWithError(image.error.c_str());
      return;
    }
    benchmark::DoNotOptimize(image.pixels[0]);
    // Released inside the loop, as in Stb, so both sides pay for freeing each picture.
    std::free(image.pixels);
  }
  state.SetBytesProcessed(state.iterations() * kSize * kSize * 4);
}

void Stb(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    int w, h, n;
    // The final 4 asks for RGBA whatever the file holds, which the byte count below relies on; n
    // receives the file's own channel count.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(file.data()),
                                            static_cast<int>(file.size()), &w, &h, &n, 4);
    if (!pixels) {
      state.SkipWithError(stbi_failure_reason());
      return;
    }
    benchmark::DoNotOptimize(pixels[0]);
    stbi_image_free(pixels);
  }
  state.SetBytesProcessed(state.iterations() * kSize * kSize * 4);
}

void BM_TgaRaw_Ours(benchmark::State& s) { Ours(s, TheFiles().tgaRaw, R_DecodeTGA); }
void BM_TgaRaw_Stb(benchmark::State& s) { Stb(s, TheFiles().tgaRaw); }
void BM_TgaRle_Ours(benchmark::State& s) { Ours(s, TheFiles().tgaRle, R_DecodeTGA); }
void BM_TgaRle_Stb(benchmark::State& s) { Stb(s, TheFiles().tgaRle); }
void BM_Png_Ours(benchmark::State& s) { Ours(s, TheFiles().png, R_DecodePNG); }
void BM_Png_Stb(benchmark::State& s) { Stb(s, TheFiles().png); }
void BM_Jpeg_Ours(benchmark::State& s) { Ours(s, TheFiles().jpeg, R_DecodeJPG); }
void BM_Jpeg_Stb(benchmark::State& s) { Stb(s, TheFiles().jpeg); }

BENCHMARK(BM_TgaRaw_Ours);
BENCHMARK(BM_TgaRaw_Stb);
BENCHMARK(BM_TgaRle_Ours);
BENCHMARK(BM_TgaRle_Stb);
BENCHMARK(BM_Png_Ours);
BENCHMARK(BM_Png_Stb);
BENCHMARK(BM_Jpeg_Ours);
BENCHMARK(BM_Jpeg_Stb);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    const struct {
      const char* format;
      const char* ours;
      const char* stb;
      double goal;
    } formats[] = {
        {"TGA raw", "BM_TgaRaw_Ours", "BM_TgaRaw_Stb", 1.0},
        {"TGA run-length", "BM_TgaRle_Ours", "BM_TgaRle_Stb", 1.0},
        {"PNG", "BM_Png_Ours", "BM_Png_Stb", 0.9},
        {"JPEG", "BM_Jpeg_Ours", "BM_Jpeg_Stb", 0.9},
    };
    for (const auto& f : formats) {
      // The goal is only printed; missing it does not fail the run.
      std::printf("%s 512x512: %.2fx stb_image's speed (goal at least %.1fx)\n", f.format,
                  t.Ratio(f.stb, f.ours), f.goal);
    }
  });
}
