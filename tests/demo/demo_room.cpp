// The demo room's own pictures: stone blocks for its walls and ramp and planks for its door,
// under the names the level's faces carry, so they draw with their lightmaps; and the level's
// shot, which the load screen shows beside a save of it.
#include <algorithm>
#include <string>

#include "demo/demo_base.h"
#include "support/image_builder.h"
#include "support/level_builder.h"

namespace {

// Rows of blocks (or boards) of the given colour, each a little lighter or darker than its
// neighbours, with dark joints between them.
std::string Blocks(int size, int blockWidth, int blockHeight, int r, int g, int b) {
  std::string rgba(static_cast<size_t>(size) * size * 4, '\0');
  for (int y = 0; y < size; y++) {
    const int row = y / blockHeight;
    const int shift = (row % 2) * blockWidth / 2;  // every other row is laid half a block on
    for (int x = 0; x < size; x++) {
      const int column = (x + shift) / blockWidth;
      const bool joint = y % blockHeight == 0 || (x + shift) % blockWidth == 0;
      const unsigned h = (static_cast<unsigned>(column) * 73856093u) ^ (static_cast<unsigned>(row) * 19349663u);
      const int shade = joint ? -60 : static_cast<int>(h % 30) - 15;
      char* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
      p[0] = static_cast<char>(std::clamp(r + shade, 0, 255));
      p[1] = static_cast<char>(std::clamp(g + shade, 0, 255));
      p[2] = static_cast<char>(std::clamp(b + shade, 0, 255));
      p[3] = static_cast<char>(255);
    }
  }
  return TgaOf(rgba, size, size, 2, 32, true);
}

}  // namespace

bool WriteDemoRoom(const std::filesystem::path& base) {
  return WriteDemoFile(base / "textures/room/wall.tga", Blocks(64, 32, 16, 150, 140, 125)) &&
         WriteDemoFile(base / "textures/room/ramp.tga", Blocks(64, 16, 16, 120, 120, 130)) &&
         WriteDemoFile(base / "textures/room/door.tga", Blocks(64, 64, 8, 140, 95, 55)) &&
         WriteDemoFile(base / "levelshots/demo.tga", DemoRoomLevelShot());
}
