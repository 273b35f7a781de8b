// The demo's title lettering and the film and loading picture made of it; see demo_title.h.
#include "support/demo_title.h"

#include <algorithm>
#include <cmath>

#include "support/image_builder.h"
#include "support/roq_writer.h"

namespace {

// "HALVEX", five tiles across and seven down a letter.
const char* const kGlyphs[6][7] = {
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},
};
constexpr int kColumns = 35, kRows = 7;  // tiles, with a blank column between letters

bool Lit(int column, int row) {
  const int x = column % 6;
  return x < 5 && kGlyphs[column / 6][row][x] == '#';
}

struct Rgb {
  int r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
  return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)), static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
          static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}
Rgb Scaled(Rgb c, float k) {
  return {std::min(255, static_cast<int>(c.r * k)), std::min(255, static_cast<int>(c.g * k)),
          std::min(255, static_cast<int>(c.b * k))};
}

constexpr Rgb kGold = {kTitleGold[0], kTitleGold[1], kTitleGold[2]};
constexpr int kFull = 20, kBrightest = 27;

// A tile's face at a level: 0 is black, kFull the full gold, and above it the glint's steps
// towards white. Few levels keep the film's codebook within its 256 entries.
Rgb LevelColour(int level) {
  if (level <= kFull) return Scaled(kGold, static_cast<float>(level) / kFull);
  return Mix(kGold, {255, 245, 220}, static_cast<float>(level - kFull) / (kBrightest - kFull));
}

// A point of a tile, at u and v from 0 to 1 across and down it: lit from the top left, with a
// rim of the given width on each side.
Rgb TilePoint(Rgb face, float u, float v, float rimU, float rimV) {
  if (u >= 1 - rimU || v >= 1 - rimV) return Scaled(face, 0.55f);
  if (u < rimU || v < rimV) return Scaled(face, 1.3f);
  return face;
}

void Put(std::string& rgb, size_t pixel, Rgb c) {
  rgb[pixel * 3] = static_cast<char>(c.r);
  rgb[pixel * 3 + 1] = static_cast<char>(c.g);
  rgb[pixel * 3 + 2] = static_cast<char>(c.b);
}

// The film's tiles are 12 x 8 pixels, which the 640 x 480 screen shows 15 x 15.
constexpr int kTileWidth = 12, kTileHeight = 8;
constexpr int kTitleX = (kOpeningFilmWidth - kColumns * kTileWidth) / 2 / 4 * 4;
constexpr int kTitleY = (kOpeningFilmHeight - kRows * kTileHeight) / 2 / 4 * 4;

// A tile's level in frame f, by its column: the tiles light up from the left over the first
// second, a glint runs along them, and everything fades over the last seven frames.
int FilmLevel(int f, int column) {
  const float appear = std::clamp((f - 2 - 0.3f * column) / 6.0f, 0.0f, 1.0f);
  const float fade = std::clamp((kOpeningFilmFrames - 1 - f) / 7.0f, 0.0f, 1.0f);
  if (f >= 19 && f <= 31 && fade >= 1) {
    const float at = (f - 19) * 3.5f - 3;
    const float glint = 1 - std::abs(column - at) / 3;
    if (glint > 0) return kFull + static_cast<int>(std::lround(glint * (kBrightest - kFull)));
  }
  return static_cast<int>(std::lround(appear * fade * kFull));
}

}  // namespace

std::vector<std::string> OpeningFilmFrames() {
  std::vector<std::string> frames;
  for (int f = 0; f < kOpeningFilmFrames; f++) {
    std::string rgb(static_cast<size_t>(kOpeningFilmWidth) * kOpeningFilmHeight * 3, '\0');
    for (int row = 0; row < kRows; row++) {
      for (int column = 0; column < kColumns; column++) {
        const int level = FilmLevel(f, column);
        if (!Lit(column, row) || !level) continue;
        for (int j = 0; j < kTileHeight; j++) {
          for (int i = 0; i < kTileWidth; i++) {
            const Rgb c = TilePoint(LevelColour(level), (i + 0.5f) / kTileWidth, (j + 0.5f) / kTileHeight,
                                    1.0f / kTileWidth, 1.0f / kTileHeight);
            const int x = kTitleX + column * kTileWidth + i, y = kTitleY + row * kTileHeight + j;
            Put(rgb, static_cast<size_t>(y) * kOpeningFilmWidth + x, c);
          }
        }
      }
    }
    frames.push_back(std::move(rgb));
  }
  return frames;
}

std::string DemoOpeningFilm() {
  return RoqFilmOfFrames(OpeningFilmFrames(), kOpeningFilmWidth, kOpeningFilmHeight, kOpeningFilmRate);
}

std::string DemoLoadingPicture() {
  constexpr int size = 512;
  // On the 640 x 480 screen: 15-unit tiles, the title centred a little above the middle.
  constexpr float tile = 15, left = (640 - kColumns * tile) / 2, top = 180, rule = top + kRows * tile + 14;
  std::string rgba(static_cast<size_t>(size) * size * 4, '\0');
  for (int py = 0; py < size; py++) {
    for (int px = 0; px < size; px++) {
      const float x = (px + 0.5f) * 640 / size, y = (py + 0.5f) * 480 / size;
      Rgb c = Mix({10, 14, 36}, {30, 44, 96}, y / 480);
      const int column = static_cast<int>(std::floor((x - left) / tile));
      const int row = static_cast<int>(std::floor((y - top) / tile));
      if (column >= 0 && column < kColumns && row >= 0 && row < kRows && Lit(column, row)) {
        c = TilePoint(kGold, (x - left) / tile - column, (y - top) / tile - row, 0.1f, 0.1f);
      } else if (y >= rule && y < rule + 2 && x >= left && x < 640 - left) {
        c = {150, 165, 205};
      }
      char* p = &rgba[(static_cast<size_t>(py) * size + px) * 4];
      p[0] = static_cast<char>(c.r);
      p[1] = static_cast<char>(c.g);
      p[2] = static_cast<char>(c.b);
      p[3] = static_cast<char>(255);
    }
  }
  return TgaOf(rgba, size, size, 10, 32, false);
}
