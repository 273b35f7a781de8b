// Damaged and hostile archives: each is reported by name, what is bad in it is skipped,
// and the rest of the search path keeps working. Reading big deflated entries whole.
#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "core/fs_local.h"
#include "test_fs_fixture.h"

namespace {

ZipWriter TwoEntries() {
  ZipWriter z;
  z.Add("one.txt", "one-data");
  z.Add("two.txt", "two-data", true);
  return z;
}

class FsArchiveTest : public FsTest {};

TEST_F(FsArchiveTest, DamagedArchivesAreReportedAndSkipped) {
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
    const char* message;  // expected in the start-up output beside the archive's path
    const char* one;      // what reading one.txt gives; null when it may go either way
    const char* two;
  } cases[] = {
      {"not a zip", [] { return std::string(200, 'x'); }, "is not a readable zip archive",
       "<missing>", "<missing>"},
      {"empty file", [] { return std::string(); }, "is not a readable zip archive", "<missing>",
       "<missing>"},
      {"cut in half",
       [] {
         std::string b = TwoEntries().Build();
         return b.substr(0, b.size() / 2);
       },
       "is not a readable zip archive", "<missing>", "<missing>"},
      {"end record cut",
       [] {
         std::string b = TwoEntries().Build();
         return b.substr(0, b.size() - 10);
       },
       "", "<missing>", "<missing>"},
      {"count too large",
       [] {
         ZipWriter z = TwoEntries();
         z.eocdEntries = 5;
         return z.Build();
       },
       "damaged directory: 2 of 5", "one-data", "two-data"},
      {"count too small",
       [] {
         ZipWriter z = TwoEntries();
         z.eocdEntries = 1;
         return z.Build();
       },
       nullptr, "one-data", "<missing>"},
      {"directory offset wrong",
       [] {
         ZipWriter z = TwoEntries();
         z.eocdCdOffset = 7;
         return z.Build();
       },
       nullptr, nullptr, nullptr},
      {"stored size larger than its data",
       [] {
         ZipWriter z = TwoEntries();
         z.entries[0].declaredSize = 1000;
         return z.Build();
       },
       "entry \"one.txt\" declares a size different from its stored data; skipped", "<missing>",
       "two-data"},
      {"deflated size beyond any ratio",
       [] {
         ZipWriter z = TwoEntries();
         z.entries[1].declaredSize = 100000000;
         return z.Build();
       },
       "entry \"two.txt\" declares a size larger than its data can hold; skipped", "one-data",
       "<missing>"},
      {"size beyond an int",
       [] {
         ZipWriter z = TwoEntries();
         z.entries[1].declaredSize = 0xfffffff0u;
         return z.Build();
       },
       "entry \"two.txt\" declares a size too large; skipped", "one-data", "<missing>"},
      {"compressed size beyond the archive",
       [] {
         ZipWriter z = TwoEntries();
         z.entries[0].declaredCompressedSize = 0x7fffffffu;
         return z.Build();
       },
       "entry \"one.txt\" declares more data than the archive holds; skipped", "<missing>",
       "two-data"},
      {"deflated entry shorter than declared",
       [] {
         ZipWriter z = TwoEntries();
         z.entries[1].declaredSize = 16;
         return z.Build();
       },
       nullptr, "one-data", "<missing>"},
      {"wrong checksum",
       [] {
         ZipWriter z = TwoEntries();
         z.entries[1].crc = 0x12345678u;
         return z.Build();
       },
       nullptr, "one-data", "<missing>"},
      {"name too long",
       [] {
         ZipWriter z = TwoEntries();
         z.entries[0].name = std::string(300, 'n');
         return z.Build();
       },
       "has a name longer than 255 characters; skipped", "<missing>", "two-data"},
  };

  ZipWriter good;
  good.Add("good.txt", "good-data", true);
  good.WriteTo(Base() + "/base/good.pk3");
  tree.Write("baseroot/base/loose.txt", "loose-data");
  const std::string badPath = Base() + "/base/bad.pk3";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (FS_Initialized()) FS_Shutdown();
    WriteBytes(badPath, c.bytes());
    Sys_TakeCapturedOutput();
    FS_Startup("base");
    const std::string out = Sys_TakeCapturedOutput();
    if (c.message) {
      EXPECT_NE(out.find(badPath), std::string::npos) << out;
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    EXPECT_EQ(ReadAll("good.txt"), "good-data");
    EXPECT_EQ(ReadAll("loose.txt"), "loose-data");
    if (c.one) {
      EXPECT_EQ(ReadAll("one.txt"), c.one);
    }
    if (c.two) {
      EXPECT_EQ(ReadAll("two.txt"), c.two);
    }
    // Whatever happened, every handle was given back.
    EXPECT_EQ(OpenHandles(), 0);
  }
}

TEST_F(FsArchiveTest, AFailedWholeReadLeavesNoBlockAndNoHandle) {
  ZipWriter z;
  z.Add("short.txt", std::string(1000, 'a'), true).declaredSize = 2000;
  z.WriteTo(Base() + "/base/z.pk3");
  Start();
  const int before = Z_MemSize(TAG_FILESYS);
  void* buf = reinterpret_cast<void*>(1);
  EXPECT_EQ(FS_ReadFile("short.txt", &buf), -1);
  EXPECT_EQ(buf, nullptr);
  EXPECT_EQ(Z_MemSize(TAG_FILESYS), before);
  EXPECT_EQ(OpenHandles(), 0);
  // The size query does not read, so it still answers with the declared length.
  EXPECT_EQ(FS_ReadFile("short.txt", nullptr), 2000);
}

TEST_F(FsArchiveTest, LargeDeflatedEntriesReadWholeFromEveryWriter) {
  std::string big;
  for (int i = 0; big.size() < 200000; i++) big += std::to_string(i * 7919 % 100003) + ",";
  tree.Write("work/big.dat", big);
  ASSERT_TRUE(ZipCommand(tree.Path("work"), Base() + "/base/a_cmd.pk3", {"big.dat"}));
  WriteZipWithMinizip(Base() + "/base/b_minizip.pk3", {{"big2.dat", big}}, true);
  ZipWriter z;
  z.Add("big3.dat", big, true);
  z.WriteTo(Base() + "/base/c_hand.pk3");
  Start();
  for (const char* name : {"big.dat", "big2.dat", "big3.dat"}) {
    EXPECT_EQ(FS_ReadFile(name, nullptr), static_cast<int>(big.size())) << name;
    EXPECT_TRUE(ReadAll(name) == big) << name;
  }
}

// The archive's file is read through a cache of one span of it: entries below, across and
// far beyond that span, stored and deflated, read whole and in odd pieces with a seek back,
// come out as they went in whatever was read before them.
TEST_F(FsArchiveTest, EntriesOfEverySizeReadTheSameWholeAndInPieces) {
  ZipWriter z;
  std::vector<std::pair<std::string, std::string>> files;
  int n = 0;
  for (size_t size : {1u, 700u, 8191u, 8192u, 8193u, 20000u, 70001u}) {
    for (bool deflate : {false, true}) {
      std::string data;
      for (unsigned x = 17u * ++n; data.size() < size; x = x * 1103515245u + 12345u)
        data += static_cast<char>('a' + (x >> 16) % 26);
      const std::string name = "e" + std::to_string(n) + ".dat";
      z.Add(name, data, deflate);
      files.emplace_back(name, data);
    }
  }
  z.WriteTo(Base() + "/base/sizes.pk3");
  Start();
  // Backwards, so that no read finds the cache holding the bytes just before its own.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    EXPECT_TRUE(ReadAll(it->first.c_str()) == it->second) << it->first;
    fileHandle_t f;
    ASSERT_EQ(FS_FOpenFileRead(it->first.c_str(), &f, qfalse), static_cast<int>(it->second.size()));
    std::string pieces;
    char piece[777];
    for (int got; (got = FS_Read(piece, sizeof(piece), f)) > 0;) pieces.append(piece, got);
    EXPECT_TRUE(pieces == it->second) << it->first;
    const int back = static_cast<int>(it->second.size() / 3);
    ASSERT_EQ(FS_Seek(f, back, FS_SEEK_SET), 0);
    char one = 0;
    ASSERT_EQ(FS_Read(&one, 1, f), 1);
    EXPECT_EQ(one, it->second[back]) << it->first;
    FS_FCloseFile(f);
  }
  EXPECT_EQ(OpenHandles(), 0);
}

// This process's soft limit of open files, lowered for the scope to leave room for a few more
// opens than it holds now, and the descriptors then free: that room and the free ones below the
// highest it holds.
class FewDescriptors {
 public:
  explicit FewDescriptors(int room) {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0, open = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        highest = std::max(highest, atoi(e->d_name));
        open++;
      }
      closedir(dir);
    }
    open--;  // the listing's own
    struct rlimit low = saved_;
    low.rlim_cur = static_cast<rlim_t>(highest + 1 + room);
    setrlimit(RLIMIT_NOFILE, &low);
    free_ = highest + 1 + room - open;
  }
  ~FewDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }
  int Free() const { return free_; }

 private:
  struct rlimit saved_;
  int free_ = 0;
};

// More archives than the descriptors left, each holding "<name>.txt".
void WriteArchives(const std::string& dir, const char* prefix, int count) {
  for (int i = 0; i < count; i++) {
    const std::string name = prefix + std::string(i < 10 ? "0" : "") + std::to_string(i);
    ZipWriter z;
    z.Add(name + ".txt", name);
    z.WriteTo(dir + "/" + name + ".pk3");
  }
}

// Every indexed archive keeps a descriptor open. When they run out the archives left over are
// whole: the start says how many of them are not searched, naming their directory and none of
// them; a loose file or a private open of an entry then fails as "too many open files", once
// for the run of such failures, and nothing is fatal.
TEST_F(FsArchiveTest, ArchivesBeyondTheDescriptorsAreSaidToBeUnopenedNotBroken) {
  tree.Write("baseroot/base/default.cfg", "set from_default 1\n");
  std::string out;
  {
    FewDescriptors few(4);
    const int archives = few.Free() + 8;
    WriteArchives(Base() + "/base", "a", archives);
    FS_Startup("base");
    const int indexed = fs_packFiles;  // one entry each
    ASSERT_GE(indexed, 1);
    ASSERT_LT(indexed, archives);
    EXPECT_EQ(ReadAll("a00.txt"), "a00") << "an indexed archive reads through its own descriptor";
    for (int i = 0; i < 3; i++) EXPECT_EQ(FS_ReadFile("default.cfg", nullptr), -1);
    fileHandle_t f = 1;
    EXPECT_EQ(FS_FOpenFileByMode("a00.txt", &f, FS_READ), -1) << "a private open wants a descriptor of its own";
    EXPECT_EQ(f, 0);
    out = Sys_TakeCapturedOutput();
    EXPECT_NE(out.find("WARNING: too many open files: " + std::to_string(archives - indexed) + " of the " +
                       std::to_string(archives) + " archives in " + Base() + "/base could not be opened and are "
                       "not searched\n"),
              std::string::npos)
        << out;
  }
  const std::string said = Base() + "/base/default.cfg cannot be opened: too many open files\n";
  EXPECT_NE(out.find("WARNING: " + said), std::string::npos) << out;
  EXPECT_EQ(out.find(said), out.rfind(said)) << "said once for the run\n" << out;
  // The archives appear only in the search path's listing, as searched ones.
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(".pk3") != std::string::npos) {
      EXPECT_NE(line.find(".pk3 (1 files)"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(OpenHandles(), 0);
  EXPECT_EQ(ReadAll("default.cfg"), "set from_default 1\n") << "with descriptors free again";
}

TEST_F(FsArchiveTest, ADefaultConfigurationUnreadForWantOfDescriptorsIsSaidToBeSo) {
  tree.Write("baseroot/base/default.cfg", "set from_default 1\n");
  // The archives alone use the descriptors up: the fatal end gives them back.
  EXPECT_FATAL(
      {
        FewDescriptors few(2);
        WriteArchives(Base() + "/base", "f", few.Free() + 8);
        FS_InitFilesystem();
      },
      "Couldn't load default.cfg: too many open files");
}

}  // namespace
