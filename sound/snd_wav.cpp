// The RIFF walk over a WAV file's bytes and the conversion of its samples to 16-bit mono at
// the output rate. Every header and field is read only where the bytes are present.
#include <cstring>

#include "sound/snd_local.h"

namespace {

// One walk over a file image. Offsets are 64-bit so that lying lengths cannot wrap.
struct riffWalk_t {
  const byte* image;
  int64_t iffData;    // start of the chunk list being searched
  int64_t iffEnd;     // end of the image
  int64_t lastChunk;  // next chunk to examine
  int64_t found;      // the chunk found, or -1
  int64_t chunkLen;   // the length field of the chunk last examined

  int32_t Long(int64_t at) const {
    uint32_t v;
    memcpy(&v, image + at, 4);
    return LittleLong(static_cast<int32_t>(v));
  }
  int16_t Short(int64_t at) const {
    int16_t v;
    memcpy(&v, image + at, 2);
    return LittleShort(v);
  }

  void FindNextChunk(const char* id) {
    for (;;) {
      // A chunk header needs its whole 8 bytes inside the image.
      if (lastChunk + 8 > iffEnd) {
        found = -1;
        return;
      }
      chunkLen = Long(lastChunk + 4);
      if (chunkLen < 0) {
        found = -1;
        return;
      }
      found = lastChunk;
      lastChunk += 8 + ((chunkLen + 1) & ~int64_t{1});
      if (memcmp(image + found, id, 4) == 0) return;
    }
  }
  void FindChunk(const char* id) {
    lastChunk = iffData;
    FindNextChunk(id);
  }
};

}  // namespace

wavinfo_t GetWavinfo(const char*, const byte* data, int length) {
  wavinfo_t info{};
  if (!data || length <= 0) return info;
  riffWalk_t w{data, 0, length, 0, -1, 0};

  w.FindNextChunk("RIFF");
  if (w.found < 0 || w.found + 12 > w.iffEnd || memcmp(data + w.found + 8, "WAVE", 4) != 0) {
    Com_Printf("Missing RIFF/WAVE chunks\n");
    return info;
  }

  w.iffData = w.found + 12;
  w.FindChunk("fmt ");
  // The fields reach to offset 24 of the chunk: a shorter chunk has none of them.
  if (w.found < 0 || w.chunkLen < 16 || w.found + 24 > w.iffEnd) {
    Com_Printf("Missing fmt chunk\n");
    return info;
  }
  const int64_t fmt = w.found;
  info.iFormat = w.Short(fmt + 8);
  info.iChannels = w.Short(fmt + 10);
  info.iRate = w.Long(fmt + 12);
  info.iWidth = w.Short(fmt + 22) / 8;
  if (info.iFormat != 1) {
    Com_Printf("Microsoft PCM format only\n");
    return info;
  }

  w.FindChunk("data");
  if (w.found < 0) {
    Com_Printf("Missing data chunk\n");
    return info;
  }
  info.iDataOffset = static_cast<int>(w.found + 8);
  // A length beyond the file's end covers only the bytes present; a width the loader refuses
  // leaves the count at 0 rather than dividing by it.
  const int64_t present = w.iffEnd - (w.found + 8);
  const int64_t bytes = w.chunkLen < present ? w.chunkLen : present;
  if (info.iWidth == 1 || info.iWidth == 2) {
    info.iSamples = static_cast<int>(bytes / info.iWidth);
  }
  return info;
}

int S_ResampledCount(int inSamples, int inRate, int outRate) {
  if (inSamples < 0 || inRate < kMinWavRate || inRate > kMaxWavRate || outRate <= 0) return -1;
  const float stepscale = static_cast<float>(inRate) / static_cast<float>(outRate);
  const double count = static_cast<double>(inSamples) / stepscale;
  if (count > kMaxSoundSamples) return -1;
  return static_cast<int>(count);
}

int S_ResampleInto(short* out, int outCount, const byte* data, int inSamples, int inRate,
                   int outRate, int inWidth) {
  const float stepscale = static_cast<float>(inRate) / static_cast<float>(outRate);
  const uint32_t fracstep = static_cast<uint32_t>(stepscale * 256);
  uint32_t samplefrac = 0;
  int peak = 0;
  for (int i = 0; i < outCount; i++) {
    uint32_t srcsample = samplefrac >> 8;
    samplefrac += fracstep;
    // Rounding of the float step must not take the last sample past the input.
    if (srcsample >= static_cast<uint32_t>(inSamples)) srcsample = inSamples - 1;
    int sample;
    if (inWidth == 2) {
      int16_t v;
      memcpy(&v, data + 2 * srcsample, 2);
      sample = LittleShort(v);
    } else {
      sample = (static_cast<int>(data[srcsample]) - 128) * 256;
    }
    out[i] = static_cast<short>(sample);
    const int level = (sample < 0 ? -sample : sample) >> 8;
    if (level > peak) peak = level;
  }
  return peak;
}
