// The group/pair text reader: its own tokenizer (names end at a blank, values at the end of
// the line) and the recursive group body. Builds on the tree in gp_objects.cpp.
#include "core/generic_parser.h"

namespace {

// Shared by every parse, so parses must not overlap.
char gp_token[MAX_TOKEN_CHARS];

bool GP_IsBlank(unsigned char c) { return (c >= 1 && c <= 32) || c >= 128; }

// Skips blanks and comments. Null when the text ends (the caller's cursor is then exhausted).
const char* GP_SkipWhitespace(const char* data) {
  for (;;) {
    while (GP_IsBlank(static_cast<unsigned char>(*data))) {
      data++;
    }
    if (*data == '\0') {
      return nullptr;
    }
    if (data[0] == '/' && data[1] == '/') {
      data += 2;
      while (*data && *data != '\n') {
        data++;
      }
      continue;
    }
    if (data[0] == '/' && data[1] == '*') {
      data += 2;
      while (*data && !(data[0] == '*' && data[1] == '/')) {
        data++;
      }
      if (*data) {
        data += 2;
      }
      continue;
    }
    return data;
  }
}

// Copies [start, start + length) into the token buffer; an over-long token reads as empty.
const char* GP_SetToken(const char* start, size_t length) {
  if (length >= sizeof(gp_token)) {
    length = 0;
  }
  memcpy(gp_token, start, length);
  gp_token[length] = '\0';
  return gp_token;
}

// Reads one token at *dataPtr. A name ends at the next blank; a value runs to the end of its
// line or to a comment, with trailing control and high bytes (not spaces) dropped.
const char* GP_GetToken(const char** dataPtr, bool isValue) {
  const char* data = *dataPtr ? GP_SkipWhitespace(*dataPtr) : nullptr;
  if (!data) {
    *dataPtr = nullptr;
    return GP_SetToken("", 0);
  }

  if (*data == '"') {
    const char* start = data + 1;
    const char* end = strchr(start, '"');
    if (!end) {
      *dataPtr = nullptr;
      return GP_SetToken(start, strlen(start));
    }
    *dataPtr = end + 1;
    return GP_SetToken(start, static_cast<size_t>(end - start));
  }

  const char* start = data;
  if (!isValue) {
    while (*data && !GP_IsBlank(static_cast<unsigned char>(*data))) {
      data++;
    }
    *dataPtr = data;
    return GP_SetToken(start, static_cast<size_t>(data - start));
  }

  while (*data && *data != '\n' && *data != '\r') {
    if (data[0] == '/' && (data[1] == '/' || data[1] == '*')) {
      break;
    }
    data++;
  }
  *dataPtr = data;
  const char* end = data;
  while (end > start) {
    const unsigned char last = static_cast<unsigned char>(end[-1]);
    if (last >= 32 && last < 128) {
      break;
    }
    end--;
  }
  return GP_SetToken(start, static_cast<size_t>(end - start));
}

}  // namespace

bool CGPGroup::Parse(const char** dataPtr, CTextPool** textPool, int depth) {
  // Bounded so that a hostile file gets a failed parse instead of a blown stack.
  if (depth > GP_MAX_DEPTH) {
    return false;
  }
  char lastToken[MAX_TOKEN_CHARS];

  for (;;) {
    const char* token = GP_GetToken(dataPtr, false);
    if (token[0] == '\0' || strcmp(token, "}") == 0) {
      return true;
    }
    Y_strncpyz(lastToken, token, sizeof(lastToken));

    token = GP_GetToken(dataPtr, true);
    if (strcmp(token, "{") == 0) {
      CGPGroup* group = AddGroup(lastToken, textPool);
      if (!group || !group->Parse(dataPtr, textPool, depth + 1)) {
        return false;
      }
    } else if (strcmp(token, "[") == 0) {
      CGPValue* list = AddPair(lastToken, nullptr, textPool);
      if (!list) {
        return false;
      }
      for (;;) {
        token = GP_GetToken(dataPtr, true);
        if (token[0] == '\0') {
          return false;
        }
        if (strcmp(token, "]") == 0) {
          break;
        }
        const char* value = (*textPool)->AllocText(token, true, textPool);
        if (!value) {
          return false;
        }
        list->AddValue(value);
      }
    } else if (!AddPair(lastToken, token, textPool)) {
      return false;
    }

    if (!*dataPtr) {
      return true;
    }
  }
}
