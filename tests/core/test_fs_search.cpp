// The search path: its order over mods, base games, roots, archives and loose files,
// lookup normalisation, start-up, restart and shutdown, and "which".
#include <algorithm>
#include <functional>

#include "test_fs_fixture.h"

namespace {

class FsSearchTest : public FsTest {
 protected:
  // One tree that answers every row of the order table: each copy of a name says where it is.
  void BuildOrderTree() {
    const std::string b = Base() + "/base/";
    tree.Write("baseroot/base/a.txt", "base-loose");
    tree.Write("baseroot/base/f.txt", "base-f");
    tree.Write("baseroot/base/g.txt", "base-g");
    tree.Write("baseroot/base/loose-only.txt", "loose-only");
    WriteZipWithMinizip(b + "pak0.pk3",
                        {{"a.txt", "base-pak0"}, {"maps/x.bsp", "pak-map"}, {"h.txt", "pak0-h"}},
                        true);
    tree.Write("work/c.txt", "assets0");
    ASSERT_TRUE(ZipCommand(tree.Path("work"), b + "assets0.pk3", {"c.txt"}));
    tree.Write("work/c.txt", "assets1");
    ASSERT_TRUE(ZipCommand(tree.Path("work"), b + "assets1.pk3", {"c.txt"}, true));
    ZipWriter dup;
    dup.Add("dup.txt", "first");
    dup.Add("DUP.TXT", "second", true);
    dup.WriteTo(b + "dup.pk3");
    tree.Write("homeroot/base/d.txt", "home-d");
    tree.Write("baseroot/base/d.txt", "base-d");
    tree.Write("cdroot/base/e.txt", "cd-e");
    tree.Write("cdroot/base/h.txt", "cd-h");
    tree.Write("baseroot/mod/f.txt", "mod-f");
    tree.Write("cdroot/mod/a.txt", "cd-mod-a");
    tree.Write("baseroot/extra/g.txt", "extra-g");
    tree.Write("secret.txt", "outside");
  }
};

TEST_F(FsSearchTest, OrderTable) {
  BuildOrderTree();
  struct Row {
    const char* settings;  // "game=..", "basegame=..", "dirbeforepak"
    const char* path;
    const char* expected;
  } rows[] = {
      {"", "a.txt", "base-pak0"},           // an archive before its directory's loose files
      {"", "c.txt", "assets1"},             // the archive that sorts last first
      {"", "dup.txt", "second"},            // the later of two equal names in one archive
      {"", "d.txt", "home-d"},              // home before base
      {"", "e.txt", "cd-e"},                // the CD root is searched too
      {"", "h.txt", "pak0-h"},              // base before CD
      {"", "loose-only.txt", "loose-only"},
      {"", "Maps\\X.BSP", "pak-map"},       // case and separators do not matter
      {"", "maps:x.bsp", "pak-map"},
      {"", "/a.txt", "base-pak0"},          // one leading slash is ignored
      {"", "f.txt", "base-f"},
      {"", "../secret.txt", "<missing>"},   // never outside the roots
      {"", "base/../../secret.txt", "<missing>"},
      {"", "nothing.txt", "<missing>"},
      {"dirbeforepak", "a.txt", "base-loose"},
      {"dirbeforepak", "c.txt", "assets1"},
      {"game=mod", "f.txt", "mod-f"},       // the mod over base
      {"game=mod", "a.txt", "cd-mod-a"},    // any root's mod over base
      {"basegame=extra", "g.txt", "extra-g"},
      {"basegame=extra", "f.txt", "base-f"},
  };
  std::string current = "?";
  for (const Row& r : rows) {
    if (current != r.settings) {
      current = r.settings;
      if (FS_Initialized()) FS_Shutdown();
      Cvar_Set("fs_cdpath", Cd().c_str());
      Cvar_Set("fs_game", current.rfind("game=", 0) == 0 ? current.c_str() + 5 : "");
      Cvar_Set("fs_basegame", current.rfind("basegame=", 0) == 0 ? current.c_str() + 9 : "");
      Cvar_Set("fs_dirbeforepak", current == "dirbeforepak" ? "1" : "0");
      Start();
    }
    EXPECT_EQ(ReadAll(r.path), r.expected) << "[" << r.settings << "] " << r.path;
  }
}

TEST_F(FsSearchTest, HomeEqualToBaseIgnoringCaseIsSearchedOnce) {
  for (const std::string& home : {Base(), [&] {
         std::string up = Base();
         std::transform(up.begin(), up.end(), up.begin(), ::toupper);
         return up;
       }()}) {
    if (FS_Initialized()) FS_Shutdown();
    Cvar_Set("fs_homepath", home.c_str());
    Start();
    const std::string out = Run("path");
    size_t n = 0;
    for (size_t p = out.find("/base\n"); p != std::string::npos; p = out.find("/base\n", p + 1)) n++;
    EXPECT_EQ(n, 1u) << home << "\n" << out;
  }
}

TEST_F(FsSearchTest, FileIsInPakAndWhichTellWhereANameIsFound) {
  BuildOrderTree();
  Start();
  EXPECT_EQ(FS_FileIsInPAK("maps/x.bsp"), 1);
  EXPECT_EQ(FS_FileIsInPAK("loose-only.txt"), -1);
  EXPECT_EQ(FS_FileIsInPAK("../maps/x.bsp"), -1);

  struct Case {
    const char* command;
    std::string expected;
  } cases[] = {
      {"which /maps/x.bsp", "File \"maps/x.bsp\" found in \"" + Base() + "/base/pak0.pk3\"\n"},
      {"which d.txt", "File \"d.txt\" found at \"" + Home() + "/base\"\n"},
      {"which nothing.txt", "File not found: \"nothing.txt\"\n"},
      {"which ../secret.txt", ""},
      {"which", "Usage: which <file>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.command), c.expected) << c.command;
}

TEST_F(FsSearchTest, OnlyTheFirst1024ArchivesOfADirectoryAreIndexed) {
  for (int i = 0; i < 1100; i++) {
    ZipWriter z;
    z.Add("f" + std::to_string(i) + ".txt", "x");
    z.WriteTo(Base() + "/base/p" + std::to_string(i) + ".pk3");
  }
  FS_Startup("base");
  EXPECT_NE(Sys_TakeCapturedOutput().find("\n1024 files in pk3 files\n"), std::string::npos);
}

TEST_F(FsSearchTest, GameBaseOnTheCommandLineCountsAsNoMod) {
  tree.Write("baseroot/base/default.cfg", "set x 1\n");
  std::string line = "+set fs_game BASE +set fs_basepath " + Base();
  Com_ParseCommandLine(line.data());
  FS_InitFilesystem();
  Com_ParseCommandLine(nullptr);  // the lines point into line, which this test owns
  EXPECT_STREQ(Cvar_VariableString("fs_game"), "");
  EXPECT_STREQ(FS_GetCurrentGameDir(), "base");
  EXPECT_STREQ(FS_GetCurrentGameDir(true), "");
  EXPECT_EQ(ReadAll("default.cfg"), "set x 1\n");
}

TEST_F(FsSearchTest, StartWithoutDefaultCfgIsFatal) {
  EXPECT_FATAL(FS_InitFilesystem(), "Couldn't load default.cfg");
  tree.Write("baseroot/base/default.cfg", "");
  EXPECT_FATAL(FS_InitFilesystem(), "Couldn't load default.cfg");
}

TEST_F(FsSearchTest, RestartIntoAFolderWithoutDefaultCfgFallsBack) {
  tree.Write("baseroot/base/default.cfg", "x");
  tree.Write("baseroot/mod/m.txt", "m");
  FS_InitFilesystem();

  // A valid new mod: the configuration is executed again.
  Cvar_Set("fs_game", "mod");
  Cbuf_Init();
  FS_Restart();
  EXPECT_EQ(Cbuf_TextSize(), static_cast<int>(strlen("exec halvex_sp.cfg\n")));
  EXPECT_EQ(ReadAll("m.txt"), "m");
  Cbuf_Init();
  FS_Restart();
  EXPECT_EQ(Cbuf_TextSize(), 0);  // same mod as the last valid start

  tree.Mkdir("empty/base");
  Cvar_Set("fs_basepath", tree.Path("empty").c_str());
  Cvar_Set("fs_game", "");
  EXPECT_EQ(CatchComError([] { FS_Restart(); }), ERR_DROP);
  EXPECT_EQ(Cvar_VariableString("fs_basepath"), Base());
  EXPECT_STREQ(Cvar_VariableString("fs_game"), "mod");
  EXPECT_EQ(ReadAll("default.cfg"), "x");
}

TEST_F(FsSearchTest, GameDirectoriesThatLeaveTheRootsAreIgnored) {
  tree.Write("outside/x.txt", "outside");
  for (const char* var : {"fs_game", "fs_basegame"}) {
    for (const char* name : {"../outside", "/tmp", "a::b"}) {
      if (FS_Initialized()) FS_Shutdown();
      Cvar_Set("fs_game", "");
      Cvar_Set("fs_basegame", "");
      Cvar_Set(var, name);
      FS_Startup("base");
      EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: ignoring game directory"),
                std::string::npos) << var << " " << name;
      EXPECT_EQ(ReadAll("x.txt"), "<missing>");
      FS_WriteFile("w.txt", "w", 1);
      EXPECT_EQ(tree.Read("homeroot/base/w.txt"), "w") << var << " " << name;
    }
  }
  EXPECT_FALSE(tree.Exists("outside/w.txt"));
}

TEST_F(FsSearchTest, ShutdownClosesArchiveHandlesSoNoneDangles) {
  ZipWriter z;
  z.Add("one.txt", "1111");
  z.Add("two.txt", "2222", true);
  z.WriteTo(Base() + "/base/z.pk3");
  tree.Write("baseroot/base/loose.txt", "loose");
  Start();
  fileHandle_t shared = 0, unique = 0, loose = 0;
  EXPECT_EQ(FS_FOpenFileRead("one.txt", &shared, qfalse), 4);
  EXPECT_EQ(FS_FOpenFileRead("two.txt", &unique, qtrue), 4);
  EXPECT_EQ(FS_FOpenFileRead("loose.txt", &loose, qfalse), 5);
  Restart();
  // The archive entries' handles are stale now: their owners' reads find nothing, and their
  // late closes leave the files that took over the records alone.
  fileHandle_t later = 0;
  EXPECT_EQ(FS_FOpenFileRead("one.txt", &later, qfalse), 4);
  EXPECT_EQ(later & 63, shared & 63) << "the record is used again";
  char buf[8];
  EXPECT_EQ(CatchComError([&] {
              EXPECT_EQ(FS_Read(buf, 1, shared), 0);
              EXPECT_EQ(FS_Read(buf, 1, unique), 0);
              FS_FCloseFile(shared);
              FS_FCloseFile(unique);
            }),
            -1)
      << com_errorMessage;
  EXPECT_EQ(FS_Read(buf, 4, later), 4);
  EXPECT_EQ(std::string(buf, 4), "1111");
  FS_FCloseFile(later);
  // A loose file opened without a mode belongs to its owner and survives.
  EXPECT_EQ(FS_Read(buf, 5, loose), 5);
  FS_FCloseFile(loose);
  EXPECT_EQ(OpenHandles(), 0);
}

}  // namespace
