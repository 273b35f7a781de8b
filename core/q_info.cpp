// Info strings: backslash-separated key/value pairs of at most 1,023 characters, used for
// user, server and system information. Oversize strings are drop errors.
#include "shared/q_shared.h"

static void Info_CheckSize(const char* info, const char* who) {
  if (strnlen(info, MAX_INFO_STRING) >= MAX_INFO_STRING) Com_Error(ERR_DROP, "%s: oversize infostring", who);
}

const char* Info_ValueForKey(const char* info, const char* key) {
  static char value[2][MAX_INFO_STRING];  // two results may be in use at once
  static int valueIndex = 0;
  if (!info || !key) return "";
  Info_CheckSize(info, "Info_ValueForKey");

  valueIndex ^= 1;
  char pkey[MAX_INFO_STRING];
  const char* s = info;
  if (*s == '\\') s++;
  for (;;) {
    char* o = pkey;
    while (*s != '\\') {
      if (!*s) return "";
      *o++ = *s++;
    }
    *o = '\0';
    s++;

    o = value[valueIndex];
    while (*s != '\\' && *s) *o++ = *s++;
    *o = '\0';

    if (!Y_stricmp(key, pkey)) return value[valueIndex];
    if (!*s) return "";
    s++;
  }
}

void Info_RemoveKey(char* info, const char* key) {
  if (!info || !key) return;
  Info_CheckSize(info, "Info_RemoveKey");
  char pkey[MAX_INFO_STRING];
  char* s = info;
  for (;;) {
    char* start = s;
    if (*s == '\\') s++;
    char* o = pkey;
    while (*s != '\\') {
      if (!*s) return;
      *o++ = *s++;
    }
    *o = '\0';
    s++;
    while (*s != '\\' && *s) s++;

    if (!std::strcmp(key, pkey)) {
      std::memmove(start, s, std::strlen(s) + 1);
      return;
    }
    if (!*s) return;
  }
}

void Info_SetValueForKey(char* info, const char* key, const char* value) {
  if (!info || !key) return;
  if (!value) value = "";
  Info_CheckSize(info, "Info_SetValueForKey");

  for (const char* bad = "\\;\""; *bad; bad++) {
    const char c = *bad;
    if (std::strchr(key, c) || std::strchr(value, c)) {
      Com_Printf("^3Can't use keys or values with a '%c': %s = %s\n", c, key, value);
      return;
    }
  }

  Info_RemoveKey(info, key);
  if (!*value) return;

  char newi[MAX_INFO_STRING];
  // The whole pair's length, not the cut copy's: a pair that does not fit is refused, never
  // stored cut short.
  const size_t newLen =
      static_cast<size_t>(Com_sprintf(newi, sizeof(newi), "\\%s\\%s", key, value));
  const size_t oldLen = std::strlen(info);
  if (newLen + oldLen > MAX_INFO_STRING - 1) {
    Com_Printf("Info string length exceeded\n");
    return;
  }
  // The new pair goes in front of the others.
  std::memmove(info + newLen, info, oldLen + 1);
  std::memcpy(info, newi, newLen);
}

// Copies src up to a backslash or the end into dest, cut to size; returns where it stopped.
static const char* Info_CopyField(const char* s, char* dest, int size) {
  int n = 0;
  while (*s && *s != '\\') {
    if (n < size - 1) dest[n++] = *s;
    s++;
  }
  if (size > 0) dest[n] = '\0';
  return s;
}

void Info_NextPair(const char** head, char* key, int keySize, char* value, int valueSize) {
  if (keySize > 0) key[0] = '\0';
  if (valueSize > 0) value[0] = '\0';
  if (!head || !*head) return;
  const char* s = *head;
  if (*s == '\\') s++;
  s = Info_CopyField(s, key, keySize);
  if (!*s) {
    *head = s;
    return;
  }
  s++;
  *head = Info_CopyField(s, value, valueSize);
}
