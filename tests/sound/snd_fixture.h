// The sound tests' harness: a fake audio output (a heap buffer with a scripted play position)
// under the real sound system, over a file system in a temporary tree.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/snd_local.h"
#include "support/console_state.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"
#include "support/wav_builder.h"

// Whether the console knows the command.
inline bool Cmd_Exists(const char* name) {
  static std::vector<std::string> names;
  names.clear();
  Cmd_CommandCompletion([](const char* s) { names.push_back(s); });
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

struct FakeOutput {
  static inline std::vector<short> buffer;
  static inline int frames = 16384;
  static inline int speed = 22050;
  static inline int position = 0;  // in samples, both channels counted
  static inline bool fail = false;

  static bool Init() {
    if (fail) return false;
    buffer.assign(static_cast<size_t>(frames) * 2, 0);
    dma.channels = 2;
    dma.samples = frames * 2;
    dma.submission_chunk = 1;
    dma.samplebits = 16;
    dma.speed = speed;
    dma.buffer = reinterpret_cast<byte*>(buffer.data());
    return true;
  }
  static void Shutdown() { dma = dmaInfo_t{}; }
  static int GetDMAPos() { return position; }
};

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    StartTestFileSystem(tree);
    FakeOutput::frames = 16384;
    FakeOutput::speed = 22050;
    FakeOutput::position = 0;
    FakeOutput::fail = false;
    snd_output = {FakeOutput::Init, FakeOutput::Shutdown, FakeOutput::GetDMAPos};
    s_numSfx = 0;
  }
  void TearDown() override {
    S_Shutdown();
    // The default sound keeps its data through a shutdown; the next test starts a registry anew.
    if (s_numSfx > 0) S_FreeSfxData(&s_knownSfx[0]);
    s_numSfx = 0;
    listener_number = 0;
    s_rawend = 0;
    snd_output = {SNDDMA_Init, SNDDMA_Shutdown, SNDDMA_GetDMAPos};
    ResetConsoleState();
  }

  // Starts sound on the fake output and opens registration, as the client does.
  void Start() {
    CapturePrints([] {
      S_Init();
      S_BeginRegistration();
    });
  }
  // A file below the base game folder.
  void WriteBase(const std::string& rel, const std::string& bytes) {
    tree.Write("baseroot/base/" + rel, bytes);
  }
  short Left(int frame) const { return FakeOutput::buffer[2 * (frame & (FakeOutput::frames - 1))]; }
  short Right(int frame) const {
    return FakeOutput::buffer[2 * (frame & (FakeOutput::frames - 1)) + 1];
  }

  TempTree tree;
};
