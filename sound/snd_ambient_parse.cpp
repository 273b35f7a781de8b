// The reader of "sound/sound.txt": the header, the set lines and the keyword lines of each
// set kind, every position and word bounded by the text.
#include <cstdlib>
#include <cstring>

#include "sound/snd_ambient.h"

namespace {

enum { kTimeBetweenWaves, kSubWaves, kLoopedWave, kVolRange, kRadius, kType, kAmsDir, kOutDir,
       kBaseDir, kNumKeywords };
const char* const keywordNames[kNumKeywords] = {"timeBetweenWaves", "subWaves", "loopedWave",
                                                "volRange",         "radius",   "type",
                                                "amsdir",           "outdir",   "basedir"};

// Keywords each set kind accepts, as bits of the keyword numbers.
constexpr unsigned kGeneralKeys =
    1u << kTimeBetweenWaves | 1u << kSubWaves | 1u << kLoopedWave | 1u << kVolRange;
constexpr unsigned kLocalKeys = kGeneralKeys | 1u << kRadius;
constexpr unsigned kBModelKeys = 1u << kSubWaves;

struct SetKind {
  const char* name;
  unsigned keys;
};
const SetKind setNames[] = {{"generalSet", kGeneralKeys}, {"localSet", kLocalKeys},
                            {"bmodelSet", kBModelKeys}};

// Longest pause between sub-waves we accept: an hour keeps the random draw within an int.
constexpr int kMaxWaveSeconds = 3600;

struct Parser {
  const char* text;
  int size;
  int pos = 0;
  char word[AS_WORD_SIZE] = {};

  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
                                     c == '\v' || c == '\f' || c == '\0'; }
  static bool Blank(char c) { return c == ' ' || c == '\t'; }
  static bool LineEnd(char c) { return c == '\r' || c == '\n'; }

  // Reads the word at from into word (cut to the buffer), passing over white space or, with
  // sameLine, blanks only; answers its length in the text (0: none) and where it began.
  int Word(int from, bool sameLine, int* start = nullptr) {
    int p = from < 0 ? size : from;
    while (p < size && (sameLine ? Blank(text[p]) : Space(text[p]))) p++;
    if (start) *start = p;
    int len = 0;
    while (p + len < size && !Space(text[p + len])) {
      if (len < AS_WORD_SIZE - 1) word[len] = text[p + len];
      len++;
    }
    word[len < AS_WORD_SIZE - 1 ? len : AS_WORD_SIZE - 1] = '\0';
    return len;
  }
  // Just past the first line end at or after from.
  int PastLineEnd(int from) const {
    int p = from;
    while (p < size && !LineEnd(text[p])) p++;
    return p < size ? p + 1 : size;
  }
  bool StartsWith(int at, const char* s) const {
    const int n = static_cast<int>(strlen(s));
    return at + n <= size && strncmp(text + at, s, n) == 0;
  }
  // The integer beginning the next word on this line, or false when it is none.
  bool Int(int* from, int* out) {
    int start;
    const int len = Word(*from, true, &start);
    *from = start + len;
    if (len == 0) return false;
    char* end;
    const long v = strtol(word, &end, 10);
    if (end == word) return false;
    *out = v > 1 << 30 ? 1 << 30 : v < -(1 << 30) ? -(1 << 30) : static_cast<int>(v);
    return true;
  }

  int Register(const char* fmt, const char* a, const char* b = nullptr) {
    char path[2 * AS_WORD_SIZE + 16];
    if (b) {
      snprintf(path, sizeof(path), fmt, a, b);
    } else {
      snprintf(path, sizeof(path), fmt, a);
    }
    return S_RegisterSound(path);
  }

  bool Header(std::string* badType);
  void Range(int from, int* lo, int* hi, int floor, int ceiling);
  void SubWaves(ambientSet_s* set, int lineStart, int keyEnd);
  void Body(ambientSet_s* set, unsigned keys);
};

bool Parser::Header(std::string* badType) {
  for (pos = 0; pos < size; pos = PastLineEnd(pos)) {
    int start;
    const int len = Word(pos, false, &start);
    if (len == 0) break;
    if (Y_stricmp(word, keywordNames[kType]) != 0) continue;
    Word(start + len, true);
    if (Y_stricmp(word, "ambientSet") == 0) return true;
    *badType = word;
    return false;
  }
  return true;
}

void Parser::Range(int from, int* lo, int* hi, int floor, int ceiling) {
  int a, b;
  if (!Int(&from, &a) || !Int(&from, &b)) return;
  a = a < floor ? floor : a > ceiling ? ceiling : a;
  b = b < floor ? floor : b > ceiling ? ceiling : b;
  *lo = a < b ? a : b;
  *hi = a < b ? b : a;
}

// The sub-wave list is read by position arithmetic from where the line was entered, which
// lands on the first wave of a line that starts with the keyword and uses single blanks.
void Parser::SubWaves(ambientSet_s* set, int lineStart, int keyEnd) {
  char dir[AS_WORD_SIZE];
  int dirStart;
  const int dirLen = Word(keyEnd, true, &dirStart);
  memcpy(dir, word, sizeof(dir));
  long q = static_cast<long>(lineStart) + dirLen + 10;
  while (q < size) {
    const int len = Word(static_cast<int>(q), false);
    if (len == 0) {
      q = size;
      break;
    }
    const int handle = Register("sound/%s/%s.wav", dir, word);
    if (set->iNumSubWaves < MAX_WAVES_PER_GROUP) set->hSubWaves[set->iNumSubWaves++] = handle;
    q += len + 1;
    if (q < size && LineEnd(text[q])) {
      q++;
      break;
    }
  }
  pos = q < size ? static_cast<int>(q) : size;
}

void Parser::Body(ambientSet_s* set, unsigned keys) {
  while (pos < size) {
    const int lineStart = pos;
    int start;
    const int len = Word(pos, false, &start);
    if (len == 0) {
      pos = size;
      return;
    }
    int key = 0;
    while (key < kNumKeywords && Y_stricmp(word, keywordNames[key]) != 0) key++;
    if (key == kNumKeywords || !(keys & 1u << key)) return;  // begins what follows the set
    const int keyEnd = start + len;
    switch (key) {
      case kTimeBetweenWaves:
        Range(keyEnd, &set->iWaveTimeMin, &set->iWaveTimeMax, 0, kMaxWaveSeconds);
        break;
      case kVolRange:
        Range(keyEnd, &set->iVolMin, &set->iVolMax, 0, 255);
        break;
      case kRadius: {
        int from = keyEnd;
        Int(&from, &set->iRadius);
        break;
      }
      case kLoopedWave:
        if (Word(keyEnd, true) > 0) set->hLoopedWave = Register("sound/%s.wav", word);
        break;
      case kSubWaves:
        SubWaves(set, lineStart, keyEnd);
        continue;
    }
    pos = PastLineEnd(keyEnd);
  }
}

}  // namespace

bool AS_ParseSetsFromText(const char* text, int length, std::string* badType) {
  Parser p;
  p.text = text;
  p.size = text && length > 0 ? length : 0;
  if (!p.Header(badType)) return false;
  for (const SetKind& kind : setNames) {
    const int kindLen = static_cast<int>(strlen(kind.name));
    p.pos = 0;
    while (p.pos < p.size) {
      if (!p.StartsWith(p.pos, kind.name)) {
        p.pos = p.PastLineEnd(p.pos);
        continue;
      }
      int start;
      const int len = p.Word(p.pos + kindLen + 1, true, &start);
      p.pos = p.PastLineEnd(start + len);
      if (len >= AS_NAME_SIZE) {
        p.word[AS_NAME_SIZE - 1] = '\0';
        Com_Printf("^3WARNING: AS_ParseSets: set name \"%s...\" is longer than %d characters, "
                   "cut\n", p.word, AS_NAME_SIZE - 1);
      }
      if (len > 0 && !AS_IsPrecached(p.word)) continue;
      p.Body(aSets->AddSet(p.word), kind.keys);
    }
  }
  return true;
}
