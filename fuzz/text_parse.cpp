// Fuzz target for the script tokenizer, its typed readers and the compressor, and for the
// info-string readers: any text gives tokens and values without a crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core.h"

namespace {

// Every call must move the cursor or end the text; a stuck loop is a fault, not a slow input.
void Tokenize(const std::string& text, int allowLineBreaks, size_t limit) {
  const char* p = text.c_str();
  size_t calls = 0;
  while (p) {
    COM_ParseExt(&p, allowLineBreaks);
    if (++calls > limit) __builtin_trap();
  }
}

void TypedReaders(const std::string& text, size_t limit) {
  const char* p = text.c_str();
  size_t calls = 0;
  while (p) {
    int i;
    float f;
    vec4_t v;
    const char* s;
    switch (calls % 6) {
      case 0: COM_ParseInt(&p, &i); break;
      case 1: COM_ParseFloat(&p, &f); break;
      case 2: COM_ParseVec4(&p, &v); break;
      case 3: COM_ParseString(&p, &s); break;
      case 4: SkipRestOfLine(&p); break;
      default:
        COM_Parse(&p);
        if (p) SkipBracedSection(&p);
        break;
    }
    if (++calls > limit) __builtin_trap();
  }
}

void InfoStrings(const std::string& text) {
  std::string info = text.substr(0, MAX_INFO_STRING - 1);
  try {
    const char* cursor = info.c_str();
    char key[MAX_INFO_STRING], value[MAX_INFO_STRING];
    size_t pairs = 0;
    while (*cursor) {
      const char* before = cursor;
      Info_NextPair(&cursor, key, sizeof(key), value, sizeof(value));
      if (cursor == before && *cursor) cursor++;  // a lone backslash pair yields nothing
      Info_ValueForKey(info.c_str(), key);
      if (++pairs > info.size() + 1) __builtin_trap();
    }
    char buf[MAX_INFO_STRING];
    Y_strncpyz(buf, info.c_str(), sizeof(buf));
    const size_t half = text.size() / 2;
    const std::string k = text.substr(0, half).c_str(), v = text.substr(half).c_str();
    Info_SetValueForKey(buf, k.c_str(), v.c_str());
    Info_ValueForKey(buf, k.c_str());
    Info_SetValueForKey(buf, k.c_str(), "");
  } catch (int) {
    // Oversize strings are drop errors by design; forget them so the burst rule stays quiet.
    Com_ResetErrorState();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t limit = 2 * text.size() + 4;
  parseDataCount = -1;
  COM_BeginParseSession();
  Tokenize(text.c_str(), 1, limit);
  Tokenize(text.c_str(), 0, limit);
  TypedReaders(text.c_str(), limit);
  COM_EndParseSession();

  std::string compressed = text.c_str();
  const int len = COM_Compress(compressed.data());
  if (len < 0 || static_cast<size_t>(len) > std::strlen(text.c_str())) __builtin_trap();

  std::string colours = text.c_str();
  Y_StripColor(colours.data());

  InfoStrings(text);
  return 0;
}
