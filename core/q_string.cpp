// Bounded string copy, append, compare and search, formatted printing, and the small
// checks and conversions of shared/q_string.h. Errors go through Com_Error.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "shared/q_shared.h"

// Copies, joins, compares, searches and converts C strings inside buffers whose size the caller
// passes. Overlong input is treated differently by each writer: the copy cuts it unless told to
// fail, the append raises a fatal error, and the formatter cuts it and prints a warning. The
// comparisons order null before a string and compare bytes as signed. Path, parser and
// string-package code build on these rules, so a change here reaches them.
void Y_strncpyz(char* dest, const char* src, int destsize, int failIfTooLong) {
  if (!dest) Com_Error(ERR_FATAL, "Y_strncpyz: NULL dest");
  if (!src) Com_Error(ERR_FATAL, "Y_strncpyz: NULL src");
  if (destsize < 1) Com_Error(ERR_FATAL, "Y_strncpyz: destsize < 1");
  if (failIfTooLong) {
    // One more than the length, since the terminator must fit as well.
    const size_t need = std::strlen(src) + 1;
    if (need > static_cast<size_t>(destsize)) {
      Com_Error(ERR_FATAL,
                "String dest buffer too small to hold string \"%s\" %d > %d\n(source addr = %p, dest addr = %p",
                src, static_cast<int>(need > INT_MAX ? INT_MAX : need), destsize,
                static_cast<const void*>(src), static_cast<void*>(dest));
    }
  }
  // The rest is zero-filled, as callers comparing whole buffers expect; memmove keeps a copy
  // between overlapping parts of one buffer defined.
  const size_t n = strnlen(src, static_cast<size_t>(destsize - 1));
  std::memmove(dest, src, n);
  // n is at most destsize - 1, so at least one zero is written. With size 8, "abc" is followed by
  // five.
  std::memset(dest + n, 0, static_cast<size_t>(destsize) - n);
}

void Y_strcat(char* dest, int size, const char* src) {
  if (!dest) Com_Error(ERR_FATAL, "Y_strcat: NULL dest");
  if (!src) Com_Error(ERR_FATAL, "Y_strcat: NULL src");
  // An unterminated buffer must not be read past its size.
  const size_t l1 = size > 0 ? strnlen(dest, static_cast<size_t>(size)) : 0;
  if (size < 1 || l1 >= static_cast<size_t>(size)) Com_Error(ERR_FATAL, "Y_strcat: already overflowed");
  const size_t free = static_cast<size_t>(size) - l1;
  // An exact fit is allowed: with size 8 and "abc" in dest, 5 bytes are free and src may have 4
  // characters.
  if (std::strlen(src) + 1 > free) Com_Error(ERR_FATAL, "Y_strcat: cannot append \"%s\" to \"%s\"", src, dest);
  std::memcpy(dest + l1, src, std::strlen(src) + 1);
}

int Y_stricmpn(const char* s1, const char* s2, int n) {
  if (!s1) return s2 ? -1 : 0;
  if (!s2) return 1;
  for (; n > 0; n--) {
    signed char c1 = static_cast<signed char>(*s1++);
    signed char c2 = static_cast<signed char>(*s2++);
    if (c1 != c2) {
      // Folding is to capitals, which affects order as well as equality: 'a' counts as 65 and so
      // sorts before '_' at 95.
      if (c1 >= 'a' && c1 <= 'z') c1 = static_cast<signed char>(c1 - ('a' - 'A'));
      if (c2 >= 'a' && c2 <= 'z') c2 = static_cast<signed char>(c2 - ('a' - 'A'));
      if (c1 != c2) return c1 < c2 ? -1 : 1;
    }
    if (!c1) return 0;
  }
  return 0;
}

// Strings that agree in their first 99999 characters count as equal.
int Y_stricmp(const char* s1, const char* s2) { return Y_stricmpn(s1, s2, 99999); }

int Y_strncmp(const char* s1, const char* s2, int n) {
  if (!s1) return s2 ? -1 : 0;
  if (!s2) return 1;
  for (; n > 0; n--) {
    const signed char c1 = static_cast<signed char>(*s1++);
    const signed char c2 = static_cast<signed char>(*s2++);
    if (c1 != c2) return c1 < c2 ? -1 : 1;
    if (!c1) return 0;
  }
  return 0;
}

char* Y_strlwr(char* s) {
  // The cast matters: tolower is undefined for negative values other than EOF, which a plain char
  // above 127 can be.
  for (char* p = s; p && *p; p++) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return s;
}

char* Y_strupr(char* s) {
  for (char* p = s; p && *p; p++) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return s;
}

static inline int Y_LowerLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : static_cast<unsigned char>(c);
}

const char* Y_stristr(const char* s, const char* find) {
  if (!s || !find) return nullptr;
  if (!*find) return s;
  for (; *s; s++) {
    size_t i = 0;
    while (find[i] && s[i] && Y_LowerLetter(s[i]) == Y_LowerLetter(find[i])) i++;
    // The end of find was reached, so everything matched; if s ran out first, find[i] is still set
    // and the search goes on.
    if (!find[i]) return s;
  }
  return nullptr;
}

void Y_StripColor(char* text) {
  if (!text) return;
  // Removing one code can join a caret to a digit, so repeat until a pass removes nothing.
  bool removed = true;
  // "^^11x" shows the need: the first pass removes the inner "^1" and leaves "^1x", the second
  // leaves "x", and the third finds nothing.
  while (removed) {
    removed = false;
    const char* in = text;
    char* out = text;
    while (*in) {
      if (Y_IsColorString(in)) {
        in += 2;
        removed = true;
      } else {
        *out++ = *in++;
      }
    }
    *out = '\0';
  }
}

// Returns the length the full text needs, not what was stored, so a result of size or more means
// it was cut. With size 0 nothing is written and the text is only measured.
int Com_sprintf(char* dest, int size, const char* fmt, ...) {
  if (size < 0) size = 0;
  va_list ap;
  va_start(ap, fmt);
  const int len = size > 0 ? std::vsnprintf(dest, static_cast<size_t>(size), fmt, ap) : std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (len < 0) {  // an encoding error: report an empty result
    if (size > 0) dest[0] = '\0';
    return 0;
  }
  if (len >= size) {
    // The guard keeps len + 1 from overflowing.
    Com_Printf("Com_sprintf: Output length %d too short, require %d bytes.\n", size, len == INT_MAX ? len : len + 1);
  }
  return len;
}

// The result stays valid until the fourth call after this one reuses its buffer. Keep a copy of
// anything needed longer; text past 31999 characters is cut.
char* va(const char* fmt, ...) {
  static char buffers[4][32000];
  static unsigned index = 0;
  char* buf = buffers[index];
  index = (index + 1) & 3;
  va_list ap;
  va_start(ap, fmt);
  if (std::vsnprintf(buf, sizeof(buffers[0]), fmt, ap) < 0) buf[0] = '\0';
  va_end(ap);
  return buf;
}

void Com_TruncateLongString(char* dest, const char* src) {
  if (!dest) Com_Error(ERR_FATAL, "Y_strncpyz: NULL dest");
  if (!src || std::strlen(src) <= MAX_QPATH) {
    Y_strncpyz(dest, src, MAX_QPATH);
    return;
  }
  const size_t len = std::strlen(src);
  std::memcpy(dest, src, 28);
  std::memcpy(dest + 28, " ... ", 5);
  // Keeps the first 28 and last 29 characters: of 100, those are 0 to 27 and 71 to 99. With the 5
  // between them that is 62, hence the terminator's place.
  std::memcpy(dest + 33, src + len - 29, 29);
  dest[62] = '\0';
}

// NaN fails both tests and is returned unchanged.
float Com_Clamp(float min, float max, float value) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

// Requires a small "0x" and then hex digits to the end: "0x1F" gives 1 * 16 + 15 = 31.
// "0xFFFFFFFF" gives -1, the same value as an error.
int Com_HexStrToInt(const char* str) {
  if (!str || str[0] != '0' || str[1] != 'x') return -1;
  // Unsigned, so that long texts wrap instead of overflowing.
  uint32_t n = 0;
  for (const char* p = str + 2; *p; p++) {
    const char c = *p;
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return -1;
    n = n * 16u + digit;
  }
  return static_cast<int>(n);
}

int Y_isanumber(const char* s) {
  if (!s || !*s) return 0;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an older error would otherwise be
  // taken for this one.
  errno = 0;
  const double d = std::strtod(s, &end);
  // "nan" and the infinities convert, but no range can hold them.
  if (errno == ERANGE || !std::isfinite(d)) return 0;
  // The whole text must be used up: "12" passes, "12 " and "12abc" do not.
  return *end == '\0';
}

int Y_atoiClamped(const char* s) {
  if (!s) return 0;
  // strtoll itself stops at the limits of long long, so even longer digit strings reach the clamps
  // below with the right sign.
  const long long v = std::strtoll(s, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int Y_isintegral(float f) {
  // A value outside the int range has no defined conversion; none of those is taken as integral.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return 0;
  return static_cast<float>(static_cast<int>(f)) == f;
}

int GetIDForString(const stringID_table_t* table, const char* name) {
  if (!table || !name) return -1;
  // The table must end in an entry with a null or empty name. The first match wins.
  for (int i = 0; table[i].name && table[i].name[0]; i++) {
    if (!Y_stricmp(table[i].name, name)) return table[i].id;
  }
  return -1;
}

static inline bool Com_CharIsOneOfCharset(char c, const char* set) {
  // c is tested first because strchr also finds the terminator of set; without that, the skipping
  // loops would run past the end of the text.
  return c && set && std::strchr(set, c);
}

char* Com_SkipCharset(char* s, char* sep) {
  if (!s) return nullptr;
  while (Com_CharIsOneOfCharset(*s, sep)) s++;
  return s;
}

// Returns the text behind the given number of separator runs: skipping 2 in "a b  c" gives "c".
// With too few runs the start comes back, not the end.
char* Com_SkipTokens(char* s, int numTokens, char* sep) {
  if (!s || numTokens < 1) return s;
  int runs = 0;
  char* p = s;
  while (*p) {
    if (Com_CharIsOneOfCharset(*p, sep)) {
      while (Com_CharIsOneOfCharset(*p, sep)) p++;
      if (++runs == numTokens) return p;
    } else {
      p++;
    }
  }
  return s;
}
