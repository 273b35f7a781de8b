// Whole savegames: the engine's chunks in their order for ordinary and automatic saves,
// written beside the save and moved into place, forced write failures, when saving is
// allowed, and corrupt saves refused before anything of them is applied.
#include "core/com_misc.h"
#include "support/savegame_builder.h"
#include "test_sv_fixture.h"

namespace {

// Builds the id at run time from a string of at least four characters, the first landing in the
// top byte, so tests can name chunks by text such as "GAME".
unsigned Chid(const char* id) { return MAKE_CHID(id[0], id[1], id[2], id[3]); }

// Builds a running level by hand, with fakeExport in the game module's place, so the bytes a save
// should hold are known beforehand. Tests write with SG_WriteSavegame, then reopen the file with
// SG_Open and read it chunk by chunk.
class SgSaveTest : public SvTest {
 protected:
  void SetUp() override {
    SvTest::SetUp();
    Cvar_Get("sv_testsave", "0", 0);
    // Compression is on so that a save holds packed chunks as well as plain ones; the test that
    // cuts a save at every byte asserts that it met one.
    Cvar_Get("sv_compress_saved_games", "1", 0);
    Cvar_Get("sv_running", "0", CVAR_ROM);
    // With sv_running at 0 an ordinary save is refused, so it must be 1 before any test writes.
    SetCvar("sv_running", "1");
    StartWorld("room", BoundsLevel({-512, -512, -512}, {512, 512, 512}), 4);
    sv.state = SERVER_GAME;
    // These two values come back as the TIME and TIMR chunks. 4321 also serves as a marker: if it
    // is still there after a refused load, nothing was applied.
    sv.time = 4321;
    sv.timeResidual = 17;
    // Of the five strings set here a save writes three, at 0, 5 and 1299: CS_SYSTEMINFO and the
    // empty one at 7 are left out. The mapname inside the first matters too, as a map beginning
    // with "_" can't be saved.
    sv.configstrings[CS_SERVERINFO] = CopyString("\\mapname\\room\\sv_hostname\\x");
    sv.configstrings[CS_SYSTEMINFO] = CopyString("\\helpUsTarsk\\0");
    sv.configstrings[5] = CopyString("five");
    sv.configstrings[7] = CopyString("");
    sv.configstrings[1299] = CopyString("last");
    memset(&client, 0, sizeof(client));
    // Saving reads the frame at outgoingSequence & 15. 35 & 15 is 3, so only frames[3] needs
    // health, and the player counts as living through that frame alone.
    client.netchan.outgoingSequence = 35;
    client.frames[35 & 15].ps.stats[0] = 100;
    for (clientSnapshot_t& frame : client.frames) frame.ofThisLevel = true;
    // svs only borrows the fixture's own client. TearDown resets svs, so no pointer to it outlives
    // the test.
    svs.clients = &client;
    saveGameComment[0] = 0;
    allowSave = 1;
    fakeExport.AllowSaveHere = [](int) { return allowSave; };
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    SG_Shutdown();
    // The strings came from CopyString and belong to the zone, so they go back through Z_Free.
    // Each slot is nulled as well, so that no later teardown or set-up finds a freed pointer.
    for (char*& cs : sv.configstrings)
      if (cs) Z_Free(cs), cs = nullptr;
    svs = serverPersistent_t{};
    SvTest::TearDown();
  }
  std::string SaveFile(const std::string& name) { return "homeroot/base/saves/" + name + ".sav"; }

  // Reads the chunk of that id next and returns its data.
  static std::string Next(const char* id) {
    // With no buffer given, SG_Read allocates the block itself and hands it over, to be freed
    // here. The string is built from the returned length, not up to a NUL, so terminators and
    // padding stay visible to the size checks.
    void* block = nullptr;
    const int n = SG_Read(Chid(id), nullptr, 0, &block);
    std::string s(static_cast<char*>(block), n);
    Z_Free(block);
    return s;
  }
  // Reads a four-byte chunk. Reading also moves past it, so some tests call this only to skip a
  // chunk.
  static int NextInt(const char* id) {
    int32_t v = 0;
    SG_Read(Chid(id), &v, 4);
    return v;
  }
  // Cuts chunk data at its first NUL, for texts stored in a padded field: the 64 bytes of MPCM
  // become "room". Data without a NUL comes back whole.
  static std::string Text(const std::string& s) { return s.substr(0, s.find('\0')); }

  client_t client;
  // Static because AllowSaveHere is a plain function pointer: the lambda behind it can't capture
  // the fixture. SetUp puts it back to 1.
  inline static int allowSave = 1;
};

// The reads below must follow the order of writing, since asking for another id than the next one
// in the file is an error. That makes the sequence of calls itself the check of the order.
TEST_F(SgSaveTest, AnOrdinarySaveWritesTheEngineChunksInOrder) {
  Cvar_Get("g_saved", "7", CVAR_SAVEGAME);
  // Lacks CVAR_SAVEGAME, so it must not be counted: CVCN is 2, not 3.
  Cvar_Get("g_notsaved", "1", 0);
  Cvar_Get("g_saved2", "two words", CVAR_SAVEGAME);
  SG_StoreSaveGameComment("my comment");
  // The save's time stamp must fall between this moment and five seconds later, which leaves room
  // for a slow run.
  const int before = static_cast<int>(time(nullptr));
  ASSERT_EQ(SG_WriteSavegame("slot1", 0), 1);
  ASSERT_TRUE(tree.Exists(SaveFile("slot1")));
  EXPECT_EQ(tree.Files("homeroot/base/saves").size(), 1u) << "moved into place, nothing beside it";

  ASSERT_TRUE(SG_Open("slot1"));
  EXPECT_EQ(Text(Next("COMM")), "my comment");
  const int stamp = NextInt("CMTM");
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, before + 5);
  const std::string map = Next("MPCM");
  EXPECT_EQ(map.size(), 64u);
  EXPECT_EQ(Text(map), "room");
  ASSERT_EQ(NextInt("CVCN"), 2);
  // Newest first, as the variable list runs.
  EXPECT_EQ(Next("CVAR"), std::string("g_saved2", 9));
  // Texts are stored with their terminating NUL. "two words" has 9 characters, so the explicit
  // length of 10 makes the comparison include it.
  EXPECT_EQ(Next("VALU"), std::string("two words", 10));
  EXPECT_EQ(Next("CVAR"), std::string("g_saved", 8));
  EXPECT_EQ(Next("VALU"), std::string("7", 2));
  EXPECT_EQ(NextInt("GAME"), 0);
  EXPECT_EQ(NextInt("TIME"), 4321);
  EXPECT_EQ(NextInt("TIMR"), 17);
  EXPECT_EQ(static_cast<int>(Next("PRTS").size()), CM_PortalStateSize());
  ASSERT_EQ(NextInt("CSCN"), 3);
  for (auto [index, text] : {std::pair{0, "\\mapname\\room\\sv_hostname\\x"}, {5, "five"}, {1299, "last"}}) {
    EXPECT_EQ(NextInt("CSIN"), index);
    EXPECT_EQ(Next("CSDA"), std::string(text) + '\0');
  }
  EXPECT_EQ(SG_ReadOptional(Chid("TEST"), nullptr, 0), 0) << "nothing after the engine's chunks";
}

TEST_F(SgSaveTest, AnAutomaticSaveCarriesThePlayerStateInstead) {
  // An automatic save takes the player from these four variables. Each is written as a 1024-byte
  // field whatever its text's length, under CVSV, AMMO, IVTY and FPLV.
  SetCvar("playersave", "100 0 0 0");
  SetCvar("playerammo", " 1 2 3");
  SetCvar("playerinv", " 0");
  SetCvar("playerfplvl", " 3 3");
  SG_StoreSaveGameComment("ignored by an automatic save");
  sv.state = SERVER_LOADING;  // no permission is asked for an automatic save
  ASSERT_EQ(SG_WriteSavegame("auto", 1), 1);
  ASSERT_TRUE(SG_Open("auto"));
  EXPECT_EQ(Text(Next("COMM")), "---> room");
  NextInt("CMTM");
  Next("MPCM");
  // The count is written even when there is no variable to save, so a reader can rely on the chunk
  // being there.
  ASSERT_EQ(NextInt("CVCN"), 0);
  EXPECT_EQ(NextInt("GAME"), 1);
  for (auto [id, value] : {std::pair{"CVSV", "100 0 0 0"}, {"AMMO", " 1 2 3"}, {"IVTY", " 0"}, {"FPLV", " 3 3"}}) {
    const std::string data = Next(id);
    EXPECT_EQ(data.size(), 1024u) << id;
    EXPECT_EQ(Text(data), value) << id;
  }
  // The save ends after FPLV: level time, portals and strings belong to ordinary saves only.
  EXPECT_EQ(SG_ReadOptional(Chid("TIME"), nullptr, 0), 0);
}

// The name "quick" makes the save store its own comment from the map name. SetUp cleared
// saveGameComment, so "later" can only have got the same text from what "quick" left behind.
TEST_F(SgSaveTest, AQuickSaveSetsTheCommentForLaterSaves) {
  ASSERT_EQ(SG_WriteSavegame("quick", 0), 1);
  ASSERT_EQ(SG_WriteSavegame("later", 0), 1);
  char comment[64];
  EXPECT_NE(SG_GetSaveGameComment("quick", comment, nullptr), 0);
  EXPECT_STREQ(comment, "--> room <--");
  EXPECT_NE(SG_GetSaveGameComment("later", comment, nullptr), 0);
  EXPECT_STREQ(comment, "--> room <--");
}

TEST_F(SgSaveTest, SavingIsAllowedOnlyInARunningGameWithALivingPlayer) {
  struct Case {
    const char* what;
    std::function<void()> change;
    int flag;
    int expected;
  } cases[] = {
      {"all holds", [] {}, 0, 1},
      {"not running", [] { SetCvar("sv_running", "0"); }, 0, 0},
      {"loading", [] { sv.state = SERVER_LOADING; }, 0, 0},
      {"a map beginning with _", [] {
         // The old string is freed before it is replaced, and the new one comes from CopyString
         // because TearDown frees whatever it finds in the slot.
         Z_Free(sv.configstrings[0]);
         sv.configstrings[0] = CopyString("\\mapname\\_brig");
       }, 0, 0},
      {"a dead player", [this] { client.frames[35 & 15].ps.stats[0] = 0; }, 0, 0},
      {"health in another frame only", [this] {
         // 35 & 15 is 3 and 34 & 15 is 2: the health moves to the neighbouring frame, which must
         // not count.
         client.frames[35 & 15].ps.stats[0] = 0;
         client.frames[34 & 15].ps.stats[0] = 50;
       }, 0, 0},
      {"a frame of the level before", [this] { client.frames[35 & 15].ofThisLevel = false; }, 0, 0},
      {"the module refuses", [] { allowSave = 0; }, 0, 0},
      {"a nonzero flag skips the checks", [] { sv.state = SERVER_LOADING; }, 2, 1},
      {"no module: the flag itself", [] { ge = nullptr; sv.state = SERVER_LOADING; }, 3, 3},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh level, because the changes reach globals such as ge, sv.state
    // and allowSave and would otherwise carry over into the next case.
    SetUp();
    c.change();
    EXPECT_EQ(SG_GameAllowedToSaveHere(c.flag), c.expected) << c.what;
    // Only flag 0 runs the checks, and there the answer, 1 or 0, is also what an ordinary save
    // returns. With another flag the function returns 1 if there is a module, and the flag itself
    // if there is none, such as 3 for 3.
    if (c.flag == 0) {
      EXPECT_EQ(SG_WriteSavegame("refused", 0), c.expected) << c.what;
    }
    TearDown();
  }
  // The loop ends torn down, but the test framework calls TearDown once more after the test, so
  // the fixture is set up again for it.
  SetUp();
}

TEST_F(SgSaveTest, AFailedWriteLeavesTheEarlierSaveAlone) {
  tree.Write(SaveFile("slot1"), "earlier save");
  // The count lets some writes through first, so the failure strikes a save already partly written
  // rather than one that never began.
  FS_InjectFault(FS_FAULT_WRITE, 3);
  EXPECT_EQ(SG_WriteSavegame("slot1", 0), 0);
  FS_InjectFault(FS_FAULT_NONE);
  EXPECT_EQ(tree.Read(SaveFile("slot1")), "earlier save");
  EXPECT_EQ(tree.Files("homeroot/base/saves").size(), 1u) << "nothing left beside it";
  EXPECT_EQ(fhSaveGame, 0);
  const std::string out = Sys_TakeCapturedOutput();
  // No string package is loaded: the key stands for the text, and the path still follows it.
  EXPECT_NE(out.find("MENUS3_FAILED_TO_CREATE_SAVEGAME saves/slot1.sav\n"), std::string::npos) << out;
}

TEST_F(SgSaveTest, ASaveWhereADirectoryIsIsAFailure) {
  // Writing a file below "blocked.sav" turns that name into a directory that isn't empty, so the
  // finished save can't be moved onto it. The file inside must survive the attempt.
  tree.Write(SaveFile("blocked") + "/keep", "x");
  EXPECT_EQ(SG_WriteSavegame("blocked", 0), 0);
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("MENUS3_FAILED_TO_CREATE_SAVEGAME saves/blocked.sav\n"), std::string::npos) << out;
  EXPECT_EQ(tree.Read(SaveFile("blocked") + "/keep"), "x");
  // A save over an earlier one replaces it.
  tree.Write(SaveFile("slot2"), "earlier save");
  ASSERT_EQ(SG_WriteSavegame("slot2", 0), 1);
  EXPECT_NE(tree.Read(SaveFile("slot2")), "earlier save");
  EXPECT_EQ(SG_WriteSavegame("../escape", 0), 0);
}

TEST_F(SgSaveTest, TestSavesExerciseTheWritersWithoutAFile) {
  int calls = 0;
  // WriteLevelState is a plain function pointer, so its lambda can't capture calls; a static
  // pointer is reachable without a capture. It is assigned separately because a static's
  // initializer runs once, while the test may be repeated in one process.
  static int* callsOut;
  callsOut = &calls;
  fakeExport.WriteLevelState = [](int autosave) {
    ++*callsOut;
    EXPECT_EQ(autosave, 0);
    const int v = 5;
    // Appending must report success in a test save too, although no file is being written, so that
    // the module's writer takes the same path both times.
    EXPECT_EQ(SG_Append(MAKE_CHID('T', 'E', 'S', 'T'), &v, 4), 1);
  };
  SG_TestSave();
  EXPECT_EQ(calls, 0) << "only while sv_testsave is set";
  Cvar_Set("sv_testsave", "1");
  SG_TestSave();
  EXPECT_EQ(calls, 1);
  // A real save holds sv_testsave at 0 while it writes, then puts it back.
  ASSERT_EQ(SG_WriteSavegame("real", 0), 1);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Cvar_VariableIntegerValue("sv_testsave"), 1);
  Cvar_Set("sv_testsave", "0");
  ASSERT_TRUE(SG_Open("real"));
  for (const char* id : {"COMM", "CMTM", "MPCM", "CVCN", "GAME", "TIME", "TIMR", "PRTS"}) Next(id);
  // CSCN gives the number of index and text pairs that follow; all must be read before the
  // module's chunk comes up.
  for (int i = NextInt("CSCN"); i > 0; i--) NextInt("CSIN"), Next("CSDA");
  EXPECT_EQ(NextInt("TEST"), 5) << "the module's chunk follows the engine's";
}

// A corrupt save is refused whole, with its reason and no error: no variable, level time or
// string of it is applied.
TEST_F(SgSaveTest, ACorruptSaveChangesNothing) {
  Cvar_Get("g_saved", "before", CVAR_SAVEGAME);
  // A save with g_saved changed, then damaged in its last chunk.
  Cvar_Set("g_saved", "after!");
  ASSERT_EQ(SG_WriteSavegame("changed", 0), 1);
  Cvar_Set("g_saved", "before");
  std::string changed = tree.Read(SaveFile("changed"));
  std::string flipped = changed;
  // A minimal automatic save, complete but for its map: only the name passed in can be the reason
  // for a refusal.
  auto autoSave = [](const char* map) {
    SavegameBuilder b;
    b.Header("c", 1, map).Int("CVCN", 0).Int("GAME", 1);
    for (const char* id : {"CVSV", "AMMO", "IVTY", "FPLV"}) b.Text(id, "", 1024);
    return b.Bytes();
  };
  // An ordinary save of the room whose level time and residual are these.
  auto timedSave = [](int32_t time, int32_t residual) {
    // Ends after TIMR, as the times under test are refused before any later chunk is needed. The
    // residual cases use a good TIME of 1000 so that reading gets as far as TIMR.
    return SavegameBuilder().Header("c", 1, "room").Int("CVCN", 0).Int("GAME", 0).Int("TIME", time).Int("TIMR", residual)
        .Bytes();
  };
  // A chunk ends in a four-byte checksum, so the sixth byte from the end lies in the data of the
  // last chunk. The stored checksum stays as it was and no longer matches.
  flipped[flipped.size() - 6] ^= 1;
  // The limits are tested at the first value refused: SV_MAX_LEVEL_TIME and a residual of 999
  // still load, one more of either does not. The truncated file loses 3 bytes of its last chunk's
  // checksum, so that chunk's header is whole and CSDA can be named.
  struct Case {
    const char* what;
    std::string file;
    std::string error;
  } cases[] = {
      {"a flipped byte late in the file", flipped, "Failed checksum check for chunk"},
      {"truncated", changed.substr(0, changed.size() - 3), "Error during loading chunk CSDA"},
      {"a map that is not there", autoSave("nowhere"),
       "Can't find map maps/nowhere.bsp"},
      {"a map name that leaves the map directory",
       autoSave("../room"),
       "Error during loading chunk MPCM"},
      {"chunks out of order", SavegameBuilder().Header("c", 1, "room").Int("GAME", 1).Bytes(),
       "Loaded chunk ID (GAME) does not match requested chunk ID (CVCN)"},
      {"no savegame at all", std::string(40, 'x'),
       "Loaded chunk ID (xxxx) does not match requested chunk ID (_VER)"},
      {"a variable count beyond reason",
       SavegameBuilder().Header("c", 1, "room").Int("CVCN", 1 << 20).Bytes(), "Error during loading chunk CVCN"},
      // Level times no running level has.
      {"a negative level time", timedSave(-1, 0), "Error during loading chunk TIME"},
      {"the earliest int as level time", timedSave(INT32_MIN, 0), "Error during loading chunk TIME"},
      {"a level time past the last one saved", timedSave(SV_MAX_LEVEL_TIME + 1, 0), "Error during loading chunk TIME"},
      {"the latest int as level time", timedSave(INT32_MAX, 0), "Error during loading chunk TIME"},
      {"a negative residual", timedSave(1000, -1), "Error during loading chunk TIMR"},
      {"a residual of a whole second", timedSave(1000, 1000), "Error during loading chunk TIMR"},
      {"the latest int as residual", timedSave(1000, INT32_MAX), "Error during loading chunk TIMR"},
  };
  for (const Case& c : cases) {
    tree.Write(SaveFile("bad"), c.file);
    // Starts at a value other than the expected 0, so the check below proves that the load
    // returned instead of leaving through an error. CatchComError gives -1 when no error was
    // raised.
    int result = -1;
    EXPECT_EQ(CatchComError([&] { result = SG_ReadSavegame("bad"); }), -1) << c.what;
    EXPECT_EQ(result, 0) << c.what;
    // The reason must come directly before the line naming the save, so it has to be the last
    // thing printed ahead of it.
    EXPECT_NE(Sys_TakeCapturedOutput().find(c.error + "\nMENUS_FAILED_TO_OPEN_SAVEGAME bad\n"),
              std::string::npos) << c.what;
    EXPECT_EQ(fhSaveGame, 0) << c.what;
    // The first two files carry "after!" for this variable, well ahead of their damage. It stays
    // "before" only if the whole file is checked before anything is set.
    EXPECT_STREQ(Cvar_VariableString("g_saved"), "before") << c.what;
    EXPECT_EQ(sv.time, 4321) << c.what;
    EXPECT_STREQ(sv.configstrings[5], "five") << c.what;
  }
  tree.Write(SaveFile("v2"), SavegameBuilder().Header("c", 1, "room", 2).Bytes());
  EXPECT_EQ(SG_ReadSavegame("v2"), 0);
  EXPECT_EQ(SG_ReadSavegame("missing"), 0);
  EXPECT_EQ(sv.time, 4321);
}


// A save cut anywhere is refused; a chunk is named only when the cut left its header whole,
// else the message says the file ends early.
TEST_F(SgSaveTest, ASaveCutAnywhereNamesOnlyAWholeChunkHeader) {
  Cvar_Get("g_saved", "value", CVAR_SAVEGAME);
  ASSERT_EQ(SG_WriteSavegame("whole", 0), 1);
  const std::string whole = tree.Read(SaveFile("whole"));
  // Each chunk's start, its id's text and where its header (id and length) ends.
  struct Span {
    // Offsets into the file; end is one past the chunk's checksum and so the next chunk's start.
    size_t start, headerEnd, end;
    std::string id;
  };
  std::vector<Span> spans;
  // Copies the bytes because texts of odd length leave later chunks at unaligned offsets.
  auto word = [&](size_t at) {
    int32_t v;
    memcpy(&v, whole.data() + at, 4);
    return v;
  };
  for (size_t at = 0; at < whole.size();) {
    const uint32_t id = static_cast<uint32_t>(word(at));
    const int32_t length = word(at + 4);
    // Where the data ends, counted from the chunk's start. A plain chunk has 8 bytes of id and
    // length first: an int gives 4 + 8 = 12, and with the checksum the chunk takes 16 bytes. A
    // negative length marks a packed chunk, whose third word holds the packed size, so 12 bytes
    // come before its data.
    const size_t data = length < 0 ? static_cast<size_t>(word(at + 8)) + 12 : static_cast<size_t>(length) + 8;
    std::string text;
    // Unpacks the id from the top byte down, giving the text in the order the messages print it.
    for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>(id >> shift));
    spans.push_back({at, at + 8, at + data + 4, text});
    at += data + 4;
  }
  // The walk must land exactly on the file's end; a misread length would throw off every cut that
  // follows.
  ASSERT_EQ(spans.back().end, whole.size());
  ASSERT_GT(spans.size(), 10u);
  bool sawPacked = false;
  for (const Span& span : spans) sawPacked = sawPacked || word(span.start + 4) < 0;
  EXPECT_TRUE(sawPacked) << "packed chunks are cut too";

  for (const Span& span : spans) {
    // Cuts run from an empty file to one byte short of the whole. For a chunk starting at 100,
    // cuts at 100 to 107 leave its header incomplete and from 108 on the chunk is named, even when
    // a packed chunk's third word is missing. A cut right between two chunks counts as an early
    // end.
    for (size_t cut = span.start; cut < span.end; cut++) {
      tree.Write(SaveFile("cut"), whole.substr(0, cut));
      const std::string expected = cut < span.headerEnd ? "Savegame file ends early"
                                                        : "Error during loading chunk " + span.id;
      EXPECT_EQ(SG_ReadSavegame("cut"), 0) << cut;
      const std::string out = Sys_TakeCapturedOutput();
      ASSERT_NE(out.find(expected + "\nMENUS_FAILED_TO_OPEN_SAVEGAME cut\n"), std::string::npos)
          << "cut at " << cut << " in " << span.id << ": " << out;
    }
  }
  EXPECT_EQ(fhSaveGame, 0);
  EXPECT_EQ(sv.time, 4321) << "nothing of a cut save was applied";
}

}  // namespace
