// Tests of the audio output: the rate and size rules, the callback's copy across the end of
// the looping buffer, and opening and closing under SDL's dummy and disk drivers.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/temp_tree.h"

namespace {

TEST(SndDmaRules, RateFollowsKhz) {
  const int table[][2] = {{44, 44100}, {11, 11025}, {22, 22050}, {7, 22050}, {0, 22050}, {48, 22050}};
  for (const auto& row : table) {
    EXPECT_EQ(SNDDMA_RateForKhz(row[0]), row[1]) << row[0];
  }
}

TEST(SndDmaRules, BufferSizeIsAPowerOfTwoPer11025Hz) {
  const int table[][2] = {
      {11025, 32768},  {22050, 65536},  {44100, 131072}, {48000, 131072},
      {33075, 65536},  // three times 11,025 Hz rounds down to two
      {96000, 262144}, {88199, 131072}, {11024, 0},      {0, 0},
  };
  for (const auto& row : table) {
    EXPECT_EQ(SNDDMA_BufferBytes(row[0]), row[1]) << row[0];
  }
}

// A buffer whose frame i holds the samples (i, -i).
std::vector<byte> CountingFrames(int frames) {
  std::vector<byte> buffer(frames * 4);
  for (int i = 0; i < frames; i++) {
    int16_t pair[2] = {static_cast<int16_t>(i), static_cast<int16_t>(-i)};
    memcpy(&buffer[i * 4], pair, 4);
  }
  return buffer;
}

int16_t LeftOf(const std::vector<byte>& stream, int frame) {
  int16_t v;
  memcpy(&v, &stream[frame * 4], 2);
  return v;
}

TEST(SndDmaPull, CopiesAcrossTheEndAndAdvancesThePosition) {
  std::vector<byte> buffer = CountingFrames(8);
  std::atomic<int> position{6};
  std::vector<byte> out(4 * 4);
  SNDDMA_PullFrames(buffer.data(), 8, position, out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(LeftOf(out, 0), 6);
  EXPECT_EQ(LeftOf(out, 1), 7);
  EXPECT_EQ(LeftOf(out, 2), 0);
  EXPECT_EQ(LeftOf(out, 3), 1);
  EXPECT_EQ(memcmp(&out[4], &buffer[7 * 4], 4), 0);  // right channel comes along
  EXPECT_EQ(position.load(), 2);

  // A period longer than the whole buffer goes round it again.
  std::vector<byte> longer(19 * 4);
  SNDDMA_PullFrames(buffer.data(), 8, position, longer.data(), static_cast<int>(longer.size()));
  for (int i = 0; i < 19; i++) {
    ASSERT_EQ(LeftOf(longer, i), (2 + i) % 8) << i;
  }
  EXPECT_EQ(position.load(), (2 + 19) % 8);
}

TEST(SndDmaPull, PartialFrameAtTheEndOfAPeriodIsSilence) {
  std::vector<byte> buffer = CountingFrames(8);
  std::atomic<int> position{3};
  std::vector<byte> out(2 * 4 + 3, 0xEE);
  SNDDMA_PullFrames(buffer.data(), 8, position, out.data(), static_cast<int>(out.size()));
  EXPECT_EQ(LeftOf(out, 0), 3);
  EXPECT_EQ(LeftOf(out, 1), 4);
  EXPECT_EQ(out[8], 0);
  EXPECT_EQ(out[10], 0);
  EXPECT_EQ(position.load(), 5);
}

TEST(SndDmaPull, NoBufferPlaysSilence) {
  std::atomic<int> position{3};
  std::vector<byte> out(4 * 4, 0xAB);
  SNDDMA_PullFrames(nullptr, 0, position, out.data(), static_cast<int>(out.size()));
  for (byte b : out) ASSERT_EQ(b, 0);
  EXPECT_EQ(position.load(), 3);
}

class SndDmaDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    SNDDMA_Shutdown();
    unsetenv("SDL_DISKAUDIOFILE");
  }
};

bool DmaIsClear() {
  return dma.channels == 0 && dma.samples == 0 && dma.submission_chunk == 0 &&
         dma.samplebits == 0 && dma.speed == 0 && dma.buffer == nullptr;
}

TEST_F(SndDmaDevice, OpensTheLoopingBufferAndClosesIt) {
  Cvar_Set("s_khz", "44");
  bool opened = false;
  std::string out = CapturePrints([&] { opened = SNDDMA_Init(); });
  ASSERT_TRUE(opened) << out;
  EXPECT_EQ(out,
            "Using AHI mode \"dummy\" for audio output\n"
            "Channels: 2 bits: 16 frequency: 44100\n");
  EXPECT_EQ(dma.channels, 2);
  EXPECT_EQ(dma.samples, 65536);
  EXPECT_EQ(dma.submission_chunk, 1);
  EXPECT_EQ(dma.samplebits, 16);
  EXPECT_EQ(dma.speed, 44100);
  ASSERT_NE(dma.buffer, nullptr);
  std::vector<byte> zeros(dma.samples * 2, 0);
  EXPECT_EQ(memcmp(dma.buffer, zeros.data(), zeros.size()), 0);

  // The dummy device plays in real time: the position moves, in whole frames, inside the buffer.
  int first = SNDDMA_GetDMAPos();
  SDL_Delay(60);
  int later = SNDDMA_GetDMAPos();
  EXPECT_NE(first, later);
  for (int pos : {first, later}) {
    EXPECT_EQ(pos % 2, 0);
    EXPECT_GE(pos, 0);
    EXPECT_LT(pos, dma.samples);
  }

  SNDDMA_Shutdown();
  EXPECT_TRUE(DmaIsClear());
  EXPECT_EQ(SNDDMA_GetDMAPos(), 0);
  SNDDMA_Shutdown();  // twice is harmless

  Cvar_Set("s_khz", "11");
  ASSERT_TRUE(CapturePrints([] { EXPECT_TRUE(SNDDMA_Init()); }).size() > 0);
  EXPECT_EQ(dma.speed, 11025);
  EXPECT_EQ(dma.samples, 16384);
}

// A second start replaces the first output: the device it opened is not lost and still
// playing from a freed buffer.
TEST_F(SndDmaDevice, ASecondStartReplacesTheFirst) {
  Cvar_Set("s_khz", "22");
  ASSERT_TRUE(CapturePrints([] { EXPECT_TRUE(SNDDMA_Init()); }).size() > 0);
  std::string out = CapturePrints([] { EXPECT_TRUE(SNDDMA_Init()); });
  EXPECT_EQ(out.find("Can't allocate audio"), std::string::npos) << out;
  EXPECT_EQ(dma.speed, 22050);
  ASSERT_NE(dma.buffer, nullptr);
  const int first = SNDDMA_GetDMAPos();
  SDL_Delay(60);
  EXPECT_NE(SNDDMA_GetDMAPos(), first) << "the new device plays";
  SNDDMA_Shutdown();
  EXPECT_TRUE(DmaIsClear());
}

TEST_F(SndDmaDevice, ShutdownWithoutInitIsHarmless) {
  SNDDMA_Shutdown();
  EXPECT_TRUE(DmaIsClear());
  EXPECT_EQ(SNDDMA_GetDMAPos(), 0);
}

TEST_F(SndDmaDevice, FailedStartLeavesEverythingClosed) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  bool opened = true;
  std::string out = CapturePrints([&] { opened = SNDDMA_Init(); });
  EXPECT_FALSE(opened);
  EXPECT_NE(out.find("ERROR: Can't start SDL audio: "), std::string::npos) << out;
  EXPECT_TRUE(DmaIsClear());
  EXPECT_EQ(SNDDMA_GetDMAPos(), 0);
}

// What the mixer writes is what the device plays, in order from the play position on.
TEST_F(SndDmaDevice, DiskDriverPlaysTheBufferInOrder) {
  TempTree tree;
  std::string file = tree.Path("out.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  Cvar_Set("s_khz", "22");
  ASSERT_TRUE(CapturePrints([] { EXPECT_TRUE(SNDDMA_Init()); }).size() > 0);
  int frames = dma.samples / 2;
  std::vector<byte> pattern = CountingFrames(frames);
  // Like the mixer, this writes while the device plays. A period that was being copied
  // meanwhile may hold old and new frames; every period from the next one on is whole.
  memcpy(dma.buffer, pattern.data(), pattern.size());
  int firstWhole = SNDDMA_GetDMAPos() / 2 + 512;
  SDL_Delay(250);
  SNDDMA_Shutdown();

  // The file also holds the silence SDL writes before playback starts, so the played frames
  // are found by their values.
  std::ifstream in(file, std::ios::binary);
  std::vector<byte> played((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(played.size() % 4, 0u);
  int playedFrames = static_cast<int>(played.size() / 4);
  int start = 0;
  while (start < playedFrames && LeftOf(played, start) != firstWhole) {
    start++;
  }
  ASSERT_GT(playedFrames, start + 1024) << "frame " << firstWhole << " was not played in time";
  for (int i = start; i < playedFrames; i++) {
    int frame = (firstWhole + i - start) % frames;
    ASSERT_EQ(memcmp(&played[i * 4], &pattern[frame * 4], 4), 0) << "frame " << frame;
  }
}

}  // namespace
