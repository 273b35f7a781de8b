// Building the collision data of a curved patch: the grid subdivided onto the curve, its
// squares turned into facets with border and bevel planes, all planes shared in one table.
#include <cmath>
#include <memory>

#include "server/collision/cm_local.h"

namespace {

constexpr float SUBDIVIDE_DISTANCE_SQUARED = 16.0f * 16.0f;
constexpr float POINT_EPSILON = 0.1f;
constexpr float PLANE_TRI_EPSILON = 0.1f;
constexpr float NORMAL_EPSILON = 0.00015f;
constexpr float DIST_EPSILON = 0.0235f;
constexpr float EDGE_PLANE_OFFSET = 4.0f;
constexpr float WINDING_EPSILON = 0.1f;

// The last border of every facet is its surface plane, so bevels stop one short of the end.
constexpr int MAX_BEVEL_BORDERS = MAX_FACET_BORDERS - 1;

// One table for the patch being built. Facets hold indices into it, which stay valid in the
// finished patch because the table is copied in the same order. CM_ResetPatchPlanes must run
// before a new patch, so two builds cannot overlap.
patchPlane_t planes[MAX_PATCH_PLANES];
int numPlanes;
int64_t planeTests;  // table entries looked at since the last reset of the count
char planeTestsLevel[MAX_QPATH];  // the level whose patches are counted, named by the error

// Checked in the search itself: one patch of the largest grid can cost more than the whole
// level's cap before the loader would see the count.
void CountPlaneTests() {
  // Adds the whole table length before the search, even if the first entry then matches: with 200
  // planes a search adds 200. The count runs on without a level name, but the cap applies only
  // while one is set.
  planeTests += numPlanes;
  if (planeTestsLevel[0] && planeTests > cm_maxPatchPlaneTests)
    Com_Error(ERR_DROP, "CM_LoadMap: %s: its curved surfaces are too complex to build", planeTestsLevel);
}

enum { EN_TOP, EN_RIGHT, EN_BOTTOM, EN_LEFT };

int SignbitsForNormal(const float* normal) {
  int bits = 0;
  for (int j = 0; j < 3; j++)
    if (normal[j] < 0) bits |= 1 << j;
  return bits;
}

bool ComparePoints(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) <= POINT_EPSILON && std::fabs(a[1] - b[1]) <= POINT_EPSILON &&
         std::fabs(a[2] - b[2]) <= POINT_EPSILON;
}

void SetGridWrapWidth(cGrid_t* grid) {
  int j;
  for (j = 0; j < grid->height; j++)
    if (!ComparePoints(grid->points[0][j], grid->points[grid->width - 1][j])) break;
  grid->wrapWidth = j == grid->height ? 1 : 0;
}

// Measures the gap between the curve's midpoint and the midpoint of the chord from a to c, which
// works out as (2b - a - c) / 4. For a = (0,0,0), b = (64,40,0) and c = (128,0,0) the gap is
// (0,20,0); its square, 400, is not below 256, so the segment is split.
bool NeedsSubdivision(const vec3_t a, const vec3_t b, const vec3_t c) {
  vec3_t cmid, lmid, delta;
  for (int i = 0; i < 3; i++) {
    const float prev = 0.5f * (a[i] + b[i]);
    const float next = 0.5f * (b[i] + c[i]);
    cmid[i] = 0.5f * (prev + next);
    lmid[i] = 0.5f * (a[i] + c[i]);
  }
  VectorSubtract(cmid, lmid, delta);
  // Written so that a NaN distance counts as needing subdivision, which the size cap stops.
  return !(VectorLengthSquared(delta) < SUBDIVIDE_DISTANCE_SQUARED);
}

void RemoveColumn(cGrid_t* grid, int column) {
  for (int j = 0; j < grid->height; j++)
    for (int k = column; k < grid->width - 1; k++) VectorCopy(grid->points[k + 1][j], grid->points[k][j]);
  grid->width--;
}

// Walks over segments of three columns, the middle one being the control point. A segment too
// curved in one row is split in every row, since the grid must stay rectangular, and i stays put
// so that the first half is tested again. This ends when the pieces are flat enough or the grid is
// full.
void CM_SubdivideGridColumns(cGrid_t* grid) {
  for (int i = 0; i < grid->width - 2;) {
    int j;
    for (j = 0; j < grid->height; j++)
      if (NeedsSubdivision(grid->points[i][j], grid->points[i + 1][j], grid->points[i + 2][j])) break;
    if (j == grid->height) {
      // Every row is close enough to straight: the middle column is not needed.
      RemoveColumn(grid, i + 1);
      i++;
      continue;
    }
    if (grid->width + 2 > CM_MAX_GRID_SIZE) {
      // The grid is full: keep this segment's control points as they are.
      i += 2;
      continue;
    }
    for (j = 0; j < grid->height; j++) {
      vec3_t prev, mid, next;
      const float* a = grid->points[i][j];
      const float* b = grid->points[i + 1][j];
      const float* c = grid->points[i + 2][j];
      for (int k = 0; k < 3; k++) {
        prev[k] = 0.5f * (a[k] + b[k]);
        next[k] = 0.5f * (b[k] + c[k]);
        mid[k] = 0.5f * (prev[k] + next[k]);
      }
      // Shifts from the far end so that no point is overwritten before it is moved. The three new
      // points are computed first because a, b and c point into the grid. The old end point goes
      // from i + 2 to i + 4.
      for (int k = grid->width - 1; k > i + 1; k--) VectorCopy(grid->points[k][j], grid->points[k + 2][j]);
      VectorCopy(prev, grid->points[i + 1][j]);
      VectorCopy(mid, grid->points[i + 2][j]);
      VectorCopy(next, grid->points[i + 3][j]);
    }
    grid->width += 2;
  }
}

// Drops a column that matches its left neighbour in every row. The index stays on the kept column
// afterwards, so a run of duplicates is compared with its first member and shrinks to it.
void CM_RemoveDegenerateColumns(cGrid_t* grid) {
  for (int i = 0; i < grid->width - 1;) {
    int j;
    for (j = 0; j < grid->height; j++)
      if (!ComparePoints(grid->points[i][j], grid->points[i + 1][j])) break;
    if (j != grid->height) {
      i++;
      continue;
    }
    RemoveColumn(grid, i + 1);
  }
}

// Swaps rows and columns in place over a square as large as the longer side, so unused cells are
// moved too. The width's wrap flag becomes the height's and the new width's flag is cleared; the
// caller must set it again with SetGridWrapWidth.
void CM_TransposeGrid(cGrid_t* grid) {
  const int l = grid->width > grid->height ? grid->width : grid->height;
  for (int i = 0; i < l; i++) {
    for (int j = i + 1; j < l; j++) {
      vec3_t temp;
      VectorCopy(grid->points[i][j], temp);
      VectorCopy(grid->points[j][i], grid->points[i][j]);
      VectorCopy(temp, grid->points[j][i]);
    }
  }
  const int w = grid->width;
  grid->width = grid->height;
  grid->height = w;
  grid->wrapHeight = grid->wrapWidth;
  grid->wrapWidth = 0;
}

void AppendPlane(const float plane[4]) {
  for (int i = 0; i < 4; i++) planes[numPlanes].plane[i] = plane[i];
  planes[numPlanes].signbits = SignbitsForNormal(plane);
  numPlanes++;
}

// Plane index by column, row and triangle; -1 marks a triangle without area. Triangle 0 has the
// square's top and right edges, triangle 1 its bottom and left.
typedef int gridPlanes_t[CM_MAX_GRID_SIZE][CM_MAX_GRID_SIZE][2];
struct GridPlanes {
  gridPlanes_t p;
};

int CM_GridPlane(const gridPlanes_t& gridPlanes, int i, int j, int tri) {
  int p = gridPlanes[i][j][tri];
  if (p != -1) return p;
  p = gridPlanes[i][j][!tri];
  if (p != -1) return p;
  Com_Printf("WARNING: CM_GridPlane unresolvable\n");
  return -1;
}

// Builds a plane that stands upright on the surface along one edge. The third point is p1 lifted 4
// units along the surface normal, which keeps the three points from lying in a line. The result is
// -1 when the square has no plane or the edge has no length.
int CM_EdgePlaneNum(const cGrid_t* grid, const gridPlanes_t& gridPlanes, int i, int j, int k) {
  const float *p1, *p2;
  int p;
  bool reversed = false;
  switch (k) {
    case 0:  // top
      p1 = grid->points[i][j];
      p2 = grid->points[i + 1][j];
      p = CM_GridPlane(gridPlanes, i, j, 0);
      break;
    case 2:  // bottom
      p1 = grid->points[i][j + 1];
      p2 = grid->points[i + 1][j + 1];
      p = CM_GridPlane(gridPlanes, i, j, 1);
      reversed = true;
      break;
    case 3:  // left
      p1 = grid->points[i][j];
      p2 = grid->points[i][j + 1];
      p = CM_GridPlane(gridPlanes, i, j, 1);
      reversed = true;
      break;
    case 1:  // right
      p1 = grid->points[i + 1][j];
      p2 = grid->points[i + 1][j + 1];
      p = CM_GridPlane(gridPlanes, i, j, 0);
      break;
    case 4:  // diagonal out of triangle 0
      p1 = grid->points[i + 1][j + 1];
      p2 = grid->points[i][j];
      p = CM_GridPlane(gridPlanes, i, j, 0);
      break;
    default:  // diagonal out of triangle 1
      p1 = grid->points[i][j];
      p2 = grid->points[i + 1][j + 1];
      p = CM_GridPlane(gridPlanes, i, j, 1);
      break;
  }
  if (p == -1) return -1;
  vec3_t up;
  VectorMA(p1, EDGE_PLANE_OFFSET, planes[p].plane, up);
  return reversed ? CM_FindPlane(p2, p1, up) : CM_FindPlane(p1, p2, up);
}

// Decides for each border whether its normal points into the facet, by testing the corners of the
// whole square (which is -1) or of one triangle. Corners within 0.1 of the plane are not counted,
// as an edge's own end points lie on it. Distances of 0, 0 and 12 give inward 1; 0, 0 and -12 give
// 0.
void CM_SetBorderInward(facet_t* facet, const cGrid_t* grid, int i, int j, int which) {
  const float* points[4];
  int numPoints;
  switch (which) {
    case -1:
      points[0] = grid->points[i][j];
      points[1] = grid->points[i + 1][j];
      points[2] = grid->points[i + 1][j + 1];
      points[3] = grid->points[i][j + 1];
      numPoints = 4;
      break;
    case 0:
      points[0] = grid->points[i][j];
      points[1] = grid->points[i + 1][j];
      points[2] = grid->points[i + 1][j + 1];
      numPoints = 3;
      break;
    default:
      points[0] = grid->points[i + 1][j + 1];
      points[1] = grid->points[i][j + 1];
      points[2] = grid->points[i][j];
      numPoints = 3;
      break;
  }

  for (int k = 0; k < facet->numBorders; k++) {
    int front = 0, back = 0;
    for (int l = 0; l < numPoints; l++) {
      if (facet->borderPlanes[k] == -1) continue;  // every point counts as on a missing plane
      const float* plane = planes[facet->borderPlanes[k]].plane;
      const float d = DotProduct(points[l], plane) - plane[3];
      if (d > PLANE_TRI_EPSILON)
        front++;
      else if (d < -PLANE_TRI_EPSILON)
        back++;
    }
    if (front && !back) {
      facet->borderInward[k] = 1;
    } else if (back && !front) {
      facet->borderInward[k] = 0;
    } else if (!front && !back) {
      facet->borderPlanes[k] = -1;  // flat: this border cannot bound anything
    } else {
      Com_DPrintf("WARNING: CM_SetBorderInward: mixed plane sides\n");
      facet->borderInward[k] = 0;
    }
  }
}

// The facet's polygon: its surface plane's base winding cut by every border.
winding_t* FacetWinding(const facet_t* facet, bool skipSurfaceBorders) {
  const float* plane = planes[facet->surfacePlane].plane;
  winding_t* w = BaseWindingForPlane(plane, plane[3]);
  for (int j = 0; j < facet->numBorders && w; j++) {
    if (facet->borderPlanes[j] == -1) {
      FreeWinding(w);
      return nullptr;
    }
    if (skipSurfaceBorders && facet->borderPlanes[j] == facet->surfacePlane) continue;
    float p[4];
    for (int k = 0; k < 4; k++) p[k] = planes[facet->borderPlanes[j]].plane[k];
    // The chop keeps what is in front of the plane, so a border facing out of the facet is
    // negated, distance included.
    if (!facet->borderInward[j]) {
      for (int k = 0; k < 4; k++) p[k] = -p[k];
    }
    ChopWindingInPlace(&w, p, p[3], WINDING_EPSILON);
  }
  return w;
}

// Must run after CM_SetBorderInward, since the winding relies on its flags. Besides a missing
// plane or an empty polygon, it rejects one wider than MAP_BOUNDS on an axis, as when the borders
// leave a side open, and one that lies wholly beyond the bounds.
bool CM_ValidateFacet(const facet_t* facet) {
  if (facet->surfacePlane == -1) return false;
  winding_t* w = FacetWinding(facet, false);
  if (!w) return false;  // a border is missing, or the borders cut everything away
  vec3_t bounds[2];
  WindingBounds(w, bounds[0], bounds[1]);
  FreeWinding(w);
  for (int j = 0; j < 3; j++) {
    if (bounds[1][j] - bounds[0][j] > MAP_BOUNDS) return false;
    if (bounds[0][j] >= MAP_BOUNDS) return false;
    if (bounds[1][j] <= -MAP_BOUNDS) return false;
  }
  return true;
}

// An opposite plane counts as equal too. No border may be -1 here, since the borders index the
// table directly; CM_ValidateFacet has ruled that out before bevels are added.
bool EqualsAnyBorder(const facet_t* facet, const float plane[4]) {
  int flipped;
  for (int j = 0; j < facet->numBorders; j++)
    if (CM_PlaneEqual(&planes[facet->borderPlanes[j]], plane, &flipped)) return true;
  return false;
}

// Makes a nearly axial normal exactly axial, so (0.0001, 0, 0.99999) becomes (0, 0, 1). The
// caller's tests against exactly 1 and -1 depend on this.
void CM_SnapVector(vec3_t normal) {
  for (int i = 0; i < 3; i++) {
    if (std::fabs(normal[i] - 1) < NORMAL_EPSILON) {
      VectorClear(normal);
      normal[i] = 1;
      break;
    }
    if (std::fabs(normal[i] - -1) < NORMAL_EPSILON) {
      VectorClear(normal);
      normal[i] = -1;
      break;
    }
  }
}

// Extends the borders with planes that touch the polygon from outside, the usual way to keep a box
// trace from catching on sharp corners. The facet must have passed CM_ValidateFacet. Bevels past
// MAX_BEVEL_BORDERS are left out, so the surface plane still has room at the end.
void CM_AddFacetBevels(facet_t* facet) {
  winding_t* w = FacetWinding(facet, true);
  if (!w) return;

  vec3_t mins, maxs;
  WindingBounds(w, mins, maxs);
  int flipped;
  const patchPlane_t* surface = &planes[facet->surfacePlane];

  // Axial bevels.
  for (int axis = 0; axis < 3; axis++) {
    for (int dir = -1; dir <= 1; dir += 2) {
      float plane[4] = {0, 0, 0, 0};
      plane[axis] = static_cast<float>(dir);
      // The distance goes with the signed normal: a lowest x of 8 gives normal (-1,0,0) and
      // distance -8.
      plane[3] = dir == 1 ? maxs[axis] : -mins[axis];
      if (CM_PlaneEqual(surface, plane, &flipped)) continue;
      if (EqualsAnyBorder(facet, plane)) continue;
      if (facet->numBorders >= MAX_BEVEL_BORDERS) continue;
      facet->borderPlanes[facet->numBorders] = CM_FindPlane2(plane, &flipped);
      facet->borderNoAdjust[facet->numBorders] = 0;
      // The plane as built faces outward. If the table held its opposite, flipped is 1 and the
      // stored normal faces inward, which is just what borderInward records.
      facet->borderInward[facet->numBorders] = flipped;
      facet->numBorders++;
    }
  }

  // Edge bevels, for the edges that do not run along an axis.
  for (int j = 0; j < w->numpoints; j++) {
    const int k = (j + 1) % w->numpoints;
    vec3_t vec;
    VectorSubtract(w->p[j], w->p[k], vec);
    if (VectorNormalize(vec) < 0.5f) continue;
    CM_SnapVector(vec);
    int i;
    for (i = 0; i < 3; i++)
      if (vec[i] == -1 || vec[i] == 1) break;
    if (i < 3) continue;

    for (int axis = 0; axis < 3; axis++) {
      for (int dir = -1; dir <= 1; dir += 2) {
        vec3_t vec2 = {0, 0, 0};
        vec2[axis] = static_cast<float>(dir);
        float plane[4];
        CrossProduct(vec, vec2, plane);
        // Both vectors have length 1, so the length of the cross product is the sine of the angle
        // between them; below 0.5 the edge is within 30 degrees of the axis.
        if (VectorNormalize(plane) < 0.5f) continue;
        plane[3] = DotProduct(w->p[j], plane);

        int l;
        for (l = 0; l < w->numpoints; l++)
          if (DotProduct(w->p[l], plane) - plane[3] > 0.1f) break;
        if (l < w->numpoints) continue;  // some point lies in front of it
        if (CM_PlaneEqual(surface, plane, &flipped)) continue;
        if (EqualsAnyBorder(facet, plane)) continue;
        if (facet->numBorders >= MAX_BEVEL_BORDERS) continue;

        const int planeNum = CM_FindPlane2(plane, &flipped);
        // Written into the next slot without raising the count yet; if the cut below leaves
        // nothing, the slot is used again.
        facet->borderPlanes[facet->numBorders] = planeNum;
        for (int b = 0; b < facet->numBorders; b++)
          if (facet->borderPlanes[b] == planeNum) Com_Printf("WARNING: bevel plane already used\n");
        facet->borderNoAdjust[facet->numBorders] = 0;
        facet->borderInward[facet->numBorders] = flipped;

        winding_t* w2 = CopyWinding(w);
        float newplane[4];
        for (int c = 0; c < 4; c++) newplane[c] = planes[planeNum].plane[c];
        if (!flipped) {
          for (int c = 0; c < 4; c++) newplane[c] = -newplane[c];
        }
        ChopWindingInPlace(&w2, newplane, newplane[3], 0.1f);
        if (!w2) {
          Com_DPrintf("WARNING: CM_AddFacetBevels... invalid bevel\n");
          continue;
        }
        FreeWinding(w2);
        facet->numBorders++;
      }
    }
  }
  FreeWinding(w);

  facet->borderPlanes[facet->numBorders] = facet->surfacePlane;
  facet->borderNoAdjust[facet->numBorders] = 0;
  facet->borderInward[facet->numBorders] = 1;
  facet->numBorders++;
}

// Frees the facet scratch block also when a drop error leaves the build.
struct ScratchFree {
  void operator()(facet_t* f) const { Z_Free(f); }
};

// Works in two passes: the triangle planes of every square come first, because a square's borders
// look up planes of the squares after it as well as before it.
void CM_PatchCollideFromGrid(const cGrid_t* grid, patchCollide_s* pf) {
  auto gridPlanesStore = std::make_unique<GridPlanes>();
  gridPlanes_t& gridPlanes = gridPlanesStore->p;
  CM_ResetPatchPlanes();

  std::unique_ptr<facet_t, ScratchFree> facets(
      static_cast<facet_t*>(Z_Malloc(MAX_FACETS * sizeof(facet_t), TAG_TEMP_WORKSPACE)));
  int numFacets = 0;

  for (int i = 0; i < grid->width - 1; i++) {
    for (int j = 0; j < grid->height - 1; j++) {
      gridPlanes[i][j][0] = CM_FindPlane(grid->points[i][j], grid->points[i + 1][j], grid->points[i + 1][j + 1]);
      gridPlanes[i][j][1] = CM_FindPlane(grid->points[i + 1][j + 1], grid->points[i][j + 1], grid->points[i][j]);
    }
  }

  for (int i = 0; i < grid->width - 1; i++) {
    for (int j = 0; j < grid->height - 1; j++) {
      int borders[4], noAdjust[4];

      borders[EN_TOP] = -1;
      // The neighbour's touching triangle supplies the border: the square above meets this one
      // with its triangle 1. On a wrapped grid row 0 borders the last row of squares, which for
      // height 5 is row 3.
      if (j > 0)
        borders[EN_TOP] = gridPlanes[i][j - 1][1];
      else if (grid->wrapHeight)
        borders[EN_TOP] = gridPlanes[i][grid->height - 2][1];
      // A neighbour in the same plane cannot bound the facet, since its plane contains the facet;
      // an upright edge plane takes its place and noAdjust is set. The other three sides follow
      // the same pattern.
      noAdjust[EN_TOP] = borders[EN_TOP] == gridPlanes[i][j][0];
      if (borders[EN_TOP] == -1 || noAdjust[EN_TOP]) borders[EN_TOP] = CM_EdgePlaneNum(grid, gridPlanes, i, j, 0);

      borders[EN_BOTTOM] = -1;
      if (j < grid->height - 2)
        borders[EN_BOTTOM] = gridPlanes[i][j + 1][0];
      else if (grid->wrapHeight)
        borders[EN_BOTTOM] = gridPlanes[i][0][0];
      noAdjust[EN_BOTTOM] = borders[EN_BOTTOM] == gridPlanes[i][j][1];
      if (borders[EN_BOTTOM] == -1 || noAdjust[EN_BOTTOM])
        borders[EN_BOTTOM] = CM_EdgePlaneNum(grid, gridPlanes, i, j, 2);

      borders[EN_LEFT] = -1;
      if (i > 0)
        borders[EN_LEFT] = gridPlanes[i - 1][j][0];
      else if (grid->wrapWidth)
        borders[EN_LEFT] = gridPlanes[grid->width - 2][j][0];
      noAdjust[EN_LEFT] = borders[EN_LEFT] == gridPlanes[i][j][1];
      if (borders[EN_LEFT] == -1 || noAdjust[EN_LEFT]) borders[EN_LEFT] = CM_EdgePlaneNum(grid, gridPlanes, i, j, 3);

      borders[EN_RIGHT] = -1;
      if (i < grid->width - 2)
        borders[EN_RIGHT] = gridPlanes[i + 1][j][1];
      else if (grid->wrapWidth)
        borders[EN_RIGHT] = gridPlanes[0][j][1];
      noAdjust[EN_RIGHT] = borders[EN_RIGHT] == gridPlanes[i][j][0];
      if (borders[EN_RIGHT] == -1 || noAdjust[EN_RIGHT])
        borders[EN_RIGHT] = CM_EdgePlaneNum(grid, gridPlanes, i, j, 1);

      if (numFacets == MAX_FACETS) Com_Error(ERR_DROP, "MAX_FACETS");
      facet_t* facet = facets.get() + numFacets;
      *facet = facet_t{};

      if (gridPlanes[i][j][0] == gridPlanes[i][j][1]) {
        if (gridPlanes[i][j][0] == -1) continue;  // degenerate
        facet->surfacePlane = gridPlanes[i][j][0];
        facet->numBorders = 4;
        facet->borderPlanes[0] = borders[EN_TOP];
        facet->borderNoAdjust[0] = noAdjust[EN_TOP];
        facet->borderPlanes[1] = borders[EN_RIGHT];
        facet->borderNoAdjust[1] = noAdjust[EN_RIGHT];
        facet->borderPlanes[2] = borders[EN_BOTTOM];
        facet->borderNoAdjust[2] = noAdjust[EN_BOTTOM];
        facet->borderPlanes[3] = borders[EN_LEFT];
        facet->borderNoAdjust[3] = noAdjust[EN_LEFT];
        CM_SetBorderInward(facet, grid, i, j, -1);
        if (CM_ValidateFacet(facet)) {
          CM_AddFacetBevels(facet);
          numFacets++;
        }
      } else {
        // Two triangles.
        facet->surfacePlane = gridPlanes[i][j][0];
        facet->numBorders = 3;
        facet->borderPlanes[0] = borders[EN_TOP];
        facet->borderNoAdjust[0] = noAdjust[EN_TOP];
        facet->borderPlanes[1] = borders[EN_RIGHT];
        facet->borderNoAdjust[1] = noAdjust[EN_RIGHT];
        // The other triangle's plane bounds this one along the diagonal. If that triangle has no
        // area, the bottom border is used, and failing that an upright plane on the diagonal.
        facet->borderPlanes[2] = gridPlanes[i][j][1];
        if (facet->borderPlanes[2] == -1) {
          facet->borderPlanes[2] = borders[EN_BOTTOM];
          if (facet->borderPlanes[2] == -1) facet->borderPlanes[2] = CM_EdgePlaneNum(grid, gridPlanes, i, j, 4);
        }
        CM_SetBorderInward(facet, grid, i, j, 0);
        if (CM_ValidateFacet(facet)) {
          CM_AddFacetBevels(facet);
          numFacets++;
        }

        if (numFacets == MAX_FACETS) Com_Error(ERR_DROP, "MAX_FACETS");
        facet = facets.get() + numFacets;
        *facet = facet_t{};
        facet->surfacePlane = gridPlanes[i][j][1];
        facet->numBorders = 3;
        facet->borderPlanes[0] = borders[EN_BOTTOM];
        facet->borderNoAdjust[0] = noAdjust[EN_BOTTOM];
        facet->borderPlanes[1] = borders[EN_LEFT];
        facet->borderNoAdjust[1] = noAdjust[EN_LEFT];
        facet->borderPlanes[2] = gridPlanes[i][j][0];
        if (facet->borderPlanes[2] == -1) {
          facet->borderPlanes[2] = borders[EN_TOP];
          if (facet->borderPlanes[2] == -1) facet->borderPlanes[2] = CM_EdgePlaneNum(grid, gridPlanes, i, j, 5);
        }
        CM_SetBorderInward(facet, grid, i, j, 1);
        if (CM_ValidateFacet(facet)) {
          CM_AddFacetBevels(facet);
          numFacets++;
        }
      }
    }
  }

  pf->numPlanes = numPlanes;
  pf->planes = nullptr;
  if (numPlanes) {
    pf->planes = static_cast<patchPlane_t*>(Z_Malloc(numPlanes * sizeof(patchPlane_t), TAG_BSP));
    std::memcpy(pf->planes, planes, numPlanes * sizeof(patchPlane_t));
  }
  pf->numFacets = numFacets;
  pf->facets = nullptr;
  if (numFacets) {
    pf->facets = static_cast<facet_t*>(Z_Malloc(numFacets * sizeof(facet_t), TAG_BSP));
    std::memcpy(pf->facets, facets.get(), numFacets * sizeof(facet_t));
  }
}

}  // namespace

// Compares within tolerance in both directions: a plane and its negation, such as (0,0,1,8) and
// (0,0,-1,-8), match with flipped set to 1. Without a match flipped is left untouched.
int CM_PlaneEqual(const patchPlane_t* p, const float plane[4], int* flipped) {
  if (std::fabs(p->plane[0] - plane[0]) < NORMAL_EPSILON && std::fabs(p->plane[1] - plane[1]) < NORMAL_EPSILON &&
      std::fabs(p->plane[2] - plane[2]) < NORMAL_EPSILON && std::fabs(p->plane[3] - plane[3]) < DIST_EPSILON) {
    *flipped = 0;
    return 1;
  }
  if (std::fabs(p->plane[0] + plane[0]) < NORMAL_EPSILON && std::fabs(p->plane[1] + plane[1]) < NORMAL_EPSILON &&
      std::fabs(p->plane[2] + plane[2]) < NORMAL_EPSILON && std::fabs(p->plane[3] + plane[3]) < DIST_EPSILON) {
    *flipped = 1;
    return 1;
  }
  return 0;
}

// Finds or adds a plane given by its equation. When flipped comes back as 1 the stored plane faces
// the other way, and callers must carry that into borderInward.
int CM_FindPlane2(const float plane[4], int* flipped) {
  CountPlaneTests();
  for (int i = 0; i < numPlanes; i++)
    if (CM_PlaneEqual(&planes[i], plane, flipped)) return i;
  if (numPlanes == MAX_PATCH_PLANES) Com_Error(ERR_DROP, "MAX_PATCH_PLANES reached (%d)", MAX_PATCH_PLANES);
  AppendPlane(plane);
  *flipped = 0;
  return numPlanes - 1;
}

// Finds or adds the plane through three points, whose order sets the facing: (0,0,0), (1,0,0),
// (0,1,0) give the normal (0,0,-1), and swapping the last two gives (0,0,1). Points in a line give
// -1, so the result must be checked before it is used as an index.
int CM_FindPlane(const float* p1, const float* p2, const float* p3) {
  float plane[4];
  vec3_t d1, d2;
  VectorSubtract(p2, p1, d1);
  VectorSubtract(p3, p1, d2);
  CrossProduct(d2, d1, plane);
  if (VectorNormalize(plane) == 0) return -1;
  plane[3] = DotProduct(p1, plane);

  CountPlaneTests();
  for (int i = 0; i < numPlanes; i++) {
    // Unlike in CM_FindPlane2, an opposite plane is no match, because this function has no way to
    // report the flip.
    if (DotProduct(plane, planes[i].plane) < 0) continue;  // facing the other way
    const float* tp = planes[i].plane;
    // The points are tested rather than the normal, so a small triangle may take over a plane that
    // is tilted a little against its own.
    if (std::fabs(DotProduct(p1, tp) - tp[3]) > PLANE_TRI_EPSILON) continue;
    if (std::fabs(DotProduct(p2, tp) - tp[3]) > PLANE_TRI_EPSILON) continue;
    if (std::fabs(DotProduct(p3, tp) - tp[3]) > PLANE_TRI_EPSILON) continue;
    return i;
  }
  if (numPlanes == MAX_PATCH_PLANES) Com_Error(ERR_DROP, "MAX_PATCH_PLANES");
  AppendPlane(plane);
  return numPlanes - 1;
}

int CM_NumPatchPlanes() { return numPlanes; }

int64_t CM_PatchPlaneTests() { return planeTests; }

// Starts the count from 0 and puts the cap in force for one level; CM_UncapPatchPlaneTests lifts
// the cap but leaves the count to be read.
void CM_CapPatchPlaneTests(const char* levelPath) {
  planeTests = 0;
  Y_strncpyz(planeTestsLevel, levelPath, sizeof(planeTestsLevel));
}

void CM_UncapPatchPlaneTests() { planeTestsLevel[0] = 0; }

void CM_ResetPatchPlanes() { numPlanes = 0; }

// Needs odd sizes from 3 up to CM_MAX_GRID_SIZE, with points stored row by row: column 2 of row 1
// in a grid 5 wide is points[7].
patchCollide_s* CM_GeneratePatchCollide(int width, int height, const vec3_t* points) {
  if (width <= 2 || height <= 2 || !points)
    Com_Error(ERR_DROP, "CM_GeneratePatchFacets: bad parameters: (%i, %i, %p)", width, height,
              static_cast<const void*>(points));
  if (!(width & 1) || !(height & 1))
    Com_Error(ERR_DROP, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes");
  if (width > CM_MAX_GRID_SIZE || height > CM_MAX_GRID_SIZE)
    Com_Error(ERR_DROP, "CM_GeneratePatchFacets: source is > CM_MAX_GRID_SIZE");

  auto grid = std::make_unique<cGrid_t>();
  grid->width = width;
  grid->height = height;
  grid->wrapWidth = 0;
  grid->wrapHeight = 0;
  for (int i = 0; i < width; i++)
    for (int j = 0; j < height; j++) VectorCopy(points[j * width + i], grid->points[i][j]);

  SetGridWrapWidth(grid.get());
  CM_SubdivideGridColumns(grid.get());
  CM_RemoveDegenerateColumns(grid.get());

  // The subdivision works on columns, so turning the grid lets the same code do the rows. It is
  // not turned back: from here on width counts what came from the source's rows.
  CM_TransposeGrid(grid.get());
  SetGridWrapWidth(grid.get());
  CM_SubdivideGridColumns(grid.get());
  CM_RemoveDegenerateColumns(grid.get());

  patchCollide_s* pf = static_cast<patchCollide_s*>(Z_Malloc(sizeof(patchCollide_s), TAG_BSP, qtrue));
  ClearBounds(pf->bounds[0], pf->bounds[1]);
  // Taken from the subdivided grid rather than the source's control points, which can lie well off
  // the curve.
  for (int i = 0; i < grid->width; i++)
    for (int j = 0; j < grid->height; j++) AddPointToBounds(grid->points[i][j], pf->bounds[0], pf->bounds[1]);

  CM_PatchCollideFromGrid(grid.get(), pf);

  // One unit of slack on each side gives even a flat patch some depth: z from 64 to 64 becomes 63
  // to 65.
  for (int i = 0; i < 3; i++) {
    pf->bounds[0][i] -= 1;
    pf->bounds[1][i] += 1;
  }
  return pf;
}
