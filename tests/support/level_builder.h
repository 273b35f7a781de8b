// Builds level files ("maps/<name>.bsp") byte by byte from the file's record tables, for
// tests, fuzz seeds and the demo: brushes, planes, the tree, models, patches, visibility,
// entity text, and hooks that falsify the header or a lump to make corrupt levels.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

using LevelVec = std::array<float, 3>;

class LevelBuilder {
 public:
  // Node children: a leaf number n is written as -1 - n.
  static int Leaf(int n) { return -1 - n; }

  int AddShader(const std::string& name, int surfaceFlags, int contentFlags);
  int AddPlane(float nx, float ny, float nz, float dist);
  // A brush over explicit sides (plane numbers, all with the brush's shader).
  int AddBrush(const std::vector<int>& sidePlanes, int shader);
  // A box: six axial planes and sides in the order -x, +x, -y, +y, -z, +z, then any extra
  // (normal, dist) sides. Returns the brush number.
  int AddBoxBrush(LevelVec mins, LevelVec maxs, int shader,
                  const std::vector<std::array<float, 4>>& extraSides = {});
  int AddNode(int plane, int front, int back);
  // Rewrites a node added before, for generators that number nodes before their children.
  void SetNode(int node, int plane, int front, int back);
  int NumNodes() const { return static_cast<int>(nodes_.size() / 36); }
  int AddLeaf(int cluster, int area, const std::vector<int>& brushes,
              const std::vector<int>& surfaces = {});
  int AddModel(LevelVec mins, LevelVec maxs, int firstBrush, int numBrushes, int firstSurface = 0,
               int numSurfaces = 0);
  // Control points row by row: point (column c, row r) is points[r * width + c].
  int AddPatch(int width, int height, const std::vector<LevelVec>& points, int shader);
  // A surface of another kind (planar face by default) with no vertices.
  int AddSurface(int type, int shader);
  // Raw visibility lump: cluster count, bytes per row, then the rows.
  void SetVisibility(int numClusters, int bytesPerRow, const std::vector<uint8_t>& rows);
  void SetEntities(const std::string& text, bool terminate = true);

  // ---- corruption hooks ----
  void SetVersion(int version) { version_ = version; }
  // Writes this offset and/or length into the header for the lump instead of the true ones.
  void OverrideLump(int lump, std::optional<int32_t> offset, std::optional<int32_t> length);
  // Replaces the whole content of a lump.
  void SetLumpData(int lump, const std::string& bytes) { rawLumps_[lump] = bytes; }
  // Cuts the finished file to this many bytes.
  void Truncate(size_t bytes) { truncate_ = bytes; }

  int NumPlanes() const { return static_cast<int>(planes_.size() / 16); }
  int NumBrushes() const { return static_cast<int>(brushes_.size() / 12); }
  int NumSurfaces() const { return static_cast<int>(surfaces_.size() / 148); }

  // The file's bytes, little-endian.
  std::string Bytes() const;

 private:
  std::string shaders_, planes_, nodes_, leafs_, leafSurfaces_, leafBrushes_, models_, brushes_,
      brushSides_, verts_, surfaces_, vis_, entities_;
  int version_ = 1;
  std::map<int, std::pair<std::optional<int32_t>, std::optional<int32_t>>> overrides_;
  std::map<int, std::string> rawLumps_;
  std::optional<size_t> truncate_;
};

// Little-endian writers shared with other fixture builders.
void PutLE32(std::string& out, int32_t v);
void PutLEFloat(std::string& out, float f);

// ---- standard levels --------------------------------------------------------------------

// A closed room, inside x and y in [-512, 512], z in [0, 512], with 16-unit walls (brushes
// 0-5: floor, ceiling, +x, -x, +y, -y wall), a ramp rising towards +x (brush 6: x 128..384,
// y -128..128, z 0..256, its top the plane z = x - 128) and an inline model 1 holding one
// box brush (brush 7: x -64..64, y -300..-200, z 0..128). Node 0 splits at x = 0: leaf 0 is
// x >= 0 (cluster 0, area 0), leaf 1 is x < 0 (cluster 1, area 1); walls that cross x = 0
// are listed in both. Shader 0 is solid (contents 1, surface flags 0x10), shader 1 the
// ramp's (contents 1, surface flags 0x20), shader 2 the door's (contents 0x10000).
// Visibility: cluster 0 sees only itself, cluster 1 sees both.
LevelBuilder RoomLevel();

// A floor brush (x, y in [-512, 512], z in [-16, 0], contents 1) and a 3 x 3 patch (contents
// 1, surface flags 0x40) over x in [-64, 64], y in [-64, 64], whose middle row of control
// points is raised to z = 64, so that the curve's ridge runs along y = 0 at z = 32. One leaf
// (cluster 0, area 0) lists both.
LevelBuilder PatchLevel();

// The smallest level the collision model accepts, with this many inline models (model 0
// the world) and one brush per further model.
LevelBuilder MinimalLevel(int numModels = 1);

// A floor of side x side pillars (box brushes of varied height on a 4096-unit square floor),
// under an axial tree that splits the longest side of each cell until a leaf lists at most
// four brushes. Every brush's box is appended to boxes when it is given (the floor first).
LevelBuilder PillarLevel(int side, std::vector<std::array<LevelVec, 2>>* boxes = nullptr);
