// Entity references: their bit layout and cost, copies out of a test ring, and refusal of
// bad indices, of a missing ring and of states that are not in the ring.
#include <gtest/gtest.h>

#include "core/core.h"
#include "support/errors.h"

namespace {

// The fixture refills these slots before each test, so a test may overwrite them freely. A
// reference carries a position in this array, which writer and reader both reach through the
// installed ring source.
entityState_t testRing[8];
int testRingCount = 8;

// The count is read on each call, so a test can shrink the ring after the source is installed.
entityState_t* TestRing(int* count) {
  *count = testRingCount;
  return testRing;
}

entityState_t* NoRing(int* count) {
  *count = 0;
  return nullptr;
}

class MsgEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Com_ResetErrorState();
    for (int i = 0; i < 8; i++) {
      memset(&testRing[i], 0, sizeof(entityState_t));
      testRing[i].number = 40 + i;
      testRing[i].modelindex = 100 + i;
      testRing[i].origin[2] = (float)i;
    }
    testRingCount = 8;
    MSG_SetEntityRingSource(TestRing);
    memset(buffer, 0, sizeof(buffer));
    MSG_Init(&msg, buffer, sizeof(buffer));
  }
  void TearDown() override {
    MSG_SetEntityRingSource(nullptr);
    Com_ResetErrorState();
  }
  byte buffer[64];
  msg_t msg;
};

TEST_F(MsgEntityTest, PresentReferenceToSlotZero) {
  testRing[0].number = 5;
  MSG_WriteEntity(&msg, &testRing[0], 999);  // the state's own number goes, not the argument
  const byte golden[] = {0x05, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The number takes 10 bits, the removed bit 1 and the index 32: 43 bits, so six bytes with 3
  // bits used in the last.
  ASSERT_EQ(msg.cursize, 6);
  EXPECT_EQ(msg.bit, 43 & 7);
  EXPECT_EQ(memcmp(buffer, golden, sizeof(golden)), 0);

  MSG_BeginReading(&msg);
  EXPECT_EQ(MSG_ReadBits(&msg, GENTITYNUM_BITS), 5);
  entityState_t out;
  memset(&out, 0xEE, sizeof(out));
  MSG_ReadEntity(&msg, &out);
  EXPECT_EQ(memcmp(&out, &testRing[0], sizeof(out)), 0);
}

TEST_F(MsgEntityTest, IndexIsThePositionInTheRing) {
  MSG_WriteEntity(&msg, &testRing[6], 0);
  MSG_WriteEntity(&msg, nullptr, 300);
  // Seven bytes with 6 bits used in the last give 56 - 2 = 54 bits. The removed reference costs
  // only its number and the set bit.
  EXPECT_EQ(msg.cursize * 8 - (msg.bit ? 8 - msg.bit : 0), 43 + 11);
  MSG_BeginReading(&msg);
  EXPECT_EQ(MSG_ReadBits(&msg, GENTITYNUM_BITS), 46);
  entityState_t out{};
  MSG_ReadEntity(&msg, &out);
  EXPECT_EQ(out.modelindex, 106);
  EXPECT_EQ(out.origin[2], 6.0f);

  // A removed reference reads back as number 1023 and nothing else.
  EXPECT_EQ(MSG_ReadBits(&msg, GENTITYNUM_BITS), 300);
  memset(&out, 0xEE, sizeof(out));
  MSG_ReadEntity(&msg, &out);
  entityState_t expected{};
  expected.number = ENTITYNUM_NONE;
  EXPECT_EQ(memcmp(&out, &expected, sizeof(out)), 0);
}

TEST_F(MsgEntityTest, BadIndicesAreDropErrors) {
  struct Case {
    const char* name;
    std::function<void(msg_t*)> build;
  };
  // MSG_ReadEntity starts after the number, so each message opens with a clear removed bit, which
  // sends the reader on to the index. Eight is the first position past slots 0 to 7; the last case
  // supplies only 16 of the index's 32 bits.
  const Case cases[] = {
      {"index past the ring", [](msg_t* m) { MSG_WriteBits(m, 0, 1); MSG_WriteLong(m, 8); }},
      {"negative index", [](msg_t* m) { MSG_WriteBits(m, 0, 1); MSG_WriteLong(m, -2); }},
      {"huge index", [](msg_t* m) { MSG_WriteBits(m, 0, 1); MSG_WriteLong(m, 0x7FFFFFFF); }},
      {"exhausted message", [](msg_t* m) { MSG_WriteBits(m, 0, 1); MSG_WriteShort(m, 0); }},
  };
  for (const Case& c : cases) {
    MSG_Init(&msg, buffer, sizeof(buffer));
    c.build(&msg);
    MSG_BeginReading(&msg);
    entityState_t out{};
    EXPECT_EQ(CatchComError([&] { MSG_ReadEntity(&msg, &out); }), ERR_DROP) << c.name;
  }
}

TEST_F(MsgEntityTest, MissingRingIsADropError) {
  // This has to be written while TestRing is installed, since the writer looks the state up in the
  // ring too.
  MSG_WriteEntity(&msg, &testRing[1], 0);
  for (msgEntityRingFunc_t source : {NoRing, (msgEntityRingFunc_t) nullptr}) {
    // Null falls back to the server, which has no ring before a level is spawned.
    MSG_SetEntityRingSource(source);
    MSG_BeginReading(&msg);
    MSG_ReadBits(&msg, GENTITYNUM_BITS);
    entityState_t out{};
    EXPECT_EQ(CatchComError([&] { MSG_ReadEntity(&msg, &out); }), ERR_DROP);
    EXPECT_NE(strstr(com_errorMessage, "no snapshot entities"), nullptr);
  }
}

TEST_F(MsgEntityTest, WriterRefusesStatesOutsideTheRing) {
  entityState_t stray{};
  EXPECT_EQ(CatchComError([&] { MSG_WriteEntity(&msg, &stray, 0); }), ERR_DROP);
  testRingCount = 4;
  EXPECT_EQ(CatchComError([&] { MSG_WriteEntity(&msg, &testRing[4], 0); }), ERR_DROP);
  // The address lies inside the ring's memory but not at the start of a slot, so a range check
  // alone would accept it.
  const entityState_t* misaligned = (const entityState_t*)((const byte*)&testRing[1] + 4);
  EXPECT_EQ(CatchComError([&] { MSG_WriteEntity(&msg, misaligned, 0); }), ERR_DROP);
  // Each refusal comes before anything is written, the number included.
  EXPECT_EQ(msg.cursize, 0);
}

}  // namespace
