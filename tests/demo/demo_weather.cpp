// The pictures of the weather's particle clouds, so that "r_we rain" and the other cloud
// words find their textures in the demo.
#include "demo/demo_base.h"
#include "support/weather_builder.h"

bool WriteDemoWeather(const std::filesystem::path& base) {
  for (const auto& [path, bytes] : WeatherPictures()) {
    if (!WriteDemoFile(base / path, bytes)) return false;
  }
  return true;
}
