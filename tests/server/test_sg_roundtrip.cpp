// A level saved and loaded again through the spawn with the real test module: the level's
// time, strings, portals and saved variables come back, and the module reads its own chunk.
#include <fstream>
#include <sstream>

#include "support/savegame_builder.h"
#include "test_sg_fixture.h"

namespace {

TEST_F(SgLevelTest, AnOrdinarySaveRestoresTheLevel) {
  Cvar_Get("g_keep", "saved value", CVAR_SAVEGAME);
  SV_SetConfigstring(40, "saved string");
  CM_AdjustAreaPortalState(0, 1, 1);
  RunFrames(3);
  const int savedTime = sv.time;
  ASSERT_EQ(SG_WriteSavegame("slot", 0), 1);
  const std::string writeLog = ModuleLog();
  const size_t at = writeLog.rfind("WriteLevelState 0");
  ASSERT_NE(at, std::string::npos) << writeLog;

  Cvar_Set("g_keep", "changed");
  SV_SetConfigstring(40, "");
  SV_SetConfigstring(41, "added later");
  CM_AdjustAreaPortalState(0, 1, 0);
  RunFrames(5);
  ASSERT_FALSE(CM_AreasConnected(0, 1));

  ASSERT_EQ(SG_ReadSavegame("slot"), 1);
  EXPECT_EQ(sv.state, SERVER_GAME);
  EXPECT_EQ(sv.time, savedTime);
  EXPECT_STREQ(Cvar_VariableString("g_keep"), "saved value");
  EXPECT_STREQ(sv.configstrings[40], "saved string");
  EXPECT_STREQ(sv.configstrings[41], "");
  EXPECT_TRUE(CM_AreasConnected(0, 1));
  EXPECT_EQ(eSavedGameJustLoaded, SGJL_FULL);
  EXPECT_EQ(fhSaveGame, 0);
  EXPECT_STREQ(sLastSaveFileLoaded, "slot");
  // The module's chunk holds its frame count at the save: the spawn's frames and the three
  // run before it.
  const std::string log = ModuleLog();
  EXPECT_NE(log.find("InitLevel room"), std::string::npos);
  EXPECT_NE(log.find("sgjl=1"), std::string::npos) << log;
  EXPECT_NE(log.find("ReadLevelState 0 0 value="), std::string::npos) << log;
}

// The latest level time and residual a save can hold come back, and the next frame restarts
// the server before the time runs on towards the int's end.
TEST_F(SgLevelTest, TheLatestSavableLevelTimeComesBack) {
  sv.time = SV_MAX_LEVEL_TIME;
  sv.timeResidual = 999;
  ASSERT_EQ(SG_WriteSavegame("late", 0), 1);
  sv.time = 5000;
  sv.timeResidual = 0;
  ASSERT_EQ(SG_ReadSavegame("late"), 1) << Sys_TakeCapturedOutput();
  EXPECT_EQ(sv.time, SV_MAX_LEVEL_TIME);
  EXPECT_EQ(sv.timeResidual, 999);
  Sys_TakeCapturedOutput();
  SV_Frame(50, 0);
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("You win."), std::string::npos) << out;
  EXPECT_NE(sv.state, SERVER_GAME);
}

TEST_F(SgLevelTest, TheModulesChunkComesBackAsItWasWritten) {
  RunFrames(2);
  ASSERT_EQ(SG_WriteSavegame("a", 0), 1);
  RunFrames(7);
  ASSERT_EQ(SG_WriteSavegame("b", 0), 1);
  ASSERT_EQ(SG_ReadSavegame("a"), 1);
  const std::string afterA = Cvar_VariableString("g_testLastCall");
  LetPlayerLive();
  ASSERT_EQ(SG_ReadSavegame("b"), 1);
  const std::string afterB = Cvar_VariableString("g_testLastCall");
  // The frame counts differ by the seven frames run between the saves.
  const int a = atoi(afterA.substr(afterA.find("value=") + 6).c_str());
  const int b = atoi(afterB.substr(afterB.find("value=") + 6).c_str());
  EXPECT_EQ(afterA.rfind("ReadLevelState 0 0", 0), 0u) << afterA;
  EXPECT_EQ(b - a, 7) << afterA << " / " << afterB;
}

TEST_F(SgLevelTest, AnAutomaticSaveStartsTheLevelAfreshWithTheCarriedState) {
  playerState_t* ps = SV_GentityNum(0)->client;
  ps->stats[0] = 80;
  ps->stats[1] = 1;
  ps->stats[3] = 3;
  ps->weapon = 4;
  ps->viewangles[1] = 90;
  for (int i = 0; i < 10; i++) ps->ammo[i] = 10 + i;
  ps->inventory[6] = 7;
  ps->inventory[7] = 99;  // beyond the seven carried
  ps->forcePowerLevel[15] = 2;
  ASSERT_EQ(SG_WriteSavegame("auto", 1), 1);
  for (const char* v : {"playersave", "playerammo", "playerinv", "playerfplvl"}) SetCvar(v, "");
  ASSERT_EQ(SG_ReadSavegame("auto"), 1);
  EXPECT_STREQ(Cvar_VariableString("playersave"),
               "80 3 0 1 4 0 0 0.000000 90.000000 0.000000 0 0 0 0 0  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"
               "  0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0");
  EXPECT_STREQ(Cvar_VariableString("playerammo"), " 10 11 12 13 14 15 16 17 18 19");
  EXPECT_STREQ(Cvar_VariableString("playerinv"), " 0 0 0 0 0 0 7");
  EXPECT_STREQ(Cvar_VariableString("playerfplvl"), " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 2");
  EXPECT_EQ(eSavedGameJustLoaded, SGJL_AUTO);
  EXPECT_EQ(std::string(Cvar_VariableString("g_testLastCall")).rfind("ReadLevelState 1 0 value=", 0), 0u);
  EXPECT_NE(ModuleLog().find("sgjl=2"), std::string::npos);
}

// A crafted save that names the file system's roots and game folder, a command variable and
// protected variables: the level loads with the engine's own module, nothing of an
// attacker's folder is even tried, and only what saves may carry is set.
TEST_F(SgLevelTest, ASaveChoosesNoCodePathsOrCommands) {
  std::ifstream module(GameModulePath("full"), std::ios::binary);
  std::stringstream moduleBytes;
  moduleBytes << module.rdbuf();
  tree.Write("attacker/evil/vdgameppc.so", moduleBytes.str());
  const std::string attacker = tree.Path("attacker");
  Cvar_Get("g_keep", "before", CVAR_SAVEGAME);
  Cvar_Get("g_fixed", "fixed", CVAR_SAVEGAME | CVAR_ROM);
  Cvar_Get("g_setting", "mine", CVAR_ARCHIVE);
  const std::string cdBefore = Cvar_VariableString("fs_cdpath");
  const std::string nextmapBefore = Cvar_VariableString("nextmap");

  const std::pair<const char*, std::string> variables[] = {
      {"fs_cdpath", attacker}, {"fs_game", "evil"},       {"FS_BASEPATH", attacker},
      {"fs_homepath", attacker}, {"nextmap", "quit"},     {"g_setting", "theirs"},
      {"g_fixed", "changed"},  {"g_keep", "after"},       {"g_new", "made by the save"},
  };
  SavegameBuilder b;
  b.Header("crafted", 1, "room").Int("CVCN", static_cast<int>(std::size(variables)));
  for (const auto& [name, value] : variables) b.Text("CVAR", name).Text("VALU", value);
  b.Int("GAME", 1);
  for (const char* id : {"CVSV", "AMMO", "IVTY", "FPLV"}) b.Text(id, "", 1024);
  b.Int("TEST", 5);
  tree.Write(SaveFile("crafted"), b.Bytes());

  Sys_TakeCapturedOutput();
  ASSERT_EQ(SG_ReadSavegame("crafted"), 1);
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_EQ(out.find(attacker), std::string::npos) << out;
  EXPECT_NE(out.find("Sys_GetGameAPI(" + GameModulePath("full") + "): succeeded"), std::string::npos) << out;
  EXPECT_EQ(sv.state, SERVER_GAME);
  EXPECT_EQ(Cvar_VariableString("fs_cdpath"), cdBefore);
  EXPECT_STREQ(Cvar_VariableString("fs_game"), "full");
  EXPECT_EQ(Cvar_VariableString("nextmap"), nextmapBefore);
  EXPECT_STREQ(Cvar_VariableString("g_setting"), "mine");
  EXPECT_STREQ(Cvar_VariableString("g_fixed"), "fixed");
  EXPECT_STREQ(Cvar_VariableString("g_keep"), "after");
  EXPECT_STREQ(Cvar_VariableString("g_new"), "made by the save");
  EXPECT_NE(out.find("WARNING: savegame may not set \"fs_cdpath\", ignored\n"), std::string::npos) << out;
}

// A damaged save is refused before anything of it is applied, with a message and no error:
// the running level goes on.
TEST_F(SgLevelTest, ACorruptSaveLeavesTheRunningLevel) {
  RunFrames(2);
  ASSERT_EQ(SG_WriteSavegame("slot", 0), 1);
  std::string file = tree.Read("homeroot/base/saves/slot.sav");
  ASSERT_FALSE(file.empty());
  file[file.size() - 2] ^= 0x40;  // in the module's chunk, past every engine chunk
  tree.Write("homeroot/base/saves/slot.sav", file);
  RunFrames(1);
  const int serverId = sv.serverId;
  const int time = sv.time;
  int result = -1;
  Sys_TakeCapturedOutput();
  EXPECT_EQ(CatchComError([&] { result = SG_ReadSavegame("slot"); }), -1) << com_errorMessage;
  EXPECT_EQ(result, 0);
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("Failed checksum check for chunk\nMENUS_FAILED_TO_OPEN_SAVEGAME slot\n"), std::string::npos) << out;
  EXPECT_EQ(sv.serverId, serverId);
  EXPECT_EQ(sv.time, time);
  EXPECT_EQ(sv.state, SERVER_GAME);
  EXPECT_EQ(fhSaveGame, 0);
}

}  // namespace
