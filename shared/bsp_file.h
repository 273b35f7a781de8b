// The level file's on-disk records ("maps/<name>.bsp"): a 152-byte header of 18 lumps and the
// fixed-width records of each lump, little-endian. Read by the collision model and the renderer.
#pragma once

#include <cstdint>

#define BSP_VERSION 1
#define BSP_HEADER_LUMPS 18

enum {
  LUMP_ENTITIES = 0,
  LUMP_SHADERS = 1,
  LUMP_PLANES = 2,
  LUMP_NODES = 3,
  LUMP_LEAFS = 4,
  LUMP_LEAFSURFACES = 5,
  LUMP_LEAFBRUSHES = 6,
  LUMP_MODELS = 7,
  LUMP_BRUSHES = 8,
  LUMP_BRUSHSIDES = 9,
  LUMP_DRAWVERTS = 10,
  LUMP_DRAWINDEXES = 11,
  LUMP_FOGS = 12,
  LUMP_SURFACES = 13,
  LUMP_LIGHTMAPS = 14,
  LUMP_LIGHTGRID = 15,
  LUMP_VISIBILITY = 16,
  LUMP_LIGHTARRAY = 17,
};

// Surface kinds of dsurface_t.
enum {
  MST_BAD = 0,
  MST_PLANAR = 1,
  MST_PATCH = 2,
  MST_TRIANGLE_SOUP = 3,
  MST_FLARE = 4,
};

#define BSP_MAX_PATCH_VERTS 1024  // width x height of one patch surface

typedef struct {
  int32_t fileofs;
  int32_t filelen;  // bytes
} lump_t;
static_assert(sizeof(lump_t) == 8);

typedef struct {
  int32_t ident;    // any value is accepted
  int32_t version;  // BSP_VERSION
  lump_t lumps[BSP_HEADER_LUMPS];
} bspHeader_t;
static_assert(sizeof(bspHeader_t) == 152);

typedef struct {
  char shader[64];  // NUL-padded
  int32_t surfaceFlags;
  int32_t contentFlags;
} bspShader_t;
static_assert(sizeof(bspShader_t) == 72);

typedef struct {
  float normal[3];
  float dist;
} bspPlane_t;
static_assert(sizeof(bspPlane_t) == 16);

typedef struct {
  int32_t planeNum;
  int32_t children[2];  // a negative child c is the leaf -1-c
  int32_t mins[3];
  int32_t maxs[3];
} bspNode_t;
static_assert(sizeof(bspNode_t) == 36);

typedef struct {
  int32_t cluster;  // -1 for none
  int32_t area;
  int32_t mins[3];
  int32_t maxs[3];
  int32_t firstLeafSurface;
  int32_t numLeafSurfaces;
  int32_t firstLeafBrush;
  int32_t numLeafBrushes;
} bspLeaf_t;
static_assert(sizeof(bspLeaf_t) == 48);

typedef struct {
  float mins[3];
  float maxs[3];
  int32_t firstSurface;
  int32_t numSurfaces;
  int32_t firstBrush;
  int32_t numBrushes;
} bspModel_t;
static_assert(sizeof(bspModel_t) == 40);

typedef struct {
  int32_t firstSide;
  int32_t numSides;  // the first six are the axial planes -x, +x, -y, +y, -z, +z
  int32_t shaderNum;
} bspBrush_t;
static_assert(sizeof(bspBrush_t) == 12);

typedef struct {
  int32_t planeNum;
  int32_t shaderNum;
  int32_t drawSurfNum;  // not read by the collision model
} bspBrushSide_t;
static_assert(sizeof(bspBrushSide_t) == 12);

typedef struct {
  float xyz[3];
  float st[2];
  float lightmap[4][2];
  float normal[3];
  uint8_t color[4][4];  // RGBA per light style
} mapVert_t;
static_assert(sizeof(mapVert_t) == 80);

typedef struct {
  int32_t shaderNum;
  int32_t fogNum;  // -1 none
  int32_t surfaceType;  // MST_*
  int32_t firstVert;
  int32_t numVerts;
  int32_t firstIndex;
  int32_t numIndexes;
  uint8_t lightmapStyles[4];
  uint8_t vertexStyles[4];
  int32_t lightmapNum[4];  // -1 none, -3 lit by vertex colour
  uint8_t unused[40];
  float flareOrigin[3];
  float vectors[3][3];  // flare colour or patch LOD mins; patch LOD maxs; face or flare normal
  int32_t patchWidth;
  int32_t patchHeight;
} dsurface_t;
static_assert(sizeof(dsurface_t) == 148);

typedef struct {
  char shader[64];
  int32_t brushNum;     // -1 marks the global fog
  int32_t visibleSide;  // relative to the brush's first side; -1 none
} mapFog_t;
static_assert(sizeof(mapFog_t) == 72);
