// Level files written field by field from the record tables (header of 18 lumps; shaders
// 72, planes 16, nodes 36, leafs 48, models 40, brushes 12, sides 12, vertices 80, surfaces 148).
#include "support/level_builder.h"

#include "support/image_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Assembles level files in memory. LevelBuilder keeps a byte string for each lump: the Add
// functions append fixed-size little-endian records and return an index worked out from the
// string's length, while the Set functions overwrite fields at fixed offsets or replace a small
// lump whole. Records refer to one another by those indexes, so the order of the Add calls decides
// the numbers. Bytes then puts the header before the lumps. The level functions at the end are
// fixed recipes on top of this; DrawingLevel extends MinimalLevel, and DemoRoomLevel edits
// RoomLevel by surface and leaf numbers.
void PutLE32(std::string& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Copies the bit pattern rather than the value, so 1.0f is stored as 0x3F800000, low byte first.
void PutLEFloat(std::string& out, float f) {
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLE32(out, bits);
}

namespace {
void PutZeros(std::string& out, size_t n) { out.append(n, '\0'); }
}  // namespace

// The name is cut to 63 characters so that its 64-byte field keeps at least one terminating zero;
// with the two flag words the record is 72 bytes.
int LevelBuilder::AddShader(const std::string& name, int surfaceFlags, int contentFlags) {
  std::string rec = name.substr(0, 63);
  rec.resize(64, '\0');
  shaders_ += rec;
  PutLE32(shaders_, surfaceFlags);
  PutLE32(shaders_, contentFlags);
  return static_cast<int>(shaders_.size() / 72) - 1;
}

int LevelBuilder::AddPlane(float nx, float ny, float nz, float dist) {
  PutLEFloat(planes_, nx);
  PutLEFloat(planes_, ny);
  PutLEFloat(planes_, nz);
  PutLEFloat(planes_, dist);
  return NumPlanes() - 1;
}

// The brush stores just the first side and a count, so its sides must lie together; firstSide is
// therefore read before they are appended.
int LevelBuilder::AddBrush(const std::vector<int>& sidePlanes, int shader) {
  const int firstSide = static_cast<int>(brushSides_.size() / 12);
  for (int plane : sidePlanes) {
    PutLE32(brushSides_, plane);
    PutLE32(brushSides_, shader);
    PutLE32(brushSides_, -1);
  }
  PutLE32(brushes_, firstSide);
  PutLE32(brushes_, static_cast<int32_t>(sidePlanes.size()));
  PutLE32(brushes_, shader);
  return NumBrushes() - 1;
}

// Sides go in the order -x, +x, -y, +y, -z, +z, so side 5 is the top. Extra sides follow as
// further planes that cut the box down.
int LevelBuilder::AddBoxBrush(LevelVec mins, LevelVec maxs, int shader,
                              const std::vector<std::array<float, 4>>& extraSides) {
  std::vector<int> sides;
  for (int axis = 0; axis < 3; axis++) {
    float n[3] = {0, 0, 0};
    n[axis] = -1;
    // Normals point out of the box, so the lower bound changes sign: mins of -528 gives the normal
    // -1 with distance 528, which is x >= -528.
    sides.push_back(AddPlane(n[0], n[1], n[2], -mins[axis]));
    n[axis] = 1;
    sides.push_back(AddPlane(n[0], n[1], n[2], maxs[axis]));
  }
  for (const auto& s : extraSides) sides.push_back(AddPlane(s[0], s[1], s[2], s[3]));
  return AddBrush(sides, shader);
}

int LevelBuilder::AddNode(int plane, int front, int back) {
  PutLE32(nodes_, plane);
  PutLE32(nodes_, front);
  PutLE32(nodes_, back);
  // These 24 bytes are the bounds, zero until SetNodeBounds fills them in.
  PutZeros(nodes_, 24);
  return static_cast<int>(nodes_.size() / 36) - 1;
}

// Rewrites the whole 36-byte record, bounds included, so SetNodeBounds has to come after this call
// or its values are lost.
void LevelBuilder::SetNode(int node, int plane, int front, int back) {
  std::string rec;
  PutLE32(rec, plane);
  PutLE32(rec, front);
  PutLE32(rec, back);
  PutZeros(rec, 24);
  nodes_.replace(static_cast<size_t>(node) * 36, 36, rec);
}

// The start of each list is its lump's length before this leaf's entries are appended, so the
// record must be written before the two loops. The zeros are the bounds that SetLeafBounds fills
// in.
int LevelBuilder::AddLeaf(int cluster, int area, const std::vector<int>& brushes,
                          const std::vector<int>& surfaces) {
  PutLE32(leafs_, cluster);
  PutLE32(leafs_, area);
  PutZeros(leafs_, 24);
  PutLE32(leafs_, static_cast<int32_t>(leafSurfaces_.size() / 4));
  PutLE32(leafs_, static_cast<int32_t>(surfaces.size()));
  PutLE32(leafs_, static_cast<int32_t>(leafBrushes_.size() / 4));
  PutLE32(leafs_, static_cast<int32_t>(brushes.size()));
  for (int s : surfaces) PutLE32(leafSurfaces_, s);
  for (int b : brushes) PutLE32(leafBrushes_, b);
  return static_cast<int>(leafs_.size() / 48) - 1;
}

// Appends the new list at the end of the lump and points the leaf at it. The old entries stay
// where they are, so the ranges of other leaves remain valid.
void LevelBuilder::SetLeafSurfaces(int leaf, const std::vector<int>& surfaces) {
  std::string range;
  PutLE32(range, static_cast<int32_t>(leafSurfaces_.size() / 4));
  PutLE32(range, static_cast<int32_t>(surfaces.size()));
  // Byte 32 follows cluster, area and the 24 bytes of bounds; the next 8 bytes are first surface
  // and count.
  leafs_.replace(static_cast<size_t>(leaf) * 48 + 32, 8, range);
  for (int s : surfaces) PutLE32(leafSurfaces_, s);
}

void LevelBuilder::SetLeafArea(int leaf, int area) {
  std::string bytes;
  PutLE32(bytes, area);
  leafs_.replace(static_cast<size_t>(leaf) * 48 + 4, 4, bytes);
}

int LevelBuilder::AddModel(LevelVec mins, LevelVec maxs, int firstBrush, int numBrushes,
                           int firstSurface, int numSurfaces) {
  for (float v : mins) PutLEFloat(models_, v);
  for (float v : maxs) PutLEFloat(models_, v);
  // The file puts the surface range before the brush range, the reverse of the parameter order.
  PutLE32(models_, firstSurface);
  PutLE32(models_, numSurfaces);
  PutLE32(models_, firstBrush);
  PutLE32(models_, numBrushes);
  return static_cast<int>(models_.size() / 40) - 1;
}

// Points run row by row, width to a row, so there should be width * height of them. The box around
// these control points goes into vectors 0 and 1, where a flare keeps its colour in vector 0.
int LevelBuilder::AddPatch(int width, int height, const std::vector<LevelVec>& points, int shader) {
  std::vector<LevelVert> verts(points.size());
  LevelSurface s;
  // Starting inside out makes the first point set both corners; with no points the box stays
  // inverted.
  s.vectors[0] = {1e9f, 1e9f, 1e9f};
  s.vectors[1] = {-1e9f, -1e9f, -1e9f};
  for (size_t i = 0; i < points.size(); i++) {
    verts[i].xyz = points[i];
    for (int k = 0; k < 3; k++) {
      s.vectors[0][k] = std::min(s.vectors[0][k], points[i][k]);
      s.vectors[1][k] = std::max(s.vectors[1][k], points[i][k]);
    }
  }
  s.shader = shader;
  s.type = 2;
  s.firstVert = AddVerts(verts);
  s.numVerts = static_cast<int>(points.size());
  s.patchWidth = width;
  s.patchHeight = height;
  return AddSurfaceRecord(s);
}

// Writes a bare record: fog is -1 and everything after the type is zero, so it has no vertices or
// indexes.
int LevelBuilder::AddSurface(int type, int shader) {
  PutLE32(surfaces_, shader);
  PutLE32(surfaces_, -1);
  PutLE32(surfaces_, type);
  PutZeros(surfaces_, 148 - 12);
  return NumSurfaces() - 1;
}

// A vertex takes 80 bytes: 12 of position, 8 of texture coordinates, 32 of lightmap coordinates,
// 12 of normal and 16 of colour. The one lightmap coordinate and the one colour are each repeated
// for all four slots.
int LevelBuilder::AddVerts(const std::vector<LevelVert>& verts) {
  const int first = NumVerts();
  for (const LevelVert& v : verts) {
    for (float f : v.xyz) PutLEFloat(verts_, f);
    for (float f : v.st) PutLEFloat(verts_, f);
    for (int s = 0; s < 4; s++)
      for (float f : v.lightmap) PutLEFloat(verts_, f);
    for (float f : v.normal) PutLEFloat(verts_, f);
    for (int s = 0; s < 4; s++)
      for (uint8_t c : v.color) verts_.push_back(static_cast<char>(c));
  }
  return first;
}

// Values are stored as given and count from the surface's own first vertex: AddQuad passes 0 to 3
// for each quad, wherever its vertices landed.
int LevelBuilder::AddIndexes(const std::vector<int>& indexes) {
  const int first = static_cast<int>(indexes_.size() / 4);
  for (int i : indexes) PutLE32(indexes_, i);
  return first;
}

// The order and sizes here must add up to 148 bytes, because NumSurfaces and the surface setters
// rely on fixed positions. SetSurfaceLightmap, for one, expects the lightmap numbers at byte 36,
// after seven integers and eight style bytes.
int LevelBuilder::AddSurfaceRecord(const LevelSurface& s) {
  PutLE32(surfaces_, s.shader);
  PutLE32(surfaces_, s.fog);
  PutLE32(surfaces_, s.type);
  PutLE32(surfaces_, s.firstVert);
  PutLE32(surfaces_, s.numVerts);
  PutLE32(surfaces_, s.firstIndex);
  PutLE32(surfaces_, s.numIndexes);
  for (uint8_t b : s.lightmapStyles) surfaces_.push_back(static_cast<char>(b));
  for (uint8_t b : s.vertexStyles) surfaces_.push_back(static_cast<char>(b));
  for (int32_t n : s.lightmapNum) PutLE32(surfaces_, n);
  PutZeros(surfaces_, 40);
  for (float f : s.flareOrigin) PutLEFloat(surfaces_, f);
  for (const LevelVec& v : s.vectors)
    for (float f : v) PutLEFloat(surfaces_, f);
  PutLE32(surfaces_, s.patchWidth);
  PutLE32(surfaces_, s.patchHeight);
  return NumSurfaces() - 1;
}

// Winding is taken as given, unlike in AddQuad, so the caller must order the indexes to suit the
// normal. The lightmap goes into the first of the four slots.
int LevelBuilder::AddFace(int shader, const std::vector<LevelVert>& verts, const std::vector<int>& indexes,
                          LevelVec normal, int lightmap, int fog) {
  LevelSurface s;
  s.shader = shader;
  s.fog = fog;
  s.type = 1;
  s.firstVert = AddVerts(verts);
  s.numVerts = static_cast<int>(verts.size());
  s.firstIndex = AddIndexes(indexes);
  s.numIndexes = static_cast<int>(indexes.size());
  s.lightmapNum[0] = lightmap;
  s.vectors[2] = normal;
  return AddSurfaceRecord(s);
}

int LevelBuilder::AddQuad(int shader, LevelVec a, LevelVec b, LevelVec c, LevelVec d, LevelVec normal,
                          int lightmap, int fog) {
  // The engine draws a front side's triangles clockwise as seen from the front.
  const LevelVec e1 = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2 = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const LevelVec cross = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  // A positive dot product means a, b, c run counterclockwise seen from the front, and trading b
  // and d reverses them. For (-64,-64), (64,-64), (64,64) with normal +z the cross product's z is
  // 128 * 128, so they are swapped.
  if (cross[0] * normal[0] + cross[1] * normal[1] + cross[2] * normal[2] > 0) std::swap(b, d);
  std::vector<LevelVert> verts(4);
  const LevelVec corners[4] = {a, b, c, d};
  // Coordinates go by position after the swap: the second corner gets {1, 1} whether it was passed
  // as b or as d. The quad covers its whole lightmap.
  const float st[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; i++) {
    verts[i].xyz = corners[i];
    verts[i].st = {st[i][0], st[i][1]};
    verts[i].lightmap = {st[i][0], st[i][1]};
    verts[i].normal = normal;
  }
  return AddFace(shader, verts, {0, 1, 2, 0, 2, 3}, normal, lightmap, fog);
}

int LevelBuilder::AddTriSoup(int shader, const std::vector<LevelVert>& verts, const std::vector<int>& indexes,
                             int fog) {
  LevelSurface s;
  s.shader = shader;
  s.fog = fog;
  s.type = 3;
  s.firstVert = AddVerts(verts);
  s.numVerts = static_cast<int>(verts.size());
  s.firstIndex = AddIndexes(indexes);
  s.numIndexes = static_cast<int>(indexes.size());
  // None of the four slots names a lightmap here, so AddTriSoup takes no lightmap argument.
  s.lightmapNum = {-3, -3, -3, -3};
  return AddSurfaceRecord(s);
}

int LevelBuilder::AddFlare(int shader, LevelVec origin, LevelVec color, LevelVec normal, int fog) {
  LevelSurface s;
  s.shader = shader;
  s.fog = fog;
  s.type = 4;
  s.flareOrigin = origin;
  // A flare has no vertices; its colour and direction travel in the vectors that other surfaces
  // use for bounds or a normal.
  s.vectors[0] = color;
  s.vectors[2] = normal;
  return AddSurfaceRecord(s);
}

// The visible side is a number within the brush, in the order its sides were added, and not an
// index into the whole side lump.
int LevelBuilder::AddFog(const std::string& shader, int brush, int visibleSide) {
  std::string rec = shader.substr(0, 63);
  rec.resize(64, '\0');
  fogs_ += rec;
  PutLE32(fogs_, brush);
  PutLE32(fogs_, visibleSide);
  return static_cast<int>(fogs_.size() / 72) - 1;
}

// Calls texel row by row with x running fastest; 128 * 128 texels of 3 bytes make the 49152 bytes
// that the returned index is counted in.
int LevelBuilder::AddLightmap(const std::function<std::array<uint8_t, 3>(int x, int y)>& texel) {
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) {
      for (uint8_t c : texel(x, y)) lightmaps_.push_back(static_cast<char>(c));
    }
  }
  return static_cast<int>(lightmaps_.size() / 49152) - 1;
}

int LevelBuilder::AddLightmap(std::array<uint8_t, 3> color) {
  return AddLightmap([color](int, int) { return color; });
}

// One point is 30 bytes: 12 ambient, 12 directed, 4 styles and the two angle bytes.
int LevelBuilder::AddGridPoint(const LevelGridPoint& p) {
  for (const auto& c : p.ambient)
    for (uint8_t b : c) grid_.push_back(static_cast<char>(b));
  for (const auto& c : p.directed)
    for (uint8_t b : c) grid_.push_back(static_cast<char>(b));
  for (uint8_t b : p.styles) grid_.push_back(static_cast<char>(b));
  grid_.push_back(static_cast<char>(p.lat));
  grid_.push_back(static_cast<char>(p.lng));
  return static_cast<int>(grid_.size() / 30) - 1;
}

// Replaces the whole index, low byte first. Entries are numbers of grid points, so many cells can
// share one point.
void LevelBuilder::SetGridIndex(const std::vector<uint16_t>& index) {
  gridIndex_.clear();
  for (uint16_t v : index) {
    gridIndex_.push_back(static_cast<char>(v & 0xFF));
    gridIndex_.push_back(static_cast<char>(v >> 8));
  }
}

void LevelBuilder::PutBounds(std::string& lump, size_t offset, LevelVec mins, LevelVec maxs) {
  std::string rec;
  // Rounding mins down and maxs up keeps the integer box from being smaller than the given one:
  // -0.5 to 0.5 becomes -1 to 1.
  for (float v : mins) PutLE32(rec, static_cast<int32_t>(std::floor(v)));
  for (float v : maxs) PutLE32(rec, static_cast<int32_t>(std::ceil(v)));
  lump.replace(offset, 24, rec);
}

void LevelBuilder::SetNodeBounds(int node, LevelVec mins, LevelVec maxs) {
  PutBounds(nodes_, static_cast<size_t>(node) * 36 + 12, mins, maxs);
}

void LevelBuilder::SetLeafBounds(int leaf, LevelVec mins, LevelVec maxs) {
  PutBounds(leafs_, static_cast<size_t>(leaf) * 48 + 8, mins, maxs);
}

// Eight header bytes, then the rows as given; rows should hold numClusters * bytesPerRow bytes, as
// nothing here pads or checks them.
void LevelBuilder::SetVisibility(int numClusters, int bytesPerRow, const std::vector<uint8_t>& rows) {
  vis_.clear();
  PutLE32(vis_, numClusters);
  PutLE32(vis_, bytesPerRow);
  vis_.append(rows.begin(), rows.end());
}

void LevelBuilder::SetEntities(const std::string& text, bool terminate) {
  entities_ = text;
  if (terminate) entities_.push_back('\0');
}

// Changes only what the header claims, not the lump's bytes. An empty optional keeps the computed
// value, and a second call for the same lump replaces both settings of the first.
void LevelBuilder::OverrideLump(int lump, std::optional<int32_t> offset, std::optional<int32_t> length) {
  overrides_[lump] = {offset, length};
}

std::string LevelBuilder::Bytes() const {
  // The position in this array is the lump number that the header, rawLumps_ and overrides_ go by,
  // so the order is part of the format.
  const std::string* lumps[18] = {&entities_, &shaders_, &planes_, &nodes_, &leafs_,
                                  &leafSurfaces_, &leafBrushes_, &models_, &brushes_, &brushSides_,
                                  &verts_, &indexes_, &fogs_, &surfaces_, &lightmaps_, &grid_, &vis_, &gridIndex_};
  std::string body;
  int32_t offsets[18], lengths[18];
  const int headerSize = 8 + 18 * 8;
  for (int i = 0; i < 18; i++) {
    auto raw = rawLumps_.find(i);
    const std::string empty;
    // A raw lump takes the place of the built one completely; its length is then used for the
    // header as well.
    const std::string& data = raw != rawLumps_.end() ? raw->second : lumps[i] ? *lumps[i] : empty;
    while (body.size() % 4) body.push_back('\0');
    // The header is 152 bytes, itself a multiple of 4, so padding the body alone aligns every lump
    // in the file. The padding is not counted in the lengths.
    offsets[i] = headerSize + static_cast<int32_t>(body.size());
    lengths[i] = static_cast<int32_t>(data.size());
    body += data;
  }
  std::string out;
  out += "HVXL";
  PutLE32(out, version_);
  for (int i = 0; i < 18; i++) {
    auto o = overrides_.find(i);
    PutLE32(out, o != overrides_.end() && o->second.first ? *o->second.first : offsets[i]);
    PutLE32(out, o != overrides_.end() && o->second.second ? *o->second.second : lengths[i]);
  }
  out += body;
  // Only ever shortens, and does so last, so the header still describes the full file.
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  return out;
}

// Brushes and surfaces are numbered by the order of these calls, and DemoRoomLevel relies on it:
// surfaces 0 to 5 are floor, ceiling, +x, -x, +y and -y wall, and 6 to 11 the door.
LevelBuilder RoomLevel() {
  LevelBuilder b;
  const int solid = b.AddShader("textures/room/wall", 0x10, 1);
  const int ramp = b.AddShader("textures/room/ramp", 0x20, 1);
  const int door = b.AddShader("textures/room/door", 0, 0x10000);

  const int floor = b.AddBoxBrush({-528, -528, -16}, {528, 528, 0}, solid);
  const int ceiling = b.AddBoxBrush({-528, -528, 512}, {528, 528, 528}, solid);
  const int wallPX = b.AddBoxBrush({512, -528, 0}, {528, 528, 512}, solid);
  const int wallNX = b.AddBoxBrush({-528, -528, 0}, {-512, 528, 512}, solid);
  const int wallPY = b.AddBoxBrush({-528, 512, 0}, {528, 528, 512}, solid);
  const int wallNY = b.AddBoxBrush({-528, -528, 0}, {528, -512, 512}, solid);
  const float s = 1.0f / std::sqrt(2.0f);
  const int rampBrush =
      b.AddBoxBrush({128, -128, 0}, {384, 128, 256}, ramp, {{-s, 0, s, -128 * s}});
  // The door's brush is left out of both leaves below and belongs to model 1 alone.
  const int doorBrush = b.AddBoxBrush({-64, -300, 0}, {64, -200, 128}, door);

  // The room's inner sides, all lightmapped from lightmap 0, and the door's faces.
  const int lightmap = b.AddLightmap({200, 160, 120});
  const float lo = -512, hi = 512, top = 512;
  const int floorFace = b.AddQuad(solid, {lo, hi, 0}, {hi, hi, 0}, {hi, lo, 0}, {lo, lo, 0}, {0, 0, 1}, lightmap);
  const int ceilingFace =
      b.AddQuad(solid, {lo, lo, top}, {hi, lo, top}, {hi, hi, top}, {lo, hi, top}, {0, 0, -1}, lightmap);
  const int facePX = b.AddQuad(solid, {hi, lo, 0}, {hi, hi, 0}, {hi, hi, top}, {hi, lo, top}, {-1, 0, 0}, lightmap);
  const int faceNX = b.AddQuad(solid, {lo, hi, 0}, {lo, lo, 0}, {lo, lo, top}, {lo, hi, top}, {1, 0, 0}, lightmap);
  const int facePY = b.AddQuad(solid, {hi, hi, 0}, {lo, hi, 0}, {lo, hi, top}, {hi, hi, top}, {0, -1, 0}, lightmap);
  const int faceNY = b.AddQuad(solid, {lo, lo, 0}, {hi, lo, 0}, {hi, lo, top}, {lo, lo, top}, {0, 1, 0}, lightmap);
  // Model 1 refers to its faces as one range, so the six door quads must follow each other with no
  // other surface between them.
  const int firstDoorFace = b.NumSurfaces();
  const float x0 = -64, x1 = 64, y0 = -300, y1 = -200, z1 = 128;
  b.AddQuad(door, {x0, y0, 0}, {x1, y0, 0}, {x1, y0, z1}, {x0, y0, z1}, {0, -1, 0});
  b.AddQuad(door, {x1, y1, 0}, {x0, y1, 0}, {x0, y1, z1}, {x1, y1, z1}, {0, 1, 0});
  b.AddQuad(door, {x0, y1, 0}, {x0, y0, 0}, {x0, y0, z1}, {x0, y1, z1}, {-1, 0, 0});
  b.AddQuad(door, {x1, y0, 0}, {x1, y1, 0}, {x1, y1, z1}, {x1, y0, z1}, {1, 0, 0});
  b.AddQuad(door, {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, {0, 0, 1});
  b.AddQuad(door, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}, {0, 0, -1});

  const int split = b.AddPlane(1, 0, 0, 0);
  // The node names its leaves before they exist, so the leaf with x above 0 has to be added first.
  // Floor, ceiling and the two y walls reach across the plane and are listed in both.
  const int root = b.AddNode(split, LevelBuilder::Leaf(0), LevelBuilder::Leaf(1));
  b.SetNodeBounds(root, {-528, -528, -16}, {528, 528, 528});
  const int leaf0 = b.AddLeaf(0, 0, {floor, ceiling, wallPX, wallPY, wallNY, rampBrush},
                              {floorFace, ceilingFace, facePX, facePY, faceNY});
  const int leaf1 = b.AddLeaf(1, 1, {floor, ceiling, wallNX, wallPY, wallNY}, {floorFace, ceilingFace, faceNX, facePY, faceNY});
  b.SetLeafBounds(leaf0, {0, -528, -16}, {528, 528, 528});
  b.SetLeafBounds(leaf1, {-528, -528, -16}, {0, 528, 528});
  b.AddModel({-528, -528, -16}, {528, 528, 528}, 0, 0);
  b.AddModel({-64, -300, 0}, {64, -200, 128}, doorBrush, 1, firstDoorFace, 6);
  // One byte per cluster with a bit for each cluster it sees: cluster 0 sees only itself, cluster
  // 1 sees both.
  b.SetVisibility(2, 1, {0x01, 0x03});
  b.SetEntities("{\n\"classname\" \"worldspawn\"\n}\n");

  // A light grid of the default 64 x 64 x 128 cells over model 0's bounds: a soft light from
  // above everywhere.
  LevelGridPoint light;
  light.ambient[0] = {64, 64, 64};
  light.directed[0] = {160, 150, 140};
  b.AddGridPoint(light);
  // Multiples of 64 between -528 and 528 run from -512 to 512, which is 17; multiples of 128
  // between -16 and 528 run from 0 to 512, which is 5. All entries use point 0.
  b.SetGridIndex(std::vector<uint16_t>(17 * 17 * 5, 0));
  return b;
}

// The middle row of control points is raised to 64, making a ridge along x over a flat floor.
LevelBuilder PatchLevel() {
  LevelBuilder b;
  const int solid = b.AddShader("textures/patch/floor", 0, 1);
  const int curve = b.AddShader("textures/patch/curve", 0x40, 1);
  const int floor = b.AddBoxBrush({-512, -512, -16}, {512, 512, 0}, solid);
  std::vector<LevelVec> points;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      points.push_back({-64.0f + 64 * c, -64.0f + 64 * r, r == 1 ? 64.0f : 0.0f});
  const int patch = b.AddPatch(3, 3, points, curve);
  // Everything lies in front of a plane far below the level.
  const int below = b.AddPlane(0, 0, 1, -100000);
  // Leaf 1, with the floor and the patch, is in front of the plane; leaf 0 is an empty one behind
  // it, with cluster and area -1.
  b.AddNode(below, LevelBuilder::Leaf(1), LevelBuilder::Leaf(0));
  b.AddLeaf(-1, -1, {});
  b.AddLeaf(0, 0, {floor}, {patch});
  b.AddModel({-512, -512, -16}, {512, 512, 512}, 0, 0, 0, 1);
  return b;
}

// The floor's top is the splitting plane: leaf 0 below it holds the brush, leaf 1 above it is
// empty. Values of numModels below 2 give the world model alone.
LevelBuilder MinimalLevel(int numModels) {
  LevelBuilder b;
  const int solid = b.AddShader("textures/minimal/solid", 0, 1);
  const int floor = b.AddBoxBrush({-64, -64, -16}, {64, 64, 0}, solid);
  const int split = b.AddPlane(0, 0, 1, 0);
  b.AddNode(split, LevelBuilder::Leaf(1), LevelBuilder::Leaf(0));
  b.AddLeaf(-1, -1, {floor});
  b.AddLeaf(0, 0, {});
  b.AddModel({-64, -64, -16}, {64, 64, 64}, 0, 0);
  for (int i = 1; i < numModels; i++) {
    // Each extra model has a width of its own, 9 for model 1 and 10 for model 2, so they can be
    // told apart. Their brushes are in no leaf.
    const int brush = b.AddBoxBrush({0, 0, 0}, {8.0f + i, 8, 8}, solid);
    b.AddModel({0, 0, 0}, {8.0f + i, 8, 8}, brush, 1);
  }
  return b;
}

// Adds one surface of each kind to the minimal level, numbered 0 quad, 1 patch, 2 triangle soup
// and 3 flare. The leaf and model records are left as MinimalLevel wrote them.
LevelBuilder DrawingLevel() {
  LevelBuilder b = MinimalLevel();
  const int fogShader = b.AddShader("textures/fog/grey", 0, 0x40);
  // Side 5 of a box brush is its +z face, so the fog is seen through its top at z 16.
  const int fog = b.AddFog("textures/fog/grey", b.AddBoxBrush({-32, -32, 0}, {32, 32, 16}, fogShader), 5);
  b.AddQuad(0, {-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}, {0, 0, 1}, -1, fog);
  std::vector<LevelVec> points;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) points.push_back({-32.0f + 32 * c, -32.0f + 32 * r, r == 1 ? 48.0f : 16.0f});
  b.AddPatch(3, 3, points, 0);
  std::vector<LevelVert> verts(3);
  verts[1].xyz = {16, 0, 8};
  verts[2].xyz = {0, 16, 8};
  b.AddTriSoup(0, verts, {0, 1, 2});
  b.AddFlare(0, {0, 0, 32}, {1, 0.5f, 0}, {0, 0, -1});
  LevelGridPoint light;
  light.ambient[0] = {40, 50, 60};
  light.directed[0] = {100, 90, 80};
  light.lat = 32;
  light.lng = 64;
  b.AddGridPoint(light);
  // Within the bounds of model 0 there are 3 multiples of 64 on x and y and one multiple of 128 on
  // z, hence 9 entries.
  b.SetGridIndex(std::vector<uint16_t>(9, 0));
  return b;
}

namespace {

// Serves both for a brush's box and for the cell of space a tree node covers.
struct TreeBox {
  LevelVec mins, maxs;
};

// Numbers each node before its children, as the tree walks expect node 0 to be the root.
int BuildTree(LevelBuilder& b, const std::vector<TreeBox>& boxes, const std::vector<int>& list,
              TreeBox cell, int depth) {
  // Splits the longest axis in the middle; on a tie the lower axis wins, so a 4096 x 4096 x 1040
  // cell is cut on x first and then on y.
  int axis = 0;
  for (int i = 1; i < 3; i++)
    if (cell.maxs[i] - cell.mins[i] > cell.maxs[axis] - cell.mins[axis]) axis = i;
  const float split = 0.5f * (cell.mins[axis] + cell.maxs[axis]);
  std::vector<int> front, back;
  for (int n : list) {
    // A box across the plane goes into both lists. The strict comparisons put one that merely
    // touches it on its own side only.
    if (boxes[n].maxs[axis] > split) front.push_back(n);
    if (boxes[n].mins[axis] < split) back.push_back(n);
  }
  // Besides short lists and the depth limit, recursion ends when the split parts nothing, as both
  // halves would repeat the same list.
  if (list.size() <= 4 || depth >= 32 || (front.size() == list.size() && back.size() == list.size()))
    return LevelBuilder::Leaf(b.AddLeaf(0, 0, list));

  float n[3] = {0, 0, 0};
  n[axis] = 1;
  const int plane = b.AddPlane(n[0], n[1], n[2], split);
  // The zeros only reserve this node's number; SetNode fills in the children once the recursion
  // has returned them. A child is a node number or a negative leaf code.
  const int node = b.AddNode(plane, 0, 0);
  TreeBox frontCell = cell, backCell = cell;
  frontCell.mins[axis] = split;
  backCell.maxs[axis] = split;
  const int f = BuildTree(b, boxes, front, frontCell, depth + 1);
  const int k = BuildTree(b, boxes, back, backCell, depth + 1);
  b.SetNode(node, plane, f, k);
  return node;
}

}  // namespace

LevelBuilder PillarLevel(int side, std::vector<std::array<LevelVec, 2>>* boxesOut) {
  LevelBuilder b;
  const int solid = b.AddShader("textures/pillars/stone", 0, 1);
  std::vector<TreeBox> boxes;
  // The floor is box 0, and brushes are added below in box order, so a number in the tree's lists
  // serves as box and brush index alike.
  boxes.push_back({{-2048, -2048, -16}, {2048, 2048, 0}});
  const float spacing = 4096.0f / side;
  uint32_t seed = 7;
  for (int i = 0; i < side; i++) {
    for (int j = 0; j < side; j++) {
      seed = seed * 1664525u + 1013904223u;
      // A pillar fills the middle half of its cell: with side 8 the spacing is 512, and the first
      // one runs from -1920 to -1664.
      const float x = -2048 + spacing * (i + 0.25f), y = -2048 + spacing * (j + 0.25f);
      // The upper nine bits are taken, since the low bits of such a generator repeat with short
      // periods.
      const float height = 64 + static_cast<float>(seed >> 23);  // 64..575
      boxes.push_back({{x, y, 0}, {x + spacing * 0.5f, y + spacing * 0.5f, height}});
    }
  }
  std::vector<int> all;
  for (size_t i = 0; i < boxes.size(); i++) {
    b.AddBoxBrush(boxes[i].mins, boxes[i].maxs, solid);
    all.push_back(static_cast<int>(i));
    if (boxesOut) boxesOut->push_back({boxes[i].mins, boxes[i].maxs});
  }
  const TreeBox world = {{-2048, -2048, -16}, {2048, 2048, 1024}};
  const int root = BuildTree(b, boxes, all, world, 0);
  // Happens for a side of 1, where floor and pillar are just two boxes. Both children name the
  // same leaf, so either side of the plane leads to it.
  if (root < 0) {
    // A level needs a node: put the single leaf behind a plane below everything.
    b.AddNode(b.AddPlane(0, 0, 1, -100000), root, root);
  }
  b.AddModel(world.mins, world.maxs, 0, 0);
  return b;
}

void LevelBuilder::SetSurfaceShader(int surface, int shader) {
  std::string le;
  PutLE32(le, shader);
  surfaces_.replace(static_cast<size_t>(surface) * 148, 4, le);
}

void LevelBuilder::SetSurfaceLightmap(int surface, int lightmap) {
  // This rewrites the first of the four lightmap slots and leaves the other three.
  std::string le;
  PutLE32(le, lightmap);
  surfaces_.replace(static_cast<size_t>(surface) * 148 + 36, 4, le);
}

LevelBuilder DemoRoomLevel() {
  LevelBuilder level = RoomLevel();
  // Moves the second leaf into area 0, so both halves of the room share one area.
  level.SetLeafArea(1, 0);
  // The demo's ceiling is open sky and the wall ahead of the player start a mirror (surfaces
  // 1 and 2 of the room; the test module's client half places the mirror's portal entity).
  level.SetSurfaceShader(1, level.AddShader("textures/demo/sky", 0x4, 0));
  level.SetSurfaceShader(2, level.AddShader("textures/demo/mirror", 0, 0));
  // Its floor (surface 0) grows grass.
  level.SetSurfaceShader(0, level.AddShader("textures/demo/grass", 0, 0));

  // The ramp's faces (brush 6 of the room, shader 1): the slope z = x - 128 from x 128 to
  // 384, the wall at its high end and the two triangles of its sides.
  const int ramp = 1, lightmap = 0;
  const float s = 1.0f / std::sqrt(2.0f);
  const float x0 = 128, x1 = 384, y0 = -128, y1 = 128, top = 256;
  // The surfaces RoomLevel gave leaf 0, repeated because SetLeafSurfaces replaces the list; 3, the
  // -x wall, belongs to leaf 1. The ramp lies wholly at x above 0, so its new faces join this leaf
  // only.
  std::vector<int> leaf0 = {0, 1, 2, 4, 5};
  leaf0.push_back(level.AddQuad(ramp, {x0, y0, 0}, {x0, y1, 0}, {x1, y1, top}, {x1, y0, top}, {-s, 0, s}, lightmap));
  leaf0.push_back(level.AddQuad(ramp, {x1, y0, 0}, {x1, y1, 0}, {x1, y1, top}, {x1, y0, top}, {1, 0, 0}, lightmap));
  for (const float y : {y0, y1}) {
    const LevelVec normal = {0, y < 0 ? -1.0f : 1.0f, 0};
    std::vector<LevelVert> verts(3);
    const LevelVec corners[3] = {{x0, y, 0}, {x1, y, 0}, {x1, y, top}};
    const float st[3][2] = {{0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 3; i++) {
      verts[i].xyz = corners[i];
      verts[i].st = verts[i].lightmap = {st[i][0], st[i][1]};
      verts[i].normal = normal;
    }
    // Clockwise seen from the front, as the engine draws a front side.
    const bool frontIsMinusY = y < 0;
    // The corners run counterclockwise when seen from -y and clockwise from +y, so only the -y
    // side needs its last two indexes exchanged. AddFace would not do this by itself.
    leaf0.push_back(level.AddFace(ramp, verts, frontIsMinusY ? std::vector<int>{0, 2, 1} : std::vector<int>{0, 1, 2},
                                  normal, lightmap));
  }
  level.SetLeafSurfaces(0, leaf0);
  // The door's faces (surfaces 6-11) take the room's light: a brush entity has no other.
  for (int surface = 6; surface < 12; surface++) level.SetSurfaceLightmap(surface, lightmap);
  // Both clusters now see each other, where RoomLevel had hidden cluster 1 from cluster 0.
  level.SetVisibility(2, 1, {0x03, 0x03});
  level.SetEntities(
      "{\n\"classname\" \"worldspawn\"\n\"message\" \"Halvex demo room\"\n\"soundSet\" \"demo_room\"\n}\n"
      "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-256 0 24\"\n\"angle\" \"0\"\n}\n"
      "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n");
  return level;
}

// Paints a plan of the room from above, with +y at the top and +x to the right. Later tests paint
// over earlier ones: ground, ramp or door first, then the player start, then the walls.
std::string DemoRoomLevelShot() {
  constexpr int size = 256;
  constexpr float extent = 528;  // the room's outer faces
  std::string rgba(static_cast<size_t>(size) * size * 4, '\0');
  for (int row = 0; row < size; row++) {
    for (int col = 0; col < size; col++) {
      // Samples pixel centres at 1056 / 256 = 4.125 units a pixel, so column 0 lies at about x
      // -525.9. The 16-unit walls come out four pixels wide.
      const float x = (col + 0.5f) / size * 2 * extent - extent;
      const float y = extent - (row + 0.5f) / size * 2 * extent;
      int r = 90, g = 140, b = 60;  // grass
      if (x > 128 && x < 384 && y > -128 && y < 128) {
        // The shade grows from 0 to 89 along x; halfway up, at x 256, it is 45.
        const int shade = static_cast<int>((x - 128) / 256 * 90);  // the ramp, lighter as it rises
        r = g = 110 + shade;
        b = 120 + shade;
      } else if (x > -64 && x < 64 && y > -300 && y < -200) {
        r = 140, g = 95, b = 55;  // the door
      }
      if ((x + 256) * (x + 256) + y * y < 18 * 18) r = 250, g = 220, b = 40;  // the player start
      // Tested before the other walls, so the corners on the +x side take the mirror's colour.
      if (x > 512) {
        r = 200, g = 220, b = 250;  // the mirror on the +x wall
      } else if (x < -512 || y > 512 || y < -512) {
        r = 150, g = 140, b = 125;
      }
      char* p = &rgba[(static_cast<size_t>(row) * size + col) * 4];
      p[0] = static_cast<char>(r);
      p[1] = static_cast<char>(g);
      p[2] = static_cast<char>(b);
      p[3] = static_cast<char>(255);
    }
  }
  return TgaOf(rgba, size, size, 2, 32, true);
}
