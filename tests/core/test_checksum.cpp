// MD4 against the RFC 1320 vectors and an independent reference, the folded block checksum
// with this host's values, and the persistent data store.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "support/console_state.h"

namespace {

std::string Hex(const unsigned char* d, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[d[i] >> 4];
    s += digits[d[i] & 15];
  }
  return s;
}

std::string Md4Hex(const std::vector<unsigned char>& data) {
  MD4_CTX ctx;
  unsigned char digest[16];
  MD4Init(&ctx);
  MD4Update(&ctx, data.data(), static_cast<unsigned int>(data.size()));
  MD4Final(digest, &ctx);
  return Hex(digest, 16);
}

std::vector<unsigned char> Bytes(const char* s) { return std::vector<unsigned char>(s, s + std::strlen(s)); }

// Byte i is (31 i + 7) mod 256; the reference digests of these blocks were made once with an
// independent MD4 tool.
std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<unsigned char>((i * 31 + 7) & 0xFF);
  return v;
}

// The checksum this host must give for a digest: its four words read little-endian, folded.
int FoldLittleEndian(const std::string& hex) {
  uint32_t fold = 0;
  for (int w = 0; w < 4; w++) {
    uint32_t word = 0;
    for (int b = 3; b >= 0; b--) word = (word << 8) | std::stoul(hex.substr((w * 4 + b) * 2, 2), nullptr, 16);
    fold ^= word;
  }
  return static_cast<int>(fold);
}

TEST(Md4, Rfc1320Vectors) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md4Hex(Bytes(c.text)), c.digest) << '"' << c.text << '"';
}

const struct {
  size_t length;
  const char* digest;
} kPaddingCases[] = {
    {55, "f110267076a681063d6517cda2590dab"},   {56, "f13dab0f5af3d2bde59abf4b49529aad"},
    {63, "920f725bc9ec867558e6eec29a325a17"},   {64, "1163fe2c9c696de2f357074d3d207ab6"},
    {119, "b23c8269b46038ee9481ac0b479c4a8f"},  {120, "d5ebb64135afbb4e1f8ba2298491933e"},
    {1000, "a1449ce09255ece450ace1589258503a"},
};

TEST(Md4, PaddingBoundariesAndChunkedInput) {
  for (const auto& c : kPaddingCases) {
    const std::vector<unsigned char> data = Pattern(c.length);
    EXPECT_EQ(Md4Hex(data), c.digest) << c.length;

    // Fed in uneven pieces, the digest is the same.
    MD4_CTX ctx;
    unsigned char digest[16];
    MD4Init(&ctx);
    size_t pos = 0;
    for (size_t step = 1; pos < data.size(); step = step * 3 % 70 + 1) {
      const size_t n = std::min(step, data.size() - pos);
      MD4Update(&ctx, data.data() + pos, static_cast<unsigned int>(n));
      pos += n;
    }
    MD4Final(digest, &ctx);
    EXPECT_EQ(Hex(digest, 16), c.digest) << "chunked " << c.length;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
    EXPECT_TRUE(std::all_of(raw, raw + sizeof(ctx), [](unsigned char b) { return b == 0; }))
        << "context not cleared";
  }
}

TEST(Md4, BlockChecksumUsesHostOrder) {
  // Little-endian host values: the empty block, and "abc" (0x2E0EA15D on a big-endian host).
  EXPECT_EQ(Com_BlockChecksum("", 0), static_cast<int>(0xC6F640B7u));
  EXPECT_EQ(Com_BlockChecksum("abc", 3), static_cast<int>(0x5DA10E2Eu));
  EXPECT_EQ(Com_BlockChecksum("abc", -5), Com_BlockChecksum("", 0));  // a bad count reads nothing
  for (const auto& c : kPaddingCases) {
    const std::vector<unsigned char> data = Pattern(c.length);
    EXPECT_EQ(Com_BlockChecksum(data.data(), static_cast<int>(data.size())), FoldLittleEndian(c.digest))
        << c.length;
  }
}

// The store is process-wide: each test starts from empty slots, whatever ran before it.
class PersistentData : public ::testing::Test {
 protected:
  void SetUp() override { PD_Clear(); }
  void TearDown() override { PD_Clear(); }
};

TEST_F(PersistentData, StoreLoadOnceIgnoringCase) {
  static char block[32];
  ASSERT_EQ(PD_Store("t2infoarray", block, sizeof(block)), 1);
  unsigned int length = 12345;
  EXPECT_EQ(PD_Load("T2INFOARRAY", &length), block);
  EXPECT_EQ(length, sizeof(block));

  // The emptied slot keeps its name: a second load finds it and hands out nothing.
  length = 12345;
  EXPECT_EQ(PD_Load("t2infoarray", &length), nullptr);
  EXPECT_EQ(length, 0u);
  length = 12345;
  EXPECT_EQ(PD_Load("never stored anywhere", &length), nullptr);
  EXPECT_EQ(length, 12345u);
  EXPECT_EQ(PD_Load("never stored anywhere", nullptr), nullptr);

  // Names are cut to 63 characters without an error.
  const std::string longName(70, 'n');
  ASSERT_EQ(PD_Store(longName.c_str(), block, 1), 1);
  EXPECT_EQ(PD_Load(longName.c_str(), nullptr), nullptr);
  EXPECT_EQ(PD_Load(longName.substr(0, 63).c_str(), nullptr), block);
}

TEST_F(PersistentData, SeventeenthStoreIsRefused) {
  static char blocks[MAX_PERSISTENT_DATA_STORES + 1];
  for (int i = 0; i < MAX_PERSISTENT_DATA_STORES; i++) {
    ASSERT_EQ(PD_Store(va("slot%d", i), &blocks[i], static_cast<unsigned int>(i)), 1) << i;
  }
  int result = -1;
  const std::string out = CapturePrints([&] { result = PD_Store("extra", &blocks[16], 1); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(out.find("WARNING: No persistent data store found."), std::string::npos) << out;
  for (int i = MAX_PERSISTENT_DATA_STORES - 1; i >= 0; i--) {
    unsigned int length = 999;
    EXPECT_EQ(PD_Load(va("SLOT%d", i), &length), &blocks[i]) << i;
    EXPECT_EQ(length, static_cast<unsigned int>(i));
  }
  EXPECT_EQ(PD_Load("extra", nullptr), nullptr);
}

}  // namespace
