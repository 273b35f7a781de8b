// Whole MP3 files: the game's validity rules, the ID3v1 entries, the decoded-size estimate on
// hand-built and hostile files, a buffer shorter than the decode, and the stream decision.
#include <cstring>

#include "core/zone.h"
#include "tests/sound/test_mp3_fixture.h"

namespace {

std::string Padded(std::string file, size_t size) {
  file.resize(size, '\0');
  return file;
}

TEST_F(Mp3Test, ValidityTable) {
  const std::string mono = Tone("m.mp3", {1, 0.5, 44100, 64, false});
  const std::string stereo = Tone("s.mp3", {2, 0.5, 44100, 128, false});
  const std::string low = Tone("l.mp3", {1, 0.5, 22050, 32, false});
  const std::string silent = SilentMp3Frames(400, true);  // 167,600 bytes
  struct {
    const char* what;
    std::string file;
    bool stereo;
    const char* message;
  } cases[] = {
      {"mono effect", mono, false, nullptr},
      {"mono music", mono, true, "MP3ERR: Source file is not stereo!"},
      {"stereo music", stereo, true, nullptr},
      {"stereo effect of 98,000 bytes", Padded(stereo, 98000), false, nullptr},
      {"stereo effect of 98,001 bytes", Padded(silent, 98001), false, "MP3ERR: Sound file is stereo!"},
      {"stereo effect of 1,050,024 bytes", Padded(silent, 1050024), false, nullptr},
      {"22,050 Hz", low, false, "MP3ERR: Source file is not sampled @ 44100!"},
      {"no frame", std::string(5000, 'x'), false, "MP3ERR: Bad or unsupported file!"},
      {"empty", "", true, "MP3ERR: Bad or unsupported file!"},
      {"one header", SilentMp3Frames(1, true).substr(0, 4), true, "MP3ERR: Bad or unsupported file!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(C_MP3_IsValid(Bytes(c.file), Len(c.file), c.stereo ? qtrue : qfalse), c.message);
  }
  const std::string printed = CapturePrints([&] { EXPECT_EQ(MP3_IsValid("sound/x.mp3", Bytes(mono), Len(mono), qtrue), 0); });
  EXPECT_EQ(printed, "MP3ERR: Source file is not stereo!(sound/x.mp3)\n");  // colour codes are not captured
}

TEST_F(Mp3Test, TagEntries) {
  const std::string frames = SilentMp3Frames(10, false);
  const std::string tagged = frames + Id3v1Tag("t", "a", "#UNCOMP 23040", "2002", "#MAXVOL 87.5");
  const byte* tag = nullptr;
  int uncomp = -1;
  float maxvol = -1;
  EXPECT_EQ(MP3_ReadSpecialTagInfo(Bytes(tagged), Len(tagged), &tag, &uncomp, &maxvol), 1);
  EXPECT_EQ(tag, Bytes(tagged) + Len(frames));
  EXPECT_EQ(uncomp, 23040);
  EXPECT_FLOAT_EQ(maxvol, 87.5f);
  // A tag with only one entry is found but not complete.
  const std::string half = frames + Id3v1Tag("t", "a", "album", "2002", "#MAXVOL 3");
  EXPECT_EQ(MP3_ReadSpecialTagInfo(Bytes(half), Len(half), &tag, nullptr, &maxvol), 0);
  EXPECT_NE(tag, nullptr);
  EXPECT_FLOAT_EQ(maxvol, 3.0f);
  // A field of digits to its last byte is read within the field.
  std::string full = frames + Id3v1Tag("t", "a", "#UNCOMP " + std::string(22, '9'), "2002",
                                       "#MAXVOL " + std::string(20, '1'));
  EXPECT_EQ(MP3_ReadSpecialTagInfo(Bytes(full), Len(full), nullptr, nullptr, nullptr), 1);
  // Files shorter than a tag have none, even when they begin with "TAG".
  const std::string shortFile = "TAG#UNCOMP 5";
  EXPECT_EQ(MP3_ReadSpecialTagInfo(Bytes(shortFile), Len(shortFile), &tag, &uncomp, &maxvol), 0);
  EXPECT_EQ(tag, nullptr);
  // The tag is no frame: the estimate leaves it out.
  int size = 0;
  EXPECT_STREQ(C_MP3_GetUnpackedSize(Bytes(tagged), Len(tagged), &size, qfalse), nullptr);
  EXPECT_EQ(size, 10 * 2304);
}

TEST_F(Mp3Test, EstimateOnBuiltAndBrokenFiles) {
  const std::string frames = SilentMp3Frames(20, true);
  const int frame = Len(frames) / 20;
  struct {
    const char* what;
    std::string file;
    bool stereo;
    int size;
  } cases[] = {
      {"stereo", frames, true, 20 * 4608},
      {"mixed to mono", frames, false, 20 * 2304},
      {"leading junk", std::string(100, '\x55') + frames, true, 20 * 4608},
      {"truncated last frame", frames.substr(0, frames.size() - 10), true, 19 * 4608},
      {"junk after frame 5", frames.substr(0, 5 * frame) + std::string(3 * frame, '\x01'), true, 5 * 4608},
      {"padded frames", SilentMp3Frames(7, true, 128, true), true, 7 * 4608},
      // A frame shorter than the first (no padding byte) at the end still counts.
      {"short last frame", SilentMp3Frames(3, true, 128, true) + SilentMp3Frames(1, true), true, 4 * 4608},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int size = -1;
    EXPECT_STREQ(C_MP3_GetUnpackedSize(Bytes(c.file), Len(c.file), &size, c.stereo ? qtrue : qfalse), nullptr);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(Len(UnpackWhole(c.file, c.stereo)), c.size);
  }
  int size = -1;
  EXPECT_STREQ(C_MP3_GetUnpackedSize(Bytes(std::string(300, 'x')), 300, &size, qtrue),
               "MP3ERR: Bad or Unsupported MP3 file!");
}

// A buffer shorter than the decode is filled up to its last whole packet and no further.
TEST_F(Mp3Test, UnpackStopsAtTheBufferEnd) {
  const std::string frames = SilentMp3Frames(10, true);
  std::vector<byte> buffer(3 * 4608 + 100 + 16, 0xAB);
  int bytes = 0;
  EXPECT_STREQ(C_MP3_UnpackRawPCM(Bytes(frames), Len(frames), &bytes, buffer.data(), 3 * 4608 + 100, qtrue), nullptr);
  EXPECT_EQ(bytes, 3 * 4608);
  for (size_t i = 3 * 4608; i < buffer.size(); i++) ASSERT_EQ(buffer[i], 0xAB) << i;
}

TEST_F(Mp3Test, StreamedSoundDecision) {
  const std::string file = Padded(SilentMp3Frames(200, false), 100000) ;
  mp3StreamedSound_t sfx{};
  EXPECT_EQ(MP3Stream_InitFromFile(&sfx, Bytes(file), Len(file), "v.mp3", 120000 + 2304, qfalse), 0);
  EXPECT_EQ(sfx.pSoundData, nullptr);
  ASSERT_EQ(MP3Stream_InitFromFile(&sfx, Bytes(file), Len(file), "v.mp3", 200000 + 2304, qfalse), 1);
  EXPECT_FLOAT_EQ(sfx.fMaxVol, 128.0f);
  ASSERT_NE(sfx.pMP3StreamHeader, nullptr);
  EXPECT_EQ(sfx.pMP3StreamHeader->pSource, sfx.pSoundData);
  EXPECT_EQ(memcmp(sfx.pSoundData, file.data(), file.size()), 0);
  Z_Free(sfx.pSoundData);
  Z_Free(sfx.pMP3StreamHeader);

  dma.speed = 22050;
  const std::string tagged = SilentMp3Frames(50, false) + Id3v1Tag("v", "", "", "", "#MAXVOL 87.5");
  mp3StreamedSound_t v{};
  ASSERT_EQ(MP3Stream_InitFromFile(&v, Bytes(tagged), Len(tagged), "v.mp3", 441000 + 2304, qfalse), 1);
  EXPECT_EQ(v.iSamples, 110826);
  EXPECT_FLOAT_EQ(v.fMaxVol, 87.5f);
  EXPECT_EQ(v.pMP3StreamHeader->kit.iOutRate, 22050);
  Z_Free(v.pSoundData);
  Z_Free(v.pMP3StreamHeader);

  // A file the stream cannot serve is reported and left to the whole decode.
  dma.speed = 32000;
  mp3StreamedSound_t bad{};
  const std::string printed = CapturePrints([&] {
    EXPECT_EQ(MP3Stream_InitFromFile(&bad, Bytes(tagged), Len(tagged), "v.mp3", 441000, qfalse), 0);
  });
  EXPECT_EQ(printed, "File \"v.mp3\": MP3ERR: Decoder unable to convert to current game audio settings\n");
  EXPECT_EQ(bad.pSoundData, nullptr);
}

}  // namespace
