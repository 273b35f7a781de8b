// The demo room's grassy floor: a lightmapped ground picture with grass blades grown on it as
// surface sprites that sway and bend in the wind, and the two generated pictures it names.
#include <string>

#include "demo/demo_base.h"
#include "support/image_builder.h"

namespace {

// A blade every 20 units: some 2,700 over the floor (the mirror's view included), half of
// what every 14 units drew, which in Mesa's software renderer at 800 x 600 cost about as much
// as the rest of the frame. The fade reaches across the room: the floor is one face, whose
// fade is taken at its corners.
const char* const kGrassScript =
    "// The demo room's floor.\n"
    "textures/demo/grass\n{\n"
    "\t{\n\t\tmap $lightmap\n\t}\n"
    "\t{\n\t\tmap gfx/demo/ground\n\t\tblendfunc filter\n\t}\n"
    "\t{\n\t\tmap gfx/demo/blade\n\t\talphaFunc GE128\n"
    "\t\tsurfaceSprites vertical 6 18 20 600\n\t\tssFademax 1100\n\t\tssVariance 0.6 0.8\n"
    "\t\tssWind 0.6\n\t\tssWindidle 0.4\n\t\tssVertskew 0.15\n\t}\n}\n";

// Earth with patches of green, varied by a small hash so it does not tile visibly.
std::string Ground(int size) {
  std::string rgba(static_cast<size_t>(size) * size * 4, '\0');
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u);
      const int n = static_cast<int>(h % 40);
      char* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = static_cast<char>(110 + n);
      p[1] = static_cast<char>(120 + n);
      p[2] = static_cast<char>(70 + n / 2);
      p[3] = static_cast<char>(255);
    }
  }
  return TgaOf(rgba, size, size, 2, 32, true);
}

// A blade narrowing to its tip, opaque inside and clear around it; the first row is the top
// of the picture, where the blade's tip is.
std::string Blade(int width, int height) {
  std::string rgba(static_cast<size_t>(width) * height * 4, '\0');
  for (int y = 0; y < height; y++) {
    const float half = 0.5f * width * static_cast<float>(y + 1) / height;
    for (int x = 0; x < width; x++) {
      const float dx = x + 0.5f - 0.5f * width;
      char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<char>(60 + y * 40 / height);
      p[1] = static_cast<char>(150 - y * 50 / height);
      p[2] = static_cast<char>(40);
      p[3] = static_cast<char>(dx * dx < half * half ? 255 : 0);
    }
  }
  return TgaOf(rgba, width, height, 2, 32, true);
}

}  // namespace

bool WriteDemoGrass(const std::filesystem::path& base) {
  return WriteDemoFile(base / "shaders/demo_grass.shader", kGrassScript) &&
         WriteDemoFile(base / "gfx/demo/ground.tga", Ground(64)) &&
         WriteDemoFile(base / "gfx/demo/blade.tga", Blade(16, 32));
}
