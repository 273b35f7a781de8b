// Tests of sample loading: the RIFF walk over good and hostile files, the conversion to the
// output rate, the language folders, and the sound-memory budget and its purges.
#include <cstdio>
#include <cstdlib>

#include "client/client.h"
#include "snd_fixture.h"

namespace {

// The level number that the sound code sees through FakeMediaLevel. Tests raise or lower it to
// make a sound belong to an earlier level or to the present one.
int fakeLevel = 1;
int FakeMediaLevel() { return fakeLevel; }

class SoundLoadTest : public SoundTest {
 protected:
  // The level hook and the default sound's file are in place before Start, so whatever it loads
  // finds both.
  void SetUp() override {
    SoundTest::SetUp();
    fakeLevel = 1;
    re.RegisterMedia_GetLevel = FakeMediaLevel;
    WriteBase("sound/null.wav", MonoWav16({0}));
    Start();
  }
  // The hook is cleared last, so it is still there if the shutdown in the base class asks for the
  // level.
  void TearDown() override {
    SoundTest::TearDown();
    re.RegisterMedia_GetLevel = nullptr;
  }
  // Registers name and answers its handle with what loading printed.
  sfxHandle_t Register(const std::string& name, std::string* printed = nullptr) {
    sfxHandle_t h = 0;
    std::string out = CapturePrints([&] { h = S_RegisterSound(name.c_str()); });
    // Callers that pass no string still have the output swallowed.
    if (printed) *printed = out;
    return h;
  }
  // Copies the samples, so the result survives a later purge. The handle must be a loaded one: 0,
  // which Register gives on failure, would read the default sound's record instead of failing.
  std::vector<short> Samples(sfxHandle_t h) const {
    const sfx_t& sfx = s_knownSfx[h];
    return std::vector<short>(sfx.pSoundData, sfx.pSoundData + sfx.iSamples);
  }
};

// Sets only the samples; the other fields keep the defaults of WavSpec.
WavSpec Mono16(std::vector<int16_t> samples) {
  WavSpec spec;
  spec.samples = Pcm16(samples);
  return spec;
}

TEST_F(SoundLoadTest, GoodAndHostileFilesGiveTheirMessagesAndNeverReadPastTheFile) {
  // loads and samples are separate because a file can be accepted and still hold nothing: a mono
  // file without usable data gets a handle and 0 samples.
  struct Case {
    const char* what;
    WavSpec spec;
    const char* message;  // printed on loading, or "" for nothing
    bool loads;
    int samples;
  };
  // Takes the spec by value, so each row differs from base by its own change and base stays
  // intact.
  auto with = [](WavSpec spec, auto change) {
    change(spec);
    return spec;
  };
  const WavSpec base = Mono16({100, -200, 300, -400, 500, -600});
  // A data length beyond the end is cut to what the file holds, giving all 6 samples, and five
  // data bytes give 2 whole samples. The truncated rows count 12 bytes of RIFF header and 24 of
  // fmt chunk, of which 8 are its header: 12 + 24 + 5 ends inside the data header, 12 + 20 inside
  // the fmt fields.
  const std::vector<Case> cases = {
      {"plain", base, "", true, 6},
      {"stereo", with(base, [](WavSpec& s) { s.channels = 2; }), "is a stereo wav file\n", false, 0},
      {"stereo float", with(base, [](WavSpec& s) { s.channels = 2; s.format = 3; }),
       "Microsoft PCM format only\nsound/t.wav is a stereo wav file\n", false, 0},
      {"mono float", with(base, [](WavSpec& s) { s.format = 3; }), "Microsoft PCM format only\n",
       true, 0},
      {"data before fmt", with(base, [](WavSpec& s) { s.dataBeforeFmt = true; }), "", true, 6},
      {"odd chunk first", with(base, [](WavSpec& s) { s.extraChunks = {{"LIST", "abc"}}; }), "",
       true, 6},
      {"not WAVE", with(base, [](WavSpec& s) { s.notWave = true; }),
       "Missing RIFF/WAVE chunks\nsound/t.wav is a stereo wav file\n", false, 0},
      {"no fmt", with(base, [](WavSpec& s) { s.omitFmt = true; }), "Missing fmt chunk\n", false,
       0},
      {"short fmt", with(base, [](WavSpec& s) { s.fmtLength = 12; }), "Missing fmt chunk\n",
       false, 0},
      {"no data", with(base, [](WavSpec& s) { s.omitData = true; }), "Missing data chunk\n", true,
       0},
      {"data longer than the file", with(base, [](WavSpec& s) { s.dataLength = 0x7ffffff0; }), "",
       true, 6},
      {"negative data length", with(base, [](WavSpec& s) { s.dataLength = 0x80000000LL; }),
       "Missing data chunk\n", true, 0},
      {"odd data bytes", with(base, [](WavSpec& s) { s.samples.resize(5); }), "", true, 2},
      {"cut in the data header", with(base, [](WavSpec& s) { s.truncateTo = 12 + 24 + 5; }),
       "Missing data chunk\n", true, 0},
      {"cut in the fmt fields", with(base, [](WavSpec& s) { s.truncateTo = 12 + 20; }),
       "Missing fmt chunk\n", false, 0},
      {"cut in the RIFF header", with(base, [](WavSpec& s) { s.truncateTo = 10; }),
       "Missing RIFF/WAVE chunks\n", false, 0},
      {"24 bits", with(base, [](WavSpec& s) { s.bits = 24; }), "unsupported sample format", false,
       0},
      {"4 bits", with(base, [](WavSpec& s) { s.bits = 4; }), "unsupported sample format", false, 0},
      {"rate 0", with(base, [](WavSpec& s) { s.rate = 0; }), "unsupported sample format", false, 0},
      {"rate 500 kHz", with(base, [](WavSpec& s) { s.rate = 500000; }), "unsupported sample format",
       false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each file under its own name, loaded from an exactly sized image.
    const std::string name = "sound/case" + std::to_string(n++);
    std::string bytes = WavBytes(c.spec);
    WriteBase(name + ".wav", bytes);
    std::string out;
    const sfxHandle_t h = Register(name, &out);
    std::string expected = c.message;
    // The table writes sound/t.wav for the file name, 11 characters, and each one is changed to
    // this row's own name. The loop ends because the new name does not contain the old one.
    for (size_t at = expected.find("sound/t.wav"); at != std::string::npos;
         at = expected.find("sound/t.wav")) {
      expected.replace(at, 11, name + ".wav");
    }
    EXPECT_NE(out.find(expected), std::string::npos) << c.what << ": " << out;
    // Searching for an empty string succeeds in any output, so the quiet rows need this separate
    // check.
    if (!c.message[0]) {
      EXPECT_EQ(out, "") << c.what;
    }
    EXPECT_EQ(h != 0, c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(s_knownSfx[h].iSamples, c.samples) << c.what;
    } else {
      // A file that is refused keeps its record, marked as missing.
      EXPECT_TRUE(S_FindName(name.c_str())->bMissing) << c.what;
    }
  }
  // The loaded samples are the file's.
  WriteBase("sound/plain.wav", WavBytes(base));
  EXPECT_EQ(Samples(Register("sound/plain")),
            (std::vector<short>{100, -200, 300, -400, 500, -600}));
}

TEST_F(SoundLoadTest, ConversionTakesTheNearestEarlierSampleAtTheOutputRate) {
  std::vector<uint8_t> bytes8(1000);
  // The product wraps at 256, so the samples cover the 8-bit range, including 0, the loudest
  // negative value.
  for (int i = 0; i < 1000; i++) bytes8[i] = static_cast<uint8_t>(i * 7);
  WavSpec spec;
  spec.bits = 8;
  spec.rate = 11025;
  spec.samples = Pcm8(bytes8);
  WriteBase("sound/eight.wav", WavBytes(spec));
  const std::vector<short> eight = Samples(Register("sound/eight"));
  // Going from 11025 to 22050 doubles the count.
  ASSERT_EQ(eight.size(), 2000u);
  int peak = 0;
  for (int i = 0; i < 2000; i++) {
    // Each source byte serves two output samples, without interpolation. 8-bit samples are centred
    // on 128 and scaled by 256: outputs 6 and 7 both come from byte 3, which is 21, and give (21 -
    // 128) * 256 = -27392.
    const int expected = (bytes8[i / 2] - 128) * 256;
    ASSERT_EQ(eight[i], expected) << i;
    peak = std::max(peak, std::abs(expected) >> 8);
  }
  // The peak is kept in steps of 256, so the lowest sample, -32768, counts as 128. Registering the
  // name again gives the record already loaded.
  EXPECT_EQ(s_knownSfx[S_RegisterSound("sound/eight")].fMaxVol, static_cast<float>(peak));

  std::vector<int16_t> s16(1000);
  // The values run from -15000 to 15969 and so fit in 16 bits.
  for (int i = 0; i < 1000; i++) s16[i] = static_cast<int16_t>(i * 31 - 15000);
  WriteBase("sound/fast.wav", MonoWav16(s16, 44100));
  const std::vector<short> fast = Samples(Register("sound/fast"));
  ASSERT_EQ(fast.size(), 500u);
  // Halving the rate keeps each second sample as it is, with no averaging of neighbours.
  for (int i = 0; i < 500; i++) ASSERT_EQ(fast[i], s16[2 * i]) << i;
}

// sox writes the file and dumps its samples: the loader must read the same ones.
TEST_F(SoundLoadTest, AFileWrittenBySoxLoadsWithSoxsSamples) {
  const std::string wav = tree.Path("baseroot/base/sound/sox.wav");
  const std::string raw = tree.Path("sox.raw");
  tree.Mkdir("baseroot/base/sound");
  // The dump runs only if the first command succeeded, so one exit status covers both. The quotes
  // keep a temporary path with spaces in one piece.
  const std::string make = "sox -n -q -r 22050 -b 16 -c 1 -e signed-integer '" + wav +
                           "' synth 0.05 sine 440 vol 0.5 2>/dev/null && sox -q '" + wav +
                           "' -t raw -e signed-integer -b 16 -L '" + raw + "' 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << "sox is needed for this test";
  const std::string bytes = tree.Read("sox.raw");
  std::vector<short> expected(bytes.size() / 2);
  for (size_t i = 0; i < expected.size(); i++) {
    // The dump is little-endian. Without the cast to an unsigned byte, a low byte of 0x80 or more
    // would be sign-extended and spoil the high byte.
    expected[i] = static_cast<short>(static_cast<uint8_t>(bytes[2 * i]) |
                                     (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  // 0.05 seconds at 22050 is about 1100 samples; this rules out a comparison of two empty lists.
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(Samples(Register("sound/sox")), expected);
}

TEST_F(SoundLoadTest, VoicesComeFromTheLanguageFolderThenTheEnglishOne) {
  const std::string voice = "sound/chars/npc/greet";
  // Answers the first sample of the file that was loaded, or -1 if none was. Each folder's file
  // holds a different value, so the number tells which one was read.
  auto loadedFirst = [&](const char* language) {
    // A fresh record each time: a missing one is not looked for again.
    for (int i = 1; i < s_numSfx; i++) S_FreeSfxData(&s_knownSfx[i]);
    // The data has to be freed before this, since the loop above finds the records by this count.
    s_numSfx = 0;
    S_BeginRegistration();
    Cvar_Set("s_language", language);
    const sfxHandle_t h = Register(voice);
    return h ? s_knownSfx[h].pSoundData[0] : -1;
  };
  WriteBase("sound/chars/npc/greet.wav", MonoWav16({1}));
  EXPECT_EQ(loadedFirst("DEUTSCH"), 1);  // no German file: the English one
  WriteBase("sound/chr_d/npc/greet.wav", MonoWav16({2}));
  WriteBase("sound/chr_f/npc/greet.wav", MonoWav16({3}));
  WriteBase("sound/chr_e/npc/greet.wav", MonoWav16({4}));
  // Small letters and mixed case must choose the same folder as capitals.
  EXPECT_EQ(loadedFirst("deutsch"), 2);
  EXPECT_EQ(loadedFirst("FRANCAIS"), 3);
  EXPECT_EQ(loadedFirst("Espanol"), 4);
  EXPECT_EQ(loadedFirst("english"), 1);
  // An MP3 in the language folder comes before the English WAV, even when it is no MP3.
  tree.Write("baseroot/base/sound/chr_d/npc/greet.mp3", "not an mp3");
  // With the German WAV gone, the MP3 is what the German folder offers.
  std::remove(tree.Path("baseroot/base/sound/chr_d/npc/greet.wav").c_str());
  // The bad MP3 ends the search: the English WAV exists but is not tried.
  EXPECT_EQ(loadedFirst("DEUTSCH"), -1);
  // Short names and names of the '*' kind never load.
  EXPECT_EQ(Register("a.wa"), 0);
  EXPECT_EQ(Register("*foo/bar"), 0);
}

// A 600 KB sound (307,200 samples) at the output rate.
std::string SixHundredKilobytes(int16_t value) {
  return MonoWav16(std::vector<int16_t>(307200, value));
}

TEST_F(SoundLoadTest, TheLevelEndPurgeKeepsToTheBudget) {
  for (const char* name : {"sound/a", "sound/b", "sound/c"}) {
    WriteBase(std::string(name) + ".wav", SixHundredKilobytes(1));
  }
  // Loads the sounds on level 3 and then moves to level 4, so that the purge sees them as left
  // over from an earlier level.
  auto loadThree = [&] {
    fakeLevel = 3;
    for (const char* name : {"sound/a", "sound/b", "sound/c"}) ASSERT_GT(Register(name), 0);
    fakeLevel = 4;
  };
  // Starts at 1 to leave out the default sound, which stays loaded throughout.
  auto inMemory = [] {
    int n = 0;
    for (int i = 1; i < s_numSfx; i++) n += s_knownSfx[i].bInMemory;
    return n;
  };
  // 0: every sound of an earlier level goes.
  Cvar_Set("s_soundpoolmegs", "0");
  loadThree();
  EXPECT_EQ(SND_RegisterAudio_LevelLoadEnd(0), 1);
  EXPECT_EQ(inMemory(), 0);
  EXPECT_NE(s_knownSfx[0].pSoundData, nullptr);  // never the default sound

  // 25: 1.8 MB stays.
  Cvar_Set("s_soundpoolmegs", "25");
  // The purge above left the records without data, so registering the names loads them again.
  loadThree();
  EXPECT_EQ(SND_RegisterAudio_LevelLoadEnd(0), 0);
  EXPECT_EQ(inMemory(), 3);

  // 1: older sounds go only until the total is within a megabyte.
  Cvar_Set("s_soundpoolmegs", "1");
  // Works on the three sounds left by the step before, 1800 KB in all. Freeing a leaves 1200 KB,
  // still over 1024; freeing b as well leaves 600 KB, so c stays.
  EXPECT_EQ(SND_RegisterAudio_LevelLoadEnd(0), 1);
  EXPECT_EQ(inMemory(), 1);
  EXPECT_TRUE(s_knownSfx[S_FindName("sound/c") - s_knownSfx].bInMemory);

  // With the flag, everything not used on this level goes, within the budget or not.
  Cvar_Set("s_soundpoolmegs", "25");
  loadThree();
  fakeLevel = 3;
  S_RegisterSound("sound/b");
  fakeLevel = 4;
  // Registering a loaded sound again marks it as used on the present level. Only b gets level 4,
  // while a and c keep level 3 and are purged.
  S_RegisterSound("sound/b");
  EXPECT_EQ(SND_RegisterAudio_LevelLoadEnd(1), 1);
  EXPECT_EQ(inMemory(), 1);
  EXPECT_TRUE(S_FindName("sound/b")->bInMemory);

  // Never while a sound is being loaded.
  gbInsideLoadSound = 1;
  EXPECT_EQ(SND_RegisterAudio_LevelLoadEnd(1), 0);
  gbInsideLoadSound = 0;
  EXPECT_EQ(inMemory(), 1);
  // A purged sound loads again on its next use.
  EXPECT_GT(Register("sound/a"), 0);
  EXPECT_TRUE(S_FindName("sound/a")->bInMemory);
}

TEST_F(SoundLoadTest, ANegativeBudgetFreesTheLeastRecentlyUsedSoundsUnlessPlaying) {
  // With this budget a load itself frees older sounds, without waiting for the end of the level.
  Cvar_Set("s_soundpoolmegs", "-1");
  WriteBase("sound/first.wav", SixHundredKilobytes(1));
  WriteBase("sound/second.wav", SixHundredKilobytes(2));
  WriteBase("sound/third.wav", SixHundredKilobytes(3));
  const sfxHandle_t first = Register("sound/first");
  ASSERT_GT(first, 0);
  // Backdated so that first is clearly the older one, however quickly the two loads follow each
  // other.
  s_knownSfx[first].iTimeLastUsed -= 1000;  // used a second ago
  const sfxHandle_t second = Register("sound/second");
  ASSERT_GT(second, 0);
  EXPECT_FALSE(s_knownSfx[first].bInMemory);
  EXPECT_TRUE(s_knownSfx[second].bInMemory);

  // A sound a channel plays is never freed: the load goes over the budget instead.
  s_knownSfx[second].iTimeLastUsed -= 1000;
  // Pointing a channel at the record is enough to make the sound count as playing; no sound has to
  // be started.
  s_channels[0].pSfx = &s_knownSfx[second];
  EXPECT_GT(Register("sound/third"), 0);
  EXPECT_TRUE(s_knownSfx[second].bInMemory);
  // Cleared so that the made-up channel does not outlast the test.
  s_channels[0].pSfx = nullptr;
}

TEST_F(SoundLoadTest, FreeOldestSoundSkipsTheDefaultMissingAndJustUsedSounds) {
  WriteBase("sound/old.wav", MonoWav16({1, 2}));
  WriteBase("sound/older.wav", MonoWav16({1, 2}));
  const sfxHandle_t old = Register("sound/old");
  const sfxHandle_t older = Register("sound/older");
  Register("sound/missing");
  // Sounds used now or later are never freed. The clock may tick between registering and
  // asking, so "now" is put a little ahead rather than taken from the registration.
  int now = Com_Milliseconds();
  s_knownSfx[old].iTimeLastUsed = now + 1000;
  s_knownSfx[older].iTimeLastUsed = now + 1000;
  EXPECT_EQ(SND_FreeOldestSound(), 0);

  now = Com_Milliseconds();
  // The default and the missing sound are made the oldest of all, so either would be chosen first
  // if it were not skipped.
  s_knownSfx[0].iTimeLastUsed = now - 5000;
  S_FindName("sound/missing")->iTimeLastUsed = now - 5000;
  s_knownSfx[old].iTimeLastUsed = now - 100;
  s_knownSfx[older].iTimeLastUsed = now - 200;
  // The result is positive when a sound was freed and 0 when none could be. The one used 200 ms
  // ago goes before the one used 100 ms ago.
  EXPECT_GT(SND_FreeOldestSound(), 0);
  EXPECT_FALSE(s_knownSfx[older].bInMemory);
  EXPECT_TRUE(s_knownSfx[old].bInMemory);
  EXPECT_GT(SND_FreeOldestSound(), 0);
  EXPECT_FALSE(s_knownSfx[old].bInMemory);
  EXPECT_EQ(SND_FreeOldestSound(), 0);
  EXPECT_NE(s_knownSfx[0].pSoundData, nullptr);
}

TEST_F(SoundLoadTest, SoundListAndSoundInfoReportWhatIsLoaded) {
  WriteBase("sound/step1.wav", MonoWav16({1, 2, 3}));
  WriteBase("sound/step2.wav", MonoWav16({1, 2}));
  WriteBase("sound/step3.wav", MonoWav16({1}));
  for (const char* n : {"sound/step1", "sound/step2", "sound/step3", "sound/gone"}) Register(n);
  std::string all = CapturePrints([] { Cmd_ExecuteString("soundlist"); });
  EXPECT_NE(all.find("'wavonly', 'ShouldBeMP3', '1'/'2'/'3' for %d-variant capping )"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("    1       3 [16b] y  1 sound/step1\n"), std::string::npos) << all;
  // A sound that failed to load still takes a slot and is listed.
  EXPECT_NE(all.find("    4 Missing file: \"sound/gone\"\n"), std::string::npos) << all;
  // 3 + 2 + 1 from the steps and 1 from the default sound.
  EXPECT_NE(all.find("Total resident samples: 7  ( not mem usage"), std::string::npos) << all;
  // The default sound, the three steps and the missing one.
  EXPECT_NE(all.find("5 out of 10000 sfx_t slots used\n"), std::string::npos) << all;

  std::string capped = CapturePrints([] { Cmd_ExecuteString("soundlist 2"); });
  EXPECT_NE(capped.find("sound/step3   ( Skipping, variant capped )\n"), std::string::npos)
      << capped;
  // The skipped variant's one sample is left out of the total: 7 - 1 = 6.
  EXPECT_NE(capped.find("Total resident samples: 6 "), std::string::npos) << capped;

  std::string info = CapturePrints([] { Cmd_ExecuteString("soundinfo"); });
  EXPECT_NE(info.find("----- Sound Info -----\n    1 stereo\n32768 samples\n   16 samplebits\n"
                      "    1 submission_chunk\n22050 speed\n"),
            std::string::npos)
      << info;
  // Only the label is matched, as the amount before it depends on what is loaded.
  EXPECT_NE(info.find("MB audio data:  ( "), std::string::npos) << info;
}

}  // namespace

namespace {

TEST_F(SoundLoadTest, FindWavChunkReadsOnlyTheNextHeader) {
  std::string bytes = "fmt ";
  // The length is given because the string contains zero bytes, which would otherwise end it at
  // once.
  bytes += std::string("\x11\x00\x00\x00", 4);  // 17, rounded up to 18
  bytes += std::string(18, 'x');
  bytes += "data";
  // Little-endian, so this is 0x10000000, one more than the largest length accepted.
  bytes += std::string("\x00\x00\x00\x10", 4);  // above 0x0FFFFFFF
  bytes += "LIST";
  WriteBase("music/chunks.wav", bytes);
  fileHandle_t f = 0;
  ASSERT_GT(FS_FOpenFileRead("music/chunks.wav", &f, qtrue), 0);
  EXPECT_EQ(S_FindWavChunk(f, "fmt "), 18);
  // The call above leaves the file just after the chunk's header, so its 18 bytes must be read
  // before the next header can be found.
  std::vector<char> skip(18);
  FS_Read(skip.data(), 18, f);
  // The refused header has still been consumed, which is why the next call starts at LIST.
  EXPECT_EQ(S_FindWavChunk(f, "data"), 0);  // a length no file could hold
  EXPECT_EQ(S_FindWavChunk(f, "LIST"), 0);  // only four bytes left
  FS_FCloseFile(f);

  // Opened afresh to begin at the fmt header again.
  ASSERT_GT(FS_FOpenFileRead("music/chunks.wav", &f, qtrue), 0);
  EXPECT_EQ(S_FindWavChunk(f, "data"), 0);  // another id: no chunk is skipped
  FS_FCloseFile(f);
}

}  // namespace
