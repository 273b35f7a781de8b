// The MD3 file's surface records, as the model registry leaves them in host order and the
// back end reads them when it draws a mesh.
#pragma once

#include <cstdint>

#include "shared/q_shared.h"

#define MD3_XYZ_SCALE (1.0f / 64)

// One surface: its offsets count from the start of this header.
typedef struct {
  int32_t ident;  // the surface kind once loaded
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
  int32_t ofsEnd;
} md3Surface_t;
static_assert(sizeof(md3Surface_t) == 108);

typedef struct {
  float st[2];
} md3St_t;

typedef struct {
  int16_t xyz[3];   // 1/64 units
  uint16_t normal;  // latitude in the high byte, longitude in the low, 256 steps a turn
} md3XyzNormal_t;
static_assert(sizeof(md3XyzNormal_t) == 8);
