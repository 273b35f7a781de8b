// Font files for tests, fuzz seeds and the demo: ".fontdat" metrics laid out from the format's
// byte table, a glyph picture of readable block letters on a 16x16 grid, and the Thai tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FontGlyphSpec {
  int width = 0, height = 0, horizAdvance = 0, horizOffset = 0, baseline = 0;
  float sLeft = 0, tTop = 0, sRight = 0, tBottom = 0;
};

class FontdatBuilder {
 public:
  FontdatBuilder& Metrics(int pointSize, int height, int ascender, int descender);
  FontdatBuilder& Glyph(int code, const FontGlyphSpec& glyph);
  FontdatBuilder& AllGlyphs(const FontGlyphSpec& glyph);
  const FontGlyphSpec& GlyphOf(int code) const { return glyphs_[code & 0xff]; }
  // The 7,180-byte file: 256 glyphs of 28 bytes, then the four int16 metrics and 4 spare bytes.
  std::string Bytes() const;

 private:
  FontGlyphSpec glyphs_[256];
  int pointSize_ = 0, height_ = 0, ascender_ = 0, descender_ = 0;
};

// The grid picture: code c fills the 16x16 cell at column c % 16, row c / 16 of a 256x256
// picture; its glyph is a 3x5 block letter drawn three pixels a dot, white on clear.
constexpr int kGridPicture = 256;
constexpr int kGridCell = 16;
constexpr int kGridGlyphWidth = 11;
constexpr int kGridGlyphHeight = 15;
constexpr int kGridAdvance = 12;
// Whether the glyph of code lights the pixel (x, y) of its rectangle; lower case shows as upper
// case and codes without a letter as a solid block.
bool GridGlyphLit(int code, int x, int y);
// The metrics of the grid picture's glyphs (space has an advance and no rectangle).
FontdatBuilder GridFont(int pointSize = 16);
std::string GridPictureRGBA();
std::string GridPictureTga();

// A Thai code or width table: the records as little-endian int32.
std::string ThaiTable(const std::vector<int32_t>& records);

// One input of the font fuzz target: byte 0 the language (0-7, in the order of the language
// table) plus 8 when the metrics file is to be used at whatever length it has, bytes 1 and 2
// the record counts of the Thai code and width tables, then the metrics file (7,180 bytes),
// the two tables and the text.
std::string FontFuzzInput(int language, const std::string& fontdat, const std::vector<int32_t>& codes,
                          const std::vector<int32_t>& widths, const std::string& text);
