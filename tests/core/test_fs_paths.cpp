// Game-path rules: name comparison and sorting, the archive name hash, building and
// creating operating-system paths, and the extension guard on written names.
#include <sys/stat.h>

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

  // Only a path that does not fit is reported as cut, and it keeps its base and game directory.
  Cvar_Set("developer", "1");
  Sys_TakeCapturedOutput();
  const std::string medium(600, 'm');
  EXPECT_EQ(strlen(FS_BuildOSPath("/game", "mod", medium.c_str())), 10 + medium.size());
  EXPECT_EQ(Sys_TakeCapturedOutput().find("path cut"), std::string::npos);
  const std::string longName(1100, 'l');
  const std::string cut = FS_BuildOSPath("/game", "mod", longName.c_str());
  EXPECT_EQ(cut.size(), 1023u);
  EXPECT_EQ(cut.rfind("/game/mod/", 0), 0u);
  EXPECT_NE(Sys_TakeCapturedOutput().find("FS_BuildOSPath: path cut to 1023 characters"),
            std::string::npos);
  Cvar_Set("developer", "0");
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

TEST_F(FsPathTest, CreatePathUnderAFileIsFatal) {
  tree.Write("plain", "x");
  const std::string p = tree.Path("plain/sub/file");
  EXPECT_FATAL(FS_CreatePath(p.c_str()), "FS_CreatePath: failed to create path");
}

}  // namespace
