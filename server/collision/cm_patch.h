// Collision data of curved patches: the facets, their border and bevel planes, and the
// winding helpers the facet builder chops with. Private to the collision model.
#pragma once

#include "shared/q_shared.h"

#define CM_MAX_GRID_SIZE 129
#define MAX_PATCH_PLANES 2048
#define MAX_FACETS 1024
#define MAX_FACET_BORDERS 26  // 4 edges + 6 axial bevels + 16 edge bevels
#define MAX_POINTS_ON_WINDING 64

// The size of a plane's base winding, and the extent that makes a facet invalid.
constexpr float MAP_BOUNDS = 65535.0f;

struct traceWork_t;

struct cGrid_t {
  int width;
  int height;
  int wrapWidth;
  int wrapHeight;
  vec3_t points[CM_MAX_GRID_SIZE][CM_MAX_GRID_SIZE];  // [column][row]
};

struct patchPlane_t {
  float plane[4];  // normal and distance
  int signbits;    // bit i set when normal[i] < 0
};

struct facet_t {
  int surfacePlane;  // index into the patch's planes, -1 for none
  int numBorders;
  int borderPlanes[MAX_FACET_BORDERS];
  int borderInward[MAX_FACET_BORDERS];
  int borderNoAdjust[MAX_FACET_BORDERS];
};

struct patchCollide_s {
  vec3_t bounds[2];
  int numPlanes;
  patchPlane_t* planes;
  int numFacets;
  facet_t* facets;  // null when there are none
};

struct winding_t {
  int numpoints;
  vec3_t p[MAX_POINTS_ON_WINDING];
};

// Control points row by row: point (column c, row r) is points[r * width + c].
patchCollide_s* CM_GeneratePatchCollide(int width, int height, const vec3_t* points);
void CM_TraceThroughPatchCollide(traceWork_t* tw, const patchCollide_s* pc);
int CM_PositionTestInPatchCollide(traceWork_t* tw, const patchCollide_s* pc);

// The plane table of the patch being built.
int CM_FindPlane(const float* p1, const float* p2, const float* p3);
int CM_FindPlane2(const float plane[4], int* flipped);
int CM_PlaneEqual(const patchPlane_t* p, const float plane[4], int* flipped);
int CM_NumPatchPlanes();  // used entries of the table
void CM_ResetPatchPlanes();
// The work of the plane searches: table entries looked at since the count was reset. From
// the cap to the uncap, a search past cm_maxPatchPlaneTests drops the level named.
int64_t CM_PatchPlaneTests();
void CM_CapPatchPlaneTests(const char* levelPath);  // resets the count
void CM_UncapPatchPlaneTests();                     // keeps the count

winding_t* AllocWinding(int points);
void FreeWinding(winding_t* w);
winding_t* CopyWinding(const winding_t* w);
winding_t* BaseWindingForPlane(const vec3_t normal, float dist);
void ChopWindingInPlace(winding_t** w, const vec3_t normal, float dist, float epsilon);
void WindingBounds(const winding_t* w, vec3_t mins, vec3_t maxs);
