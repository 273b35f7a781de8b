// Delta coding of user commands and player states: hand-worked golden bytes, bit costs,
// the float forms, the arrays (with hostile masks), truncated data and the trace output.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/bit_writer.h"

namespace {

// msg.bit counts the bits used in the last, partly filled byte, which cursize already includes; 0
// means that byte is full. With cursize 2 and bit 2 the result is 8 + 2 = 10, the cost of an
// unchanged user command.
int BitsWritten(const msg_t& msg) { return msg.bit ? (msg.cursize - 1) * 8 + msg.bit : msg.cursize * 8; }

class MsgDeltaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MSG_Init(&msg, buffer, sizeof(buffer));
    memset(buffer, 0, sizeof(buffer));
  }
  byte buffer[4096];
  msg_t msg;
};

// ---- user commands ----

// Field by field: the record has padding, which a read need not copy.
bool SameUsercmd(const usercmd_t& a, const usercmd_t& b) {
  // Covers the ten fields that travel, one for each flag bit. A field added to the wire format
  // must be added here too, or the round-trip tests will not notice its loss.
  return a.serverTime == b.serverTime && a.buttons == b.buttons && a.weapon == b.weapon &&
         a.angles[0] == b.angles[0] && a.angles[1] == b.angles[1] &&
         a.angles[2] == b.angles[2] && a.commandCode == b.commandCode &&
         a.forwardMove == b.forwardMove && a.rightMove == b.rightMove && a.upMove == b.upMove;
}

TEST_F(MsgDeltaTest, UsercmdGoldenBytes) {
  usercmd_t from{};
  usercmd_t to{};
  to.serverTime = 0x01020304;
  to.angles[1] = 0x8000;
  to.forwardMove = -1;
  to.buttons = 0x10001;  // bit 16 does not travel
  to.weapon = 5;
  MSG_WriteDeltaUsercmd(&msg, &from, &to);
  // Each field is a flag bit, followed by its value if it changed, lowest bit first: serverTime,
  // three angles, forward, right, up, buttons, weapon, commandCode. The first flag and 0x01020304
  // shifted up by one give 0x02040609, hence 09 06 04 02. Ten flags and 80 value bits make 90
  // bits, so the twelfth byte holds two.
  const byte golden[] = {0x09, 0x06, 0x04, 0x02, 0x04, 0x00, 0xF4, 0x9F, 0x01, 0x00, 0x0B, 0x00};
  ASSERT_EQ(msg.cursize, (int)sizeof(golden));
  EXPECT_EQ(msg.bit, 2);
  EXPECT_EQ(memcmp(buffer, golden, sizeof(golden)), 0);

  MSG_BeginReading(&msg);
  usercmd_t back{};
  // The reader needs the base the writer used, since each field with a clear flag is copied from
  // it.
  MSG_ReadDeltaUsercmd(&msg, &from, &back);
  EXPECT_EQ(back.serverTime, 0x01020304);
  EXPECT_EQ(back.angles[1], 0x8000);
  EXPECT_EQ(back.forwardMove, -1);
  EXPECT_EQ(back.buttons, 1);
  EXPECT_EQ(back.weapon, 5);
  EXPECT_EQ(back.commandCode, 0);

  // Against itself: ten clear flag bits.
  MSG_Init(&msg, buffer, sizeof(buffer));
  // Filled with ones to show that starting a byte clears all of it: only two bits of buffer[1] are
  // written, yet the whole byte must read 0.
  memset(buffer, 0xFF, 4);
  MSG_WriteDeltaUsercmd(&msg, &to, &to);
  EXPECT_EQ(msg.cursize, 2);
  EXPECT_EQ(msg.bit, 2);
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[1], 0x00);
}

TEST_F(MsgDeltaTest, UsercmdFieldCosts) {
  // The base has non-zero fields so that a reader which left unsent fields at zero would fail the
  // comparison.
  usercmd_t from{};
  from.serverTime = 100;
  from.angles[0] = 10;
  from.buttons = 3;
  MSG_WriteDeltaUsercmd(&msg, &from, &from);
  EXPECT_EQ(BitsWritten(msg), 10);

  struct Case {
    const char* name;
    void (*change)(usercmd_t&);
    // Value bits on top of the ten flags, so a changed weapon costs 10 + 8 = 18 bits in all.
    int width;
  };
  const Case cases[] = {
      {"serverTime", [](usercmd_t& c) { c.serverTime = -5; }, 32},
      {"angles[0]", [](usercmd_t& c) { c.angles[0] = 65535; }, 16},
      {"angles[2]", [](usercmd_t& c) { c.angles[2] = 1; }, 16},
      {"forwardMove", [](usercmd_t& c) { c.forwardMove = -128; }, 8},
      {"rightMove", [](usercmd_t& c) { c.rightMove = 127; }, 8},
      {"upMove", [](usercmd_t& c) { c.upMove = -1; }, 8},
      {"buttons", [](usercmd_t& c) { c.buttons = 0xFFFF; }, 16},
      {"weapon", [](usercmd_t& c) { c.weapon = 255; }, 8},
      {"commandCode", [](usercmd_t& c) { c.commandCode = 9; }, 8},
  };
  for (const Case& c : cases) {
    usercmd_t to = from;
    c.change(to);
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteDeltaUsercmd(&msg, &from, &to);
    EXPECT_EQ(BitsWritten(msg), 10 + c.width) << c.name;
    MSG_BeginReading(&msg);
    usercmd_t back{};
    MSG_ReadDeltaUsercmd(&msg, &from, &back);
    EXPECT_TRUE(SameUsercmd(back, to)) << c.name;
  }
}

TEST_F(MsgDeltaTest, UsercmdRandomStreamRoundTrips) {
  std::mt19937 rng(4);
  // Each side keeps its own history, as a sender and a receiver would, so a wrongly read command
  // would also spoil the ones that follow.
  usercmd_t prevSent{}, prevRead{};
  for (int i = 0; i < 500; i++) {
    usercmd_t cmd = prevSent;
    if (rng() & 1) cmd.serverTime += (int)(rng() % 50);
    // Values are kept within their wire width, here 16 bits, because higher bits are cut and could
    // not compare equal.
    if (rng() & 1) cmd.angles[rng() % 3] = (int)(rng() & 0xFFFF);
    if (rng() & 1) cmd.forwardMove = (signed char)rng();
    if (rng() & 1) cmd.buttons = (int)(rng() & 0xFFFF);
    if (rng() & 1) cmd.weapon = (byte)rng();
    // Zero three times in four and not carried over from the last command, so the field often
    // changes both to and from zero.
    cmd.commandCode = (rng() & 3) ? 0 : (byte)rng();
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteDeltaUsercmd(&msg, &prevSent, &cmd);
    MSG_BeginReading(&msg);
    // Left uninitialised on purpose: the reader must fill each field, from the message or from the
    // base.
    usercmd_t back;
    MSG_ReadDeltaUsercmd(&msg, &prevRead, &back);
    ASSERT_TRUE(SameUsercmd(back, cmd)) << "command " << i;
    prevSent = cmd;
    prevRead = back;
  }
}

// ---- player states ----

TEST_F(MsgDeltaTest, PlayerstateGoldenBytes) {
  playerState_t to{};
  to.commandTime = 5;
  to.pm_time = -2;
  to.origin[0] = 100.0f;
  to.stats[3] = 7;
  // A null base stands for an all-zero state. The 169 bits are 56 flags, 33 for commandTime
  // (non-zero bit and 32), 17 for pm_time, 15 for origin[0] (non-zero bit, form bit and 13) and 48
  // for stats (16-bit mask and one 32-bit element).
  MSG_WriteDeltaPlayerstate(&msg, nullptr, &to);
  const byte golden[] = {0x17, 0x00, 0x00, 0x00, 0x60, 0xFF, 0xFF, 0x91, 0x41, 0x00, 0x00,
                         0x00, 0x00, 0x00, 0x10, 0x01, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_EQ(msg.cursize, (int)sizeof(golden));
  EXPECT_EQ(BitsWritten(msg), 169);
  EXPECT_EQ(memcmp(buffer, golden, sizeof(golden)), 0);

  MSG_BeginReading(&msg);
  playerState_t back;
  // The pattern makes the full memcmp below prove that the reader sets every byte, including
  // fields that are not sent.
  memset(&back, 0x5A, sizeof(back));
  MSG_ReadDeltaPlayerstate(&msg, nullptr, &back);
  EXPECT_EQ(memcmp(&back, &to, sizeof(to)), 0);
}

TEST_F(MsgDeltaTest, UnchangedPlayerstateCosts56BitsAndKeepsUnnamedFields) {
  playerState_t from{};
  from.commandTime = 77;
  from.origin[2] = 12.5f;
  from.ammo[9] = 3;
  from.legsAnimTimer = 1234;  // not in the table: comes from the base
  from.forcePowerLevel[15] = 3;
  MSG_WriteDeltaPlayerstate(&msg, &from, &from);
  // 51 field flags and one flag for each of the five arrays.
  EXPECT_EQ(BitsWritten(msg), 56);
  MSG_BeginReading(&msg);
  playerState_t back{};
  MSG_ReadDeltaPlayerstate(&msg, &from, &back);
  EXPECT_EQ(memcmp(&back, &from, sizeof(from)), 0);
  // Reading in place keeps working when from and to are the same record.
  MSG_BeginReading(&msg);
  MSG_ReadDeltaPlayerstate(&msg, &back, &back);
  EXPECT_EQ(memcmp(&back, &from, sizeof(from)), 0);
}

TEST_F(MsgDeltaTest, FloatForms) {
  struct Case {
    float from, to;
    int fieldBits;  // bits of origin[0], the first float row, beyond its flag
    float readBack;
  };
  // A changed float sends a non-zero bit, then a form bit, then 13 bits for a whole number from
  // -4096 to 4095 or the raw 32 bits for anything else. The short form stores the value plus 4096,
  // so -4096 goes as 0 and 4095 as 8191, while 4096 would need a 14th bit. Zero, even -0.0, stops
  // after the non-zero bit.
  const Case cases[] = {
      {0.0f, 100.0f, 1 + 1 + 13, 100.0f},
      {0.0f, 100.5f, 1 + 1 + 32, 100.5f},
      {5.0f, -0.0f, 1, 0.0f},
      {0.0f, 4095.0f, 1 + 1 + 13, 4095.0f},
      {0.0f, 4096.0f, 1 + 1 + 32, 4096.0f},
      {0.0f, -4096.0f, 1 + 1 + 13, -4096.0f},
      {0.0f, -4097.0f, 1 + 1 + 32, -4097.0f},
      {0.0f, 1e20f, 1 + 1 + 32, 1e20f},
      {0.0f, -1.0f, 1 + 1 + 13, -1.0f},
  };
  for (const Case& c : cases) {
    playerState_t from{}, to{};
    from.origin[0] = c.from;
    to.origin[0] = c.to;
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteDeltaPlayerstate(&msg, &from, &to);
    EXPECT_EQ(BitsWritten(msg), 56 + c.fieldBits) << c.to;
    MSG_BeginReading(&msg);
    playerState_t back{};
    MSG_ReadDeltaPlayerstate(&msg, &from, &back);
    EXPECT_EQ(back.origin[0], c.readBack) << c.to;
    // The comparison above can't tell -0.0 from 0.0, so the sign bit is tested separately.
    EXPECT_FALSE(std::signbit(back.origin[0]) && c.readBack == 0.0f) << "zero reads back positive";
  }
  // 100.0 goes as 4,196 in the 13 bits, after the flag, non-zero and form bits.
  playerState_t to{};
  to.origin[0] = 100.0f;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteDeltaPlayerstate(&msg, nullptr, &to);
  MSG_BeginReading(&msg);
  // Skips the clear flags of the five table rows before origin[0].
  for (int i = 0; i < 5; i++) MSG_ReadBits(&msg, 1);
  // The first bit read is the lowest: flag 1, non-zero 1, form 0 for the short whole-number form.
  EXPECT_EQ(MSG_ReadBits(&msg, 3), 0b011);
  EXPECT_EQ(MSG_ReadBits(&msg, 13), 4196);

  // NaN is not a whole number and keeps its bit pattern.
  to.origin[0] = std::nanf("");
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteDeltaPlayerstate(&msg, nullptr, &to);
  MSG_BeginReading(&msg);
  playerState_t back{};
  MSG_ReadDeltaPlayerstate(&msg, nullptr, &back);
  // Compares bytes because NaN is not equal to itself.
  EXPECT_EQ(memcmp(&back.origin[0], &to.origin[0], 4), 0);
}

TEST_F(MsgDeltaTest, IntegerFieldsZeroCostsTwoBitsAndWidthsApply) {
  playerState_t from{};
  from.gravity = 800;
  playerState_t to = from;
  // A change to zero sets the flag and sends a clear non-zero bit with no value after it, so the
  // 32 or fewer value bits are saved.
  to.gravity = 0;
  MSG_WriteDeltaPlayerstate(&msg, &from, &to);
  EXPECT_EQ(BitsWritten(msg), 56 + 1);

  struct Case {
    int playerState_t::*field;
    int value, readBack;
  };
  // Values wider than the field lose their high bits: 0x1FF in 8 bits gives 0xFF, and 17 in 4 bits
  // gives 1. Signed rows are sign-extended on reading, so -300 survives.
  const Case cases[] = {
      {&playerState_t::pm_time, -300, -300},       // signed 16
      {&playerState_t::leanofs, -128, -128},       // signed 8
      {&playerState_t::viewheight, 40, 40},        // signed 8
      {&playerState_t::pm_type, 0x1FF, 0xFF},      // 8 bits: cut
      {&playerState_t::groundEntityNum, 1023, 1023},
      {&playerState_t::movementDir, 17, 1},        // 4 bits
      {&playerState_t::weapon, 31, 31},            // 5 bits
      {&playerState_t::eFlags, (int)0x80000001, (int)0x80000001},
  };
  for (const Case& c : cases) {
    playerState_t t{};
    t.*c.field = c.value;
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteDeltaPlayerstate(&msg, nullptr, &t);
    MSG_BeginReading(&msg);
    playerState_t back{};
    MSG_ReadDeltaPlayerstate(&msg, nullptr, &back);
    EXPECT_EQ(back.*c.field, c.readBack) << c.value;
  }
}

TEST_F(MsgDeltaTest, ArraysUseMasksInWireOrder) {
  playerState_t from{}, to{};
  to.stats[3] = 9;
  MSG_WriteDeltaPlayerstate(&msg, &from, &to);
  // One changed element costs the 16-bit mask and the 32-bit value; the array's own flag is
  // already among the 56.
  EXPECT_EQ(BitsWritten(msg), 56 + 16 + 32);
  MSG_BeginReading(&msg);
  // A single read takes at most 32 bits, so the 51 flags are skipped in two steps.
  MSG_ReadBits(&msg, 32);
  MSG_ReadBits(&msg, 19);  // the 51 field flags
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 1);
  EXPECT_EQ(MSG_ReadBits(&msg, 16), 8);

  // Wire order is stats, persistant, ammo, powerups, inventory; the short forms come back
  // sign-extended for persistant and ammo and as 0-65535 for inventory.
  to = {};
  to.persistant[0] = -5;
  to.ammo[9] = -2;
  to.powerups[15] = 0x7FFFFFFF;
  to.inventory[14] = -1;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteDeltaPlayerstate(&msg, &from, &to);
  // The expected stream is built by hand, not with the MSG_ writers, so an error shared by writer
  // and reader can't hide. Stats and powerups elements take 32 bits, the other arrays 16.
  TestBitWriter expect;
  expect.Zeros(51).Zeros(1);                              // fields, stats
  expect.Bits(1, 1).Bits(1, 16).Bits(0xFFFB, 16);          // persistant[0]
  expect.Bits(1, 1).Bits(1u << 9, 16).Bits(0xFFFE, 16);    // ammo[9]
  expect.Bits(1, 1).Bits(1u << 15, 16).Bits(0x7FFFFFFF, 32);  // powerups[15]
  expect.Bits(1, 1).Bits(1u << 14, 16).Bits(0xFFFF, 16);   // inventory[14]
  ASSERT_EQ(msg.cursize, (int)expect.bytes.size());
  EXPECT_EQ(memcmp(buffer, expect.bytes.data(), expect.bytes.size()), 0);
  MSG_BeginReading(&msg);
  playerState_t back{};
  MSG_ReadDeltaPlayerstate(&msg, &from, &back);
  EXPECT_EQ(back.persistant[0], -5);
  EXPECT_EQ(back.ammo[9], -2);
  EXPECT_EQ(back.powerups[15], 0x7FFFFFFF);
  EXPECT_EQ(back.inventory[14], 65535);
}

TEST_F(MsgDeltaTest, HostileMasksNeverReachPastAnArray) {
  playerState_t from{};
  for (int i = 0; i < MAX_INVENTORY; i++) from.inventory[i] = 100 + i;
  from.serverViewOrg[0] = 1.5f;
  // Every mask bit set for ammo (10 elements) and inventory (15).
  TestBitWriter hostile;
  hostile.Zeros(51).Zeros(2);
  hostile.Bits(1, 1).Bits(0xFFFF, 16);
  // Only ten values follow although 16 mask bits are set. A reader that took values for bits 10 to
  // 15 as well would lose its place, and the inventory would no longer read as 7.
  for (int i = 0; i < MAX_AMMO; i++) hostile.Bits(40 + i, 16);
  hostile.Zeros(1);
  hostile.Bits(1, 1).Bits(0xFFFF, 16);
  for (int i = 0; i < MAX_INVENTORY; i++) hostile.Bits(7, 16);
  hostile.Bits(0xFFFFFFFF, 32);  // would land in the next field if read
  msg_t m;
  MSG_Init(&m, hostile.bytes.data(), (int)hostile.bytes.size());
  // The bytes were not put in through the MSG_ writers, so the data length has to be set by hand.
  m.cursize = m.maxsize;
  playerState_t back{};
  MSG_ReadDeltaPlayerstate(&m, &from, &back);
  for (int i = 0; i < MAX_AMMO; i++) EXPECT_EQ(back.ammo[i], 40 + i);
  for (int i = 0; i < MAX_INVENTORY; i++) EXPECT_EQ(back.inventory[i], 7);
  EXPECT_EQ(back.serverViewOrg[0], 1.5f);
  EXPECT_EQ(back.saberInFlight, 0);

  // The writer's inventory mask stops at bit 14.
  playerState_t to = from;
  for (int i = 0; i < MAX_INVENTORY; i++) to.inventory[i] = 0;
  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteDeltaPlayerstate(&msg, &from, &to);
  MSG_BeginReading(&msg);
  MSG_ReadBits(&msg, 32);
  // The last 19 field flags, then the clear flags of stats, persistant, ammo and powerups, which
  // leaves the inventory flag next.
  MSG_ReadBits(&msg, 19 + 4);
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 1);
  EXPECT_EQ(MSG_ReadBits(&msg, 16), 0x7FFF);
}

TEST_F(MsgDeltaTest, TruncatedPlayerstateGivesTheMinusOneForms) {
  playerState_t from{};
  from.ammo[2] = 5;
  // 51 unchanged fields, stats unchanged, persistant marked, then the data ends.
  TestBitWriter cut;
  // These 53 bits need seven bytes, which leaves three bits, too few for a 16-bit mask. The mask
  // therefore reads as -1, which has every bit set, and each element then reads as -1 in the same
  // way.
  cut.Zeros(51).Zeros(1).Bits(1, 1);
  msg_t m;
  MSG_Init(&m, cut.bytes.data(), (int)cut.bytes.size());
  m.cursize = m.maxsize;
  playerState_t back{};
  MSG_ReadDeltaPlayerstate(&m, &from, &back);
  for (int i = 0; i < MAX_PERSISTANT; i++) EXPECT_EQ(back.persistant[i], -1);  // mask -1
  EXPECT_EQ(back.ammo[2], 5);  // flag bits past the end read as 0

  // An empty message changes nothing.
  MSG_Init(&m, cut.bytes.data(), 0);
  // back still holds the -1 values from above, so this also shows that the reader starts again
  // from the base and not from what the target held.
  MSG_ReadDeltaPlayerstate(&m, &from, &back);
  EXPECT_EQ(memcmp(&back, &from, sizeof(from)), 0);
}

TEST_F(MsgDeltaTest, PlayerstateRandomStreamRoundTrips) {
  std::mt19937 rng(1108);
  playerState_t sent{}, read{};
  for (int i = 0; i < 300; i++) {
    playerState_t ps = sent;
    for (int k = 0; k < 6; k++) {
      const netField_t& f = playerStateFields[rng() % NUM_PLAYERSTATE_FIELDS];
      int v;
      // Zero bits marks a float row. The whole numbers run from -4500 to 4499, so they fall on
      // both sides of the short form's limits, and the sevenths are mostly fractions.
      if (f.bits == 0) {
        float x = (rng() & 1) ? (float)((int)(rng() % 9000) - 4500) : (float)(rng() % 100000) / 7.0f;
        memcpy(&v, &x, 4);
      } else {
        int n = f.bits < 0 ? -f.bits : f.bits;
        uint32_t bits = (uint32_t)rng();
        // Shifting a 32-bit value by 32 is undefined, hence the test on n.
        if (n < 32) bits &= (1u << n) - 1;
        v = (int)bits;
        // Sign-extends just as the reader will, or the memcmp would fail: with 8 bits, 0xFE must
        // be stored as -2.
        if (f.bits < 0 && (bits >> (n - 1)) & 1u) v = (int)(bits | ~((1u << n) - 1));
      }
      memcpy((byte*)&ps + f.offset, &v, 4);
    }
    ps.stats[rng() % MAX_STATS] = (int)rng();
    ps.powerups[rng() % MAX_POWERUPS] = (int)rng();
    ps.persistant[rng() % MAX_PERSISTANT] = (short)rng();
    ps.ammo[rng() % MAX_AMMO] = (short)rng();
    // Inventory comes back as 0 to 65535, so negative values are avoided here, while persistant
    // and ammo are drawn as signed shorts.
    ps.inventory[rng() % MAX_INVENTORY] = (int)(rng() & 0xFFFF);
    ps.legsAnimTimer = (int)rng();  // not sent: comes from the reader's base
    read.legsAnimTimer = ps.legsAnimTimer;
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteDeltaPlayerstate(&msg, &sent, &ps);
    MSG_BeginReading(&msg);
    playerState_t back;
    MSG_ReadDeltaPlayerstate(&msg, &read, &back);
    ASSERT_EQ(memcmp(&back, &ps, sizeof(ps)), 0) << "state " << i;
    sent = ps;
    read = back;
  }
}

TEST_F(MsgDeltaTest, ShownetTracesThePlayerstate) {
  Cvar_Get("cl_shownet", "0", 0);
  playerState_t to{};
  to.commandTime = 5;
  to.pm_time = -2;
  to.origin[0] = 100.0f;
  to.origin[1] = 0.5f;
  to.weaponTime = 0;
  to.stats[3] = 7;
  to.inventory[0] = 1;
  MSG_WriteLong(&msg, 0);  // the trace shows the read position
  MSG_WriteDeltaPlayerstate(&msg, nullptr, &to);
  // Takes off the leading long, since the trace counts only the player state's own bits.
  const int bits = BitsWritten(msg) - 32;

  struct Case {
    const char* shownet;
    std::string expected;
  };
  // The leading 4 is the read position after the long. Whole floats print without decimals, and
  // weaponTime is missing because it equals the base.
  const std::string fields = "  4: playerstate commandTime:5 pm_time:-2 origin[0]:100 origin[1]:0.500000 ";
  // Levels 2 and -2 print the changed fields and the bit count, 4 also names the arrays that
  // changed, and 0 and 1 print nothing.
  const Case cases[] = {
      {"0", ""},
      {"1", ""},
      {"2", fields + " (" + std::to_string(bits) + " bits)\n"},
      {"-2", fields + " (" + std::to_string(bits) + " bits)\n"},
      {"4", fields + "PS_STATS PS_INVENTORY  (" + std::to_string(bits) + " bits)\n"},
  };
  Sys_CaptureOutput(true);
  Sys_TakeCapturedOutput();
  for (const Case& c : cases) {
    Cvar_Set("cl_shownet", c.shownet);
    MSG_BeginReading(&msg);
    MSG_ReadLong(&msg);
    playerState_t back{};
    MSG_ReadDeltaPlayerstate(&msg, nullptr, &back);
    EXPECT_EQ(Sys_TakeCapturedOutput(), c.expected) << "cl_shownet " << c.shownet;
  }
  Sys_CaptureOutput(false);
  // The cvar outlives this test, so it is set back to keep later reads from printing traces.
  Cvar_Set("cl_shownet", "0");
}

}  // namespace
