// Decal marks over small hand-laid worlds: the clipping of one polygon by one plane, fragments
// of a floor face, walls and shaders that take no marks, surfaces listed by two leafs, the
// caller's buffer limits, patches and triangle soups.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/tr_marks.h"
#include "support/level_builder.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// A face record over the given corners (a fan of triangles), in the loader's layout.
struct Face {
  std::vector<float> words;
  explicit Face(const std::vector<std::array<float, 3>>& corners, const std::array<float, 3>& normal) {
    const int points = static_cast<int>(corners.size());
    const int indexes = 3 * (points - 2);
    words.assign(10 + points * VERTEXSIZE + indexes, 0);
    auto* face = reinterpret_cast<srfSurfaceFace_t*>(words.data());
    face->surfaceType = SF_FACE;
    VectorCopy(normal.data(), face->plane.normal);
    face->plane.dist = DotProduct(normal.data(), corners[0].data());
    face->plane.type = PLANE_NON_AXIAL;
    SetPlaneSignbits(&face->plane);
    face->numPoints = points;
    face->numIndexes = indexes;
    face->indexOffset = static_cast<int>(sizeof(srfSurfaceFace_t) + points * VERTEXSIZE * sizeof(float));
    for (int i = 0; i < points; i++) VectorCopy(corners[i].data(), FacePoints(face) + i * VERTEXSIZE);
    int* idx = FaceIndexes(face);
    for (int t = 0; t < points - 2; t++) {
      idx[3 * t] = 0;
      idx[3 * t + 1] = t + 1;
      idx[3 * t + 2] = t + 2;
    }
  }
  surfaceType_t* Record() { return reinterpret_cast<surfaceType_t*>(words.data()); }
};

class Marks : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    plain = *tr.defaultShader;
    plain.surfaceFlags = plain.contentFlags = 0;
  }
  void TearDown() override {
    tr.world = nullptr;
    RendererTest::TearDown();
  }
  // One leaf holding the surfaces, or a node splitting x at 0 whose two leafs both list them.
  void UseWorld(const std::vector<surfaceType_t*>& records, bool twoLeafs = false,
                const std::vector<shader_t*>& shaders = {}) {
    surfaces.assign(records.size(), msurface_t{});
    leafList.clear();
    for (size_t i = 0; i < records.size(); i++) {
      surfaces[i].record = records[i];
      surfaces[i].shader = i < shaders.size() ? shaders[i] : &plain;
      leafList.push_back(&surfaces[i]);
    }
    nodes.assign(3, mnode_t{});
    for (int leaf = 1; leaf < 3; leaf++) {
      nodes[leaf].contents = 0;
      nodes[leaf].firstLeafSurface = leafList.data();
      nodes[leaf].numLeafSurfaces = static_cast<int>(leafList.size());
    }
    split = cplane_t{};
    VectorSet(split.normal, 1, 0, 0);
    split.type = 0;
    SetPlaneSignbits(&split);
    nodes[0].contents = -1;
    nodes[0].plane = &split;
    nodes[0].children[0] = &nodes[1];
    nodes[0].children[1] = &nodes[2];
    world = world_t{};
    world.nodes = twoLeafs ? &nodes[0] : &nodes[1];
    tr.world = &world;
  }
  // A square decal of half side h at height z over (cx, cy), projected straight down 20 units.
  int Mark(float cx, float cy, float h, float z = 8, int maxPoints = 384, int maxFragments = 128) {
    const vec3_t corners[4] = {{cx - h, cy - h, z}, {cx - h, cy + h, z}, {cx + h, cy + h, z}, {cx + h, cy - h, z}};
    const vec3_t down = {0, 0, -20};
    points.assign(maxPoints, {0, 0, 0});
    fragments.assign(maxFragments, markFragment_t{});
    return R_MarkFragments(4, corners, down, maxPoints, points.data()->data(), maxFragments, fragments.data());
  }

  shader_t plain;
  std::vector<msurface_t> surfaces;
  std::vector<msurface_t*> leafList;
  std::vector<mnode_t> nodes;
  cplane_t split;
  world_t world;
  std::vector<std::array<float, 3>> points;
  std::vector<markFragment_t> fragments;
};

TEST_F(Marks, OnePlaneKeepsWhatIsInFront) {
  const vec3_t normal = {0, 0, 1};
  const vec3_t tri[3] = {{0, 0, 1}, {10, 0, 1}, {0, 10, 1}};
  vec3_t out[64];
  int n = -1;
  R_ChopPolyBehindPlane(3, tri, &n, out, normal, 0, 0.5f);
  EXPECT_EQ(n, 3);  // wholly in front: unchanged

  const vec3_t corner[3] = {{0, 0, -4}, {10, 0, 4}, {0, 10, 4}};  // one corner behind
  R_ChopPolyBehindPlane(3, corner, &n, out, normal, 0, 0.5f);
  ASSERT_EQ(n, 4);  // the corner is replaced by the two crossings, in the polygon's order
  const float expected[4][3] = {{5, 0, 0}, {10, 0, 4}, {0, 10, 4}, {0, 5, 0}};
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(out[i][k], expected[i][k], 1e-5);
  }

  const vec3_t on[3] = {{0, 0, 0.2f}, {10, 0, -0.3f}, {0, 10, 0.4f}};
  R_ChopPolyBehindPlane(3, on, &n, out, normal, 0, 0.5f);
  EXPECT_EQ(n, 0);  // nothing in front once the epsilon is taken into account

  vec3_t many[62];
  for (int i = 0; i < 62; i++) VectorSet(many[i], std::cos(i * 0.1f), std::sin(i * 0.1f), 1);
  R_ChopPolyBehindPlane(62, many, &n, out, normal, 0, 0.5f);
  EXPECT_EQ(n, 0);
}

TEST_F(Marks, AFloorFaceGivesAFragmentPerTriangleInThePrism) {
  Face floor({{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}}, {0, 0, 1});
  UseWorld({floor.Record()});
  const int n = Mark(20, -20, 4);
  ASSERT_EQ(n, 1);  // the decal lies over the fan's first triangle only
  EXPECT_EQ(fragments[0].firstPoint, 0);
  EXPECT_EQ(fragments[0].numPoints, 4);
  for (int i = 0; i < fragments[0].numPoints; i++) {
    EXPECT_NEAR(std::fabs(points[i][0] - 20), 4, 0.5);
    EXPECT_NEAR(std::fabs(points[i][1] + 20), 4, 0.5);
    EXPECT_EQ(points[i][2], 0);
  }
  EXPECT_EQ(Mark(0, 0, 4), 2);  // across the fan's diagonal: both triangles
  EXPECT_EQ(Mark(20, -20, 4, 100), 0);  // out of reach above
}

TEST_F(Marks, WallsFogAndNoMarkShadersGetNone) {
  Face floor({{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}}, {0, 0, 1});
  // Slopes through the origin: facing the projection at -0.6 is marked, at -0.44 it is not.
  Face tilted({{-48, -64, 64}, {48, -64, -64}, {48, 64, -64}, {-48, 64, 64}}, {0.8f, 0, 0.6f});
  Face steep({{-30, -64, 61.94f}, {30, -64, -61.94f}, {30, 64, -61.94f}, {-30, 64, 61.94f}}, {0.9f, 0, 0.4359f});
  UseWorld({tilted.Record()});
  EXPECT_GT(Mark(0, -20, 4), 0);
  UseWorld({steep.Record()});
  EXPECT_EQ(Mark(0, -20, 4), 0);

  shader_t noMarks = plain, noImpact = plain, fog = plain;
  noMarks.surfaceFlags = 0x100000;
  noImpact.surfaceFlags = 0x80000;
  fog.contentFlags = 0x8;
  for (shader_t* sh : {&noMarks, &noImpact, &fog}) {
    UseWorld({floor.Record()}, false, {sh});
    EXPECT_EQ(Mark(20, -20, 4), 0);
  }
}

TEST_F(Marks, ASurfaceInTwoLeafsIsMarkedOnce) {
  Face floor({{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}}, {0, 0, 1});
  UseWorld({floor.Record()}, true);
  EXPECT_EQ(Mark(0, 10, 4), 1);  // the box crosses x = 0: both leafs list the floor
}

TEST_F(Marks, TheCallersBuffersBoundTheResult) {
  Face a({{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}}, {0, 0, 1});
  Face b({{-64, -64, -2}, {64, -64, -2}, {64, 64, -2}, {-64, 64, -2}}, {0, 0, 1});
  Face c({{-64, -64, -4}, {64, -64, -4}, {64, 64, -4}, {-64, 64, -4}}, {0, 0, 1});
  UseWorld({a.Record(), b.Record(), c.Record()});
  EXPECT_EQ(Mark(20, -20, 4), 3);
  EXPECT_EQ(Mark(20, -20, 4, 8, 384, 2), 2);  // the fragment buffer full: it stops at once
  // Room for one fragment's points: the others are left out, not written past the buffer.
  EXPECT_EQ(Mark(20, -20, 4, 8, 6), 1);
  EXPECT_EQ(fragments[0].numPoints, 4);
}

TEST_F(Marks, PatchesAndSoupsAreMarkedByTriangle) {
  // A flat 3 x 3 patch grid and a two-triangle soup, both facing up.
  std::vector<drawVert_t> gridVerts(9);
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) VectorSet(gridVerts[r * 3 + c].xyz, -32.0f + 32 * c, -32.0f + 32 * r, 0);
  }
  srfGridMesh_t grid{};
  grid.surfaceType = SF_GRID;
  grid.width = grid.height = 3;
  grid.verts = gridVerts.data();
  UseWorld({&grid.surfaceType});
  EXPECT_EQ(Mark(8, 8, 4), 1);  // inside the first triangle of the centre cell

  std::vector<drawVert_t> soupVerts(4);
  VectorSet(soupVerts[0].xyz, -32, -32, 0);
  VectorSet(soupVerts[1].xyz, -32, 32, 0);
  VectorSet(soupVerts[2].xyz, 32, 32, 0);
  VectorSet(soupVerts[3].xyz, 32, -32, 0);
  int soupIndexes[6] = {0, 1, 2, 0, 2, 3};
  srfTriangles_t soup{};
  soup.surfaceType = SF_TRIANGLES;
  soup.numIndexes = 6;
  soup.indexes = soupIndexes;
  soup.numVerts = 4;
  soup.verts = soupVerts.data();
  UseWorld({&soup.surfaceType});
  EXPECT_EQ(Mark(0, 0, 4), 2);
  // Wound the other way, the soup faces down and takes none.
  int flipped[6] = {0, 2, 1, 0, 3, 2};
  soup.indexes = flipped;
  EXPECT_EQ(Mark(0, 0, 4), 0);
}

TEST_F(Marks, NoWorldOrNoPolygonMarksNothing) {
  tr.world = nullptr;
  EXPECT_EQ(Mark(0, 0, 4), 0);
  Face floor({{-64, -64, 0}, {64, -64, 0}, {64, 64, 0}, {-64, 64, 0}}, {0, 0, 1});
  UseWorld({floor.Record()});
  const vec3_t two[2] = {{0, 0, 8}, {4, 0, 8}};
  const vec3_t down = {0, 0, -20}, none = {0, 0, 0};
  vec3_t out[16];
  markFragment_t frags[4];
  EXPECT_EQ(R_MarkFragments(2, two, down, 16, out[0], 4, frags), 0);
  const vec3_t square[4] = {{-4, -4, 8}, {-4, 4, 8}, {4, 4, 8}, {4, -4, 8}};
  EXPECT_EQ(R_MarkFragments(4, square, none, 16, out[0], 4, frags), 0);
}

}  // namespace

namespace {

class MarksOnALevel : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
  }
  void TearDown() override {
    s_worldData = world_t{};
    RendererTest::TearDown();
  }
};

TEST_F(MarksOnALevel, ADecalOnTheRoomsFloorLiesOnTheFloorInsideTheSquare) {
  fakeri::Files()["maps/marks.bsp"] = RoomLevel().Bytes();
  re->LoadWorld("maps/marks.bsp");
  const vec3_t corners[4] = {{-266, -10, 8}, {-266, 10, 8}, {-246, 10, 8}, {-246, -10, 8}};
  const vec3_t down = {0, 0, -24};
  vec3_t points[128];
  markFragment_t fragments[16];
  const int n = re->MarkFragments(4, corners, down, 128, points[0], 16, fragments);
  ASSERT_GT(n, 0);
  float area = 0;
  for (int f = 0; f < n; f++) {
    const vec3_t* p = points + fragments[f].firstPoint;
    for (int i = 0; i < fragments[f].numPoints; i++) {
      EXPECT_NEAR(p[i][2], 0, 0.01);  // on the floor's top
      EXPECT_GE(p[i][0], -266.5f);
      EXPECT_LE(p[i][0], -245.5f);
      EXPECT_GE(p[i][1], -10.5f);
      EXPECT_LE(p[i][1], 10.5f);
    }
    for (int i = 1; i + 1 < fragments[f].numPoints; i++) {  // the fan's area, in the floor plane
      area += 0.5f * std::fabs((p[i][0] - p[0][0]) * (p[i + 1][1] - p[0][1]) -
                               (p[i + 1][0] - p[0][0]) * (p[i][1] - p[0][1]));
    }
  }
  EXPECT_NEAR(area, 400, 1);  // the fragments together cover the 20 x 20 square once
}

}  // namespace
