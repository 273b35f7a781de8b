// The font fixtures: metrics written byte by byte, the block-letter glyph picture and Thai tables.
#include "support/font_builder.h"

#include <cstring>

#include "support/image_builder.h"

namespace {

// Builds font files, a matching glyph picture and Thai tables as byte strings for tests. The Put
// helpers append numbers low byte first, whatever the host's order, and FontdatBuilder::Bytes uses
// them to write the glyph records and then the font's metrics. GridFont and GridPictureRGBA lay
// out the 256 codes on the same grid of 16 by 16 cells, so the texture coordinates of one point at
// the letters drawn by the other; a change to the layout must be made in both.
void Put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& s, uint32_t v) {
  // 0x01020304 is written as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8) s += static_cast<char>((v >> shift) & 0xff);
}

void PutFloat(std::string& s, float f) {
  uint32_t bits;
  // Copying the bits keeps the float exact and avoids reading it through a pointer of another
  // type; 1.0 becomes 0x3f800000.
  std::memcpy(&bits, &f, 4);
  Put32(s, bits);
}

// 3x5 block letters, five rows of three from the top, '#' lit.
struct letter_t {
  char c;
  // Fifteen characters, indexed by row * 3 + column. The rows of '7' are "###", "..#", "..#",
  // ".#." and ".#.".
  const char* rows;
};
constexpr letter_t kLetters[] = {
    {'0', "####.##.##.####"}, {'1', ".#.##..#..#.###"}, {'2', "###..#####..###"},
    {'3', "###..####..####"}, {'4', "#.##.####..#..#"}, {'5', "####..###..####"},
    {'6', "####..####.####"}, {'7', "###..#..#.#..#."}, {'8', "####.#####.####"},
    {'9', "####.####..####"}, {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."},
    {'C', ".###..#..#...##"}, {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"},
    {'F', "####..##.#..#.."}, {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"},
    {'I', "###.#..#..#.###"}, {'J', "..#..#..##.#.#."}, {'K', "#.##.###.#.##.#"},
    {'L', "#..#..#..#..###"}, {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"},
    {'O', ".#.#.##.##.#.#."}, {'P', "##.#.###.#..#.."}, {'Q', ".#.#.##.###..##"},
    {'R', "##.#.###.#.##.#"}, {'S', ".###...#...###."}, {'T', "###.#..#..#..#."},
    {'U', "#.##.##.##.####"}, {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"},
    {'X', "#.##.#.#.#.##.#"}, {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"},
    {'.', ".............#."}, {',', "..........#.#.."}, {'!', ".#..#..#.....#."},
    {'?', "###..#.#.....#."}, {':', "....#.....#...."}, {';', "....#.....#.#.."},
    {'-', "......###......"}, {'+', "....#.###.#...."}, {'\'', ".#..#.........."},
    {'"', "#.##.#........."}, {'/', "..#..#.#.#..#.."}, {'(', ".#.#..#..#...#."},
    {')', ".#...#..#..#.#."}, {'_', "............###"}, {'=', "...###...###..."},
    {'^', ".#.#.#........."}, {'*', "#.#.#.#.#......"}, {'#', "#.#####.#####.#"},
    {'%', "#.#..#.#.#..#.#"}, {'&', ".#.#.#.#.#.#.##"}, {'<', "..#.#.#...#...#"},
    {'>', "#...#...#.#.#.."}, {'[', "##.#..#..#..##."}, {']', ".##..#..#..#.##"},
    {'@', "####.#####..###"}, {'$', ".####..#..####."},
};

const char* LetterRows(int code) {
  // The table has capitals only, so small letters are drawn as capitals.
  const int upper = code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
  for (const letter_t& l : kLetters) {
    if (l.c == upper) return l.rows;
  }
  return nullptr;
}

}  // namespace

FontdatBuilder& FontdatBuilder::Metrics(int pointSize, int height, int ascender, int descender) {
  pointSize_ = pointSize;
  height_ = height;
  ascender_ = ascender;
  descender_ = descender;
  return *this;
}

FontdatBuilder& FontdatBuilder::Glyph(int code, const FontGlyphSpec& glyph) {
  // The mask keeps the slot within 0 to 255: 321 sets the slot of 'A', 65.
  glyphs_[code & 0xff] = glyph;
  return *this;
}

FontdatBuilder& FontdatBuilder::AllGlyphs(const FontGlyphSpec& glyph) {
  // This overwrites glyphs set before, so single glyphs must be set after it.
  for (FontGlyphSpec& g : glyphs_) g = glyph;
  return *this;
}

std::string FontdatBuilder::Bytes() const {
  std::string s;
  // The records have no codes in them; a glyph's place in the file is its code. Each takes 28
  // bytes: four 16-bit numbers, the 32-bit baseline and four floats. The block after them takes
  // 12.
  for (const FontGlyphSpec& g : glyphs_) {
    Put16(s, g.width);
    Put16(s, g.height);
    Put16(s, g.horizAdvance);
    Put16(s, g.horizOffset);
    Put32(s, static_cast<uint32_t>(g.baseline));
    PutFloat(s, g.sLeft);
    PutFloat(s, g.tTop);
    PutFloat(s, g.sRight);
    PutFloat(s, g.tBottom);
  }
  Put16(s, pointSize_);
  Put16(s, height_);
  Put16(s, ascender_);
  Put16(s, descender_);
  Put32(s, 0);
  return s;
}

bool GridGlyphLit(int code, int x, int y) {
  // Column 0 and the columns from 10 on stay dark, which keeps neighbouring letters apart and
  // leaves nine columns, three for each dot.
  if (code == ' ' || x < 1 || x >= 10 || y < 0 || y >= kGridGlyphHeight) return false;
  const char* rows = LetterRows(code);
  // Each dot covers 3 by 3 pixels. At x 5, y 7 the row part is 6 and the column part 1, so dot 7,
  // the middle of the letter, decides. The height must not exceed 15, or the index would run past
  // the rows.
  const int dot = (y / 3) * 3 + (x - 1) / 3;
  // A code without a letter is drawn as a solid box. The null check has to come first.
  return !rows || rows[dot] == '#';
}

FontdatBuilder GridFont(int pointSize) {
  FontdatBuilder font;
  // Ascender and descender add up to the point size, so 12 gives 11 and 1. The glyphs themselves
  // keep one pixel size for any point size.
  font.Metrics(pointSize, pointSize, pointSize - 1, 1);
  for (int code = 0; code < 256; code++) {
    FontGlyphSpec g;
    // 'A' is 65, which is column 1 and row 4, so its cell starts at one cell across and four down.
    const float left = static_cast<float>(code % 16 * kGridCell), top = static_cast<float>(code / 16 * kGridCell);
    // A space has no area to draw but still moves the pen by the usual advance.
    g.width = code == ' ' ? 0 : kGridGlyphWidth;
    g.height = code == ' ' ? 0 : kGridGlyphHeight;
    g.horizAdvance = kGridAdvance;
    g.baseline = kGridGlyphHeight;
    g.sLeft = left / kGridPicture;
    g.tTop = top / kGridPicture;
    g.sRight = (left + kGridGlyphWidth) / kGridPicture;
    g.tBottom = (top + kGridGlyphHeight) / kGridPicture;
    font.Glyph(code, g);
  }
  return font;
}

std::string GridPictureRGBA() {
  std::string rgba(static_cast<size_t>(kGridPicture) * kGridPicture * 4, '\0');
  for (int py = 0; py < kGridPicture; py++) {
    for (int px = 0; px < kGridPicture; px++) {
      // The inverse of the cell position in GridFont; column 1 of row 4 gives 65 again.
      const int code = py / kGridCell * 16 + px / kGridCell;
      char* p = &rgba[(static_cast<size_t>(py) * kGridPicture + px) * 4];
      // Colour is white everywhere and only alpha carries the shape, so filtering at a letter's
      // edge brings in no dark fringe.
      p[0] = p[1] = p[2] = static_cast<char>(255);
      p[3] = GridGlyphLit(code, px % kGridCell, py % kGridCell) ? static_cast<char>(255) : 0;
    }
  }
  return rgba;
}

std::string GridPictureTga() { return TgaOf(GridPictureRGBA(), kGridPicture, kGridPicture, 2, 32, true); }

std::string ThaiTable(const std::vector<int32_t>& records) {
  std::string s;
  // No count is written, so a reader has to get it elsewhere, such as from the length: three
  // records make 12 bytes.
  for (int32_t r : records) Put32(s, static_cast<uint32_t>(r));
  return s;
}

std::string FontFuzzInput(int language, const std::string& fontdat, const std::vector<int32_t>& codes,
                          const std::vector<int32_t>& widths, const std::string& text) {
  std::string s;
  s += static_cast<char>(language);
  // Each count is a single byte, so a table may have at most 255 records here; 256 would be
  // written as 0. The metrics and the text carry no length, so the reader must know the first and
  // take the text as what remains.
  s += static_cast<char>(codes.size());
  s += static_cast<char>(widths.size());
  return s + fontdat + ThaiTable(codes) + ThaiTable(widths) + text;
}
