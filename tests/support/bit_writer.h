// Test-side packers for message bytes, written from the wire layout (least significant bit
// first; channel headers as little-endian words) and independent of the engine's writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestBitWriter {
  std::vector<uint8_t> bytes;
  int bitCount = 0;

  // The lowest n bits of value, least significant first.
  TestBitWriter& Bits(uint32_t value, int n);
  TestBitWriter& Zeros(int n);
};

// A channel packet: sequence and acknowledge (32 bits each), the yport (16 bits) when
// given, the fragment start and length (16 bits each) when fragment is set, then data.
struct TestPacket {
  uint32_t sequence = 1;
  int32_t acknowledge = 0;
  bool hasYport = false;
  uint16_t yport = 0;
  bool fragment = false;
  uint16_t fragmentStart = 0;
  uint16_t fragmentLength = 0;
  std::vector<uint8_t> data;

  std::vector<uint8_t> Build() const;
};
