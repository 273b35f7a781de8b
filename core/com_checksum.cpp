// The MD4 message digest and the 32-bit block checksum folded from it, used for savegame
// chunks and level files. Input words and digest bytes are little-endian on every host.
#include "core/com_misc.h"

// Hashes bytes in 64-byte blocks and folds the 16-byte result into one int. A context goes through
// MD4Init, then MD4Update for each piece of data, then MD4Final, which wipes it, so it needs
// MD4Init again before reuse. Between calls it carries four chaining words, the message length in
// bits and the bytes of an unfinished block. Com_BlockChecksum runs the whole sequence over one
// buffer.
static inline uint32_t MD4_Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
static inline uint32_t MD4_F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
static inline uint32_t MD4_G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
static inline uint32_t MD4_H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

static void MD4_Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; i++) {
    x[i] = static_cast<uint32_t>(block[i * 4]) | static_cast<uint32_t>(block[i * 4 + 1]) << 8 |
           static_cast<uint32_t>(block[i * 4 + 2]) << 16 | static_cast<uint32_t>(block[i * 4 + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  static const int r1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; i++) {
    const uint32_t t = MD4_Rotl(a + MD4_F(b, c, d) + x[i], r1[i & 3]);
    // The variables trade roles at each step. Sixteen steps are four full turns, so each ends the
    // round in the role it began with, and the sums at the end pair up correctly.
    a = d; d = c; c = b; b = t;
  }
  // Order in which this round reads the words: its second step takes word 4 and rotates by 5.
  static const int k2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  static const int r2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; i++) {
    const uint32_t t = MD4_Rotl(a + MD4_G(b, c, d) + x[k2[i]] + 0x5A827999u, r2[i & 3]);
    a = d; d = c; c = b; b = t;
  }
  static const int k3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  static const int r3[4] = {3, 9, 11, 15};
  for (int i = 0; i < 16; i++) {
    const uint32_t t = MD4_Rotl(a + MD4_H(b, c, d) + x[k3[i]] + 0x6ED9EBA1u, r3[i & 3]);
    a = d; d = c; c = b; b = t;
  }

  // Adding the previous state chains this block to all those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  std::memset(x, 0, sizeof(x));
}

void MD4Init(MD4_CTX* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301u;
  context->state[1] = 0xEFCDAB89u;
  context->state[2] = 0x98BADCFEu;
  context->state[3] = 0x10325476u;
  std::memset(context->buffer, 0, sizeof(context->buffer));
}

void MD4Update(MD4_CTX* context, const unsigned char* input, unsigned int inputLen) {
  // Bytes already waiting in the buffer: a count of 536 bits is 67 bytes, which leaves 3.
  unsigned int index = (context->count[0] >> 3) & 0x3F;
  const uint32_t bits = inputLen << 3;
  context->count[0] += bits;
  // A sum smaller than what was added means the low word wrapped, so one is carried. The top three
  // bits lost by the shift are added next.
  if (context->count[0] < bits) context->count[1]++;
  context->count[1] += inputLen >> 29;

  const unsigned int partLen = 64 - index;
  unsigned int i = 0;
  if (inputLen >= partLen) {
    std::memcpy(&context->buffer[index], input, partLen);
    MD4_Transform(context->state, context->buffer);
    // With 10 bytes waiting and 200 coming in, 54 fill the buffer, two blocks are hashed straight
    // from the input and 18 bytes are kept.
    for (i = partLen; i + 63 < inputLen; i += 64) MD4_Transform(context->state, &input[i]);
    index = 0;
  }
  if (inputLen > i) std::memcpy(&context->buffer[index], &input[i], inputLen - i);
}

void MD4Final(unsigned char digest[16], MD4_CTX* context) {
  uint8_t bits[8];
  // The length is saved before padding, because MD4Update counts the padding too.
  for (int i = 0; i < 8; i++) bits[i] = static_cast<uint8_t>(context->count[i >> 2] >> ((i & 3) * 8));

  static const uint8_t padding[64] = {0x80};
  const unsigned int index = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving 8 for the length. At least one byte is added: 3 waiting
  // bytes take 53, and 56 take a full 64.
  const unsigned int padLen = index < 56 ? 56 - index : 120 - index;
  MD4Update(context, padding, padLen);
  MD4Update(context, bits, 8);

  for (int i = 0; i < 16; i++) digest[i] = static_cast<uint8_t>(context->state[i >> 2] >> ((i & 3) * 8));
  std::memset(context, 0, sizeof(*context));
}

int Com_BlockChecksum(const void* buffer, int length) {
  MD4_CTX ctx;
  unsigned char digest[16];
  MD4Init(&ctx);
  // A negative length is a caller's bad count: it checksums nothing rather than over-reading.
  if (length > 0) MD4Update(&ctx, static_cast<const unsigned char*>(buffer), static_cast<unsigned int>(length));
  // With no data added this still yields a fixed value, the digest of an empty message.
  MD4Final(digest, &ctx);
  uint32_t words[4];
  std::memcpy(words, digest, sizeof(words));  // host order, as stored files expect
  return static_cast<int>(words[0] ^ words[1] ^ words[2] ^ words[3]);
}
