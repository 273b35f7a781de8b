// Reading back the program's TGA screenshots.
#include "support/screenshot_tga.h"

#include <cstdio>

// Loads a whole TGA file, takes the picture's size from its header and hands out single pixels; At
// relies on a successful Read and a position inside the picture.
bool ScreenshotTga::Read(const std::string& file) {
  bytes.clear();
  FILE* f = fopen(file.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof(buffer), f)) > 0;) bytes.append(buffer, n);
  fclose(f);
  if (bytes.size() < 18) return false;
  // Low byte first: 128 and 2 give 128 + 2 * 256 = 640.
  width = static_cast<unsigned char>(bytes[12]) | static_cast<unsigned char>(bytes[13]) << 8;
  height = static_cast<unsigned char>(bytes[14]) | static_cast<unsigned char>(bytes[15]) << 8;
  return bytes.size() == 18 + static_cast<size_t>(width) * height * 3;
}

ScreenshotTga::Rgb ScreenshotTga::At(int x, int rowFromTop) const {
  // In a picture 480 high, top row 0 is stored row 479.
  const size_t at = 18 + (static_cast<size_t>(height - 1 - rowFromTop) * width + x) * 3;
  return {static_cast<unsigned char>(bytes[at + 2]), static_cast<unsigned char>(bytes[at + 1]),
          static_cast<unsigned char>(bytes[at])};
}
