// The real program's writers on a full disk, and two programs writing on one home: a writer
// that fails says so and leaves the old file, or none, never an empty or a cut one; no
// temporary file is shared, left behind or read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/full_disk.h"
#include "support/menu_builder.h"
#include "support/mp3_builder.h"
#include "support/run_program.h"
#include "support/shader_builder.h"
#include "support/temp_tree.h"
#include "support/weather_builder.h"

namespace {

const std::string program = HALVEX_PROGRAM;

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Each writer of the home, the file it writes there and what it says when that fails.
struct Writer {
  const char* file;
  const char* failed;
};
const Writer kWriters[] = {
    {"halvex_sp.cfg", "Couldn't write halvex_sp.cfg.\n"},
    {"mine.cfg", "Couldn't write mine.cfg.\n"},
    {"shown.txt", "ERROR: couldn't write shown.txt.\n"},
    {"screenshots/shot.jpg", "ScreenShot: failed to write screenshots/shot.jpg\n"},
    {"screenshots/shot.tga", "ScreenShot: failed to write screenshots/shot.tga\n"},
    {"screenshots/shot.png", "ScreenShot: failed to write screenshots/shot.png\n"},
    {"levelshots/room.tga", "R_LevelShot: failed to write levelshots/room.tga\n"},
    {"maps/room.weather", "(Unable to write weather file \"maps/room.weather\"!)\n"},
    {"sound/tone.mp3", "Failed write to file \"sound/tone.mp3\"!\n"},
    {"saves/keep.sav", "MENUS_FAILED_TO_OPEN_SAVEGAME keep.\n"},
};
// The commands that make them write, in a level with rain (whose outdoor cells are cached).
const std::vector<std::string> kCommands = {
    "+set", "logfile", "2", "+devmap", "room", "+wait", "150", "+r_we", "rain", "+wait", "150",
    "+seta", "zq", "42", "+writeconfig", "mine", "+condump", "shown", "+screenshot", "shot",
    "+screenshot_tga", "shot", "+screenshot_png", "shot", "+screenshot", "levelshot",
    "+mp3_calcvols", "sound", "+save", "keep", "+wait", "5", "+quit"};

// A disk with no room, and one with room for the first bytes of a file: over files an earlier
// run wrote, every writer says it failed and the old file stays; on a home without them
// (the very first configuration among them) nothing is left but whole lines of the log.
TEST(ProgramWriters, OnAFullDiskEveryWriterSaysSoAndLeavesTheOldFileOrNone) {
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
  for (const rlim_t room : {0, 64}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    const bool old = room == 0;
    TempTree tree;
    ASSERT_EQ(LayOutRoomBase(tree, HALVEX_GAME_MODULE_DIR), "");
    for (const auto& [path, bytes] : WeatherPictures()) tree.Write("base/" + path, bytes);
    const std::string tone = EncodeMp3Tone(tree, "tone.mp3", {1, 0.3, 44100, 64, false});
    ASSERT_FALSE(tone.empty());
    tree.Write("base/sound/tone.mp3", tone);
    tree.Mkdir("home/base");
    if (old) {
      for (const Writer& w : kWriters) {
        if (!EndsWith(w.file, ".mp3")) tree.Write(std::string("home/base/") + w.file, std::string("old ") + w.file);
      }
      tree.Write("home/base/yconsole.log", "the last run's log\n");
    }
    const auto before = tree.Files("home/base");

    std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                                     tree.Path("home"), "+set", "r_mode", "0"};
    args.insert(args.end(), kCommands.begin(), kCommands.end());
    RunResult r;
    {
      FullDisk full(room);
      r = RunProgram(args);
    }
    EXPECT_EQ(r.status, 0) << r.out;
    for (const Writer& w : kWriters) EXPECT_NE(r.out.find(w.failed), std::string::npos) << w.file << "\n" << r.out;
    for (const char* success : {"Wrote ", "Dumped console text", "MENUS_DONE", " 1 files updated"}) {
      EXPECT_EQ(r.out.find(success), std::string::npos) << success << "\n" << r.out;
    }

    auto after = tree.Files("home/base");
    // The log is the last run's, or this one's up to a whole line within the room.
    const std::string log = after["yconsole.log"];
    after.erase("yconsole.log");
    if (old) {
      EXPECT_EQ(log, "the last run's log\n");
      EXPECT_NE(r.out.find("yconsole.log could not be written, nothing is logged"), std::string::npos) << r.out;
    } else {
      EXPECT_LE(log.size(), room);
      EXPECT_TRUE(log.empty() || log.back() == '\n') << log;
      EXPECT_NE(r.out.find(log), std::string::npos) << "the log is what was printed:\n" << log;
    }
    auto kept = before;
    kept.erase("yconsole.log");
    EXPECT_EQ(after, kept) << "every other file is as it was, and no file is new";
  }
}

// Two programs on one home, each writing the configuration on every frame: no write of one
// meets the other's temporary file, what killed programs left is removed, and the file
// stays whole.
TEST(ProgramWriters, TwoProgramsOnOneHomeWriteTheConfigurationWithoutMeetingEachOther) {
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
  TempTree tree;
  tree.Write("base/default.cfg", "set from_default 1\n");
  WriteMinimalShaderScript(tree, "base");
  WriteMenuSet(tree.Path("base"), QuietMenuSet());
  std::string churn;
  for (int i = 0; i < 120; i++) churn += "seta zq " + std::to_string(i) + "\nwait\n";
  tree.Write("base/churn.cfg", churn + "quit\n");
  const std::string ended = std::to_string(EndedProcess());
  const std::string leftByKilled[] = {"halvex_sp.cfg." + ended + ".3.tmp", "notes.txt." + ended + ".1.tmp"};
  for (const std::string& name : leftByKilled) tree.Write("home/base/" + name, "cut");
  const std::string writing = "halvex_sp.cfg." + std::to_string(getpid()) + ".1.tmp";
  tree.Write("home/base/" + writing, "being written");

  const std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                                         tree.Path("home"), "+set", "r_mode", "0", "+exec", "churn"};
  RunningProgram one(args), two(args);
  const RunResult first = one.Finish(120), second = two.Finish(120);
  for (const RunResult* r : {&first, &second}) {
    EXPECT_EQ(r->status, 0) << r->out;
    EXPECT_EQ(r->out.find("Couldn't write"), std::string::npos) << r->out;
  }
  const std::string config = tree.Read("home/base/halvex_sp.cfg");
  EXPECT_EQ(config.rfind("// generated by Halvex SP", 0), 0u) << config;
  EXPECT_NE(config.find("seta zq \"119\"\n"), std::string::npos) << config;
  for (const std::string& name : leftByKilled) EXPECT_FALSE(tree.Exists("home/base/" + name)) << name;
  EXPECT_EQ(tree.Read("home/base/" + writing), "being written") << "a running program's write is its own";
}

}  // namespace
