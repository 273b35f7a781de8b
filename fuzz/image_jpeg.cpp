// Fuzz target: a hostile JPEG file decoded from memory; a bad file must give a message and no
// pixels, never a crash, an over-read or a hang.
#include <cstdint>

#include "support/image_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzImageDecoder(R_DecodeJPG, data, size);
}
