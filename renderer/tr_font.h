// Fonts and the language's glyph pages, shared by the font files of the renderer and by their
// tests: the metrics file reader, the font record, the registry and the language rules.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "renderer/tr_local.h"

typedef enum {
  LANGUAGE_DEFAULT,
  LANGUAGE_RUSSIAN,
  LANGUAGE_POLISH,
  LANGUAGE_KOREAN,
  LANGUAGE_TAIWANESE,
  LANGUAGE_JAPANESE,
  LANGUAGE_CHINESE,
  LANGUAGE_THAI,
} fontLanguage_t;

typedef struct {
  short width, height;
  short horizAdvance, horizOffset;
  int baseline;
  float sLeft, tTop, sRight, tBottom;
} fontGlyph_t;
static_assert(sizeof(fontGlyph_t) == 28);

#define FONTDAT_GLYPHS 256
#define FONTDAT_SIZE 7180
#define FONT_HANDLE_MASK 0xFFFFFF
#define FONTSTYLE_SHADOW 0x80000000u
#define FONTSTYLE_BLINK 0x40000000u

// What a ".fontdat" file holds, in host order.
typedef struct {
  fontGlyph_t glyphs[FONTDAT_GLYPHS];
  int pointSize, height, ascender, descender;
} fontdat_t;

// Reads a metrics file; false, with out untouched, unless it is exactly FONTDAT_SIZE bytes.
bool R_ReadFontdat(const byte* data, int length, fontdat_t* out);
// A Thai table: little-endian int32 records; false unless the length is a positive multiple
// of 4.
bool R_ReadThaiTable(const byte* data, int length, std::vector<int32_t>* out);

// The Thai tables every font shares, loaded by the first Thai page set-up.
struct thaiCodes_t {
  std::map<unsigned, int> codeToRecord;
  std::vector<int> widths;
  std::string failure;  // empty when the tables loaded
};
extern thaiCodes_t g_ThaiCodes;

fontLanguage_t GetLanguageEnum();
// Forgets the derived language, so the next call reads se_language afresh.
void R_ResetFontLanguage();
qboolean Language_IsAsian();
qboolean Language_UsesSpaces();
unsigned AnyLanguage_ReadCharFromString(const char* text, int* byteLength, qboolean* isPunctuation);

class CFontInfo {
 public:
  explicit CFontInfo(const char* name);

  void UpdateAsianIfNeeded(bool force);
  // What a font with no usable metrics, or an invented alphabet, keeps instead of pages.
  void DropPages();
  int GetCollapsedAsianCode(unsigned code) const;
  const fontGlyph_t* GetLetter(unsigned code, int* shader);
  int GetLetterWidth(unsigned code);
  int GetLetterHorizAdvance(unsigned code);

  fontGlyph_t glyphs[FONTDAT_GLYPHS];
  int glyphShader = 0;
  int pageShaders[4] = {};
  fontGlyph_t pageGlyph{};
  int pageCellsAcross = 0;
  int pagesLoaded = 0;
  byte lastPageHalfHeight = 0;
  int pageLanguageStamp = -1;
  thaiCodes_t* thaiTables = nullptr;
  char fontName[MAX_QPATH];
  int pointSize = 0, height = 0, ascender = 0, descender = 0;
  byte roundMetrics = 0;
  int substituteFont = -1;
  float substituteScale = -1.0f;
  byte isInventedAlphabet = 0;
};

// The font of a handle (style bits ignored), its pages brought up to date and its substitute
// taken where the language asks for one; null when the handle names no usable font.
CFontInfo* GetFont(int handle);
float RoundTenth(float value);

int RE_RegisterFont(const char* name);
int RE_Font_HeightPixels(int handle, float scale);
int RE_Font_StrLenPixels(const char* text, int handle, float scale);
int RE_Font_StrLenChars(const char* text);
void RE_Font_DrawString(int x, int y, const char* text, const float* rgba, int handleAndStyle,
                        int maxPixelWidth, float scale);

// Highest code drawn at the ordinary scale; the codes above it use the Asian scale.
extern int g_iNonScaledCharRange;
extern int g_iCurrentFontIndex;

// What the fonts ask of the shader registry and the 2D drawing. Tests put a recorder here.
typedef struct {
  qhandle_t (*RegisterShaderNoMip)(const char* name);
  void (*SetColor)(const float* rgba);
  void (*StretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                     qhandle_t hShader);
} fontDraw_t;
extern fontDraw_t fontDraw;
// The renderer's own registration and drawing, as at start.
void R_FontDrawThroughRenderer();
