// Fuzz target for skin files: any text gives at most 128 entries through the token reader,
// never a crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "renderer/tr_model.h"
#include "support/fake_refimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakeri::Reset();
  ri = fakeri::Table();
  std::string text(reinterpret_cast<const char*>(data), size);
  const auto entries = R_ParseSkin(text.c_str(), "models/fuzz.skin", MAX_SKIN_SURFACES);
  if (entries.size() > MAX_SKIN_SURFACES) __builtin_trap();
  for (const auto& [surface, shader] : entries) {
    if (surface.size() >= MAX_QPATH) __builtin_trap();
  }

  // The reader straight over the text, as a caller that loops until the end would.
  const char* cursor = text.c_str();
  for (size_t steps = 0; *cursor && steps <= size; steps++) {
    const char* before = cursor;
    if (!CommaParse(&cursor)[0]) {
      if (cursor < before || cursor > text.c_str() + text.size()) __builtin_trap();
      if (cursor == before) cursor++;  // a byte no token starts with
    }
  }
  fakeri::FreeAll();
  return 0;
}
