// String, path, info-string and text-parsing helpers shared by every subsystem.
// Nothing here allocates: results go to caller buffers or to the fixed static buffers named below.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Included from shared/q_shared.h, which declares the base types first.

// ---- Bounded strings -------------------------------------------------------------------
// A null or too small destination is fatal; a long source is cut unless failIfTooLong asks
// for a fatal error instead.
void Y_strncpyz(char* dest, const char* src, int destsize, int failIfTooLong = 0);
void Y_strcat(char* dest, int size, const char* src);
// Case-insensitive compare folding a-z to upper case and comparing signed characters, so "_"
// sorts after letters and bytes of 128 or more sort first. Results are -1, 0 or 1.
int Y_stricmpn(const char* s1, const char* s2, int n);
int Y_stricmp(const char* s1, const char* s2);  // Y_stricmpn with a limit of 99,999
int Y_strncmp(const char* s1, const char* s2, int n);
char* Y_strlwr(char* s);
char* Y_strupr(char* s);
const char* Y_stristr(const char* s, const char* find);
void Y_StripColor(char* text);
// Returns the length the whole output needs (without the terminator); warns when it is cut.
int Com_sprintf(char* dest, int size, const char* fmt, ...) Q_PRINTF_LIKE(3, 4);
// Formats into the next of four rotating 32,000-byte buffers.
char* va(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);
void Com_TruncateLongString(char* dest /* 64 bytes */, const char* src);

#define Q_COLOR_ESCAPE '^'
inline bool Y_IsColorString(const char* p) {
  return p && p[0] == Q_COLOR_ESCAPE && p[1] >= '0' && p[1] <= '9';
}

// ---- File names ("/" is the only separator) ----------------------------------------------
char* COM_SkipPath(char* path);
const char* COM_SkipPath(const char* path);
const char* COM_GetExtension(const char* name);
void COM_StripExtension(const char* in, char* out, int destsize);
void COM_DefaultExtension(char* path, int maxSize, const char* extension);
// The name with the extension added as COM_DefaultExtension adds it, into out; false, with
// nothing written, when the whole needs more than size - 1 characters. For names typed on the
// console: refused rather than cut, since a cut name can be another file's.
bool COM_NameWithExtension(const char* name, const char* extension, char* out, int size);
int COM_CompareExtension(const char* name, const char* extension);

// ---- Info strings: "\key\value\key\value", at most MAX_INFO_STRING - 1 characters --------
// Returns one of two alternating 1,024-byte buffers.
const char* Info_ValueForKey(const char* info, const char* key);
void Info_SetValueForKey(char* info /* MAX_INFO_STRING bytes */, const char* key, const char* value);
void Info_RemoveKey(char* info, const char* key);
// Reads one pair at *head into key and value, each cut to its buffer size.
void Info_NextPair(const char** head, char* key, int keySize, char* value, int valueSize);

// ---- Parse sessions and the tokenizer -------------------------------------------------------
#define MAX_PARSE_SESSIONS 5

typedef struct parseSession_s {
  char fileName[MAX_QPATH];  // filled by callers that parse a named file
  int line;                  // current line, 1 when the session opens
  int prevLine;              // line on which the last token started, 0 when the session opens
  const char* textStart;     // kept for callers
  const char* cursor;        // a caller's parse position, when it parses through the record
} parseSession_t;

extern parseSession_t parseData[MAX_PARSE_SESSIONS];
extern int parseDataCount;  // index of the innermost open session, -1 when none

// Opening a sixth session or closing one that is not open is fatal.
void COM_BeginParseSession();
void COM_EndParseSession();
// A session open for a scope: it is closed however the parse ends, a dropped error included.
struct ParseSession {
  ParseSession() { COM_BeginParseSession(); }
  ~ParseSession() { COM_EndParseSession(); }
  ParseSession(const ParseSession&) = delete;
  ParseSession& operator=(const ParseSession&) = delete;
};
// The cursor is the address of the caller's text pointer; it is advanced and set to null at
// the end of the text. The token lives in one static 1,024-byte buffer.
char* COM_ParseExt(const char** data_p, int allowLineBreaks);
char* COM_Parse(const char** data_p);
int COM_ParseString(const char** data_p, const char** s);
int COM_ParseInt(const char** data_p, int* i);
int COM_ParseFloat(const char** data_p, float* f);
int COM_ParseVec4(const char** data_p, vec4_t* c);
void SkipBracedSection(const char** program);
void SkipRestOfLine(const char** data);
int COM_Compress(char* data_p);

// ---- Name-to-number tables -------------------------------------------------------------------
typedef struct stringID_table_s {
  const char* name;
  int id;
} stringID_table_t;

// A table ends at the first row whose name is null or empty; -1 when absent.
int GetIDForString(const stringID_table_t* table, const char* name);

// ---- Small checks and conversions ------------------------------------------------------------
float Com_Clamp(float min, float max, float value);
int Com_HexStrToInt(const char* str);
int Y_isanumber(const char* s);
int Y_isintegral(float f);
// atoi without an undefined result: a number outside the int range saturates at its edge.
int Y_atoiClamped(const char* s);
char* Com_SkipCharset(char* s, char* sep);
char* Com_SkipTokens(char* s, int numTokens, char* sep);

// ---- Byte order ------------------------------------------------------------------------------
// The *Swap functions always reverse; the Little* readers turn little-endian file data into
// host order, so they are the identity on a little-endian host.
inline short ShortSwap(short l) {
  const uint16_t u = static_cast<uint16_t>(l);
  return static_cast<short>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}
inline int LongSwap(int l) {
  const uint32_t u = static_cast<uint32_t>(l);
  return static_cast<int>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}
inline float FloatSwap(const float* f) {
  uint32_t bits;
  std::memcpy(&bits, f, sizeof(bits));
  const int swapped = LongSwap(static_cast<int>(bits));
  float out;
  std::memcpy(&out, &swapped, sizeof(out));
  return out;
}
inline short LittleShort(short l) {
  if constexpr (std::endian::native == std::endian::little) return l;
  else return ShortSwap(l);
}
inline int LittleLong(int l) {
  if constexpr (std::endian::native == std::endian::little) return l;
  else return LongSwap(l);
}
inline float LittleFloat(float f) {
  if constexpr (std::endian::native == std::endian::little) return f;
  else return FloatSwap(&f);
}
