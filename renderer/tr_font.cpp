// Fonts: the metrics files, the glyph pages of the Asian languages, the substitute fonts of
// Russian and Polish, the registry of handles and the "fontlist" and "r_reloadfonts" commands.
#include <algorithm>
#include <cmath>
#include <climits>

#include "renderer/tr_font.h"

// Turns font names into numbered records and, for each character code, hands out its metrics,
// texture coordinates and shader. RE_RegisterFont builds a CFontInfo and files it under a handle.
// GetFont turns the handle back into a record, refreshes its glyph pages for the current language
// and may put a Russian or Polish font in its place, after which GetLetter answers for single
// characters. The records share one pair of Thai tables and one non-scaled range, both set during
// page set-up. The fontDraw pointers must be filled before a font is registered, because the
// constructor registers shaders through them.
fontDraw_t fontDraw;
int g_iNonScaledCharRange = 0x7FFFFFFF;
// The next handle to give out. It starts at 1 so that 0 can mean no font.
int g_iCurrentFontIndex = 1;

namespace {

// Names that differ only in case share one registry entry.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return Y_stricmp(a.c_str(), b.c_str()) < 0; }
};

// Indexed by handle, with slot 0 left empty. The records are held by pointer, so a CFontInfo stays
// at its address when registering another font resizes the array; GetFont relies on this while it
// registers a substitute.
std::vector<std::unique_ptr<CFontInfo>> g_vFontArray;
// Name to handle. A name whose metrics did not load is kept with 0, so asking again does not read
// the disk again.
std::map<std::string, int, CaseLess> g_mapFontIndexes;

struct pageSet_t {
  fontLanguage_t language;
  const char* code;
  int pages;
  // Cells along one side of a 1024-texel page. The cell size in the file name follows from it: 32
  // across gives "kor_32_1024_0", 64 across gives "tai_16_1024_0".
  int cellsAcross;
  int advanceOverHeight;  // the page glyph's advance is the capped height plus this
  int nonScaledCharRange;
};
constexpr pageSet_t pageSets[] = {
    {LANGUAGE_KOREAN, "kor", 3, 32, -1, 255},
    {LANGUAGE_TAIWANESE, "tai", 4, 64, 3, 255},
    {LANGUAGE_JAPANESE, "jap", 3, 64, 3, 255},
    {LANGUAGE_CHINESE, "chi", 3, 64, 3, 255},
    {LANGUAGE_THAI, "tha", 3, 32, 0, 0x7FFFFFFF},
};

struct sbcsOverride_t {
  const char* name;
  fontLanguage_t language;
};
constexpr sbcsOverride_t g_SBCSOverrideLanguages[] = {
    {"russian", LANGUAGE_RUSSIAN},
    {"polish", LANGUAGE_POLISH},
};

const pageSet_t* PagesOf(fontLanguage_t language) {
  for (const pageSet_t& set : pageSets) {
    if (set.language == language) return &set;
  }
  return nullptr;
}

bool In(unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; }

// Clamps before narrowing, so 40000 becomes 32767 instead of wrapping negative.
short ToShort(long value) { return static_cast<short>(std::clamp(value, long{SHRT_MIN}, long{SHRT_MAX})); }

// Scaled glyph metrics of a substitute font: truncated, or rounded when the font rounds.
short ScaledMetric(int value, float scale, bool round) {
  // With a value of 7 and a scale of 0.5 this is 3.5, which rounds to 4 or truncates to 3.
  const float v = value * scale;
  return ToShort(static_cast<long>(round ? std::floor(v + 0.5f) : std::trunc(v)));
}

// A number that changes when se_language is set, letting each font notice that its pages are for
// an earlier setting.
int CurrentLanguageStamp() { return se_language ? se_language->modificationCount : 0; }

void LoadThaiTables() {
  thaiCodes_t& thai = g_ThaiCodes;
  // The files are read once. Either outcome leaves something behind in the shared tables, so later
  // fonts skip the reading, and a stored failure is raised again below.
  if (thai.widths.empty() && thai.codeToRecord.empty() && thai.failure.empty()) {
    static const char* const codesPath = "fonts/tha_codes.dat";
    static const char* const widthsPath = "fonts/tha_widths.dat";
    std::vector<int32_t> records;
    void* buffer = nullptr;
    int length = ri.FS_ReadFile(codesPath, &buffer);
    const bool codesOk = R_ReadThaiTable(static_cast<const byte*>(buffer), length, &records);
    if (buffer) ri.FS_FreeFile(buffer);
    if (!codesOk) {
      thai.failure = va("Error with file \"%s\", size = %d!\n", codesPath, length);
    } else {
      // Maps a character code to its record number, which is also its cell number on the pages. If
      // a code occurs twice, the later record wins.
      for (size_t i = 0; i < records.size(); i++) thai.codeToRecord[static_cast<unsigned>(records[i])] = static_cast<int>(i);
      std::vector<int32_t> widths;
      buffer = nullptr;
      length = ri.FS_ReadFile(widthsPath, &buffer);
      // Widths are looked up by the same record number as the codes, so the two files must have
      // equal counts.
      const bool widthsOk = R_ReadThaiTable(static_cast<const byte*>(buffer), length, &widths) &&
                            widths.size() == records.size();
      if (buffer) ri.FS_FreeFile(buffer);
      if (!widthsOk) {
        thai.failure = va("Error with file \"%s\", size = %d!\n", widthsPath, length);
      } else {
        thai.widths.assign(widths.begin(), widths.end());
      }
    }
  }
  if (!thai.failure.empty()) {
    // The language goes back to English before the error is raised; otherwise the next page set-up
    // would ask for Thai and hit the same failure.
    ri.Cvar_Set("se_language", "english");
    ri.Error(ERR_DROP, "%s", thai.failure.c_str());
  }
}

// The glyph-page files a build script must gather, opened once so that they are recorded.
void TouchForeignFonts() {
  static bool bDone = false;
  if (!com_buildScript || com_buildScript->integer != 2 || bDone) return;
  bDone = true;
  Com_Printf("com_buildScript(2): Registering foreign fonts...\n");
  auto touch = [](const char* path) {
    fileHandle_t f = 0;
    ri.FS_FOpenFileRead(path, &f, qfalse);
    if (f) ri.FS_FCloseFile(f);
  };
  for (const char* language : {"russian", "polish"}) {
    touch(va("fonts/%s.tga", language));
    touch(va("fonts/%s.fontdat", language));
  }
  for (const pageSet_t& set : pageSets) {
    if (set.language == LANGUAGE_THAI) {
      touch("fonts/tha_codes.dat");
      touch("fonts/tha_widths.dat");
    }
    for (int page = 0; page < set.pages; page++) {
      touch(va("fonts/%s_%d_1024_%d.tga", set.code, 1024 / set.cellsAcross, page));
    }
  }
}

// The slot of a handle when it holds a font that loaded.
CFontInfo* FontAt(int handle) {
  // Drops the style bits, so 0x80000003 finds the font in slot 3.
  const int index = handle & FONT_HANDLE_MASK;
  if (index <= 0 || index >= g_iCurrentFontIndex || index >= static_cast<int>(g_vFontArray.size())) return nullptr;
  CFontInfo* font = g_vFontArray[index].get();
  return font && font->pointSize > 0 ? font : nullptr;
}

void BringPagesUpToDate(CFontInfo* font) {
  if (font->height == 0 || font->isInventedAlphabet) {
    font->DropPages();
  } else {
    font->UpdateAsianIfNeeded(false);
  }
}

}  // namespace

// ---- reading a metrics file --------------------------------------------------------------

bool R_ReadFontdat(const byte* data, int length, fontdat_t* out) {
  // The size is 256 glyphs of 28 bytes, 7168 in all, plus 12 bytes of trailer. Four shorts are
  // read from the trailer and its last four bytes are ignored.
  if (!data || length != FONTDAT_SIZE) return false;
  // The readers copy bytes out instead of casting the pointer, so the offsets need no alignment,
  // then convert from little-endian order.
  auto i16 = [&](int at) {
    int16_t v;
    memcpy(&v, data + at, 2);
    return static_cast<short>(LittleShort(v));
  };
  auto i32 = [&](int at) {
    int32_t v;
    memcpy(&v, data + at, 4);
    return LittleLong(v);
  };
  auto f32 = [&](int at) {
    float v;
    memcpy(&v, data + at, 4);
    return LittleFloat(v);
  };
  for (int i = 0; i < FONTDAT_GLYPHS; i++) {
    const int at = i * static_cast<int>(sizeof(fontGlyph_t));
    fontGlyph_t& g = out->glyphs[i];
    g.width = i16(at);
    g.height = i16(at + 2);
    g.horizAdvance = i16(at + 4);
    g.horizOffset = i16(at + 6);
    g.baseline = i32(at + 8);
    g.sLeft = f32(at + 12);
    g.tTop = f32(at + 16);
    g.sRight = f32(at + 20);
    g.tBottom = f32(at + 24);
  }
  out->pointSize = i16(7168);
  out->height = i16(7170);
  out->ascender = i16(7172);
  out->descender = i16(7174);
  return true;
}

// For example 1.2857 becomes 12.857, then 13 after adding a half and flooring, and so 1.3.
float RoundTenth(float value) { return std::floor(value * 10.0f + 0.5f) / 10.0f; }

// ---- one font --------------------------------------------------------------------------------

CFontInfo::CFontInfo(const char* name) {
  char path[MAX_QPATH * 2];
  Com_sprintf(path, sizeof(path), "fonts/%s.fontdat", COM_SkipPath(name));
  isInventedAlphabet = strcmp(name, "veskrit") == 0;
  memset(glyphs, 0, sizeof(glyphs));

  // The size is checked first without loading. A missing or wrongly sized file leaves pointSize at
  // 0, which RE_RegisterFont takes as a failed load.
  if (ri.FS_ReadFile(path, nullptr) == FONTDAT_SIZE) {
    void* buffer = nullptr;
    const int length = ri.FS_ReadFile(path, &buffer);
    fontdat_t dat;
    if (R_ReadFontdat(static_cast<const byte*>(buffer), length, &dat)) {
      memcpy(glyphs, dat.glyphs, sizeof(glyphs));
      pointSize = dat.pointSize;
      height = dat.height;
      ascender = dat.ascender;
      descender = dat.descender;
      roundMetrics = 0;
      if (height == 0) {
        // The descender is a tenth of the point size plus two, to the nearest pixel: a point
        // size of 25 gives 5.
        height = pointSize;
        descender = static_cast<int>(std::floor(pointSize / 10.0f + 2 + 0.5f));
        ascender = pointSize - descender;
      }
    }
    if (buffer) ri.FS_FreeFile(buffer);
  }

  // The path without its extension serves as the shader name, and GetFont later builds the
  // substitute's name from its last part.
  COM_StripExtension(path, fontName, sizeof(fontName));
  glyphShader = fontDraw.RegisterShaderNoMip(fontName);
  pageShaders[0] = 0;
  pageLanguageStamp = -1;
  if (height != 0 && !isInventedAlphabet) UpdateAsianIfNeeded(true);
}

void CFontInfo::DropPages() {
  pageShaders[0] = 0;
  pageLanguageStamp = -1;
}

// Sets up the glyph pages for the current language, or drops them when it has none. Unless forced,
// it returns early if the language stamp is unchanged and page 0 has a shader, so GetFont can call
// it on every lookup.
void CFontInfo::UpdateAsianIfNeeded(bool force) {
  const pageSet_t* set = PagesOf(GetLanguageEnum());
  if (!set) {
    DropPages();
    return;
  }
  // Page glyphs are at least 16 pixels high, even in a smaller font.
  const int capped = std::max(height, 16);
  const int stamp = CurrentLanguageStamp();
  if (pageLanguageStamp == stamp && pageShaders[0] != 0 && !force) return;
  pageLanguageStamp = stamp;

  g_iNonScaledCharRange = set->nonScaledCharRange;
  pageCellsAcross = set->cellsAcross;
  if (set->language == LANGUAGE_THAI) {
    LoadThaiTables();
    thaiTables = &g_ThaiCodes;
  }
  // pageShaders has four entries, which the largest set, Taiwanese, fills completely.
  for (int page = 0; page < set->pages; page++) {
    pageShaders[page] =
        fontDraw.RegisterShaderNoMip(va("fonts/%s_%d_1024_%d", set->code, 1024 / set->cellsAcross, page));
  }
  pagesLoaded = set->pages;

  pageGlyph = fontGlyph_t{};
  pageGlyph.width = ToShort(capped);
  pageGlyph.height = ToShort(capped);
  pageGlyph.horizAdvance = ToShort(capped + set->advanceOverHeight);
  pageGlyph.horizOffset = 0;
  // Centres the enlarged glyph on the font's line: a height of 12 is raised to 16 and moves the
  // baseline by 2. From 16 upwards nothing is added.
  pageGlyph.baseline = ascender + (capped - height) / 2;
  // The last page's picture has half the height, so GetLetter divides it into half as many rows.
  lastPageHalfHeight = 1;
}

// Packs a two-byte code, or a Thai code, into a cell number counted across all pages. The result 0
// means that the code has no page glyph, and GetLetter then uses the ordinary 256-glyph table.
int CFontInfo::GetCollapsedAsianCode(unsigned code) const {
  if (!pageShaders[0]) return 0;
  const unsigned lead = code >> 8, trail = code & 0xFF;
  switch (GetLanguageEnum()) {
    case LANGUAGE_KOREAN:
      // Each lead byte takes 96 cells though only 94 trail bytes are valid. 0xB0A1 gives cell 1
      // and 0xB1A1 gives 97, so no valid code yields 0.
      if (In(lead, 0xB0, 0xC8) && In(trail, 0xA1, 0xFE)) return (lead - 0xB0) * 96 + (trail - 0xA0);
      return 0;
    case LANGUAGE_TAIWANESE:
      if (!In(lead, 0xA1, 0xC6) && !In(lead, 0xC9, 0xF9)) return 0;
      // The two trail ranges land on 0 to 62 and 65 to 158 within a row of 160. The highest code,
      // 0xF9FE, gives 88 * 160 + 158 = 14238, inside the 14336 cells of three full pages and a
      // half one.
      if (In(trail, 0x40, 0x7E)) return (lead - 0xA1) * 160 + (trail - 0x40);
      if (In(trail, 0xA1, 0xFE)) return (lead - 0xA1) * 160 + (trail - 0x60);
      return 0;
    case LANGUAGE_JAPANESE: {
      int row;
      if (In(lead, 0x81, 0x9F)) {
        row = lead - 0x81;
      } else if (In(lead, 0xE0, 0xEF)) {
        // Closes the gap between the lead ranges: 0x9F is row 30 and 0xE0 is row 31. The trail
        // offsets below likewise skip 0x7F, so a row has exactly 188 cells.
        row = lead - 0xC1;
      } else {
        return 0;
      }
      if (In(trail, 0x40, 0x7E)) return row * 188 + (trail - 0x40);
      if (In(trail, 0x80, 0xFC)) return row * 188 + (trail - 0x41);
      return 0;
    }
    case LANGUAGE_CHINESE:
      if (In(lead, 0xA1, 0xF7) && In(trail, 0xA1, 0xFE)) return (lead - 0xA1) * 95 + (trail - 0xA0);
      return 0;
    case LANGUAGE_THAI: {
      if (code < 0xA0 || !thaiTables) return 0;
      const auto it = thaiTables->codeToRecord.find(code);
      return it == thaiTables->codeToRecord.end() ? 0 : it->second;
    }
    default:
      return 0;
  }
}

// The result often points at pageGlyph, a scratch record that the next call on the same font
// overwrites, so use or copy it before asking for another letter. A null shader asks for metrics
// only.
const fontGlyph_t* CFontInfo::GetLetter(unsigned code, int* shader) {
  const int cell = pageShaders[0] ? GetCollapsedAsianCode(code) : 0;
  if (cell) {
    const fontLanguage_t language = GetLanguageEnum();
    const bool thai = language == LANGUAGE_THAI;
    int thaiWidth = 0;
    if (thai) {
      const std::vector<int>& widths = thaiTables->widths;
      // Code 0xD3 has a fixed width of 20, matching the texels 9 to 29 taken from its cell below.
      thaiWidth = code == 0xD3 ? 20 : static_cast<size_t>(cell) < widths.size() ? widths[cell] : 0;
      // Measuring asks for no shader, but still wants this character's own width.
      pageGlyph.width = ToShort(thaiWidth);
      pageGlyph.horizAdvance = ToShort(static_cast<long>(thaiWidth) + 1);
    }
    // The texture coordinates are not refreshed on this path and may belong to an earlier letter.
    if (!shader) return &pageGlyph;

    const int across = pageCellsAcross;
    const int cellsPerPage = across * across;
    // Korean cell 2100, with 1024 cells a page, is cell 52 of page 2: row 1, column 20. That is
    // the half-height last page, so vd is 16, a cell is 64 texels high and tTop is 1/16.
    int page = cell / cellsPerPage;
    int inPage = cell - page * cellsPerPage;
    if (page >= pagesLoaded) {
      // Only an over-long Thai table reaches past the pages: such a cell is drawn from page 0,
      // inside that page's picture.
      page = 0;
      inPage = cell % cellsPerPage;
    }
    const int row = inPage / across, column = inPage % across;
    const int vd = page == pagesLoaded - 1 && lastPageHalfHeight ? across / 2 : across;
    const int cellW = 1024 / across, cellH = 1024 / vd;
    fontGlyph_t& g = pageGlyph;
    switch (language) {
      case LANGUAGE_KOREAN:
        g.sLeft = static_cast<float>(column) / across;
        g.tTop = static_cast<float>(row) / vd;
        g.sRight = static_cast<float>(column + 1) / across;
        g.tBottom = static_cast<float>(row + 1) / vd;
        break;
      case LANGUAGE_TAIWANESE:
        // Trims a texel from the left and top: column 2 of 16-texel cells spans 33 to 48. Japanese
        // and Chinese trim the right and bottom instead.
        g.sLeft = (column * cellW + 1) / 1024.0f;
        g.tTop = (row * cellH + 1) / 1024.0f;
        g.sRight = (column + 1) * cellW / 1024.0f;
        g.tBottom = (row + 1) * cellH / 1024.0f;
        break;
      case LANGUAGE_THAI:
        g.sLeft = (column * cellW + (code == 0xD3 ? 9 : 0)) / 1024.0f;
        g.tTop = row * cellH / 1024.0f;
        g.sRight = (static_cast<float>(column * cellW) + (code == 0xD3 ? 29 : thaiWidth)) / 1024.0f;
        g.tBottom = ((row + 1) * cellH - 1) / 1024.0f;
        break;
      default:  // Japanese and Chinese
        g.sLeft = column * cellW / 1024.0f;
        g.tTop = row * cellH / 1024.0f;
        g.sRight = ((column + 1) * cellW - 1) / 1024.0f;
        g.tBottom = ((row + 1) * cellH - 1) / 1024.0f;
        break;
    }
    *shader = pageShaders[page];
    return &pageGlyph;
  }

  if (shader) *shader = glyphShader;
  const fontGlyph_t& glyph = glyphs[code & 0xFF];
  // The value -1 marks a font that is not standing in for another; its glyphs are returned
  // straight from the table.
  if (substituteScale == -1.0f) return &glyph;
  // Scales a copy, so the table keeps its original metrics and repeated calls do not compound the
  // scale.
  pageGlyph = glyph;
  pageGlyph.width = ScaledMetric(glyph.width, substituteScale, roundMetrics);
  pageGlyph.height = ScaledMetric(glyph.height, substituteScale, roundMetrics);
  pageGlyph.horizAdvance = ScaledMetric(glyph.horizAdvance, substituteScale, roundMetrics);
  const float baseline = glyph.baseline * substituteScale;
  pageGlyph.baseline = static_cast<int>(std::clamp(roundMetrics ? std::floor(baseline + 0.5f) : std::trunc(baseline),
                                                   -1e9f, 1e9f));
  return &pageGlyph;
}

int CFontInfo::GetLetterWidth(unsigned code) {
  // A glyph of zero width is measured as a full stop, so a missing character still takes up room.
  const int width = GetLetter(code, nullptr)->width;
  return width ? width : glyphs[int{'.'}].width;
}

int CFontInfo::GetLetterHorizAdvance(unsigned code) {
  const int advance = GetLetter(code, nullptr)->horizAdvance;
  return advance ? advance : glyphs[int{'.'}].horizAdvance;
}

// ---- the registry ------------------------------------------------------------------------

CFontInfo* GetFont(int handle) {
  CFontInfo* font = FontAt(handle);
  if (!font) return nullptr;
  BringPagesUpToDate(font);
  if (font->isInventedAlphabet) return font;

  const fontLanguage_t language = GetLanguageEnum();
  for (const sbcsOverride_t& over : g_SBCSOverrideLanguages) {
    if (over.language != language) continue;
    // Here -1 means not tried yet, 0 that no substitute loaded, and a positive value is the
    // substitute's handle.
    if (font->substituteFont == -1) {
      // The name carries the base font, as in "somefont/russian", while the constructor keeps only
      // the last part for the file. Each base font thus gets its own record of the same metrics,
      // with its own scale.
      const int handle2 = RE_RegisterFont(va("%s/%s", COM_SkipPath(font->fontName), over.name));
      CFontInfo* sub = FontAt(handle2);
      if (sub) {
        BringPagesUpToDate(sub);
        // Must come before the next line overwrites the substitute's point size, or the ratio
        // would always be 1. A base of 18 over a substitute of 14 gives 1.3.
        sub->substituteScale = RoundTenth(static_cast<float>(font->pointSize) / sub->pointSize);
        sub->pointSize = font->pointSize;
        sub->height = font->height;
        sub->ascender = font->ascender;
        sub->descender = font->descender;
        sub->roundMetrics = 1;
      }
      font->substituteFont = sub ? handle2 : 0;
    }
    if (font->substituteFont > 0) {
      if (CFontInfo* sub = FontAt(font->substituteFont)) {
        BringPagesUpToDate(sub);
        return sub;
      }
    }
    break;
  }
  return font;
}

int RE_RegisterFont(const char* name) {
  if (!name) return 0;
  char key[MAX_QPATH];
  Y_strncpyz(key, name, sizeof(key));
  const auto known = g_mapFontIndexes.find(key);
  if (known != g_mapFontIndexes.end()) return known->second;

  // A drop error in the page set-up releases the unfinished font: it gets no handle.
  auto font = std::make_unique<CFontInfo>(name);
  // A font that fails to load still uses up a handle and a slot, though its caller receives 0.
  const int handle = g_iCurrentFontIndex++;
  const bool loaded = font->pointSize > 0;
  g_vFontArray.resize(static_cast<size_t>(handle) + 1);
  g_vFontArray[handle] = std::move(font);
  TouchForeignFonts();
  g_mapFontIndexes[key] = loaded ? handle : 0;
  return loaded ? handle : 0;
}

void R_InitFonts() {
  // A start without a shutdown before it must not keep handles into a registry it resets.
  if (!g_vFontArray.empty() || !g_mapFontIndexes.empty()) R_ShutdownFonts();
  g_iNonScaledCharRange = 0x7FFFFFFF;
  g_iCurrentFontIndex = 1;
  R_ResetFontLanguage();
}

// Destroys the records, so pointers obtained from GetFont are invalid afterwards. Clearing the
// Thai tables also forgets a stored failure, so the files are tried again.
void R_ShutdownFonts() {
  g_vFontArray.clear();
  g_mapFontIndexes.clear();
  g_iCurrentFontIndex = 1;
  g_ThaiCodes = thaiCodes_t{};
}

void R_FontList_f() {
  static const char* const rule = "------------------------------------\n";
  Com_Printf("%s", rule);
  // GetFont may register a substitute and so insert into this map during the walk. Insertion
  // leaves std::map iterators valid, and a new name that sorts later is listed too.
  for (const auto& [name, handle] : g_mapFontIndexes) {
    if (const CFontInfo* font = GetFont(handle)) {
      Com_Printf("%3i:%s  ps:%hi h:%hi a:%hi d:%hi\n", handle, font->fontName, static_cast<short>(font->pointSize),
                 static_cast<short>(font->height), static_cast<short>(font->ascender),
                 static_cast<short>(font->descender));
    }
  }
  Com_Printf("%s", rule);
}

// Registers the same names again in handle order, so handles held elsewhere keep their meaning.
// Names are gathered before anything is released: a handle without a name, such as that of a font
// that failed to load, ends the command with the registry intact.
void R_ReloadFonts_f() {
  std::vector<std::string> names;
  for (int handle = 1; handle < g_iCurrentFontIndex; handle++) {
    const auto named = std::find_if(g_mapFontIndexes.begin(), g_mapFontIndexes.end(),
                                    [&](const auto& entry) { return entry.second == handle; });
    if (named == g_mapFontIndexes.end()) {
      Com_Printf("Problem encountered finding current fonts, ignoring.\n");
      return;
    }
    names.push_back(named->first);
  }
  R_ShutdownFonts();
  g_iNonScaledCharRange = 0x7FFFFFFF;
  g_iCurrentFontIndex = 1;
  for (const std::string& name : names) RE_RegisterFont(name.c_str());
  Com_Printf("Done.\n");
}

void R_FontDrawThroughRenderer() {
  fontDraw.RegisterShaderNoMip = RE_RegisterShaderNoMip;
  fontDraw.SetColor = RE_SetColor;
  fontDraw.StretchPic = RE_StretchPic;
}

void R_FillFontSlots(rendererExport_t* re) {
  R_FontDrawThroughRenderer();
  re->RegisterFont = RE_RegisterFont;
  re->Font_HeightPixels = RE_Font_HeightPixels;
  re->Font_StrLenPixels = RE_Font_StrLenPixels;
  re->Font_DrawString = RE_Font_DrawString;
  re->Font_StrLenChars = RE_Font_StrLenChars;
  re->Language_IsAsian = Language_IsAsian;
  re->Language_UsesSpaces = Language_UsesSpaces;
  re->AnyLanguage_ReadCharFromString = AnyLanguage_ReadCharFromString;
}
