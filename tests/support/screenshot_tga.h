// A screenshot the program wrote as TGA (24 bits a pixel, bottom row first, blue, green, red),
// read back for tests of the real program.
#pragma once

#include <string>

struct ScreenshotTga {
  struct Rgb {
    int r, g, b;
  };
  int width = 0, height = 0;
  std::string bytes;

  // False when the file is missing or not a whole picture of its header's size.
  bool Read(const std::string& file);
  // A pixel by column and by row counted from the top of the screen.
  Rgb At(int x, int rowFromTop) const;
};
