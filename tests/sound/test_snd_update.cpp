// Tests of the update: the sound time from a scripted play position, the painting window,
// channel starts and ends, the clock's reset, lip-sync grading and silencing the buffer.
#include "snd_fixture.h"
#include "sound/snd_music.h"

namespace {

class SoundUpdateTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteBase("sound/null.wav", MonoWav16({0}));
    Start();
  }
  sfxHandle_t Sound(const std::string& name, const std::vector<int16_t>& samples) {
    WriteBase(name + ".wav", MonoWav16(samples));
    return S_RegisterSound(name.c_str());
  }
};

TEST_F(SoundUpdateTest, TheWindowRunsFromPreStepToMixAheadAndTheTimeSurvivesWraps) {
  const sfxHandle_t h = Sound("sound/tone", std::vector<int16_t>(3000, 4000));
  FakeOutput::position = 2 * 1000;
  S_StartLocalSound(h, 2);
  S_Update();
  EXPECT_EQ(s_soundtime, 1000);
  EXPECT_EQ(s_paintedtime, 1000 + 4410);  // painted up to the mix-ahead end
  const channel_t* ch = nullptr;
  for (const channel_t& c : s_channels) {
    if (c.pSfx) ch = &c;
  }
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch->iStartSample, 1000 + 1102);  // the sound starts at the pre-step
  EXPECT_EQ(Left(1000 + 1101), 0);
  EXPECT_NE(Left(1000 + 1102), 0);

  // A smaller position is a wrap: the time goes on growing.
  FakeOutput::position = 2 * 16000;
  S_Update();
  EXPECT_EQ(s_soundtime, 16000);
  FakeOutput::position = 2 * 100;
  S_Update();
  EXPECT_EQ(s_soundtime, 16384 + 100);
  // The sound has ended by now and its channel is free.
  EXPECT_EQ(ch->pSfx, nullptr);

  // Far along the 32-bit clock a wrap starts it again and stops every sound.
  S_StartLocalSound(h, 2);
  s_paintedtime = 0x40000001;
  FakeOutput::position = 0;
  S_Update();
  EXPECT_EQ(s_soundtime, 0);
  for (const channel_t& c : s_channels) EXPECT_EQ(c.pSfx, nullptr);
}

TEST_F(SoundUpdateTest, LoopsStayAndMutedSoundMixesNothing) {
  const sfxHandle_t h = Sound("sound/hum", std::vector<int16_t>(300, 3000));
  vec3_t here = {0, 0, 0};
  vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  S_AddLoopingSound(5, here, here, h, 1);
  S_Respatialize(0, here, axis, 0);
  for (int frame = 1; frame < 6; frame++) {
    FakeOutput::position = 2 * 2000 * frame;
    S_Update();
  }
  int loops = 0;
  for (const channel_t& c : s_channels) loops += c.pSfx && c.bLoopSound;
  EXPECT_EQ(loops, 1);
  EXPECT_NE(Left(s_paintedtime - 1), 0);

  S_DisableSounds();
  const int painted = s_paintedtime;
  FakeOutput::position = 2 * 14000;
  S_Update();
  EXPECT_EQ(s_paintedtime, painted);
}

TEST_F(SoundUpdateTest, LipSyncGradesTheVoiceLevel) {
  // Samples whose (s >> 8) squared is known: 0x1600 >> 8 = 22, squared 484; 0x1700: 529.
  std::vector<int16_t> samples(2000, 0x1600);
  for (int i = 1000; i < 2000; i++) samples[i] = 0x1700;
  samples[1950] = 0x6000;
  const sfxHandle_t h = Sound("sound/talk", samples);
  ASSERT_GT(h, 0);
  sfx_t* sfx = &s_knownSfx[h];
  sfx->fMaxVol = 1000;
  Cvar_Set("s_threshold1", "0.5");  // 500

  auto measure = [&](int offset) {
    S_StopSounds();
    S_StartSound(nullptr, 12, 3, h);
    channel_t* ch = nullptr;
    for (channel_t& c : s_channels) {
      if (c.pSfx) ch = &c;
    }
    ch->iStartSample = 10000 - offset;
    s_soundtime = 9000;
    next_amplitude = 0;
    S_DoLipSynchs(10000);
    return s_entityWavVol[12];
  };
  EXPECT_EQ(measure(0), -1);     // 484 < 500
  EXPECT_EQ(measure(1000), 1);   // 529: at or above 500, below 4,000
  // 150 samples before the end: two samples, 529 and 96^2 = 9,216, mean 4,872: grade 2.
  EXPECT_EQ(measure(1850), 2);
  EXPECT_EQ(measure(2000), 0);   // past the end
  sfx->fMaxVol = 1;
  EXPECT_EQ(measure(1000), 4);

  // Between measurements the stored level is kept; a non-voice entity reads 0.
  next_amplitude = s_soundtime + 800;
  S_DoLipSynchs(10001);
  EXPECT_EQ(s_entityWavVol[12], 4);
  EXPECT_EQ(s_entityWavVol[13], 0);
}

TEST_F(SoundUpdateTest, ClearingTheBufferSilencesItAndEndsTheRawStream) {
  std::fill(FakeOutput::buffer.begin(), FakeOutput::buffer.end(), 77);
  FakeOutput::position = 2 * 600;
  s_rawend = 500;  // all played
  S_ClearSoundBuffer();
  EXPECT_EQ(s_rawend, 0);
  for (short s : FakeOutput::buffer) ASSERT_EQ(s, 0);
  // Muted, the buffer is left alone.
  S_DisableSounds();
  std::fill(FakeOutput::buffer.begin(), FakeOutput::buffer.end(), 77);
  S_ClearSoundBuffer();
  EXPECT_EQ(FakeOutput::buffer[5], 77);
}

// Whatever the two mixing times are set to, they are held to a second, so an update paints
// from no earlier than the play position to no later than a second ahead of it.
TEST_F(SoundUpdateTest, HostileMixingTimesAreHeldToASecond) {
  const sfxHandle_t h = Sound("sound/tone", std::vector<int16_t>(30000, 4000));
  for (const char* name : {"s_mixahead", "s_mixPreStep"}) {
    for (const char* value : {"-2147483649", "2147483648", "1e39", "-1e39", "nan", "inf", "1e30", "0"}) {
      SCOPED_TRACE(std::string(name) + " " + value);
      CapturePrints([&] { Cvar_Set(name, value); });
      FakeOutput::position = (FakeOutput::position + 2 * 3000) % (2 * FakeOutput::frames);
      S_StartLocalSound(h, 2);
      S_Update();
      EXPECT_GE(s_paintedtime, s_soundtime);
      EXPECT_LE(s_paintedtime, s_soundtime + FakeOutput::speed);
    }
    Cvar_Reset(name);
  }
}

// With its device closed under it the output has no size: nothing is mixed, timed or
// cleared against it.
TEST_F(SoundUpdateTest, AClosedOutputIsNeitherMixedNorCleared) {
  S_Update();
  const int painted = s_paintedtime;
  dma = dmaInfo_t{};
  S_Update();
  S_ClearSoundBuffer();
  EXPECT_EQ(s_paintedtime, painted);
}

// What a stream had queued and not yet played when the output was silenced (a file read
// whole) plays from the next mix's start on, so music goes on where it was; clearing again
// before that mix changes nothing, and a stream stopped in between leaves nothing held.
TEST_F(SoundUpdateTest, AQueuedStreamGoesOnAfterTheSilence) {
  std::vector<int16_t> stream(2 * 3000);
  for (size_t i = 0; i < stream.size(); i++) stream[i] = static_cast<int16_t>(i * 7 % 5000 - 2500);
  const auto frame = [&](int i) {
    return std::pair<int, int>((64 * stream[2 * i]) >> 8, (64 * stream[2 * i + 1]) >> 8);
  };
  const std::pair<int, int> silence{0, 0};
  const struct {
    const char* name;
    int clears;
    bool stopped;
  } cases[] = {{"one read", 1, false}, {"three reads", 3, false}, {"stopped", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S_ResetSoundTime();
    FakeOutput::position = 2 * 1000;
    S_Update();
    ASSERT_EQ(s_soundtime, 1000);
    s_rawend = s_soundtime;
    S_RawSamples(3000, 22050, 2, 2, reinterpret_cast<const byte*>(stream.data()), 0.25f, 1);
    S_Update();
    EXPECT_EQ(Left(1000 + 1102), frame(1102).first);  // the stream as queued

    // 200 frames played, then the read; 300 more while it lasted.
    FakeOutput::position = 2 * 1200;
    for (int i = 0; i < c.clears; i++) {
      S_ClearSoundBuffer();
      FakeOutput::position += 2 * 100;
    }
    for (short s : FakeOutput::buffer) ASSERT_EQ(s, 0);
    if (c.stopped) S_StopBackgroundTrack();
    FakeOutput::position = 2 * 1500;
    S_Update();
    const int start = 1500 + 1102;
    EXPECT_EQ(s_rawend, c.stopped ? 0 : start + 2800);
    for (int t = 1500; t < start; t++) ASSERT_EQ(Left(t), 0) << t;
    for (int t = start; t < s_paintedtime; t++) {
      const std::pair<int, int> heard{Left(t), Right(t)};
      const bool queued = !c.stopped && t < start + 2800;
      ASSERT_EQ(heard, queued ? frame(200 + t - start) : silence) << t;
    }
  }
}

}  // namespace
