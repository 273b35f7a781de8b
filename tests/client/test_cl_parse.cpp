// Server messages parsed straight from written bytes: commands, gamestate limits, snapshot
// delta bases and ring slots, entity references, and what a damaged message gets.
#include <climits>

#include "test_cl_fixture.h"

namespace {

entityState_t testRing[8];
entityState_t* TestRing(int* count) {
  *count = 8;
  return testRing;
}

class ParseTest : public ClTest {
 protected:
  void SetUp() override {
    ClTest::SetUp();
    for (int i = 0; i < 8; i++) {
      testRing[i] = entityState_t{};
      testRing[i].number = 100 + i;
      testRing[i].frame = i;
    }
    MSG_SetEntityRingSource(TestRing);
    cls.state = CONN_CONNECTED;
  }
  void TearDown() override {
    MSG_SetEntityRingSource(nullptr);
    ClTest::TearDown();
  }

  // Parses what the writer puts into a message; the drop text, or "" when none.
  static std::string Parse(const std::function<void(msg_t*)>& write) {
    static byte data[MAX_MSGLEN];
    msg_t msg;
    MSG_Init(&msg, data, sizeof(data));
    write(&msg);
    MSG_BeginReading(&msg);
    const int level = CatchComError([&] { CL_ParseServerMessage(&msg); });
    if (level == -1) return "";
    return com_errorMessage;
  }

  // A snapshot with the given message number and delta byte; entity references are ring
  // indices (-1 for a removed entity), each under its entity number.
  static void WriteSnapshot(msg_t* msg, int messageNum, int delta,
                            const std::vector<std::pair<int, int>>& ents = {}, int areaBytes = 4,
                            int ack = 0) {
    MSG_WriteByte(msg, svc_snapshot);
    MSG_WriteLong(msg, ack);
    MSG_WriteLong(msg, 1000 + messageNum);
    MSG_WriteLong(msg, messageNum);
    MSG_WriteByte(msg, delta);
    MSG_WriteLong(msg, 0);
    MSG_WriteByte(msg, 0);
    MSG_WriteByte(msg, areaBytes);
    for (int i = 0; i < areaBytes; i++) MSG_WriteByte(msg, 0xFF);
    playerState_t ps{};
    MSG_WriteDeltaPlayerstate(msg, nullptr, &ps);
    for (const auto& [number, index] : ents) {
      if (index >= 0) testRing[index].number = number;  // a reference carries its record's number
      MSG_WriteEntity(msg, index < 0 ? nullptr : &testRing[index], number);
    }
    MSG_WriteBits(msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
  }
};

TEST_F(ParseTest, CommandsAreKeptOnceAndBadTypesAreIllegible) {
  EXPECT_EQ(Parse([](msg_t*) {}), "");
  EXPECT_EQ(Parse([](msg_t* m) { MSG_WriteByte(m, svc_nop); }), "");
  EXPECT_EQ(Parse([](msg_t* m) {
              MSG_WriteByte(m, svc_serverCommand);
              MSG_WriteLong(m, 3);
              MSG_WriteString(m, "print hi");
            }),
            "");
  EXPECT_EQ(clc.serverCommandSequence, 3);
  EXPECT_STREQ(clc.serverCommands[3], "print hi");
  // Not above the current number: ignored, text not stored.
  Parse([](msg_t* m) {
    MSG_WriteByte(m, svc_serverCommand);
    MSG_WriteLong(m, 3);
    MSG_WriteString(m, "again");
  });
  EXPECT_STREQ(clc.serverCommands[3], "print hi");
  for (int type : {0, 3, 4, 6, 8, 200}) {
    EXPECT_EQ(Parse([type](msg_t* m) { MSG_WriteByte(m, type); }),
              "CL_ParseServerMessage: Illegible server message\n")
        << type;
  }
  // A command cut inside its sequence number.
  EXPECT_EQ(Parse([](msg_t* m) {
              MSG_WriteByte(m, svc_serverCommand);
              MSG_WriteShort(m, 4);
            }),
            "CL_ParseServerMessage: read past end of server message");
}

TEST_F(ParseTest, GamestateLimits) {
  auto gamestate = [](const std::vector<std::pair<int, std::string>>& strings, int end = 0) {
    return [=](msg_t* m) {
      MSG_WriteByte(m, svc_gamestate);
      MSG_WriteLong(m, 7);
      for (const auto& [index, text] : strings) {
        MSG_WriteByte(m, svc_configstring);
        MSG_WriteShort(m, index);
        MSG_WriteString(m, text.c_str());
      }
      MSG_WriteByte(m, end);
    };
  };
  EXPECT_EQ(Parse(gamestate({{0, "\\mapname\\room"}, {5, "five"}})), "");
  EXPECT_EQ(cls.state, CONN_PRIMED);  // loading, and the client game started at once
  EXPECT_EQ(clc.serverCommandSequence, 7);
  EXPECT_STREQ(CL_ConfigString(5), "five");
  EXPECT_STREQ(cl.mapName, "maps/room.bsp");

  // The text block holds 16,000 bytes with the leading 0 and every terminator.
  std::vector<std::pair<int, std::string>> full;
  int used = 1;
  for (int i = 2; used < MAX_GAMESTATE_CHARS; i++) {
    const int len = std::min(1000, MAX_GAMESTATE_CHARS - used - 1);
    full.push_back({i, std::string(len, 'x')});
    used += len + 1;
  }
  EXPECT_EQ(Parse(gamestate(full)), "");
  EXPECT_EQ(cl.gameState.dataCount, MAX_GAMESTATE_CHARS);
  full.push_back({1299, ""});
  EXPECT_EQ(Parse(gamestate(full)), "MAX_GAMESTATE_CHARS exceeded");
  EXPECT_EQ(Parse(gamestate({{1300, "x"}})), "configstring > MAX_CONFIGSTRINGS");
  EXPECT_EQ(Parse(gamestate({{-1, "x"}})), "configstring > MAX_CONFIGSTRINGS");
  EXPECT_EQ(Parse(gamestate({}, 9)), "CL_ParseGamestate: bad command byte");
}

TEST_F(ParseTest, DeltaBasesAndTheSnapshotRing) {
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 7, 0, {{3, 0}, {5, 1}, {9, 2}}); }), "");
  ASSERT_TRUE(cl.frame.valid);
  EXPECT_EQ(cl.frame.messageNum, 7);
  EXPECT_EQ(cl.frame.deltaNum, -1);
  EXPECT_EQ(cl.frame.numEntities, 3);
  EXPECT_EQ(cl.parseEntities[(cl.frame.parseEntitiesNum + 2) & 511].number, 9);
  EXPECT_EQ(cl.parseEntities[(cl.frame.parseEntitiesNum + 2) & 511].frame, 2);
  EXPECT_TRUE(cl.newSnapshots);

  // Message 10 against 7: slots 8 and 9 are cleared; the removed entity is not kept.
  cl.snapshots[8].valid = cl.snapshots[9].valid = 1;
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 10, 3, {{3, 3}, {5, -1}, {9, 4}}); }), "");
  EXPECT_EQ(cl.frame.messageNum, 10);
  EXPECT_EQ(cl.frame.deltaNum, 7);
  EXPECT_EQ(cl.frame.numEntities, 2);
  EXPECT_FALSE(cl.snapshots[8].valid);
  EXPECT_FALSE(cl.snapshots[9].valid);

  struct Case {
    int messageNum, delta;
    const char* printed;
  } bad[] = {
      {12, 3, "Delta from invalid frame (not supposed to happen!).\n"},  // base 9 was cleared
      {24, 1, "Delta frame too old.\n"},  // base 23's slot holds message 7
  };
  for (const Case& c : bad) {
    Sys_TakeCapturedOutput();
    EXPECT_EQ(Parse([&](msg_t* m) { WriteSnapshot(m, c.messageNum, c.delta, {{3, 0}}); }), "");
    EXPECT_EQ(Sys_TakeCapturedOutput(), c.printed);
    EXPECT_EQ(cl.frame.messageNum, 10) << "a snapshot without its base is dropped";
  }
  cl.parseEntitiesNum += 600;
  Sys_TakeCapturedOutput();
  Parse([](msg_t* m) { WriteSnapshot(m, 11, 1, {{3, 0}}); });
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Delta parseEntitiesNum too old.\n");
  EXPECT_EQ(cl.frame.messageNum, 10);

  // A jump of two billion numbers touches only the ring's slots, once each.
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 2000000010, 0); }), "");
  EXPECT_EQ(cl.frame.messageNum, 2000000010);
  cl.frame.messageNum = INT_MIN + 5;  // the other way round the signed range
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 2000000010, 0); }), "");
  EXPECT_EQ(cl.frame.messageNum, 2000000010);
}

TEST_F(ParseTest, DamagedSnapshotsAreDropErrorsNeverOverReads) {
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 5, 0, {}, 33); }),
            "CL_ParseSnapshot: invalid size 33 for areamask");
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 5, 0, {}, 32); }), "");
  // An entity number below the old frame's next one would take that entity's record.
  Parse([](msg_t* m) { WriteSnapshot(m, 6, 0, {{3, 0}, {9, 1}}); });
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 7, 1, {{9, 1}}); }),
            "CL_ParsePacketEntities: entity 9 out of order");
  // Against a base the client no longer has, the same list only drops the snapshot.
  cl.snapshots[6].valid = 0;
  Sys_TakeCapturedOutput();
  EXPECT_EQ(Parse([](msg_t* m) { WriteSnapshot(m, 7, 1, {{9, 1}}); }), "");
  EXPECT_EQ(Sys_TakeCapturedOutput(), "Delta from invalid frame (not supposed to happen!).\n");
  EXPECT_EQ(cl.frame.messageNum, 6);
  // A reference outside the server's ring (number 4, present, index 8).
  EXPECT_EQ(Parse([](msg_t* m) {
              WriteSnapshot(m, 8, 0, {});
              m->cursize--;  // drop the terminator's last byte and write a bad reference
              m->bit = 0;
              MSG_WriteBits(m, 4, GENTITYNUM_BITS);
              MSG_WriteBits(m, 0, 1);
              MSG_WriteLong(m, 8);
              MSG_WriteBits(m, ENTITYNUM_NONE, GENTITYNUM_BITS);
            }).substr(0, 38),
            "MSG_ReadEntity: bad snapshot entity in");
  // An acknowledge outside what the client sent and keeps is held to that window.
  for (int i = 0; i < 70; i++) {
    CL_AddReliableCommand("c");
    clc.reliableAcknowledge = clc.reliableSequence;
  }
  for (int ack : {INT_MIN, INT_MAX}) {
    EXPECT_EQ(Parse([ack](msg_t* m) { WriteSnapshot(m, 9, 0, {}, 0, ack); }), "");
    EXPECT_GE(clc.reliableAcknowledge, clc.reliableSequence - MAX_RELIABLE_COMMANDS) << ack;
    EXPECT_LE(clc.reliableAcknowledge, clc.reliableSequence) << ack;
  }
  clc.reliableAcknowledge = clc.reliableSequence;

  // Cut anywhere, a snapshot never parses past its bytes.
  static byte whole[MAX_MSGLEN];
  msg_t m;
  MSG_Init(&m, whole, sizeof(whole));
  WriteSnapshot(&m, 9, 0, {{3, 0}, {5, 1}});
  const int size = m.cursize;
  for (int cut = 1; cut < size; cut++) {
    const std::string text = Parse([&](msg_t* out) { MSG_WriteData(out, whole, cut); });
    EXPECT_NE(text, "") << "cut at " << cut;
  }
}

}  // namespace
