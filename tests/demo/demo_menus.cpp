// The demo's menus: the builders' start, load and in-game menus over a background picture of
// their own, with an arrow for the mouse cursor, and the pictures the menu system itself draws:
// list and slider parts and the crosshair (its loading screen is demo_title.cpp's).
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/menu_builder.h"

namespace {

using Rgba = std::array<int, 4>;

// A TGA picture of the colours of a function of the pixel.
std::string Picture(int w, int h, const std::function<Rgba(int x, int y)>& pixel) {
  std::string rgba;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      for (int v : pixel(x, y)) rgba += static_cast<char>(v);
    }
  }
  return TgaOf(rgba, w, h, 2, 32, true);
}

constexpr Rgba kTrack = {40, 50, 80, 255};
constexpr Rgba kLight = {200, 210, 235, 255};

// A scroll arrow on the list's track, pointing up (0), down (1), left (2) or right (3).
std::string Arrow(int direction) {
  constexpr int s = 16;
  return Picture(s, s, [direction](int x, int y) {
    // Along the arrow and across it, the tip at along 3.
    const int along = direction == 0 ? y : direction == 1 ? s - 1 - y : direction == 2 ? x : s - 1 - x;
    const int across = direction < 2 ? x : y;
    const bool inside = along >= 3 && along <= 11 && std::abs(2 * across - (s - 1)) <= 2 * (along - 3) + 1;
    return inside ? kLight : kTrack;
  });
}

}  // namespace

bool WriteDemoMenus(const std::filesystem::path& base) {
  // A dark blue with a lighter band across the middle.
  const std::string back = Picture(64, 64, [](int, int y) {
    const bool band = y >= 28 && y < 36;
    return band ? Rgba{90, 110, 160, 255} : Rgba{20, 30, 70, 255};
  });
  // A white arrow with a dark rim pointing to the top left, where the cursor's point is.
  const std::string cursor = Picture(32, 32, [](int x, int y) {
    const bool inside = y < 24 && x <= y * 2 / 3;
    const bool rim = inside && (x == 0 || x == y * 2 / 3 || y == 23);
    const int v = rim ? 20 : 255;
    return Rgba{v, v, v, inside ? 255 : 0};
  });
  // The list's track and its thumb, a lighter block with a rim.
  const std::string track = Picture(16, 16, [](int, int) { return kTrack; });
  const std::string thumb = Picture(16, 16, [](int x, int y) {
    const bool rim = x < 2 || y < 2 || x > 13 || y > 13;
    return rim ? Rgba{90, 110, 160, 255} : Rgba{150, 165, 205, 255};
  });
  // A slider's groove across the middle and its upright thumb.
  const std::string slider = Picture(64, 16, [](int, int y) {
    return y >= 6 && y < 10 ? Rgba{150, 165, 205, 255} : Rgba{0, 0, 0, 0};
  });
  const std::string sliderThumb = Picture(16, 32, [](int x, int) {
    return x >= 4 && x < 12 ? kLight : Rgba{0, 0, 0, 0};
  });
  // A white cross with a clear middle.
  const std::string crosshair = Picture(32, 32, [](int x, int y) {
    const int dx = std::abs(2 * x - 31), dy = std::abs(2 * y - 31);
    const bool arm = (dx <= 2 && dy >= 8 && dy <= 28) || (dy <= 2 && dx >= 8 && dx <= 28);
    return arm ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
  });
  const struct {
    const char* path;
    const std::string& picture;
  } pictures[] = {
      {"gfx/menus/demo_back.tga", back},
      {"gfx/menus/demo_cursor.tga", cursor},
      {"gfx/menus/scrollbar.tga", track},
      {"gfx/menus/scrollbar_thumb.tga", thumb},
      {"menu/new/slider.tga", slider},
      {"menu/new/sliderthumb.tga", sliderThumb},
      {"menu/new/crosshairb.tga", crosshair},
  };
  for (const auto& p : pictures) {
    if (!WriteDemoFile(base / p.path, p.picture)) return false;
  }
  const char* const arrows[] = {"scrollbar_arrow_up_a", "scrollbar_arrow_dwn_a", "scrollbar_arrow_left",
                                "scrollbar_arrow_right"};
  for (int d = 0; d < 4; d++) {
    if (!WriteDemoFile(base / "gfx/menus" / (std::string(arrows[d]) + ".tga"), Arrow(d))) return false;
  }
  for (const auto& [name, text] : DemoMenuSet()) {
    if (!WriteDemoFile(base / name, text)) return false;
  }
  return true;
}
