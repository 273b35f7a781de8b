// MP3 streams on a channel: the sliding window against a whole decode, requests before the
// window and past the end, rewind, playing times, seeking, and a music window of file bytes.
#include <cmath>
#include <cstring>
#include <memory>

#include "tests/sound/test_mp3_fixture.h"

namespace {

struct Channel {
  MP3STREAM header;
  std::unique_ptr<mp3Channel_t> ch = std::make_unique<mp3Channel_t>();
  Channel(const std::string& file, bool stereo, int rate = 44100) {
    EXPECT_STREQ(C_MP3Stream_DecodeInit(&header, Bytes(file), Len(file), rate, 16, stereo ? qtrue : qfalse), nullptr);
    ch->pMP3StreamHeader = &header;
    MP3Stream_Rewind(ch.get());
  }
};

// Reads the stream in steps of 1,024 sample values until it ends.
std::string ReadSequentially(mp3Channel_t* ch, bool stereo, int* last) {
  std::string out;
  short buf[1024];
  const int perStep = stereo ? 512 : 1024;
  for (int s = 0;; s += perStep) {
    *last = MP3Stream_GetSamples(ch, s, 1024, buf, stereo ? qtrue : qfalse);
    out.append(reinterpret_cast<const char*>(buf), sizeof(buf));
    if (!*last) return out;
  }
}

TEST_F(Mp3Test, WindowReadsEqualTheWholeDecode) {
  for (bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    const std::string file = Tone("t.mp3", {stereo ? 2 : 1, 2.5, 44100, 128, false});
    const std::string whole = UnpackWhole(file, stereo);
    Channel c(file, stereo);
    int last = 1;
    const std::string read = ReadSequentially(c.ch.get(), stereo, &last);
    EXPECT_EQ(last, 0);
    ASSERT_GE(read.size(), whole.size());
    EXPECT_TRUE(read.compare(0, whole.size(), whole) == 0);
    // What lies past the end is silence.
    EXPECT_EQ(read.find_first_not_of('\0', whole.size()), std::string::npos);
    EXPECT_GT(c.ch->iMP3DecodedStart, 0) << "the window never moved";
    // Samples already discarded read as silence and 0.
    short buf[64];
    memset(buf, 1, sizeof(buf));
    EXPECT_EQ(MP3Stream_GetSamples(c.ch.get(), 0, 64, buf, stereo ? qtrue : qfalse), 0);
    for (short v : buf) ASSERT_EQ(v, 0);
    // Rewound, the channel plays again from its start; a second channel plays alongside.
    MP3Stream_Rewind(c.ch.get());
    auto other = std::make_unique<mp3Channel_t>();
    other->pMP3StreamHeader = &c.header;
    MP3Stream_Rewind(other.get());
    short a[1024], b[1024];
    for (int s = 0; s < 40 * 512; s += 512) {
      ASSERT_EQ(MP3Stream_GetSamples(c.ch.get(), s, 1024, a, stereo ? qtrue : qfalse), 1);
      ASSERT_EQ(MP3Stream_GetSamples(other.get(), s, 1024, b, stereo ? qtrue : qfalse), 1);
      const size_t at = static_cast<size_t>(s) * (stereo ? 4 : 2);
      ASSERT_EQ(memcmp(a, whole.data() + at, sizeof(a)), 0);
      ASSERT_EQ(memcmp(b, a, sizeof(a)), 0);
    }
  }
}

TEST_F(Mp3Test, TimesAndSeeking) {
  const std::string file = Tone("m.mp3", {2, 5.0, 44100, 128, false});
  Channel c(file, true);
  ASSERT_EQ(MP3Stream_InitPlayingTimeFields(&c.header, "m.mp3", Bytes(file), Len(file), qtrue), 1);
  MP3Stream_Rewind(c.ch.get());
  const float total = MP3Stream_GetPlayingTimeInSeconds(&c.header);
  EXPECT_NEAR(total, 5.0, 0.1);
  EXPECT_FLOAT_EQ(MP3Stream_GetRemainingTimeInSeconds(&c.ch->tMP3Stream), total);

  // A seek lands within 0.05 s and reads on exactly as a continuous decode does.
  ASSERT_EQ(MP3Stream_SeekTo(c.ch.get(), 4.2f), 1);
  MP3STREAM* s = &c.ch->tMP3Stream;
  EXPECT_NEAR(total - MP3Stream_GetRemainingTimeInSeconds(s), 4.2, 0.05);
  EXPECT_EQ(c.ch->iMP3DecodedBytes, 0);
  const int at = s->iDecodedTotal;
  const std::string whole = UnpackWhole(file, true);
  ASSERT_GT(C_MP3Stream_Decode(s, qfalse), 0);
  EXPECT_EQ(memcmp(s->bufPacket, whole.data() + at, 4608), 0);

  // Past the end the target is the end.
  EXPECT_EQ(MP3Stream_SeekTo(c.ch.get(), 10.0f), 1);
  EXPECT_NEAR(MP3Stream_GetRemainingTimeInSeconds(&c.ch->tMP3Stream), 0, 0.05);
  // Without time fields the length reads 0, so every seek stays at the start.
  Channel plain(file, true);
  EXPECT_FLOAT_EQ(MP3Stream_GetPlayingTimeInSeconds(&plain.header), 0);
  EXPECT_EQ(MP3Stream_SeekTo(plain.ch.get(), 2.0f), 1);
  EXPECT_EQ(plain.ch->tMP3Stream.iDecodedTotal, 0);
}

// Music from disk holds only a window of the file: the stream reads frames through the
// window's offsets and never past the bytes it holds.
TEST_F(Mp3Test, MusicWindowOfFileBytes) {
  const std::string file = Tone("w.mp3", {2, 1.5, 44100, 128, false});
  const std::string whole = UnpackWhole(file, true);
  const int held = 8192;
  std::vector<byte> window(Bytes(file), Bytes(file) + held);
  MP3STREAM s;
  ASSERT_STREQ(C_MP3Stream_DecodeInit(&s, window.data(), Len(file), 44100, 16, qtrue, held), nullptr);
  std::string out;
  while (const int n = C_MP3Stream_Decode(&s, qfalse))
    out.append(reinterpret_cast<const char*>(s.bufPacket), static_cast<size_t>(n));
  EXPECT_GT(out.size(), 0u);
  EXPECT_LT(out.size(), whole.size()) << "read past the window";
  // The window moves on to the next bytes from the stream's position.
  const int r = s.iSourcePos;
  window.assign(Bytes(file) + r, Bytes(file) + Len(file));
  MP3Stream_SetSourceWindow(&s, window.data(), r, Len(file) - r);
  while (const int n = C_MP3Stream_Decode(&s, qfalse))
    out.append(reinterpret_cast<const char*>(s.bufPacket), static_cast<size_t>(n));
  EXPECT_TRUE(out == whole);
}

}  // namespace
