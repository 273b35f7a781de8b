// Console sheets and menu fonts from a TrueType face: each character rendered by FreeType into
// a grid cell or packed into a glyph picture, with the metrics the font file records.
#include "support/text_font_builder.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace {

// A face opened at a pixel size, closed with its library.
class Face {
 public:
  Face(const std::string& file, int pixels) {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Face(library_, file.c_str(), 0, &face_) != 0 || FT_Set_Pixel_Sizes(face_, 0, pixels) != 0) {
      if (face_) FT_Done_Face(face_);
      face_ = nullptr;
    }
  }
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  bool Ok() const { return face_ != nullptr; }
  // Renders the character; null when the face has no glyph for it.
  const FT_GlyphSlotRec* Render(int code) const {
    if (!FT_Get_Char_Index(face_, static_cast<FT_ULong>(code))) return nullptr;
    if (FT_Load_Char(face_, static_cast<FT_ULong>(code), FT_LOAD_RENDER) != 0) return nullptr;
    const FT_GlyphSlotRec* g = face_->glyph;
    return g->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? g : nullptr;
  }
  int Ascender() const { return static_cast<int>(face_->size->metrics.ascender >> 6); }
  int Descender() const { return static_cast<int>(-face_->size->metrics.descender >> 6); }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

bool Printable(int code) { return (code > 32 && code < 127) || code > 160; }

// The coverage of a rendered glyph as the alpha of white texels, with a mild lift of faint
// edges so that small text does not look thin.
void Blit(const FT_Bitmap& bitmap, std::string& rgba, int pictureWidth, int x0, int y0, int clipX1, int clipY1) {
  for (unsigned row = 0; row < bitmap.rows; row++) {
    const int y = y0 + static_cast<int>(row);
    if (y < 0 || y >= clipY1) continue;
    for (unsigned col = 0; col < bitmap.width; col++) {
      const int x = x0 + static_cast<int>(col);
      if (x < 0 || x >= clipX1) continue;
      const int coverage = bitmap.buffer[row * bitmap.pitch + col];
      char* p = &rgba[(static_cast<size_t>(y) * pictureWidth + x) * 4];
      p[0] = p[1] = p[2] = static_cast<char>(255);
      p[3] = static_cast<char>(std::lround(255 * std::pow(coverage / 255.0, 0.8)));
    }
  }
}

}  // namespace

std::string ConsoleSheetRGBA(const std::string& faceFile) {
  constexpr int size = 256, cell = 16, glyphWidth = 8;
  const Face face(faceFile, 13);  // a monospaced face 13 pixels high advances 8 and fits 16
  if (!face.Ok()) return "";
  std::string rgba(static_cast<size_t>(size) * size * 4, '\0');
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = static_cast<char>(255);
  const int baseline = std::min(face.Ascender(), cell - face.Descender());
  for (int code = 0; code < 256; code++) {
    if (!Printable(code)) continue;
    const FT_GlyphSlotRec* g = face.Render(code);
    if (!g) continue;
    const int left = code % 16 * cell, top = code / 16 * cell;
    // Clipped to the glyph's half cell, so that no neighbour bleeds in.
    std::string cellRGBA(static_cast<size_t>(glyphWidth) * cell * 4, '\0');
    Blit(g->bitmap, cellRGBA, glyphWidth, std::max(0, g->bitmap_left), baseline - g->bitmap_top, glyphWidth, cell);
    for (int y = 0; y < cell; y++) {
      for (int x = 0; x < glyphWidth; x++) {
        rgba[(static_cast<size_t>(top + y) * size + left + x) * 4 + 3] = cellRGBA[(static_cast<size_t>(y) * glyphWidth + x) * 4 + 3];
      }
    }
  }
  return rgba;
}

TextFont RenderTextFont(const std::string& faceFile, int pointSize) {
  TextFont font;
  const Face face(faceFile, pointSize * 2);
  if (!face.Ok()) return font;
  constexpr int picture = kTextFontPicture, padding = 2;
  font.pictureRGBA.assign(static_cast<size_t>(picture) * picture * 4, '\0');
  for (size_t i = 0; i < font.pictureRGBA.size(); i += 4)
    font.pictureRGBA[i] = font.pictureRGBA[i + 1] = font.pictureRGBA[i + 2] = static_cast<char>(255);
  const int ascender = (face.Ascender() + 1) / 2, descender = (face.Descender() + 1) / 2;
  font.metrics.Metrics(pointSize, ascender + descender / 2, ascender, descender);

  int penX = padding, penY = padding, rowHeight = 0;
  for (int code = 32; code < 256; code++) {
    if (code >= 127 && code < 160) continue;
    const FT_GlyphSlotRec* g = face.Render(code);
    if (!g) continue;
    FontGlyphSpec spec;
    spec.horizAdvance = static_cast<int>((g->advance.x + 64) >> 7);  // 26.6 units at twice the size
    if (g->bitmap.width > 0 && g->bitmap.rows > 0) {
      // The rectangle starts on even texels, so that half of it is whole units of the font.
      const int left = g->bitmap_left - (g->bitmap_left & 1), top = g->bitmap_top + (g->bitmap_top & 1);
      const int w = static_cast<int>(g->bitmap.width) + (g->bitmap_left - left), h = static_cast<int>(g->bitmap.rows) + (top - g->bitmap_top);
      const int w2 = (w + 1) & ~1, h2 = (h + 1) & ~1;
      if (penX + w2 + padding > picture) {
        penX = padding;
        penY += rowHeight + padding;
        rowHeight = 0;
      }
      if (penY + h2 + padding > picture) return font;  // does not fit: not ok
      Blit(g->bitmap, font.pictureRGBA, picture, penX + (g->bitmap_left - left), penY + (top - g->bitmap_top), picture,
           picture);
      spec.width = w2 / 2;
      spec.height = h2 / 2;
      spec.horizOffset = left / 2;
      spec.baseline = top / 2;
      spec.sLeft = static_cast<float>(penX) / picture;
      spec.tTop = static_cast<float>(penY) / picture;
      spec.sRight = static_cast<float>(penX + w2) / picture;
      spec.tBottom = static_cast<float>(penY + h2) / picture;
      penX += w2 + padding;
      rowHeight = std::max(rowHeight, h2);
    }
    font.metrics.Glyph(code, spec);
  }
  font.ok = true;
  return font;
}
