// The demo's menus: the builders' start menu, whose button starts the demo level, over a
// background picture of its own, with an arrow for the mouse cursor.
#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/menu_builder.h"

bool WriteDemoMenus(const std::filesystem::path& base) {
  const int w = 64, h = 64;
  std::string rgba;
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // A dark blue with a lighter band across the middle.
      const bool band = y >= 28 && y < 36;
      rgba += std::string{static_cast<char>(band ? 90 : 20), static_cast<char>(band ? 110 : 30),
                          static_cast<char>(band ? 160 : 70), static_cast<char>(255)};
    }
  }
  if (!WriteDemoFile(base / "gfx/menus/demo_back.tga", TgaOf(rgba, w, h, 2, 32, true))) return false;

  // A white arrow with a dark rim pointing to the top left, where the cursor's point is.
  const int c = 32;
  std::string arrow;
  for (int y = 0; y < c; y++) {
    for (int x = 0; x < c; x++) {
      const bool inside = y < 24 && x <= y * 2 / 3;
      const bool rim = inside && (x == 0 || x == y * 2 / 3 || y == 23);
      const char v = static_cast<char>(rim ? 20 : 255);
      arrow += std::string{v, v, v, static_cast<char>(inside ? 255 : 0)};
    }
  }
  if (!WriteDemoFile(base / "gfx/menus/demo_cursor.tga", TgaOf(arrow, c, c, 2, 32, true))) return false;
  for (const auto& [name, text] : DemoMenuSet()) {
    if (!WriteDemoFile(base / name, text)) return false;
  }
  return true;
}
