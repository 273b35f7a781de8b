// The extra passes over shaded batches: what the two dynamic-light projections build for one
// light, and the float-to-byte rule both use, kept apart from the drawing so tests can read them.
#pragma once

#include "renderer/tr_local.h"

// One light's triangles as the triangle projection copies them out of the batch; the output
// indexes are 0, 1, 2, ... in append order.
struct dlightTriangles_t {
  int numIndexes;
  float xyz[SHADER_MAX_VERTEXES][4];
  float st[SHADER_MAX_VERTEXES][2];
  float baseSt[SHADER_MAX_VERTEXES][2];
  byte colors[SHADER_MAX_VERTEXES][4];
  uint32_t indexes[SHADER_MAX_VERTEXES];
};
// The most indexes one light may take of one batch: 333 triangles.
constexpr int DLIGHT_MAX_TRIANGLE_INDEXES = 999;

// One light over the batch's own vertexes, as the vertex projection computes it.
struct dlightVertexes_t {
  int numIndexes;
  byte clip[SHADER_MAX_VERTEXES];
  float st[SHADER_MAX_VERTEXES][2];
  byte colors[SHADER_MAX_VERTEXES][4];
  uint32_t indexes[SHADER_MAX_INDEXES];
};

// A light colour component (0..255 expected) as a byte: clamped, since a game colour above 1
// or a steep projection scale goes far past 255, and NaN counts as dark.
byte RB_DlightByte(float v);

// The triangles of the batch in tess that the light reaches, lit; false when none.
bool RB_DlightTriangles(const dlight_t* dl, dlightTriangles_t* out);
// The light's coordinates and colours at every batch vertex and the triangles it touches;
// false when none. Counts the batch's vertexes as dynamic-light vertexes.
bool RB_DlightVertexes(const dlight_t* dl, dlightVertexes_t* out);
