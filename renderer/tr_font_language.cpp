// The text language of the fonts, taken from se_language, and how its byte strings split into
// characters: single bytes, the double-byte codes of the Asian languages and Thai sequences.
#include "renderer/tr_font.h"

thaiCodes_t g_ThaiCodes;

namespace {

// The cvar's modification count the language was last derived for; no real count is this.
int iSE_Language_ModificationCount = -1234;
const cvar_t* languageCvar = nullptr;
fontLanguage_t eLanguage = LANGUAGE_DEFAULT;

struct languageName_t {
  const char* name;
  fontLanguage_t language;
};
constexpr languageName_t languageNames[] = {
    {"russian", LANGUAGE_RUSSIAN},     {"polish", LANGUAGE_POLISH},
    {"korean", LANGUAGE_KOREAN},       {"taiwanese", LANGUAGE_TAIWANESE},
    {"japanese", LANGUAGE_JAPANESE},   {"chinese", LANGUAGE_CHINESE},
    {"thai", LANGUAGE_THAI},
};

bool In(unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; }

struct byteRange_t {
  unsigned low, high;
};

// A language of double-byte codes: two ranges each for lead and trail bytes (an unused range is
// empty), and the codes that are punctuation.
struct doubleByte_t {
  fontLanguage_t language;
  byteRange_t lead[2], trail[2], punctuation;
};
constexpr byteRange_t kNone = {1, 0};
constexpr doubleByte_t doubleByteLanguages[] = {
    {LANGUAGE_KOREAN, {{0xB0, 0xC8}, kNone}, {{0xA1, 0xFE}, kNone}, kNone},
    {LANGUAGE_TAIWANESE, {{0xA1, 0xC6}, {0xC9, 0xF9}}, {{0x40, 0x7E}, {0xA1, 0xFE}}, {0xA140, 0xA153}},
    {LANGUAGE_JAPANESE, {{0x81, 0x9F}, {0xE0, 0xEF}}, {{0x40, 0x7E}, {0x80, 0xFC}}, {0x8140, 0x8151}},
    {LANGUAGE_CHINESE, {{0xA1, 0xF7}, kNone}, {{0xA1, 0xFE}, kNone}, {0xA1A1, 0xA1AD}},
};

bool InEither(unsigned value, const byteRange_t (&ranges)[2]) {
  return In(value, ranges[0].low, ranges[0].high) || In(value, ranges[1].low, ranges[1].high);
}

bool IsPunctuation(unsigned byte) {
  return byte == '!' || byte == ',' || byte == '.' || byte == ':' || byte == ';' || byte == '?';
}

// The longest run of one to three bytes at text whose code the Thai table knows.
unsigned ReadThai(const unsigned char* text, int* length) {
  const std::map<unsigned, int>& codes = g_ThaiCodes.codeToRecord;
  unsigned code = text[0];
  *length = 1;
  if (codes.find(code) == codes.end()) return code;
  for (int n = 1; n < 3 && text[n]; n++) {
    const unsigned longer = code | (static_cast<unsigned>(text[n]) << (8 * n));
    if (codes.find(longer) == codes.end()) break;
    code = longer;
    *length = n + 1;
  }
  return code;
}

}  // namespace

void R_ResetFontLanguage() {
  iSE_Language_ModificationCount = -1234;
  languageCvar = nullptr;
  eLanguage = LANGUAGE_DEFAULT;
}

fontLanguage_t GetLanguageEnum() {
  if (!se_language) return LANGUAGE_DEFAULT;
  if (se_language == languageCvar && se_language->modificationCount == iSE_Language_ModificationCount) {
    return eLanguage;
  }
  languageCvar = se_language;
  iSE_Language_ModificationCount = se_language->modificationCount;
  eLanguage = LANGUAGE_DEFAULT;
  for (const languageName_t& l : languageNames) {
    if (!Y_stricmp(se_language->string, l.name)) eLanguage = l.language;
  }
  return eLanguage;
}

qboolean Language_IsAsian() {
  const fontLanguage_t language = GetLanguageEnum();
  return language >= LANGUAGE_KOREAN && language <= LANGUAGE_THAI ? qtrue : qfalse;
}

qboolean Language_UsesSpaces() {
  switch (GetLanguageEnum()) {
    case LANGUAGE_TAIWANESE:
    case LANGUAGE_JAPANESE:
    case LANGUAGE_CHINESE:
    case LANGUAGE_THAI:
      return qfalse;
    default:
      return qtrue;
  }
}

unsigned AnyLanguage_ReadCharFromString(const char* text, int* byteLength, qboolean* isPunctuation) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned lead = p[0];
  // The trail byte is read only behind a lead byte, so the string's end is never passed.
  const unsigned trail = lead ? p[1] : 0;
  const unsigned pair = lead * 256 + trail;
  bool punctuation = false;
  int length = 1;
  unsigned code = lead;

  const fontLanguage_t language = GetLanguageEnum();
  const doubleByte_t* doubleByte = nullptr;
  for (const doubleByte_t& d : doubleByteLanguages) {
    if (d.language == language) doubleByte = &d;
  }
  if (doubleByte && InEither(lead, doubleByte->lead) && InEither(trail, doubleByte->trail)) {
    code = pair;
    length = 2;
    punctuation = In(pair, doubleByte->punctuation.low, doubleByte->punctuation.high);
  } else if (language == LANGUAGE_THAI && lead >= 0xA0) {
    code = ReadThai(p, &length);
  } else {
    punctuation = IsPunctuation(lead);
  }
  if (byteLength) *byteLength = length;
  if (isPunctuation) *isPunctuation = punctuation ? qtrue : qfalse;
  return code;
}

bool R_ReadThaiTable(const byte* data, int length, std::vector<int32_t>* out) {
  if (!data || length <= 0 || length % 4 != 0) return false;
  out->resize(static_cast<size_t>(length / 4));
  for (size_t i = 0; i < out->size(); i++) {
    int32_t v;
    memcpy(&v, data + 4 * i, 4);
    (*out)[i] = LittleLong(v);
  }
  return true;
}
