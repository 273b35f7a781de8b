// Shared set-up of the MP3 tests: lame-encoded tones in a temporary tree, decoded by our layer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "sound/snd_mp3.h"
#include "support/console_state.h"
#include "support/mp3_builder.h"
#include "support/temp_tree.h"

// Turns encoded tones into whole PCM strings that tests can compare with stream reads: a size
// estimate sets the buffer, the decode fills it, and the two counts must agree. The byte view
// borrows the string's storage, so the string must outlive it.
inline const byte* Bytes(const std::string& s) { return reinterpret_cast<const byte*>(s.data()); }
inline int Len(const std::string& s) { return static_cast<int>(s.size()); }

// The whole decode through our layer, sized by the estimate; empty with a message failing.
inline std::string UnpackWhole(const std::string& file, bool stereo) {
  int size = 0;
  // A non-null return is the error text; the failure is recorded without ending the test, so
  // callers can go on with an empty string.
  if (const char* e = C_MP3_GetUnpackedSize(Bytes(file), Len(file), &size, stereo ? qtrue : qfalse)) {
    ADD_FAILURE() << e;
    return "";
  }
  std::string pcm(static_cast<size_t>(size), '\0');
  int bytes = 0;
  if (const char* e = C_MP3_UnpackRawPCM(Bytes(file), Len(file), &bytes,
                                         reinterpret_cast<byte*>(pcm.data()), size,
                                         stereo ? qtrue : qfalse)) {
    ADD_FAILURE() << e;
    return "";
  }
  // Non-fatal because a fatal gtest assertion cannot be used in a function that returns a value.
  EXPECT_EQ(bytes, size) << "the estimate differs from the decode";
  pcm.resize(static_cast<size_t>(bytes));
  return pcm;
}

class Mp3Test : public ::testing::Test {
 protected:
  void SetUp() override {
    CapturePrints([] {
      ResetConsoleState();
      MP3_InitCvars();
    });
    // The whole struct is kept because dma is global and outlives the test.
    savedDma_ = dma;
    dma.speed = 44100;
  }
  void TearDown() override {
    dma = savedDma_;
    MP3Kit_ReleaseAll();
  }
  std::string Tone(const std::string& name, const Mp3ToneOptions& o) {
    std::string f = EncodeMp3Tone(tree_, name, o);
    EXPECT_FALSE(f.empty()) << "lame could not encode " << name;
    return f;
  }
  TempTree tree_;
  dmaInfo_t savedDma_;
};
