// Ambient sound sets: reading "sound/sound.txt" with either line end, the sub-wave line's
// run-on, the precache list, the loading errors, and the local sets' fall-off and the
// general sets' cross-fade as loop requests and started channels.
#include <cstring>
#include <string>
#include <vector>

#include "client/client.h"
#include "sound/snd_ambient.h"
#include "sound/snd_fixture.h"
#include "support/ambient_sets_builder.h"
#include "support/errors.h"
#include "support/expect_fatal.h"

namespace {

// Feeds set descriptions as text to the ambient parser, then checks the resulting sets, the sound
// names registered, the messages printed and what playback asks for at chosen times. Parse adds
// names to the precache list and runs the parser; the tests then look sets up through aSets and
// turn their handles back into names. Playback tests set cls.realTime by hand, so fades and pauses
// come out the same on every run. The sets, the sound registry and the precache list are globals
// that the tests share, and the precache list outlives AS_Free and even a sound restart, so it is
// emptied around each test.
class AmbientTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    WavSpec spec;
    spec.samples = Pcm16(std::vector<int16_t>(64, 1000));
    for (const std::string& wave : SampleAmbientWaves()) WriteBase(wave, WavBytes(spec));
    WriteBase("sound/ambience/calm_loop.wav", WavBytes(spec));
    Start();
    AS_AddPrecacheEntry("#clear");
    cls.realTime = 0;
  }
  // The precache list would otherwise carry this test's names into the next one, since shutting
  // sound down does not empty it.
  void TearDown() override {
    AS_AddPrecacheEntry("#clear");
    cls.realTime = 0;
    SoundTest::TearDown();
  }
  // Reads text (held in a buffer of exactly its size) with the named sets precached.
  bool Parse(const std::string& text, const std::vector<const char*>& precache,
             std::string* badType = nullptr) {
    // Names add to whatever the list already holds; a test that needs fewer sets than before must
    // add "#clear" first.
    for (const char* name : precache) AS_AddPrecacheEntry(name);
    // The copy has no terminating null, so a parser that relies on one reads outside the
    // allocation instead of stopping quietly.
    std::vector<char> exact(text.begin(), text.end());
    std::string bad;
    bool ok = false;
    printed = CapturePrints([&] {
      ok = AS_ParseSetsFromText(exact.data(), static_cast<int>(exact.size()), &bad);
    });
    if (badType) *badType = bad;
    return ok;
  }
  // Handle 0 is the null sound and -1 means no such sound; both give an empty string, so a failed
  // lookup shows up as a name mismatch.
  static std::string Name(int handle) { return handle > 0 ? s_knownSfx[handle].sName : ""; }
  static std::vector<std::string> SubWaves(const ambientSet_s* set) {
    std::vector<std::string> names;
    for (int i = 0; i < set->iNumSubWaves; i++) names.push_back(Name(set->hSubWaves[i]));
    return names;
  }
  // Every name given to the registry after the null sound, in order.
  static std::vector<std::string> Registered() {
    std::vector<std::string> names;
    // Starts at 1 to leave out the null sound. The registry keeps its names when AS_Free drops the
    // sets, so after several parses this lists the names from all of them.
    for (int i = 1; i < s_numSfx; i++) names.push_back(s_knownSfx[i].sName);
    return names;
  }
  // Parse overwrites this on each call, so it holds the output of the latest one only.
  std::string printed;
};

TEST_F(AmbientTest, SampleSetsWithEitherLineEnd) {
  for (const char* lineEnd : {"\r\n", "\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    // Parsing adds to the sets already there. Without a fresh start, the second line end would
    // find six sets instead of three.
    AS_Free();
    AS_Init();
    // "FOUNTAIN" is precached in capitals while the set is stored as "fountain", so this also
    // checks that matching ignores case.
    ASSERT_TRUE(Parse(SampleAmbientSets(lineEnd), {"wind", "FOUNTAIN", "door"}));
    EXPECT_EQ(printed, "");
    ASSERT_EQ(aSets->iNumSets, 3);

    const ambientSet_s* wind = aSets->GetSet("WIND");
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->iIndex, 0);
    EXPECT_EQ(wind->iWaveTimeMin, 5) << "30 5 is swapped";
    EXPECT_EQ(wind->iWaveTimeMax, 30);
    EXPECT_EQ(wind->iVolMin, 100);
    EXPECT_EQ(wind->iVolMax, 200);
    EXPECT_EQ(Name(wind->hLoopedWave), "sound/ambience/wind_loop");
    EXPECT_EQ(SubWaves(wind),
              (std::vector<std::string>{"sound/ambience/gust1", "sound/ambience/gust2"}));
    EXPECT_EQ(wind->iRadius, 250);
    EXPECT_EQ(wind->iSetVolume, 255);

    const ambientSet_s* fountain = aSets->GetSet(1);
    ASSERT_NE(fountain, nullptr);
    EXPECT_STREQ(fountain->sName, "fountain");
    EXPECT_EQ(fountain->iRadius, 400);
    EXPECT_EQ(fountain->iWaveTimeMin, 10);
    EXPECT_EQ(fountain->iWaveTimeMax, 25);
    EXPECT_EQ(fountain->iNumSubWaves, 0);
    EXPECT_EQ(Name(fountain->hLoopedWave), "sound/ambience/water");

    EXPECT_EQ(Name(AS_GetBModelSound("door", 0)), "sound/doors/open");
    EXPECT_EQ(Name(AS_GetBModelSound("Door", 1)), "sound/doors/close");
    // The door has two sounds, so 2 is the first index past the end. The answer is -1 rather than
    // 0, because 0 is a real handle, that of the null sound.
    EXPECT_EQ(AS_GetBModelSound("door", 2), -1);
    EXPECT_EQ(AS_GetBModelSound("door", -1), -1);
    EXPECT_EQ(AS_GetBModelSound("nothing", 0), -1);
    EXPECT_EQ(aSets->GetSet(3), nullptr);
    EXPECT_EQ(aSets->GetSet(-1), nullptr);
    EXPECT_EQ(aSets->GetSet(static_cast<const char*>(nullptr)), nullptr);
  }
}

TEST_F(AmbientTest, KeywordsOnlyInTheirKindsAndUnknownWordsEndTheSet) {
  // In lift, "radius 50" stands between two subWaves lines, so a single sub-wave shows that the
  // second line was skipped. In spot, the later "radius 10" would replace 90 if reading went on
  // after "bogus".
  const std::string text =
      "bmodelSet lift\r\nsubWaves lift up\r\nradius 50\r\nsubWaves lift down\r\n"
      "localSet spot\r\nradius 90\r\nbogus 1\r\nradius 10\r\n";
  ASSERT_TRUE(Parse(text, {"lift", "spot"}));
  EXPECT_EQ(SubWaves(aSets->GetSet("lift")).size(), 1u) << "radius ends a brush-model set";
  EXPECT_EQ(aSets->GetSet("spot")->iRadius, 90) << "an unknown word ends the set";
  // The text has lift first, so index 1 can come only from reading kind by kind, not from the
  // order in the file.
  EXPECT_EQ(aSets->GetSet("lift")->iIndex, 1) << "local sets are read before brush-model sets";
}

TEST_F(AmbientTest, OnlyPrecachedSetsAreCreated) {
  ASSERT_TRUE(Parse(SampleAmbientSets(), {"door"}));
  EXPECT_EQ(aSets->iNumSets, 1);
  EXPECT_EQ(aSets->GetSet("wind"), nullptr);
  EXPECT_EQ(AS_GetBModelSound("fountain", 0), -1);
  EXPECT_EQ(Registered(), (std::vector<std::string>{"sound/doors/open",
                                                    "sound/doors/close"}))
      << "the bodies of sets not loaded register nothing";

  // The list has to be emptied explicitly, as AS_Free leaves it alone; "door" would otherwise be
  // loaded again below and the count would be 1.
  AS_AddPrecacheEntry("#CLEAR");
  EXPECT_FALSE(AS_IsPrecached("door"));
  AS_Free();
  AS_Init();
  ASSERT_TRUE(Parse(SampleAmbientSets(), {}));
  EXPECT_EQ(aSets->iNumSets, 0);
}

// The sub-wave line is read by position arithmetic, so its ending decides where it stops.
TEST_F(AmbientTest, SubWaveLineEndsAndTheRunOn) {
  // DIR in the text stands for a directory name that the loop fills in, a different one for each
  // case.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> waves;  // below the case's own directory
  };
  // The two line ends behave in opposite ways. With CR LF a trailing blank makes the reader run on
  // into the next line, taking "xyz" and then its tail "yz"; with LF it is the missing blank that
  // lets it run on, and "xyz" is taken once. Set files may depend on either, so a tidier reader
  // would change which sounds get loaded.
  const Case cases[] = {
      {"CR LF, no trailing blank", "subWaves DIR a b\r\nxyz\r\n", {"a", "b"}},
      {"CR LF, trailing blank", "subWaves DIR a b \r\nxyz\r\n", {"a", "b", "xyz", "yz"}},
      {"LF, trailing blank", "subWaves DIR a b \nxyz\n", {"a", "b"}},
      {"LF, no trailing blank", "subWaves DIR a b\nxyz\n", {"a", "b", "xyz"}},
      {"ten waves keep eight", "subWaves DIR a b c d e f g h i j\r\n",
       {"a", "b", "c", "d", "e", "f", "g", "h"}},
      {"at the very end, short", "subWaves DIR", {}},
      {"at the very end, one wave", "subWaves DIR a", {"a"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AS_Free();
    AS_Init();
    // A directory per case (d0, d1 and so on) tells this case's names from those that earlier
    // cases left in the registry.
    const std::string dir = "d" + std::to_string(n++);
    std::string text = c.text;
    text.replace(text.find("DIR"), 3, dir);
    // The line that opens the set must end like the case's own lines; text with no line end at all
    // gets LF.
    const char* lineEnd = text.find('\r') != std::string::npos ? "\r\n" : "\n";
    ASSERT_TRUE(Parse(std::string("bmodelSet s") + lineEnd + text, {"s"}));
    ASSERT_NE(aSets->GetSet("s"), nullptr);
    std::vector<std::string> registered;
    for (const std::string& name : Registered()) {
      // rfind at position 0 tests for a prefix. The 7 counts "sound/" and the slash after the
      // directory: "sound/d0/a" loses 2 + 7 characters and leaves "a".
      if (name.rfind("sound/" + dir + "/", 0) == 0) registered.push_back(name.substr(dir.size() + 7));
    }
    // Only the case with ten waves expects eight. All ten names reach the registry, and the set
    // keeps the first eight, so the list is cut before the comparison.
    if (c.waves.size() == 8) {
      EXPECT_EQ(registered.size(), 10u) << "waves beyond eight are still registered";
      registered.resize(8);
    }
    EXPECT_EQ(registered, c.waves);
    EXPECT_EQ(aSets->GetSet("s")->iNumSubWaves, c.waves.size());
  }
}

TEST_F(AmbientTest, HostileNumbersAndNamesAreBounded) {
  const std::string longName(80, 'n');
  const std::string longWord(3000, 'w');
  // Each line breaks one limit: -5 is raised to 0, 99999999999 does not fit in 32 bits and ends as
  // 3600, and "900 -3" is both out of range and reversed, giving 0 to 255. The 3000-letter wave
  // name leaves the set with the null sound.
  const std::string text = "generalSet " + longName + "\ntimeBetweenWaves -5 99999999999\n"
                           "volRange 900 -3\nradius\nloopedWave " + longWord + "\n";
  AS_AddPrecacheEntry(longName.c_str());
  ASSERT_TRUE(Parse(text, {}));
  const ambientSet_s* set = aSets->GetSet(longName.c_str());
  ASSERT_NE(set, nullptr) << "both names are cut to the same 63 characters";
  EXPECT_EQ(strlen(set->sName), 63u);
  EXPECT_NE(printed.find("longer than 63 characters"), std::string::npos) << printed;
  EXPECT_EQ(set->iWaveTimeMin, 0);
  EXPECT_EQ(set->iWaveTimeMax, 3600);
  EXPECT_EQ(set->iVolMin, 0);
  EXPECT_EQ(set->iVolMax, 255);
  EXPECT_EQ(set->iRadius, 250) << "a missing number keeps the default";
  EXPECT_EQ(set->hLoopedWave, 0);
  for (int i = 0; i < 100; i++) {
    const int v = AS_Random(set->iWaveTimeMin, set->iWaveTimeMax);
    EXPECT_TRUE(v >= 0 && v <= 3600) << v;
  }

  // Every cut of the sample ends cleanly inside its exactly sized buffer.
  const std::string sample = SampleAmbientSets();
  // The bound is inclusive, so both the empty text and the whole sample are tried, and cuts fall
  // inside words, numbers and CR LF pairs. The result is ignored because a cut text may rightly
  // fail; what matters is that no read leaves the buffer.
  for (size_t n = 0; n <= sample.size(); n++) {
    AS_Free();
    AS_Init();
    Parse(sample.substr(0, n), {"wind", "fountain", "door"});
  }
}

TEST_F(AmbientTest, LoadingErrors) {
  // A base without the file, with an empty one or with one of another kind has no sets, and
  // says so; precached names are not then reported one by one.
  AS_AddPrecacheEntry("wind");
  const struct {
    const char* text;  // null: no file
    const char* message;
  } unloadable[] = {
      {nullptr, "ERROR: Couldn't load ambient sound sets from sound/sound.txt; no ambient sounds\n"},
      {"", "ERROR: Couldn't load ambient sound sets from sound/sound.txt; no ambient sounds\n"},
      {"type musicSet\r\ngeneralSet wind\r\n",
       "AS_ParseHeader: Set type \"musicSet\" is not a valid set type!\n"
       "ERROR: no ambient sound sets loaded from sound/sound.txt\n"},
  };
  // The order of the cases matters: the first needs the file to be absent, and each later one
  // overwrites what the one before wrote.
  for (const auto& c : unloadable) {
    SCOPED_TRACE(c.message);
    if (c.text) WriteBase("sound/sound.txt", c.text);
    // CatchComError gives -1 when no error was raised, so starting from 0 proves that the value
    // came from the call.
    int level = 0;
    printed = CapturePrints([&] { level = CatchComError(AS_ParseSets); });
    EXPECT_EQ(level, -1);
    EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Unable to find"), std::string::npos) << printed;
    ASSERT_NE(aSets, nullptr);
    EXPECT_EQ(aSets->iNumSets, 0);
  }
  AS_AddPrecacheEntry("#clear");
  std::string bad;
  EXPECT_FALSE(Parse("type musicSet\r\n", {}, &bad));
  EXPECT_EQ(bad, "musicSet");

  WriteBase("sound/sound.txt", SampleAmbientSets());
  AS_AddPrecacheEntry("wind");
  AS_AddPrecacheEntry("lost");
  AS_AddPrecacheEntry("gone");
  int level = 0;
  // The catch sits inside the capture. The other way round, the error would leave CapturePrints
  // before it could hand back the text.
  printed = CapturePrints([&] { level = CatchComError(AS_ParseSets); });
  EXPECT_EQ(level, ERR_DROP);
  // Both missing names are printed before the error is raised, and "gone" comes first although it
  // was added last.
  EXPECT_NE(printed.find("ERROR: AS_ParseSets: Unable to find ambient soundset \"gone\"!\n"
                         "ERROR: AS_ParseSets: Unable to find ambient soundset \"lost\"!\n"),
            std::string::npos)
      << printed;
  // The sets that were found stay loaded even though the call ended in an error.
  EXPECT_NE(aSets->GetSet("wind"), nullptr);

  AS_AddPrecacheEntry("#clear");
  AS_AddPrecacheEntry("wind");
  EXPECT_EQ(CatchComError([] { CapturePrints([] { AS_ParseSets(); }); }), -1);
  EXPECT_EQ(aSets->iNumSets, 2) << "loading again adds the sets again";
}

// Sound that could not start still keeps the game's list of sets to load, so a later sound
// restart that starts it loads them.
TEST_F(AmbientTest, AFailedStartKeepsTheSetsToLoadForALaterRestart) {
  WriteBase("sound/sound.txt", SampleAmbientSets());
  // SetUp has already started sound, so it must be shut down before a failing start can be tried.
  S_Shutdown();
  ASSERT_EQ(aSets, nullptr);
  FakeOutput::fail = true;
  CapturePrints(S_Init);
  EXPECT_FALSE(s_soundStarted);
  EXPECT_NE(aSets, nullptr);
  // Added while sound is not running; the name has to survive the shutdown and start below.
  AS_AddPrecacheEntry("wind");

  FakeOutput::fail = false;
  printed = CapturePrints([] {
    S_Shutdown();
    S_Init();
    s_soundMuted = 0;
    AS_ParseSets();
  });
  ASSERT_TRUE(s_soundStarted);
  ASSERT_NE(aSets, nullptr);
  EXPECT_NE(aSets->GetSet("wind"), nullptr) << printed;
}

TEST_F(AmbientTest, LocalSetFallsOffWithinItsRadius) {
  ASSERT_TRUE(Parse(SampleAmbientSets(), {"fountain"}));
  vec3_t listener = {0, 0, 0};
  struct {
    // The fountain's radius is 400. The volumes fit full loudness up to half of it and a straight
    // fall to 0 at the edge: at 300, (400 - 300) / 200 is 0.5, and half of 255 is cut to 127.
    float distance;
    int volume;
  } const cases[] = {{150, 255}, {300, 127}, {400, 0}, {900, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    S_ClearLoopingSounds();
    vec3_t origin = {c.distance, 0, 0};
    cls.realTime = 1000;
    // The last argument is the time of the last sub-wave, and the caller keeps the returned value
    // for the next call. Only 10 ms have passed against a pause of at least 10 seconds, so 990
    // comes back unchanged.
    EXPECT_EQ(S_AddLocalSet("fountain", listener, origin, 5, 990), 990) << "the pause is not over";
    // The loop is requested even beyond the radius, at volume 0.
    ASSERT_EQ(numLoopSounds, 1);
    EXPECT_EQ(loopSounds[0].ucVolume, c.volume);
    EXPECT_EQ(std::string(loopSounds[0].pSfx->sName), "sound/ambience/water");
  }
  vec3_t listener2 = {0, 0, 0}, origin = {0, 0, 0};
  cls.realTime = 60000;
  // 60 seconds exceed the longest pause of 25, so the current time is returned, although the
  // fountain has no sub-waves to start. An unknown set hands back the time it was given.
  EXPECT_EQ(S_AddLocalSet("fountain", listener2, origin, 5, 0), 60000);
  EXPECT_EQ(S_AddLocalSet("nothing", listener2, origin, 5, 77), 77);
}

TEST_F(AmbientTest, GeneralSetsCrossFadeInOneSecond) {
  const std::string text = SampleAmbientSets() +
                           "generalSet calm\r\nloopedWave ambience/calm_loop\r\n";
  ASSERT_TRUE(Parse(text, {"wind", "calm"}));
  vec3_t origin = {0, 0, 0};
  // Plays one frame at the given time and returns its loop requests in order. Clearing first keeps
  // the requests of earlier frames out of the list.
  auto volumes = [&](int now) {
    cls.realTime = now;
    S_ClearLoopingSounds();
    S_UpdateAmbientSet("", origin);  // no such set: nothing happens
    S_UpdateAmbientSet(now < 10000 ? "wind" : "calm", origin);
    std::vector<std::pair<std::string, int>> out;
    for (int i = 0; i < numLoopSounds; i++) {
      out.push_back({loopSounds[i].pSfx->sName, loopSounds[i].ucVolume});
    }
    return out;
  };
  using V = std::vector<std::pair<std::string, int>>;
  const std::string wind = "sound/ambience/wind_loop", calm = "sound/ambience/calm_loop";
  EXPECT_EQ(volumes(0), (V{{wind, 0}}));
  EXPECT_EQ(volumes(1000), (V{{wind, 255}}));
  EXPECT_EQ(volumes(10000), (V{{calm, 0}, {wind, 255}}));
  // Halfway through the second, 255 * 0.5 is cut to 127 for the new set, and the old one gets the
  // rest, 255 - 127 = 128, so the two always add up to 255 here.
  EXPECT_EQ(volumes(10500), (V{{calm, 127}, {wind, 128}}));
  EXPECT_EQ(oldSet, 0);
  EXPECT_EQ(volumes(11000), (V{{calm, 255}}));
  // -1 means that no set is fading out; index 0 could not say so, as it is the wind.
  EXPECT_EQ(oldSet, -1);
  EXPECT_EQ(currentSet, 1);

  // The wind's sub-waves start at most once per pause of five to thirty seconds, at a
  // volume within its range scaled by the set's volume.
  auto loudestGust = [] {
    int v = -1;
    for (const channel_t& ch : s_channels) {
      if (ch.pSfx && strstr(ch.pSfx->sName, "gust") && ch.iMasterVol > v) v = ch.iMasterVol;
    }
    return v;
  };
  cls.realTime = 100000;
  S_UpdateAmbientSet("wind", origin);  // back to the wind, which starts at volume 0
  EXPECT_LE(loudestGust(), 0);
  EXPECT_EQ(currentSetTime, 100000);
  // A gust may have started silently at the switch; removing it makes the -1 below mean that none
  // has started since.
  S_StopAllSounds();
  cls.realTime = 101000;
  S_UpdateAmbientSet("wind", origin);
  EXPECT_EQ(loudestGust(), -1) << "the pause is at least five seconds";
  // 30 seconds after the switch even the longest pause is over, so a gust is due. The set is at
  // its full 255 by now, which leaves the range of 100 to 200 unscaled.
  cls.realTime = 130000;
  S_UpdateAmbientSet("wind", origin);
  EXPECT_GE(loudestGust(), 100);
  EXPECT_LE(loudestGust(), 200);
}

// What the demo base ships is read into the sets it means, the sub-wave line included.
TEST_F(AmbientTest, TheDemoBasesSetsReadAsWritten) {
  WavSpec spec;
  spec.samples = Pcm16(std::vector<int16_t>(64, 1000));
  // SetUp writes the waves of the sample sets; the demo sets name their own, so these are added
  // here.
  WriteBase("sound/demo/hum.wav", WavBytes(spec));
  WriteBase("sound/demo/chime.wav", WavBytes(spec));
  ASSERT_TRUE(Parse(DemoAmbientSets(), {"demo_room", "demo_hum"}));
  EXPECT_EQ(printed, "");
  const ambientSet_s* room = aSets->GetSet("demo_room");
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->iWaveTimeMin, 8);
  EXPECT_EQ(room->iWaveTimeMax, 15);
  EXPECT_EQ(room->iVolMin, 60);
  EXPECT_EQ(room->iVolMax, 120);
  EXPECT_EQ(Name(room->hLoopedWave), "sound/demo/hum");
  // Comparing the whole list also catches a run-on, which would add words from the following line
  // as further waves.
  EXPECT_EQ(SubWaves(room), (std::vector<std::string>{"sound/demo/chime"}));
  const ambientSet_s* hum = aSets->GetSet("demo_hum");
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(hum->iRadius, 300);
  EXPECT_EQ(Name(hum->hLoopedWave), "sound/demo/hum");
  EXPECT_EQ(hum->iNumSubWaves, 0);
}

}  // namespace
