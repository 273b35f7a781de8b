// Shared fixture of the server lifecycle, connection and snapshot tests: the server's and
// the core's variables registered afresh, the loopback queues empty, the real test module
// found through the CD root, a renderer table that records what the server asks of it, and
// a test-side client over the loopback queues.
#pragma once

#include <string>
#include <vector>

#include "core/com_print.h"
#include "support/loopback_client.h"
#include "test_sv_fixture.h"

// What the server asked of the renderer table.
struct RendererCalls {
  std::vector<std::string> levelLoads;  // "map reload dissolve"
  int modelInits = 0;
  std::vector<int> serverClock;  // times set on clock 0
};
inline RendererCalls rendererCalls;

class SvLevelTest : public SvTest {
 protected:
  void SetUp() override {
    SvTest::SetUp();
    com_sv_running = Cvar_Get("sv_running", "0", CVAR_ROM);
    cl_paused = Cvar_Get("cl_paused", "0", CVAR_ROM);
    sv_paused = Cvar_Get("sv_paused", "0", CVAR_ROM);
    com_speeds = nullptr;
    com_version = Cvar_Get("version", HALVEX_VERSION, CVAR_ROM | CVAR_SERVERINFO);
    Cvar_Get("timescale", "1", CVAR_CHEAT);
    Netchan_Init(0x2345);
    SV_Init();
    svs = serverPersistent_t{};
    SetCvar("fs_cdpath", GameModuleRoot().c_str());
    SetCvar("fs_game", "full");
    LoopbackClient::DrainQueues();
    com_frameTime = 5000;
    eSavedGameJustLoaded = SGJL_NOTHING;
    ybLoadTransition = 0;
    rendererCalls = RendererCalls{};
    re.RegisterMedia_LevelLoadBegin = [](const char* map, ForceReload_e reload, qboolean dissolve) {
      rendererCalls.levelLoads.push_back(std::string(map) + " " + std::to_string(reload) + " " +
                                         std::to_string(dissolve));
    };
    re.SVModelInit = [] { rendererCalls.modelInits++; };
    re.SetTime = [](int time, int clock) {
      if (clock == 0) rendererCalls.serverClock.push_back(time);
    };
  }
  void TearDown() override {
    Com_ResetErrorState();
    SV_Shutdown("test over");
    svs = serverPersistent_t{};  // in case a test left the server marked as not running
    Sys_UnloadGame();
    LoopbackClient::DrainQueues();
    SvTest::TearDown();
  }

  // Installs the level under this name and spawns it; the spawn's output is taken.
  void Spawn(const std::string& name, const LevelBuilder& level = RoomLevel()) {
    Install(name, level.Bytes());
    SV_SpawnServer(name.c_str(), RELOAD_NONE, qfalse);
    Sys_TakeCapturedOutput();
  }

  // Connects a client, sends its first move, reads the gamestate and enters the level with
  // the second move: the client is active after it.
  void Join(LoopbackClient& client) {
    client.Connect();
    LoopbackClient::DeliverToServer();
    client.Receive();
    client.SendMove(sv.time);
    LoopbackClient::DeliverToServer();
    client.Receive();
    client.SendMove(sv.time);
    LoopbackClient::DeliverToServer();
  }

  // One engine frame of the given length with the client moving first.
  void Frame(LoopbackClient& client, int msec) {
    client.SendMove(sv.time);
    LoopbackClient::DeliverToServer();
    SV_Frame(msec, 0);
    client.Receive();
  }

  static client_t* Client() { return svs.clients; }
  static playerState_t* PlayerState() { return SV_GentityNum(0)->client; }
  static std::string ModuleLog() { return GameModuleCallLog(GameModulePath("full")); }
  static std::string LastCall() { return Cvar_VariableString("g_testLastCall"); }
  // How many lines of the module's log begin with this text.
  static int CountCalls(const std::string& prefix) {
    const std::string log = ModuleLog();
    int n = 0;
    size_t pos = 0;
    while (pos < log.size()) {
      const size_t end = log.find('\n', pos);
      if (log.compare(pos, prefix.size(), prefix) == 0) n++;
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return n;
  }
  // The module's log lines after the first line beginning with the marker.
  static std::string LogAfter(const std::string& marker) {
    const std::string log = ModuleLog();
    const size_t at = log.find(marker);
    if (at == std::string::npos) return "<no " + marker + ">";
    const size_t end = log.find('\n', at);
    return end == std::string::npos ? "" : log.substr(end + 1);
  }
};
