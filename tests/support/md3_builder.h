// Writes MD3 model files byte by byte from the format's record tables, for the model tests,
// the fuzz seeds, the benchmarks and the demo base.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Md3BuildSurface {
  std::string name = "body";
  std::vector<std::string> shaders;
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<std::array<float, 2>> st;  // one per vertex
  // Per frame, per vertex: position (written in 1/64 units) and the normal's two angle bytes.
  std::vector<std::vector<std::array<float, 3>>> positions;
  uint16_t normal = 0;  // every vertex's; 0 points along +z
};

struct Md3BuildTag {
  std::string name;
  std::array<float, 3> origin{};
  std::array<std::array<float, 3>, 3> axis{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
};

struct Md3BuildFrame {
  std::array<float, 3> mins{}, maxs{}, localOrigin{};
  float radius = 0;
  std::string name = "frame";
};

class Md3Builder {
 public:
  std::string name = "model";
  std::vector<Md3BuildFrame> frames;
  std::vector<std::vector<Md3BuildTag>> tags;  // per frame, the same names in each
  std::vector<Md3BuildSurface> surfaces;

  // The whole file: header, frames, tags, then each surface (header, shaders, triangles,
  // texture coordinates, vertices).
  std::string Bytes() const;
  // Offsets of the first surface and of the header's fields, for tests that damage them.
  static constexpr int kOfsFrames = 92, kOfsTags = 96, kOfsSurfaces = 100, kOfsEnd = 104;
};

// A model of `frames` frames with one square surface of two triangles (side `size`, centred on
// the origin in the z = 0 plane, moved up by `rise` units per frame) and a tag "tag_top" at
// (0, 0, 8 * frame) per frame.
Md3Builder SquareModel(int frames = 1, float size = 16, float rise = 0, const std::string& shader = "models/square");

// A cube of side `size` centred on the origin, one frame, each face a quad with its own
// texture corners.
Md3Builder CubeModel(float size, const std::string& shader);

// The MD3 fuzz target's input for a model with level-of-detail files: "LODS", then for levels
// 0 to 2 a little-endian int32 length and that many bytes (length 0: no file).
std::string Md3LevelSet(const std::string& level0, const std::string& level1, const std::string& level2);

// Overwrites a little-endian int32 at an offset.
void PatchLE32(std::string& bytes, size_t at, int32_t value);
