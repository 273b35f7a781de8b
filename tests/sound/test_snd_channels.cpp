// Tests of the channel choice, spatialisation, respatialisation, looping sounds and the
// refusals of bad entities and handles.
#include <functional>

#include "core/com_print.h"
#include "snd_fixture.h"
#include "support/errors.h"

namespace {

class SoundChannelTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WriteBase("sound/null.wav", MonoWav16({0}));
    WriteBase("sound/hum.wav", MonoWav16(std::vector<int16_t>(500, 1000)));
    WriteBase("sound/beep.wav", MonoWav16(std::vector<int16_t>(500, 2000)));
    Start();
    hum = S_RegisterSound("sound/hum");
    beep = S_RegisterSound("sound/beep");
    ASSERT_GT(hum, 0);
    ASSERT_GT(beep, 0);
    SetListener(0, {0, 0, 0});
  }
  void SetListener(int ent, std::array<float, 3> at) {
    vec3_t origin = {at[0], at[1], at[2]};
    vec3_t axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    S_Respatialize(ent, origin, axis, 0);
  }
  int ChannelOf(int ent, int entchannel) const {
    for (int i = 0; i < MAX_CHANNELS; i++) {
      if (s_channels[i].pSfx && s_channels[i].iEntNum == ent &&
          s_channels[i].eEntChannel == entchannel) {
        return i;
      }
    }
    return -1;
  }
  int Busy() const {
    int n = 0;
    for (const channel_t& ch : s_channels) n += ch.pSfx != nullptr;
    return n;
  }
  sfxHandle_t hum = 0;
  sfxHandle_t beep = 0;
};

TEST_F(SoundChannelTest, TheChannelChoiceTable) {
  // Entity 7 on entity channel 2 twice: the second replaces the first.
  S_StartSound(nullptr, 7, 2, hum);
  S_StartSound(nullptr, 7, 2, beep);
  EXPECT_EQ(Busy(), 1);
  EXPECT_EQ(s_channels[ChannelOf(7, 2)].pSfx, &s_knownSfx[beep]);

  // A voice replaces another voice channel of the same entity.
  S_StartSound(nullptr, 7, 3, hum);
  const int voice = ChannelOf(7, 3);
  S_StartSound(nullptr, 7, 4, beep);
  EXPECT_EQ(ChannelOf(7, 3), -1);
  EXPECT_EQ(ChannelOf(7, 4), voice);
  EXPECT_EQ(s_entityWavVol[7], -1);  // a voice start resets the lip-sync level

  // Channel 0 and 11 never replace; with every channel busy the oldest replaceable one goes.
  S_StopSounds();
  for (int i = 0; i < MAX_CHANNELS; i++) {
    S_StartSound(nullptr, 9, i % 2 ? 11 : 0, hum);
    s_channels[i].iStartSample = 1000 + (i == 5 || i == 9 ? -500 : i);
  }
  EXPECT_EQ(Busy(), MAX_CHANNELS);
  S_StartSound(nullptr, 9, 0, beep);
  EXPECT_EQ(s_channels[5].pSfx, &s_knownSfx[beep]);  // ties keep the lower channel
  EXPECT_EQ(s_channels[9].pSfx, &s_knownSfx[hum]);

  // The listener's playing channels are never taken for another entity, nor loops.
  S_StopSounds();
  for (int i = 0; i < MAX_CHANNELS; i++) {
    S_StartSound(nullptr, i < 3 ? 0 : 9, 0, hum);
    s_channels[i].iStartSample = i;
  }
  s_channels[3].bLoopSound = qtrue;
  S_StartSound(nullptr, 9, 0, beep);
  EXPECT_EQ(s_channels[4].pSfx, &s_knownSfx[beep]);
  S_StartSound(nullptr, 0, 0, beep);  // the listener itself may take its own
  EXPECT_EQ(s_channels[0].pSfx, &s_knownSfx[beep]);

  // Master volume: 191 for the listener on channels 0 to 7, else 255.
  S_StopSounds();
  S_StartSound(nullptr, 0, 2, hum);
  S_StartSound(nullptr, 0, 8, beep);
  S_StartSound(nullptr, 3, 2, beep);
  EXPECT_EQ(s_channels[ChannelOf(0, 2)].iMasterVol, 191);
  EXPECT_EQ(s_channels[ChannelOf(0, 8)].iMasterVol, 255);
  EXPECT_EQ(s_channels[ChannelOf(3, 2)].iMasterVol, 255);
}

TEST_F(SoundChannelTest, SpatialisationNumbers) {
  struct Case {
    std::array<float, 3> at;
    int entchannel;
    int left;
    int right;
  };
  // Ahead: half each side; straight left: all left. The distance factor: 1 - (d - full) × falloff.
  const Case cases[] = {
      {{300, 0, 0}, 0, static_cast<int>(0.5f * 0.9648f * 255), static_cast<int>(0.5f * 0.9648f * 255)},
      {{0, 300, 0}, 0, static_cast<int>(1.0f * 0.9648f * 255), 0},
      {{0, -100, 0}, 0, 0, 255},
      {{1506, 0, 0}, 0, 0, 0},
      {{5000, 0, 0}, 0, 0, 0},  // the factor goes negative; volumes stop at 0
      {{0, 800, 0}, 3, static_cast<int>((1.0f - 32 * 0.0008f) * 255), 0},
      {{0, 400, 0}, 4, static_cast<int>((1.0f - 54.4f * 0.004f) * 255), 0},
      {{0, 1300, 0}, 11, static_cast<int>((1.0f - 20 * 0.0008f) * 255), 0},
      {{0, 9000, 0}, 5, 255, 0},  // no fall-off
  };
  for (const Case& c : cases) {
    vec3_t origin = {c.at[0], c.at[1], c.at[2]};
    int left = -1;
    int right = -1;
    S_SpatializeOrigin(origin, 255, &left, &right, c.entchannel);
    EXPECT_NEAR(left, c.left, 1) << c.at[0] << " " << c.at[1] << " chan " << c.entchannel;
    EXPECT_NEAR(right, c.right, 1) << c.at[0] << " " << c.at[1] << " chan " << c.entchannel;
  }
  // A separation outside 0..1 keeps the volumes within 0..255 (unclamped: 5 and 1 × 255).
  Cvar_Set("s_separation", "3");
  vec3_t right = {0, -100, 0};
  int left = -1;
  int rightVol = -1;
  S_SpatializeOrigin(right, 255, &left, &rightVol, 0);
  EXPECT_EQ(left, 255);
  EXPECT_EQ(rightVol, 255);
}

TEST_F(SoundChannelTest, RespatialisationFreesInaudibleSoundsButKeepsVoices) {
  vec3_t far = {1600, 0, 0};
  vec3_t farther = {2100, 0, 0};  // beyond a voice's range too
  vec3_t near = {0, 300, 0};
  S_StartSound(far, 4, 0, hum);
  S_StartSound(farther, 4, 3, beep);
  S_StartSound(nullptr, 6, 2, hum);
  S_UpdateEntityPosition(6, near);
  S_StartSound(far, 8, 10, beep);  // never spatialised
  SetListener(0, {0, 0, 0});
  EXPECT_EQ(ChannelOf(4, 0), -1);
  ASSERT_NE(ChannelOf(4, 3), -1);
  EXPECT_EQ(s_channels[ChannelOf(4, 3)].iLeftVol, 0);
  const channel_t& follows = s_channels[ChannelOf(6, 2)];
  EXPECT_NEAR(follows.iLeftVol, 246, 1);
  EXPECT_EQ(follows.iRightVol, 0);
  EXPECT_EQ(s_channels[ChannelOf(8, 10)].iLeftVol, 255);
  EXPECT_EQ(s_channels[ChannelOf(8, 10)].iRightVol, 255);
}

TEST_F(SoundChannelTest, LoopRequestsOfOneSoundShareOneChannel) {
  vec3_t here = {0, 0, 0};
  vec3_t zero = {0, 0, 0};
  S_ClearLoopingSounds();
  for (int i = 0; i < 3; i++) S_AddLoopingSound(20 + i, here, zero, hum, 1);
  S_AddLoopingSound(30, here, zero, beep, 1);
  SetListener(0, {0, 0, 0});
  EXPECT_EQ(Busy(), 2);
  for (const channel_t& ch : s_channels) {
    if (ch.pSfx == &s_knownSfx[hum]) {
      EXPECT_TRUE(ch.bLoopSound);
      EXPECT_EQ(ch.iLeftVol, 255);  // three times 127, capped
      EXPECT_EQ(ch.iRightVol, 255);
    }
  }
  // The next frame rebuilds the loops; the 65th request of a frame is ignored.
  S_ClearLoopingSounds();
  for (int i = 0; i < MAX_LOOP_SOUNDS; i++) S_AddLoopingSound(1, here, zero, hum, 1);
  S_AddLoopingSound(1, here, zero, beep, 1);
  EXPECT_EQ(numLoopSounds, MAX_LOOP_SOUNDS);
  SetListener(0, {0, 0, 0});
  EXPECT_EQ(Busy(), 1);
  // A silent loop takes no channel.
  S_ClearLoopingSounds();
  vec3_t far = {9000, 0, 0};
  S_AddLoopingSound(1, far, zero, hum, 1);
  SetListener(0, {0, 0, 0});
  EXPECT_EQ(Busy(), 0);
}

TEST_F(SoundChannelTest, BadEntitiesHandlesAndChannelsAreDropErrors) {
  vec3_t here = {0, 0, 0};
  // Each refusal is a drop error with its message; with an origin the entity number is
  // checked too, since it indexes the voice and lip-sync tables.
  auto dropMessage = [](const std::function<void()>& fn) {
    const int level = CatchComError(fn);
    return level == ERR_DROP ? std::string(com_errorMessage) : "level " + std::to_string(level);
  };
  EXPECT_EQ(dropMessage([&] { S_StartSound(here, 1024, 3, hum); }), "S_StartSound: bad entitynum 1024");
  EXPECT_EQ(dropMessage([&] { S_StartSound(here, -1, 0, hum); }), "S_StartSound: bad entitynum -1");
  EXPECT_EQ(dropMessage([] { S_StartSound(nullptr, 5000, 0, 1); }), "S_StartSound: bad entitynum 5000");
  EXPECT_EQ(dropMessage([] { S_StartSound(nullptr, 1, 0, 9999); }),
            "S_StartSound: handle 9999 out of range");
  EXPECT_EQ(dropMessage([] { S_StartSound(nullptr, 1, -1, 1); }), "S_PickChannel: entchannel<0");
  EXPECT_EQ(dropMessage([] { S_StartLocalSound(-1, 0); }), "S_StartLocalSound: handle -1 out of range");
  EXPECT_EQ(dropMessage([] { S_RestartLocalSound(-1, 0); }), "S_RestartLocalSound: handle -1 out of range");
  EXPECT_EQ(dropMessage([&] { S_UpdateEntityPosition(1024, here); }),
            "S_UpdateEntityPosition: bad entitynum 1024");
  EXPECT_EQ(dropMessage([&] { S_AddLoopingSound(1, here, here, 77, 0); }),
            "S_AddLoopingSound: handle 77 out of range");
  EXPECT_EQ(dropMessage([] { S_StartLocalLoopingSound(77); }),
            "S_StartLocalLoopingSound: handle 77 out of range");
  EXPECT_EQ(dropMessage([&] { S_StartAmbientSound(here, 2000, 9, hum); }),
            "S_StartAmbientSound: bad entitynum 2000");
  EXPECT_EQ(dropMessage([] { S_CIN_StopSound(-2); }), "S_CIN_StopSound: handle -2 out of range");
  EXPECT_EQ(Busy(), 0);
  // A sound with no samples cannot loop.
  WriteBase("sound/empty.wav", [] {
    WavSpec s;
    s.omitData = true;
    return WavBytes(s);
  }());
  const sfxHandle_t empty = S_RegisterSound("sound/empty");
  CapturePrints([] {});
  ASSERT_GT(empty, 0);
  EXPECT_EQ(dropMessage([&] { S_AddLoopingSound(1, here, here, empty, 0); }),
            "sound/empty has length 0");

  // Muted, nothing starts.
  S_DisableSounds();
  S_StartSound(nullptr, 1, 0, hum);
  EXPECT_EQ(Busy(), 0);
}

TEST_F(SoundChannelTest, StoppingACinematicSoundFreesItsChannelAndData) {
  S_StartSound(nullptr, 3, 2, hum);
  S_CIN_StopSound(hum);
  EXPECT_EQ(Busy(), 0);
  EXPECT_EQ(s_knownSfx[hum].pSoundData, nullptr);
  EXPECT_FALSE(s_knownSfx[hum].bInMemory);
  // It loads again on its next start.
  S_StartSound(nullptr, 3, 2, hum);
  EXPECT_NE(s_knownSfx[hum].pSoundData, nullptr);
}

}  // namespace
