// Curved patches: a grid of quadratic control points refined to a mesh of points on the curve,
// with per-column and per-row error values the back end uses to leave lines out at a distance.
#include <algorithm>
#include <cstring>

#include "renderer/tr_world.h"

namespace {

// The error value of a column or row lying on a straight line; such lines are removed.
constexpr float STRAIGHT = 999.0f;

typedef drawVert_t grid_t[MAX_GRID_SIZE][MAX_GRID_SIZE];
typedef float errorTable_t[2][MAX_GRID_SIZE];

// How far the curve through three points strays from the straight line between its ends.
float SpanError(const vec3_t p0, const vec3_t p1, const vec3_t p2) {
  vec3_t mid, dir, proj;
  for (int k = 0; k < 3; k++) mid[k] = 0.25f * (p0[k] + 2.0f * p1[k] + p2[k]) - p0[k];
  VectorSubtract(p2, p0, dir);
  const float len = VectorLength(dir);
  if (len > 0.0001f) VectorScale(dir, 1.0f / len, dir);
  const float d = DotProduct(mid, dir);
  VectorScale(dir, d, proj);
  VectorSubtract(mid, proj, mid);
  return VectorLength(mid);
}

// Refines across the columns of a width x height grid, recording each column's error.
void RefineColumns(grid_t& ctrl, int& width, int height, float* errors) {
  std::fill(errors, errors + MAX_GRID_SIZE, 0.0f);
  for (int j = 0; j + 2 < width; j += 2) {
    float maxError = 0.0f;
    for (int i = 0; i < height; i++) {
      maxError = std::max(maxError, SpanError(ctrl[i][j].xyz, ctrl[i][j + 1].xyz, ctrl[i][j + 2].xyz));
    }
    if (maxError < 0.1f) {
      errors[j + 1] = STRAIGHT;
      continue;
    }
    // Two more columns would not fit, or the curve is already close enough.
    if (width + 2 > MAX_GRID_SIZE || maxError <= r_subdivisions->value) {
      errors[j + 1] = 1.0f / maxError;
      continue;
    }
    errors[j + 2] = 1.0f / maxError;
    width += 2;
    for (int i = 0; i < height; i++) {
      drawVert_t prev, next, mid;
      LerpDrawVert(&ctrl[i][j], &ctrl[i][j + 1], &prev);
      LerpDrawVert(&ctrl[i][j + 1], &ctrl[i][j + 2], &next);
      LerpDrawVert(&prev, &next, &mid);
      for (int k = width - 1; k > j + 3; k--) ctrl[i][k] = ctrl[i][k - 2];
      ctrl[i][j + 1] = prev;
      ctrl[i][j + 2] = mid;
      ctrl[i][j + 3] = next;
    }
    j -= 2;  // the new, smaller span may need splitting again
  }
}

// Moves every odd point onto the curve its even neighbours bound.
void PutOnCurve(grid_t& ctrl, int width, int height) {
  drawVert_t prev, next;
  for (int c = 0; c < width; c++) {
    for (int r = 1; r < height - 1; r += 2) {
      LerpDrawVert(&ctrl[r][c], &ctrl[r + 1][c], &prev);
      LerpDrawVert(&ctrl[r][c], &ctrl[r - 1][c], &next);
      LerpDrawVert(&prev, &next, &ctrl[r][c]);
    }
  }
  for (int r = 0; r < height; r++) {
    for (int c = 1; c < width - 1; c += 2) {
      LerpDrawVert(&ctrl[r][c], &ctrl[r][c + 1], &prev);
      LerpDrawVert(&ctrl[r][c], &ctrl[r][c - 1], &next);
      LerpDrawVert(&prev, &next, &ctrl[r][c]);
    }
  }
}

void RemoveStraightColumns(grid_t& ctrl, int& width, int height, float* errors) {
  for (int i = 1; i < width - 1; i++) {
    if (errors[i] != STRAIGHT) continue;
    for (int r = 0; r < height; r++) {
      for (int c = i; c < width - 1; c++) ctrl[r][c] = ctrl[r][c + 1];
    }
    for (int c = i; c < width - 1; c++) errors[c] = errors[c + 1];
    width--;
  }
}

void RemoveStraightRows(grid_t& ctrl, int width, int& height, float* errors) {
  for (int i = 1; i < height - 1; i++) {
    if (errors[i] != STRAIGHT) continue;
    for (int r = i; r < height - 1; r++) {
      std::memcpy(ctrl[r], ctrl[r + 1], sizeof(drawVert_t) * width);
    }
    for (int r = i; r < height - 1; r++) errors[r] = errors[r + 1];
    height--;
  }
}

// Does every line across the grid start and end at the same point, as a tube does?
bool WrapsAcrossWidth(const grid_t& ctrl, int width, int height) {
  for (int i = 0; i < height; i++) {
    vec3_t delta;
    VectorSubtract(ctrl[i][0].xyz, ctrl[i][width - 1].xyz, delta);
    if (VectorLengthSquared(delta) > 1.0f) return false;
  }
  return true;
}

bool WrapsAcrossHeight(const grid_t& ctrl, int width, int height) {
  for (int i = 0; i < width; i++) {
    vec3_t delta;
    VectorSubtract(ctrl[0][i].xyz, ctrl[height - 1][i].xyz, delta);
    if (VectorLengthSquared(delta) > 1.0f) return false;
  }
  return true;
}

// A neighbour index along one side, wrapped across a seam when the grid wraps.
int WrapIndex(int i, int size, bool wrap) {
  if (!wrap) return i;
  if (i < 0) return i + size - 1;
  if (i >= size) return i + 1 - size;
  return i;
}

void MakeMeshNormals(grid_t& ctrl, int width, int height) {
  static const int neighbors[8][2] = {{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  const bool wrapWidth = WrapsAcrossWidth(ctrl, width, height);
  const bool wrapHeight = WrapsAcrossHeight(ctrl, width, height);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      drawVert_t& dv = ctrl[y][x];
      vec3_t around[8];
      bool good[8] = {};
      for (int k = 0; k < 8; k++) {
        // Coincident points give no direction: look one or two points further.
        for (int dist = 1; dist <= 3; dist++) {
          const int x2 = WrapIndex(x + neighbors[k][0] * dist, width, wrapWidth);
          const int y2 = WrapIndex(y + neighbors[k][1] * dist, height, wrapHeight);
          if (x2 < 0 || x2 >= width || y2 < 0 || y2 >= height) break;
          vec3_t temp;
          VectorSubtract(ctrl[y2][x2].xyz, dv.xyz, temp);
          if (VectorNormalize(temp) == 0.0f) continue;
          good[k] = true;
          VectorCopy(temp, around[k]);
          break;
        }
      }
      vec3_t sum = {0, 0, 0};
      for (int k = 0; k < 8; k++) {
        const int k2 = (k + 1) & 7;
        if (!good[k] || !good[k2]) continue;
        vec3_t normal;
        CrossProduct(around[k2], around[k], normal);
        if (VectorNormalize(normal) == 0.0f) continue;
        VectorAdd(sum, normal, sum);
      }
      const float len = VectorLength(sum);
      if (len == 0.0f) {
        VectorClear(dv.normal);
      } else {
        VectorScale(sum, 1.0f / len, dv.normal);
      }
    }
  }
}

srfGridMesh_t* MakeGridRecord(const grid_t& ctrl, int width, int height, const errorTable_t& errors) {
  const int numVerts = width * height;
  const int bytes = static_cast<int>(sizeof(srfGridMesh_t) + sizeof(drawVert_t) * numVerts);
  auto* grid = static_cast<srfGridMesh_t*>(ri.Malloc(bytes, TAG_HUNKALLOC, qtrue, alignof(srfGridMesh_t)));
  grid->verts = reinterpret_cast<drawVert_t*>(grid + 1);
  grid->columnErrors = static_cast<float*>(ri.Malloc(width * 4, TAG_HUNKALLOC, qfalse, 4));
  std::memcpy(grid->columnErrors, errors[0], width * sizeof(float));
  grid->rowErrors = static_cast<float*>(ri.Malloc(height * 4, TAG_HUNKALLOC, qfalse, 4));
  std::memcpy(grid->rowErrors, errors[1], height * sizeof(float));
  grid->width = width;
  grid->height = height;
  grid->surfaceType = SF_GRID;
  ClearBounds(grid->bounds[0], grid->bounds[1]);
  for (int r = 0; r < height; r++) {
    for (int c = 0; c < width; c++) {
      drawVert_t& vert = grid->verts[r * width + c];
      vert = ctrl[r][c];
      AddPointToBounds(vert.xyz, grid->bounds[0], grid->bounds[1]);
    }
  }
  VectorAdd(grid->bounds[0], grid->bounds[1], grid->center);
  VectorScale(grid->center, 0.5f, grid->center);
  vec3_t tmp;
  VectorSubtract(grid->bounds[0], grid->center, tmp);
  grid->radius = VectorLength(tmp);
  VectorCopy(grid->center, grid->lodCenter);
  grid->lodRadius = grid->radius;
  return grid;
}

}  // namespace

void LerpDrawVert(const drawVert_t* a, const drawVert_t* b, drawVert_t* out) {
  for (int k = 0; k < 3; k++) {
    out->xyz[k] = 0.5f * (a->xyz[k] + b->xyz[k]);
    out->normal[k] = 0.5f * (a->normal[k] + b->normal[k]);
  }
  for (int k = 0; k < 2; k++) out->st[k] = 0.5f * (a->st[k] + b->st[k]);
  for (int s = 0; s < 4; s++) {
    for (int k = 0; k < 2; k++) out->lightmap[s][k] = 0.5f * (a->lightmap[s][k] + b->lightmap[s][k]);
    for (int k = 0; k < 4; k++) out->color[s][k] = static_cast<byte>((a->color[s][k] + b->color[s][k]) >> 1);
  }
}

void Transpose(int width, int height, drawVert_t ctrl[MAX_GRID_SIZE][MAX_GRID_SIZE]) {
  // Only points inside the height x width region are read; the rest of the grid is unset.
  const int n = std::max(width, height);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < i; j++) {
      const bool lower = i < height && j < width;
      const bool upper = j < height && i < width;
      if (lower && upper) {
        std::swap(ctrl[i][j], ctrl[j][i]);
      } else if (lower) {
        ctrl[j][i] = ctrl[i][j];
      } else if (upper) {
        ctrl[i][j] = ctrl[j][i];
      }
    }
  }
}

srfGridMesh_t* R_SubdividePatchToGrid(int width, int height, const drawVert_t* points) {
  // The working grid has room for a 32 x 32 control grid refined; the level file is not trusted.
  if (width < 1 || width > MAX_PATCH_SIZE || height < 1 || height > MAX_PATCH_SIZE) {
    ri.Error(ERR_DROP, "R_SubdividePatchToGrid: bad patch size %i x %i\n", width, height);
  }
  static thread_local grid_t ctrl;
  errorTable_t errors;
  for (int r = 0; r < height; r++) {
    for (int c = 0; c < width; c++) ctrl[r][c] = points[r * width + c];
  }

  // Columns first; the transpose turns the rows into columns for the second pass.
  for (int dir = 0; dir < 2; dir++) {
    RefineColumns(ctrl, width, height, errors[dir]);
    Transpose(width, height, ctrl);
    std::swap(width, height);
  }

  PutOnCurve(ctrl, width, height);
  RemoveStraightColumns(ctrl, width, height, errors[0]);
  RemoveStraightRows(ctrl, width, height, errors[1]);

  // The back end draws the longer side across.
  if (height > width) {
    Transpose(width, height, ctrl);
    float oldColumns[MAX_GRID_SIZE];
    std::memcpy(oldColumns, errors[0], sizeof(oldColumns));
    for (int i = 0; i < height; i++) errors[0][i] = errors[1][height - 1 - i];
    for (int i = 0; i < width; i++) errors[1][i] = oldColumns[i];
    for (int r = 0; r < width; r++) {
      for (int c = 0; c < height / 2; c++) std::swap(ctrl[r][c], ctrl[r][height - 1 - c]);
    }
    std::swap(width, height);
  }

  MakeMeshNormals(ctrl, width, height);
  return MakeGridRecord(ctrl, width, height, errors);
}
