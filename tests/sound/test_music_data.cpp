// The dynamic music's data: pieces, "uses" chains, exits and entries from dms.dat texts, the
// checks and their messages, the transition and interruption rules and random entries.
#include <cstdlib>
#include <set>
#include <string>

#include "core/cvar.h"
#include "core/files.h"
#include "sound/snd_mp3.h"
#include "sound/sound.h"
#include "support/console_state.h"
#include "support/music_data_builder.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"
#include <gtest/gtest.h>

namespace {

// Paths that count as present on disk. It sits outside the fixture because Music_FileExists takes
// a plain function, which cannot capture a fixture member. A test changes the set before Parse,
// since the files are looked for during the parse.
std::set<std::string> existing;
int FakeExists(const char* path) { return existing.count(path) ? 1 : 0; }

class MusicDataTest : public ::testing::Test {
 protected:
  // The set is refilled for each test, so a path that one test erases or inserts does not reach
  // the next.
  void SetUp() override {
    CapturePrints([] { ResetConsoleState(); });
    existing.clear();
    for (const char* const* f = SampleMusicFiles(); *f; f++) existing.insert(*f);
    Music_FileExists = FakeExists;
  }
  // The hook is a global that outlives the fixture, so the real lookup has to be put back here.
  void TearDown() override { Music_FileExists = S_FileExists; }
  // Parses text for level afresh (an unparsable text first drops what an earlier test left);
  // what the parse printed goes to printed.
  bool Parse(const std::string& text, const char* level = "demo") {
    CapturePrints([] { Music_ParseLeveldataFromText("", 0, "#none"); });
    bool ok = false;
    printed = CapturePrints([&] { ok = Music_ParseLeveldataFromText(text.data(), static_cast<int>(text.size()), level); });
    return ok;
  }
  // Holds the output of the latest Parse alone, so a test must look at it before parsing again.
  std::string printed;
};

// Changes the first occurrence only. If from is absent the test is marked as failed but goes on
// with s unchanged, so an edit to the sample text cannot silently turn a broken case into a good
// one.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST_F(MusicDataTest, SampleLevelAndItsFiles) {
  // Both line endings must give the same data, and neither may print anything.
  for (const char* lineEnd : {"\r\n", "\n"}) {
    SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
    ASSERT_TRUE(Parse(SampleMusicData(lineEnd))) << printed;
    EXPECT_EQ(printed, "");
    EXPECT_STREQ(Music_GetFileNameForState(eMusic_Explore), "music/demo/demo_explore.mp3");
    EXPECT_STREQ(Music_GetFileNameForState(eMusic_Action), "music/demo/demo_action.mp3");
    EXPECT_STREQ(Music_GetFileNameForState(eMusic_Death), "music/death_music.mp3");
    EXPECT_EQ(Music_GetFileNameForState(eMusic_Boss), nullptr) << "a placeholder boss is none";
    EXPECT_STREQ(Music_GetFileNameForState(eMusic_ActionTrans2), "music/demo/demo_atr2.mp3");
    EXPECT_STREQ(Music_GetFileNameForState(eMusic_ExploreTrans1), "music/demo/demo_etr1.mp3");
    EXPECT_EQ(Music_GetFileNameForState(eMusic_ExploreTrans2), nullptr);
    EXPECT_EQ(Music_GetFileNameForState(eMusic_Silence), nullptr);
    EXPECT_STREQ(Music_GetLevelSetName(), "demo");
    // The key is in capitals here and in small letters in the other tests; both find the piece.
    const MusicFile_t* explore = Music_GetBaseMusicFile("EXPLORE");
    ASSERT_NE(explore, nullptr);
    // The exit times of all exits stand in one list, each with the index of its exit: 16.0 belongs
    // to exit 0. That is why Transitions expects ExploreTrans0 at 16.2 but ExploreTrans1 at 24.0.
    ASSERT_EQ(explore->vExitTimes.size(), 3u);
    EXPECT_FLOAT_EQ(explore->vExitTimes[1].fTime, 16.0f);
    EXPECT_EQ(explore->vExitTimes[1].iExitPoint, 0);
  }
}

TEST_F(MusicDataTest, Transitions) {
  ASSERT_TRUE(Parse(SampleMusicData())) << printed;
  // An exit is usable a little before and after its time: 9.75 and 10.25 both match the exit at
  // 10.0, while 15.0 lies five seconds from 10.0 and from 20.0 and is refused. The entry is the
  // time at which the transition piece starts, 30.0 for the exit near 19.8.
  struct {
    MusicState_e state;
    float elapsed;
    bool allowed;
    MusicState_e next;
    float entry;
  } cases[] = {
      {eMusic_Action, 19.8f, true, eMusic_ActionTrans1, 30.0f},
      {eMusic_Action, 15.0f, false, eMusic_Silence, 0},
      {eMusic_Action, 10.25f, true, eMusic_ActionTrans0, 12.5f},
      {eMusic_Action, 9.75f, true, eMusic_ActionTrans0, 12.5f},
      {eMusic_Action, 40.1f, true, eMusic_ActionTrans0, 0.0f},  // exit 2 has no mark
      {eMusic_Explore, 24.0f, true, eMusic_ExploreTrans1, 0.0f},
      {eMusic_Explore, 16.2f, true, eMusic_ExploreTrans0, 0.0f},
      {eMusic_Death, 0.0f, false, eMusic_Silence, 0},
      {eMusic_ActionTrans0, 10.0f, false, eMusic_Silence, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " at " << c.elapsed);
    // Neither start value is expected by a row that allows the transition, so a call that left
    // next or entry unwritten would fail below.
    MusicState_e next = eMusic_Silence;
    float entry = -1;
    EXPECT_EQ(Music_AllowedToTransition(c.elapsed, c.state, &next, &entry), c.allowed ? 1 : 0);
    if (c.allowed) {
      EXPECT_EQ(next, c.next);
      EXPECT_FLOAT_EQ(entry, c.entry);
    }
  }
  // Of 10.0 and 10.2 at 10.1 the earlier is taken.
  ASSERT_TRUE(Parse(Replace(SampleMusicData(), "time 20.0", "time 10.2"))) << printed;
  MusicState_e next;
  // The entry time may be left out by passing null.
  EXPECT_EQ(Music_AllowedToTransition(10.1f, eMusic_Action, &next, nullptr), 1);
  EXPECT_EQ(next, eMusic_ActionTrans0);
}

TEST_F(MusicDataTest, InterruptionsAndNames) {
  // The answer depends only on the two states, so nothing is parsed. Boss refuses action but gives
  // way to silence, a transition to explore refuses explore but gives way to action, and death
  // refuses boss yet accepts death again.
  struct {
    MusicState_e current, proposed;
    int allowed;
  } cases[] = {
      {eMusic_Boss, eMusic_Action, 0},        {eMusic_ExploreTrans1, eMusic_Explore, 0},
      {eMusic_ExploreTrans1, eMusic_Action, 1}, {eMusic_Death, eMusic_Boss, 0},
      {eMusic_Death, eMusic_Death, 1},        {eMusic_Boss, eMusic_Silence, 1},
      {eMusic_Explore, eMusic_Boss, 1},       {eMusic_Action, eMusic_Explore, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Music_StateCanBeInterrupted(c.current, c.proposed), c.allowed) << c.current << " " << c.proposed;
  EXPECT_STREQ(Music_BaseStateToString(eMusic_Silence), "silence");
  // Transition states have a name only when the second argument asks for them; without it the
  // result is null, which a caller must expect before printing.
  EXPECT_EQ(Music_BaseStateToString(eMusic_ActionTrans2), nullptr);
  EXPECT_STREQ(Music_BaseStateToString(eMusic_ActionTrans2, true), "action_tr2");
  EXPECT_EQ(Music_BaseStateToString(eMusic_Explicit, true), nullptr);
  EXPECT_EQ(Music_BaseStateToString(static_cast<MusicState_e>(15), true), nullptr);
}

TEST_F(MusicDataTest, UsesChains) {
  ASSERT_TRUE(Parse(SampleMusicData(), "alias")) << printed;
  // The set name shows the level asked for and the one its chain ends at, while the file paths
  // come from the latter's folder.
  EXPECT_STREQ(Music_GetLevelSetName(), "alias -> demo");
  EXPECT_STREQ(Music_GetFileNameForState(eMusic_Explore), "music/demo/demo_explore.mp3");
  // A chain of hops l0 -> l1 -> ... -> demo.
  auto chain = [](int hops) {
    // For two hops this writes l0 using l1 and l1 using demo, so the number of "uses" steps from
    // l0 to demo equals hops.
    std::string levels;
    for (int i = 0; i < hops; i++)
      levels += "\tl" + std::to_string(i) + "\r\n\t{\r\n\t\tuses " +
                (i + 1 < hops ? "l" + std::to_string(i + 1) : std::string("demo")) + "\r\n\t}\r\n";
    return Replace(SampleMusicData(), "\talias\r\n", levels + "\talias\r\n");
  };
  // Nine hops are the most that are followed; the tenth makes the parse fail, without a message.
  EXPECT_TRUE(Parse(chain(9), "l0")) << printed;
  EXPECT_FALSE(Parse(chain(10), "l0"));
  EXPECT_EQ(printed, "") << "a level without music is quiet";
  EXPECT_EQ(Music_GetBaseMusicFile("explore"), nullptr);
}

TEST_F(MusicDataTest, UseBoss) {
  // The inner replacement makes demo borrow its boss from the level "other", and the outer one
  // adds that level ahead of alias.
  const std::string text = Replace(
      Replace(SampleMusicData(), "\t\tboss placeholder\r\n", "\t\tuseboss other\r\n"),
      "\talias\r\n", "\tother\r\n\t{\r\n\t\tboss big_boss\r\n\t}\r\n\talias\r\n");
  // The borrowed boss needs its own musicfiles entry, but the group may be empty: unlike an action
  // piece, it is accepted without an "entry" subgroup.
  const std::string withPiece = Replace(text, "musicfiles\r\n{\r\n", "musicfiles\r\n{\r\n\tbig_boss\r\n\t{\r\n\t}\r\n");
  // The boss file is looked for in the folder of the level that names it, other, not in that of
  // demo. It must be present before the parse checks it.
  existing.insert("music/other/big_boss.mp3");
  ASSERT_TRUE(Parse(withPiece)) << printed;
  EXPECT_STREQ(Music_GetFileNameForState(eMusic_Boss), "music/other/big_boss.mp3");
  EXPECT_STREQ(Music_GetFileNameForState(eMusic_Explore), "music/demo/demo_explore.mp3");
}

// Each broken text is reported once, naming the file, and leaves no dynamic music.
TEST_F(MusicDataTest, ErrorsAreReportedAndLeaveNoData) {
  // The replacements below spell out CR LF, so they match only while the sample's default line end
  // is CR LF.
  const std::string sample = SampleMusicData();
  const std::string longName(70, 'n');
  // Each row breaks one thing in the sample, and message is the text expected right after the
  // common header. "five exits" adds three to the two that explore has. In "long path" the name
  // has 50 characters and passes the limit of 63, but "music/demo/" and ".mp3" bring the path to
  // 65, which is refused.
  struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      {"five exits", Replace(sample, "\t\t\ttime 24.0\r\n\t\t}\r\n",
                             "\t\t\ttime 24.0\r\n\t\t}\r\n" + std::string("\t\texit\r\n\t\t{\r\n\t\t\tnextfile demo_etr1\r\n\t\t}\r\n") +
                                 "\t\texit\r\n\t\t{\r\n\t\t\tnextfile demo_etr1\r\n\t\t}\r\n" +
                                 "\t\texit\r\n\t\t{\r\n\t\t\tnextfile demo_etr1\r\n\t\t}\r\n"),
       "\"demo_explore\" has > 4 explore transitions defined!\n"},
      {"no levelmusic", sample.substr(0, sample.find("levelmusic")), "Unable to find subgroup \"levelmusic\"\n"},
      {"unknown piece", Replace(sample, "action demo_action", "action nothing"),
       "Unable to find musicfiles entry \"nothing\"\n"},
      {"unknown marker", Replace(sample, "nextmark c", "nextmark d"),
       "Unable to find entry point \"d\" in description for \"demo_explore\"\n"},
      {"no entry", Replace(sample, "\t\t\tstart 0\r\n", ""),
       "Unable to find subgroup \"entry\" in group \"demo_action\"\n"},
      {"long piece name", Replace(Replace(sample, "action demo_action", "action " + longName), "\tdemo_action\r\n", "\t" + longName + "\r\n"),
       "Name \"" + longName + "\" is too long (63 characters at most)\n"},
      {"long next file", Replace(sample, "nextfile demo_atr2", "nextfile " + longName),
       "Name \"" + longName + "\" is too long (63 characters at most)\n"},
      {"long path", Replace(sample, "nextfile demo_atr2", "nextfile " + std::string(50, 'p')),
       "Music file path for \"" + std::string(50, 'p') + "\" is too long\n"},
      {"boss with exits", Replace(Replace(sample, "boss placeholder", "boss demo_explore"), "", ""),
       "\"demo_explore\" has boss transitions defined, this is not allowed!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Parse has to come first, so that the lookups see this row's data. A failed parse is enough;
    // after a successful one, at least one of the two pieces must be missing.
    EXPECT_FALSE(Parse(c.text) && Music_GetBaseMusicFile("explore") && Music_GetBaseMusicFile("action"));
    EXPECT_NE(printed.find("Error parsing music data ( in \"ext_data/dms.dat\" ):\n" + c.message), std::string::npos) << printed;
  }
  // From here the text is good and only a file is absent: first one that is named by an exit
  // alone, then a main piece.
  existing.erase("music/demo/demo_atr1.mp3");
  EXPECT_FALSE(Parse(sample));
  EXPECT_NE(printed.find("Transition file \"music/demo/demo_atr1.mp3\" (entry \"demo_atr1\" ) not found!\n"), std::string::npos);
  // Put back so that the next failure can only come from the death music.
  existing.insert("music/demo/demo_atr1.mp3");
  existing.erase("music/death_music.mp3");
  EXPECT_FALSE(Parse(sample));
  EXPECT_NE(printed.find("Music file \"music/death_music.mp3\" not found!\n"), std::string::npos);
  EXPECT_EQ(Music_GetBaseMusicFile("explore"), nullptr);
}

TEST_F(MusicDataTest, RandomEntriesNeverRepeat) {
  ASSERT_TRUE(Parse(SampleMusicData())) << printed;
  // A fixed seed makes the draws the same on each run with the same C library.
  srand(7);
  // No marker lies at -1, so the first draw cannot count as a repeat.
  float last = -1;
  std::set<float> seen;
  for (int i = 0; i < 60; i++) {
    const float t = Music_GetRandomEntryTime(eMusic_Explore);
    EXPECT_NE(t, last);
    seen.insert(t);
    last = t;
  }
  // Exact comparison works because these three times have exact float values. Sixty draws leave
  // room for each marker to turn up.
  EXPECT_EQ(seen, (std::set<float>{0.0f, 12.5f, 30.0f}));
  // With a single marker the same time has to come back each time, so the rule against repeats
  // cannot apply.
  EXPECT_FLOAT_EQ(Music_GetRandomEntryTime(eMusic_Action), 0.0f);  // one marker
  EXPECT_FLOAT_EQ(Music_GetRandomEntryTime(eMusic_Boss), 0.0f);
}

// Through the file system: the server's level name, the data file and the pieces' files.
TEST_F(MusicDataTest, AvailabilityThroughTheFileSystem) {
  // Replaces the fake from SetUp, so that the pieces are looked for in the tree below.
  Music_FileExists = S_FileExists;
  TempTree tree;
  StartTestFileSystem(tree);
  Music_SetLevelName("maps/nothing");
  // The data file is not written yet, so the call has to report that and answer 0 rather than
  // raise an error.
  std::string out = CapturePrints([] { EXPECT_EQ(Music_DynamicDataAvailable(""), 0); });
  EXPECT_EQ(out, "Error parsing music data ( in \"ext_data/dms.dat\" ):\nUnable to even read main file\n\n");
  tree.Write("baseroot/base/ext_data/dms.dat", SampleMusicData());
  // The content does not matter, as only the presence of the pieces is checked.
  for (const char* const* f = SampleMusicFiles(); *f; f++) tree.Write(std::string("baseroot/base/") + *f, "x");
  Music_SetLevelName("Demo");
  // Null falls back on the name set just before. A name passed in takes precedence over it, and
  // its folder and letter case are ignored: "maps/ALIAS" finds alias.
  EXPECT_EQ(Music_DynamicDataAvailable(nullptr), 1);
  EXPECT_EQ(Music_DynamicDataAvailable("maps/ALIAS"), 1);
  EXPECT_STREQ(Music_GetLevelSetName(), "alias -> demo");
  out = CapturePrints([] { Music_SetLevelName(std::string(80, 'm').c_str()); });
  EXPECT_NE(out.find("is too long; no dynamic music"), std::string::npos);
  // The file system is closed while the tree still exists; the tree goes at the end of the scope.
  CapturePrints([] { FS_Shutdown(); });
}

}  // namespace
