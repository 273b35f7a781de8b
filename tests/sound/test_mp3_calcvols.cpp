// "mp3_calcvols" over a temporary tree: the tags it writes, byte by byte, a second run that
// finds them, -rescan, bad files, failed writes, and the usage.
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/com_print.h"
#include "core/files.h"
#include "support/errors.h"
#include "support/full_disk.h"
#include "support/test_fs.h"
#include "tests/sound/test_mp3_fixture.h"

namespace {

// Runs the tagging command on MP3 files in a temporary game tree and compares the files afterwards
// byte by byte. Each test writes its input below the home directory, calls Run for the printed
// report, and reads the files back. Expected tags are built separately: the size from the decoder
// layer's own estimate, the level from mpg123's decode or, for stereo music, a fixed 128. The file
// system must be started on the tree before a command runs and shut down before the tree's fixture
// is torn down.
class Mp3CalcVolsTest : public Mp3Test {
 protected:
  void SetUp() override {
    Mp3Test::SetUp();
    StartTestFileSystem(tree_);
  }
  void TearDown() override {
    // Cleared first, so that a fault left by a test cannot affect the shutdown or the next test.
    FS_InjectFault(FS_FAULT_NONE);
    CapturePrints([] { FS_Shutdown(); });
    Mp3Test::TearDown();
  }
  // The command function takes its arguments from the tokenizer, so the line is tokenized first
  // and the function called directly. If the command raises an error, nothing is returned.
  std::string Run(const char* command) {
    return CapturePrints([&] {
      Cmd_TokenizeString(command);
      S_MP3_CalcVols_f();
    });
  }
  // Turns a game path such as "sound/plain.mp3" into its place in the temporary tree.
  std::string Home(const std::string& rel) { return "homeroot/base/" + rel; }
};

// The loudest level as mpg123 decodes the file, so not through our own layer.
float ReferenceLevel(const std::string& pcm) {
  int peak = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
    int16_t v;
    memcpy(&v, pcm.data() + i, 2);
    // The shift scales 16-bit samples to levels from 0 to 128: 32767 gives 127, and only -32768
    // reaches 128. Widening to int first lets abs handle -32768.
    peak = std::max(peak, std::abs(static_cast<int>(v)) >> 8);
  }
  return static_cast<float>(peak);
}

std::string LevelText(float level) {
  // %g drops trailing zeros, so 128 is written as "128" and not "128.000000", matching the tag's
  // text exactly.
  char text[32];
  snprintf(text, sizeof(text), "#MAXVOL %g", level);
  return text;
}

TEST_F(Mp3CalcVolsTest, TagsWrittenThenFoundThenRescanned) {
  const std::string plain = Tone("plain.mp3", {1, 0.6, 44100, 64, false});
  const std::string longName = "a_voice_file_whose_name_runs_past_thirty";
  const std::string voice = Tone("v.mp3", {1, 0.4, 44100, 64, false});
  std::string oldTag = Id3v1Tag("old", "someone", "album", "1999", "note");
  // In an ID3v1 tag these are the last two bytes of the comment and the genre byte. The command
  // keeps them when it replaces a tag, so odd values are planted here to be found again.
  oldTag[125] = 'x';
  oldTag[126] = 'y';
  oldTag[127] = 17;
  tree_.Write(Home("sound/plain.mp3"), plain);
  tree_.Write(Home("sound/chars/npc/" + longName + ".mp3"), voice + oldTag);
  tree_.Write(Home("sound/chars/bad.mp3"), std::string(3000, 'x'));

  const std::string first = Run("mp3_calcvols sound");
  EXPECT_NE(first.find("Starting Scan for Updates in Dir: sound\n"), std::string::npos);
  EXPECT_NE(first.find("\n3 files found/scanned, 2 files updated      ( 1 errors total)\n"), std::string::npos) << first;
  EXPECT_NE(first.find("\nBad Files:\nNot game-legal MP3 format: \"sound/chars/bad.mp3\"\n"), std::string::npos);

  int size = 0;
  C_MP3_GetUnpackedSize(Bytes(plain), Len(plain), &size, qfalse);
  const std::string plainOut = tree_.Read(Home("sound/plain.mp3"));
  ASSERT_EQ(plainOut.size(), plain.size() + 128) << "a file without a tag gains one";
  EXPECT_EQ(plainOut.substr(0, plain.size()), plain);
  // mpg123 reads the file as Tone left it, not the game's copy, which has its tag by now.
  const std::string level = LevelText(ReferenceLevel(DecodeWithMpg123(tree_, "plain.mp3")));
  EXPECT_EQ(plainOut.substr(plain.size()),
            Id3v1Tag("plain", "Quorvel Studio", "#UNCOMP " + std::to_string(size), "2002", level));

  C_MP3_GetUnpackedSize(Bytes(voice), Len(voice), &size, qfalse);
  const std::string voiceOut = tree_.Read(Home("sound/chars/npc/" + longName + ".mp3"));
  ASSERT_EQ(voiceOut.size(), voice.size() + 128) << "an old tag is replaced, not added to";
  // The title field holds 30 characters, so the 40-letter file name is cut to fit.
  std::string expected = Id3v1Tag(longName.substr(0, 30), "Quorvel Studio",
                                  "#UNCOMP " + std::to_string(size), "2002",
                                  LevelText(ReferenceLevel(DecodeWithMpg123(tree_, "v.mp3"))));
  expected.replace(125, 3, oldTag.substr(125));
  EXPECT_EQ(voiceOut.substr(voice.size()), expected);

  const std::string second = Run("mp3_calcvols sound");
  EXPECT_NE(second.find("Found file: sound/plain.mp3 ( OK )\n"), std::string::npos) << second;
  EXPECT_NE(second.find("3 files found/scanned, 0 files updated      ( 1 errors total)"), std::string::npos);
  EXPECT_EQ(tree_.Read(Home("sound/plain.mp3")), plainOut);

  // The switch is accepted in capitals. Tags that are already right are written again, and the
  // same bytes must come out, so nothing is appended twice.
  const std::string rescan = Run("mp3_calcvols -RESCAN sound");
  EXPECT_NE(rescan.find("3 files found/scanned, 2 files updated"), std::string::npos) << rescan;
  EXPECT_EQ(tree_.Read(Home("sound/plain.mp3")), plainOut);
  EXPECT_EQ(tree_.Read(Home("sound/chars/npc/" + longName + ".mp3")), voiceOut);
}

// A write that fails, on a failing or a full disk, leaves the file as it was, and is listed.
TEST_F(Mp3CalcVolsTest, FailedWriteKeepsTheFile) {
  const std::string plain = Tone("plain.mp3", {1, 0.3, 44100, 64, false});
  tree_.Write(Home("sound/plain.mp3"), plain);
  // -1 stands for an injected write fault; the other values are the room given to FullDisk.
  for (const int room : {-1, 0, 100}) {
    SCOPED_TRACE(room);
    std::string out;
    if (room < 0) {
      FS_InjectFault(FS_FAULT_WRITE, 1);
      out = Run("mp3_calcvols sound");
    } else {
      // Lives only for this block, so the checks below run with the disk back to normal.
      FullDisk full(room);
      out = Run("mp3_calcvols sound");
    }
    EXPECT_NE(out.find("Failed write to file \"sound/plain.mp3\"!\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Failed to write: \"sound/plain.mp3\"\n"), std::string::npos);
    EXPECT_NE(out.find("1 files found/scanned, 0 files updated"), std::string::npos);
    EXPECT_EQ(tree_.Read(Home("sound/plain.mp3")), plain);
    EXPECT_EQ(tree_.Files(Home("sound")).size(), 1u) << "nothing left beside it";
  }
}

TEST_F(Mp3CalcVolsTest, UsageAndStereoMusic) {
  const std::string usage = "Usage: mp3_calcvols [-rescan] <startdir>\ne.g. mp3_calcvols sound/chars\n";
  // No directory, an unknown switch and too many arguments all give the same usage text.
  EXPECT_EQ(Run("mp3_calcvols"), usage);
  EXPECT_EQ(Run("mp3_calcvols -x sound"), usage);
  EXPECT_EQ(Run("mp3_calcvols a b c d"), usage);

  // Music is sized as stereo and its level taken as full.
  const std::string music = Tone("m.mp3", {2, 0.3, 44100, 128, false});
  tree_.Write(Home("music/m.mp3"), music);
  // The switch is also taken after the directory.
  const std::string out = Run("mp3_calcvols music -stereo");
  EXPECT_NE(out.find("1 files found/scanned, 1 files updated"), std::string::npos) << out;
  int size = 0;
  // qtrue asks for the stereo size; an estimate made for mono would not match the tag.
  C_MP3_GetUnpackedSize(Bytes(music), Len(music), &size, qtrue);
  EXPECT_EQ(tree_.Read(Home("music/m.mp3")).substr(music.size()),
            Id3v1Tag("m", "Quorvel Studio", "#UNCOMP " + std::to_string(size), "2002", "#MAXVOL 128"));
}

// A file whose only frame runs into what reads as a tag has nothing left to decode: the
// command ends with an error naming it, and the file is left alone.
TEST_F(Mp3CalcVolsTest, FileWithNothingToDecodeEndsTheCommand) {
  std::string file = SilentMp3Frames(1, false);
  // Makes the last 128 bytes look like an ID3v1 tag, which takes them away from the only frame.
  file.replace(file.size() - 128, 3, "TAG");
  tree_.Write(Home("sound/z.mp3"), file);
  int level = -1;
  // The error leaves Run before its own capture can return, so the outer capture is there to hold
  // any output. The level starts at -1, the value for no error, so ERR_DROP must come from the
  // command.
  CapturePrints([&] { level = CatchComError([&] { Run("mp3_calcvols sound"); }); });
  EXPECT_EQ(level, ERR_DROP);
  EXPECT_STREQ(com_errorMessage, "******* This MP3 should be deleted: \"sound/z.mp3\"\n");
  EXPECT_EQ(tree_.Read(Home("sound/z.mp3")), file);
}

}  // namespace
