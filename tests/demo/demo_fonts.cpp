// The demo's fonts: readable glyphs with lower case, rendered from the DejaVu faces, under the
// menus' own name and fallback name and the console's Asian-language name, each a metrics file
// with its glyph picture.
#include <cstdio>

#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/text_font_builder.h"

bool WriteDemoFonts(const std::filesystem::path& base) {
  const struct {
    const char* name;
    const char* face;
  } fonts[] = {{"demo", kDejaVuSans}, {"zadizi", kDejaVuSans}, {"ocr_a", kDejaVuSansMono}};
  for (const auto& f : fonts) {
    const TextFont font = RenderTextFont(f.face, 16);
    if (!font.ok) {
      std::fprintf(stderr, "demo_base: cannot render %s from %s (the fonts-dejavu-core package)\n", f.name, f.face);
      return false;
    }
    const std::string stem = std::string("fonts/") + f.name;
    if (!WriteDemoFile(base / (stem + ".fontdat"), font.metrics.Bytes()) ||
        !WriteDemoFile(base / (stem + ".tga"), TgaOf(font.pictureRGBA, kTextFontPicture, kTextFontPicture, 2, 32, true))) {
      return false;
    }
  }
  return true;
}
