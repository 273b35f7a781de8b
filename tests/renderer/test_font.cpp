// Fonts: the metrics file, the registry of handles, substitute fonts, the glyph pages of each
// language with their cell arithmetic, the Thai tables and the two console commands.
#include <cmath>

#include "tests/renderer/test_font_fixture.h"

namespace {

using Fonts = FontTest;

TEST_F(Fonts, MetricsComeFromTheFileOrFromThePointSize) {
  struct Case {
    int pointSize, height, ascender, descender;
    int wantHeight, wantAscender, wantDescender;
  };
  // A height of 0 asks for metrics made from the point size; the descender is a tenth of it
  // plus two, to the nearest pixel (25 gives 5).
  const Case cases[] = {
      {24, 0, 0, 0, 24, 20, 4}, {32, 0, 0, 0, 32, 27, 5}, {25, 0, 0, 0, 25, 20, 5}, {20, 22, 17, 6, 22, 17, 6}};
  for (const Case& c : cases) {
    R_ShutdownFonts();
    FontdatBuilder file = GridFont();
    file.Metrics(c.pointSize, c.height, c.ascender, c.descender);
    AddFont("m", file);
    const int handle = RE_RegisterFont("m");
    ASSERT_EQ(handle, 1);
    const CFontInfo* font = GetFont(handle);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pointSize, c.pointSize);
    EXPECT_EQ(font->height, c.wantHeight) << c.pointSize;
    EXPECT_EQ(font->ascender, c.wantAscender) << c.pointSize;
    EXPECT_EQ(font->descender, c.wantDescender) << c.pointSize;
    EXPECT_EQ(font->glyphs[int{'A'}].width, kGridGlyphWidth);
    EXPECT_FLOAT_EQ(font->glyphs[int{'A'}].sLeft, 16.0f / 256);
    EXPECT_FLOAT_EQ(font->glyphs[int{'A'}].tTop, 64.0f / 256);
  }
}

TEST_F(Fonts, AFileOfTheWrongSizeGivesNoFontAndIsNotReadAgain) {
  const std::string good = GridFont().Bytes();
  ASSERT_EQ(good.size(), 7180u);
  AddFile("fonts/short.fontdat", good.substr(0, 7179));
  AddFile("fonts/long.fontdat", good + "x");
  AddFile("fonts/good.fontdat", good);
  EXPECT_EQ(RE_RegisterFont("short"), 0);
  EXPECT_EQ(RE_RegisterFont("long"), 0);
  EXPECT_EQ(RE_RegisterFont("missing"), 0);
  // Each failure used up its number.
  EXPECT_EQ(RE_RegisterFont("good"), 4);
  const int reads = fakeri::Reads("fonts/short.fontdat");
  EXPECT_EQ(RE_RegisterFont("SHORT"), 0);
  EXPECT_EQ(fakeri::Reads("fonts/short.fontdat"), reads);
  for (int handle : {0, 1, 2, 3, 5, 1000, -1}) {
    EXPECT_EQ(GetFont(handle), nullptr) << handle;
    EXPECT_EQ(RE_Font_HeightPixels(handle, 1), 0);
    EXPECT_EQ(RE_Font_StrLenPixels("abc", handle, 1), 0);
  }
  RecordingRe::Clear();
  RE_Font_DrawString(0, 0, "abc", nullptr, 1, -1, 1);
  EXPECT_TRUE(RecordingRe::Calls().empty());
}

TEST_F(Fonts, NamesAreKeptWithoutCaseAndTheGlyphImageIsNamedByTheFile) {
  AddFont("title", GridFont());
  EXPECT_EQ(RE_RegisterFont("ui/title"), 1);
  EXPECT_EQ(RE_RegisterFont("UI/TITLE"), 1);
  // Another path is another name, though it reads the same file.
  EXPECT_EQ(RE_RegisterFont("title"), 2);
  EXPECT_STREQ(GetFont(2)->fontName, "fonts/title");
  EXPECT_EQ(GetFont(1)->glyphShader, Shader("fonts/title"));
  EXPECT_NE(Shader("fonts/title"), 0);
  // The key is the name cut to 63 characters.
  const std::string longName(70, 'q');
  AddFont(std::string(70, 'q'), GridFont());
  const int handle = RE_RegisterFont(longName.c_str());
  EXPECT_EQ(RE_RegisterFont((longName.substr(0, 63) + "zzz").c_str()), handle);
  // Style bits do not change the font a handle names.
  EXPECT_EQ(GetFont(1 | static_cast<int>(FONTSTYLE_SHADOW | FONTSTYLE_BLINK)), GetFont(1));
}

TEST_F(Fonts, TheLanguageComesFromTheVariable) {
  struct Case {
    const char* text;
    fontLanguage_t language;
    bool asian, spaces;
  };
  const Case cases[] = {
      {"english", LANGUAGE_DEFAULT, false, true},   {"klingon", LANGUAGE_DEFAULT, false, true},
      {"RUSSIAN", LANGUAGE_RUSSIAN, false, true},   {"Polish", LANGUAGE_POLISH, false, true},
      {"korean", LANGUAGE_KOREAN, true, true},      {"taiwanese", LANGUAGE_TAIWANESE, true, false},
      {"japanese", LANGUAGE_JAPANESE, true, false}, {"chinese", LANGUAGE_CHINESE, true, false},
      {"thai", LANGUAGE_THAI, true, false},         {"thai ", LANGUAGE_DEFAULT, false, true},
  };
  for (const Case& c : cases) {
    Language(c.text);
    EXPECT_EQ(GetLanguageEnum(), c.language) << c.text;
    EXPECT_EQ(Language_IsAsian() != 0, c.asian) << c.text;
    EXPECT_EQ(Language_UsesSpaces() != 0, c.spaces) << c.text;
  }
}

TEST_F(Fonts, CharactersSplitByTheLanguagesByteRanges) {
  struct Case {
    const char* language;
    const char* bytes;
    unsigned code;
    int length;
    bool punctuation;
  };
  const Case cases[] = {
      {"english", "\xB0\xA1", 0xB0, 1, false},
      {"english", "?", '?', 1, true},
      {"english", "", 0, 1, false},
      {"korean", "\xB0\xA1", 0xB0A1, 2, false},
      {"korean", "\xC8\xFE", 0xC8FE, 2, false},
      {"korean", "\xB0\x41", 0xB0, 1, false},
      {"korean", "\xC9\xA1", 0xC9, 1, false},
      {"korean", "\xB0", 0xB0, 1, false},  // the string's end is no trail byte
      {"korean", ",", ',', 1, true},
      {"taiwanese", "\xA1\x40", 0xA140, 2, true},
      {"taiwanese", "\xA1\x53", 0xA153, 2, true},
      {"taiwanese", "\xA1\x54", 0xA154, 2, false},
      {"taiwanese", "\xC9\xFE", 0xC9FE, 2, false},
      {"taiwanese", "\xC7\xA1", 0xC7, 1, false},
      {"taiwanese", "\xA1\x80", 0xA1, 1, false},
      {"japanese", "\x81\x40", 0x8140, 2, true},
      {"japanese", "\x81\x51", 0x8151, 2, true},
      {"japanese", "\xEF\xFC", 0xEFFC, 2, false},
      {"japanese", "\x81\x7F", 0x81, 1, false},
      {"japanese", "\xA0\x40", 0xA0, 1, false},
      {"chinese", "\xA1\xA1", 0xA1A1, 2, true},
      {"chinese", "\xA1\xAD", 0xA1AD, 2, true},
      {"chinese", "\xA1\xAE", 0xA1AE, 2, false},
      {"chinese", "\xF7\xFE", 0xF7FE, 2, false},
      {"chinese", "\xF8\xA1", 0xF8, 1, false},
      {"chinese", ";", ';', 1, true},
      {"thai", "\xA1\xA2", 0xA1, 1, false},  // no table loaded: single bytes
  };
  for (const Case& c : cases) {
    Language(c.language);
    int length = -1;
    qboolean punctuation = qtrue;
    EXPECT_EQ(AnyLanguage_ReadCharFromString(c.bytes, &length, &punctuation), c.code) << c.language << " " << c.bytes;
    EXPECT_EQ(length, c.length) << c.language << " " << c.bytes;
    EXPECT_EQ(punctuation != 0, c.punctuation) << c.language << " " << c.bytes;
  }
  int length = 0;
  EXPECT_EQ(AnyLanguage_ReadCharFromString("a", &length, nullptr), 'a');
}

// The pages a language registers, its non-scaled range and its page glyph.
TEST_F(Fonts, EachAsianLanguageSetsUpItsGlyphPages) {
  AddFile("fonts/tha_codes.dat", ThaiTable({0xA1, 0xA2}));
  AddFile("fonts/tha_widths.dat", ThaiTable({10, 12}));
  struct Case {
    const char* language;
    const char* firstPage;
    const char* lastPage;
    int pages, across, advance, nonScaled;
  };
  // The font's height of 12 is capped up to 16.
  const Case cases[] = {
      {"korean", "fonts/kor_32_1024_0", "fonts/kor_32_1024_2", 3, 32, 15, 255},
      {"taiwanese", "fonts/tai_16_1024_0", "fonts/tai_16_1024_3", 4, 64, 19, 255},
      {"japanese", "fonts/jap_16_1024_0", "fonts/jap_16_1024_2", 3, 64, 19, 255},
      {"chinese", "fonts/chi_16_1024_0", "fonts/chi_16_1024_2", 3, 64, 19, 255},
      {"thai", "fonts/tha_32_1024_0", "fonts/tha_32_1024_2", 3, 32, 16, 0x7FFFFFFF},
  };
  FontdatBuilder file = GridFont();
  file.Metrics(12, 12, 10, 2);
  AddFont("small", file);
  const int handle = RE_RegisterFont("small");
  for (const Case& c : cases) {
    Language(c.language);
    CFontInfo* font = GetFont(handle);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->pageShaders[0], Shader(c.firstPage)) << c.language;
    EXPECT_NE(font->pageShaders[0], 0) << c.language;
    EXPECT_EQ(font->pageShaders[c.pages - 1], Shader(c.lastPage)) << c.language;
    EXPECT_EQ(font->pagesLoaded, c.pages);
    EXPECT_EQ(font->pageCellsAcross, c.across);
    EXPECT_EQ(font->pageGlyph.width, 16);
    EXPECT_EQ(font->pageGlyph.height, 16);
    EXPECT_EQ(font->pageGlyph.baseline, 12) << c.language;  // ascender 10 + (16 - 12) / 2
    EXPECT_EQ(font->pageGlyph.horizAdvance, c.advance) << c.language;
    EXPECT_EQ(g_iNonScaledCharRange, c.nonScaled) << c.language;
    EXPECT_EQ(font->lastPageHalfHeight, 1);
  }
  // Pages are registered once per language change, not on every look-up.
  Language("korean");
  GetFont(handle);
  const size_t registrations = RecordingRe::Named("RegisterShaderNoMip").size();
  GetFont(handle);
  RE_Font_StrLenPixels("abc", handle, 1);
  EXPECT_EQ(RecordingRe::Named("RegisterShaderNoMip").size(), registrations);
  // Leaving the Asian languages drops the pages.
  Language("english");
  EXPECT_EQ(GetFont(handle)->pageShaders[0], 0);
  EXPECT_EQ(GetFont(handle)->pageLanguageStamp, -1);
}

struct CellCase {
  const char* language;
  unsigned code;
  int cell, page;
  float sLeft, tTop, sRight, tBottom;
};

TEST_F(Fonts, PageCharactersFindTheirCells) {
  const CellCase cases[] = {
      {"korean", 0xB0A1, 1, 0, 1 / 32.0f, 0, 2 / 32.0f, 1 / 32.0f},
      // The last page is half as tall: 16 rows.
      {"korean", 0xC8FE, 2398, 2, 30 / 32.0f, 10 / 16.0f, 31 / 32.0f, 11 / 16.0f},
      {"taiwanese", 0xA141, 1, 0, 17 / 1024.0f, 1 / 1024.0f, 32 / 1024.0f, 16 / 1024.0f},
      {"taiwanese", 0xA1A1, 65, 0, 17 / 1024.0f, 17 / 1024.0f, 32 / 1024.0f, 32 / 1024.0f},
      {"japanese", 0x8180, 63, 0, 1008 / 1024.0f, 0, 1023 / 1024.0f, 15 / 1024.0f},
      // Row 31 of the code table, cell 5828: page 1, row 27, column 4.
      {"japanese", 0xE040, 5828, 1, 64 / 1024.0f, 432 / 1024.0f, 79 / 1024.0f, 447 / 1024.0f},
      {"chinese", 0xA1A2, 2, 0, 32 / 1024.0f, 0, 47 / 1024.0f, 15 / 1024.0f},
      {"chinese", 0xB0A1, 1426, 0, 288 / 1024.0f, 352 / 1024.0f, 303 / 1024.0f, 367 / 1024.0f},
  };
  AddFont("f", GridFont());
  const int handle = RE_RegisterFont("f");
  for (const CellCase& c : cases) {
    Language(c.language);
    CFontInfo* font = GetFont(handle);
    EXPECT_EQ(font->GetCollapsedAsianCode(c.code), c.cell) << c.language << std::hex << " " << c.code;
    int shader = -1;
    const fontGlyph_t* g = font->GetLetter(c.code, &shader);
    EXPECT_EQ(g, &font->pageGlyph);
    EXPECT_EQ(shader, font->pageShaders[c.page]) << std::hex << c.code;
    EXPECT_FLOAT_EQ(g->sLeft, c.sLeft) << std::hex << c.code;
    EXPECT_FLOAT_EQ(g->tTop, c.tTop) << std::hex << c.code;
    EXPECT_FLOAT_EQ(g->sRight, c.sRight) << std::hex << c.code;
    EXPECT_FLOAT_EQ(g->tBottom, c.tBottom) << std::hex << c.code;
  }
  // The first code of the Taiwanese and Japanese ranges has no cell: it is byte 0x40 of the font.
  for (auto [language, code] : {std::pair{"taiwanese", 0xA140u}, std::pair{"japanese", 0x8140u}}) {
    Language(language);
    CFontInfo* font = GetFont(handle);
    EXPECT_EQ(font->GetCollapsedAsianCode(code), 0);
    int shader = -1;
    EXPECT_EQ(font->GetLetter(code, &shader), &font->glyphs[0x40]);
    EXPECT_EQ(shader, font->glyphShader);
  }
  // Codes outside a language's ranges, and every code outside the Asian languages, have none.
  Language("korean");
  EXPECT_EQ(GetFont(handle)->GetCollapsedAsianCode(0xB0A0), 0);
  EXPECT_EQ(GetFont(handle)->GetCollapsedAsianCode(0xAFA1), 0);
  Language("english");
  EXPECT_EQ(GetFont(handle)->GetCollapsedAsianCode(0xB0A1), 0);
}

class ThaiFonts : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    // Record n is cell n of the pages; 0xA1 0xA2 is a two-byte and 0xA1 0xA2 0xA3 a
    // three-byte character, 0xA5 0xA6 a pair whose first byte alone is no character.
    AddFile("fonts/tha_codes.dat", ThaiTable({0xA0, 0xA1, 0xA2A1, 0xA3A2A1, 0xD3, 0xA6A5, 0xB0}));
    AddFile("fonts/tha_widths.dat", ThaiTable({5, 6, 7, 8, 9, 10, 0}));
    AddFont("f", GridFont());
  }
};

TEST_F(ThaiFonts, CharactersAreTheLongestRunsTheTableKnows) {
  Language("thai");
  struct Case {
    const char* bytes;
    unsigned code;
    int length;
  };
  const Case cases[] = {
      {"\xA1", 0xA1, 1},           {"\xA1\xA2", 0xA2A1, 2},      {"\xA1\xA2\xA3", 0xA3A2A1, 3},
      {"\xA1\xA2\xA4", 0xA2A1, 2}, {"\xA1\xA3", 0xA1, 1},        {"\xA5\xA6", 0xA5, 1},
      {"\xA1\xA2\xA3\xA4", 0xA3A2A1, 3}, {"\xC0", 0xC0, 1},      {".", '.', 1},
  };
  // The table is loaded by the first page set-up.
  ASSERT_EQ(RE_RegisterFont("f"), 1);
  for (const Case& c : cases) {
    int length = 0;
    qboolean punctuation = qtrue;
    EXPECT_EQ(AnyLanguage_ReadCharFromString(c.bytes, &length, &punctuation), c.code) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
    EXPECT_EQ(punctuation != 0, c.code == '.');
  }
}

TEST_F(ThaiFonts, GlyphsTakeTheirWidthsAndCells) {
  Language("thai");
  CFontInfo* font = GetFont(RE_RegisterFont("f"));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->thaiTables, &g_ThaiCodes);
  EXPECT_EQ(font->GetCollapsedAsianCode(0xA0), 0);  // the first record draws from the font
  EXPECT_EQ(font->GetCollapsedAsianCode(0x41), 0);
  int shader = 0;
  const fontGlyph_t* g = font->GetLetter(0xA3A2A1, &shader);
  EXPECT_EQ(shader, font->pageShaders[0]);
  EXPECT_EQ(g->width, 8);
  EXPECT_EQ(g->horizAdvance, 9);
  EXPECT_FLOAT_EQ(g->sLeft, 96 / 1024.0f);
  EXPECT_FLOAT_EQ(g->sRight, 104 / 1024.0f);
  EXPECT_FLOAT_EQ(g->tTop, 0);
  EXPECT_FLOAT_EQ(g->tBottom, 31 / 1024.0f);
  // 0xD3 is drawn 20 texels wide, starting 9 texels into its cell.
  g = font->GetLetter(0xD3, &shader);
  EXPECT_EQ(g->width, 20);
  EXPECT_EQ(g->horizAdvance, 21);
  EXPECT_FLOAT_EQ(g->sLeft, (128 + 9) / 1024.0f);
  EXPECT_FLOAT_EQ(g->sRight, (128 + 29) / 1024.0f);
  // Measuring asks for no shader and still gets each character's own advance.
  EXPECT_EQ(font->GetLetterHorizAdvance(0xA1), 7);
  EXPECT_EQ(font->GetLetterHorizAdvance(0xA2A1), 8);
  // A page glyph of width 0 measures as the font's '.'.
  EXPECT_EQ(font->GetLetterWidth(0xB0), kGridGlyphWidth);
}

TEST_F(ThaiFonts, CellsPastTheLoadedPagesStayInsidePageZero) {
  // 3,100 records: the last ones lie past the three pages of 1,024 cells.
  std::vector<int32_t> codes, widths;
  for (int i = 0; i < 3100; i++) {
    codes.push_back(0xA0 + (i % 0x50) + 0x100 * (0xA0 + i / 0x50));
    widths.push_back(4);
  }
  AddFile("fonts/tha_codes.dat", ThaiTable(codes));
  AddFile("fonts/tha_widths.dat", ThaiTable(widths));
  Language("thai");
  CFontInfo* font = GetFont(RE_RegisterFont("f"));
  ASSERT_NE(font, nullptr);
  const unsigned last = static_cast<unsigned>(codes.back());
  EXPECT_EQ(font->GetCollapsedAsianCode(last), 3099);
  int shader = 0;
  const fontGlyph_t* g = font->GetLetter(last, &shader);
  EXPECT_EQ(shader, font->pageShaders[0]);
  // Cell 3099 lands on cell 27 of page 0: row 0, column 27.
  EXPECT_FLOAT_EQ(g->sLeft, 27 * 32 / 1024.0f);
  EXPECT_FLOAT_EQ(g->tTop, 0);
  EXPECT_LE(g->sRight, 1.0f);
  EXPECT_LE(g->tBottom, 1.0f);
}

TEST_F(ThaiFonts, BadTablesFallBackToEnglishWithADropError) {
  struct Case {
    std::string codes, widths;
    const char* message;
  };
  const std::string four = ThaiTable({0xA1});
  const Case cases[] = {
      {"", four, "Error with file \"fonts/tha_codes.dat\", size = 0!\n"},
      {"\x01\x02\x03", four, "Error with file \"fonts/tha_codes.dat\", size = 3!\n"},
      {four, four + "\x01", "Error with file \"fonts/tha_widths.dat\", size = 5!\n"},
      {four, four + four, "Error with file \"fonts/tha_widths.dat\", size = 8!\n"},
      {four, "", "Error with file \"fonts/tha_widths.dat\", size = 0!\n"},
  };
  for (const Case& c : cases) {
    R_ShutdownFonts();
    AddFile("fonts/tha_codes.dat", c.codes);
    AddFile("fonts/tha_widths.dat", c.widths);
    Language("thai");
    try {
      RE_RegisterFont("f");
      ADD_FAILURE() << c.message;
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, ERR_DROP);
      EXPECT_EQ(e.message, c.message);
    }
    EXPECT_STREQ(Cvar_VariableString("se_language"), "english");
    // The unfinished font took no handle and its name is not remembered.
    EXPECT_EQ(g_iCurrentFontIndex, 1);
    EXPECT_EQ(RE_RegisterFont("f"), 1);
    // The failure is kept: every later Thai set-up raises it again.
    Language("thai");
    EXPECT_THROW(GetFont(1), RefError);
  }
  fakeri::Files().erase("fonts/tha_codes.dat");
  R_ShutdownFonts();
  Language("thai");
  try {
    RE_RegisterFont("f");
    ADD_FAILURE();
  } catch (const RefError& e) {
    EXPECT_EQ(e.message, "Error with file \"fonts/tha_codes.dat\", size = -1!\n");
  }
}

TEST_F(Fonts, RussianAndPolishUseASubstituteFontScaledToTheBase) {
  EXPECT_FLOAT_EQ(RoundTenth(1.25f), 1.3f);
  EXPECT_FLOAT_EQ(RoundTenth(0.84f), 0.8f);
  AddFont("title", GridFont(20));
  AddFont("russian", Uniform(16, 10, 14, 12, 11));
  const int handle = RE_RegisterFont("ui/title");
  const CFontInfo* base = GetFont(handle);
  Language("russian");
  CFontInfo* sub = GetFont(handle);
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(sub, base);
  EXPECT_STREQ(sub->fontName, "fonts/russian");
  EXPECT_EQ(base->substituteFont, 2);
  EXPECT_EQ(RE_RegisterFont("title/russian"), 2);
  EXPECT_FLOAT_EQ(sub->substituteScale, 1.3f);
  EXPECT_EQ(sub->pointSize, 20);
  EXPECT_EQ(sub->height, 20);
  EXPECT_EQ(sub->ascender, 19);
  EXPECT_EQ(sub->descender, 1);
  EXPECT_EQ(sub->roundMetrics, 1);
  EXPECT_EQ(RE_Font_HeightPixels(handle, 0.53f), 11);  // 10.6, rounded
  // Glyphs are scaled copies, rounded: 10 x 1.3 = 13, 14 x 1.3 = 18.2, 12 x 1.3 = 15.6, 11 x 1.3 = 14.3.
  int shader = 0;
  const fontGlyph_t* g = sub->GetLetter('A', &shader);
  EXPECT_EQ(g, &sub->pageGlyph);
  EXPECT_EQ(shader, Shader("fonts/russian"));
  EXPECT_EQ(g->width, 13);
  EXPECT_EQ(g->height, 18);
  EXPECT_EQ(g->horizAdvance, 16);
  EXPECT_EQ(g->baseline, 14);
  EXPECT_FLOAT_EQ(g->sRight, sub->glyphs[int{'A'}].sRight);
  // The substitute stays with its base when the language changes to Polish.
  Language("polish");
  EXPECT_EQ(GetFont(handle), sub);
  Language("english");
  EXPECT_EQ(GetFont(handle), base);
}

TEST_F(Fonts, AFailedSubstituteIsNotRetried) {
  AddFont("title", GridFont(20));
  const int handle = RE_RegisterFont("title");
  Language("polish");
  EXPECT_STREQ(GetFont(handle)->fontName, "fonts/title");
  EXPECT_EQ(GetFont(handle)->substituteFont, 0);
  EXPECT_EQ(fakeri::Reads("fonts/polish.fontdat"), 1);
  EXPECT_EQ(g_iCurrentFontIndex, 3);
}

TEST_F(Fonts, AnInventedAlphabetNeverGetsPagesOrASubstitute) {
  AddFont("veskrit", GridFont());
  AddFont("russian", GridFont(16));
  const int handle = RE_RegisterFont("veskrit");
  for (const char* language : {"korean", "thai", "russian"}) {
    Language(language);
    CFontInfo* font = GetFont(handle);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->fontName, "fonts/veskrit");
    EXPECT_EQ(font->pageShaders[0], 0) << language;
    EXPECT_EQ(font->substituteFont, -1) << language;
  }
  // The name must match exactly, path and all, though the same file is read.
  Language("korean");
  EXPECT_NE(GetFont(RE_RegisterFont("ui/veskrit"))->pageShaders[0], 0);
}

TEST_F(Fonts, FontListShowsEveryLoadedFontInNameOrder) {
  FontdatBuilder b = GridFont(20);
  b.Metrics(20, 22, 17, 5);
  AddFont("beta", b);
  AddFont("alpha", GridFont(16));
  RE_RegisterFont("beta");
  RE_RegisterFont("broken");
  RE_RegisterFont("alpha");
  const std::string out = CapturePrints(R_FontList_f);
  const std::string rule = "------------------------------------\n";
  EXPECT_EQ(out, rule + "  3:fonts/alpha  ps:16 h:16 a:15 d:1\n  1:fonts/beta  ps:20 h:22 a:17 d:5\n" + rule);
}

TEST_F(Fonts, ReloadKeepsEveryHandleOrRefusesWhenAFontFailed) {
  AddFont("one", GridFont(16));
  AddFont("two", GridFont(20));
  ASSERT_EQ(RE_RegisterFont("one"), 1);
  ASSERT_EQ(RE_RegisterFont("two"), 2);
  FontdatBuilder bigger = GridFont(30);
  AddFont("one", bigger);
  EXPECT_EQ(CapturePrints(R_ReloadFonts_f), "Done.\n");
  EXPECT_EQ(RE_RegisterFont("two"), 2);
  EXPECT_EQ(RE_RegisterFont("one"), 1);
  EXPECT_EQ(GetFont(1)->pointSize, 30);
  EXPECT_EQ(g_iCurrentFontIndex, 3);

  EXPECT_EQ(RE_RegisterFont("gone"), 0);
  AddFont("one", GridFont(16));
  EXPECT_EQ(CapturePrints(R_ReloadFonts_f), "Problem encountered finding current fonts, ignoring.\n");
  EXPECT_EQ(GetFont(1)->pointSize, 30);
  EXPECT_EQ(GetFont(2)->pointSize, 20);
}

TEST_F(Fonts, ABuildScriptTouchesTheForeignFontsOnce) {
  com_buildScript = Cvar_Get("com_buildScript", "2", 0);
  AddFont("a", GridFont());
  AddFont("b", GridFont());
  AddFile("fonts/kor_32_1024_0.tga", "x");
  const std::string out = CapturePrints([] {
    RE_RegisterFont("a");
    RE_RegisterFont("b");
  });
  com_buildScript = nullptr;
  // No other test asks for a build script, so this is the first registration that does.
  EXPECT_EQ(out, "com_buildScript(2): Registering foreign fonts...\n");
  for (const char* path : {"fonts/russian.tga", "fonts/polish.fontdat", "fonts/kor_32_1024_0.tga",
                           "fonts/kor_32_1024_2.tga", "fonts/tai_16_1024_3.tga", "fonts/jap_16_1024_0.tga",
                           "fonts/chi_16_1024_2.tga", "fonts/tha_codes.dat", "fonts/tha_widths.dat",
                           "fonts/tha_32_1024_2.tga"}) {
    EXPECT_EQ(fakeri::Reads(path), 1) << path;
  }
  EXPECT_EQ(fakeri::OpenFiles(), 0);
}

}  // namespace

namespace {

// The real registry answers 0 for a picture it cannot find.
qhandle_t NoPages(const char* name) { return strstr(name, "_1024_") ? 0 : 42; }

TEST_F(Fonts, MissingGlyphPagesLeaveTheFontsOwnGlyphs) {
  fontDraw.RegisterShaderNoMip = NoPages;
  AddFont("f", GridFont(20));
  const int handle = RE_RegisterFont("f");
  Language("korean");
  CFontInfo* font = GetFont(handle);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->pageShaders[0], 0);
  EXPECT_EQ(font->GetCollapsedAsianCode(0xB0A1), 0);
  int shader = 0;
  EXPECT_EQ(font->GetLetter(0xB0A1, &shader), &font->glyphs[0xA1]);
  EXPECT_EQ(shader, 42);
  // Measured as the byte's own glyph, at the Asian scale of the codes above 255.
  EXPECT_EQ(RE_Font_StrLenPixels("\xB0\xA1", handle, 1.0f), kGridAdvance * 3 / 4);
}

}  // namespace
