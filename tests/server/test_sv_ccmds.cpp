// The operator commands: "map" and its developer variants with their reload requests and
// cheat switch, the two level transitions, the carried player state and "status".
#include "support/savegame_builder.h"
#include "test_sg_fixture.h"

namespace {

// Adds two more maps to the fixture's level and hooks the renderer's level start, so the tests can
// see which map was begun and with which reload request.
class CcmdsTest : public SgLevelTest {
 protected:
  void SetUp() override {
    SgLevelTest::SetUp();
    Install("second", RoomLevel().Bytes());
    Install("_brig", RoomLevel().Bytes());
    // No reload request has this value, so finding -1 later means that no level start reached the
    // renderer.
    lastReload = -1;
    re.RegisterMedia_LevelLoadBegin = [](const char* map, ForceReload_e reload, qboolean) {
      lastMap = map;
      lastReload = reload;
    };
  }
  static std::string RunningMap() { return Info_ValueForKey(sv.configstrings[CS_SERVERINFO], "mapname"); }
  // Static because the hook is a plain function pointer: its lambda can't capture the fixture. The
  // values outlive a test, which is why SetUp resets lastReload.
  inline static std::string lastMap;
  inline static int lastReload;
};

TEST_F(CcmdsTest, MapRefusesWhatItCannotStart) {
  // Compared at the end to show that none of the refused commands started a new server.
  const int serverId = sv.serverId;
  Cvar_Set("helpUsTarsk", "0");
  EXPECT_EQ(Run("map", SV_Map_f), "no map specified\n");
  EXPECT_EQ(Run("map a\\b", SV_Map_f), "Can't have mapnames with a \\\n");
  EXPECT_EQ(Run("devmap missing", SV_Map_f), "Can't find map maps/missing.bsp\n");
  // A name too long for its level's path is refused whole: cut, it would name the file below.
  const std::string longName(55, 'l');
  // "maps/", 55 letters and ".bsp" make 64 characters, one too many for a 64-byte buffer with its
  // closing zero. Cut to 63 the path would end in ".bs", and this file would be found by mistake.
  tree.Write("baseroot/base/maps/" + longName + ".bs", RoomLevel().Bytes());
  EXPECT_EQ(Run(("devmap " + longName).c_str(), SV_Map_f), "Can't find map maps/" + longName + ".bsp\n");
  EXPECT_EQ(sv.serverId, serverId);
  EXPECT_EQ(lastReload, -1);
  EXPECT_STREQ(Cvar_VariableString("helpUsTarsk"), "0") << "nothing started: left as it was";
}

TEST_F(CcmdsTest, TheCommandNameGivesTheReloadAndTheCheats) {
  // The rows build on each other: cheats start at 0, the second row turns them on, and the plain
  // "map" in the third must leave them on. The capitals in the fourth show that case doesn't
  // matter.
  struct Case {
    const char* line;
    int reload;
    const char* cheats;
  } cases[] = {
      {"map second", RELOAD_NONE, "0"},
      {"devmapbsp second", RELOAD_WORLD, "1"},
      {"map room", RELOAD_NONE, "1"},  // cheats once on stay on
      {"DEVMAPALL second", RELOAD_ALL, "1"},
      {"devmapmdl room", RELOAD_MODELS, "1"},
      {"devmapsnd room", RELOAD_NONE, "1"},
  };
  Cvar_Set("helpUsTarsk", "0");
  for (const Case& c : cases) {
    Run(c.line, SV_Map_f);
    EXPECT_EQ(lastReload, c.reload) << c.line;
    EXPECT_STREQ(Cvar_VariableString("helpUsTarsk"), c.cheats) << c.line;
    // The map the renderer was told to load and the one the server announces must agree.
    EXPECT_EQ(RunningMap(), lastMap) << c.line;
    EXPECT_EQ(sv.state, SERVER_GAME) << c.line;
  }
}

TEST_F(CcmdsTest, MapClearsTheCarriedStateAndTheAutosave) {
  SetCvar("playersave", "1 2 3");
  SetCvar("spawntarget", "door");
  SetCvar("tier_storyinfo", "4");
  // Made before both map commands: the first must keep the autosave and the second must delete it,
  // so swapping them would leave the first nothing to keep.
  Run("save auto", SV_SaveGame_f);
  Run("map _brig", SV_Map_f);
  EXPECT_TRUE(tree.Exists(SaveFile("auto"))) << "a map beginning with _ keeps it";
  EXPECT_STREQ(Cvar_VariableString("playersave"), "");
  EXPECT_STREQ(Cvar_VariableString("spawntarget"), "");
  EXPECT_STREQ(Cvar_VariableString("tier_storyinfo"), "0");
  Run("map second", SV_Map_f);
  EXPECT_FALSE(tree.Exists(SaveFile("auto")));
}

TEST_F(CcmdsTest, MapTransitionCarriesThePlayerState) {
  playerState_t* ps = SV_GentityNum(0)->client;
  ps->stats[0] = 55;
  ps->ammo[0] = 3;
  ps->ammo[9] = 4;
  Run("maptransition second door2", SV_MapTransition_f);
  EXPECT_EQ(RunningMap(), "second");
  EXPECT_STREQ(Cvar_VariableString("spawntarget"), "door2");
  // rfind with position 0 tests for a beginning. Only the first values are fixed here; the
  // complete text is checked in the next test.
  EXPECT_EQ(std::string(Cvar_VariableString("playersave")).rfind("55 0 0 0 ", 0), 0u);
  // Each number is written with a space before it, so the text starts with one. The 3 and the 4
  // are entries 0 and 9, with eight zeros between.
  EXPECT_STREQ(Cvar_VariableString("playerammo"), " 3 0 0 0 0 0 0 0 0 4");
  EXPECT_NE(ModuleLog().find("target=door2"), std::string::npos);
}

TEST_F(CcmdsTest, PlayerSaveHoldsTheModulesCarriedStateInItsOrder) {
  playerState_t* ps = SV_GentityNum(0)->client;
  *ps = playerState_t{};
  ps->stats[0] = 100;
  ps->stats[3] = 25;
  for (int i = 0; i < 5; i++) ps->carriedInts[i] = 11 + i;
  ps->carriedGroups[0].name = "first";
  ps->carriedGroups[1].name = nullptr;  // a missing text prints as empty
  for (int i = 0; i < 8; i++) {
    // The pairs are stored record by record but printed column by column: {0, 0}, {1, 10}, {2, 20}
    // come out as 0 1 2 and so on, then 0 10 20.
    ps->carriedGroups[0].records[i] = {i, 10 * i};
    ps->carriedGroups[1].records[i] = {100 + i, 200 + i};
  }
  for (int i = 0; i < 4; i++) ps->carriedTail[i] = 90 + i;
  SV_Player_EndOfLevelSave();
  // stats[3] is printed straight after stats[0], hence 100 25. The two spaces before the second
  // group's 100 are the empty name between its separators.
  EXPECT_STREQ(Cvar_VariableString("playersave"),
               "100 25 0 0 0 0 0 0.000000 0.000000 0.000000 11 12 13 14 15"
               " first 0 1 2 3 4 5 6 7 0 10 20 30 40 50 60 70"
               "  100 101 102 103 104 105 106 107 200 201 202 203 204 205 206 207"
               " 90 91 92 93");
}

TEST_F(CcmdsTest, LoadTransitionSavesTheHubAndRestoresTheTargetsHub) {
  // Serves as a mark: it must be gone in the fresh "second" and back once room is restored from
  // its hub savegame.
  SV_SetConfigstring(40, "room's own");
  // Into "second" for the first time: room's hub is written, second starts afresh.
  Run("loadtransition second door", SV_LoadTransition_f);
  EXPECT_TRUE(tree.Exists(SaveFile("hub_room")));
  EXPECT_EQ(RunningMap(), "second");
  EXPECT_STREQ(sv.configstrings[40], "");
  EXPECT_STREQ(Cvar_VariableString("spawntarget"), "door");
  EXPECT_EQ(ybLoadTransition, 0);
  // Back into room: second's hub is written and room's restored.
  LetPlayerLive();
  // Names no spawn target this time, so the "door" left from the first trip must be cleared.
  const std::string out = Run("loadtransition room", SV_LoadTransition_f);
  EXPECT_NE(out.find("Restoring game \"hub/room\"...\n"), std::string::npos) << out;
  EXPECT_TRUE(tree.Exists(SaveFile("hub_second")));
  EXPECT_EQ(RunningMap(), "room");
  EXPECT_STREQ(sv.configstrings[40], "room's own");
  EXPECT_STREQ(Cvar_VariableString("spawntarget"), "");
  EXPECT_NE(ModuleLog().find("ReadLevelState 0 1"), std::string::npos) << "loaded during the transition";
  EXPECT_EQ(ybLoadTransition, 0);
  // Without a map name the command does nothing and prints nothing.
  EXPECT_EQ(Run("loadtransition", SV_LoadTransition_f), "");
}

// A hub savegame that cannot be read is no restore: the target map starts afresh.
TEST_F(CcmdsTest, ADamagedHubSavegameFallsBackToAFreshStart) {
  // Too short for a chunk; a version chunk with a wrong checksum.
  const std::string badChecksum("REV_\x04\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00", 16);
  // "bad" is 3 bytes, while even an empty chunk takes 12. The other is a whole 16-byte chunk, so
  // the reader gets as far as comparing the checksum.
  for (const std::string& damaged : {std::string("bad"), badChecksum}) {
    SCOPED_TRACE(damaged.size());
    LetPlayerLive();
    // The round before ended in "second", so each round returns to room to make the same
    // transition again.
    Run("map room", SV_Map_f);
    LetPlayerLive();
    tree.Write(SaveFile("hub_second"), damaged);
    std::string out;
    // CatchComError gives -1 when no error was raised; out is filled inside the lambda and read
    // after it.
    const int level = CatchComError([&] { out = Run("loadtransition second door", SV_LoadTransition_f); });
    EXPECT_EQ(level, -1) << com_errorMessage;  // no error: returned normally
    EXPECT_NE(out.find("Restoring game \"hub/second\"...\n"), std::string::npos) << out;
    EXPECT_EQ(RunningMap(), "second");
    // After a real restore the spawn target is cleared. In a fresh start the player still needs
    // it.
    EXPECT_STREQ(Cvar_VariableString("spawntarget"), "door");
    EXPECT_EQ(ybLoadTransition, 0);
  }
}

// A restore that fails with a drop error after its checks (here the module finds another
// chunk than its own) must not leave later levels taken for a transition.
TEST_F(CcmdsTest, ADroppedLoadTransitionLeavesNoTransitionBehind) {
  SavegameBuilder hub;
  // Header and chunks are well formed and in the order the server reads them, so the load gets
  // past its checks and fails only at XXXX, where the module asks for TEST.
  hub.Header("hub", 1, "room").Int("CVCN", 0).Int("GAME", 1);
  for (const char* id : {"CVSV", "AMMO", "IVTY", "FPLV"}) hub.Text(id, "", 1024);
  hub.Int("XXXX", 5);
  tree.Write(SaveFile("hub_second"), hub.Bytes());
  EXPECT_EQ(DropText([] {
              Cmd_TokenizeString("loadtransition second door");
              SV_LoadTransition_f();
            }),
            "Loaded chunk ID (XXXX) does not match requested chunk ID (TEST)");
  EXPECT_EQ(ybLoadTransition, 0);
  // The drop leaves the error state set, and it has to be cleared before another command runs.
  Com_ResetErrorState();
  Run("map second", SV_Map_f);
  const std::string log = ModuleLog();
  // Searches from the end, since the log may also hold earlier level starts.
  const size_t init = log.rfind("InitLevel second");
  ASSERT_NE(init, std::string::npos) << log;
  const std::string line = log.substr(init, log.find('\n', init) - init);
  // Takes the line's last word together with the space before it.
  EXPECT_EQ(line.substr(line.rfind(' ')), " transition=0") << line;
}

TEST_F(CcmdsTest, StatusAndDumpUserDescribeTheServer) {
  svs.clients->state = CLIENT_ACTIVE;
  Y_strncpyz(svs.clients->name, "Player", sizeof(svs.clients->name));
  playerState_t* ps = SV_GentityNum(0)->client;
  ps->persistant[0] = 12;
  // The fractions show that status cuts towards zero: 10.7 prints as 10, and -3.2 as -3, where
  // rounding down would give -4.
  VectorSet(ps->origin, 10.7f, -3.2f, 64);
  const std::string out = Run("status", SV_Status_f);
  EXPECT_NE(out.find("name    : Player\n"), std::string::npos) << out;
  EXPECT_NE(out.find("score   : 12\n"), std::string::npos) << out;
  EXPECT_NE(out.find("version : Unknown 1.0.1.1 40\n"), std::string::npos) << out;
  EXPECT_NE(out.find("map     : room at ( 10 -3 64 )\n"), std::string::npos) << out;
  EXPECT_EQ(Run("dumpuser x", SV_DumpUser_f), "Usage: info\n");
  EXPECT_EQ(Run("dumpuser", SV_DumpUser_f).rfind("userinfo\n--------\n", 0), 0u);
  // The name and userinfo are still there, so the refusal comes from the state alone.
  svs.clients->state = CLIENT_FREE;
  EXPECT_EQ(Run("dumpuser", SV_DumpUser_f), "Client is not active\n");
  Cvar_Set2("sv_running", "0", qtrue);
  EXPECT_EQ(Run("status", SV_Status_f), "Server is not running.\n");
  EXPECT_EQ(Run("dumpuser", SV_DumpUser_f), "Server is not running.\n");
  // Put back because the server is in fact still running and the fixture's teardown follows.
  Cvar_Set2("sv_running", "1", qtrue);
}

}  // namespace
