// Handles: allocation and exhaustion, the range and open checks, reading and seeking
// loose files and archive entries alike, writing below home only, deletes and moves.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "test_fs_fixture.h"

namespace {

// Checks file-system handles by opening, reading, writing, seeking and removing files in a
// temporary tree. Pattern makes the bytes for the reads: 31 mod 26 is 5, so it starts A, F, K, and
// i / 251 shifts the sequence after 251 bytes, which makes a read from a wrong offset show. The
// fixture stores those bytes loose, stored and deflated, then starts the file system, so one
// expected substring serves the three forms. Handles are treated as two parts: the low six bits
// pick a record and the rest count its uses.
std::string Pattern(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; i < n; i++) s += static_cast<char>('A' + (i * 31 + i / 251) % 26);
  return s;
}

class FsHandleTest : public FsTest {
 protected:
  // The base SetUp must run first, as it makes the directories and sets the root variables. The
  // archive is written before Start, which builds the search path from what is there.
  void SetUp() override {
    FsTest::SetUp();
    // Two pieces are 131072 bytes, so a seek near the end has to pass through a third.
    data = Pattern(150000);  // more than two 64 KiB skip pieces
    tree.Write("baseroot/base/loose.dat", data);
    ZipWriter z;
    z.Add("stored.dat", data);
    z.Add("deflated.dat", data, true);
    z.Add("other.txt", "other-entry", true);
    z.WriteTo(Base() + "/base/z.pk3");
    Start();
  }
  std::string data;
};

// Record 0 stands for "no file", which leaves records 1 to 63: the loop takes them all and the
// next open has to fail.
TEST_F(FsHandleTest, SixtyFourthOpenListsTheNamesAndDropsThenAClosedSlotIsReused) {
  fileHandle_t h[63];
  for (int i = 0; i < 63; i++) {
    ASSERT_EQ(FS_FOpenFileRead("loose.dat", &h[i], qfalse), static_cast<int>(data.size()));
    EXPECT_EQ(h[i] & 63, i + 1) << "the record is the handle's low bits";
  }
  fileHandle_t extra;
  Sys_TakeCapturedOutput();
  // The handle in extra is not used afterwards, since the open ends in an error and not in a
  // return value.
  EXPECT_EQ(CatchComError([&] { FS_FOpenFileRead("loose.dat", &extra, qfalse); }), ERR_DROP);
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("FS_HandleForFile: all handles taken:\n1. loose.dat\n"), std::string::npos);
  EXPECT_NE(out.find("63. loose.dat\n"), std::string::npos);
  FS_FCloseFile(h[16]);
  fileHandle_t again;
  FS_FOpenFileRead("loose.dat", &again, qfalse);
  // h[16] came from the seventeenth open, so its record is 17, the one free record when the file
  // is opened again.
  EXPECT_EQ(again & 63, 17);
  EXPECT_NE(again, h[16]) << "a new use of the record is a new handle";
  // The closing loop must get the live handle. The old value is stale and closing it does nothing,
  // which would leave record 17 open.
  h[16] = again;
  for (fileHandle_t f : h) FS_FCloseFile(f);
}

TEST_F(FsHandleTest, MissingFilesAndSizeQueriesLeaveTheTableAsItWas) {
  // A nonzero start value shows that the failed open itself sets the handle to 0.
  fileHandle_t f = 99;
  EXPECT_EQ(FS_FOpenFileRead("missing.dat", &f, qfalse), -1);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(FS_ReadFile("deflated.dat", nullptr), static_cast<int>(data.size()));
  EXPECT_EQ(FS_ReadFile("loose.dat", nullptr), static_cast<int>(data.size()));
  EXPECT_EQ(OpenHandles(), 0);
  FS_FOpenFileRead("loose.dat", &f, qfalse);
  // Getting record 1 shows that neither the failed open nor the size queries kept a record.
  EXPECT_EQ(f & 63, 1);
  FS_FCloseFile(f);
}

// On Linux fopen can open a directory for reading, so a successful open alone does not prove that
// the name is a file.
TEST_F(FsHandleTest, DirectoriesAreNotFiles) {
  tree.Mkdir("baseroot/base/adir");
  fileHandle_t f = 5;
  EXPECT_EQ(FS_FOpenFileRead("adir", &f, qfalse), -1);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(FS_ReadFile("adir", nullptr), -1);
}

// A named pipe is not a file either, and looking at it must not wait for a writer: the
// lookups run in a child that an alarm ends should one of them block.
TEST_F(FsHandleTest, ANamedPipeNeverBlocksALookup) {
  // Opening a pipe for reading normally waits until some process opens it for writing, and none
  // does here.
  ASSERT_EQ(mkfifo(tree.Path("baseroot/base/pipe.cfg").c_str(), 0600), 0);
  // The link checks that the kind of file is judged by the target, not by the link.
  ASSERT_EQ(symlink(tree.Path("baseroot/base/pipe.cfg").c_str(),
                    tree.Path("baseroot/base/link.cfg").c_str()), 0);
  // If a lookup blocks, SIGALRM kills the child. That is an end by signal and not an exit with
  // code 0, so the test fails instead of hanging.
  EXPECT_EXIT(
      {
        alarm(10);
        bool ok = true;
        for (const char* name : {"pipe.cfg", "link.cfg"}) {
          fileHandle_t f = 5;
          // ok is carried through the && chain, so one failure lasts to the exit code. f is set to
          // 5 again before each open to show that the open cleared it.
          ok = ok && FS_FOpenFileRead(name, &f, qfalse) == -1 && f == 0;
          f = 5;
          ok = ok && FS_FOpenFileRead(name, &f, qtrue) == -1 && f == 0;
          ok = ok && FS_ReadFile(name, nullptr) == -1;
          f = 5;
          // This open takes paths relative to the roots, so the game directory "base" has to be
          // part of the name.
          FS_SV_FOpenFileRead(va("base/%s", name), &f);
          ok = ok && f == 0;
        }
        Cmd_ExecuteString("exec pipe");
        exit(ok && Sys_TakeCapturedOutput().find("couldn't exec pipe.cfg") != std::string::npos
                 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FsHandleTest, BadHandlesAreRefusedAndStaleOnesNameNothing) {
  char buf[4];
  fileHandle_t zipHandle;
  FS_FOpenFileRead("other.txt", &zipHandle, qfalse);
  fileHandle_t stale;
  FS_FOpenFileRead("loose.dat", &stale, qfalse);
  FS_FCloseFile(stale);
  // A handle is its use count times 64 plus the record, so adding 64 keeps the record and moves to
  // the next use. If stale were 66, record 2 in use 1, unused would be 130 and beyond 194.
  const fileHandle_t unused = stale + 64;    // the record's present use, never handed out
  const fileHandle_t beyond = stale + 128;   // a use the record has not had yet
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"read 64", [&] { FS_Read(buf, 1, 64); }},
      {"read -1", [&] { FS_Read(buf, 1, -1); }},
      {"read unused", [&] { FS_Read(buf, 1, unused); }},
      {"read beyond", [&] { FS_Read(buf, 1, beyond); }},
      {"write unused", [&] { FS_Write(buf, 1, unused); }},
      {"write archive entry", [&] { FS_Write(buf, 1, zipHandle); }},
      {"seek 0", [&] { FS_Seek(0, 0, FS_SEEK_SET); }},
      {"seek unused", [&] { FS_Seek(unused, 0, FS_SEEK_SET); }},
      {"close 64", [&] { FS_FCloseFile(64); }},
      {"close unused", [&] { FS_FCloseFile(unused); }},
      {"flush archive entry", [&] { FS_ForceFlush(zipHandle); }},
  };
  // Handle 64 has the low bits of record 0 but is not the value 0, so it is refused and not taken
  // as "no file". The archive entry is open and valid, yet it refuses writing and flushing.
  for (const Case& c : cases) EXPECT_EQ(CatchComError(c.call), ERR_DROP) << c.what;
  // Handle 0 is "no file": reading, writing and closing it do nothing; so does a stale
  // handle, whose file was closed.
  for (fileHandle_t nothing : {0, stale}) {
    // CatchComError gives -1 when the call raised no error.
    EXPECT_EQ(CatchComError([&] {
                EXPECT_EQ(FS_Read(buf, 1, nothing), 0);
                EXPECT_EQ(FS_Write(buf, 1, nothing), 0);
                FS_FCloseFile(nothing);
              }),
              -1)
        << nothing;
  }
  // Seeking is stricter than reading: a stale handle gives -1, and handle 0 is an error, as the
  // "seek 0" case above expects.
  EXPECT_EQ(FS_Seek(stale, 0, FS_SEEK_SET), -1);
  FS_FCloseFile(zipHandle);
}

// The steps run in order on one handle, so a relative seek starts where the last read ended. After
// step three the position is 10; 70000 forward gives 70010, and reading 10 bytes leaves 70020.
TEST_F(FsHandleTest, SeeksGiveTheSameBytesOnLooseFilesAndArchiveEntries) {
  struct Step {
    int offset;
    int origin;
    int read;  // bytes read after the seek
    long expectAt;  // where in the data they come from
    bool entryOnly;  // a plain file refuses a target before its start and stays put
  } steps[] = {
      {0, FS_SEEK_SET, 100, 0, false},
      {0, FS_SEEK_CUR, 100, 100, false},           // the current position: nothing moves
      {0, FS_SEEK_SET, 10, 0, false},              // rewinds after reading
      {70000, FS_SEEK_CUR, 10, 70010, false},      // forward, more than one skip piece
      {-10, FS_SEEK_END, 10, 149990, false},       // leaves the last 10 bytes
      {-500, FS_SEEK_CUR, 20, 149500, false},      // backward from the current position
      {-1000000, FS_SEEK_CUR, 5, 0, true},         // before the start is the start
      {140000, FS_SEEK_SET, 4, 140000, false},
      {-200000, FS_SEEK_END, 3, 0, true},
  };
  for (const char* name : {"loose.dat", "stored.dat", "deflated.dat"}) {
    fileHandle_t f;
    ASSERT_EQ(FS_FOpenFileRead(name, &f, qtrue), static_cast<int>(data.size())) << name;
    const bool isEntry = std::string(name) != "loose.dat";
    for (const Step& s : steps) {
      // A skipped step does not upset the later ones, because both entry-only steps are followed
      // by a seek that does not depend on the current position.
      if (s.entryOnly && !isEntry) continue;
      FS_Seek(f, s.offset, s.origin);
      std::string got(s.read, '\0');
      ASSERT_EQ(FS_Read(got.data(), s.read, f), s.read) << name << " at " << s.expectAt;
      EXPECT_EQ(got, data.substr(s.expectAt, s.read)) << name << " at " << s.expectAt;
    }
    // Reading past the end gives what is left.
    FS_Seek(f, -3, FS_SEEK_END);
    char tail[10];
    // Ten bytes are asked for with three left: a short count is the normal answer at the end, not
    // an error.
    EXPECT_EQ(FS_Read(tail, 10, f), 3) << name;
    FS_FCloseFile(f);
  }
  fileHandle_t f;
  FS_FOpenFileRead("loose.dat", &f, qfalse);
  EXPECT_FATAL(FS_Seek(f, 0, 7), "Bad origin in FS_Seek");
  FS_FCloseFile(f);
}

// Both entries lie in the same archive. The read of b falls between two reads of a, so a must keep
// its own position and inflate state for first and second to join up as bytes 0 to 1999.
TEST_F(FsHandleTest, AUniqueOpenReadsBesideASharedOne) {
  fileHandle_t a, b;
  ASSERT_GT(FS_FOpenFileRead("deflated.dat", &a, qtrue), 0);
  ASSERT_GT(FS_FOpenFileRead("other.txt", &b, qfalse), 0);
  std::string first(1000, '\0'), other(11, '\0'), second(1000, '\0');
  EXPECT_EQ(FS_Read(first.data(), 1000, a), 1000);
  EXPECT_EQ(FS_Read(other.data(), 11, b), 11);
  EXPECT_EQ(FS_Read(second.data(), 1000, a), 1000);
  EXPECT_EQ(first + second, data.substr(0, 2000));
  EXPECT_EQ(other, "other-entry");
  FS_FCloseFile(a);
  FS_FCloseFile(b);
}

TEST_F(FsHandleTest, ReadByModeRecordsTheLengthAndWritesGoBelowHomeOnly) {
  fileHandle_t f;
  EXPECT_EQ(FS_FOpenFileByMode("stored.dat", &f, FS_READ), static_cast<int>(data.size()));
  FS_FCloseFile(f);
  EXPECT_EQ(FS_FOpenFileByMode("missing", &f, FS_READ), -1);
  EXPECT_EQ(f, 0);

  // Opening for writing returns 0 on success, not a length, so success shows in f. The missing
  // directories sub/dir are made on the way.
  EXPECT_EQ(FS_FOpenFileByMode("sub/dir/w.txt", &f, FS_WRITE), 0);
  ASSERT_NE(f, 0);
  FS_Printf(f, "%s=%d\n", "x", 5);
  FS_FCloseFile(f);
  EXPECT_EQ(tree.Read("homeroot/base/sub/dir/w.txt"), "x=5\n");
  EXPECT_FALSE(tree.Exists("baseroot/base/sub"));
  EXPECT_EQ(ReadAll("sub/dir/w.txt"), "x=5\n");  // and home is searched first

  FS_WriteFile("whole.txt", "abc", 3);
  EXPECT_EQ(tree.Read("homeroot/base/whole.txt"), "abc");

  Sys_TakeCapturedOutput();
  // This function returns the handle itself, so 0 means refused, while the open by mode returns -1
  // for the same kind of refusal.
  EXPECT_EQ(FS_FOpenFileWrite("../escape.txt"), 0);
  EXPECT_EQ(FS_FOpenFileByMode("a::b", &f, FS_APPEND), -1);
  EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: refusing to create relative path"),
            std::string::npos);
  EXPECT_FALSE(tree.Exists("homeroot/escape.txt"));
  EXPECT_EQ(OpenHandles(), 0);

  // Without the safe flag an archive name may be written; appends are always checked.
  f = FS_FOpenFileWrite("made.pk3", qfalse);
  EXPECT_NE(f, 0);
  FS_FCloseFile(f);
  EXPECT_TRUE(tree.Exists("homeroot/base/made.pk3"));
  EXPECT_FATAL(FS_FOpenFileWrite("x.pk3", qtrue), "FS_FOpenFileWrite: Not allowed to manipulate '.*x.pk3' due to pk3 extension");
  // The upper-case name checks that the extension is compared without regard to case.
  EXPECT_FATAL(FS_FOpenFileAppend("lib.SO"), "FS_FOpenFileAppend: Not allowed to manipulate");
  EXPECT_FATAL(FS_FOpenFileByMode("x", &f, static_cast<fsMode_t>(9)), "FSH_FOpenFile: bad mode");
}

TEST_F(FsHandleTest, AppendSyncIsOnDiskWhenWriteReturns) {
  fileHandle_t f;
  tree.Write("homeroot/base/log.txt", "old;");
  ASSERT_EQ(FS_FOpenFileByMode("log.txt", &f, FS_APPEND_SYNC), 0);
  EXPECT_EQ(FS_Write("new", 3, f), 3);
  // The file is read by its path while the handle is still open, so the bytes must have left the
  // stdio buffer by the time FS_Write returns.
  EXPECT_EQ(tree.Read("homeroot/base/log.txt"), "old;new");
  FS_FCloseFile(f);

  ASSERT_EQ(FS_FOpenFileByMode("plain.txt", &f, FS_WRITE), 0);
  // The flush comes before the write: it puts the handle into a mode where later writes go
  // straight out, and is not a single flush of what is pending.
  FS_ForceFlush(f);
  EXPECT_EQ(FS_Write("now", 3, f), 3);
  EXPECT_EQ(tree.Read("homeroot/base/plain.txt"), "now");
  FS_FCloseFile(f);
}

TEST_F(FsHandleTest, AWriteHandleKeepsWorkingWhileTheSearchPathsAreRebuilt) {
  // The console log is such a handle: it writes while a restart prints.
  const fileHandle_t log = FS_FOpenFileWrite("log.txt");
  ASSERT_NE(log, 0);
  FS_Shutdown();
  // The file system is down at this point, and the write is accepted because the log is still
  // open.
  EXPECT_EQ(FS_Write("a", 1, log), 1);
  Start();
  EXPECT_EQ(FS_Write("b", 1, log), 1);
  FS_FCloseFile(log);
  EXPECT_EQ(tree.Read("homeroot/base/log.txt"), "ab");
  FS_Shutdown();
  // This is the same call after a shutdown, but the log has been closed, so nothing keeps the file
  // system usable.
  EXPECT_FATAL(FS_Write("c", 1, log), "Filesystem call made without initialization");
}

// The results run opposite ways: a move gives 1 for success and 0 for failure, a delete gives 0
// for success.
TEST_F(FsHandleTest, DeleteAndMoveStayBelowHomeAndAFailedMoveLosesNothing) {
  tree.Write("homeroot/base/saves/a.sav", "A");
  tree.Write("homeroot/base/saves/b.sav", "B");
  // The file lies one level above homeroot/base, where "../victim.txt" would lead.
  tree.Write("homeroot/victim.txt", "keep");

  EXPECT_EQ(FS_MoveUserGenFile("saves/a.sav", "saves/b.sav"), 1);  // replaces the target
  EXPECT_EQ(tree.Read("homeroot/base/saves/b.sav"), "A");
  EXPECT_FALSE(tree.Exists("homeroot/base/saves/a.sav"));

  // The source is missing, so the existing target must not be removed before the move is known to
  // work.
  EXPECT_EQ(FS_MoveUserGenFile("saves/none.sav", "saves/b.sav"), 0);
  EXPECT_EQ(tree.Read("homeroot/base/saves/b.sav"), "A");

  // Each bad name is tried as target, as source and for deletion, as a check on one side of a move
  // would not cover the other.
  for (const char* bad : {"../victim.txt", "saves/../../victim.txt", "/victim.txt", "x::y"}) {
    EXPECT_EQ(FS_MoveUserGenFile("saves/b.sav", bad), 0) << bad;
    EXPECT_EQ(FS_MoveUserGenFile(bad, "saves/c.sav"), 0) << bad;
    EXPECT_NE(FS_DeleteUserGenFile(bad), 0) << bad;
  }
  EXPECT_EQ(tree.Read("homeroot/victim.txt"), "keep");
  EXPECT_EQ(tree.Read("homeroot/base/saves/b.sav"), "A");

  EXPECT_EQ(FS_DeleteUserGenFile("saves/b.sav"), 0);
  EXPECT_FALSE(tree.Exists("homeroot/base/saves/b.sav"));
  EXPECT_FATAL(FS_DeleteUserGenFile("z.pk3"), "FS_HomeRemove: Not allowed to manipulate");
  EXPECT_FATAL(FS_MoveUserGenFile("a.sav", "b.so"), "FS_MoveUserGenFile: Not allowed");
}

TEST_F(FsHandleTest, RootRelativeReadsStayBelowTheRoots) {
  tree.Write("baseroot/mod/description.txt", "A mod");
  // It lies beside the roots, so "../" from any of them would reach it.
  tree.Write("secret.txt", "outside");
  fileHandle_t f;
  EXPECT_EQ(FS_SV_FOpenFileRead("mod/description.txt", &f), 5);
  ASSERT_NE(f, 0);
  FS_FCloseFile(f);
  // Failure is 0 here and not -1, the same value an empty file's length would have, so f tells
  // whether a file was opened.
  EXPECT_EQ(FS_SV_FOpenFileRead("../secret.txt", &f), 0);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(FS_SV_FOpenFileRead("mod/none.txt", &f), 0);
  EXPECT_EQ(f, 0);
  EXPECT_EQ(OpenHandles(), 0);
}

// FsTest is used directly because the SetUp of FsHandleTest starts the file system.
TEST_F(FsTest, CallsBeforeStartAreFatal) {
  fileHandle_t f;
  char b;
  EXPECT_FATAL(FS_FOpenFileRead("x", &f, qfalse), "Filesystem call made without initialization");
  // Handle 3 was not opened either; the message shows that the check for a started file system
  // comes before the check of the handle.
  EXPECT_FATAL(FS_Read(&b, 1, 3), "Filesystem call made without initialization");
  EXPECT_FATAL(FS_ReadFile("x", nullptr), "Filesystem call made without initialization");
}

}  // namespace
