// Byte-order conversion helpers the two skeletal loaders share.
#pragma once

#include <cstdint>
#include <cstring>

#include "shared/q_shared.h"

// The checks both loaders make first: a whole header, the version, and for a fresh file the
// stated size and its contents (check). Warns as the named loader and gives the stated size,
// or -1 when the file is refused.
typedef bool (*t2FileCheck_t)(const uint8_t* data, int length, char* why, int whySize, void* extra);
int T2_CheckFileHeader(const char* loader, const void* buffer, int length, int headerSize, int expectedVersion,
                       const char* fileName, int inHostOrder, t2FileCheck_t check, void* extra);

// Turns count little-endian 32-bit words (ints or floats) at p into host order in place.
inline void T2_LittleWords(void* p, int64_t count) {
  if constexpr (std::endian::native == std::endian::little) return;
  uint8_t* bytes = static_cast<uint8_t*>(p);
  for (int64_t i = 0; i < count; i++) {
    int32_t v;
    std::memcpy(&v, bytes + 4 * i, 4);
    v = LittleLong(v);
    std::memcpy(bytes + 4 * i, &v, 4);
  }
}

inline void T2_LittleShorts(void* p, int64_t count) {
  if constexpr (std::endian::native == std::endian::little) return;
  uint8_t* bytes = static_cast<uint8_t*>(p);
  for (int64_t i = 0; i < count; i++) {
    int16_t v;
    std::memcpy(&v, bytes + 2 * i, 2);
    v = LittleShort(v);
    std::memcpy(bytes + 2 * i, &v, 2);
  }
}

inline int32_t T2_ReadLittle(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return LittleLong(v);
}
