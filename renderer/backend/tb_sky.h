// The sky's working state and steps, shared with its tests: the per-side bounds of the visible
// sky, the cloud-layer coordinates, and the clipping, cloud-building and bounds steps.
#pragma once

#include "renderer/tr_local.h"

#define SKY_SUBDIVISIONS 8
#define HALF_SKY_SUBDIVISIONS (SKY_SUBDIVISIONS / 2)
#define MAX_CLIP_VERTS 64

// Per side: the smallest and largest s (row 0) and t (row 1) the visible sky covers.
extern float sky_mins[2][6], sky_maxs[2][6];
// The cloud layer's texture coordinate of every grid point of every side.
extern float s_cloudTexCoords[6][SKY_SUBDIVISIONS + 1][SKY_SUBDIVISIONS + 1][2];

// Resets the bounds and clips every triangle of input, relative to the eye, into them.
void RB_ClipSkyPolygons(shaderCommands_t* input);
// Clips a polygon of nump points (three floats each, room for one more) against the clip
// planes from stage on, adding what is left to the bounds.
void ClipSkyPolygon(int nump, float* vecs, int stage);
// The point (relative to the eye) and, when outSt is not null, the box coordinate of (s, t)
// on a side.
void MakeSkyVec(float s, float t, int axis, float* outSt, float* outXYZ);
// Empties tess and fills it with the cloud grid of input's shader over the visible sides.
void R_BuildCloudData(shaderCommands_t* input);
