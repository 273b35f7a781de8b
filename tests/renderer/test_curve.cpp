// Curved patches refined to grids: the points, error values and normals against hand-computed
// ones, the size limits, and the transposed output of a tall patch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/tr_world.h"
#include "support/fake_refimport.h"

namespace {

class Curve : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeri::Reset();
    ri = fakeri::Table();
    subdivisions.value = 4;
    r_subdivisions = &subdivisions;
  }
  void TearDown() override {
    fakeri::Reset();
    r_subdivisions = nullptr;
  }

  // A control grid from one position per point, row by row.
  static std::vector<drawVert_t> Points(const std::vector<std::vector<float>>& xyz) {
    std::vector<drawVert_t> points(xyz.size());
    for (size_t i = 0; i < xyz.size(); i++) {
      for (int k = 0; k < 3; k++) points[i].xyz[k] = xyz[i][k];
      points[i].st[0] = xyz[i][0] / 32.0f;
    }
    return points;
  }

  // Rows at y = 0, 8, 16, straight; across the width a quadratic (0,0) (16,16) (32,0) in x-z.
  static std::vector<drawVert_t> ArchAcrossWidth() {
    std::vector<std::vector<float>> xyz;
    for (int r = 0; r < 3; r++) {
      xyz.push_back({0, 8.0f * r, 0});
      xyz.push_back({16, 8.0f * r, 16});
      xyz.push_back({32, 8.0f * r, 0});
    }
    return Points(xyz);
  }

  cvar_t subdivisions{};
};

void ExpectVec(const vec3_t got, float x, float y, float z, const char* what) {
  EXPECT_NEAR(got[0], x, 1e-4f) << what;
  EXPECT_NEAR(got[1], y, 1e-4f) << what;
  EXPECT_NEAR(got[2], z, 1e-4f) << what;
}

TEST_F(Curve, FlatPatchBecomesItsFourCorners) {
  std::vector<std::vector<float>> xyz;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) xyz.push_back({8.0f * c, 8.0f * r, 0});
  }
  const std::vector<drawVert_t> points = Points(xyz);
  const srfGridMesh_t* grid = R_SubdividePatchToGrid(3, 3, points.data());
  ASSERT_EQ(grid->width, 2);
  ASSERT_EQ(grid->height, 2);
  EXPECT_EQ(grid->surfaceType, SF_GRID);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(grid->columnErrors[i], 0.0f);
    EXPECT_EQ(grid->rowErrors[i], 0.0f);
  }
  ExpectVec(grid->verts[0].xyz, 0, 0, 0, "row 0 column 0");
  ExpectVec(grid->verts[1].xyz, 16, 0, 0, "row 0 column 1");
  ExpectVec(grid->verts[2].xyz, 0, 16, 0, "row 1 column 0");
  ExpectVec(grid->verts[3].xyz, 16, 16, 0, "row 1 column 1");
  EXPECT_FLOAT_EQ(grid->verts[3].st[0], 0.5f);
  for (int i = 0; i < 4; i++) ExpectVec(grid->verts[i].normal, 0, 0, 1, "normal");
  ExpectVec(grid->bounds[0], 0, 0, 0, "mins");
  ExpectVec(grid->bounds[1], 16, 16, 0, "maxs");
  ExpectVec(grid->center, 8, 8, 0, "center");
  EXPECT_NEAR(grid->radius, std::sqrt(128.0f), 1e-4f);
  ExpectVec(grid->lodCenter, 8, 8, 0, "lod center");
  EXPECT_EQ(grid->lodRadius, grid->radius);
}

// The arch's error is 8: split once at the default tolerance of 4, and each half (error
// sqrt(3.2)) kept. The points are the quadratic at t = 0, 1/4, 1/2, 3/4, 1.
TEST_F(Curve, ArchKeepsRefinedColumnsAndDropsStraightRows) {
  const std::vector<drawVert_t> points = ArchAcrossWidth();
  const srfGridMesh_t* grid = R_SubdividePatchToGrid(3, 3, points.data());
  ASSERT_EQ(grid->width, 5);
  ASSERT_EQ(grid->height, 2);
  const float half = 1.0f / std::sqrt(3.2f);
  const float columnErrors[5] = {0, half, 0.125f, half, 0};
  const float curve[5][2] = {{0, 0}, {8, 6}, {16, 8}, {24, 6}, {32, 0}};
  for (int c = 0; c < 5; c++) {
    EXPECT_NEAR(grid->columnErrors[c], columnErrors[c], 1e-5f) << "column " << c;
    for (int r = 0; r < 2; r++) {
      ExpectVec(grid->verts[r * 5 + c].xyz, curve[c][0], 16.0f * r, curve[c][1], "arch point");
    }
  }
  EXPECT_EQ(grid->rowErrors[0], 0.0f);
  EXPECT_EQ(grid->rowErrors[1], 0.0f);
  // At the top of the arch the surface faces straight along z.
  const vec3_t& top = grid->verts[2].normal;
  EXPECT_NEAR(std::fabs(top[2]), 1.0f, 1e-4f);
  ExpectVec(grid->bounds[1], 32, 16, 8, "maxs");
}

TEST_F(Curve, TallPatchComesOutTransposedWithRowsReversed) {
  // Straight across the columns; down the rows the arch, then a flatter one (error 4, kept).
  std::vector<std::vector<float>> xyz;
  const float rows[5][2] = {{0, 0}, {16, 16}, {32, 0}, {40, 8}, {48, 0}};
  for (const auto& row : rows) {
    for (int c = 0; c < 3; c++) xyz.push_back({8.0f * c, row[0], row[1]});
  }
  const std::vector<drawVert_t> points = Points(xyz);
  const srfGridMesh_t* grid = R_SubdividePatchToGrid(3, 5, points.data());
  ASSERT_EQ(grid->width, 7);
  ASSERT_EQ(grid->height, 2);
  // Each output row runs down the patch from its last control row to its first.
  const float curve[7][2] = {{48, 0}, {40, 4}, {32, 0}, {24, 6}, {16, 8}, {8, 6}, {0, 0}};
  const float half = 1.0f / std::sqrt(3.2f);
  const float columnErrors[7] = {0, 0.25f, 0, half, 0.125f, half, 0};
  for (int c = 0; c < 7; c++) {
    EXPECT_NEAR(grid->columnErrors[c], columnErrors[c], 1e-5f) << "column " << c;
    for (int r = 0; r < 2; r++) {
      ExpectVec(grid->verts[r * 7 + c].xyz, 16.0f * r, curve[c][0], curve[c][1], "turned point");
    }
  }
  EXPECT_EQ(grid->rowErrors[0], 0.0f);
  EXPECT_EQ(grid->rowErrors[1], 0.0f);
}

TEST_F(Curve, TighterToleranceGivesMoreColumns) {
  const struct {
    float subdivisions;
    int width;
  } cases[] = {{16, 3}, {8, 3}, {4, 5}, {1, 9}};
  const std::vector<drawVert_t> points = ArchAcrossWidth();
  for (const auto& tc : cases) {
    subdivisions.value = tc.subdivisions;
    const srfGridMesh_t* grid = R_SubdividePatchToGrid(3, 3, points.data());
    EXPECT_EQ(grid->width, tc.width) << "r_subdivisions " << tc.subdivisions;
    EXPECT_EQ(grid->height, 2);
  }
}

TEST_F(Curve, RefinementStopsAtTheWorkingGridsSide) {
  // An arch so wide that the tolerance is not reached before the grid is full, both ways.
  std::vector<std::vector<float>> xyz;
  const float bend[3] = {0, 100000, 0};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) xyz.push_back({100000.0f * c, 100000.0f * r, bend[c] + bend[r]});
  }
  const std::vector<drawVert_t> points = Points(xyz);
  const srfGridMesh_t* grid = R_SubdividePatchToGrid(3, 3, points.data());
  EXPECT_EQ(grid->width, MAX_GRID_SIZE);
  EXPECT_EQ(grid->height, MAX_GRID_SIZE);
  for (int c = 1; c < grid->width - 1; c += 2) EXPECT_GT(grid->columnErrors[c], 0.0f) << c;

  // The largest control grid still fits.
  std::vector<std::vector<float>> big;
  for (int r = 0; r < MAX_PATCH_SIZE; r++) {
    for (int c = 0; c < MAX_PATCH_SIZE; c++) big.push_back({16.0f * c, 16.0f * r, (c % 2) * 64.0f + (r % 2) * 64.0f});
  }
  const std::vector<drawVert_t> bigPoints = Points(big);
  grid = R_SubdividePatchToGrid(MAX_PATCH_SIZE, MAX_PATCH_SIZE, bigPoints.data());
  EXPECT_LE(grid->width, MAX_GRID_SIZE);
  EXPECT_GE(grid->width, grid->height);
}

TEST_F(Curve, RefusesSizesOutsideOneToThirtyTwo) {
  const std::vector<drawVert_t> points(33 * 33);
  const int sizes[][2] = {{0, 3}, {3, 0}, {-1, 3}, {33, 3}, {3, 33}, {64, 2}};
  for (const auto& size : sizes) {
    try {
      R_SubdividePatchToGrid(size[0], size[1], points.data());
      ADD_FAILURE() << size[0] << " x " << size[1] << " was accepted";
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, ERR_DROP);
      EXPECT_NE(e.message.find("bad patch size"), std::string::npos) << e.message;
    }
  }
  // A single point or a single line is a valid, if degenerate, patch.
  const srfGridMesh_t* grid = R_SubdividePatchToGrid(1, 1, points.data());
  EXPECT_EQ(grid->width, 1);
  EXPECT_EQ(grid->height, 1);
  ExpectVec(grid->verts[0].normal, 0, 0, 0, "lone point");
}

TEST_F(Curve, TubeNormalsContinueAcrossTheSeam) {
  // A square-section tube of radius 16 around z: quadratic quarter turns, first column = last.
  const float ring[9][2] = {{16, 0}, {16, 16}, {0, 16}, {-16, 16}, {-16, 0}, {-16, -16}, {0, -16}, {16, -16}, {16, 0}};
  std::vector<std::vector<float>> xyz;
  for (int r = 0; r < 3; r++) {
    for (const auto& p : ring) xyz.push_back({p[0], p[1], 32.0f * r});
  }
  const std::vector<drawVert_t> points = Points(xyz);
  const srfGridMesh_t* grid = R_SubdividePatchToGrid(9, 3, points.data());
  ASSERT_EQ(grid->height, 2);
  const int w = grid->width;
  for (int r = 0; r < 2; r++) {
    const vec3_t& first = grid->verts[r * w].normal;
    const vec3_t& last = grid->verts[r * w + w - 1].normal;
    // Both ends of the seam face straight along the radius, as the middle of the tube does.
    ExpectVec(last, first[0], first[1], first[2], "seam");
    EXPECT_NEAR(std::fabs(first[0]), 1.0f, 1e-4f);
    EXPECT_NEAR(first[1], 0.0f, 1e-4f);
  }
}

TEST(LerpDrawVert, HalvesEveryFieldAndTruncatesColours) {
  drawVert_t a{}, b{}, out{};
  VectorSet(a.xyz, 0, 2, -4);
  VectorSet(b.xyz, 2, 2, 4);
  a.st[1] = 1;
  b.lightmap[3][1] = 0.5f;
  VectorSet(a.normal, 0, 0, 1);
  a.color[0][0] = 255;
  b.color[0][0] = 254;
  a.color[3][3] = 1;
  b.color[2][1] = 200;
  a.color[2][1] = 100;
  LerpDrawVert(&a, &b, &out);
  ExpectVec(out.xyz, 1, 2, 0, "xyz");
  EXPECT_EQ(out.st[1], 0.5f);
  EXPECT_EQ(out.lightmap[3][1], 0.25f);
  EXPECT_EQ(out.normal[2], 0.5f);
  EXPECT_EQ(out.color[0][0], 254);
  EXPECT_EQ(out.color[3][3], 0);
  EXPECT_EQ(out.color[2][1], 150);
}

}  // namespace
