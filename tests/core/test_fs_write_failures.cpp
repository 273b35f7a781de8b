// Writing on a full or failing disk: the close reports what buffered writes hid, and the
// writers that replace a file (whole-file writes, the configuration) leave the old file
// as it was on a failure at any step; their temporary files are their own, and what killed
// programs left of them is removed.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

#include "core/common.h"
#include "support/full_disk.h"
#include "support/run_program.h"
#include "test_fs_fixture.h"

namespace {

class FsWriteFailureTest : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    tree.Mkdir("homeroot/base");
    Start();
  }
  void TearDown() override {
    FS_InjectFault(FS_FAULT_NONE);
    FsTest::TearDown();
  }
  // The temporary files below the home's game directory.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> found;
    for (const auto& [name, bytes] : tree.Files("homeroot/base")) {
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
    }
    return found;
  }
};


TEST_F(FsWriteFailureTest, TheCloseReportsWhatBufferedWritesHid) {
  {
    FullDisk full;
    fileHandle_t f = FS_FOpenFileWrite("full.dat");
    ASSERT_NE(f, 0);
    EXPECT_EQ(FS_Write("abc", 3, f), 3) << "small writes only fill the buffer";
    EXPECT_FALSE(FS_FCloseFile(f));

    // A write larger than the buffer meets the disk at once; an unbuffered one always does.
    const std::string big(1 << 16, 'x');
    f = FS_FOpenFileWrite("full.dat");
    Sys_TakeCapturedOutput();
    EXPECT_EQ(FS_Write(big.data(), static_cast<int>(big.size()), f), 0);
    EXPECT_EQ(Sys_TakeCapturedOutput(), "FS_Write: -1 bytes written\n");
    EXPECT_FALSE(FS_FCloseFile(f));
    ASSERT_EQ(FS_FOpenFileByMode("full.dat", &f, FS_APPEND_SYNC), 0);
    EXPECT_EQ(FS_Write("abc", 3, f), 0);
    EXPECT_FALSE(FS_FCloseFile(f));
  }
  {
    // A file written straight through keeps whole writes only: the one that did not fit is
    // taken back, not left cut.
    FullDisk full(10);
    fileHandle_t f;
    ASSERT_EQ(FS_FOpenFileByMode("sync.log", &f, FS_APPEND_SYNC), 0);
    EXPECT_EQ(FS_Write("1234567\n", 8, f), 8);
    EXPECT_EQ(FS_Write("abcdef\n", 7, f), 0);
    EXPECT_FALSE(FS_FCloseFile(f));
    EXPECT_EQ(tree.Read("homeroot/base/sync.log"), "1234567\n");
  }
  fileHandle_t f;

  // A good write closes as a good one.
  f = FS_FOpenFileWrite("fine.dat");
  EXPECT_EQ(FS_Write("abc", 3, f), 3);
  EXPECT_TRUE(FS_FCloseFile(f));
  EXPECT_EQ(tree.Read("homeroot/base/fine.dat"), "abc");
}

TEST_F(FsWriteFailureTest, InjectedFaultsFailTheirStep) {
  struct Case {
    fsFault_t step;
    int skip;
  } cases[] = {{FS_FAULT_WRITE, 1}, {FS_FAULT_FLUSH, 0}, {FS_FAULT_CLOSE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const fileHandle_t f = FS_FOpenFileWrite("f.dat");
    ASSERT_NE(f, 0);
    FS_InjectFault(c.step, c.skip);
    EXPECT_EQ(FS_Write("ab", 2, f), 2);
    EXPECT_EQ(FS_Write("cd", 2, f), c.step == FS_FAULT_WRITE ? 0 : 2);
    EXPECT_FALSE(FS_FCloseFile(f));
  }
  FS_InjectFault(FS_FAULT_OPEN);
  EXPECT_EQ(FS_FOpenFileWrite("f.dat"), 0);
  EXPECT_EQ(OpenHandles(), 0);
  FS_InjectFault(FS_FAULT_RENAME);
  EXPECT_EQ(FS_MoveUserGenFile("f.dat", "g.dat"), 0);
  EXPECT_TRUE(tree.Exists("homeroot/base/f.dat"));
  EXPECT_EQ(FS_MoveUserGenFile("f.dat", "g.dat"), 1) << "a fault strikes once";
}

// Both writers that replace a file, at every step that can fail: the old file stays whole,
// no temporary file is left, and the failure is said.
TEST_F(FsWriteFailureTest, AFailedReplaceLeavesTheOldFile) {
  struct Writer {
    const char* name;
    std::function<void()> write;
    const char* failed;
  } writers[] = {
      {"keep.txt", [] { FS_WriteFile("keep.txt", "new text", 8); }, "Failed to "},
      {"halvex_sp.cfg", [] { Com_WriteConfigToFile("halvex_sp.cfg"); }, "Couldn't write halvex_sp.cfg.\n"},
  };
  const fsFault_t steps[] = {FS_FAULT_OPEN, FS_FAULT_WRITE, FS_FAULT_FLUSH, FS_FAULT_CLOSE,
                             FS_FAULT_RENAME};
  for (const Writer& w : writers) {
    const std::string target = std::string("homeroot/base/") + w.name;
    for (fsFault_t step : steps) {
      SCOPED_TRACE(std::string(w.name) + " step " + std::to_string(step));
      tree.Write(target, "good old file");
      FS_InjectFault(step);
      Sys_TakeCapturedOutput();
      w.write();
      EXPECT_NE(Sys_TakeCapturedOutput().find(w.failed), std::string::npos);
      EXPECT_EQ(tree.Read(target), "good old file");
      EXPECT_TRUE(Temporaries().empty());
      EXPECT_EQ(OpenHandles(), 0);
    }
    // A full disk, and one with room for the first few bytes: the old file stays, and where
    // there was none, none is left, never an empty or a cut one.
    for (const bool old : {true, false}) {
      for (const rlim_t room : {0, 5}) {
        SCOPED_TRACE(std::string(w.name) + (old ? " over the old file" : " as the first") + " with room for " +
                     std::to_string(room));
        if (old) {
          tree.Write(target, "good old file");
        } else {
          unlink(tree.Path(target).c_str());
        }
        Sys_TakeCapturedOutput();
        {
          FullDisk full(room);
          w.write();
        }
        EXPECT_NE(Sys_TakeCapturedOutput().find(w.failed), std::string::npos);
        if (old) {
          EXPECT_EQ(tree.Read(target), "good old file");
        } else {
          EXPECT_FALSE(tree.Exists(target));
        }
        EXPECT_TRUE(Temporaries().empty());
      }
    }
    SCOPED_TRACE(w.name);
    // And with room, the new file replaces the old one.
    tree.Write(target, "good old file");
    w.write();
    EXPECT_NE(tree.Read(target), "good old file");
    EXPECT_TRUE(Temporaries().empty());
  }
  EXPECT_EQ(tree.Read("homeroot/base/keep.txt"), "new text");
  EXPECT_EQ(tree.Read("homeroot/base/halvex_sp.cfg").rfind("// generated by Halvex SP", 0), 0u);
  EXPECT_FATAL(FS_FOpenFileReplace("x.pk3"), "FS_FOpenFileReplace: Not allowed to manipulate");
}

// Two writes of one file at once, as two programs on one home make them: each has a
// temporary file of its own, both close whole, and the later close is the file.
TEST_F(FsWriteFailureTest, EachReplacingWriteHasATemporaryFileOfItsOwn) {
  const fileHandle_t first = FS_FOpenFileReplace("both.cfg");
  const fileHandle_t second = FS_FOpenFileReplace("/both.cfg");
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  const std::vector<std::string> temps = Temporaries();
  ASSERT_EQ(temps.size(), 2u);
  const std::string mine = "both.cfg." + std::to_string(getpid()) + ".";
  for (const std::string& t : temps) EXPECT_EQ(t.rfind(mine, 0), 0u) << t;
  EXPECT_EQ(FS_Write("first", 5, first), 5);
  EXPECT_EQ(FS_Write("second", 6, second), 6);
  EXPECT_TRUE(FS_FCloseFileReplace(first, "both.cfg"));
  EXPECT_EQ(tree.Read("homeroot/base/both.cfg"), "first");
  EXPECT_TRUE(FS_FCloseFileReplace(second, "both.cfg"));
  EXPECT_EQ(tree.Read("homeroot/base/both.cfg"), "second");
  EXPECT_TRUE(Temporaries().empty());

  // Given up (an error path closes it plainly) or closed under another name: nothing moves.
  fileHandle_t f = FS_FOpenFileReplace("both.cfg");
  FS_Write("third", 5, f);
  EXPECT_FALSE(FS_FCloseFile(f));
  f = FS_FOpenFileReplace("both.cfg");
  FS_Write("fourth", 6, f);
  EXPECT_FALSE(FS_FCloseFileReplace(f, "other.cfg"));
  EXPECT_EQ(tree.Read("homeroot/base/both.cfg"), "second");
  EXPECT_FALSE(tree.Exists("homeroot/base/other.cfg"));
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_EQ(OpenHandles(), 0);
}

// What a killed program left: its temporary files go with the next write into their folder,
// those of a program still running stay, and no listing of the game's files shows any.
TEST_F(FsWriteFailureTest, TemporaryFilesOfEndedProgramsAreRemovedByTheNextWriteThere) {
  const std::string ended = std::to_string(EndedProcess());
  const std::string running = std::to_string(getppid());
  const std::string left[] = {"keep.txt." + ended + ".1.tmp", "halvex_sp.cfg." + ended + ".7.tmp",
                              "keep.txt." + running + ".2.tmp", "keep.txt." + running + ".3.tmp"};
  for (const std::string& name : left) tree.Write("homeroot/base/" + name, "cut");
  // A number in use again long after its program wrote there is no writer of today.
  const timeval longAgo[2] = {{time(nullptr) - 2 * 3600, 0}, {time(nullptr) - 2 * 3600, 0}};
  ASSERT_EQ(utimes(tree.Path("homeroot/base/" + left[3]).c_str(), longAgo), 0);
  const std::string others[] = {"notes.tmp", "keep.txt.1.tmp", "saves/keep.sav." + ended + ".4.tmp"};
  for (const std::string& name : others) tree.Write("homeroot/base/" + name, "not ours to remove");
  tree.Write("homeroot/base/saves/keep.sav", "a save");

  // Listings by extension see none of them.
  int count = 0;
  char** saves = FS_ListFiles("saves", ".sav", &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(saves[0], "keep.sav");
  FS_FreeFileList(saves);

  ASSERT_TRUE(FS_WriteFile("keep.txt", "new", 3));
  const auto files = tree.Files("homeroot/base");
  EXPECT_EQ(files.count(left[0]), 0u);
  EXPECT_EQ(files.count(left[1]), 0u) << "a write cleans its whole folder";
  EXPECT_EQ(files.count(left[2]), 1u) << "a running program's write";
  EXPECT_EQ(files.count(left[3]), 0u);
  for (const std::string& name : others) EXPECT_EQ(files.count(name), 1u) << name;
  EXPECT_EQ(files.at("keep.txt"), "new");
  // The next save's folder is cleaned by the save.
  ASSERT_TRUE(FS_WriteFile("saves/keep.sav", "b save", 6));
  EXPECT_FALSE(tree.Exists("homeroot/base/" + others[2]));
  // A name that leads out of the home is refused before its folder is looked at.
  tree.Write("homeroot/" + left[0], "outside");
  Sys_TakeCapturedOutput();
  EXPECT_FALSE(FS_WriteFile("../keep.txt", "new", 3));
  EXPECT_NE(Sys_TakeCapturedOutput().find("refusing to create relative path"), std::string::npos);
  EXPECT_EQ(tree.Read("homeroot/" + left[0]), "outside");
}

}  // namespace

// Writes go only into regular files: a named pipe, a directory, a socket or a device where a
// writer's file would go is refused with a message naming the file, left as it was, and the
// writer returns with its failure. Opening a pipe that no one reads would wait for good, so
// the suite is one of the timed ones (tests/CMakeLists.txt).
class TimedFsWritePlaceTest : public FsWriteFailureTest {
 protected:
  enum Place { kPipe, kReadPipe, kDirectory, kSocket, kDevice };
  // Puts the place at a name below the home's game directory.
  void Make(Place place, const std::string& rel) {
    const std::string path = tree.Path("homeroot/base/" + rel);
    tree.Mkdir(path.substr(tree.Root().size() + 1, path.rfind('/') - tree.Root().size() - 1));
    switch (place) {
      case kPipe:
      case kReadPipe:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        // A reader lets the open through at once: the look after the open must refuse it.
        if (place == kReadPipe) reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        break;
      case kDirectory:
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
        break;
      case kSocket: {
        socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof(a.sun_path));
        memcpy(a.sun_path, path.c_str(), path.size());
        ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        break;
      }
      case kDevice:
        ASSERT_EQ(symlink("/dev/null", path.c_str()), 0);
        break;
    }
  }
  // The type of what is at the name now, following links as the writers do.
  mode_t TypeAt(const std::string& rel) const {
    struct stat st;
    return stat(tree.Path("homeroot/base/" + rel).c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  }
  void Remove(const std::string& rel) {
    if (reader >= 0) close(reader);
    if (socketFd >= 0) close(socketFd);
    reader = socketFd = -1;
    const std::string path = tree.Path("homeroot/base/" + rel);
    if (unlink(path.c_str()) != 0) rmdir(path.c_str());
  }
  int reader = -1;
  int socketFd = -1;
};

TEST_F(TimedFsWritePlaceTest, EveryWriterRefusesAPlaceThatIsNotAFile) {
  auto opened = [](fileHandle_t f) {
    FS_FCloseFile(f);
    return f != 0;
  };
  auto byMode = [](fsMode_t mode) {
    fileHandle_t f = 0;
    const int r = FS_FOpenFileByMode("mod.dat", &f, mode);
    FS_FCloseFile(f);
    return r == 0;
  };
  struct Writer {
    const char* who;
    std::string place;  // where the place goes
    std::string named;  // the name the refusal gives
    std::function<bool()> write;  // true when it says it wrote
    const char* failure;  // the writer's own word for it, when it has one
  } writers[] = {
      {"write", "shot.jpg", "shot.jpg", [&] { return opened(FS_FOpenFileWrite("shot.jpg")); }, nullptr},
      {"append", "notes.log", "notes.log", [&] { return opened(FS_FOpenFileAppend("notes.log")); }, nullptr},
      {"module write", "mod.dat", "mod.dat", [&] { return byMode(FS_WRITE); }, nullptr},
      {"module append", "mod.dat", "mod.dat", [&] { return byMode(FS_APPEND); }, nullptr},
      {"module sync append", "mod.dat", "mod.dat", [&] { return byMode(FS_APPEND_SYNC); }, nullptr},
      {"whole file", "levelshots/room.tga", "levelshots/room.tga",
       [] { return FS_WriteFile("levelshots/room.tga", "shot", 4) != 0; }, "Failed to open"},
      {"configuration", "halvex_sp.cfg", "halvex_sp.cfg",
       [] { Cmd_ExecuteString("writeconfig halvex_sp"); return false; }, "Couldn't write halvex_sp.cfg.\n"},
      {"move", "saves/slot.sav", "saves/slot.sav",
       [&] { return FS_MoveUserGenFile("saves/current.sav", "saves/slot.sav") != 0; }, nullptr},
      {"console log", "yconsole.log", "yconsole.log",
       [] {
         Cvar_Set("logfile", "1");
         Com_Printf("logged\n");
         Cvar_Set("logfile", "0");
         Com_ClosePrintFiles();
         return false;
       },
       "WARNING: yconsole.log could not be opened for writing, nothing is logged\n"},
      {"camera file", "maps/room_cam.map", "maps/room_cam.map",
       [] {
         Cvar_Set("mapname", "room");
         Com_WriteCam("cam 1\n");
         Com_FlushCamFile();
         return false;
       },
       "No cam file available\n"},
  };
  const struct {
    Place place;
    const char* name;
    mode_t type;
  } places[] = {{kPipe, "pipe", S_IFIFO},     {kReadPipe, "read pipe", S_IFIFO},
                {kDirectory, "directory", S_IFDIR}, {kSocket, "socket", S_IFSOCK},
                {kDevice, "device", S_IFCHR}};
  Cmd_AddCommand("writeconfig", Com_WriteConfig_f);
  for (const Writer& w : writers) {
    for (const auto& p : places) {
      SCOPED_TRACE(std::string(w.who) + " into a " + p.name);
      tree.Write("homeroot/base/keep.txt", "old");
      tree.Write("homeroot/base/saves/current.sav", "save");
      Make(p.place, w.place);
      Sys_TakeCapturedOutput();
      EXPECT_FALSE(w.write());
      const std::string out = Sys_TakeCapturedOutput();
      EXPECT_NE(out.find("WARNING: refusing to write \"" + w.named + "\": it is not a regular file\n"),
                std::string::npos) << out;
      if (w.failure) {
        EXPECT_NE(out.find(w.failure), std::string::npos) << out;
      }
      EXPECT_EQ(TypeAt(w.place), p.type) << "the place is left as it was";
      char c;
      if (p.place == kReadPipe) {
        EXPECT_EQ(read(reader, &c, 1), 0) << "nothing reached the reader";
      }
      EXPECT_EQ(tree.Read("homeroot/base/keep.txt"), "old");
      EXPECT_TRUE(tree.Exists("homeroot/base/saves/current.sav"));
      EXPECT_EQ(OpenHandles(), 0);
      Remove(w.place);
    }
  }
  // Once the place is a file's again, the writers write.
  EXPECT_EQ(FS_MoveUserGenFile("saves/current.sav", "saves/slot.sav"), 1);
  FS_WriteFile("keep.txt", "new", 3);
  EXPECT_EQ(tree.Read("homeroot/base/keep.txt"), "new");
}
