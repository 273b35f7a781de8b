// Game-path rules: name comparison and sorting, the archive name hash, building and
// creating operating-system paths, and the extension guard on written names.
#include <sys/stat.h>

#include <tuple>

#include "test_fs_fixture.h"

namespace {

TEST(FsNames, FilenameCompareFoldsCaseAndSeparators) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"maps/x.bsp", "maps/x.bsp", true},
      {"Maps\\X.BSP", "maps/x.bsp", true},
      {"maps:x.bsp", "MAPS/X.bsp", true},
      {"maps/x.bsp", "maps/x.bs", false},
      {"maps/x.bsp", "maps/y.bsp", false},
      {"maps/x", "maps/x/", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FS_FilenameCompare(c.a, c.b) == 0, c.equal) << c.a << " vs " << c.b;
  }
}

TEST(FsNames, PathCmpOrdersFoldedSignedCharacters) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"assets0.pk3", "assets1.pk3", -1},
      {"B.pk3", "a.pk3", 1},
      {"abc", "ABC", 0},
      {"a\\b", "a/b", 0},
      {"a:b", "a/b", 0},
      {"ab", "abc", -1},
      {"a_", "aZ", 1},       // "_" comes after the upper-case letters
      {"a\x80", "aa", -1},   // bytes of 128 and more are negative
  };
  for (const Case& c : cases) {
    const int r = FS_PathCmp(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(FsNames, HashIgnoresCaseExtensionAndSeparatorForm) {
  // 'a'*119 + 'b'*120 = 23303, folded with its shifts and masked by 2047.
  EXPECT_EQ(FS_HashFileName("ab", 2048), 785);
  EXPECT_EQ(FS_HashFileName("maps/x.bsp", 2048), 1233);
  const int h = FS_HashFileName("maps/x.bsp", 64);
  EXPECT_EQ(FS_HashFileName("MAPS\\X.TGA", 64), h);
  EXPECT_EQ(FS_HashFileName("maps:x", 64), h);
  EXPECT_EQ(FS_HashFileName("ab", 1), 0);
  // A long caller-given path must neither overflow nor leave the table.
  const std::string longName(100000, '\x7f');
  const int hl = FS_HashFileName(longName.c_str(), 2048);
  EXPECT_GE(hl, 0);
  EXPECT_LT(hl, 2048);
}

class FsPathTest : public FsTest {};

TEST_F(FsPathTest, BuildOSPathCollapsesSeparatorsAfterTheBase) {
  Start();  // the current game directory becomes "base"
  struct Case {
    const char* base;
    const char* game;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/game", "", "maps//x.bsp", "/game/base/maps/x.bsp"},
      {"/game", nullptr, "maps\\\\x.bsp", "/game/base/maps/x.bsp"},
      {"/game", "mod", "/x.cfg", "/game/mod/x.cfg"},
      {"//root//", "mod", "a", "//root///mod/a"},  // the base is used unchanged
      {"/r", "m", "", "/r/m/"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(FS_BuildOSPath(c.base, c.game, c.path), c.expected) << c.path;
  }
  // Four rotating buffers: a result survives the next three calls.
  const char* first = FS_BuildOSPath("/a", "g", "1");
  FS_BuildOSPath("/b", "g", "2");
  FS_BuildOSPath("/c", "g", "3");
  FS_BuildOSPath("/d", "g", "4");
  EXPECT_STREQ(first, "/a/g/1");

  // A path that does not fit whole is no path: cut short it would name another file.
  const std::string medium(600, 'm');
  EXPECT_EQ(strlen(FS_BuildOSPath("/game", "mod", medium.c_str())), 10 + medium.size());
  const std::string fits(1023 - 10, 'f');  // "/game/mod/" and the name: 1,023 characters
  EXPECT_EQ(strlen(FS_BuildOSPath("/game", "mod", fits.c_str())), 1023u);
  const std::string longName(1100, 'l');
  const std::string oneOver = fits + "x";
  for (auto [base, game, path] : {std::tuple{"/game", "mod", oneOver.c_str()},
                                  {"/game", "mod", longName.c_str()},
                                  {longName.c_str(), "mod", "x"},
                                  {"/game", longName.c_str(), "x"}})
    EXPECT_EQ(FS_BuildOSPath(base, game, path), nullptr) << strlen(base) << " " << strlen(path);
}

// An over-long path is refused by every layer, never opened cut short: here the first
// 1,023 characters of the path asked for name a file that exists.
TEST_F(FsPathTest, OverLongPathsAreRefusedNeverCut) {
  tree.Mkdir("baseroot/base");
  tree.Mkdir("homeroot");
  Start();
  const std::string prefix = tree.Path("baseroot/base/");
  std::string inside;  // directories of 200 characters, then a file
  while (prefix.size() + inside.size() + 201 < 1023) inside += std::string(200, 'd') + "/";
  inside += std::string(1023 - prefix.size() - inside.size(), 'f');
  ASSERT_EQ(prefix.size() + inside.size(), 1023u);
  tree.Write("baseroot/base/" + inside, "the wrong file");
  ASSERT_EQ(ReadAll(inside.c_str()), "the wrong file") << "a path that fits opens";

  const std::string tooLong = inside + "/more";
  EXPECT_EQ(ReadAll(tooLong.c_str()), "<missing>");
  EXPECT_EQ(FS_FOpenFileWrite(("w" + std::string(1100, 'w')).c_str()), 0);
  EXPECT_NE(FS_DeleteUserGenFile(tooLong.c_str()), 0);
  EXPECT_EQ(FS_MoveUserGenFile("a.txt", tooLong.c_str()), 0);
  Sys_TakeCapturedOutput();
  FS_CreatePath((Home() + "/" + std::string(1100, 'c') + "/x").c_str());
  EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: refusing to create a path that long"),
            std::string::npos);
  EXPECT_EQ(Run(("touchFile " + tooLong).c_str()), "");
  EXPECT_EQ(OpenHandles(), 0);
  // A root too long to keep is no search path at all.
  Cvar_Set("fs_cdpath", (tree.Root() + "/" + std::string(1100, 'r')).c_str());
  Restart();
  EXPECT_EQ(Run("path").find(std::string(100, 'r')), std::string::npos);
}

TEST_F(FsPathTest, CreatePathMakesEveryDirectoryButTheLast) {
  FS_CreatePath((tree.Root() + "//one\\two/three/file.txt").c_str());
  struct stat st;
  ASSERT_EQ(stat(tree.Path("one/two/three").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_FALSE(tree.Exists("one/two/three/file.txt"));

  Sys_TakeCapturedOutput();
  FS_CreatePath((tree.Root() + "/x/../y/z").c_str());
  EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: refusing to create relative path"),
            std::string::npos);
  EXPECT_FALSE(tree.Exists("x"));
  EXPECT_FALSE(tree.Exists("y"));
}

// A home that cannot be created (below a regular file: even root cannot) is a warning and no
// handle, never the end of the game.
TEST_F(FsPathTest, AHomeBelowAFileRefusesWritesWithAWarning) {
  tree.Write("plain", "x");
  Sys_TakeCapturedOutput();
  EXPECT_FALSE(FS_CreatePath(tree.Path("plain/sub/file").c_str()));
  EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: FS_CreatePath: failed to create path \"" + tree.Path("plain") +
                                          "\""),
            std::string::npos);
  EXPECT_TRUE(FS_CreatePath(tree.Path("fine/file").c_str()));

  Cvar_Set("fs_homepath", tree.Path("plain/home").c_str());
  FS_Startup("base");
  const std::string started = Sys_TakeCapturedOutput();
  EXPECT_NE(started.find("cannot be created: saves, the configuration, the log and screenshots will not be written"),
            std::string::npos)
      << started;
  tree.Write("baseroot/base/read.txt", "still read");
  EXPECT_EQ(ReadAll("read.txt"), "still read");
  for (fileHandle_t f : {FS_FOpenFileWrite("saves/x.sav"), FS_FOpenFileAppend("yconsole.log")}) {
    EXPECT_EQ(f, 0);
  }
  EXPECT_EQ(OpenHandles(), 0);
  FS_WriteFile("screenshots/a.tga", "x", 1);
  EXPECT_NE(Sys_TakeCapturedOutput().find("Failed to open screenshots/a.tga"), std::string::npos);
}

}  // namespace
