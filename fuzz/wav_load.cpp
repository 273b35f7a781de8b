// Fuzzes the WAV reader: the RIFF walk over the input, then the conversion of what it found
// to 16-bit samples at an output rate taken from the input's first byte.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "sound/snd_local.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Sys_CaptureOutput(true);
    return true;
  }();
  (void)started;
  if (size < 1 || size > (1u << 20)) return 0;
  const int outRates[4] = {11025, 22050, 44100, 48000};
  const int outRate = outRates[data[0] & 3];
  // Exactly sized, so any read past the file is caught.
  std::vector<byte> bytes(data + 1, data + size);
  const wavinfo_t info = GetWavinfo("fuzz.wav", bytes.data(), static_cast<int>(bytes.size()));
  if (info.iChannels == 1 && info.iDataOffset > 0 && (info.iWidth == 1 || info.iWidth == 2)) {
    const int count = S_ResampledCount(info.iSamples, info.iRate, outRate);
    if (count >= 0 && count <= (1 << 22)) {
      std::vector<short> out(static_cast<size_t>(count));
      S_ResampleInto(out.data(), count, bytes.data() + info.iDataOffset, info.iSamples,
                     info.iRate, outRate, info.iWidth);
    }
  }
  Sys_TakeCapturedOutput();
  return 0;
}
