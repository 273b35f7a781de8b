// The client connection over the real loopback channel with the real test module: the
// connect handshake and its refusals, the gamestate after the first move, user commands in
// order with their server times, client commands reaching the module, and bad messages.
#include <filesystem>

#include "test_sv_level.h"

namespace {

// Tests start on the "room" level and drive both ends by hand: DeliverToServer makes the server
// read what the client sent, Receive takes in the answers, and SV_Frame runs the frames that send
// snapshots.
class ClientTest : public SvLevelTest {
 protected:
  void SetUp() override {
    SvLevelTest::SetUp();
    Spawn("room");
  }
  // The server times of the module's thinks after the marker line, in order.
  static std::vector<int> ThinkTimes(const std::string& log) {
    std::vector<int> times;
    size_t pos = 0;
    const std::string key = "RunClientThink 0 serverTime=";
    while ((pos = log.find(key, pos)) != std::string::npos) {
      // Stepping past the key puts pos on the digits and ends the loop in time: left on the key,
      // the next find would return the same place forever.
      pos += key.size();
      times.push_back(atoi(log.c_str() + pos));
    }
    return times;
  }
  // Commands numbered first..last, command n with server time 10 n.
  static std::vector<usercmd_t> Numbered(int first, int last) {
    // Both ends are included, so 101..103 gives times 1010, 1020 and 1030, and a think time in the
    // log divided by ten names the command that ran. A first above last gives an empty list.
    std::vector<usercmd_t> cmds;
    for (int n = first; n <= last; n++) cmds.push_back(LoopbackClient::Cmd(10 * n));
    return cmds;
  }
  void SendCommands(LoopbackClient& client, int first, int last) {
    SetCvar("g_mark", "x");
    // The move carries only the number of its newest command, so last has to match the list: with
    // last 103 and three commands they count as 101, 102 and 103. client.cmdNumber is not advanced
    // here, so the caller alone picks the numbers.
    client.SendMessage([&](msg_t* msg) {
      LoopbackClient::WriteMove(msg, client.serverCommandSequence, client.serverId, -1, last, Numbered(first, last));
    });
    LoopbackClient::DeliverToServer();
  }
};

TEST_F(ClientTest, TheHandshakeConnectsPrimesAndEntersTheLevel) {
  LoopbackClient client;
  client.Connect("\\name\\Vorn\\model\\kyle");
  LoopbackClient::DeliverToServer();
  client.Receive();
  ASSERT_EQ(client.outOfBand, std::vector<std::string>{"connectResponse"});
  client_t* cl = Client();
  EXPECT_EQ(cl->state, CLIENT_CONNECTED);
  EXPECT_STREQ(cl->name, "Vorn");
  EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "ip"), "localhost");
  EXPECT_STREQ(Info_ValueForKey(cl->userinfo, "model"), "kyle");
  // No gamestate has been sent to this client yet.
  EXPECT_EQ(cl->gamestateMessageNum, -1);
  EXPECT_EQ(cl->gentity, SV_GentityNum(0));
  EXPECT_EQ(LastCall(), "ConnectClient 0 first=1 sgjl=0");

  // While connected the client gets empty messages; its first move brings the gamestate.
  SV_Frame(50, 0);
  client.Receive();
  EXPECT_EQ(client.emptyMessages, 1);
  EXPECT_EQ(client.gamestates, 0);
  client.SendMove(sv.time);
  LoopbackClient::DeliverToServer();
  client.Receive();
  ASSERT_EQ(client.gamestates, 1);
  EXPECT_EQ(cl->state, CLIENT_PRIMED);
  EXPECT_EQ(client.gamestateSequence, 0);
  EXPECT_EQ(client.serverId, sv.serverId);
  EXPECT_STREQ(Info_ValueForKey(client.configstrings[CS_SERVERINFO].c_str(), "mapname"), "room");
  // An empty configstring is left out of the gamestate, so an entry without text here would mean
  // one was sent.
  for (const auto& [index, text] : client.configstrings) EXPECT_FALSE(text.empty()) << index;
  // The priming move only asks for the gamestate; its command does not reach the module.
  EXPECT_EQ(CountCalls("RunClientThink"), 0);

  // The first move naming this level enters it.
  client.SendMove({LoopbackClient::Cmd(4321)});
  LoopbackClient::DeliverToServer();
  EXPECT_EQ(cl->state, CLIENT_ACTIVE);
  // With no snapshot to build on, the next one has to be complete, which the deltaNum of 0 below
  // confirms.
  EXPECT_EQ(cl->deltaMessage, -1);
  // Both autosaves write the level; command 1 went with the priming move, so one copy of
  // command 2 stands in for it before command 2 itself runs.
  EXPECT_EQ(LogAfter("RunLevelFrame 1450"),
            "BeginClient 0 serverTime=4321 sgjl=0\nWriteLevelState 1\nWriteLevelState 1\n"
            "RunClientThink 0 serverTime=4321\nRunClientThink 0 serverTime=4321\n");

  SV_Frame(50, 0);
  client.Receive();
  ASSERT_EQ(client.snapshots.size(), 1u);
  EXPECT_EQ(client.snapshots[0].deltaNum, 0);
  // Entity 0 is the client's own player, and it is part of its snapshot.
  EXPECT_EQ(client.snapshots[0].Present().front(), 0);
  EXPECT_EQ(client.snapshots[0].commandNum, client.cmdNumber);
}

TEST_F(ClientTest, AGamestateTooLargeForItsMessageIsADropErrorNotACutGamestate) {
  // Eighteen strings of 1000 letters make 18,000 characters. Each is accepted on its own; only the
  // gamestate that gathers them is too large.
  for (int i = 10; i < 28; i++) SV_SetConfigstring(i, std::string(1000, 'a' + i % 26).c_str());
  LoopbackClient client;
  client.Connect();
  LoopbackClient::DeliverToServer();
  client.Receive();
  ASSERT_EQ(Client()->state, CLIENT_CONNECTED);
  client.SendMove(sv.time);
  // The gamestate is written while the first move is being read, so the drop error comes out of
  // the delivery itself and not out of a later frame.
  EXPECT_EQ(DropText([] { LoopbackClient::DeliverToServer(); }), "WARNING: GameState overflowed for Player\n");
  client.Receive();
  EXPECT_EQ(client.gamestates, 0);
}

TEST_F(ClientTest, ConnectRefusals) {
  struct Case {
    const char* name;
    const char* userinfo;
    const char* refuse;
    const char* reply;
  };
  const Case cases[] = {
      {"another protocol", "\\name\\A\\protocol\\39", "", "print\nServer uses protocol version 40.\n"},
      {"the module refuses", "\\name\\A", "not today", "print\nnot today\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCvar("g_testRefuse", c.refuse);
    LoopbackClient client;
    client.Connect(c.userinfo);
    LoopbackClient::DeliverToServer();
    client.Receive();
    EXPECT_EQ(client.outOfBand, std::vector<std::string>{c.reply});
    // A refusal must give the slot back; the next case connects through the same one.
    EXPECT_EQ(Client()->state, CLIENT_FREE);
  }
}

TEST_F(ClientTest, AReconnectWithinTheLimitIsIgnoredAndLaterResetsTheRecord) {
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  ASSERT_EQ(cl->state, CLIENT_ACTIVE);
  // Join has already caused a connect, so the end of the test compares against this count instead
  // of a fixed number.
  const int connects = CountCalls("ConnectClient");

  client.outOfBand.clear();
  client.Connect();
  LoopbackClient::DeliverToServer();
  client.Receive();
  // An early reconnect gets no answer at all, not even a refusal, and the running client is left
  // as it was.
  EXPECT_TRUE(client.outOfBand.empty());
  EXPECT_EQ(cl->state, CLIENT_ACTIVE);

  for (int i = 0; i < 61; i++) SV_Frame(50, 0);  // just over 3 seconds of level time
  client.Receive();
  client.Connect();
  LoopbackClient::DeliverToServer();
  client.Receive();
  EXPECT_EQ(client.outOfBand.back(), "connectResponse");
  EXPECT_EQ(cl->state, CLIENT_CONNECTED);
  // The numbering must start over with the record: a new connection counts from the beginning, and
  // an old high number would make its commands look as if they had run already.
  EXPECT_EQ(cl->lastCmdNum, 0);
  EXPECT_EQ(cl->reliableSequence, 0);
  EXPECT_EQ(CountCalls("ConnectClient"), connects + 1);
}

TEST_F(ClientTest, UserCommandsRunInOrderWithLostOnesMadeUp) {
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  struct Case {
    const char* name;
    int lastCmdNum;
    int first, last;
    std::vector<int> times;
    bool dropped;
  };
  // Commands numbered up to lastCmdNum are skipped. Numbers missing before the packet's first
  // command are filled with copies of that first command, five at most. With lastCmdNum 90 and
  // first 101, ten are missing, so 1010 runs five times as filler and once as itself, then 1020
  // and 1030 follow.
  const Case cases[] = {
      {"three new commands", 100, 101, 103, {1010, 1020, 1030}, false},
      {"the same packet again", 103, 101, 103, {}, false},
      {"a gap of ten: five made up from the first", 90, 101, 103, {1010, 1010, 1010, 1010, 1010, 1010, 1020, 1030}, true},
      {"an overlap runs only the new", 102, 101, 104, {1030, 1040}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Setting the number directly gives each case its own gap, whatever the case before it left
    // behind.
    cl->lastCmdNum = c.lastCmdNum;
    cl->droppedCommands = 0;
    // The module log keeps growing, so its length now marks where this case's calls begin.
    const std::string before = ModuleLog();
    SendCommands(client, c.first, c.last);
    EXPECT_EQ(ThinkTimes(ModuleLog().substr(before.size())), c.times);
    EXPECT_EQ(cl->lastCmdNum, c.last);
    // This is a flag and not a count: ten lost commands still leave it at 1.
    EXPECT_EQ(cl->droppedCommands, c.dropped ? 1 : 0);
    EXPECT_EQ(cl->lastUsercmd.serverTime, 10 * c.last);
  }

  // The snapshot after a loss carries the flag once.
  cl->droppedCommands = 1;
  SV_Frame(50, 0);
  SV_Frame(50, 0);
  client.Receive();
  ASSERT_GE(client.snapshots.size(), 2u);
  // The last two snapshots come from the two frames above. Sending the first clears
  // droppedCommands, so the second has no flag.
  EXPECT_EQ(client.snapshots[client.snapshots.size() - 2].flags, 2);
  EXPECT_EQ(client.snapshots.back().flags, 0);
}

TEST_F(ClientTest, TheFirstMoveMakesUpCommandsBeforeItsFirst) {
  struct Case {
    int first;
    int madeUp;
  };
  // The command sent while priming never ran, so counting starts from 0. First 7 means six are
  // missing and five are made up; first 3 means two; first 1 means none.
  for (const Case c : {Case{7, 5}, Case{3, 2}, Case{1, 0}}) {
    SCOPED_TRACE(c.first);
    LoopbackClient client;
    // Freeing the slot makes the next connect a new one; otherwise it would count as a reconnect
    // within the time limit and be ignored.
    Client()->state = CLIENT_FREE;
    client.Connect();
    LoopbackClient::DeliverToServer();
    client.Receive();
    client.SendMove(sv.time);
    LoopbackClient::DeliverToServer();
    client.Receive();
    ASSERT_EQ(Client()->state, CLIENT_PRIMED);
    const std::string before = ModuleLog();
    SendCommands(client, c.first, c.first + 1);
    // The copies and the first command itself share one time: for first 3 that is 30 three times,
    // and then 40 is added.
    std::vector<int> expected(static_cast<size_t>(c.madeUp + 1), 10 * c.first);
    expected.push_back(10 * (c.first + 1));
    EXPECT_EQ(ThinkTimes(ModuleLog().substr(before.size())), expected);
    EXPECT_EQ(Client()->droppedCommands, c.madeUp ? 1 : 0);
  }
}

TEST_F(ClientTest, AcknowledgesOutsideTheCommandsInFlightAreBounded) {
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  for (int i = 0; i < 3; i++) SV_SendServerCommand(cl, "print \"%i\"", i);
  struct Case {
    int ack;
    int kept;
  };
  // Three commands were sent, so 1000 is cut to 3 and negative numbers become 0. The acknowledge
  // may also move back, from 3 to 0, and the last case leaves it there so that all three commands
  // are sent again below.
  for (const Case c : {Case{2, 2}, Case{1000, 3}, Case{-1000, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.ack);
    client.SendMessage([&](msg_t* msg) {
      LoopbackClient::WriteMove(msg, c.ack, client.serverId, -1, ++client.cmdNumber, {LoopbackClient::Cmd(sv.time)});
    });
    LoopbackClient::DeliverToServer();
    EXPECT_EQ(cl->reliableAcknowledge, c.kept);
  }
  // The snapshot then carries exactly the three commands, by their own numbers.
  client.commands.clear();
  SV_Frame(50, 0);
  client.Receive();
  ASSERT_EQ(client.commands.size(), 3u);
  EXPECT_EQ(client.commands[0].sequence, 1);
  EXPECT_EQ(client.commands[2].text, "print \"2\"");
}

TEST_F(ClientTest, BadCommandCountsAreReportedAndReadingGoesOn) {
  LoopbackClient client;
  Join(client);
  for (int count : {0, 33}) {
    SCOPED_TRACE(count);
    Sys_TakeCapturedOutput();
    const int thinks = CountCalls("RunClientThink");
    // The count is refused before any command is read, and none is written here. The client
    // command therefore starts right where reading goes on, and its arrival in the module shows
    // that the reader kept its place.
    client.SendMessage([&](msg_t* msg) {
      MSG_WriteByte(msg, clc_move);
      // The second of the five numbers is the server id and names the current level.
      for (int i = 0; i < 5; i++) MSG_WriteLong(msg, i == 1 ? client.serverId : 500);
      MSG_WriteByte(msg, count);
      LoopbackClient::WriteClientCommand(msg, ++client.clientCommandSequence, "after");
    });
    LoopbackClient::DeliverToServer();
    EXPECT_NE(Sys_TakeCapturedOutput().find(count ? "cmdCount > MAX_PACKET_USERCMDS\n" : "cmdCount < 1\n"), std::string::npos);
    EXPECT_EQ(CountCalls("RunClientThink"), thinks);
    EXPECT_EQ(LastCall(), "RunClientCommand 0 after");
  }
}

TEST_F(ClientTest, ClientCommandsRunOnceInSequenceAndReachTheModule) {
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  // With 4 as the last one seen, number 7 means that 5 and 6 were lost. The loss is only reported:
  // 7 still runs and becomes the new last number.
  cl->lastClientCommand = 4;
  Sys_TakeCapturedOutput();
  client.SendMessage([](msg_t* msg) { LoopbackClient::WriteClientCommand(msg, 7, "say hello"); });
  LoopbackClient::DeliverToServer();
  EXPECT_NE(Sys_TakeCapturedOutput().find("Client Player lost 2 clientCommands\n"), std::string::npos);
  EXPECT_EQ(LastCall(), "RunClientCommand 0 say");
  EXPECT_EQ(cl->lastClientCommand, 7);
  client.SendMessage([](msg_t* msg) {
    LoopbackClient::WriteClientCommand(msg, 7, "say again");  // ran already
    LoopbackClient::WriteClientCommand(msg, 6, "say old");
  });
  LoopbackClient::DeliverToServer();
  EXPECT_EQ(CountCalls("RunClientCommand"), 1);

  // The engine handles userinfo itself, so the module sees an update and no RunClientCommand. The
  // new string replaces the old one whole, and without a name key the name becomes empty.
  client.SendMessage([](msg_t* msg) { LoopbackClient::WriteClientCommand(msg, 8, "userinfo \"\\model\\x\""); });
  LoopbackClient::DeliverToServer();
  EXPECT_STREQ(cl->name, "");
  EXPECT_STREQ(cl->userinfo, "\\model\\x");
  EXPECT_EQ(LastCall(), "ClientUserinfoUpdated 0");

  client.SendMessage([](msg_t* msg) {
    LoopbackClient::WriteClientCommand(msg, 9, "disconnect");
    LoopbackClient::WriteClientCommand(msg, 10, "say never");  // reading stops at the drop
  });
  LoopbackClient::DeliverToServer();
  EXPECT_EQ(cl->state, CLIENT_ZOMBIE);
  EXPECT_EQ(LastCall(), "DisconnectClient 0");
  // The disconnect itself is counted, but command 10 behind it in the same message is not.
  EXPECT_EQ(cl->lastClientCommand, 9);
  // The reliable commands sit in a ring of 64, so the mask turns a sequence number into its slot.
  // The literal is split because the d of disconnect is a hex digit and would otherwise be read as
  // part of the escape.
  EXPECT_EQ(std::string(cl->reliableCommands[cl->reliableSequence & 63]), "\x05" "disconnect");

  // A zombie's packets are taken by the channel and ignored.
  const int lastPacket = cl->lastPacketTime;
  // The frame moves time on, so a packet time updated by the zombie's message would differ from
  // the saved one.
  SV_Frame(50, 0);
  client.SendMessage([](msg_t* msg) { LoopbackClient::WriteClientCommand(msg, 11, "say zombie"); });
  LoopbackClient::DeliverToServer();
  EXPECT_EQ(cl->lastPacketTime, lastPacket);
  EXPECT_EQ(CountCalls("RunClientCommand"), 1);
}

TEST_F(ClientTest, MalformedMessagesDropTheClient) {
  struct Case {
    const char* name;
    std::function<void(msg_t*)> write;
  };
  // Each name is also the text looked for in the output after the drop.
  const Case cases[] = {
      {"had an unknown command char", [](msg_t* msg) { MSG_WriteByte(msg, 9); }},
      {"had a badread", [](msg_t* msg) {
         MSG_WriteByte(msg, clc_move);
         for (int i = 0; i < 5; i++) MSG_WriteLong(msg, 0);
         // A count of 30 passes the range check, so the failure comes from reading commands past
         // the end of the message.
         MSG_WriteByte(msg, 30);  // no commands follow
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackClient client;
    // The case before leaves a zombie in the slot, so it is freed for the next join.
    Client()->state = CLIENT_FREE;
    Join(client);
    ASSERT_EQ(Client()->state, CLIENT_ACTIVE);
    Developer(true);
    Sys_TakeCapturedOutput();
    client.SendMessage(c.write);
    LoopbackClient::DeliverToServer();
    EXPECT_EQ(Client()->state, CLIENT_ZOMBIE);
    EXPECT_NE(Sys_TakeCapturedOutput().find(c.name), std::string::npos);
    Developer(false);
  }
}

TEST_F(ClientTest, PacketsFromAnotherChannelAreToldToDisconnect) {
  LoopbackClient client;
  Join(client);
  client.Receive();
  LoopbackClient stranger(0x1111);
  // The packet comes from the same loopback address as the real client, so only the port in its
  // header tells the two apart.
  netadr_t loop{};
  loop.type = NA_LOOPBACK;
  Netchan_Setup(NS_CLIENT, &stranger.chan, loop, 0x1111);
  stranger.connected = true;
  // The channel writes the engine's yport: this header is written by hand.
  byte data[64];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  MSG_WriteLong(&msg, 1);
  MSG_WriteLong(&msg, 0);
  // Flipping the lowest bit gives a port that differs from the client's, whatever that is.
  MSG_WriteShort(&msg, client.yport ^ 1);
  MSG_WriteByte(&msg, clc_nop);
  NET_SendPacket(NS_CLIENT, msg.cursize, msg.data, loop);
  LoopbackClient::DeliverToServer();
  client.Receive();
  // Both ends share the loopback, so the real client receives the reply meant for the stranger,
  // while its own connection stays active.
  EXPECT_EQ(client.outOfBand.back(), "disconnect");
  EXPECT_EQ(Client()->state, CLIENT_ACTIVE);
}

TEST_F(ClientTest, EnteringTheLevelSavesAutomaticallyByMapName) {
  struct Case {
    const char* map;
    std::vector<std::string> saves;
  };
  // An ordinary map writes both files, a name starting with an underscore writes neither, and the
  // DREVANT map writes only the general one.
  const Case cases[] = {
      {"room", {"auto.sav", "auto_room.sav"}},
      {"_intro", {}},
      {"DREVANTcave", {"auto.sav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    // Saves from the case before would otherwise be found again and counted for this map.
    std::filesystem::remove_all(tree.Path("homeroot/base/saves"));
    com_frameTime += 1000;
    Spawn(c.map);
    Client()->state = CLIENT_FREE;
    LoopbackClient client;
    Join(client);
    ASSERT_EQ(Client()->state, CLIENT_ACTIVE);
    std::vector<std::string> found;
    // The names are tried in the order the cases list them, because the two vectors are compared
    // element by element.
    for (const std::string& name : {std::string("auto.sav"), std::string("auto_") + c.map + ".sav"})
      if (tree.Exists("homeroot/base/saves/" + name)) found.push_back(name);
    EXPECT_EQ(found, c.saves);
  }
}

}  // namespace
