// The world's in-memory drawing records (vertices, curved-patch grids) and the view geometry
// and culling the front end shares.
#pragma once

#include "renderer/tr_local.h"

// A drawing vertex: the level file's vertex layout in host order.
typedef struct {
  vec3_t xyz;
  float st[2];
  float lightmap[4][2];
  vec3_t normal;
  byte color[4][4];  // RGBA per light style
} drawVert_t;
static_assert(sizeof(drawVert_t) == 80);

// ---- curved patches (tr_curve.cpp) ---------------------------------------------------------

// Control grids wider or taller than this are refused.
#define MAX_PATCH_SIZE 32
// The working grid a patch is refined in; no side grows past it.
#define MAX_GRID_SIZE 65

// A refined patch: one allocation, the vertices following the header, row by row.
typedef struct srfGridMesh_s {
  surfaceType_t surfaceType;  // SF_GRID
  int dlightMask;
  vec3_t bounds[2];
  vec3_t center;
  float radius;
  vec3_t lodCenter;
  float lodRadius;
  int width, height;
  float* columnErrors;  // width entries: how far each column may be left out at a distance
  float* rowErrors;     // height entries
  drawVert_t* verts;    // width x height, vertex (row r, column c) at r * width + c
} srfGridMesh_t;

// Refines a width x height control grid (row by row, each side 1..MAX_PATCH_SIZE) into a grid
// record; another size is a drop error.
srfGridMesh_t* R_SubdividePatchToGrid(int width, int height, const drawVert_t* points);
// The midpoint of two vertices; colour bytes are halved as integers.
void LerpDrawVert(const drawVert_t* a, const drawVert_t* b, drawVert_t* out);
// Transposes the height x width region of a working grid in place.
void Transpose(int width, int height, drawVert_t ctrl[MAX_GRID_SIZE][MAX_GRID_SIZE]);
