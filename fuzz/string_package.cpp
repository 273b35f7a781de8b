// Fuzz target for the string-package file reader: any bytes give entries or an error text,
// never a crash or an over-read. The first byte picks the file's language directory.
#include <cstddef>
#include <cstdint>

#include "core/core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const paths[] = {"strings/english/fuzz.str", "strings/french/fuzz.str",
                                      "strings/klingon/fuzz.ste", "fuzz"};
  const char* path = paths[size ? data[0] % 4 : 0];
  const char* text = reinterpret_cast<const char*>(data) + (size ? 1 : 0);
  const int length = size ? static_cast<int>(size - 1) : 0;

  TheStringPackage.Clear(false);
  TheStringPackage.ParseBuffer(path, text, length, true);
  // A second file on top of the first, as a ".ste" companion would be read.
  TheStringPackage.ParseBuffer(path, text, length, true);
  for (const auto& entry : TheStringPackage.m_StringEntries) {
    SE_GetString(entry.first.c_str());
  }
  SE_GetString("FUZZ_MISSING");
  return 0;
}
