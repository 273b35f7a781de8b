// Builds level files ("maps/<name>.bsp") byte by byte from the file's record tables, for
// tests, fuzz seeds and the demo: brushes, planes, the tree, models, patches, visibility,
// entity text, and hooks that falsify the header or a lump to make corrupt levels.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

using LevelVec = std::array<float, 3>;

// One drawing vertex (80 bytes in the file). Lightmap coordinates and colours are written for
// all four light styles from style 0's unless given per style.
struct LevelVert {
  LevelVec xyz{};
  std::array<float, 2> st{};
  std::array<float, 2> lightmap{};
  LevelVec normal{0, 0, 1};
  std::array<uint8_t, 4> color{255, 255, 255, 255};
};

// A surface record (148 bytes) as it stands in the file.
struct LevelSurface {
  int shader = 0;
  int fog = -1;
  int type = 1;  // 1 planar face, 2 patch, 3 triangle soup, 4 flare
  int firstVert = 0, numVerts = 0, firstIndex = 0, numIndexes = 0;
  std::array<uint8_t, 4> lightmapStyles{0, 255, 255, 255};
  std::array<uint8_t, 4> vertexStyles{0, 255, 255, 255};
  std::array<int32_t, 4> lightmapNum{-1, -1, -1, -1};
  LevelVec flareOrigin{};
  std::array<LevelVec, 3> vectors{};  // flare colour or patch LOD mins; LOD maxs; normal
  int patchWidth = 0, patchHeight = 0;
};

// One light-grid point (30 bytes): ambient and directed colours per style slot, the slots'
// styles (255 ends the list) and the direction's polar and azimuth bytes.
struct LevelGridPoint {
  std::array<std::array<uint8_t, 3>, 4> ambient{};
  std::array<std::array<uint8_t, 3>, 4> directed{};
  std::array<uint8_t, 4> styles{0, 255, 255, 255};
  uint8_t lat = 0, lng = 0;
};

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

  // ---- drawing lumps ----
  // Appends vertices (lump 10) or indexes (lump 11); returns the first one's number.
  int AddVerts(const std::vector<LevelVert>& verts);
  int AddIndexes(const std::vector<int>& indexes);
  // Gives a surface added before another shader, or another lightmap for style 0.
  void SetSurfaceShader(int surface, int shader);
  void SetSurfaceLightmap(int surface, int lightmap);
  // A surface record as given; returns its number.
  int AddSurfaceRecord(const LevelSurface& s);
  // A planar face over new vertices and indexes (relative to its first vertex), with
  // lightmap number lightmap for style 0 (-1 none, -3 vertex lit).
  int AddFace(int shader, const std::vector<LevelVert>& verts, const std::vector<int>& indexes,
              LevelVec normal, int lightmap = -1, int fog = -1);
  // A quad face a, b, c, d (in either turn: they are put in the order the engine draws) with texture and
  // lightmap coordinates over the unit square.
  int AddQuad(int shader, LevelVec a, LevelVec b, LevelVec c, LevelVec d, LevelVec normal, int lightmap = -1,
              int fog = -1);
  int AddTriSoup(int shader, const std::vector<LevelVert>& verts, const std::vector<int>& indexes, int fog = -1);
  int AddFlare(int shader, LevelVec origin, LevelVec color, LevelVec normal, int fog = -1);
  // A fog record (lump 12): brush -1 is the global fog; visible side -1 none.
  int AddFog(const std::string& shader, int brush, int visibleSide = -1);
  // A 128 x 128 RGB lightmap (lump 14) from a texel function.
  int AddLightmap(const std::function<std::array<uint8_t, 3>(int x, int y)>& texel);
  int AddLightmap(std::array<uint8_t, 3> color);
  // Light grid records (lump 15) and the cell index (lump 17).
  int AddGridPoint(const LevelGridPoint& p);
  void SetGridIndex(const std::vector<uint16_t>& index);
  // Node and leaf bounds, which the renderer culls by (whole units).
  void SetNodeBounds(int node, LevelVec mins, LevelVec maxs);
  void SetLeafBounds(int leaf, LevelVec mins, LevelVec maxs);
  // Raw visibility lump: cluster count, bytes per row, then the rows.
  void SetVisibility(int numClusters, int bytesPerRow, const std::vector<uint8_t>& rows);
  void SetEntities(const std::string& text, bool terminate = true);
  // Moves a leaf added before into another area.
  void SetLeafArea(int leaf, int area);
  // Gives a leaf added before a new list of surfaces (its old list stays in the lump, unused).
  void SetLeafSurfaces(int leaf, const std::vector<int>& surfaces);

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
  int NumVerts() const { return static_cast<int>(verts_.size() / 80); }
  int NumLeafs() const { return static_cast<int>(leafs_.size() / 48); }

  // The file's bytes, little-endian.
  std::string Bytes() const;

 private:
  void PutBounds(std::string& lump, size_t offset, LevelVec mins, LevelVec maxs);

  std::string shaders_, planes_, nodes_, leafs_, leafSurfaces_, leafBrushes_, models_, brushes_,
      brushSides_, verts_, indexes_, fogs_, surfaces_, lightmaps_, grid_, vis_, entities_, gridIndex_;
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
// Drawing: lightmap 0 is (200, 160, 120); surfaces 0-5 are the inner faces of the floor,
// ceiling, +x, -x, +y and -y walls (shader 0, lightmap 0); leaf 0 lists 0, 1, 2, 4, 5 and
// leaf 1 lists 0, 1, 3, 4, 5. Surfaces 6-11 are the door's outer faces (-y, +y, -x, +x, top,
// bottom; shader 2, no lightmap), model 1's. The light grid (17 x 17 x 5 cells) points every
// cell at one record: ambient (64, 64, 64), directed (160, 150, 140) from straight above.
LevelBuilder RoomLevel();

// A floor brush (x, y in [-512, 512], z in [-16, 0], contents 1) and a 3 x 3 patch (contents
// 1, surface flags 0x40) over x in [-64, 64], y in [-64, 64], whose middle row of control
// points is raised to z = 64, so that the curve's ridge runs along y = 0 at z = 32. One leaf
// (cluster 0, area 0) lists both.
LevelBuilder PatchLevel();

// MinimalLevel with one surface of every kind (a face, a 3 x 3 patch, a triangle soup and a
// flare), a fog brush and a light grid of its 3 x 3 x 1 cells.
LevelBuilder DrawingLevel();

// The smallest level the collision model accepts, with this many inline models (model 0
// the world) and one brush per further model.
LevelBuilder MinimalLevel(int numModels = 1);

// A floor of side x side pillars (box brushes of varied height on a 4096-unit square floor),
// under an axial tree that splits the longest side of each cell until a leaf lists at most
// four brushes. Every brush's box is appended to boxes when it is given (the floor first).
LevelBuilder PillarLevel(int side, std::vector<std::array<LevelVec, 2>>* boxes = nullptr);

// The demo's level: the room as one area whose two clusters see each other, so the whole of it
// shows from anywhere in it (the mirror's view too), with a player start at (-256, 0, 24)
// looking down +x; its floor's shader is "textures/demo/grass", the ceiling's the sky and the
// wall ahead a mirror. The ramp has faces (surfaces 12-15: its slope, its +x end and its two
// sides, lightmap 0, in leaf 0), and a "func_door" entity places model 1, the door, whose
// faces are lightmapped from lightmap 0 as well.
LevelBuilder DemoRoomLevel();
// The demo level's shot for the load screen ("levelshots/demo"): a 256 x 256 TGA plan of the
// room seen from above, north (+y) up: stone walls, grass, the ramp lighter as it rises, the
// door's planks, the mirror's pale wall and the player start as a yellow mark.
std::string DemoRoomLevelShot();
