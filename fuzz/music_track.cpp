// Fuzzes the music player's track reader: the input's first byte picks an MP3 or a WAV name
// and the output rate, the rest is the file, streamed from disk as a background track for a
// few frames of the sound update.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sound/snd_music.h"
#include "support/console_state.h"
#include "support/test_fs.h"

namespace {

std::unique_ptr<TempTree> tree;
std::vector<short> output;
int position;

bool FakeInit() {
  output.assign(16384 * 2, 0);
  dma.channels = 2;
  dma.samples = 16384 * 2;
  dma.submission_chunk = 1;
  dma.samplebits = 16;
  dma.buffer = reinterpret_cast<byte*>(output.data());
  return true;
}
void FakeShutdown() {}
int FakePosition() { return position; }

void StartOnce() {
  static const bool done = [] {
    Sys_CaptureOutput(true);
    tree = std::make_unique<TempTree>();
    ResetConsoleState();
    StartTestFileSystem(*tree);
    snd_output = {FakeInit, FakeShutdown, FakePosition};
    dma.speed = 22050;
    S_Init();
    S_BeginRegistration();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  StartOnce();
  const bool wav = data[0] & 1;
  const int rates[4] = {22050, 44100, 11025, 22050};
  dma.speed = rates[(data[0] >> 1) & 3];
  const std::string name = wav ? "music/fuzz.wav" : "music/fuzz.mp3";
  tree->Write("baseroot/base/" + name, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  S_StartBackgroundTrack(name.c_str(), "", 0);
  for (int i = 0; i < 6; i++) {
    position = (position + 4000) & (16384 * 2 - 1);
    S_Update();
  }
  S_StopBackgroundTrack();
  Sys_TakeCapturedOutput();
  return 0;
}
