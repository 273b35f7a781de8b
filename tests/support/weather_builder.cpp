// The particle clouds' pictures for tests, fuzz targets, benchmarks and the demo.
#include "support/weather_builder.h"

#include <cmath>

#include "support/image_builder.h"

namespace {

constexpr int kSide = 16;

// White, opaque at the centre and fading to clear at the rim; rgb follows the alpha when dark.
std::string Puff(bool darkRim) {
  std::string rgba;
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide; x++) {
      const float dx = (x + 0.5f) / kSide * 2 - 1, dy = (y + 0.5f) / kSide * 2 - 1;
      const float d = std::sqrt(dx * dx + dy * dy);
      const float a = d >= 1 ? 0.0f : 1 - d;
      const char c = static_cast<char>(static_cast<unsigned char>(255 * (darkRim ? a : 1.0f)));
      rgba += {c, c, c, static_cast<char>(static_cast<unsigned char>(255 * a))};
    }
  }
  return TgaOf(rgba, kSide, kSide, 2, 32, true);
}

}  // namespace

std::map<std::string, std::string> WeatherPictures() {
  const std::string white(static_cast<size_t>(kSide) * kSide * 4, '\xff');
  return {
      {"gfx/world/rain.tga", TgaOf(white, kSide, kSide, 2, 32, true)},
      {"gfx/effects/snowflake1.tga", Puff(true)},
      {"gfx/effects/snowpuff1.tga", Puff(true)},
      {"gfx/effects/alpha_smoke2b.tga", Puff(false)},
  };
}
