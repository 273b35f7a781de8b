// The server's lifecycle: the level spawn with the real loader and test module, frame
// pacing, configuration strings, the reliable-command ring, time-outs, connectionless
// requests and shutdown with memory back where it was.
#include "core/com_misc.h"
#include "shared/q_miniheap.h"
#include "support/expect_fatal.h"
#include "test_sv_level.h"

namespace {

using SpawnTest = SvLevelTest;

// The spawn runs against the real loader and the test module, and each kind of result is then read
// back: console text, module calls, server fields, variables, renderer calls and configuration
// strings.
TEST_F(SpawnTest, SpawnStartsTheLevelInTheModuleInOrder) {
  const std::string bytes = RoomLevel().Bytes();
  Install("room", bytes);
  // A paused client would hold the new level still, so the variable is raised here to show below
  // that the spawn itself puts it back to 0.
  Cvar_Set("cl_paused", "1");
  SetCvar("spawntarget", "door2");
  Sys_TakeCapturedOutput();
  SV_SpawnServer("room", RELOAD_ALL, qtrue);
  const std::string out = Sys_TakeCapturedOutput();

  EXPECT_NE(out.find("------ Server Initialization ------\n" HALVEX_VERSION "\nServer: room\n"), std::string::npos) << out;
  EXPECT_NE(out.find("-----------------------------------\n"), std::string::npos);
  // The checksum is worked out here from the same bytes that were installed, so the module's
  // argument and sv_mapChecksum are both held against the file's contents.
  const int checksum = LongSwap(Com_BlockChecksum(bytes.data(), static_cast<int>(bytes.size())));
  // The whole log is compared, so an extra, missing or reordered module call fails. Level time
  // starts at 1000 and each start-up frame adds 100: frames 1000, 1100 and 1200 run before
  // LevelLoadedHook and frame 1300 after it, which leaves sv.time at 1000 + 4 * 100 = 1400.
  EXPECT_EQ(ModuleLog(), "GetGameAPI\ndllEntry\nInitLevel room target=door2 checksum=" + std::to_string(checksum) +
                             " entities=" + std::to_string(strlen(CM_EntityString())) +
                             " time=1000 sgjl=0 transition=0\n"
                             "RunLevelFrame 1000\nRunLevelFrame 1100\nRunLevelFrame 1200\n"
                             "LevelLoadedHook room " + std::to_string(checksum) + "\nRunLevelFrame 1300\n");
  EXPECT_EQ(sv.time, 1400);
  EXPECT_EQ(sv.state, SERVER_GAME);
  // The id follows com_frameTime at the moment of the spawn; the second-spawn test below sets 6000
  // and gets 6000.
  EXPECT_EQ(sv.serverId, 5000);
  EXPECT_EQ(sv.subBSPIndex, -1);
  EXPECT_STREQ(Cvar_VariableString("mapname"), "room");
  EXPECT_STREQ(Cvar_VariableString("sv_mapChecksum"), std::to_string(checksum).c_str());
  EXPECT_STREQ(Cvar_VariableString("sv_serverid"), "5000");
  EXPECT_STREQ(Cvar_VariableString("nextmap"), "map room");
  EXPECT_STREQ(Cvar_VariableString("sv_running"), "1");
  EXPECT_STREQ(Cvar_VariableString("cl_paused"), "0");

  // The renderer heard of the level before anything else, and the clock followed each frame.
  EXPECT_EQ(rendererCalls.levelLoads, std::vector<std::string>{"room 3 1"});
  EXPECT_EQ(rendererCalls.modelInits, 1);
  // The clock is given once before the first frame and once after each of the four frames, hence
  // five values.
  EXPECT_EQ(rendererCalls.serverClock, (std::vector<int>{1000, 1100, 1200, 1300, 1400}));

  char cs[MAX_INFO_STRING];
  SV_GetConfigstring(CS_SERVERINFO, cs, sizeof(cs));
  EXPECT_STREQ(Info_ValueForKey(cs, "mapname"), "room");
  EXPECT_STREQ(Info_ValueForKey(cs, "protocol"), "40");
  SV_GetConfigstring(CS_SYSTEMINFO, cs, sizeof(cs));
  EXPECT_STREQ(Info_ValueForKey(cs, "sv_serverid"), "5000");
  // Both flags must be down once the two info strings are written, so that only a later change of
  // a variable counts as news.
  EXPECT_EQ(cvar_modifiedFlags & (CVAR_SERVERINFO | CVAR_SYSTEMINFO), 0);
  // The two info strings read above have the indexes below 2. The rest must be empty strings
  // rather than null, since a running level's strings are read without a null check here.
  for (int i = 2; i < MAX_CONFIGSTRINGS; i++) ASSERT_STREQ(sv.configstrings[i], "") << i;

  ASSERT_NE(svs.clients, nullptr);
  EXPECT_EQ(svs.clients->state, CLIENT_FREE);
  int ringSize = 0;
  EXPECT_EQ(SV_SnapshotEntityRing(&ringSize), svs.snapshotEntities);
  EXPECT_EQ(ringSize, 512);
  ASSERT_NE(T2VertSpaceServer, nullptr);
  EXPECT_EQ(T2VertSpaceServer->Used(), 0);
}

// A request succeeds only when it is smaller than the room left, so the last byte is never handed
// out. After 60 of 100 bytes, 40 are left: 40 is refused, 39 is given at offset 60, and Used stops
// at 99.
TEST(MiniHeap, GivesOnlyLessThanTheRoomLeft) {
  char block[100];
  CMiniHeap heap(block, 100);
  EXPECT_EQ(heap.MiniHeapAlloc(60), block);
  EXPECT_EQ(heap.MiniHeapAlloc(40), nullptr);  // exactly the room left
  // A negative size is below any room left, so the size comparison alone would let it through and
  // move the mark backwards.
  EXPECT_EQ(heap.MiniHeapAlloc(-1), nullptr);
  EXPECT_EQ(heap.MiniHeapAlloc(39), block + 60);
  EXPECT_EQ(heap.Used(), 99);
  heap.ResetHeap();
  EXPECT_EQ(heap.MiniHeapAlloc(99), block);
  CMiniHeap none(nullptr, 100);  // the block could not be had
  EXPECT_EQ(none.MiniHeapAlloc(1), nullptr);
  // Size reports what the constructor was told, even when there is no block behind it and nothing
  // can be given.
  EXPECT_EQ(none.Size(), 100);
}

// The pointer must stay the same across a second SV_Init and across a spawn, because other code
// may hold it; a spawn only rewinds the heap.
TEST_F(SpawnTest, TheServersScratchHeapIsMadeOnceAndResetByEverySpawn) {
  CMiniHeap* heap = T2VertSpaceServer;
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(heap->Size(), 256 * 1024);
  SV_Init();
  EXPECT_EQ(T2VertSpaceServer, heap);
  // Something has to be taken first, or Used would be 0 whether or not the spawn resets the heap.
  ASSERT_NE(heap->MiniHeapAlloc(1000), nullptr);
  Spawn("room");
  EXPECT_EQ(heap->Used(), 0);
}

TEST_F(SpawnTest, ASecondSpawnKeepsTheClientAndReconnectsItThroughTheModule) {
  Spawn("room");
  LoopbackClient client;
  Join(client);
  Frame(client, 50);
  ASSERT_EQ(Client()->state, CLIENT_ACTIVE);
  // The address is kept to show that the second spawn reuses the same client record instead of
  // allocating a new one.
  client_t* record = Client();

  // A different frame time gives the second level a different id, which is how a move meant for
  // the old level is told apart.
  com_frameTime = 6000;
  Spawn("room");
  EXPECT_EQ(Client(), record);
  EXPECT_EQ(Client()->state, CLIENT_CONNECTED);
  EXPECT_EQ(Client()->gentity, nullptr);
  EXPECT_EQ(sv.serverId, 6000);
  EXPECT_NE(ModuleLog().find("LevelLoadedHook room"), std::string::npos);
  // The carried-over client is connected between the loaded hook and the last start-up frame, with
  // first=0 because it is not new to the server.
  EXPECT_EQ(LogAfter("LevelLoadedHook"), "ConnectClient 0 first=0 sgjl=0\nRunLevelFrame 1300\n");

  // The client still names the old level: its next move brings the new gamestate.
  const int before = client.gamestates;
  // The move is queued, handed to the server, and the answer read back, in that order. It still
  // carries id 5000 while the server has 6000, so the server answers with a gamestate and the
  // client goes from connected to primed.
  client.SendMove(sv.time);
  LoopbackClient::DeliverToServer();
  client.Receive();
  EXPECT_EQ(client.gamestates, before + 1);
  EXPECT_EQ(client.serverId, 6000);
  EXPECT_EQ(Client()->state, CLIENT_PRIMED);

  // A refusal on the next spawn drops the client with the module's text.
  SetCvar("g_testRefuse", "no room for you");
  com_frameTime = 7000;
  Spawn("room");
  // The dropped client becomes a zombie, not free: its record stays taken until the zombie time
  // has passed.
  EXPECT_EQ(Client()->state, CLIENT_ZOMBIE);
  // The refusal shows as a DisconnectClient straight after the ConnectClient, and the last
  // start-up frame still runs, so a refused client does not stop the level.
  EXPECT_EQ(LogAfter("LevelLoadedHook"), "ConnectClient 0 first=0 sgjl=0\nDisconnectClient 0\nRunLevelFrame 1300\n");
}

// The spawn is broken off in the middle by the drop error, so SV_Shutdown has to release the
// client and snapshot arrays of a level that never ran.
TEST_F(SpawnTest, AMissingLevelIsADropErrorAndShutdownCleansUp) {
  EXPECT_EQ(DropText([] { SV_SpawnServer("nowhere", RELOAD_NONE, qfalse); }),
            "Couldn't load maps/nowhere.bsp");
  Com_ResetErrorState();
  SV_Shutdown("error");
  EXPECT_STREQ(Cvar_VariableString("sv_running"), "0");
  EXPECT_EQ(svs.clients, nullptr);
  EXPECT_EQ(svs.snapshotEntities, nullptr);
}

using SpawnDeathTest = SpawnTest;

// The suite name ends in DeathTest, which makes googletest run it ahead of the ordinary suites.
TEST_F(SpawnDeathTest, ASecondPersistentStartUpIsFatal) {
  Install("room", RoomLevel().Bytes());
  // Both steps sit in one lambda so that the changed svs.initialized and the spawn happen together
  // inside the statement the fatal check runs.
  const auto spawnAgain = [] {
    svs.initialized = 1;  // as if a level had started without marking the server running
    SV_SpawnServer("room", RELOAD_NONE, qfalse);
  };
  EXPECT_FATAL(spawnAgain(), "SV_Startup: svs.initialized");
}

// A frame adds its milliseconds to a remainder, and one game frame runs for every whole step of
// 1000 / sv_fps milliseconds in it. What is left waits for the next call.
TEST_F(SpawnTest, FramesAdvanceLevelTimeInFixedSteps) {
  // The frames are fed in order; gameFrames and timeGained are totals over all of them, and
  // fpsAfter is the variable's text once they have run.
  struct Case {
    const char* name;
    const char* fps;
    bool newClock;
    std::vector<std::pair<int, float>> frames;  // msec, fraction
    int gameFrames;
    int timeGained;
    const char* fpsAfter;
  };
  // At 20 fps a step is 50 ms. 30 + 30 = 60 gives one step and leaves 10. 1500 is cut to 1000,
  // which is 20 steps. With the new clock, 49 + 0.6 + 0.6 = 50.2 reaches one step; without it the
  // sum stays at 49 and none runs. At 5000 fps the integer division 1000 / 5000 is 0, so the step
  // is held at 1 ms and 3 ms run three frames.
  const Case cases[] = {
      {"30 ms then 30 ms at 20 fps", "20", false, {{30, 0}, {30, 0}}, 1, 50, "20"},
      {"a long frame is cut to one second", "20", false, {{1500, 0}}, 20, 1000, "20"},
      {"0 fps is reset to 10", "0", false, {{100, 0}}, 1, 100, "10"},
      {"fractions are ignored without the new clock", "20", false, {{49, 0.6f}, {0, 0.6f}}, 0, 0, "20"},
      {"fractions count with the new clock", "20", true, {{49, 0.6f}, {0, 0.6f}}, 1, 50, "20"},
      {"a rate above 1000 still uses up time", "5000", false, {{3, 0}}, 3, 3, "5000"},
  };
  Spawn("room");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetCvar("sv_fps", c.fps);
    if (c.newClock) {
      // Cvar_Get creates the variable if it is not there but leaves an existing value alone, so
      // the value is set separately.
      Cvar_Get("cl_newClock", "1", 0);
      SetCvar("cl_newClock", "1");
    } else if (Cvar_FindVar("cl_newClock")) {
      // Only needed once an earlier case has created the variable: the last case follows one that
      // switched the new clock on.
      SetCvar("cl_newClock", "0");
    }
    // The remainder has to go between cases. The first case alone leaves 10 ms, which would shift
    // the frame count of those after it.
    sv.timeResidual = 0;
    sv.timeResidualFraction = 0;
    const int frames = CountCalls("RunLevelFrame");
    const int time = sv.time;
    for (const auto& [msec, fraction] : c.frames) SV_Frame(msec, fraction);
    EXPECT_EQ(CountCalls("RunLevelFrame") - frames, c.gameFrames);
    EXPECT_EQ(sv.time - time, c.timeGained);
    EXPECT_STREQ(Cvar_VariableString("sv_fps"), c.fpsAfter);
  }
}

TEST_F(SpawnTest, PauseKillAndNotRunning) {
  Spawn("room");
  LoopbackClient client;
  Join(client);
  client.Receive();
  const size_t snapshots = client.snapshots.size();

  Cvar_Set("cl_paused", "1");
  const int time = sv.time;
  // At 50 ms a step these 500 ms would be ten game frames; while paused they move no time and send
  // no snapshot. The frame also copies the pause into sv_paused.
  SV_Frame(500, 0);
  client.Receive();
  EXPECT_EQ(sv.time, time);
  EXPECT_EQ(client.snapshots.size(), snapshots);
  EXPECT_STREQ(Cvar_VariableString("sv_paused"), "1");

  Cvar_Set("cl_paused", "0");
  // Time moves by exactly 50, so the 500 ms passed during the pause were not saved up; otherwise
  // eleven steps would run here.
  SV_Frame(50, 0);
  client.Receive();
  EXPECT_EQ(sv.time, time + 50);
  EXPECT_EQ(client.snapshots.size(), snapshots + 1);
  EXPECT_STREQ(Cvar_VariableString("sv_paused"), "0");

  // The request is only a variable until the next frame, which resets it to 0 and then takes the
  // server down.
  SetCvar("sv_killserver", "1");
  SV_Frame(50, 0);
  EXPECT_STREQ(Cvar_VariableString("sv_killserver"), "0");
  EXPECT_STREQ(Cvar_VariableString("sv_running"), "0");
  EXPECT_EQ(LastCall(), "ShutdownLevel 0");
  SV_Frame(50, 0);  // nothing runs
  // The shutdown cleared the level's state, and a frame without a running server leaves that clock
  // at 0.
  EXPECT_EQ(sv.time, 0);
}

// The main menu asks for the server's end when it opens; a level started after that asking and
// before the next frame (as "+wait 2 +map demo" on the command line does) keeps running.
TEST_F(SpawnTest, AKillAskedForBeforeASpawnIsNotTheNewLevels) {
  SetCvar("sv_killserver", "1");
  Spawn("room");
  // A standing kill request acts in a frame, so this frame shows that the spawn dropped the old
  // one.
  SV_Frame(50, 0);
  EXPECT_STREQ(Cvar_VariableString("sv_running"), "1");
  EXPECT_EQ(sv.state, SERVER_GAME);
}

TEST_F(SpawnTest, TimeWrapShutsTheServerDown) {
  Spawn("room");
  // This is close to the top of a signed 32-bit clock: 0x7FFFFFFF is 268435454 ms further on,
  // about three days. The frame ends the level while there is still room, before the time can
  // overflow.
  sv.time = 0x70000001;
  Sys_TakeCapturedOutput();
  SV_Frame(50, 0);
  EXPECT_NE(Sys_TakeCapturedOutput().find("You win.  if you can play this long and not die, you deserve to win.\n"),
            std::string::npos);
  EXPECT_STREQ(Cvar_VariableString("sv_running"), "0");
}

// Two routes are covered: changing a variable that already belongs to the system info, and
// creating a new one with the server info flag.
TEST_F(SpawnTest, InfoVariableChangesReachTheirConfigstringsOnTheNextGameFrame) {
  Spawn("room");
  SetCvar("helpUsTarsk", "1");
  Cvar_Get("g_serverThing", "abc", CVAR_SERVERINFO);
  char cs[MAX_INFO_STRING];
  SV_GetConfigstring(CS_SYSTEMINFO, cs, sizeof(cs));
  // The set alone changes nothing here: the string is rebuilt by the frame, so several changes
  // between two frames cost one update.
  EXPECT_STREQ(Info_ValueForKey(cs, "helpUsTarsk"), "0");
  SV_Frame(50, 0);
  SV_GetConfigstring(CS_SYSTEMINFO, cs, sizeof(cs));
  EXPECT_STREQ(Info_ValueForKey(cs, "helpUsTarsk"), "1");
  SV_GetConfigstring(CS_SERVERINFO, cs, sizeof(cs));
  EXPECT_STREQ(Info_ValueForKey(cs, "g_serverThing"), "abc");
}

// The client's state is written by hand, with no joined client behind it, so only the queueing
// rule is tested. A connected client gets no command, while the string itself is stored in all
// three states.
TEST_F(SpawnTest, ConfigstringsAreComparedStoredAndSentOnlyToAPrimedOrActiveClient) {
  Spawn("room");
  client_t* cl = Client();
  struct Case {
    clientState_t state;
    bool queued;
  };
  for (const Case c : {Case{CLIENT_CONNECTED, false}, Case{CLIENT_PRIMED, true}, Case{CLIENT_ACTIVE, true}}) {
    SCOPED_TRACE(c.state);
    cl->state = c.state;
    const int seq = cl->reliableSequence;
    const std::string value = "value" + std::to_string(c.state);
    SV_SetConfigstring(5, value.c_str());
    SV_SetConfigstring(5, value.c_str());  // unchanged: nothing more
    // Two calls with the same value queue one command at most, because the second finds the stored
    // string equal and stops.
    EXPECT_EQ(cl->reliableSequence - seq, c.queued ? 1 : 0);
    if (c.queued) {
      // The sequence number masked with 63 picks the slot in the 64-entry ring. The literal is
      // split after \x05 because the c of cs is a hex digit and would otherwise be read as part of
      // the escape.
      EXPECT_EQ(std::string(cl->reliableCommands[cl->reliableSequence & 63]), "\x05" "cs 5 \"" + value + "\"\n");
    }
    // Eight bytes hold seven characters and the terminator, which is why the expected text is cut
    // at seven.
    char buffer[8];
    SV_GetConfigstring(5, buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer), value.substr(0, 7));
  }
  cl->state = CLIENT_FREE;

  // Null is stored as an empty string, so readers never meet a null entry while the level runs.
  SV_SetConfigstring(6, nullptr);
  EXPECT_STREQ(sv.configstrings[6], "");
  char buffer[4] = "x";
  EXPECT_EQ(DropText([] { SV_SetConfigstring(1300, "x"); }), "SV_SetConfigstring: bad index 1300\n");
  EXPECT_EQ(DropText([] { SV_SetConfigstring(-1, "x"); }), "SV_SetConfigstring: bad index -1\n");
  // Index 0 is valid, so this error can only come from the buffer size.
  EXPECT_EQ(DropText([&] { SV_GetConfigstring(0, buffer, 0); }), "SV_GetConfigstring: bufferSize == 0");
  EXPECT_EQ(DropText([&] { SV_GetConfigstring(1300, buffer, 4); }), "SV_GetConfigstring: bad index 1300\n");
}

TEST_F(SpawnTest, TheReliableRingHoldsSixtyFourCommandsAndThenDropsTheClient) {
  Spawn("room");
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  ASSERT_EQ(cl->state, CLIENT_ACTIVE);
  // Nothing below runs a frame or delivers a packet, so the client acknowledges nothing more and
  // the number of commands in flight can only grow.
  const int ack = cl->reliableAcknowledge;

  // An overlong command is left out without a word.
  SV_SendServerCommand(cl, "%s", std::string(1023, 'x').c_str());
  EXPECT_EQ(cl->reliableSequence, ack);
  // 1022 characters are the most that fit: with the leading \x05 byte and the terminator they make
  // 1024 bytes.
  SV_SendServerCommand(cl, "%s", std::string(1022, 'x').c_str());
  EXPECT_EQ(cl->reliableSequence, ack + 1);

  while (cl->reliableSequence - cl->reliableAcknowledge < 63) SV_SendServerCommand(cl, "print \"n%i\"", cl->reliableSequence);
  SV_SendServerCommand(cl, "last");  // 63 in flight leave room for one more
  EXPECT_EQ(cl->state, CLIENT_ACTIVE);
  EXPECT_EQ(std::string(cl->reliableCommands[cl->reliableSequence & 63]), "\x05last");
  // The command before brought the count to 64, a full ring. One more would overwrite a command
  // the client has not acknowledged, and as reliable commands may not be lost, the client is
  // dropped instead.
  SV_SendServerCommand(cl, "one too many");
  EXPECT_EQ(cl->state, CLIENT_ZOMBIE);
  // The refused command did not advance the sequence, so no unacknowledged slot was overwritten.
  EXPECT_EQ(cl->reliableSequence - cl->reliableAcknowledge, 64);
  EXPECT_EQ(LastCall(), "DisconnectClient 0");
}

TEST_F(SpawnTest, ASilentClientTimesOutOnTheSixthSilentFrameAndAZombieIsFreed) {
  Spawn("room");
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  SetCvar("sv_timeout", "1");
  cl->lastPacketTime = sv.time;
  // 20 * 50 ms is exactly the limit of one second, and silence has to be longer than the limit to
  // count.
  for (int i = 0; i < 20; i++) SV_Frame(50, 0);  // one second: not yet silent for longer
  EXPECT_EQ(cl->state, CLIENT_ACTIVE);
  // The silent frames are counted: at 1050 to 1250 ms the client stays active, and the sixth, at
  // 1300 ms, drops it. The count guards against dropping everybody after one long hitch. A
  // timed-out client goes straight to free, without the zombie wait seen below.
  for (int i = 0; i < 6; i++) {
    SV_Frame(50, 0);
    EXPECT_EQ(cl->state, i < 5 ? CLIENT_ACTIVE : CLIENT_FREE) << "silent frame " << i + 1;
  }
  EXPECT_EQ(LastCall(), "DisconnectClient 0");

  // A dropped client waits sv_zombietime seconds, then its record is free.
  Join(client);
  ASSERT_EQ(cl->state, CLIENT_ACTIVE);
  SV_DropClient(cl, "test");
  EXPECT_EQ(cl->state, CLIENT_ZOMBIE);
  SV_Frame(50, 0);
  EXPECT_EQ(cl->state, CLIENT_ZOMBIE);
  // With the frame above this makes 41 frames, or 2050 ms, which is past the zombie time in force
  // here.
  for (int i = 0; i < 40; i++) SV_Frame(50, 0);
  EXPECT_EQ(cl->state, CLIENT_FREE);
}

// Whatever is set on the server's timing variables, the values stay in their ranges and a
// player whose packets keep arriving stays in the level; the frame runs a bounded number of
// game frames and gains exactly the time it was given.
TEST_F(SpawnTest, HostileValuesOfTheServersVariablesStayInRange) {
  Spawn("room");
  LoopbackClient client;
  Join(client);
  client_t* cl = Client();
  // Values just outside the signed 32-bit range, too many digits, numbers too large for a float,
  // not-a-number and infinities, a negative, zero, a fraction and plain text.
  const char* const hostile[] = {"-2147483649", "2147483648", "99999999999999999999", "1e39", "-1e39",
                                 "nan",         "inf",        "-inf",                 "-1",   "0",
                                 "0.5",         "text"};
  // 2147483 is the largest count of seconds that still fits a signed 32-bit int as milliseconds:
  // 2147483 * 1000 = 2147483000, below 2147483647.
  struct Ranged {
    const char* name;
    int min, max;
  } ranged[] = {{"sv_timeout", 1, 2147483}, {"sv_zombietime", 0, 2147483}, {"sv_reconnectlimit", 0, 2147483}};
  for (const Ranged& r : ranged) {
    for (const char* value : hostile) {
      SCOPED_TRACE(std::string(r.name) + " " + value);
      Cvar_Set(r.name, value);
      const cvar_t* v = Cvar_FindVar(r.name);
      EXPECT_GE(v->integer, r.min);
      EXPECT_LE(v->integer, r.max);
      EXPECT_EQ(std::to_string(v->integer), v->string) << "held as a whole number";
      // The silence starts anew for each value. Ten frames make 500 ms, below even the shortest
      // timeout of one second, so a drop would mean that the timeout had overflowed or been held
      // too low.
      cl->lastPacketTime = sv.time;
      for (int i = 0; i < 10; i++) SV_Frame(50, 0);
      EXPECT_EQ(cl->state, CLIENT_ACTIVE) << "half a second of silence drops nobody";
      // Back to the default, so that the next value or variable is tested with the others as
      // usual.
      Cvar_Set(r.name, v->resetString);
    }
  }
  // The frame rate is held at its use: none or less is 10, above 1000 a frame is 1 ms.
  for (const char* value : hostile) {
    SCOPED_TRACE(std::string("sv_fps ") + value);
    Cvar_Set("sv_fps", value);
    sv.timeResidual = 0;
    const int frames = CountCalls("RunLevelFrame");
    const int time = sv.time;
    SV_Frame(100, 0);
    const int ran = CountCalls("RunLevelFrame") - frames;
    // A step lasts at least 1 ms, so 100 ms can never run more than 100 game frames, whatever the
    // rate.
    EXPECT_GE(ran, 0);
    EXPECT_LE(ran, 100);
    // No millisecond is lost or invented: what did not become level time is still in the
    // remainder. A step longer than 100 ms runs no frame and leaves all 100 there.
    EXPECT_EQ(sv.time - time + sv.timeResidual, 100);
    EXPECT_GT(sv_fps->integer, 0);
  }
  Cvar_Set("sv_fps", "20");
}

TEST_F(SpawnTest, ConnectionlessRequests) {
  Spawn("room");
  LoopbackClient client;
  // No client has joined yet, so this also shows that getinfo is answered to a sender without a
  // connection.
  client.SendOutOfBand("getinfo 7");
  client.SendOutOfBand("disconnect");
  client.SendOutOfBand("bogus words");
  LoopbackClient::DeliverToServer();
  client.Receive();
  ASSERT_EQ(client.outOfBand.size(), 1u);  // the last two get no answer
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(client.outOfBand[0].rfind("infoResponse\n", 0), 0u);

  Join(client);
  client.Receive();
  client.outOfBand.clear();
  // The number is put where the status reply takes a player's score from, and must come back as
  // the first field of the player's line.
  PlayerState()->persistant[0] = 42;
  client.SendOutOfBand("getinfo 7");
  client.SendOutOfBand("getstatus 9");
  LoopbackClient::DeliverToServer();

  client.Receive();
  const std::vector<std::string>& replies = client.outOfBand;
  ASSERT_EQ(replies.size(), 2u);
  ASSERT_EQ(replies[0].rfind("infoResponse\n", 0), 0u);
  const std::string info = replies[0].substr(strlen("infoResponse\n"));
  // The request's argument is echoed, so the asker can match the reply to its question.
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), "challenge"), "7");
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), "protocol"), "40");
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), "mapname"), "room");
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), "clients"), "1");
  EXPECT_STREQ(Info_ValueForKey(info.c_str(), "sv_maxclients"), "1");

  ASSERT_EQ(replies[1].rfind("statusResponse\n", 0), 0u);
  // A status reply has three parts: the header line, the info string up to the second newline, and
  // then one line for each player.
  const size_t infoEnd = replies[1].find('\n', strlen("statusResponse\n"));
  const std::string status = replies[1].substr(strlen("statusResponse\n"), infoEnd - strlen("statusResponse\n"));
  EXPECT_STREQ(Info_ValueForKey(status.c_str(), "challenge"), "9");
  EXPECT_STREQ(Info_ValueForKey(status.c_str(), "mapname"), "room");
  EXPECT_EQ(replies[1].substr(infoEnd + 1), "42 0 \"Player\"\n");
}

TEST_F(SpawnTest, ShutdownSendsTheFinalCommandsAndFreesTheLevel) {
  Spawn("room");
  LoopbackClient client;
  Join(client);
  // Waiting packets are read first, so that the snapshots counted afterwards are the shutdown's
  // own.
  client.Receive();
  const size_t snapshots = client.snapshots.size();
  SV_Shutdown("Server quit\n");
  client.Receive();
  // The shutdown sends its closing snapshot twice, as a packet may be lost and no later one will
  // follow.
  ASSERT_EQ(client.snapshots.size(), snapshots + 2);
  // The ring is gone before the client reads them: they name no entity in it.
  for (size_t i = snapshots; i < client.snapshots.size(); i++) EXPECT_TRUE(client.snapshots[i].Present().empty());
  ASSERT_GE(client.commands.size(), 2u);
  EXPECT_EQ(client.commands[client.commands.size() - 2].text, "print \"Server quit\n\"");
  EXPECT_EQ(client.commands.back().text, "disconnect");

  EXPECT_STREQ(Cvar_VariableString("sv_running"), "0");
  EXPECT_EQ(LastCall(), "ShutdownLevel 0");
  EXPECT_EQ(ge, nullptr);
  EXPECT_EQ(sv.state, SERVER_DEAD);
  EXPECT_EQ(svs.clients, nullptr);
  EXPECT_EQ(svs.initialized, 0);
  // A value other than 0 shows that the call writes the count even when there is no ring.
  int count = -1;
  EXPECT_EQ(SV_SnapshotEntityRing(&count), nullptr);
  EXPECT_EQ(count, 0);
  // After a shutdown the entries are null, unlike the empty strings of a running level.
  for (char* cs : sv.configstrings) ASSERT_EQ(cs, nullptr);
  SV_Shutdown("again");  // nothing running: nothing to do
}

// Every byte the zone holds, over all tags.
long long ZoneBytes() {
  // The sum is wider than the int each tag reports, so that adding the tags cannot overflow.
  long long total = 0;
  for (int tag = 0; tag < TAG_COUNT; tag++) total += Z_MemSize(static_cast<memtag_t>(tag));
  return total;
}

TEST_F(SpawnTest, AHundredFramesWithAClientThenShutdownLeaveTheZoneAsBeforeTheSpawn) {
  Install("room", RoomLevel().Bytes());
  // Many entities, some moving, make the snapshots carry real changes rather than empty frames.
  SetCvar("g_testEntities", "64");
  SetCvar("g_testMove", "200");
  // One whole level from spawn to cleared map. The final messages are read and the queues drained
  // after the shutdown, so nothing is left over for the next round.
  const auto play = [&](int frames, LoopbackClient& client) {
    SV_SpawnServer("room", RELOAD_NONE, qfalse);
    Join(client);
    for (int i = 0; i < frames; i++) Frame(client, 50);
    SV_Shutdown("Server quit\n");
    client.Receive();
    LoopbackClient::DrainQueues();
    // The collision model keeps the level for a spawn of the same name; any other clears it.
    CM_ClearMap();
  };
  // The first levels create the variables that every later level only changes, and give
  // the block the spawn gathers variable strings into the size every later spawn gives it.
  for (int i = 0; i < 2; i++) {
    LoopbackClient warmUp;
    play(3, warmUp);
  }
  // Taken only after two complete rounds, when memory that is allocated once and then kept is
  // already in place.
  const long long before = ZoneBytes();
  std::vector<int> tagsBefore;
  for (int tag = 0; tag < TAG_COUNT; tag++) tagsBefore.push_back(Z_MemSize(static_cast<memtag_t>(tag)));

  LoopbackClient client;
  SV_SpawnServer("room", RELOAD_NONE, qfalse);
  Join(client);
  for (int i = 0; i < 100; i++) Frame(client, 50);
  // Spawning leaves the clock at 1400, joining adds nothing, and each of the hundred frames adds
  // 50, which gives 6400.
  EXPECT_EQ(sv.time, 1400 + 100 * 50);
  EXPECT_EQ(Client()->state, CLIENT_ACTIVE);
  ASSERT_GE(client.snapshots.size(), 100u);
  const LoopbackClient::Snapshot& last = client.snapshots.back();
  EXPECT_EQ(last.serverTime, sv.time);
  EXPECT_GT(last.deltaNum, 0);  // the client's acknowledges keep snapshots delta-coded
  EXPECT_FALSE(last.Present().empty());
  // A reference marked removed has no entity state to compare, so only present ones are checked.
  for (const LoopbackClient::EntityRef& r : last.refs)
    if (!r.removed) {
      EXPECT_EQ(r.state.number, r.number);
    }
  // Every command but the priming move's, and a copy of the first one standing in for it.
  EXPECT_EQ(CountCalls("RunClientThink"), client.cmdNumber);

  SV_Shutdown("Server quit\n");
  client.Receive();
  LoopbackClient::DrainQueues();
  CM_ClearMap();
  EXPECT_EQ(ZoneBytes(), before);
  // Equal totals could hide a gain in one tag and a loss in another; checking each tag also names
  // the one that grew.
  for (int tag = 0; tag < TAG_COUNT; tag++) EXPECT_EQ(Z_MemSize(static_cast<memtag_t>(tag)), tagsBefore[tag]) << psTagStrings[tag];
}

}  // namespace
