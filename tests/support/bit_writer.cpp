// The test-side packers of bit_writer.h.
#include "support/bit_writer.h"

// Packs bits into bytes from the lowest bit up, and channel packets from whole little-endian
// words. Bits(5, 3) and then Bits(1, 1) share one byte, 0x0D.
TestBitWriter& TestBitWriter::Bits(uint32_t value, int n) {
  for (int i = 0; i < n; i++, bitCount++) {
    if ((bitCount & 7) == 0) bytes.push_back(0);
    if ((value >> i) & 1u) bytes.back() |= (uint8_t)(1u << (bitCount & 7));
  }
  return *this;
}

TestBitWriter& TestBitWriter::Zeros(int n) {
  // One bit a call, so n may exceed the 32 bits of a value.
  for (int i = 0; i < n; i++) Bits(0, 1);
  return *this;
}

namespace {
void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(v >> (8 * i)));
}
}  // namespace

std::vector<uint8_t> TestPacket::Build() const {
  std::vector<uint8_t> out;
  // Sequence 1 of a fragment goes out as 01 00 00 80.
  PutLE(out, fragment ? (sequence | 0x80000000u) : sequence, 4);
  PutLE(out, (uint32_t)acknowledge, 4);
  if (hasYport) PutLE(out, yport, 2);
  if (fragment) {
    PutLE(out, fragmentStart, 2);
    PutLE(out, fragmentLength, 2);
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
