// Fuzzes the MP3 layer: validity for effects and music, the size estimate, the whole decode
// into a buffer of exactly the estimate, and a stream read through a channel's window; the
// first byte picks the output rate and whether a copy of the stream decodes alongside.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "sound/snd_mp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    MP3_InitCvars();
    return true;
  }();
  (void)started;
  if (size < 1 || size > (1 << 20)) return 0;
  const uint8_t flags = data[0];
  std::vector<byte> file(data + 1, data + size);  // exactly sized: over-reads are caught
  const int len = static_cast<int>(file.size());
  const byte* bytes = file.data();
  static const int kRates[] = {44100, 22050, 11025, 32000};
  dma.speed = kRates[flags & 3];
  const qboolean stereo = (flags & 4) ? qtrue : qfalse;

  C_MP3_IsValid(bytes, len, qfalse);
  C_MP3_IsValid(bytes, len, qtrue);
  int estimate = 0;
  if (!C_MP3_GetUnpackedSize(bytes, len, &estimate, stereo) && estimate > 0) {
    std::vector<byte> pcm(static_cast<size_t>(estimate));
    int got = 0;
    C_MP3_UnpackRawPCM(bytes, len, &got, pcm.data(), estimate, stereo);
    if (got != estimate) __builtin_trap();  // the estimate must equal the decode
  }
  MP3_ReadSpecialTagInfo(bytes, len, nullptr, nullptr, nullptr);

  static mp3Channel_t ch, copy;
  MP3STREAM header;
  if (!C_MP3Stream_DecodeInit(&header, bytes, len, dma.speed, 16, stereo)) {
    MP3Stream_InitPlayingTimeFields(&header, "fuzz", bytes, len, stereo);
    ch.pMP3StreamHeader = &header;
    MP3Stream_Rewind(&ch);
    short out[2048];
    for (int i = 0; i < 400; i++) {
      if (!MP3Stream_GetSamples(&ch, i * 512, 1024, out, stereo)) break;
      if (i == 7 && (flags & 8)) copy = ch;
      if (i > 7 && (flags & 8)) MP3Stream_GetSamples(&copy, i * 512, 1024, out, stereo);
    }
    if (flags & 16) MP3Stream_SeekTo(&ch, (flags >> 5) * 0.7f);
  }
  Sys_TakeCapturedOutput();
  return 0;
}
