// Runs a RoQ film from memory through the decoder, chunk by chunk and without the clock,
// keeping a copy of every frame it publishes and every sound chunk it hands over.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "client/cl_roq.h"
#include "core/cvar.h"
#include "support/console_state.h"

struct RoqCaptureSink : roqSoundSink_t {
  std::vector<int16_t> samples;  // everything handed over, interleaved when stereo
  std::vector<int> chunks;       // per hand-over: samples (mono) or pairs (stereo), -1 for a resync
  std::vector<int> channels;
  std::vector<int> separate;     // the separate sounds started, in order
  void Resync() override { chunks.push_back(-1); }
  void StartSeparate(int sound) override { separate.push_back(sound); }
  void Samples(const int16_t* data, int count, int ch) override {
    samples.insert(samples.end(), data, data + count * ch);
    chunks.push_back(count);
    channels.push_back(ch);
  }
};

// The variables and commands, started once for the decoder tests, with developer messages on.
inline void RoqConsoleReady() {
  static const bool ready = [] {
    CapturePrints([] { ResetConsoleState(); });
    return true;
  }();
  (void)ready;
  Cvar_Set("developer", "1");
}

struct RoqRun {
  std::string bytes;
  roqMemorySource_t source;
  RoqCaptureSink sink;
  roqFilm_t film;
  std::vector<std::vector<uint8_t>> frames;  // width x height pixels of R, G, B, A
  std::string printed;                       // what the decoder printed, developer messages included

  explicit RoqRun(std::string film_bytes) : bytes(std::move(film_bytes)) {
    source = roqMemorySource_t(bytes.data(), static_cast<int64_t>(bytes.size()));
    film.source = &source;
    film.sound = &sink;
    film.maxTextureSize = 2048;
    film.name = "video/test.roq";
  }

  // Opens the film as a slot does; false when it is not a RoQ film.
  bool Start() {
    RoqConsoleReady();
    RoQ_PrepareDecoder();
    if (!RoQ_ReadStart(&film)) return false;
    RoQ_init(&film);
    film.status = FILM_PLAYING;
    return true;
  }

  // One chunk (or packet), keeping the frame when a new one was published.
  void Step() {
    printed += CapturePrints([&] { RoQInterrupt(&film); });
    if (film.dirty) {
      const uint8_t* f = film.frame;
      frames.emplace_back(f, f + static_cast<size_t>(film.bytesPerLine) * film.codedHeight);
      film.dirty = 0;
    }
  }

  // Chunks until the film stops playing, at most limit of them; the number run.
  int Run(int limit = 100000) {
    int n = 0;
    while (film.status == FILM_PLAYING && n < limit) {
      Step();
      n++;
    }
    return n;
  }

  // Starts and runs the whole film.
  RoqRun& Play() {
    EXPECT_TRUE(Start());
    Run();
    return *this;
  }

  // R, G, B, A of a pixel of frame k as one number 0xRRGGBBAA.
  uint32_t Pixel(size_t k, int x, int y) const {
    const uint8_t* p = frames.at(k).data() + (static_cast<size_t>(y) * film.codedWidth + x) * 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
  // Whether the 8x8 block at (x, y) of frame a equals the one at (sx, sy) of frame b.
  bool SameBlock(size_t a, int x, int y, size_t b, int sx, int sy, int size = 8) const {
    for (int r = 0; r < size; r++)
      for (int c = 0; c < size; c++)
        if (Pixel(a, x + c, y + r) != Pixel(b, sx + c, sy + r)) return false;
    return true;
  }
};
