// Loading the game module through the real loader: the search over roots and game
// directories, refused game directories, missing entry points, unloading, and the fatal paths.
#include <unistd.h>

#include "support/expect_fatal.h"
#include "test_sv_fixture.h"

namespace {

// Each test points the file-system cvars at directories, loads through Sys_GetGameAPI, then reads
// the captured console text to learn which paths were tried, in what order, and which one opened.
class ModuleTest : public SvTest {
 protected:
  void SetUp() override {
    SvTest::SetUp();
    SV_FillGameImports(&imports);
    // Starting with every root empty means a test gets attempts only from the roots it sets
    // itself.
    SetRoots("", "", "", "");
  }
  void TearDown() override {
    // A module left loaded would make the next test's Sys_GetGameAPI fatal; with nothing loaded
    // this only prints the banner.
    Sys_UnloadGame();
    SvTest::TearDown();
  }

  void SetRoots(const std::string& base, const std::string& home, const std::string& cd,
                const std::string& game) {
    SetCvar("fs_basepath", base.c_str());
    SetCvar("fs_homepath", home.c_str());
    SetCvar("fs_cdpath", cd.c_str());
    SetCvar("fs_game", game.c_str());
  }

  // Places the full test module at root/dir in the temporary tree.
  void Place(const std::string& rel) {
    tree.Mkdir(rel);
    // The link gives one built module many locations. A path can be placed only once per tree,
    // since symlink fails when the name already exists.
    const std::string link = tree.Path(rel + "/vdgameppc.so");
    ASSERT_EQ(symlink(GameModulePath("full").c_str(), link.c_str()), 0);
  }

  // The paths of the "failed" lines of the output, in order, and the path that succeeded.
  static void ParseAttempts(const std::string& out, std::vector<std::string>* failed,
                            std::string* succeeded) {
    size_t pos = 0;
    // The open parenthesis in the search text skips the "Sys_GetGameAPI: refusing" line. A path
    // ends at the first closing parenthesis, so directory names used here must not contain one.
    while ((pos = out.find("Sys_GetGameAPI(", pos)) != std::string::npos) {
      const size_t open = pos + strlen("Sys_GetGameAPI(");
      const size_t close = out.find(')', open);
      const std::string path = out.substr(open, close - open);
      // The counts 10 and 16 are the lengths of the compared texts and must change with them. An
      // attempt matching neither is ignored, and succeeded keeps its old value when nothing
      // opened.
      if (out.compare(close, 10, ") failed: ") == 0) failed->push_back(path);
      if (out.compare(close, 16, "): succeeded ...") == 0) *succeeded = path;
      pos = close;
    }
  }

  // Loads the module, which must be found at the first attempt; returns where.
  std::string LoadAtFirstAttempt() {
    // Text from earlier loads is discarded first, or its attempts would be parsed as part of this
    // one.
    Sys_TakeCapturedOutput();
    EXPECT_NE(Sys_GetGameAPI(&imports), nullptr);
    std::vector<std::string> failed;
    std::string succeeded;
    ParseAttempts(Sys_TakeCapturedOutput(), &failed, &succeeded);
    EXPECT_TRUE(failed.empty());
    return succeeded;
  }

  gameimport_t imports;
};

TEST_F(ModuleTest, SearchesGameDirectoryThenDefaultOverEveryRoot) {
  struct Case {
    const char* name;
    const char* home;  // "" leaves the root empty
    const char* cd;
    const char* placedAt;
    std::vector<std::string> failed;  // relative to the tree
  };
  // The order is the game directory under base, home and CD, then the default directory under the
  // same three. The last case therefore fails five times and opens on the sixth, while empty roots
  // cost no attempt, which leaves two in the second case.
  const Case cases[] = {
      {"in the base game directory", "home", "cd", "base/mod", {}},
      {"empty home and CD: two attempts", "", "", "base/Halvex", {"base/mod"}},
      {"only in the home default directory: fifth attempt", "home", "cd", "home/Halvex",
       {"base/mod", "home/mod", "cd/mod", "base/Halvex"}},
      {"in the CD default directory", "home", "cd", "cd/Halvex",
       {"base/mod", "home/mod", "cd/mod", "base/Halvex", "home/Halvex"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sys_UnloadGame();
    // An empty root must stay empty: joined to the prefix it would name the case's own directory
    // and add an attempt. The prefix also keeps a module placed by one case out of the next case's
    // search.
    const auto root = [&](const char* r) { return r[0] ? tree.Path(std::string("t_") + c.name + "/" + r) : ""; };
    const std::string prefix = std::string("t_") + c.name + "/";
    Place(prefix + c.placedAt);
    SetRoots(root("base"), root(c.home), root(c.cd), "mod");
    Sys_TakeCapturedOutput();
    gameexport_t* exports = Sys_GetGameAPI(&imports);
    const std::string out = Sys_TakeCapturedOutput();
    ASSERT_NE(exports, nullptr) << out;
    EXPECT_EQ(exports->apiVersion, GAME_API_VERSION);

    std::vector<std::string> failed;
    std::string succeeded;
    ParseAttempts(out, &failed, &succeeded);
    std::vector<std::string> expected;
    for (const std::string& f : c.failed) expected.push_back(tree.Path(prefix + f + "/vdgameppc.so"));
    EXPECT_EQ(failed, expected) << out;
    EXPECT_EQ(succeeded, tree.Path(prefix + c.placedAt + "/vdgameppc.so"));
    // A single line in the log shows that the entry point ran once and no client half was started.
    EXPECT_EQ(GameModuleCallLog(succeeded), "GetGameAPI\n");
  }
}

TEST_F(ModuleTest, GameDirectoriesThatLeaveTheRootAreRefused) {
  // A module one level above the base root must never be reached through "fs_game".
  Place("outside");
  // The default directory holds a module so that a refused name still ends in a successful load.
  // No failed attempt may appear before it, which shows that the refused name was never turned
  // into a path.
  Place("base/Halvex");
  for (const char* game : {"../outside", "a/b", "a\\b", "c:d", ".."}) {
    SCOPED_TRACE(game);
    Sys_UnloadGame();
    SetRoots(tree.Path("base"), "", "", game);
    Sys_TakeCapturedOutput();
    ASSERT_NE(Sys_GetGameAPI(&imports), nullptr);
    const std::string out = Sys_TakeCapturedOutput();
    std::vector<std::string> failed;
    std::string succeeded;
    ParseAttempts(out, &failed, &succeeded);
    EXPECT_NE(out.find(std::string("Sys_GetGameAPI: refusing game directory \"") + game + "\"\n"),
              std::string::npos);
    EXPECT_TRUE(failed.empty()) << out;
    EXPECT_EQ(succeeded, tree.Path("base/Halvex/vdgameppc.so"));
  }
}

// A root longer than any small buffer is used whole; one too long for a path is not tried.
TEST_F(ModuleTest, LongRootsAreUsedWholeOrNotAtAll) {
  std::string deep = "deep";
  // Three parts of 100 letters and their slashes make "deep" 307 characters long, while each part
  // stays within the usual 255-byte limit for a file name.
  for (int i = 0; i < 3; i++) deep += "/" + std::string(100, 'a' + i);
  Place(deep + "/mod");
  SetRoots(tree.Path(deep), "", "", "mod");
  EXPECT_EQ(LoadAtFirstAttempt(), tree.Path(deep + "/mod/vdgameppc.so"));

  Sys_UnloadGame();
  Place("base/Halvex");
  // The module sits only in the default directory, so the search has to pass the CD root's turn
  // for "mod" before it succeeds.
  SetRoots(tree.Path("base"), "", tree.Path(std::string(1100, 'x')), "mod");
  Sys_TakeCapturedOutput();
  ASSERT_NE(Sys_GetGameAPI(&imports), nullptr);
  const std::string out = Sys_TakeCapturedOutput();
  // Looking for a run of 100 letters instead of the whole root also catches a path that was cut
  // short and tried anyway.
  EXPECT_EQ(out.find(std::string(100, 'x')), std::string::npos) << out;
}

TEST_F(ModuleTest, AnEmptyGameDirectoryMeansTheCurrentOne) {
  Place("base/" + std::string(FS_GetCurrentGameDir()));
  SetRoots(tree.Path("base"), "", "", "");
  EXPECT_EQ(LoadAtFirstAttempt(), tree.Path("base/" + std::string(FS_GetCurrentGameDir()) + "/vdgameppc.so"));
}

TEST_F(ModuleTest, MissingGetGameAPIUnloadsAndReturnsNull) {
  SetRoots(GameModuleRoot(), "", "", "nogetgameapi");
  Sys_TakeCapturedOutput();
  EXPECT_EQ(Sys_GetGameAPI(&imports), nullptr);
  EXPECT_NE(Sys_TakeCapturedOutput().find("------ Unloading Game ------\n"), std::string::npos);
  EXPECT_FALSE(GameModuleLoaded(GameModulePath("nogetgameapi")));
  // The handle was forgotten: loading again is no fatal error.
  SetCvar("fs_game", "full");
  // This load would be fatal if the failed one had left its handle set.
  EXPECT_NE(Sys_GetGameAPI(&imports), nullptr);
}

TEST_F(ModuleTest, ClientHalfConnectsThroughDllEntryAndVmMain) {
  SetRoots(GameModuleRoot(), "", "", "full");
  ASSERT_NE(Sys_GetGameAPI(&imports), nullptr);
  vmMain_t entry = nullptr;
  // The client half comes from the module the server side already loaded, so Sys_GetGameAPI has to
  // run first; the log below confirms that dllEntry is called before any vmMain command.
  EXPECT_NE(Sys_LoadCgame(&entry, VM_DllSyscall), nullptr);
  ASSERT_NE(entry, nullptr);
  entry(CG_INIT, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(GameModuleCallLog(GameModulePath("full")), "GetGameAPI\ndllEntry\ncg init 0 map=\n");

  // Unloading and loading again starts the module with fresh globals.
  Sys_UnloadGame();
  // The module must really leave the process here. If it stayed mapped, its log would still hold
  // the three earlier lines and the last check would fail.
  EXPECT_FALSE(GameModuleLoaded(GameModulePath("full")));
  ASSERT_NE(Sys_GetGameAPI(&imports), nullptr);
  EXPECT_EQ(GameModuleCallLog(GameModulePath("full")), "GetGameAPI\n");
}

TEST_F(ModuleTest, MissingVmMainClosesTheModuleOnce) {
  SetRoots(GameModuleRoot(), "", "", "novmmain");
  ASSERT_NE(Sys_GetGameAPI(&imports), nullptr);
  // A non-null start value, never called, proves that the loader itself clears the entry on
  // failure.
  vmMain_t entry = reinterpret_cast<vmMain_t>(1);
  EXPECT_EQ(Sys_LoadCgame(&entry, VM_DllSyscall), nullptr);
  EXPECT_EQ(entry, nullptr);
  EXPECT_FALSE(GameModuleLoaded(GameModulePath("novmmain")));
  // With the handle forgotten, unloading prints the banner and closes nothing.
  Sys_TakeCapturedOutput();
  Sys_UnloadGame();
  EXPECT_EQ(Sys_TakeCapturedOutput(), "------ Unloading Game ------\n");
}

using ModuleDeathTest = ModuleTest;

TEST_F(ModuleDeathTest, OpeningTwiceIsFatal) {
  SetRoots(GameModuleRoot(), "", "", "full");
  ASSERT_NE(Sys_GetGameAPI(&imports), nullptr);
  // The first load stays outside the block, so the fatal error can only come from the second.
  // Capture is switched off inside it so that the message is printed and can be matched.
  EXPECT_FATAL(
      {
        Sys_CaptureOutput(false);
        Sys_GetGameAPI(&imports);
      },
      "Sys_GetGameAPI without calling Sys_UnloadGame");
}

TEST_F(ModuleDeathTest, NoModuleAnywhereIsFatalAfterTwoAttempts) {
  // Only the base root is set and nothing is placed under it, so the search is "mod" and then the
  // default directory. The pattern requires both failures, in that order, ahead of the fatal text.
  SetRoots(tree.Path("empty"), "", "", "mod");
  EXPECT_FATAL(
      {
        Sys_CaptureOutput(false);
        Sys_GetGameAPI(&imports);
      },
      "empty/mod/vdgameppc.so\\) failed: .*\n.*empty/Halvex/vdgameppc.so\\) failed: .*\n.*Couldn't load game");
}

}  // namespace
