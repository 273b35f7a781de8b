// Level files written field by field from the record tables (header of 18 lumps; shaders
// 72, planes 16, nodes 36, leafs 48, models 40, brushes 12, sides 12, vertices 80, surfaces 148).
#include "support/level_builder.h"

#include <cmath>
#include <cstring>

void PutLE32(std::string& out, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void PutLEFloat(std::string& out, float f) {
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLE32(out, bits);
}

namespace {
void PutZeros(std::string& out, size_t n) { out.append(n, '\0'); }
}  // namespace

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

int LevelBuilder::AddBoxBrush(LevelVec mins, LevelVec maxs, int shader,
                              const std::vector<std::array<float, 4>>& extraSides) {
  std::vector<int> sides;
  for (int axis = 0; axis < 3; axis++) {
    float n[3] = {0, 0, 0};
    n[axis] = -1;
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
  PutZeros(nodes_, 24);
  return static_cast<int>(nodes_.size() / 36) - 1;
}

void LevelBuilder::SetNode(int node, int plane, int front, int back) {
  std::string rec;
  PutLE32(rec, plane);
  PutLE32(rec, front);
  PutLE32(rec, back);
  PutZeros(rec, 24);
  nodes_.replace(static_cast<size_t>(node) * 36, 36, rec);
}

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

int LevelBuilder::AddModel(LevelVec mins, LevelVec maxs, int firstBrush, int numBrushes,
                           int firstSurface, int numSurfaces) {
  for (float v : mins) PutLEFloat(models_, v);
  for (float v : maxs) PutLEFloat(models_, v);
  PutLE32(models_, firstSurface);
  PutLE32(models_, numSurfaces);
  PutLE32(models_, firstBrush);
  PutLE32(models_, numBrushes);
  return static_cast<int>(models_.size() / 40) - 1;
}

int LevelBuilder::AddPatch(int width, int height, const std::vector<LevelVec>& points, int shader) {
  const int firstVert = static_cast<int>(verts_.size() / 80);
  for (const LevelVec& p : points) {
    for (float v : p) PutLEFloat(verts_, v);
    PutZeros(verts_, 80 - 12);
  }
  PutLE32(surfaces_, shader);
  PutLE32(surfaces_, -1);  // fog
  PutLE32(surfaces_, 2);   // patch
  PutLE32(surfaces_, firstVert);
  PutLE32(surfaces_, static_cast<int32_t>(points.size()));
  PutZeros(surfaces_, 140 - 20);
  PutLE32(surfaces_, width);
  PutLE32(surfaces_, height);
  return NumSurfaces() - 1;
}

int LevelBuilder::AddSurface(int type, int shader) {
  PutLE32(surfaces_, shader);
  PutLE32(surfaces_, -1);
  PutLE32(surfaces_, type);
  PutZeros(surfaces_, 148 - 12);
  return NumSurfaces() - 1;
}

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

void LevelBuilder::OverrideLump(int lump, std::optional<int32_t> offset, std::optional<int32_t> length) {
  overrides_[lump] = {offset, length};
}

std::string LevelBuilder::Bytes() const {
  const std::string* lumps[18] = {&entities_, &shaders_, &planes_, &nodes_, &leafs_,
                                  &leafSurfaces_, &leafBrushes_, &models_, &brushes_, &brushSides_,
                                  &verts_, nullptr, nullptr, &surfaces_, nullptr, nullptr, &vis_, nullptr};
  std::string body;
  int32_t offsets[18], lengths[18];
  const int headerSize = 8 + 18 * 8;
  for (int i = 0; i < 18; i++) {
    auto raw = rawLumps_.find(i);
    const std::string empty;
    const std::string& data = raw != rawLumps_.end() ? raw->second : lumps[i] ? *lumps[i] : empty;
    while (body.size() % 4) body.push_back('\0');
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
  if (truncate_ && *truncate_ < out.size()) out.resize(*truncate_);
  return out;
}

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
  const int doorBrush = b.AddBoxBrush({-64, -300, 0}, {64, -200, 128}, door);

  const int split = b.AddPlane(1, 0, 0, 0);
  b.AddNode(split, LevelBuilder::Leaf(0), LevelBuilder::Leaf(1));
  b.AddLeaf(0, 0, {floor, ceiling, wallPX, wallPY, wallNY, rampBrush});
  b.AddLeaf(1, 1, {floor, ceiling, wallNX, wallPY, wallNY});
  b.AddModel({-528, -528, -16}, {528, 528, 528}, 0, 0);
  b.AddModel({-64, -300, 0}, {64, -200, 128}, doorBrush, 1);
  b.SetVisibility(2, 1, {0x01, 0x03});
  b.SetEntities("{\n\"classname\" \"worldspawn\"\n}\n");
  return b;
}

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
  b.AddNode(below, LevelBuilder::Leaf(1), LevelBuilder::Leaf(0));
  b.AddLeaf(-1, -1, {});
  b.AddLeaf(0, 0, {floor}, {patch});
  b.AddModel({-512, -512, -16}, {512, 512, 512}, 0, 0, 0, 1);
  return b;
}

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
    const int brush = b.AddBoxBrush({0, 0, 0}, {8.0f + i, 8, 8}, solid);
    b.AddModel({0, 0, 0}, {8.0f + i, 8, 8}, brush, 1);
  }
  return b;
}

namespace {

struct TreeBox {
  LevelVec mins, maxs;
};

// Numbers each node before its children, as the tree walks expect node 0 to be the root.
int BuildTree(LevelBuilder& b, const std::vector<TreeBox>& boxes, const std::vector<int>& list,
              TreeBox cell, int depth) {
  int axis = 0;
  for (int i = 1; i < 3; i++)
    if (cell.maxs[i] - cell.mins[i] > cell.maxs[axis] - cell.mins[axis]) axis = i;
  const float split = 0.5f * (cell.mins[axis] + cell.maxs[axis]);
  std::vector<int> front, back;
  for (int n : list) {
    if (boxes[n].maxs[axis] > split) front.push_back(n);
    if (boxes[n].mins[axis] < split) back.push_back(n);
  }
  if (list.size() <= 4 || depth >= 32 || (front.size() == list.size() && back.size() == list.size()))
    return LevelBuilder::Leaf(b.AddLeaf(0, 0, list));

  float n[3] = {0, 0, 0};
  n[axis] = 1;
  const int plane = b.AddPlane(n[0], n[1], n[2], split);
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
  boxes.push_back({{-2048, -2048, -16}, {2048, 2048, 0}});
  const float spacing = 4096.0f / side;
  uint32_t seed = 7;
  for (int i = 0; i < side; i++) {
    for (int j = 0; j < side; j++) {
      seed = seed * 1664525u + 1013904223u;
      const float x = -2048 + spacing * (i + 0.25f), y = -2048 + spacing * (j + 0.25f);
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
  if (root < 0) {
    // A level needs a node: put the single leaf behind a plane below everything.
    b.AddNode(b.AddPlane(0, 0, 1, -100000), root, root);
  }
  b.AddModel(world.mins, world.maxs, 0, 0);
  return b;
}
