// The console commands "save", "load" and "wipe" on a running level: their refusals, what
// they print, and "load *respawn" choosing its savegame.
#include <filesystem>
#include <set>

#include "test_sg_fixture.h"

namespace {

bool Has(const std::string& out, const std::string& text) { return out.find(text) != std::string::npos; }

TEST_F(SgLevelTest, SaveRefusesWhatItMust) {
  struct Case {
    const char* line;
    std::function<void()> change;
    const char* printed;
  } cases[] = {
      {"save", [] {}, "USAGE: save <filename>\n"},
      {"save a b", [] {}, "USAGE: save <filename>\n"},
      {"save current", [] {}, "Can't save to 'current'\n"},
      {"save CURRENT", [] {}, "Can't save to 'current'\n"},
      {"save a/b", [] {}, "Bad savegame name.\n"},
      {"save ..x", [] {}, "Bad savegame name.\n"},
      {"save a\\b", [] {}, "Bad savegame name.\n"},
      {"save x::y", [] {}, "Bad savegame name.\n"},
      {"save \"\"", [] {}, "Bad savegame name.\n"},
      {"save slot", [] { SV_GentityNum(0)->client->stats[0] = 0; }, "\nSP_INGAME_CANT_SAVE_DEAD\n"},
      {"save slot", [] {
         client_t* cl = svs.clients;
         cl->frames[cl->netchan.outgoingSequence & (PACKET_BACKUP - 1)].ps.stats[0] = 0;
       }, "\nSP_INGAME_CANT_SAVE_DEAD\n"},
      {"save slot", [] {
         client_t* cl = svs.clients;
         cl->frames[cl->netchan.outgoingSequence & (PACKET_BACKUP - 1)].ofThisLevel = false;
       }, "You can't save before the level has started.\n"},
      {"save slot", [] { sv.state = SERVER_LOADING; }, "You must be in a game to save.\n"},
      {"save slot", [] { Cvar_Set2("sv_running", "0", qtrue); }, "Server is not running\n"},
  };
  for (const Case& c : cases) {
    const int health = SV_GentityNum(0)->client->stats[0];
    c.change();
    EXPECT_EQ(Run(c.line, SV_SaveGame_f), c.printed) << c.line;
    EXPECT_FALSE(tree.Exists(SaveFile("slot"))) << c.line;
    Cvar_Set2("sv_running", "1", qtrue);
    sv.state = SERVER_GAME;
    SV_GentityNum(0)->client->stats[0] = health;
    LetPlayerLive();
  }
}

TEST_F(SgLevelTest, SaveWritesAndSaysSo) {
  EXPECT_EQ(Run("save slot", SV_SaveGame_f), "CON_TEXT_SAVING_GAME \"slot\"...\nMENUS_DONE.\n");
  EXPECT_TRUE(tree.Exists(SaveFile("slot")));
  SG_StoreSaveGameComment("from the menu");
  Run("save auto", SV_SaveGame_f);
  EXPECT_EQ(saveGameComment[0], 0) << "an auto save clears the comment";
  char comment[64];
  SG_GetSaveGameComment("auto", comment, nullptr);
  EXPECT_STREQ(comment, "---> room");
  // A failure names the save.
  tree.Write(SaveFile("other") + "/keep", "x");
  EXPECT_TRUE(Has(Run("save other", SV_SaveGame_f), "MENUS_FAILED_TO_OPEN_SAVEGAME other.\n"));
}

// A level just started (here by a load) has sent none of its snapshots to the frame that
// saving reads: not a dead player, a level that has not started.
TEST_F(SgLevelTest, ASaveBeforeTheLevelsFirstSnapshotsSaysSo) {
  Run("save slot", SV_SaveGame_f);
  Run("load slot", SV_LoadGame_f);
  EXPECT_EQ(Run("save early", SV_SaveGame_f), "You can't save before the level has started.\n");
  EXPECT_FALSE(tree.Exists(SaveFile("early")));
  EXPECT_EQ(SG_WriteSavegame("early", 0), 0);
  LetPlayerLive();
  EXPECT_EQ(Run("save early", SV_SaveGame_f), "CON_TEXT_SAVING_GAME \"early\"...\nMENUS_DONE.\n");
}

// Every name up to the longest allowed is saved, listed and loaded under itself; a longer one
// is refused before any file is written, by each command that builds a path from it.
TEST_F(SgLevelTest, SaveNamesAreKeptWholeOrRefused) {
  auto nameOf = [](size_t length) {
    std::string name;
    for (size_t i = 0; i < length; i++) name.push_back(static_cast<char>('a' + i % 26));
    return name;
  };
  for (size_t length : {1, 53, 54, 57, 58, 63}) {
    const std::string name = nameOf(length);
    SCOPED_TRACE(length);
    EXPECT_TRUE(Has(Run(("save " + name).c_str(), SV_SaveGame_f), "MENUS_DONE.\n"));
    EXPECT_TRUE(tree.Exists(SaveFile(name)));
    EXPECT_NE(SG_GetSaveGameComment(name.c_str(), nullptr, nullptr), 0) << "as the menus' list reads it";
    EXPECT_TRUE(Has(Run(("load " + name).c_str(), SV_LoadGame_f), "MENUS_DONE.\n"));
    EXPECT_EQ(sLastSaveFileLoaded, name);
    LetPlayerLive();
    Run(("wipe " + name).c_str(), SV_WipeGame_f);
    EXPECT_FALSE(tree.Exists(SaveFile(name)));
  }

  const std::string saves = tree.Path("homeroot/base/saves");
  auto files = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(saves)) names.insert(e.path().filename());
    return names;
  };
  Run("save kept", SV_SaveGame_f);
  const std::set<std::string> before = files();
  for (size_t length : {64, 65, 200}) {
    const std::string name = nameOf(length);
    SCOPED_TRACE(length);
    EXPECT_EQ(Run(("save " + name).c_str(), SV_SaveGame_f), "Savegame name too long: at most 63 characters.\n");
    EXPECT_EQ(SG_WriteSavegame(name.c_str(), 0), 0);
    EXPECT_EQ(files(), before) << "nothing written, not even \"current\"";
    EXPECT_EQ(Run(("load " + name).c_str(), SV_LoadGame_f), "Loadgame name too long: at most 63 characters.\n");
    // A file of that name put there by hand: neither listed nor wiped under a cut name.
    tree.Write(SaveFile(name), tree.Read(SaveFile("kept")));
    EXPECT_EQ(SG_GetSaveGameComment(name.c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(Run(("wipe " + name).c_str(), SV_WipeGame_f), "Savegame name too long: at most 63 characters.\n");
    std::filesystem::remove(tree.Path(SaveFile(name)));
  }

  // Two names alike in their first 57 characters are two savegames.
  const std::string first = nameOf(57) + "first", second = nameOf(57) + "second";
  SG_StoreSaveGameComment("the first");
  Run(("save " + first).c_str(), SV_SaveGame_f);
  SG_StoreSaveGameComment("the second");
  Run(("save " + second).c_str(), SV_SaveGame_f);
  char comment[SG_COMMENT_SIZE];
  ASSERT_NE(SG_GetSaveGameComment(first.c_str(), comment, nullptr), 0);
  EXPECT_STREQ(comment, "the first");
  ASSERT_NE(SG_GetSaveGameComment(second.c_str(), comment, nullptr), 0);
  EXPECT_STREQ(comment, "the second");
}

TEST_F(SgLevelTest, LoadRefusesWhatItMust) {
  Run("save slot", SV_SaveGame_f);
  for (auto [line, printed] : {std::pair{"load", "USAGE: load <filename>\n"},
                               {"load ../slot", "Bad loadgame name.\n"},
                               {"load saves/slot", "Bad loadgame name.\n"},
                               {"load \"\"", "Bad loadgame name.\n"},
                               {"load Current", "Can't load from \"current\"\n"}})
    EXPECT_EQ(Run(line, SV_LoadGame_f), printed) << line;
  gbAlreadyDoingLoad = 1;
  EXPECT_EQ(Run("load slot", SV_LoadGame_f), "");
  gbAlreadyDoingLoad = 0;
  const std::string out = Run("load missing", SV_LoadGame_f);
  EXPECT_TRUE(Has(out, "MENUS_FAILED_TO_OPEN_SAVEGAME missing\n")) << out;
  EXPECT_EQ(gbAlreadyDoingLoad, 0);
}

// The flag that holds off a second "load" while one runs ends with every level load: a
// load works again in the same process, and after a "map".
TEST_F(SgLevelTest, LoadWorksAgainAndAfterAMap) {
  Run("save slot", SV_SaveGame_f);
  for (int i = 0; i < 2; i++) {
    const std::string out = Run("load slot", SV_LoadGame_f);
    EXPECT_TRUE(Has(out, "MENUS_LOADING_MAPNAME slot\n")) << out;
    EXPECT_TRUE(Has(out, "MENUS_DONE.\n")) << out;
    EXPECT_EQ(gbAlreadyDoingLoad, 0);
    LetPlayerLive();
  }
  EXPECT_STREQ(sLastSaveFileLoaded, "slot");
  const int serverId = sv.serverId;
  com_frameTime += 100;
  Run("map room", SV_Map_f);
  ASSERT_NE(sv.serverId, serverId) << "the map started afresh";
  const std::string out = Run("load slot", SV_LoadGame_f);
  EXPECT_TRUE(Has(out, "MENUS_DONE.\n")) << out;
  EXPECT_EQ(eSavedGameJustLoaded, SGJL_FULL);
}

TEST_F(SgLevelTest, RespawnChoosesItsSavegame) {
  Run("save slot", SV_SaveGame_f);
  Run("save auto", SV_SaveGame_f);
  // Nothing loaded yet in this process: "auto".
  Run("load *respawn", SV_LoadGame_f);
  EXPECT_STREQ(sLastSaveFileLoaded, "auto");
  // The last save loaded, unless "auto" is of the running level.
  Run("load slot", SV_LoadGame_f);
  Run("load *respawn", SV_LoadGame_f);
  EXPECT_STREQ(sLastSaveFileLoaded, "auto") << "auto is of the running map";
  Run("load slot", SV_LoadGame_f);
  Run("wipe slot", SV_WipeGame_f);
  ASSERT_FALSE(tree.Exists(SaveFile("slot")));
  tree.Write(SaveFile("auto"), "not a savegame");
  LetPlayerLive();
  EXPECT_TRUE(Has(Run("save slot", SV_SaveGame_f), "MENUS_DONE.\n"));
  Run("load *respawn", SV_LoadGame_f);
  EXPECT_STREQ(sLastSaveFileLoaded, "slot") << "auto unreadable: the last loaded";
}

TEST_F(SgLevelTest, WipeDeletesAllButAuto) {
  Run("save slot", SV_SaveGame_f);
  Run("save auto", SV_SaveGame_f);
  EXPECT_EQ(Run("wipe", SV_WipeGame_f), "USAGE: wipe <name>\n");
  EXPECT_EQ(Run("wipe AUTO", SV_WipeGame_f), "Can't wipe 'auto'\n");
  EXPECT_TRUE(tree.Exists(SaveFile("auto")));
  Run("wipe slot", SV_WipeGame_f);
  EXPECT_FALSE(tree.Exists(SaveFile("slot")));
  Run("wipe ../../escape", SV_WipeGame_f);  // refused quietly, nothing outside is touched
}

}  // namespace
