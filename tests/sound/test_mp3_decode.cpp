// The MP3 decoder layer against mpg123's own decode of lame-encoded files: whole decodes,
// the estimate, one frame per call, the rate, mono and 8-bit settings, and copied streams.
#include <cstring>

#include "tests/sound/test_mp3_fixture.h"

namespace {

// mpg123 with its defaults only.
std::string RunPlainMpg123(const TempTree& tree, const char* name) {
  std::string out;
  FILE* p = popen(("mpg123 -q -s '" + tree.Path(name) + "' 2>/dev/null").c_str(), "r");
  char buf[65536];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

struct EncodedCase {
  const char* name;
  int channels;
  bool infoFrame;
  int kbps;
};
const EncodedCase kEncoded[] = {
    {"mono.mp3", 1, false, 64},
    {"mono_info.mp3", 1, true, 96},
    {"stereo.mp3", 2, false, 128},
    {"stereo_info.mp3", 2, true, 192},
};

TEST_F(Mp3Test, WholeDecodeEqualsMpg123AndTheEstimate) {
  for (const EncodedCase& c : kEncoded) {
    SCOPED_TRACE(c.name);
    const std::string file = Tone(c.name, {c.channels, 1.3, 44100, c.kbps, c.infoFrame});
    const std::string ref = DecodeWithMpg123(tree_, c.name);
    ASSERT_FALSE(ref.empty());
    const std::string ours = UnpackWhole(file, c.channels == 2);
    EXPECT_EQ(ours.size(), ref.size());
    EXPECT_TRUE(ours == ref) << "PCM differs from mpg123 -s";
    if (!c.infoFrame) {
      // Without an info frame mpg123's defaults change nothing either.
      EXPECT_TRUE(ours == RunPlainMpg123(tree_, c.name));
    }
    // Effects take a stereo file mixed down to mono, as mpg123 -m does.
    if (c.channels == 2) {
      EXPECT_TRUE(UnpackWhole(file, false) == DecodeWithMpg123(tree_, c.name, "-m"));
    }
  }
}

TEST_F(Mp3Test, OneFrameInGivesOnePacketOut) {
  const std::string file = Tone("s.mp3", {2, 0.5, 44100, 128, false});
  MP3STREAM s;
  ASSERT_STREQ(C_MP3Stream_DecodeInit(&s, Bytes(file), Len(file), 44100, 16, qtrue), nullptr);
  mp3FrameHeader_t h;
  const std::string ref = DecodeWithMpg123(tree_, "s.mp3");
  size_t at = 0;
  for (int frame = 0; frame < 5; frame++) {
    const int pos = s.iSourcePos;
    ASSERT_GT(MP3_ParseFrameHeader(Bytes(file) + pos, Len(file) - pos, &h), 0);
    ASSERT_EQ(C_MP3Stream_Decode(&s, qfalse), 4608);
    EXPECT_EQ(s.iSourcePos, pos + h.frameBytes);
    EXPECT_EQ(memcmp(s.bufPacket, ref.data() + at, 4608), 0) << "frame " << frame;
    at += 4608;
  }
}

// Streams at half and quarter rate, mono and 8-bit, against mpg123's same settings.
TEST_F(Mp3Test, StreamSettingsMatchMpg123) {
  const std::string file = Tone("s.mp3", {2, 0.8, 44100, 128, false});
  struct {
    int rate, bits;
    bool stereo;
    const char* args;
  } cases[] = {{44100, 16, true, ""}, {22050, 16, true, "-2"}, {11025, 16, true, "-4"},
               {22050, 16, false, "-2 -m"}, {44100, 8, false, "-m -e u8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    dma.speed = c.rate;
    MP3STREAM s;
    ASSERT_EQ(C_MP3Stream_DecodeInit(&s, Bytes(file), Len(file), c.rate, c.bits,
                                     c.stereo ? qtrue : qfalse),
              nullptr);
    std::string ours;
    while (const int n = C_MP3Stream_Decode(&s, qfalse))
      ours.append(reinterpret_cast<const char*>(s.bufPacket), static_cast<size_t>(n));
    EXPECT_TRUE(ours == DecodeWithMpg123(tree_, "s.mp3", c.args));
    EXPECT_EQ(s.iDecodedTotal, Len(ours));
  }
  MP3STREAM s;
  EXPECT_STREQ(C_MP3Stream_DecodeInit(&s, Bytes(file), Len(file), 32000, 16, qtrue),
               "MP3ERR: Decoder unable to convert to current game audio settings");
}

std::string DecodeRest(MP3STREAM* s) {
  std::string out;
  while (const int n = C_MP3Stream_Decode(s, qfalse))
    out.append(reinterpret_cast<const char*>(s->bufPacket), static_cast<size_t>(n));
  return out;
}

// A stream copied while playing (at several positions, so the re-primed handle starts at
// every phase of the decoder's filter) goes on exactly as the original, both decoding in
// turn; a stream read on after estimate-only frames decodes as a continuous one.
TEST_F(Mp3Test, CopiedStreamsDecodeIdentically) {
  const std::string file = Tone("s.mp3", {2, 2.0, 44100, 96, false});
  const std::string ref = DecodeWithMpg123(tree_, "s.mp3");
  for (int at : {3, 33, 40, 45, 50, 59}) {
    SCOPED_TRACE(at);
    MP3STREAM a;
    ASSERT_STREQ(C_MP3Stream_DecodeInit(&a, Bytes(file), Len(file), 44100, 16, qtrue), nullptr);
    std::string pa;
    for (int i = 0; i < at; i++) {
      ASSERT_GT(C_MP3Stream_Decode(&a, qfalse), 0);
      pa.append(reinterpret_cast<const char*>(a.bufPacket), 4608);
    }
    MP3STREAM b = a;
    std::string pb = pa;
    while (true) {
      const int na = C_MP3Stream_Decode(&a, qfalse);
      if (na) pa.append(reinterpret_cast<const char*>(a.bufPacket), static_cast<size_t>(na));
      const int nb = C_MP3Stream_Decode(&b, qfalse);
      if (nb) pb.append(reinterpret_cast<const char*>(b.bufPacket), static_cast<size_t>(nb));
      ASSERT_EQ(na, nb);
      if (!na) break;
    }
    EXPECT_TRUE(pa == ref);
    EXPECT_TRUE(pb == ref);
  }
  MP3STREAM c;
  ASSERT_STREQ(C_MP3Stream_DecodeInit(&c, Bytes(file), Len(file), 44100, 16, qtrue), nullptr);
  for (int i = 0; i < 41; i++) C_MP3Stream_Decode(&c, qtrue);
  EXPECT_TRUE(DecodeRest(&c) == ref.substr(41 * 4608));
}

}  // namespace
