// Savegame chunks: run-length packing and its bounded unpacking, the chunk writer's layout,
// the reader's checks on corrupt files, optional reads, save paths and comments.
#include <climits>
#include <random>

#include "core/com_misc.h"
#include "server/sv_local.h"
#include "support/savegame_builder.h"
#include "test_cm_fixture.h"

namespace {

// Holds the savegame code to exact bytes, either spelled out as integers or assembled by
// SavegameBuilder. The packing tests work on memory alone, through Pack and Unpack. The chunk
// tests go through files: WriteWith or Install puts one in the save directory, SG_Open checks its
// version, and reads then take the chunks in file order. Writer and reader share global state, the
// open handle fhSaveGame and the flags gbSGWriteFailed and ybSGReadIsTestOnly, so the fixture and
// the tests reset these around each use.
std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Gives the packer twice the input plus two bytes, more than a literal-only result needs, so a
// negative return shows up as the marker text in a failed comparison.
std::string Pack(const std::string& in) {
  std::string out(in.size() * 2 + 2, '\0');
  const int p = SG_PackRLE(reinterpret_cast<const byte*>(in.data()), static_cast<int>(in.size()),
                           reinterpret_cast<byte*>(out.data()), static_cast<int>(out.size()));
  if (p < 0) return "<does not fit>";
  out.resize(static_cast<size_t>(p));
  return out;
}

bool Unpack(const std::string& packed, int n, std::string* out) {
  // The buffer is filled with 0x55 beyond n as well, so a write past the requested length changes
  // the last eight bytes. The result is true only if the unpacker succeeded and those bytes
  // survived.
  out->assign(static_cast<size_t>(n) + 8, '\x55');  // guard bytes past n must stay untouched
  const int ok = SG_UnpackRLE(reinterpret_cast<const byte*>(packed.data()),
                              static_cast<int>(packed.size()), reinterpret_cast<byte*>(out->data()), n);
  const bool guardsIntact = out->substr(static_cast<size_t>(n)) == std::string(8, '\x55');
  out->resize(static_cast<size_t>(n));
  return ok && guardsIntact;
}

// A count byte c above zero means the next byte repeated c times, and below zero it means -c bytes
// copied as they are; 127 is the longest block. A pair inside a literal stays there because
// splitting costs more: 1 2 2 3 takes 5 bytes as one literal but 6 as literal, run, literal.
TEST(SgPack, BlocksFollowTheRunAndLiteralRules) {
  std::string literal127;
  for (int i = 0; i < 126; i++) literal127.push_back(static_cast<char>(i % 2 ? 1 : 2));
  // 126 alternating bytes, then a stretch of 5 sevens that the 127-byte limit would cut.
  const std::string cutStretch = literal127 + std::string(5, '\7');
  // 7 * 127 = 889, and the remaining 111 zeros make up the 1000.
  std::string runBlocks;
  for (int i = 0; i < 7; i++) runBlocks += Bytes({127, 0});
  runBlocks += Bytes({111, 0});

  struct Case {
    const char* what;
    std::string in, packed;
  } cases[] = {
      {"1,000 zeros: seven runs of 127, one of 111", std::string(1000, '\0'), runBlocks},
      {"four distinct bytes: one literal", Bytes({1, 2, 3, 4}), Bytes({-4, 1, 2, 3, 4})},
      {"three equal bytes end the literal before them", Bytes({1, 2, 7, 7, 7, 3}),
       Bytes({-2, 1, 2, 3, 7, -1, 3})},
      {"two equal bytes inside distinct data stay literal", Bytes({1, 2, 2, 3}),
       Bytes({-4, 1, 2, 2, 3})},
      {"a pair at the start is a run", Bytes({9, 9, 1}), Bytes({2, 9, -1, 1})},
      {"the limit leaves a cut stretch to the next block", cutStretch,
       Bytes({-126}) + literal127 + Bytes({5, 7})},
      {"empty data packs to nothing", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pack(c.in), c.packed) << c.what;
    std::string back;
    EXPECT_TRUE(Unpack(c.packed, static_cast<int>(c.in.size()), &back)) << c.what;
    EXPECT_EQ(back, c.in) << c.what;
  }
  // A long literal is cut at 127 when no stretch straddles the limit.
  std::string distinct;
  // The 200 bytes become a count and 127 bytes, then a count and 73 bytes: 1 + 127 + 1 + 73 = 202,
  // with the second count at index 128.
  for (int i = 0; i < 200; i++) distinct.push_back(static_cast<char>(i));
  const std::string packed = Pack(distinct);
  ASSERT_EQ(packed.size(), 202u);
  EXPECT_EQ(static_cast<signed char>(packed[0]), -127);
  EXPECT_EQ(static_cast<signed char>(packed[128]), -73);
}

TEST(SgPack, RandomAndStructuredDataUnpacksBackExactly) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; round++) {
    const int n = static_cast<int>(rng() % 700);
    // A small alphabet of 1 to 3 values makes neighbouring stretches merge into longer runs; the
    // large one, taken about one time in four, gives mostly unlike neighbours.
    const int alphabet = 1 + static_cast<int>(rng() % 4 == 0 ? 256 : rng() % 3);
    std::string in;
    while (static_cast<int>(in.size()) < n) {
      const char b = static_cast<char>(rng() % alphabet);
      // Stretches are mostly 1 to 3 bytes, around the point where a run starts to pay, and
      // sometimes up to 300, which passes the 127 limit. The minimum cuts the last one so the
      // input is exactly n bytes.
      in.append(std::min<size_t>(1 + rng() % (rng() % 3 ? 3 : 300), n - in.size()), b);
    }
    const std::string packed = Pack(in);
    // The worst case is all literals, one count byte per 127 bytes rounded up: 200 bytes may take
    // 200 + 326 / 127 = 202.
    ASSERT_LE(packed.size(), in.size() + (in.size() + 126) / 127) << round;
    std::string back;
    ASSERT_TRUE(Unpack(packed, n, &back)) << round;
    ASSERT_EQ(back, in) << round;
  }
}

// The packed bytes must produce exactly n bytes. Going over n, running out of packed bytes and
// stopping short of n each count as failure.
TEST(SgPack, UnpackingStaysWithinBothBuffers) {
  struct Case {
    const char* what;
    std::string packed;
    int n;
  } cases[] = {
      {"a run past the data length", Bytes({10, 1}), 4},
      {"a literal past the data length", Bytes({-3, 1, 2, 3}), 2},
      {"a literal past the packed bytes", Bytes({-5, 1, 2}), 5},
      {"a run without its byte", Bytes({3}), 3},
      {"too little data for the length", Bytes({2, 1}), 3},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_FALSE(Unpack(c.packed, c.n, &out)) << c.what;
  }
  std::string out;
  // A zero count takes up one byte and produces nothing, at the start, between blocks, and even
  // after the output is already full.
  EXPECT_TRUE(Unpack(Bytes({0, 2, 1, 0, -1, 5, 0}), 3, &out)) << "zero counts are skipped";
  EXPECT_EQ(out, Bytes({1, 1, 5}));
}

class SgChunkTest : public CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    Cvar_Get("sv_testsave", "0", 0);
    Cvar_Get("sv_compress_saved_games", "1", 0);
  }
  void TearDown() override {
    SG_Shutdown();
    // Cleared here too, because a test that ends early could leave it set, and bad reads in later
    // tests would then return 0 instead of raising the drop error they expect.
    ybSGReadIsTestOnly = 0;
    CmTest::TearDown();
  }
  // The on-disk place of what the file system calls saves/<name>.sav, so tests can plant or
  // inspect a save without going through the code under test.
  std::string SavePath(const std::string& name) { return "homeroot/base/saves/" + name + ".sav"; }
  void Install(const std::string& name, const std::string& bytes) { tree.Write(SavePath(name), bytes); }

  // Writes the chunks fn appends into saves/<name>.sav and returns the file.
  std::string WriteWith(const std::string& name, const std::function<void()>& fn) {
    // SG_Append writes to the global handle, so opening the file here is enough to start a save.
    // No version chunk is added: a test that wants to reopen the file with SG_Open has to append
    // _VER first.
    fhSaveGame = FS_FOpenFileWrite(("saves/" + name + ".sav").c_str());
    EXPECT_NE(fhSaveGame, 0);
    gbSGWriteFailed = 0;
    fn();
    // Closed before reading back, so that buffered data has reached the file.
    SG_Close();
    return tree.Read(SavePath(name));
  }
};

constexpr unsigned kData = MAKE_CHID('D', 'A', 'T', 'A');

// A plain chunk is id, length, data and checksum, 12 bytes around the data. A packed one stores
// the length negated and adds a word for the packed size, 16 bytes around it. The zeros pack to 8
// pairs, so 16 + 16; the four distinct bytes would grow to 5 and stay plain.
TEST_F(SgChunkTest, TheWriterLaysChunksOutAsTheFormatSays) {
  const std::string zeros(1000, '\0');
  const std::string distinct = Bytes({1, 2, 3, 4});
  std::string packed;
  for (int i = 0; i < 7; i++) packed += Bytes({127, 0});
  packed += Bytes({111, 0});

  const std::string file = WriteWith("layout", [&] {
    EXPECT_EQ(SG_Append(kData, zeros.data(), 1000), 1);
    EXPECT_EQ(SG_Append(MAKE_CHID('F', 'O', 'U', 'R'), distinct.data(), 4), 1);
    EXPECT_EQ(SG_Append(MAKE_CHID('N', 'O', 'N', 'E'), nullptr, 0), 1);
  });
  SavegameBuilder expected;
  expected.Packed("DATA", zeros, packed).Chunk("FOUR", distinct).Chunk("NONE", "");
  EXPECT_EQ(file, expected.Bytes());
  EXPECT_EQ(file.size(), 16u + 16u + 12u + 4u + 12u);

  Cvar_Set("sv_compress_saved_games", "0");
  const std::string plain = WriteWith("plain", [&] { SG_Append(kData, zeros.data(), 1000); });
  EXPECT_EQ(plain, SavegameBuilder().Chunk("DATA", zeros).Bytes());
}

TEST_F(SgChunkTest, PackedAndPlainChunksReadBack) {
  std::string mixed = std::string(300, 'a') + "some text" + std::string(40, '\0');
  WriteWith("mixed", [&] {
    const int32_t version = 1;
    SG_Append(MAKE_CHID('_', 'V', 'E', 'R'), &version, 4);
    SG_Append(kData, mixed.data(), static_cast<int>(mixed.size()));
    SG_Append(MAKE_CHID('T', 'E', 'X', 'T'), "hello", 6);
  });
  ASSERT_TRUE(SG_Open("mixed"));
  void* block = nullptr;
  // With no buffer given, SG_Read allocates the block itself and returns the unpacked length; the
  // caller owns the block and frees it with Z_Free.
  ASSERT_EQ(SG_Read(kData, nullptr, 0, &block), static_cast<int>(mixed.size()));
  EXPECT_EQ(std::string(static_cast<char*>(block), mixed.size()), mixed);
  Z_Free(block);
  char text[6];
  EXPECT_EQ(SG_Read(MAKE_CHID('T', 'E', 'X', 'T'), text, sizeof(text)), 6);
  EXPECT_STREQ(text, "hello");
}

// The append still reports success and leaves the failure flag clear, yet not even a chunk header
// reaches the file.
TEST_F(SgChunkTest, TestSaveWritesNothing) {
  Cvar_Set("sv_testsave", "1");
  const std::string file = WriteWith("test", [] { EXPECT_EQ(SG_Append(kData, "abc", 3), 1); });
  EXPECT_EQ(file, "");
  EXPECT_EQ(gbSGWriteFailed, 0);
}

TEST_F(SgChunkTest, AFailedWriteIsReportedAndRemembered) {
  gbSGWriteFailed = 0;
  fhSaveGame = 0;  // no file open
  EXPECT_EQ(SG_Append(kData, "abc", 3), 0);
  EXPECT_EQ(gbSGWriteFailed, 1);
  EXPECT_NE(Sys_TakeCapturedOutput().find("Failed to write DATA chunk\n"), std::string::npos);
}

// Two misses in a row followed by a hit show that a mismatch does not consume the chunk's id.
// Reaching the end of the file also gives 0 instead of a drop error.
TEST_F(SgChunkTest, AnOptionalReadOfAnotherIdLeavesThePositionAlone) {
  Install("opt", SavegameBuilder().Int("_VER", 1).Text("NEXT", "x").Bytes());
  ASSERT_TRUE(SG_Open("opt"));
  char buf[2];
  EXPECT_EQ(SG_ReadOptional(MAKE_CHID('O', 'T', 'H', 'R'), buf, 2), 0);
  EXPECT_EQ(SG_ReadOptional(MAKE_CHID('O', 'T', 'H', 'R'), buf, 2), 0);
  EXPECT_EQ(SG_ReadOptional(MAKE_CHID('N', 'E', 'X', 'T'), buf, 2), 2);
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(SG_ReadOptional(MAKE_CHID('N', 'E', 'X', 'T'), buf, 2), 0) << "at the end";
}

// The stored data has no zero, so the block must hold one byte more than the returned length of 3.
TEST_F(SgChunkTest, ChunkStringsAlwaysEndInAZero) {
  Install("unended", SavegameBuilder().Int("_VER", 1).Chunk("CVAR", "abc").Bytes());
  ASSERT_TRUE(SG_Open("unended"));
  void* block = nullptr;
  ASSERT_EQ(SG_Read(MAKE_CHID('C', 'V', 'A', 'R'), nullptr, 0, &block), 3);
  EXPECT_STREQ(static_cast<char*>(block), "abc");
  Z_Free(block);
}

// Without a length there is nothing to check the chunk against, and copying its 100 bytes would
// overrun the 4-byte buffer.
TEST_F(SgChunkTest, ABufferWithoutALengthIsRefused) {
  Install("nolen", SavegameBuilder().Int("_VER", 1).Chunk("DATA", std::string(100, 'x')).Bytes());
  ASSERT_TRUE(SG_Open("nolen"));
  char small[4];
  EXPECT_EQ(DropText([&] { SG_Read(kData, small, 0); }),
            "SG_Read: chunk DATA into a buffer of no length");
}

// Each corrupt save is read as the loader reads its first chunks; the drop error names the
// fault, test-only mode gives 0, and no block stays allocated either way.
TEST_F(SgChunkTest, CorruptSavesGiveTheirErrors) {
  const SavegameBuilder goodSave = SavegameBuilder().Header("a comment", 1234, "level1").Text("CVAR", "g_skill");
  const std::string good = goodSave.Bytes();
  // The header writes _VER, COMM, CMTM and MPCM in that order, so index 1 is the comment and index
  // 4 the CVAR chunk after it.
  const size_t comm = goodSave.ChunkOffsets()[1];
  const size_t cvar = goodSave.ChunkOffsets()[4];
  auto withWord = [&](size_t at, int32_t value) {
    std::string s = good;
    s.replace(at, 4, SavegameBuilder::Word(value));
    return s;
  };
  std::string flipped = good;
  // Skips the id and length words to reach the fourth data byte. Sizes stay valid, so only the
  // checksum can tell.
  flipped[comm + 8 + 3] ^= 0x20;
  const std::string version = SavegameBuilder().Int("_VER", 1).Bytes();
  // Both streams claim 64 bytes: a run of 100 would overflow them and a run of 60 leaves 4
  // unfilled.
  const std::string badPacked =
      version + SavegameBuilder().Packed("COMM", std::string(64, 'a'), Bytes({100, 'a'})).Bytes();
  const std::string shortPacked =
      version + SavegameBuilder().Packed("COMM", std::string(64, 'a'), Bytes({60, 'a'})).Bytes();
  // A packed chunk whose packed length claims more than the file holds.
  std::string hugePacked = version + SavegameBuilder::Word(static_cast<int32_t>(SavegameBuilder::Id("COMM"))) +
                           SavegameBuilder::Word(-64) + SavegameBuilder::Word(1 << 30) + Bytes({64, 'a'});
  const std::string outOfOrder = SavegameBuilder()
                                     .Int("_VER", 1)
                                     .Text("COMM", "c", 64)
                                     .Text("MPCM", "m", 64)
                                     .Int("CMTM", 5)
                                     .Bytes();
  // CVAR holds 8 bytes, the text and its zero, so a length of 9 is one too many for what is left
  // with the checksum. INT_MIN looks like a packed length but has no positive counterpart in 32
  // bits. COMM is read with a fixed size, so there the length comparison reports it first.
  struct Case {
    const char* what;
    std::string file;
    std::string error;
  } cases[] = {
      {"truncated in a chunk's data", good.substr(0, comm + 30), "Error during loading chunk COMM"},
      {"truncated in a chunk's header", good.substr(0, comm + 6), "Savegame file ends early"},
      {"truncated before the checksum", good.substr(0, good.size() - 2), "Error during loading chunk CVAR"},
      {"a flipped byte", flipped, "Failed checksum check for chunk"},
      {"a chunk out of order", outOfOrder,
       "Loaded chunk ID (MPCM) does not match requested chunk ID (CMTM)"},
      {"a length other than requested", withWord(comm + 4, INT_MIN),
       "Loaded chunk (COMM) has different length than requested"},
      {"a length of INT_MIN", withWord(cvar + 4, INT_MIN), "Error during loading chunk CVAR"},
      {"a length larger than the file", withWord(cvar + 4, 1 << 30), "Error during loading chunk CVAR"},
      {"a length just past the file", withWord(cvar + 4, 9), "Error during loading chunk CVAR"},
      {"a packed length larger than the file", hugePacked, "Error during loading chunk COMM"},
      {"a packed stream that overruns", badPacked, "Error during loading chunk COMM"},
      {"a packed stream that falls short", shortPacked, "Error during loading chunk COMM"},
  };
  for (const Case& c : cases) {
    Install("bad", c.file);
    const int before = Z_MemSize(TAG_SAVEGAME);
    // Reads in the order the chunks were saved and stops at the first 0. Any block handed back is
    // freed, so memory still held afterwards was left behind by the reader.
    auto readAll = []() -> int {
      char comment[64], map[64];
      int32_t stamp;
      void* name = nullptr;
      if (!SG_Open("bad")) return 0;
      const int ok = SG_Read(MAKE_CHID('C', 'O', 'M', 'M'), comment, 64) &&
                     SG_Read(MAKE_CHID('C', 'M', 'T', 'M'), &stamp, 4) &&
                     SG_Read(MAKE_CHID('M', 'P', 'C', 'M'), map, 64) &&
                     SG_Read(MAKE_CHID('C', 'V', 'A', 'R'), nullptr, 0, &name);
      if (name) Z_Free(name);
      return ok;
    };
    EXPECT_EQ(DropText([&] { readAll(); }), c.error) << c.what;
    EXPECT_EQ(fhSaveGame, 0) << c.what << ": the file is closed";
    // The same file again, now expecting a plain 0 with no drop error. The handle is closed
    // explicitly afterwards, since the check above covers only the drop path.
    ybSGReadIsTestOnly = 1;
    EXPECT_EQ(readAll(), 0) << c.what;
    ybSGReadIsTestOnly = 0;
    SG_Close();
    EXPECT_EQ(Z_MemSize(TAG_SAVEGAME), before) << c.what;
  }
  // The unaltered save must still load, which ties the errors above to the changes made.
  // SG_GetSaveGameComment returns the time stamp, or 0 for a save it cannot read, without raising
  // a drop error.
  Install("good", good);
  char comment[64], map[64];
  EXPECT_EQ(SG_GetSaveGameComment("good", comment, map), 1234);
  EXPECT_STREQ(comment, "a comment");
  EXPECT_STREQ(map, "level1");
  Install("bad", flipped);
  EXPECT_EQ(SG_GetSaveGameComment("bad", comment, map), 0);
}

TEST_F(SgChunkTest, AnotherVersionIsRefusedOnOpening) {
  Install("v2", SavegameBuilder().Header("c", 1, "m", 2).Bytes());
  // Discards earlier output, so the search below sees only what opening this file printed.
  Sys_TakeCapturedOutput();
  EXPECT_EQ(SG_Open("v2"), 0);
  EXPECT_EQ(fhSaveGame, 0);
  EXPECT_NE(Sys_TakeCapturedOutput().find("File \"v2\" has version # 2 (expecting 1)\n"),
            std::string::npos);
  EXPECT_EQ(SG_GetSaveGameComment("v2", nullptr, nullptr), 0);
  EXPECT_EQ(SG_Open("missing"), 0);
  EXPECT_EQ(SG_GetSaveGameComment("missing", nullptr, nullptr), 0);
}

// The last byte of each 64-byte buffer gives way to the ending zero, leaving 63 characters.
TEST_F(SgChunkTest, ACommentMapNameLongerThanItsChunkIsCut) {
  // 64 bytes with no zero among them still give a string.
  Install("full", SavegameBuilder()
                      .Int("_VER", 1)
                      .Chunk("COMM", std::string(64, 'c'))
                      .Int("CMTM", 9)
                      .Chunk("MPCM", std::string(64, 'm'))
                      .Bytes());
  char comment[64], map[64];
  EXPECT_EQ(SG_GetSaveGameComment("full", comment, map), 9);
  EXPECT_EQ(std::string(comment), std::string(63, 'c'));
  EXPECT_EQ(std::string(map), std::string(63, 'm'));
}

// A slash inside the name becomes an underscore in the result, while the caller's buffer is left
// unchanged. Names with two dots in a row, a colon or a leading slash or backslash give null, as
// do empty and null names.
TEST(SgPath, SavePathsKeepTheCallersNameAndStayInTheSaveDirectory) {
  char name[] = "hub/level2";
  EXPECT_STREQ(SG_AddSavePath(name), "saves/hub_level2.sav");
  EXPECT_STREQ(name, "hub/level2");
  // The result points into a reused buffer and is valid only for a limited number of further
  // calls; six more must not overwrite it. Code that keeps a path longer has to copy it.
  const char* first = SG_AddSavePath("a");
  for (int i = 0; i < 6; i++) SG_AddSavePath("other");
  EXPECT_STREQ(first, "saves/a.sav") << "eight buffers rotate";
  for (const char* bad : {"../x", "a/../b", "a..b", "x::y", "/abs", "\\abs", "C:x", ""})
    EXPECT_EQ(SG_AddSavePath(bad), nullptr) << bad;
  EXPECT_EQ(SG_AddSavePath(nullptr), nullptr);
}

}  // namespace
