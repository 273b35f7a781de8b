// The demo's fonts: the block-letter grid font under the menus' fallback name and the
// console's Asian-language name, each a metrics file with its glyph picture.
#include "demo/demo_base.h"
#include "support/font_builder.h"

bool WriteDemoFonts(const std::filesystem::path& base) {
  const std::string picture = GridPictureTga();
  for (const char* name : {"zadizi", "ocr_a"}) {
    const std::string stem = std::string("fonts/") + name;
    if (!WriteDemoFile(base / (stem + ".fontdat"), GridFont(16).Bytes()) ||
        !WriteDemoFile(base / (stem + ".tga"), picture)) {
      return false;
    }
  }
  return true;
}
