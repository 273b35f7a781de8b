// The demo's sky and mirror shaders: a sky box of six generated pictures (a gradient from the
// horizon up, a sun on the "rt" side, ground below) with a drifting cloud layer, and a mirror.
#include <cmath>
#include <string>

#include "demo/demo_base.h"
#include "support/image_builder.h"

namespace {

const char* const kSkyScript =
    "// The demo's sky and mirror.\n"
    "textures/demo/sky\n{\n\tsurfaceparm sky\n\tsurfaceparm noimpact\n\tskyparms env/demo 512 -\n"
    "\t{\n\t\tmap gfx/demo/clouds\n\t\tblendfunc add\n\t\ttcMod scroll 0.01 0.005\n\t}\n}\n\n"
    "textures/demo/mirror\n{\n\tportal\n"
    "\t{\n\t\tmap *white\n\t\tblendfunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA\n\t\talphaGen const 0.1\n\t}\n}\n";

constexpr int kSide = 64;

// side 0-3 a wall of the box, 4 the top, 5 the bottom.
std::string SkySide(int side) {
  std::string rgba(static_cast<size_t>(kSide) * kSide * 4, '\0');
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide; x++) {
      const float up = side == 4 ? 1.0f : side == 5 ? 0.0f : 1.0f - static_cast<float>(y) / (kSide - 1);
      float r = 120 - 90 * up, g = 170 - 80 * up, b = 230 - 40 * up;
      if (side == 5) {
        r = 70;
        g = 60;
        b = 45;
      }
      // The sun, low on the +X side.
      const float dx = x - kSide * 0.5f, dy = y - kSide * 0.65f;
      if (side == 0 && dx * dx + dy * dy < 36) {
        r = g = 250;
        b = 200;
      }
      char* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
      p[0] = static_cast<char>(r);
      p[1] = static_cast<char>(g);
      p[2] = static_cast<char>(b);
      p[3] = static_cast<char>(255);
    }
  }
  return TgaOf(rgba, kSide, kSide, 2, 24, true);
}

// Soft grey blotches that add light over the box.
std::string Clouds() {
  std::string rgba(static_cast<size_t>(kSide) * kSide * 4, '\0');
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide; x++) {
      const float v = 0.5f + 0.25f * std::sin(x * 0.3f) * std::cos(y * 0.2f) + 0.25f * std::sin((x + y) * 0.15f);
      const char c = static_cast<char>(v > 0.6f ? (v - 0.6f) * 150 : 0);
      char* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
      p[0] = p[1] = p[2] = c;
      p[3] = static_cast<char>(255);
    }
  }
  return TgaOf(rgba, kSide, kSide, 2, 24, true);
}

}  // namespace

bool WriteDemoSky(const std::filesystem::path& base) {
  static const char* const suffixes[6] = {"rt", "lf", "bk", "ft", "up", "dn"};
  if (!WriteDemoFile(base / "shaders/demo_sky.shader", kSkyScript) ||
      !WriteDemoFile(base / "gfx/demo/clouds.tga", Clouds())) {
    return false;
  }
  for (int side = 0; side < 6; side++) {
    if (!WriteDemoFile(base / (std::string("env/demo_") + suffixes[side] + ".tga"), SkySide(side))) return false;
  }
  return true;
}
