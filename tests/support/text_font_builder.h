// Readable glyphs, lower case included, rendered by FreeType from Debian's free DejaVu fonts:
// the console's character sheet and menu fonts (a metrics file with its glyph picture).
#pragma once

#include <string>

#include "support/font_builder.h"

// Where the fonts-dejavu-core package puts the faces.
constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// The console's 256 x 256 sheet ("gfx/2d/charsgrid_med") as RGBA rows, top first: code c's glyph
// in the left 8 x 16 half of the 16 x 16 cell at column c % 16, row c / 16, white, its coverage
// the alpha; the printable codes 33-126 and 161-255. Empty when the face cannot be read.
std::string ConsoleSheetRGBA(const std::string& faceFile);

constexpr int kTextFontPicture = 512;
struct TextFont {
  FontdatBuilder metrics;
  std::string pictureRGBA;  // kTextFontPicture square, top first, white with coverage as alpha
  bool ok = false;          // false when the face cannot be read or the glyphs do not fit
};
// A menu font measured at the point size, for the codes 32-126 and 160-255; its glyphs are drawn
// at twice that size so that they stay sharp on screens larger than 640 x 480.
TextFont RenderTextFont(const std::string& faceFile, int pointSize);
