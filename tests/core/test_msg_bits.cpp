// Message buffers: the bit layout against hand-worked bytes, widths and sign forms, the
// space rules, the end-testing readers and the byte-aligned strings and raw data.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "support/errors.h"
#include "support/expect_fatal.h"

namespace {

class MsgBitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Com_ResetErrorState();
    Sys_CaptureOutput(true);
    Sys_TakeCapturedOutput();
    memset(buffer, 0xCD, sizeof(buffer));
    MSG_Init(&msg, buffer, sizeof(buffer));
  }
  void TearDown() override {
    Sys_CaptureOutput(false);
    Com_ResetErrorState();
  }

  byte buffer[64];
  msg_t msg;
};

TEST_F(MsgBitsTest, BitThenByteThenStringSkipsOneByte) {
  MSG_WriteBits(&msg, 1, 1);
  MSG_WriteByte(&msg, 0xAB);
  MSG_WriteString(&msg, "ab");
  ASSERT_EQ(msg.cursize, 6);
  // Flag bit and the low seven bits of 0xAB, then its top bit; byte 2 is never touched.
  EXPECT_EQ(buffer[0], 0x57);
  EXPECT_EQ(buffer[1], 0x01);
  EXPECT_EQ(buffer[2], 0xCD);
  EXPECT_EQ(buffer[3], 'a');
  EXPECT_EQ(buffer[4], 'b');
  EXPECT_EQ(buffer[5], 0);

  MSG_BeginReading(&msg);
  EXPECT_EQ(MSG_ReadBits(&msg, 1), 1);
  EXPECT_EQ(MSG_ReadByte(&msg), 0xAB);
  EXPECT_STREQ(MSG_ReadString(&msg), "ab");
  EXPECT_EQ(msg.readcount, 6);
  EXPECT_EQ(MSG_ReadByte(&msg), -1);
}

TEST_F(MsgBitsTest, LongAtByteBoundaryIsLittleEndian) {
  MSG_WriteLong(&msg, 0x11223344);
  MSG_WriteShort(&msg, 0xBEEF);
  const byte expected[] = {0x44, 0x33, 0x22, 0x11, 0xEF, 0xBE};
  ASSERT_EQ(msg.cursize, 6);
  EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);
}

TEST_F(MsgBitsTest, EveryWidthRoundTripsUnsignedAndSigned) {
  std::mt19937 rng(108);
  for (int n = 1; n <= 32; n++) {
    for (int sign = 0; sign < 2; sign++) {
      if (sign && n == 32) continue;  // -32 is not a width
      int bits = sign ? -n : n;
      uint32_t mask = n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
      std::vector<uint32_t> patterns = {0, mask, 1, mask >> 1, (mask >> 1) + 1, (uint32_t)rng() & mask};
      for (uint32_t p : patterns) {
        MSG_Init(&msg, buffer, sizeof(buffer));
        MSG_WriteBits(&msg, 3, 3);  // start off a byte boundary
        MSG_WriteBits(&msg, (int)(p | ~mask), bits);  // bits above the width are cut
        MSG_WriteBits(&msg, 5, 3);
        EXPECT_EQ(msg.cursize, (6 + n + 7) / 8);
        MSG_BeginReading(&msg);
        EXPECT_EQ(MSG_ReadBits(&msg, 3), 3);
        int32_t expected = (int32_t)p;
        if (sign && (p >> (n - 1)) & 1u) expected = (int32_t)(p | ~mask);
        EXPECT_EQ(MSG_ReadBits(&msg, bits), expected) << "bits " << bits << " pattern " << p;
        EXPECT_EQ(MSG_ReadBits(&msg, 3), 5);
      }
    }
  }
}

TEST_F(MsgBitsTest, BadWidthsAreDropErrors) {
  for (int bits : {0, 33, -32, 100}) {
    EXPECT_EQ(CatchComError([&] { MSG_WriteBits(&msg, 1, bits); }), ERR_DROP);
    EXPECT_STREQ(com_errorMessage, ("MSG_WriteBits: bad bits " + std::to_string(bits)).c_str());
  }
  EXPECT_EQ(MSG_ReadBits(&msg, 0), 0);
  EXPECT_EQ(msg.readcount, 0);
}

TEST_F(MsgBitsTest, BitWriteNeedsFourFreeBytes) {
  MSG_Init(&msg, buffer, 7);
  MSG_WriteLong(&msg, 0);
  ASSERT_FALSE(msg.overflowed);
  MSG_WriteByte(&msg, 0x42);  // would fit in the 3 left, but the rule wants 4
  EXPECT_TRUE(msg.overflowed);
  EXPECT_EQ(msg.cursize, 4);
  EXPECT_EQ(buffer[4], 0xCD);
  MSG_WriteBits(&msg, 1, 1);
  EXPECT_EQ(msg.cursize, 4);  // overflowed stays set, nothing goes in
  MSG_Clear(&msg);
  EXPECT_FALSE(msg.overflowed);
}

TEST_F(MsgBitsTest, AlignedOverflowClearsAndWritesAtStart) {
  msg.allowoverflow = 1;
  MSG_Init(&msg, buffer, 8);
  msg.allowoverflow = 1;
  MSG_WriteData(&msg, "abcdef", 6);
  MSG_WriteData(&msg, "xyz", 3);
  EXPECT_TRUE(msg.overflowed);
  EXPECT_EQ(msg.cursize, 3);
  EXPECT_EQ(memcmp(buffer, "xyz", 3), 0);
  EXPECT_EQ(Sys_TakeCapturedOutput(), "MSG_GetSpace: overflow\n");
}

TEST(MsgBitsDeathTest, AlignedOverflowWithoutPermissionIsFatal) {
  byte data[8];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  EXPECT_FATAL(MSG_WriteData(&msg, "0123456789", 9), "MSG_GetSpace: overflow without allowoverflow set");
  msg.allowoverflow = 1;
  EXPECT_FATAL(MSG_WriteData(&msg, "0123456789", 9), "MSG_GetSpace: 9 is > full buffer size");
}

TEST_F(MsgBitsTest, EndTestingReadersGiveMinusOneWithoutReading) {
  MSG_WriteByte(&msg, 0xFF);
  MSG_WriteShort(&msg, 0xFFFF);
  MSG_BeginReading(&msg);
  EXPECT_EQ(MSG_ReadByte(&msg), 255);
  EXPECT_EQ(MSG_ReadShort(&msg), 65535);  // no sign extension
  EXPECT_EQ(MSG_ReadByte(&msg), -1);

  MSG_Init(&msg, buffer, sizeof(buffer));
  MSG_WriteByte(&msg, 7);
  MSG_BeginReading(&msg);
  EXPECT_EQ(MSG_ReadShort(&msg), -1);
  EXPECT_EQ(MSG_ReadLong(&msg), -1);
  EXPECT_EQ(msg.readcount, 0);
  EXPECT_EQ(MSG_ReadBits(&msg, 3), 7);
  EXPECT_EQ(MSG_ReadByte(&msg), -1);  // 5 bits left
  EXPECT_EQ(MSG_ReadBits(&msg, 5), 0);
}

TEST_F(MsgBitsTest, BitsPastTheDataReadAsZeroAndNeverTouchMemory) {
  // Exactly sized heap block: any read past it is an over-read under the sanitizer.
  std::vector<byte> exact = {0xFF, 0xFF};
  msg_t m;
  MSG_Init(&m, exact.data(), (int)exact.size());
  m.cursize = 2;
  EXPECT_EQ(MSG_ReadBits(&m, 12), 0xFFF);
  EXPECT_EQ(MSG_ReadBits(&m, 32), 0xF);
  EXPECT_EQ(MSG_ReadBits(&m, -32), 0);
  for (int i = 0; i < 100; i++) EXPECT_EQ(MSG_ReadBits(&m, 32), 0);

  // Bytes after cursize inside the buffer are not data either.
  byte data[8] = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  MSG_Init(&m, data, sizeof(data));
  m.cursize = 1;
  EXPECT_EQ(MSG_ReadBits(&m, 16), 1);
  // A careless cursize beyond the buffer is held to the buffer.
  MSG_Init(&m, exact.data(), (int)exact.size());
  m.cursize = 1000;
  EXPECT_EQ(MSG_ReadBits(&m, 32), 0xFFFF);
  EXPECT_EQ(MSG_ReadLong(&m), -1);
}

TEST_F(MsgBitsTest, ReadDataPastTheEndGives255) {
  MSG_WriteBits(&msg, 1, 2);
  MSG_WriteData(&msg, "\x01\x02", 2);
  EXPECT_EQ(msg.cursize, 4);  // one byte begun, one skipped, two of data
  MSG_BeginReading(&msg);
  MSG_ReadBits(&msg, 2);
  byte out[5];
  MSG_ReadData(&msg, out, sizeof(out));
  const byte expected[] = {1, 2, 255, 255, 255};
  EXPECT_EQ(memcmp(out, expected, sizeof(out)), 0);
  EXPECT_EQ(msg.readcount, 4);
}

TEST_F(MsgBitsTest, StringsReplaceHighBytesAndPercents) {
  MSG_WriteString(&msg, "caf\xE9 100%");
  EXPECT_EQ(std::string((char*)buffer, 9), std::string("caf. 100%"));
  EXPECT_EQ(buffer[9], 0);
  MSG_WriteString(&msg, nullptr);
  MSG_WriteString(&msg, "two\nlines");
  MSG_BeginReading(&msg);
  EXPECT_STREQ(MSG_ReadString(&msg), "caf. 100.");
  EXPECT_STREQ(MSG_ReadString(&msg), "");
  EXPECT_STREQ(MSG_ReadStringLine(&msg), "two");
  EXPECT_STREQ(MSG_ReadStringLine(&msg), "lines");
  EXPECT_STREQ(MSG_ReadString(&msg), "");  // nothing left
  EXPECT_EQ(msg.readcount, msg.cursize);
}

TEST_F(MsgBitsTest, OverlongStringGoesEmpty) {
  std::vector<byte> big(4096);
  msg_t m;
  MSG_Init(&m, big.data(), (int)big.size());
  MSG_WriteString(&m, std::string(1024, 'x').c_str());
  EXPECT_EQ(Sys_TakeCapturedOutput(), "MSG_WriteString: MAX_STRING_CHARS");
  EXPECT_EQ(m.cursize, 1);
  EXPECT_EQ(big[0], 0);
  MSG_WriteString(&m, std::string(1023, 'y').c_str());
  EXPECT_EQ(m.cursize, 1 + 1024);
}

TEST_F(MsgBitsTest, StringReaderStopsAt1023AndAtTheEnd) {
  std::vector<byte> big(2048, 'z');
  msg_t m;
  MSG_Init(&m, big.data(), (int)big.size());
  m.cursize = 1030;  // no terminator anywhere
  MSG_BeginReading(&m);
  EXPECT_EQ(strlen(MSG_ReadString(&m)), 1023u);
  EXPECT_EQ(m.readcount, 1023);  // the rest stays unread
  EXPECT_STREQ(MSG_ReadString(&m), "zzzzzzz");
  EXPECT_EQ(m.readcount, 1030);
}

TEST_F(MsgBitsTest, WritingAfterReadingAnEmptyMessageStartsAtByteZero) {
  // The bit position is shared: a read left it mid-byte, but nothing has been written.
  MSG_ReadBits(&msg, 3);
  MSG_WriteByte(&msg, 0x12);
  EXPECT_EQ(msg.cursize, 1);
  EXPECT_EQ(buffer[0], 0x12);
}

TEST_F(MsgBitsTest, ClearKeepsReadCount) {
  MSG_WriteLong(&msg, 1);
  MSG_BeginReading(&msg);
  MSG_ReadByte(&msg);
  MSG_Clear(&msg);
  EXPECT_EQ(msg.cursize, 0);
  EXPECT_EQ(msg.readcount, 1);
}

}  // namespace
