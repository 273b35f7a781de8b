// The MD3 writer: every record laid out by hand from the format's tables.
#include "support/md3_builder.h"

#include <cmath>
#include <cstring>

#include "support/level_builder.h"

namespace {

// Turns a model described in plain vectors into the bytes of an MD3 file. Bytes works out the
// section offsets from the counts, has SurfaceBytes encode the surfaces, then writes header,
// frames and tags in the order those offsets assume. SquareModel and CubeModel fill a builder with
// simple geometry, while Md3LevelSet and PatchLE32 work on finished byte strings. A change to a
// record's size needs the same change in the offset arithmetic.
void PutName(std::string& out, const std::string& name, size_t size) {
  // A longer name is cut, and one of exactly size bytes fills the field with no closing zero.
  std::string field = name.substr(0, size);
  field.resize(size, '\0');
  out += field;
}

void PutLE16(std::string& out, int16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Offsets count from the surface's own start, where the header takes 108 bytes: 4 of tag, 64 of
// name and ten int32s. One shader, two triangles and four vertices in one frame put the triangles
// at 176, the texture coordinates at 200, the vertices at 232 and the end at 264.
std::string SurfaceBytes(const Md3BuildSurface& s) {
  // The texture coordinates set the vertex count, so each frame in positions must hold just as
  // many entries or ofsEnd stops matching the data.
  const int numVerts = static_cast<int>(s.st.size());
  const int numFrames = static_cast<int>(s.positions.size());
  const int ofsShaders = 108;
  const int ofsTriangles = ofsShaders + 68 * static_cast<int>(s.shaders.size());
  const int ofsSt = ofsTriangles + 12 * static_cast<int>(s.triangles.size());
  const int ofsXyz = ofsSt + 8 * numVerts;
  const int ofsEnd = ofsXyz + 8 * numVerts * numFrames;
  std::string out;
  out += "IDP3";
  PutName(out, s.name, 64);
  PutLE32(out, 0);  // flags
  PutLE32(out, numFrames);
  PutLE32(out, static_cast<int32_t>(s.shaders.size()));
  PutLE32(out, numVerts);
  PutLE32(out, static_cast<int32_t>(s.triangles.size()));
  PutLE32(out, ofsTriangles);
  PutLE32(out, ofsShaders);
  PutLE32(out, ofsSt);
  PutLE32(out, ofsXyz);
  PutLE32(out, ofsEnd);
  for (const std::string& shader : s.shaders) {
    PutName(out, shader, 64);
    PutLE32(out, 0);
  }
  for (const auto& t : s.triangles) {
    for (int32_t i : t) PutLE32(out, i);
  }
  for (const auto& st : s.st) {
    PutLEFloat(out, st[0]);
    PutLEFloat(out, st[1]);
  }
  for (const auto& frame : s.positions) {
    for (const auto& p : frame) {
      // Fixed point with 64 steps a unit: 8 becomes 512. Coordinates must stay from -512 to just
      // below 512 to fit 16 bits.
      for (float c : p) PutLE16(out, static_cast<int16_t>(std::lround(c * 64)));
      PutLE16(out, static_cast<int16_t>(s.normal));
    }
  }
  return out;
}

}  // namespace

std::string Md3LevelSet(const std::string& level0, const std::string& level1, const std::string& level2) {
  std::string out = "LODS";
  for (const std::string* file : {&level0, &level1, &level2}) {
    PutLE32(out, static_cast<int32_t>(file->size()));
    out += *file;
  }
  return out;
}

// The offset must leave four bytes before the end: nearer to it the string would grow, and past it
// replace throws.
void PatchLE32(std::string& bytes, size_t at, int32_t value) {
  std::string le;
  PutLE32(le, value);
  bytes.replace(at, 4, le);
}

std::string Md3Builder::Bytes() const {
  const int numFrames = static_cast<int>(frames.size());
  const int numTags = tags.empty() ? 0 : static_cast<int>(tags[0].size());
  const int ofsFrames = 108;
  const int ofsTags = ofsFrames + 56 * numFrames;
  const int ofsSurfaces = ofsTags + 112 * numFrames * numTags;
  std::string surfaceBytes;
  // Encoded ahead of the header, because ofsEnd needs their total length.
  for (const Md3BuildSurface& s : surfaces) surfaceBytes += SurfaceBytes(s);
  const int ofsEnd = ofsSurfaces + static_cast<int>(surfaceBytes.size());

  std::string out;
  out += "IDP3";
  PutLE32(out, 15);
  PutName(out, name, 64);
  PutLE32(out, 0);  // flags
  PutLE32(out, numFrames);
  PutLE32(out, numTags);
  PutLE32(out, static_cast<int32_t>(surfaces.size()));
  PutLE32(out, 0);  // skins
  PutLE32(out, ofsFrames);
  PutLE32(out, ofsTags);
  PutLE32(out, ofsSurfaces);
  PutLE32(out, ofsEnd);
  for (const Md3BuildFrame& f : frames) {
    for (float v : f.mins) PutLEFloat(out, v);
    for (float v : f.maxs) PutLEFloat(out, v);
    for (float v : f.localOrigin) PutLEFloat(out, v);
    PutLEFloat(out, f.radius);
    PutName(out, f.name, 16);
  }
  // Testing numTags keeps tags[f] from being read when the model has no tags; otherwise tags needs
  // an entry for each frame.
  for (int f = 0; f < numFrames && numTags; f++) {
    for (const Md3BuildTag& t : tags[f]) {
      PutName(out, t.name, 64);
      for (float v : t.origin) PutLEFloat(out, v);
      for (const auto& axis : t.axis) {
        for (float v : axis) PutLEFloat(out, v);
      }
    }
  }
  return out + surfaceBytes;
}

Md3Builder SquareModel(int frames, float size, float rise, const std::string& shader) {
  Md3Builder b;
  Md3BuildSurface s;
  s.name = "square";
  s.shaders = {shader};
  s.triangles = {{0, 1, 2}, {0, 2, 3}};
  s.st = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const float h = size / 2;
  for (int f = 0; f < frames; f++) {
    const float z = rise * f;
    s.positions.push_back({{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}});
    Md3BuildFrame frame;
    frame.mins = {-h, -h, z};
    frame.maxs = {h, h, z};
    frame.localOrigin = {0, 0, z};
    frame.radius = h * std::sqrt(2.0f);
    b.frames.push_back(frame);
    Md3BuildTag tag;
    tag.name = "tag_top";
    tag.origin = {0, 0, 8.0f * f};
    b.tags.push_back({tag});
  }
  b.surfaces.push_back(s);
  return b;
}

Md3Builder CubeModel(float size, const std::string& shader) {
  Md3Builder b;
  const float h = size / 2;
  Md3BuildFrame frame;
  frame.mins = {-h, -h, -h};
  frame.maxs = {h, h, h};
  frame.radius = h * std::sqrt(3.0f);
  b.frames.push_back(frame);
  Md3BuildSurface s;
  s.name = "cube";
  s.shaders = {shader};
  std::vector<std::array<float, 3>> corners;
  // Each face: an axis, its side, and two directions across it.
  for (int axis = 0; axis < 3; axis++) {
    for (float side : {-1.0f, 1.0f}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const float square[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      // Faces share no corners, as their texture coordinates differ, so first runs 0, 4, 8 up to
      // 20 and the cube has 24 vertices.
      const int first = static_cast<int>(corners.size());
      for (const auto& q : square) {
        std::array<float, 3> p{};
        p[axis] = side * h;
        // The factor side mirrors this direction on the negative faces, so that the corners run
        // counterclockwise seen from outside on both sides of an axis.
        p[u] = q[0] * h * side;
        p[v] = q[1] * h;
        corners.push_back(p);
        s.st.push_back({(q[0] + 1) / 2, (q[1] + 1) / 2});
      }
      s.triangles.push_back({first, first + 1, first + 2});
      s.triangles.push_back({first, first + 2, first + 3});
    }
  }
  s.positions.push_back(corners);
  b.surfaces.push_back(s);
  return b;
}
