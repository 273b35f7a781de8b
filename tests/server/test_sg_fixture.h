// Shared fixture of the savegame and operator-command tests: the real test module on a
// spawned level "room", with the snapshot frame that saving reads filled in by hand.
#pragma once

#include "test_sv_fixture.h"

class SgLevelTest : public SvTest {
 protected:
  void SetUp() override {
    SvTest::SetUp();
    sLastSaveFileLoaded[0] = 0;
    saveGameComment[0] = 0;
    gbAlreadyDoingLoad = 0;
    SetCvar("fs_cdpath", GameModuleRoot().c_str());
    SetCvar("fs_game", "full");
    com_sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
    SV_Init();
    Install("room", RoomLevel().Bytes());
    SV_SpawnServer("room", RELOAD_NONE, qfalse);
    ASSERT_EQ(sv.state, SERVER_GAME);
    LetPlayerLive();
    Sys_TakeCapturedOutput();
  }
  void TearDown() override {
    SG_Shutdown();
    SV_Shutdown("test over");
    Sys_UnloadGame();
    com_sv_running = nullptr;
    SvTest::TearDown();
  }
  // Until the client runs, the snapshot frame that saving looks at is filled here.
  static void LetPlayerLive() {
    client_t* cl = svs.clients;
    clientSnapshot_t& frame = cl->frames[cl->netchan.outgoingSequence & (PACKET_BACKUP - 1)];
    frame.ps.stats[0] = 100;
    frame.ofThisLevel = true;
  }
  static void RunFrames(int n) {
    for (int i = 0; i < n; i++) {
      ge->RunLevelFrame(sv.time);
      sv.time += 100;
    }
  }
  static std::string ModuleLog() { return GameModuleCallLog(GameModulePath("full")); }
  // Runs a console command's function on a command line and returns what it printed.
  static std::string Run(const char* line, void (*fn)()) {
    Sys_TakeCapturedOutput();
    Cmd_TokenizeString(line);
    fn();
    return Sys_TakeCapturedOutput();
  }
  std::string SaveFile(const std::string& name) { return "homeroot/base/saves/" + name + ".sav"; }
};

