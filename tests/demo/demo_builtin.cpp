// What the renderer and the skeletal system look up by name whatever the level: the shadow a
// model casts on the ground ("projectionShadow"), the sun's shader, and the burn mark of gore.
#include <algorithm>
#include <cmath>
#include <string>

#include "demo/demo_base.h"
#include "support/image_builder.h"

namespace {

const char* const kBuiltinScript =
    "// Shaders the engine asks for by name.\n"
    "projectionShadow\n{\n\tpolygonOffset\n\tdeformVertexes projectionShadow\n"
    "\t{\n\t\tmap *white\n\t\tblendfunc GL_ZERO GL_ONE_MINUS_SRC_ALPHA\n\t\trgbGen identity\n\t\talphaGen const 0.5\n\t}\n}\n\n"
    "sun\n{\n\t{\n\t\tmap gfx/demo/sun\n\t\tblendfunc add\n\t}\n}\n";

// A round glow of the colour, bright in the middle and clear at the rim, RGBA rows from the top.
std::string Glow(int size, int r, int g, int b, bool alphaFalls) {
  std::string rgba(static_cast<size_t>(size) * size * 4, '\0');
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
      const float fall = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      const float k = alphaFalls ? 1.0f : fall;
      char* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = static_cast<char>(r * k);
      p[1] = static_cast<char>(g * k);
      p[2] = static_cast<char>(b * k);
      p[3] = static_cast<char>(alphaFalls ? 255 * fall : 255);
    }
  }
  return rgba;
}

}  // namespace

bool WriteDemoBuiltins(const std::filesystem::path& base) {
  return WriteDemoFile(base / "shaders/builtin.shader", kBuiltinScript) &&
         WriteDemoFile(base / "gfx/demo/sun.tga", TgaOf(Glow(32, 255, 240, 200, false), 32, 32, 2, 32, true)) &&
         WriteDemoFile(base / "gfx/damage/burnmark1.tga", TgaOf(Glow(32, 30, 20, 15, true), 32, 32, 2, 32, true));
}
