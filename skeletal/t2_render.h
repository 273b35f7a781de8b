// The records skeletal drawing queues and walks with: the per-model walk state, the queued
// surface and its ring, gore mark pieces and how a mark looks at a time.
#pragma once

#include "skeletal/t2_bone_cache.h"

struct CRenderableSurface {
  int ident = T2_SURFACE_TYPE;
  CBoneCache* boneCache = nullptr;
  const mdxmSurface_t* surfaceData = nullptr;
  int32_t* alternateSurface = nullptr;  // a gore mark piece drawn instead of the surface
  CRenderableSurface* goreChain = nullptr;  // the next mark on the same surface
  float scale = 1;
  float fade = 1;
  float impactTime = 1;
};

struct CRenderSurface {
  int surfaceNum;
  const std::vector<surfaceInfo_t>* surfaceList;
  qhandle_t customShader;
  int fogNum;
  bool personalModel;
  CBoneCache* boneCache;
  int renderFlags;
  qhandle_t skin;  // 0 none
  const mdxmHeader_t* meshModel;
  int lod;
  CGoreSet* goreSet;
};

#define T2_MAX_RENDER_SURFACES 2048
// The next record of the ring, or null when this frame has taken all of them.
CRenderableSurface* AllocRS(int frameCount);
void RenderSurfaces(CRenderSurface& rs, const t2RenderView_t& view);

// Render flags the skeletal front end reads.
#define T2_RF_PERSONAL 0x2
#define T2_RF_NOSHADOW 0x40
#define T2_RF_CASTSHADOW 0x100
#define T2_RF_LOWEST_LOD 0x100000

// One level of detail's piece of a gore mark, a block of 32-bit words: vertex count V,
// triangle count T, V base-vertex indexes, V positions and V normals (four floats each),
// V coordinate pairs, 3T indexes.
struct t2GorePiece_t {
  int vertexCount;
  int triangleCount;
  const int32_t* baseVertex;
  float (*xyz)[4];
  float (*normal)[4];
  float (*st)[2];
  const int32_t* indexes;
};
t2GorePiece_t T2_GorePiece(int32_t* block);

// The times of a mark that decide how it is drawn.
struct t2GoreTiming_t {
  int growStartTime;
  int growEndTime;
  float growFactor;
  float growOffset;
  int deathTime;
  int fadeOutTime;
  bool fadeColour;
};
// The texture growth, fade and impact of a mark at a time (the record's scale, fade and
// impactTime start at 1).
void T2_GoreMarkLook(const t2GoreTiming_t& mark, int now, CRenderableSurface& look);
