// Listings: the platform's directory lists, the search-path lists with their depth,
// prefix and duplicate rules, the packed lists, the mod list, sorting, "dir" and "fdir".
#include <unistd.h>

#include <map>
#include <set>
#include <vector>

#include "test_fs_fixture.h"

namespace {

// Checks directory listings at two levels: the platform calls, which read one real directory tree,
// and the search-path calls, which merge archives and loose files from several roots. Names copies
// a returned list into strings and checks that a non-null list ends with a null pointer just after
// the counted names. The helpers copy first and free the list afterwards, so tests compare plain
// containers. Tests lay out their files before Start where archives matter, since the search path
// is built there.
std::vector<std::string> Names(char** list, int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; i++) v.emplace_back(list[i]);
  if (list) {
    EXPECT_EQ(list[n], nullptr);
  }
  return v;
}

// A set is returned because directory order is up to the system. Duplicates vanish in it, so this
// helper cannot show that a name was listed twice.
std::set<std::string> SysList(const std::string& dir, const char* ext, const char* filter,
                              int wantSubs) {
  int n = -1;
  char** list = Sys_ListFiles(dir.c_str(), ext, filter, &n, wantSubs);
  std::vector<std::string> v = Names(list, n);
  Sys_FreeFileList(list);
  return {v.begin(), v.end()};
}

class FsListTest : public FsTest {};

TEST_F(FsListTest, PlatformListingTable) {
  tree.Write("l/a.cfg", "");
  tree.Write("l/X.CFG", "");
  tree.Write("l/fg", "");
  tree.Write("l/sub/b.cfg", "");
  tree.Write("l/sub/deeper/c.txt", "");
  const std::string d = tree.Path("l");
  using S = std::set<std::string>;
  // The extension "/" asks for directories, and so does an empty extension with wantSubs set. Both
  // include the "." and ".." entries.
  EXPECT_EQ(SysList(d, "/", nullptr, 0), (S{".", "..", "sub"}));
  EXPECT_EQ(SysList(d, "", nullptr, 1), (S{".", "..", "sub"}));
  EXPECT_EQ(SysList(d, ".CFG", nullptr, 0), (S{"a.cfg", "X.CFG"}));
  EXPECT_EQ(SysList(d, "cfg", nullptr, 0), (S{"a.cfg", "X.CFG"}));  // "fg" is too short
  EXPECT_EQ(SysList(d, nullptr, nullptr, 0), (S{"a.cfg", "X.CFG", "fg"}));
  // With a filter the walk goes into subdirectories and gives paths relative to the start. Names
  // at the top carry a leading slash, deeper ones do not.
  EXPECT_EQ(SysList(d, "", "*.cfg", 0), (S{"/a.cfg", "/X.CFG", "sub/b.cfg"}));
  // The star also matches slashes, so sub/deeper/c.txt is found, and a matching directory is
  // listed beside the files.
  EXPECT_EQ(SysList(d, "", "sub*", 0),
            (S{"sub/b.cfg", "sub/deeper", "sub/deeper/c.txt"}));

  int n = -1;
  // No match and a missing directory look the same to the caller: a null list and a count of 0.
  EXPECT_EQ(Sys_ListFiles(d.c_str(), ".none", nullptr, &n, 0), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(Sys_ListFiles(tree.Path("nowhere").c_str(), "", nullptr, &n, 0), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(FsListTest, FilteredListingEndsOnSymbolicLinkLoops) {
  tree.Write("loop/a/f.txt", "");
  ASSERT_EQ(symlink(tree.Path("loop").c_str(), tree.Path("loop/a/back").c_str()), 0);
  // One link leads to the parent and one to its own directory. Each trip round gives a new path to
  // the same file, such as a/self/f.txt, so an unbounded walk would keep adding names.
  ASSERT_EQ(symlink(tree.Path("loop/a").c_str(), tree.Path("loop/a/self").c_str()), 0);
  const std::set<std::string> got = SysList(tree.Path("loop"), "", "*f.txt", 0);
  EXPECT_TRUE(got.count("a/f.txt"));
  // A few repeats through the links are tolerated; what matters is that the walk ends early.
  EXPECT_LT(got.size(), 10u);
}

TEST_F(FsListTest, MkdirAcceptsAnExistingDirectoryOnly) {
  EXPECT_TRUE(Sys_Mkdir(tree.Path("newdir").c_str()));
  EXPECT_TRUE(Sys_Mkdir(tree.Path("newdir").c_str()));
  tree.Write("afile", "");
  // The system's mkdir reports "exists" for a plain file as well, so that error alone must not
  // count as success.
  EXPECT_FALSE(Sys_Mkdir(tree.Path("afile").c_str()));
  EXPECT_FALSE(Sys_Mkdir(tree.Path("no/such/parent").c_str()));
}

class FsSearchListTest : public FsTest {
 protected:
  // The names are chosen for the rules: A.BSP differs from a.bsp in case alone, mapsfoo shares the
  // letters of maps without being below it, and deep/c.bsp lies one level beyond what a listing of
  // maps shows.
  void SetUp() override {
    FsTest::SetUp();
    ZipWriter z;
    for (const char* n : {"maps/a.bsp", "maps/sub/b.bsp", "maps/sub/deep/c.bsp", "mapsfoo/d.bsp",
                          "other/e.bsp", "maps/readme.txt", "top.bsp"})
      z.Add(n, "x");
    z.WriteTo(Base() + "/base/z.pk3");
    tree.Write("baseroot/base/maps/A.BSP", "loose duplicate of a.bsp");
    tree.Write("baseroot/base/maps/loose.bsp", "");
    tree.Write("homeroot/base/maps/loose.bsp", "");
    tree.Write("homeroot/base/maps/home.bsp", "");
    tree.Write("secret/s.bsp", "");
    Start();
  }
  std::vector<std::string> List(const char* dir, const char* ext, const char* filter = nullptr) {
    int n = -1;
    char** list = FS_ListFilteredFiles(dir, ext, filter, &n);
    std::vector<std::string> v = Names(list, n);
    FS_FreeFileList(list);
    return v;
  }
};

TEST_F(FsSearchListTest, ListsEachNameOnceWithTheDepthAndPrefixRules) {
  const std::vector<std::string> maps = List("maps", "bsp");
  // A multiset keeps repeats, so loose.bsp, which is in both roots, would fail the comparison if
  // it were listed twice.
  const std::multiset<std::string> got(maps.begin(), maps.end());
  // The home root is searched first; the archive, then base's loose files come after it.
  EXPECT_EQ(got, (std::multiset<std::string>{"home.bsp", "loose.bsp", "a.bsp", "sub/b.bsp"}));
  // From the top, archive entries down to two directories deep and loose files at the top.
  const std::vector<std::string> top = List("", "bsp");
  // maps/sub/deep/c.bsp is three directories down and left out. home.bsp and loose.bsp are missing
  // because loose files are listed from the asked directory itself, not from those below it.
  EXPECT_EQ(std::set<std::string>(top.begin(), top.end()),
            (std::set<std::string>{"maps/a.bsp", "maps/sub/b.bsp", "mapsfoo/d.bsp",
                                   "other/e.bsp", "top.bsp"}));
  EXPECT_EQ(List("maps", "txt"), (std::vector<std::string>{"readme.txt"}));

  for (const char* refused : {"..", "../secret", "maps/../..", "a::b", "/maps", "\\maps"}) {
    int n = -1;
    EXPECT_EQ(FS_ListFilteredFiles(refused, "bsp", nullptr, &n), nullptr) << refused;
    EXPECT_EQ(n, 0) << refused;
  }
  int n = -1;
  EXPECT_EQ(FS_ListFiles(nullptr, "bsp", &n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST_F(FsSearchListTest, DirAndFdirPrintTheirLists) {
  const std::string dir = Run("dir maps bsp");
  // rfind with position 0 can match at the start alone, so this tests how the output begins.
  EXPECT_EQ(dir.rfind("Directory of maps bsp\n---------------\n", 0), 0u) << dir;
  EXPECT_EQ(dir.find("a.bsp\n"), dir.rfind("a.bsp\n"));  // once
  EXPECT_EQ(Run("dir"), "usage: dir <directory> [extension]\n");
  EXPECT_EQ(Run("dir a b c"), "usage: dir <directory> [extension]\n");
  EXPECT_EQ(Run("fdir"), "usage: fdir <filter>\nexample: fdir *t1*.bsp\n");

  // The filter is matched against whole paths without the depth limit of "dir", so
  // maps/sub/deep/c.bsp appears here.
  const std::string fdir = Run("fdir *sub*");
  EXPECT_EQ(fdir,
            "---------------\nmaps/sub/b.bsp\nmaps/sub/deep/c.bsp\n2 files listed\n");
  const std::string loose = Run("fdir *home*");
  EXPECT_EQ(loose, "---------------\nmaps/home.bsp\n1 files listed\n");
}

TEST_F(FsSearchListTest, PackedListsStopAtTheFirstNameThatDoesNotFit) {
  char buf[64];
  // "home.bsp" (9 bytes with its zero) and "loose.bsp" (10): 19 used, the next needs 2 more.
  // "a.bsp" needs the bytes used plus its length plus 2 to stay below the size.
  EXPECT_EQ(FS_GetFileList("maps", "bsp", buf, 19 + 5 + 2), 2);
  // The length is given on both sides because the text holds zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(std::string(buf, 19), std::string("home.bsp\0loose.bsp\0", 19));
  EXPECT_EQ(FS_GetFileList("maps", "bsp", buf, 19 + 5 + 3), 3);
  // Even when no name fits, the buffer is left as an empty string.
  EXPECT_EQ(FS_GetFileList("maps", "bsp", buf, 1), 0);
  EXPECT_EQ(buf[0], 0);
}

// amod is in both roots, with its archive in one and its description in the other, yet counts
// once. The directory without an archive and the hidden one are left out, which gives three with
// base and bmod.
TEST_F(FsListTest, ModListDescribesEachModOnceAndClosesWhatItReads) {
  for (const char* root : {"baseroot", "homeroot"}) {
    tree.Write(std::string(root) + "/base/p.pk3", ZipWriter().Build());
  }
  tree.Write("baseroot/amod/p.pk3", ZipWriter().Build());
  tree.Write("homeroot/amod/description.txt",
             "A description longer than forty-eight bytes, cut right there");
  tree.Write("baseroot/bmod/p.pk3", ZipWriter().Build());
  tree.Mkdir("baseroot/nopk3");
  tree.Write("baseroot/.hidden/p.pk3", ZipWriter().Build());
  Start();

  char buf[1024];
  const int n = FS_GetModList(buf, sizeof(buf));
  std::map<std::string, std::string> mods;
  const char* p = buf;
  // The buffer holds pairs of zero-terminated strings, a name and then its description, so p moves
  // past two strings for each mod.
  for (int i = 0; i < n; i++) {
    std::string name = p;
    p += name.size() + 1;
    mods[name] = p;
    p += strlen(p) + 1;
  }
  EXPECT_EQ(n, 3);
  EXPECT_EQ(mods["amod"], "A description longer than forty-eight bytes, cut");
  // Without a description file the directory name stands in for it.
  EXPECT_EQ(mods["bmod"], "bmod");
  EXPECT_EQ(mods.count(""), 1u);  // base, listed with an empty name
  EXPECT_EQ(OpenHandles(), 0);

  // Room for the first entry only.
  const std::string first = std::string(buf) + '\0' + (buf + strlen(buf) + 1) + '\0';
  EXPECT_EQ(FS_GetModList(buf, static_cast<int>(first.size()) + 3), 1);
  // The special directory name makes the file-list call answer with the mod list.
  EXPECT_EQ(FS_GetFileList("$MODLIST", "", buf, sizeof(buf)), 3);
}

TEST_F(FsListTest, SortIsStableAndCompletionStripsExtensions) {
  Start();
  char a[] = "b.cfg", b[] = "A.cfg", c[] = "a.CFG", d[] = "a\\z.cfg";
  char* list[] = {a, b, c, d};
  FS_SortFileList(list, 4);
  // A.cfg and a.CFG are equal when case is ignored, so they keep their given order. The dot sorts
  // before the backslash, which puts a\z.cfg after them.
  EXPECT_EQ(std::string(list[0]) + list[1] + list[2] + list[3], "A.cfga.CFGa\\z.cfgb.cfg");

  tree.Write("baseroot/base/cfgs/two.cfg", "");
  tree.Write("baseroot/base/cfgs/One.cfg", "");
  // The callback captures nothing, so the names go into a static vector. Clearing it keeps a
  // repeated run of the test from seeing old names.
  static std::vector<std::string> seen;
  seen.clear();
  FS_FilenameCompletion("cfgs", "cfg", qtrue, [](const char* s) { seen.emplace_back(s); });
  EXPECT_EQ(seen, (std::vector<std::string>{"One", "two"}));
}

}  // namespace
