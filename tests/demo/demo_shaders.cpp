// The demo's shader scripts and the generated pictures they name: the console's backdrop, its
// character sheet of readable glyphs and a few shaded panels, written as TGA files.
#include <cstdio>
#include <string>

#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/text_font_builder.h"

namespace {

// WriteDemoShaders writes one script and the four pictures behind it, and the script's map paths
// omit the .tga that the written files carry. A shader and its picture therefore have to be
// renamed together. In the wave lines the numbers are base, amplitude, phase and frequency, so the
// panel's alpha swings between 0.3 and 0.9 every two seconds.
const char* const kDemoScript =
    "// Shaders of the Halvex demo base.\n"
    "white\n{\n\t{\n\t\tmap *white\n\t\tblendfunc blend\n\t\trgbGen vertex\n\t\talphaGen vertex\n\t}\n}\n\n"
    "console\n{\n\tnopicmip\n\tnomipmaps\n"
    "\t{\n\t\tmap gfx/demo/console\n\t\trgbGen vertex\n\t\ttcMod scroll 0.02 0\n\t}\n"
    "\t{\n\t\tmap gfx/demo/sparks\n\t\tblendfunc add\n\t\trgbGen wave sin 0.12 0.06 0 0.2\n\t\ttcMod scroll -0.05 0.03\n\t}\n}\n\n"
    "gfx/demo/panel\n{\n\tnopicmip\n"
    "\t{\n\t\tclampmap gfx/demo/panel\n\t\tblendfunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA\n\t\trgbGen vertex\n"
    "\t\talphaGen wave triangle 0.6 0.3 0 0.5\n\t}\n}\n";

// A vertical blue gradient with a faint grid.
std::string Backdrop(int size) {
  std::string rgba(static_cast<size_t>(size * size * 4), '\0');
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      char* p = &rgba[static_cast<size_t>((y * size + x) * 4)];
      // Lines fall every 16 pixels, so a size divisible by 16, such as 128, keeps the grid even
      // across the seam as the script scrolls it sideways.
      const bool grid = x % 16 == 0 || y % 16 == 0;
      p[0] = static_cast<char>(grid ? 40 : 10);
      p[1] = static_cast<char>(grid ? 60 : 20 + y / 4);
      // Nothing is clamped here: row 127 gives 123, but from row 392 the sum would pass 255 and
      // wrap to dark.
      p[2] = static_cast<char>(grid ? 120 : 60 + y / 2);
      p[3] = static_cast<char>(255);
    }
  }
  return TgaOf(rgba, size, size, 2, 32, true);
}

}  // namespace

bool WriteDemoShaders(const std::filesystem::path& base) {
  const std::string sheet = ConsoleSheetRGBA(kDejaVuSansMono);
  // Checked before the first write, so a missing font leaves no files behind.
  if (sheet.empty()) {
    std::fprintf(stderr, "demo_base: cannot read %s (the fonts-dejavu-core package)\n", kDejaVuSansMono);
    return false;
  }
  return WriteDemoFile(base / "shaders/demo.shader", kDemoScript) &&
         WriteDemoFile(base / "gfx/2d/charsgrid_med.tga", TgaOf(sheet, 256, 256, 2, 32, true)) &&
         WriteDemoFile(base / "gfx/demo/console.tga", Backdrop(128)) &&
         WriteDemoFile(base / "gfx/demo/sparks.tga", TgaOf(PatternRGBA(64, 64, 7), 64, 64, 2, 32, true)) &&
         WriteDemoFile(base / "gfx/demo/panel.tga", TgaOf(PatternRGBA(32, 32, 11), 32, 32, 2, 32, true));
}
