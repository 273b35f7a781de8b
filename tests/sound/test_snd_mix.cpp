// Tests of the mixer against a reference mix computed frame by frame in the test: volumes,
// pans, clipping, loops, voices, the raw stream, chunk edges and the buffer's wrap.
#include <cmath>
#include <cstring>

#include "snd_fixture.h"
#include "support/mp3_builder.h"

namespace {

class SoundMixTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteBase("sound/null.wav", MonoWav16({0}));
    Start();
  }
  // A registered sound of the given samples.
  sfx_t* Sound(const std::string& name, const std::vector<int16_t>& samples) {
    WriteBase(name + ".wav", MonoWav16(samples));
    sfxHandle_t h = S_RegisterSound(name.c_str());
    EXPECT_GT(h, 0) << name;
    return &s_knownSfx[h];
  }
  channel_t* Channel(int i, sfx_t* sfx, int left, int right, int start, int entchannel = 0,
                     bool loop = false) {
    channel_t* ch = &s_channels[i];
    S_ClearChannel(ch);
    ch->pSfx = sfx;
    ch->iLeftVol = left;
    ch->iRightVol = right;
    ch->iStartSample = start;
    ch->eEntChannel = entchannel;
    ch->bLoopSound = loop;
    return ch;
  }
  // What a plain mix writes for frame t: the raw ring, then every channel, then clipping.
  std::pair<int, int> Reference(int t) const {
    int left = 0;
    int right = 0;
    if (t < s_rawend) {
      left = s_rawsamples[t & (MAX_RAW_SAMPLES - 1)].left;
      right = s_rawsamples[t & (MAX_RAW_SAMPLES - 1)].right;
    }
    const int effects = std::min(256, static_cast<int>(s_volume->value * 256));
    const int voice = std::min(256, static_cast<int>(s_volumeVoice->value * 256));
    for (const channel_t& ch : s_channels) {
      if (!ch.pSfx || (ch.iLeftVol <= 0 && ch.iRightVol <= 0)) continue;
      const int n = ch.pSfx->iSamples;
      const int offset = ch.bLoopSound ? t % n : t - ch.iStartSample;
      if (offset < 0 || offset >= n) continue;
      const int vol = ch.eEntChannel >= 3 && ch.eEntChannel <= 5 ? voice : effects;
      const int s = ch.pSfx->pSoundData[offset];
      left += (vol * ch.iLeftVol * s) >> 8;
      right += (vol * ch.iRightVol * s) >> 8;
    }
    auto clip = [](int v) { return std::clamp(v >> 8, -32768, 32767); };
    return {clip(left), clip(right)};
  }
  // A lame-made mono tone at file (below the tree) and mpg123's decode of it with args.
  std::vector<int16_t> Mp3Tone(const std::string& file, double seconds, const std::string& args) {
    Mp3ToneOptions o;
    o.channels = 1;
    o.seconds = seconds;
    o.kbps = 64;
    EXPECT_FALSE(EncodeMp3Tone(tree, file, o).empty());
    const std::string pcm = DecodeWithMpg123(tree, file, args);
    EXPECT_GT(pcm.size(), 20000u);
    std::vector<int16_t> out(pcm.size() / 2);
    memcpy(out.data(), pcm.data(), out.size() * 2);
    return out;
  }
  // Paints 0..end and compares it with one channel of samples from start at these volumes.
  void PaintAndCompareOne(const std::vector<int16_t>& samples, int count, int start, int end,
                          int vol, int left, int right) {
    std::fill(FakeOutput::buffer.begin(), FakeOutput::buffer.end(), 0x1234);
    s_paintedtime = 0;
    S_PaintChannels(end);
    auto clip = [](int v) { return std::clamp(v >> 8, -32768, 32767); };
    for (int t = 0; t < end; t++) {
      const int i = t - start;
      const int s = i >= 0 && i < count && i < static_cast<int>(samples.size()) ? samples[i] : 0;
      ASSERT_EQ(Left(t), clip((vol * left * s) >> 8)) << "frame " << t;
      ASSERT_EQ(Right(t), clip((vol * right * s) >> 8)) << "frame " << t;
    }
  }
  // Paints from..to over a buffer filled with a marker and compares every frame.
  void PaintAndCompare(int from, int to) {
    std::fill(FakeOutput::buffer.begin(), FakeOutput::buffer.end(), 0x1234);
    s_paintedtime = from;
    S_PaintChannels(to);
    EXPECT_EQ(s_paintedtime, to);
    for (int t = from; t < to; t++) {
      const auto [l, r] = Reference(t);
      ASSERT_EQ(Left(t), l) << "frame " << t;
      ASSERT_EQ(Right(t), r) << "frame " << t;
    }
    // Nothing outside the window is written.
    for (int t = to; t < from + FakeOutput::frames; t++) {
      ASSERT_EQ(Left(t), 0x1234) << "frame " << t;
      ASSERT_EQ(Right(t), 0x1234) << "frame " << t;
    }
  }
};

std::vector<int16_t> Ramp(int n, int scale, int offset = 0) {
  std::vector<int16_t> out(n);
  for (int i = 0; i < n; i++) out[i] = static_cast<int16_t>(((i * scale + offset) % 60000) - 30000);
  return out;
}

TEST_F(SoundMixTest, ChannelsLoopsVoicesAndTheRawStreamMixAcrossChunksAndTheWrap) {
  const int frames = FakeOutput::frames;
  const int from = frames - 1500;  // the window crosses the buffer's end
  const int to = from + 3000;      // 1,024 + 1,024 + 952
  sfx_t* oneShot = Sound("sound/oneshot", Ramp(2500, 37));
  sfx_t* loop = Sound("sound/loop", Ramp(300, 211, 7));
  sfx_t* voice = Sound("sound/voice", Ramp(4000, 13, 100));
  sfx_t* loud = Sound("sound/loud", std::vector<int16_t>(5000, 32767));
  sfx_t* quiet = Sound("sound/quiet", std::vector<int16_t>(5000, -32768));
  Channel(0, oneShot, 200, 55, from - 100);  // ends in the middle of the third chunk
  Channel(3, loop, 90, 255, 0, 0, true);
  Channel(7, voice, 255, 128, from + 10, 3);  // starts in the window
  Channel(9, loud, 255, 255, from - 2000);
  Channel(10, loud, 255, 0, from - 2000);  // two full-scale sounds clip
  Channel(12, quiet, 0, 255, from - 4000);  // ends in the window; clips below as well
  Channel(20, quiet, 0, 0, from);  // silent channels add nothing
  // Raw samples that end in the middle of the second chunk.
  std::vector<int16_t> raw(2 * 1500);
  for (int i = 0; i < 1500; i++) {
    raw[2 * i] = static_cast<int16_t>(i * 20);
    raw[2 * i + 1] = static_cast<int16_t>(-i * 20);
  }
  s_soundtime = from;
  s_rawend = from;
  S_RawSamples(1500, 22050, 2, 2, reinterpret_cast<const byte*>(raw.data()), 0.5f, 1);
  EXPECT_EQ(s_rawend, from + 1500);
  Cvar_Set("s_volume", "0.5");
  PaintAndCompare(from, to);
  // The voice plays at the voice volume, whatever the effects volume.
  EXPECT_EQ(Left(from + 20), Reference(from + 20).first);
}

TEST_F(SoundMixTest, SumsClipAndAVolumeAboveOneMixesAsOne) {
  sfx_t* loud = Sound("sound/loud", std::vector<int16_t>(3000, 32767));
  sfx_t* low = Sound("sound/low", std::vector<int16_t>(3000, -32768));
  Channel(0, loud, 255, 0, 0);
  Channel(1, loud, 255, 0, 0);
  Channel(2, low, 0, 255, 0);
  Channel(3, low, 0, 255, 0);
  Cvar_Set("s_volume", "1.0");
  PaintAndCompare(0, 2000);
  EXPECT_EQ(Left(5), 32767);
  EXPECT_EQ(Right(5), -32768);
  const std::vector<short> atOne = FakeOutput::buffer;
  // Without the limit the products would overflow.
  Cvar_Set("s_volume", "300");
  PaintAndCompare(0, 2000);
  EXPECT_EQ(FakeOutput::buffer, atOne);
  Cvar_Set("s_volume", "-3");
  s_paintedtime = 0;
  S_PaintChannels(100);
  EXPECT_EQ(Left(50), 0);
}

TEST_F(SoundMixTest, TheTestToneReplacesTheMix) {
  sfx_t* loud = Sound("sound/loud", std::vector<int16_t>(3000, 32767));
  Channel(0, loud, 255, 255, 0);
  Cvar_Set("s_testsound", "1");
  s_paintedtime = 5000;
  S_PaintChannels(6100);
  for (int t = 5000; t < 6100; t++) {
    const int expected = static_cast<int>(std::sin(t * 0.1) * 20000 * 256) >> 8;
    ASSERT_EQ(Left(t), expected) << t;
    ASSERT_EQ(Right(t), expected) << t;
  }
}

TEST_F(SoundMixTest, RawSamplesAtOtherRatesWidthsAndChannels) {
  s_soundtime = 100;
  s_rawend = 0;
  Cvar_Set("developer", "1");
  const int16_t mono[3] = {1000, -2000, 3000};
  std::string out = CapturePrints([&] {
    S_RawSamples(3, 11025, 2, 1, reinterpret_cast<const byte*>(mono), 1.0f, 1);
  });
  // A stream behind the play position starts again from it.
  EXPECT_NE(out.find("S_RawSamples: resetting minimum: 0 < 100\n"), std::string::npos) << out;
  // Each 11,025 Hz frame is written twice at 22,050 Hz, from the sound time on.
  ASSERT_EQ(s_rawend, 106);
  const int expected[6] = {1000, 1000, -2000, -2000, 3000, 3000};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(s_rawsamples[100 + i].left, expected[i] * 256) << i;
    EXPECT_EQ(s_rawsamples[100 + i].right, expected[i] * 256) << i;
  }
  // Adding: a second stereo stream at the output rate sums into the same frames.
  s_rawend = 100;
  const int16_t stereo[4] = {10, 20, 30, 40};
  S_RawSamples(2, 22050, 2, 2, reinterpret_cast<const byte*>(stereo), 0.5f, 0);
  EXPECT_EQ(s_rawsamples[100].left, 1000 * 256 + 10 * 128);
  EXPECT_EQ(s_rawsamples[101].right, 1000 * 256 + 40 * 128);

  // 8-bit: signed stereo, unsigned mono; 44,100 Hz drops every other frame.
  s_rawend = 200;
  const signed char st8[4] = {-5, 5, -6, 6};
  S_RawSamples(2, 22050, 1, 2, reinterpret_cast<const byte*>(st8), 1.0f, 1);
  EXPECT_EQ(s_rawsamples[200].left, -5 * 256 * 256);
  EXPECT_EQ(s_rawsamples[201].right, 6 * 256 * 256);
  const byte mono8[4] = {128, 0, 255, 7};
  S_RawSamples(4, 44100, 1, 1, mono8, 1.0f, 1);
  EXPECT_EQ(s_rawend, 204);
  EXPECT_EQ(s_rawsamples[202].left, 0);
  EXPECT_EQ(s_rawsamples[203].left, 127 * 256 * 256);

  // Other widths write nothing.
  S_RawSamples(4, 22050, 3, 1, mono8, 1.0f, 1);
  EXPECT_EQ(s_rawend, 204);

  // More than the ring ahead of the play position is reported.
  std::vector<int16_t> lots(2 * 20000, 1);
  out = CapturePrints([&] {
    S_RawSamples(20000, 22050, 2, 2, reinterpret_cast<const byte*>(lots.data()), 1.0f, 1);
  });
  EXPECT_NE(out.find("S_RawSamples: overflowed 20204 > 100\n"), std::string::npos) << out;
  s_rawend = 0;
  out = CapturePrints([&] { S_RawSamples(1, 22050, 2, 2, mono8, 1.0f, 1); });
  EXPECT_NE(out.find("S_RawSamples: resetting minimum: 0 < 100\n"), std::string::npos) << out;
}

// A film or music volume variable set far up plays at full scale, as the mixer's own volumes
// do, instead of overflowing the ring's sums; a negative one is silence.
TEST_F(SoundMixTest, RawSampleVolumesAreHeldToFullScale) {
  const int16_t loud[4] = {32767, -32768, -32768, 32767};
  const byte loud8[2] = {255, 0};
  const struct {
    float volume;
    int factor;
  } cases[] = {{1.0f, 256}, {256.0f, 256}, {1e9f, 256}, {0.5f, 128}, {-3.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    s_soundtime = 0;
    s_rawend = 0;
    S_RawSamples(2, 22050, 2, 2, reinterpret_cast<const byte*>(loud), c.volume, 1);
    // A second track added over the first, as a cross-fade does.
    s_rawend = 0;
    S_RawSamples(2, 22050, 2, 2, reinterpret_cast<const byte*>(loud), c.volume, 0);
    EXPECT_EQ(s_rawsamples[0].left, 2 * c.factor * 32767);
    EXPECT_EQ(s_rawsamples[0].right, 2 * c.factor * -32768);
    S_RawSamples(2, 22050, 1, 1, loud8, c.volume, 1);
    EXPECT_EQ(s_rawsamples[2].left, c.factor * 256 * 127);
    EXPECT_EQ(s_rawsamples[3].right, c.factor * 256 * -128);
    s_paintedtime = 0;
    S_PaintChannels(4);
    EXPECT_EQ(Left(0), c.factor ? 32767 : 0);
    EXPECT_EQ(Right(0), c.factor ? -32768 : 0);
  }
}

}  // namespace

// An MP3 effect is decoded whole when it loads and mixes as the samples mpg123 decodes from
// it, taken at the output rate.
TEST_F(SoundMixTest, AnMp3SoundMixesAsItsWholeDecode) {
  const std::vector<int16_t> full = Mp3Tone("baseroot/base/sound/tone.mp3", 0.3, "-m");
  // 44,100 Hz becomes the output's 22,050 Hz by taking every second sample.
  std::vector<int16_t> decoded(full.size() / 2);
  int peak = 0;
  for (size_t i = 0; i < decoded.size(); i++) {
    decoded[i] = full[2 * i];
    peak = std::max(peak, std::abs(static_cast<int>(decoded[i])) >> 8);
  }
  const sfxHandle_t h = S_RegisterSound("sound/tone");
  ASSERT_GT(h, 0);
  sfx_t* sfx = &s_knownSfx[h];
  ASSERT_EQ(sfx->iSamples, static_cast<int>(decoded.size()));
  EXPECT_EQ(sfx->fMaxVol, peak);

  const int start = 100;
  const int end = start + sfx->iSamples + 500;  // the sound ends inside the last chunk
  ASSERT_LT(end, FakeOutput::frames);
  Channel(0, sfx, 200, 90, start);
  Cvar_Set("s_volume", "0.75");
  PaintAndCompareOne(decoded, sfx->iSamples, start, end, 192, 200, 90);
}

// A long voice stays compressed; its channel decodes it at the output rate while it mixes,
// giving what mpg123 decodes at half rate. A voice at volume 0 has an empty window, and the
// lip-sync reading of it stays inside the window.
TEST_F(SoundMixTest, AStreamedVoiceMixesAsItsHalfRateDecode) {
  const std::vector<int16_t> decoded =
      Mp3Tone("baseroot/base/sound/chars/npc/line.mp3", 0.6, "-m -2");
  const sfxHandle_t h = S_RegisterSound("sound/chars/npc/line");
  ASSERT_GT(h, 0);
  sfx_t* sfx = &s_knownSfx[h];
  ASSERT_EQ(sfx->eCompression, SFXC_MP3);
  ASSERT_NE(sfx->pMP3StreamHeader, nullptr);
  EXPECT_EQ(sfx->fMaxVol, 128.0f);  // no tag says otherwise
  S_StartLocalSound(h, 3);
  channel_t* ch = nullptr;
  for (channel_t& c : s_channels) {
    if (c.pSfx == sfx) ch = &c;
  }
  ASSERT_NE(ch, nullptr);
  const int start = 50;
  ch->iStartSample = start;
  ch->iLeftVol = 255;
  ch->iRightVol = 100;
  const int end = start + sfx->iSamples + 300;
  ASSERT_LT(end, FakeOutput::frames);
  PaintAndCompareOne(decoded, sfx->iSamples, start, end, 256, 255, 100);  // "s_volumeVoice" 1

  // A voice silenced before it was mixed: measured far past an empty window it reads silence.
  MP3Stream_Rewind(&ch->MP3SlidingDecodeWindow);
  ch->iLeftVol = ch->iRightVol = 0;
  ch->iStartSample = 0;
  next_amplitude = 0;
  s_soundtime = 1;
  S_DoLipSynchs(sfx->iSamples - 1000);
  EXPECT_EQ(s_entityWavVol[listener_number], -1);
}
