// Tests of start-up, the registry's names and hash, the table's limits, sound lengths and the
// "play" command.
#include "snd_fixture.h"
#include "support/expect_fatal.h"

namespace {

TEST_F(SoundTest, StartsMutedAndRegistrationUnmutesWithTheDefaultSoundAtHandleZero) {
  WriteBase("sound/null.wav", MonoWav16({0, 0, 0, 0}));
  std::string out = CapturePrints([] { S_Init(); });
  EXPECT_NE(out.find("------- sound initialization -------"), std::string::npos) << out;
  EXPECT_TRUE(s_soundStarted);
  EXPECT_TRUE(s_soundMuted);
  S_BeginRegistration();
  EXPECT_FALSE(s_soundMuted);
  EXPECT_EQ(s_numSfx, 1);
  EXPECT_STREQ(s_knownSfx[0].sName, "sound/null");
  EXPECT_EQ(s_knownSfx[0].iSamples, 4);
  for (const char* cmd : {"play", "soundlist", "soundinfo", "soundstop", "mp3_calcvols"}) {
    EXPECT_TRUE(Cmd_Exists(cmd)) << cmd;
  }
  EXPECT_STREQ(Cvar_VariableString("s_mp3overhead"), "31756");
  // The variables come in the documented order with their defaults.
  EXPECT_STREQ(Cvar_VariableString("s_volume"), "0.5");
  EXPECT_STREQ(Cvar_VariableString("s_khz"), "22");
  EXPECT_STREQ(Cvar_VariableString("s_threshold4"), "8");
  EXPECT_STREQ(Cvar_VariableString("s_soundpoolmegs"), "0");  // a low-memory machine
}

TEST_F(SoundTest, InitSoundZeroAndAFailedOutputLeaveSoundOff) {
  Cvar_Get("s_initsound", "0", 0);
  std::string out = CapturePrints([] { S_Init(); });
  EXPECT_NE(out.find("not initializing.\n------------------------------------\n"), std::string::npos)
      << out;
  EXPECT_FALSE(s_soundStarted);
  EXPECT_FALSE(Cmd_Exists("play"));

  Cvar_Set("s_initsound", "1");
  FakeOutput::fail = true;
  CapturePrints([] { S_Init(); });
  EXPECT_FALSE(s_soundStarted);
  EXPECT_TRUE(Cmd_Exists("play"));  // the commands stay
  S_BeginRegistration();
  EXPECT_EQ(S_RegisterSound("sound/x.wav"), 0);
  EXPECT_EQ(S_GetSampleLengthInMilliSeconds(0), 512000.0f);
  S_Shutdown();  // does nothing, and does not fail
  EXPECT_TRUE(Cmd_Exists("play"));
}

// A start over a running system, or again after the output failed, leaves one output and
// one set of commands.
TEST_F(SoundTest, ASecondStartRestartsRatherThanStartingOverTheFirst) {
  static int opened, closed;
  opened = closed = 0;
  snd_output = {[] {
                  const bool ok = FakeOutput::Init();
                  opened += ok;
                  return ok;
                },
                [] { ++closed, FakeOutput::Shutdown(); }, FakeOutput::GetDMAPos};
  const struct {
    const char* name;
    bool fail;
    int open;  // outputs left open after the second start
  } cases[] = {{"running", false, 1}, {"failed output", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened = closed = 0;
    FakeOutput::fail = c.fail;
    std::string out = CapturePrints([] { S_Init(); });
    out += CapturePrints([] { S_Init(); });
    EXPECT_EQ(out.find("already defined"), std::string::npos) << out;
    EXPECT_EQ(opened - closed, c.open);
    EXPECT_EQ(s_soundStarted, c.open);
    EXPECT_TRUE(Cmd_Exists("play"));
    S_Shutdown();
  }
}

TEST_F(SoundTest, NamesIgnoreCaseAndExtensionAndABackslashSharesTheChainOnly) {
  WriteBase("sound/weapons/fire.wav", MonoWav16({1, 2, 3}));
  Start();
  const sfxHandle_t a = S_RegisterSound("sound/weapons/Fire.wav");
  EXPECT_GT(a, 0);
  EXPECT_EQ(S_RegisterSound("SOUND/WEAPONS/FIRE.mp3"), a);
  EXPECT_STREQ(s_knownSfx[a].sName, "sound/weapons/fire");

  EXPECT_EQ(S_HashSfxName("sound\\weapons\\fire"), S_HashSfxName("sound/weapons/fire"));
  sfx_t* back = S_FindName("sound\\weapons\\fire");
  EXPECT_NE(back, &s_knownSfx[a]);

  sfx_t* dotted = S_FindName("sound/a.b.wav");
  EXPECT_STREQ(dotted->sName, "sound/a.b");
  EXPECT_EQ(S_HashSfxName("sound/a.b.wav"), S_HashSfxName("sound/a"));

  // The hash by hand: the lower-cased characters weighted by index + 119, low 7 bits.
  const char* name = "Ab/\\z";
  int sum = 0;
  const char lower[] = {'a', 'b', '/', '/', 'z'};
  for (int i = 0; i < 5; i++) sum += lower[i] * (i + 119);
  EXPECT_EQ(S_HashSfxName(name), sum & 127);
  EXPECT_EQ(S_HashSfxName(""), 0);
}

TEST_F(SoundTest, RegistryLimitsAndNameErrors) {
  WriteBase("sound/null.wav", MonoWav16({0}));
  Start();
  EXPECT_FATAL(S_FindName(nullptr), "S_FindName: NULL");
  EXPECT_FATAL(S_FindName(""), "S_FindName: empty name");
  const std::string longName(64, 'a');
  EXPECT_FATAL(S_FindName(longName.c_str()), "Sound name too long: a+");
  std::string out = CapturePrints([&] { EXPECT_EQ(S_RegisterSound(longName.c_str()), 0); });
  EXPECT_NE(out.find("Sound name exceeds MAX_QPATH - " + longName), std::string::npos);
  // An empty name, as a menu's asset line may give, is handle 0 with a warning.
  const int before = s_numSfx;
  out = CapturePrints([] { EXPECT_EQ(S_RegisterSound(""), 0); });
  EXPECT_NE(out.find("WARNING: S_RegisterSound: empty sound name\n"), std::string::npos) << out;
  EXPECT_EQ(s_numSfx, before);

  // Fill the table; with none missing a new name is fatal, with one missing its slot is reused.
  while (s_numSfx < MAX_SFX) S_FindName(("sound/n" + std::to_string(s_numSfx)).c_str());
  EXPECT_FATAL(S_FindName("sound/one_more"), "S_FindName: out of sfx_t");
  s_knownSfx[1234].bMissing = qtrue;
  s_knownSfx[4321].bMissing = qtrue;
  const std::string oldName = s_knownSfx[1234].sName;
  sfx_t* reused = S_FindName("sound/one_more");
  EXPECT_EQ(reused, &s_knownSfx[1234]);
  EXPECT_EQ(S_FindName("sound/one_more"), reused);
  // The old name left its chain: asking for it again takes the next missing slot.
  EXPECT_EQ(S_FindName(oldName.c_str()), &s_knownSfx[4321]);
}

TEST_F(SoundTest, MissingSoundsAreRememberedAndHandlesSurviveRegistration) {
  WriteBase("sound/a.wav", MonoWav16(std::vector<int16_t>(22050, 100)));
  Start();
  const sfxHandle_t a = S_RegisterSound("sound/a");
  EXPECT_GT(a, 0);
  EXPECT_EQ(S_RegisterSound("sound/none"), 0);
  const sfxHandle_t missing = static_cast<sfxHandle_t>(S_FindName("sound/none") - s_knownSfx);
  EXPECT_TRUE(s_knownSfx[missing].bMissing);
  WriteBase("sound/none.wav", MonoWav16({1}));
  EXPECT_EQ(S_RegisterSound("sound/none"), 0);  // not looked for again

  S_BeginRegistration();  // a later level
  EXPECT_EQ(S_RegisterSound("sound/a"), a);
  EXPECT_FLOAT_EQ(S_GetSampleLengthInMilliSeconds(a), 1000.0f);
  EXPECT_EQ(S_GetSampleLengthInMilliSeconds(-1), 0.0f);
  EXPECT_EQ(S_GetSampleLengthInMilliSeconds(s_numSfx), 0.0f);
}

TEST_F(SoundTest, PlayRegistersEachArgumentAndStartsItOnThePlayChannel) {
  WriteBase("sound/foo.wav", MonoWav16({5, 5}));
  WriteBase("sound/bar.wav", MonoWav16({6, 6}));
  Start();
  Cvar_Set("s_show", "1");
  std::string out = CapturePrints([] { Cmd_ExecuteString("play sound/foo sound/bar"); });
  // The second takes over the first's channel: one entity, one entity channel.
  EXPECT_NE(out.find(": sound/foo for ent 0, chan=9\n0 : sound/bar for ent 0, chan=9\n"
                     "...overrides sound/foo\n"),
            std::string::npos)
      << out;
  std::vector<std::string> playing;
  for (const channel_t& ch : s_channels) {
    if (ch.pSfx) {
      playing.push_back(ch.pSfx->sName);
      EXPECT_EQ(ch.eEntChannel, 9);
      EXPECT_EQ(ch.iEntNum, listener_number);
    }
  }
  EXPECT_EQ(playing, (std::vector<std::string>{"sound/bar"}));
}

TEST_F(SoundTest, ShutdownFreesDataButKeepsTheRecords) {
  WriteBase("sound/null.wav", MonoWav16({0}));
  WriteBase("sound/a.wav", MonoWav16({1, 2}));
  Start();
  const sfxHandle_t a = S_RegisterSound("sound/a");
  ASSERT_GT(a, 0);
  S_Shutdown();
  EXPECT_FALSE(s_soundStarted);
  EXPECT_EQ(s_knownSfx[a].pSoundData, nullptr);
  EXPECT_FALSE(s_knownSfx[a].bInMemory);
  EXPECT_NE(s_knownSfx[0].pSoundData, nullptr);
  EXPECT_FALSE(Cmd_Exists("play"));

  // A sound restart reloads what this level used.
  CapturePrints([] { S_Init(); });
  s_soundMuted = 0;
  S_ReloadAllUsedSounds();
  EXPECT_NE(s_knownSfx[a].pSoundData, nullptr);
  EXPECT_EQ(S_RegisterSound("sound/a"), a);
}

}  // namespace
