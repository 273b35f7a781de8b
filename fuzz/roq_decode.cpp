// Fuzzes the RoQ decoder: the input's first byte chooses loop, hold, silence and a small
// texture limit, the rest is the film, decoded from memory chunk by chunk to its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client/cl_roq.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"

namespace {

struct CountingSink : roqSoundSink_t {
  int64_t total = 0;
  void Resync() override {}
  void Samples(const int16_t* samples, int count, int channels) override {
    for (int i = 0; i < count * channels; i++) total += samples[i];
  }
};

uint32_t frameSum;  // kept so the frame reads are not optimised away

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    Cvar_Get("developer", "1", 0);
    return true;
  }();
  (void)started;
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  // Exactly sized, so any read past the film is caught.
  std::vector<byte> bytes(data + 1, data + size);
  roqMemorySource_t source(bytes.data(), static_cast<int64_t>(bytes.size()));
  CountingSink sink;
  roqFilm_t film;
  film.source = &source;
  film.sound = &sink;
  film.loop = (flags & 1) ? qtrue : qfalse;
  film.hold = (flags & 2) ? qtrue : qfalse;
  film.silent = (flags & 4) ? qtrue : qfalse;
  film.maxTextureSize = (flags & 8) ? 256 : 2048;
  film.separateSound = (flags & 16) ? 1 : 0;

  RoQ_PrepareDecoder();
  if (RoQ_ReadStart(&film)) {
    RoQ_init(&film);
    film.status = FILM_PLAYING;
    // Every call takes at least one header from the film, so a film ends; a looping one is
    // let round twice.
    int loops = 0;
    for (int calls = 0; calls < 100000; calls++) {
      if (film.status == FILM_LOOPED && loops++ < 2) film.status = FILM_PLAYING;
      if (film.status != FILM_PLAYING) break;
      RoQInterrupt(&film);
      if (film.dirty) {
        // A frame is only ever published with a size the renderer can be handed.
        if (film.uploadWidth <= 0 || film.uploadHeight <= 0 || film.codedHeight <= 0) __builtin_trap();
        // Touch the whole frame, as the renderer would.
        const size_t n = static_cast<size_t>(film.bytesPerLine) * film.codedHeight;
        for (size_t i = 0; i < n; i += 61) frameSum += film.frame[i];
        film.dirty = 0;
      }
    }
  }
  Sys_TakeCapturedOutput();
  return 0;
}
