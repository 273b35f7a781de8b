// The client's main road end to end, over the real loopback channel with the real server and
// both halves of the test module: the handshake to the active state, snapshots with the
// module's entities, configuration strings and commands each way, leaving, a level change,
// a drop by the server, the time-out, and the packet intake's refusals.
#include <dlfcn.h>

#include "test_cl_fixture.h"

namespace {

class ConnectTest : public ClTest {
 protected:
  // A symbol of the loaded full module.
  template <typename T>
  static T ModuleSymbol(const char* name) {
    void* h = dlopen(GameModulePath("full").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return nullptr;
    void* sym = dlsym(h, name);
    dlclose(h);
    return reinterpret_cast<T>(sym);
  }
  void PacketIntake();
  static std::string CgConfigString(int index) {
    auto fn = ModuleSymbol<const char* (*)(int)>("CgTest_ConfigString");
    return fn ? fn(index) : "<no module>";
  }
};

TEST_F(ConnectTest, TheHandshakeBringsTheClientIntoTheLevelWithTheModulesEntities) {
  SetCvar("g_testEntities", "12");
  Spawn("room");
  // The level change from disconnected sends "connect" at once.
  EXPECT_EQ(cls.state, CONN_CHALLENGING);
  EXPECT_STREQ(cls.serverName, "localhost");

  std::vector<int> states;
  for (int i = 0; i < 20 && cls.state != CONN_ACTIVE; i++) {
    EXPECT_EQ(EngineFrame(), -1) << com_errorMessage;
    if (states.empty() || states.back() != cls.state) states.push_back(cls.state);
  }
  // Connected, then (loading and primed inside one frame's gamestate) active.
  EXPECT_EQ(states, (std::vector<int>{CONN_CONNECTED, CONN_PRIMED, CONN_ACTIVE}));
  EXPECT_TRUE(cls.cgameStarted);
  EXPECT_STREQ(cl.mapName, "maps/room.bsp");
  EXPECT_TRUE(Logged("cg init 0 map=room"));
  EXPECT_EQ(cl.serverId, sv.serverId);

  // The snapshots carry the player and the bodies its cluster sees (those at x >= -8 of the
  // module's grid), copied out of the server's ring.
  for (int i = 0; i < 3; i++) EXPECT_EQ(EngineFrame(), -1);
  ASSERT_TRUE(cl.frame.valid);
  std::vector<int> numbers;
  for (int i = 0; i < cl.frame.numEntities; i++) {
    numbers.push_back(cl.parseEntities[(cl.frame.parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)].number);
  }
  EXPECT_EQ(numbers, (std::vector<int>{0, 8, 9, 10, 11}));
  EXPECT_NE(LogAfter("cg init").find("entities=5"), std::string::npos);
  // The server ran the client's moves: the player's commands arrived in order.
  EXPECT_GT(CountCalls("RunClientThink 0"), 0);
  EXPECT_EQ(Client()->state, CLIENT_ACTIVE);
}

TEST_F(ConnectTest, ConnectCarriesTheUserInfoAndIsSentAgainEveryThreeSeconds) {
  Spawn("room");
  auto takeConnect = [] {
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_Init(&msg, data, sizeof(data));
    netadr_t from;
    std::string text;
    while (NET_GetLoopPacket(NS_SERVER, &from, &msg)) {
      MSG_BeginReading(&msg);
      if (MSG_ReadLong(&msg) == -1) text = MSG_ReadStringLine(&msg);
    }
    return text;
  };
  const std::string first = takeConnect();
  EXPECT_EQ(first.rfind("connect \"", 0), 0u) << first;
  for (const char* pair : {"\\name\\Teloc", "\\protocol\\40", "\\challenge\\0", "\\yport\\"}) {
    EXPECT_NE(first.find(pair), std::string::npos) << pair << " in " << first;
  }
  // The server never answered: the next "connect" goes 3,000 ms after the last.
  const int sentAt = clc.connectTime;
  cls.realTime = sentAt + 2999;
  CL_CheckForResend();
  EXPECT_EQ(takeConnect(), "");
  cls.realTime = sentAt + 3000;
  CL_CheckForResend();
  EXPECT_NE(takeConnect(), "");
  EXPECT_EQ(clc.connectPacketCount, 2);
}

TEST_F(ConnectTest, ConfigstringChangesAndServerCommandsReachTheClientGame) {
  EnterLevel();
  SV_SetConfigstring(5, "hello there");
  SV_SendServerCommand(Client(), "print \"%s\"", "greetings");
  for (int i = 0; i < 3; i++) EXPECT_EQ(EngineFrame(), -1);
  EXPECT_STREQ(CL_ConfigString(5), "hello there");
  EXPECT_EQ(CgConfigString(5), "hello there");
  EXPECT_TRUE(Logged("cg servercmd ")) << ModuleLog();
  EXPECT_NE(ModuleLog().find(" print greetings"), std::string::npos);

  // A change of the system info is applied to the client's variables. It keeps the level's id:
  // another would have the server send the level again, which restarts the client game.
  const std::string info = "\\sv_serverid\\" + std::to_string(sv.serverId) + "\\g_fromSystemInfo\\yes";
  SV_SetConfigstring(CS_SYSTEMINFO, info.c_str());
  for (int i = 0; i < 3; i++) EXPECT_EQ(EngineFrame(), -1);
  EXPECT_EQ(cl.serverId, sv.serverId);
  EXPECT_STREQ(Cvar_VariableString("g_fromSystemInfo"), "yes");
}

TEST_F(ConnectTest, ReliableCommandsReachTheServerAndUserInfoChangesFollow) {
  EnterLevel();
  Cbuf_AddText("g_hello world\n");  // nobody registered it: forwarded while active
  EXPECT_EQ(EngineFrame(), -1);
  EXPECT_EQ(EngineFrame(), -1);
  EXPECT_TRUE(Logged("RunClientCommand 0 g_hello"));
  EXPECT_GE(clc.reliableAcknowledge, 1);

  Cvar_Set("name", "Vorn");
  EXPECT_EQ(EngineFrame(), -1);
  EXPECT_EQ(EngineFrame(), -1);
  EXPECT_STREQ(Client()->name, "Vorn");
  EXPECT_TRUE(Logged("ClientUserinfoUpdated 0"));
}

TEST_F(ConnectTest, DisconnectingTellsTheServerAndTheClientGameEnds) {
  EnterLevel();
  CL_Disconnect();
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  EXPECT_FALSE(cls.cgameStarted);
  EXPECT_TRUE(Logged("cg shutdown"));
  LoopbackClient::DeliverToServer();
  EXPECT_TRUE(Logged("DisconnectClient 0"));
}

TEST_F(ConnectTest, TheDisconnectCommandIsAnErrorThatEndsTheGame) {
  EnterLevel();
  Cbuf_AddText("disconnect\n");
  EXPECT_EQ(EngineFrame(), ERR_DISCONNECT);
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  EXPECT_STREQ(com_errorMessage, "Disconnected from server");
}

TEST_F(ConnectTest, ALevelChangeKeepsTheConnectionAndBringsANewGamestate) {
  EnterLevel();
  const int firstServerId = cl.serverId;
  Install("hall", RoomLevel().Bytes());
  SV_SpawnServer("hall", RELOAD_NONE, qfalse);
  EXPECT_EQ(cls.state, CONN_CONNECTED);  // kept, waiting for the new gamestate
  EXPECT_EQ(clc.lastPacketSentTime, -9999);
  EXPECT_FALSE(cls.rendererStarted);
  ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
  EXPECT_STREQ(cl.mapName, "maps/hall.bsp");
  EXPECT_NE(cl.serverId, firstServerId);
  EXPECT_TRUE(Logged("cg init 0 map=hall") || Logged("cg init"));
  EXPECT_NE(ModuleLog().find("map=hall"), std::string::npos);
}

// "devmap" turns cheats on for the level it starts, and the client, which applies the system
// info of the new gamestate to the variables it shares with the server, keeps them on. Short
// frames let the gamestate go out before a server frame could have sent a later system info.
TEST_F(ConnectTest, DevmapGivesCheatsWithTheClientConnected) {
  Install("hall", RoomLevel().Bytes());
  // The server adds its commands once a process; each test starts on a fresh command table.
  for (const char* name : {"map", "devmap"}) {
    Cmd_RemoveCommand(name);
    Cmd_AddCommand(name, SV_Map_f);
  }
  // Runs the line and frames until the client is active in the level it started.
  auto startAndSettle = [this](const char* line) {
    const int before = sv.serverId;
    Cbuf_AddText(line);
    bool changed = false;
    for (int i = 0; i < 200 && !(changed && cls.state == CONN_ACTIVE); i++) {
      EXPECT_EQ(EngineFrame(10), -1) << com_errorMessage;
      changed = changed || sv.serverId != before;
    }
    ASSERT_EQ(cls.state, CONN_ACTIVE) << line;
    ASSERT_EQ(cl.serverId, sv.serverId) << line << ": the client has the new gamestate";
    for (int i = 0; i < 20; i++) EngineFrame(10);
  };
  struct Case {
    const char* what;
    bool fromMenu;  // no level running, the client disconnected
  } cases[] = {{"from the main menu", true}, {"from a running level", false}};
  for (const Case& c : cases) {
    if (!c.fromMenu) startAndSettle("map room\n");
    Cvar_Set("helpUsTarsk", "0");
    if (!c.fromMenu) for (int i = 0; i < 5; i++) EngineFrame(10);
    ASSERT_EQ(cls.state, c.fromMenu ? CONN_DISCONNECTED : CONN_ACTIVE) << c.what;
    startAndSettle("devmap hall\n");
    EXPECT_STREQ(Cvar_VariableString("helpUsTarsk"), "1") << c.what;
    EXPECT_EQ(cl_connectedToCheatServer, 1) << c.what;
    EXPECT_EQ(Info_ValueForKey(sv.configstrings[CS_SYSTEMINFO], "helpUsTarsk"), std::string("1")) << c.what;
  }
}

// A save asked for as soon as the level is up finds no snapshot of it yet in the frame it reads:
// the level has not started. Once it has, the save goes through, and a dead player is told so.
TEST_F(ConnectTest, ASaveInTheFirstFramesOfALevelWaitsForItsStart) {
  auto save = [](const char* line) {
    Sys_TakeCapturedOutput();
    Cmd_TokenizeString(line);
    SV_SaveGame_f();
    return Sys_TakeCapturedOutput();
  };
  EnterLevel();
  EXPECT_EQ(save("save early"), "You can't save before the level has started.\n");
  int frames = 0;
  std::string out;
  while (frames < 40 && (out = save("save early")).find("MENUS_DONE") == std::string::npos) {
    EngineFrame();
    frames++;
  }
  EXPECT_NE(out.find("MENUS_DONE"), std::string::npos) << out;
  EXPECT_GE(frames, PACKET_BACKUP / 2) << "the frame read is the one sent a ring's length before";
  EXPECT_TRUE(tree.Exists("homeroot/base/saves/early.sav"));

  SV_GentityNum(0)->client->stats[0] = 0;
  for (int i = 0; i < PACKET_BACKUP + 2; i++) EngineFrame();
  EXPECT_EQ(save("save dead"), "\nSP_INGAME_CANT_SAVE_DEAD\n");
}

TEST_F(ConnectTest, ADropByTheServerEndsTheClientsGame) {
  EnterLevel();
  SV_DropClient(Client(), "was kicked");
  int level = -1;
  for (int i = 0; i < 5 && level == -1; i++) level = EngineFrame();
  EXPECT_EQ(level, ERR_DISCONNECT);
  EXPECT_STREQ(com_errorMessage, "Server disconnected\n");
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
}

TEST_F(ConnectTest, ASilentServerTimesOutAfterMoreThanFiveFrames) {
  EnterLevel();
  SetCvar("cl_timeout", "1");
  // The server stops: only the client's frames run.
  int frames = 0;
  while (cls.state == CONN_ACTIVE && frames < 20) {
    com_frameTime += 400;
    CatchComError([] { CL_Frame(400, 0); });
    frames++;
  }
  // 1,000 ms pass after two frames; the sixth silent frame past that ends the game.
  EXPECT_EQ(frames, 8);
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  EXPECT_NE(Sys_TakeCapturedOutput().find("\nServer connection timed out.\n"), std::string::npos);
}

// A time-out of no time or less is held to a second: the player stays in a level whose server
// answers every frame.
TEST_F(ConnectTest, ATimeOutBelowASecondIsHeldToOne) {
  EnterLevel();
  for (const char* value : {"0", "-1", "-2147483649", "-1e39", "0.001"}) {
    SCOPED_TRACE(value);
    SetCvar("cl_timeout", value);
    EXPECT_EQ(Cvar_VariableValue("cl_timeout"), 1);
    for (int i = 0; i < 10; i++) EngineFrame();
    EXPECT_EQ(cls.state, CONN_ACTIVE);
  }
  EXPECT_EQ(Sys_TakeCapturedOutput().find("timed out"), std::string::npos);
}

TEST_F(ConnectTest, APausedGameDoesNotTimeOut) {
  EnterLevel();
  SetCvar("cl_timeout", "1");
  SetCvar("cl_paused", "1");
  SetCvar("sv_paused", "1");
  for (int i = 0; i < 20; i++) {
    com_frameTime += 400;
    EXPECT_EQ(CatchComError([] { CL_Frame(400, 0); }), -1);
  }
  EXPECT_EQ(cls.state, CONN_ACTIVE);
  EXPECT_EQ(cl.timeoutCount, 0);
}

TEST_F(ConnectTest, ConnectionlessDisconnectCountsFromThePacketBeforeIt) {
  EnterLevel();
  const netadr_t server = clc.netchan.remoteAddress;
  // Straight after a packet of the channel: ignored.
  NET_OutOfBandPrint(NS_SERVER, server, "disconnect");
  Com_EventLoop();
  EXPECT_EQ(cls.state, CONN_ACTIVE);
  // After three seconds of silence it ends the game.
  cls.realTime += 3000;
  NET_OutOfBandPrint(NS_SERVER, server, "disconnect");
  Com_EventLoop();
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  EXPECT_NE(Sys_TakeCapturedOutput().find("Server disconnected for unknown reason\n"), std::string::npos);
}

TEST_F(ConnectTest, PacketIntakeRefusesWhatIsNotForIt) {
  try {
    PacketIntake();
  } catch (int level) {
    ADD_FAILURE() << "error " << level << ": " << com_errorMessage;
  }
}

void ConnectTest::PacketIntake() {
  netadr_t from{};
  NET_StringToAdr("localhost", &from);
  byte data[16] = {0xFF, 0xFF, 0xFF};
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));

  // Before a connection, sequenced packets are dropped silently.
  msg.cursize = 12;
  CL_PacketEvent(from, &msg);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");

  EnterLevel();
  const int incoming = clc.netchan.incomingSequence;
  msg.cursize = 3;  // three bytes of 0xFF are not connectionless: a runt
  CL_PacketEvent(from, &msg);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback: Runt packet\n");
  msg.cursize = 7;
  CL_PacketEvent(from, &msg);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "loopback: Runt packet\n");
  netadr_t stranger{};  // an address of no kind the loopback channel makes
  stranger.type = NA_BAD;
  msg.cursize = 12;
  Cvar_Set("developer", "1");
  CL_PacketEvent(stranger, &msg);
  EXPECT_NE(Sys_TakeCapturedOutput().find(":sequenced packet without connection\n"), std::string::npos);
  EXPECT_EQ(clc.netchan.incomingSequence, incoming);

  // "echo" is answered to its sender.
  LoopbackClient::DrainQueues();
  NET_OutOfBandPrint(NS_SERVER, from, "echo hello");
  netadr_t got{};
  byte reply[64];
  msg_t in;
  MSG_Init(&in, reply, sizeof(reply));
  ASSERT_TRUE(NET_GetLoopPacket(NS_CLIENT, &got, &in));
  CL_PacketEvent(got, &in);
  MSG_Init(&in, reply, sizeof(reply));
  ASSERT_TRUE(NET_GetLoopPacket(NS_SERVER, &got, &in));
  MSG_BeginReading(&in);
  EXPECT_EQ(MSG_ReadLong(&in), -1);
  EXPECT_STREQ(MSG_ReadStringLine(&in), "hello");

  // A second connectResponse while connected is ignored.
  NET_OutOfBandPrint(NS_SERVER, from, "connectResponse");
  Com_EventLoop();
  EXPECT_NE(Sys_TakeCapturedOutput().find("Dup connect received.  Ignored.\n"), std::string::npos);
  EXPECT_EQ(cls.state, CONN_ACTIVE);
}

TEST_F(ConnectTest, TheReliableRingHoldsSixtyFourAndForwardingFollowsItsRules) {
  EnterLevel();
  clc.reliableAcknowledge = clc.reliableSequence;
  const int first = clc.reliableSequence;
  for (int i = 0; i < MAX_RELIABLE_COMMANDS; i++) CL_AddReliableCommand(va("c%d", i));
  EXPECT_EQ(clc.reliableSequence, first + 64);
  EXPECT_EQ(DropText([] { CL_AddReliableCommand("one too many"); }), "Client command overflow");
  EXPECT_EQ(cls.state, CONN_ACTIVE);  // the test caught it before the frame loop
  clc.reliableAcknowledge = clc.reliableSequence;

  struct Case {
    const char* line;
    const char* printed;
    const char* queued;
  } cases[] = {
      {"-unbound", "", nullptr},
      {"+unbound", "Unknown command \"+unbound\"\n", nullptr},
      {"g_word", "", "g_word"},
      {"g_word with args", "", "g_word with args"},
  };
  for (const Case& c : cases) {
    const int before = clc.reliableSequence;
    Cmd_ExecuteString(c.line);
    EXPECT_EQ(Sys_TakeCapturedOutput(), c.printed) << c.line;
    if (c.queued) {
      ASSERT_EQ(clc.reliableSequence, before + 1) << c.line;
      EXPECT_STREQ(clc.reliableCommands[clc.reliableSequence & 63], c.queued);
    } else {
      EXPECT_EQ(clc.reliableSequence, before) << c.line;
    }
  }
  CL_Disconnect();
  Sys_TakeCapturedOutput();  // what stopping the film and restarting the music said
  Cmd_ExecuteString("g_word");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Unknown command \"g_word\"\n");
  Cmd_ExecuteString("configstrings");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Not connected to a server.\n");
}

// Every way a game ends while the ring is full of commands the server has not acknowledged:
// the farewell "disconnect" finds no room, yet the game ends with its message and the
// program goes on, and a server still running hears that the client left.
struct FullRingCase {
  const char* trigger;
  int level;            // of the error the frame ends with; -1 none
  const char* printed;
  bool serverHearsIt;   // the server still runs and gets the "disconnect"
};
class FullRingTest : public ConnectTest, public ::testing::WithParamInterface<FullRingCase> {};

TEST_P(FullRingTest, TheGameEndsWithItsMessageAndTheProgramGoesOn) {
  const FullRingCase& c = GetParam();
  const std::string trigger = c.trigger;
  EnterLevel();
  if (trigger == "flood") {
    std::string lines;
    for (int i = 0; i < 70; i++) lines += "cmd say flood" + std::to_string(i) + "\n";
    tree.Write("baseroot/base/flood.cfg", lines);
  } else {
    while (clc.reliableSequence - clc.reliableAcknowledge < MAX_RELIABLE_COMMANDS) {
      CL_AddReliableCommand(va("say pending%d", clc.reliableSequence));
    }
  }
  int level = -1;
  if (trigger == "flood") {
    Cbuf_AddText("exec flood.cfg\n");
    level = EngineFrame();
  } else if (trigger == "timeout") {
    SetCvar("cl_timeout", "1");
    for (int i = 0; i < 20 && cls.state == CONN_ACTIVE && level == -1; i++) level = EngineFrame(400, false);
  } else if (trigger == "kick") {
    SV_DropClient(Client(), "was kicked");
    for (int i = 0; i < 5 && level == -1; i++) level = EngineFrame();
  } else {
    Cbuf_AddText("disconnect\n");
    level = EngineFrame();
  }
  const std::string printed = Sys_TakeCapturedOutput();
  EXPECT_EQ(level, c.level) << com_errorMessage;
  EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
  EXPECT_EQ(cls.state, CONN_DISCONNECTED);
  if (c.serverHearsIt) {
    LoopbackClient::DeliverToServer();
    EXPECT_TRUE(Logged("DisconnectClient 0")) << ModuleLog();
  }
  // The program goes on: console commands run as before.
  Cmd_ExecuteString("cmd say after");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Not connected to a server.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, FullRingTest,
    ::testing::Values(FullRingCase{"flood", ERR_DROP, "ERROR: Client command overflow\n", false},
                      FullRingCase{"timeout", -1, "\nServer connection timed out.\n", true},
                      FullRingCase{"kick", ERR_DISCONNECT, "", false},
                      FullRingCase{"disconnect", ERR_DISCONNECT, "", false}),
    [](const ::testing::TestParamInfo<FullRingCase>& info) { return std::string(info.param.trigger); });

TEST_F(ConnectTest, ClientinfoShowsTheActiveStateAndShutdownRemovesTheCommands) {
  EnterLevel();
  Cmd_ExecuteString("clientinfo");
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("state: 7\n"), std::string::npos);
  EXPECT_NE(out.find("Server: localhost\n"), std::string::npos);

  CL_Shutdown();
  // Between its lines the shutdown stops the film, which restarts the level's music.
  const std::string shutdown = Sys_TakeCapturedOutput();
  EXPECT_EQ(shutdown.rfind("----- CL_Shutdown -----\n", 0), 0u) << shutdown;
  EXPECT_TRUE(shutdown.ends_with("-----------------------\n")) << shutdown;
  EXPECT_EQ(Cvar_VariableIntegerValue("cl_running"), 0);
  EXPECT_EQ(cls.state, CONN_UNINITIALISED);
  Cmd_ExecuteString("clientinfo");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Unknown command \"clientinfo\"\n");
  CL_Shutdown();  // not running: nothing printed
  EXPECT_EQ(Sys_TakeCapturedOutput(), "");
}

}  // namespace
