// The MD3 file's records (little-endian on disk), as the model registry leaves them in host
// order and the back end reads them when it draws a mesh.
#pragma once

#include <cstdint>

#include "shared/q_shared.h"

#define MD3_XYZ_SCALE (1.0f / 64)

#define MD3_IDENT (('3' << 24) + ('P' << 16) + ('D' << 8) + 'I')
#define MD3_VERSION 15
#define MD3_MAX_LODS 3
// Per surface; one batch of the tessellator must hold a whole surface.
#define MD3_MAX_VERTS 999
#define MD3_MAX_TRIANGLES 1999

typedef struct {
  vec3_t bounds[2];
  vec3_t localOrigin;
  float radius;
  char name[16];
} md3Frame_t;
static_assert(sizeof(md3Frame_t) == 56);

typedef struct {
  char name[MAX_QPATH];
  vec3_t origin;
  vec3_t axis[3];
} md3Tag_t;
static_assert(sizeof(md3Tag_t) == 112);

// One surface: its offsets count from the start of this header.
typedef struct {
  int32_t ident;  // the surface kind SF_MD3 once loaded
  char name[MAX_QPATH];
  int32_t flags;
  int32_t numFrames;
  int32_t numShaders;
  int32_t numVerts;
  int32_t numTriangles;
  int32_t ofsTriangles;
  int32_t ofsShaders;
  int32_t ofsSt;
  int32_t ofsXyzNormals;  // numFrames x numVerts, frame by frame
  int32_t ofsEnd;  // the next surface, from this one's start
} md3Surface_t;
static_assert(sizeof(md3Surface_t) == 108);

typedef struct {
  char name[MAX_QPATH];
  int32_t shaderIndex;  // the registered shader's index, 0 for the default shader
} md3Shader_t;
static_assert(sizeof(md3Shader_t) == 68);

typedef struct {
  int32_t indexes[3];
} md3Triangle_t;

typedef struct {
  float st[2];
} md3St_t;

typedef struct {
  int16_t xyz[3];   // 1/64 units
  uint16_t normal;  // latitude in the high byte, longitude in the low, 256 steps a turn
} md3XyzNormal_t;
static_assert(sizeof(md3XyzNormal_t) == 8);

typedef struct md3Header_s {
  int32_t ident;
  int32_t version;
  char name[MAX_QPATH];
  int32_t flags;
  int32_t numFrames;
  int32_t numTags;
  int32_t numSurfaces;
  int32_t numSkins;
  int32_t ofsFrames;
  int32_t ofsTags;
  int32_t ofsSurfaces;
  int32_t ofsEnd;  // the file's size
} md3Header_t;
static_assert(sizeof(md3Header_t) == 108);
