// The collision model's own records and state, shared by its files: clip maps, the box
// hull, sub-map slots, the trace work record and the point-leaf cache.
#pragma once

#include "core/core.h"
#include "server/collision/cm_patch.h"
#include "server/collision/cm_public.h"
#include "shared/bsp_file.h"

struct cmShader_t {
  char shader[MAX_QPATH];
  int surfaceFlags;
  int contentFlags;
};

struct cbrushside_t {
  cplane_t* plane;
  int shaderNum;
};

struct cSplitNode_t {
  cplane_t* plane;
  int children[2];  // a negative child c is the leaf -1-c
};

struct cLeaf_t {
  int cluster;
  int area;
  int firstLeafBrush;
  int numLeafBrushes;
  int firstLeafSurface;
  int numLeafSurfaces;
};

struct cInlineModel_t {
  vec3_t mins, maxs;
  cLeaf_t leaf;  // models other than the world's model 0 list their own brushes and patches
};

struct cbrush_t {
  int shaderNum;
  int contents;
  vec3_t bounds[2];  // mins then maxs
  cbrushside_t* sides;
  uint16_t numsides;
  uint16_t checkcount;
};

struct cPatch_t {
  int checkcount;
  int surfaceFlags;
  int contents;
  patchCollide_s* pc;
};

struct cAreaFlood_t {
  int floodnum;
  int floodvalid;
};

struct clipMap_t {
  char name[MAX_QPATH];  // "maps/<level>.bsp"; empty when cleared

  int numShaders;
  cmShader_t* shaders;
  int numBrushSides;
  cbrushside_t* brushsides;
  int numPlanes;
  cplane_t* planes;
  int numNodes;
  cSplitNode_t* nodes;
  int numLeafs;
  cLeaf_t* leafs;
  int numLeafBrushes;
  int* leafbrushes;
  int numLeafSurfaces;
  int* leafsurfaces;
  int numSubModels;
  cInlineModel_t* cmodels;
  int numBrushes;
  cbrush_t* brushes;

  int numClusters;
  int clusterBytes;
  byte* visibility;
  int vised;  // the file carried visibility rows

  int numEntityChars;
  char* entityString;

  int numAreas;
  cAreaFlood_t* areas;
  int* areaPortals;  // numAreas x numAreas reference counts, row = first area

  int numSurfaces;
  cPatch_t** surfaces;  // null for every surface that is not a patch

  int floodvalid;
  int checkcount;
};

// ---- state ------------------------------------------------------------------------------
extern clipMap_t cmg;
extern clipMap_t SubBSP[MAX_SUB_BSP];
extern int NumSubBSP;
extern int TotalSubModels;
extern int CM_OrOfAllContentsFlagsInMap;

extern cInlineModel_t box_model;
extern cplane_t* box_planes;
extern cbrush_t* box_brush;

extern cvar_t* cm_noAreas;
extern cvar_t* cm_noCurves;
extern cvar_t* cm_playerCurveClip;
extern cvar_t* r_debugSurfaceUpdate;

// The low-memory question asked after every load; tests replace it.
extern bool (*cm_lowPhysicalMemory)();
// The plane-table work that all patches of one level may take; tests lower it.
extern int64_t cm_maxPatchPlaneTests;

// ---- loading ----------------------------------------------------------------------------
// Reads a level image into a clip map; the readers check every count, offset and index.
// Raises drop errors; the caller owns the image.
void CM_LoadLumps(clipMap_t& cm, const byte* image, int length, const char* path);
void CM_InitBoxHull();
// Empties the box hull when the world's arrays it lives in are cleared or freed.
void CM_ResetBoxHull();
// The clip map's area-portal counts as a savegame payload, and back.
int CM_PortalStateSize();
void CM_GetPortalState(void* out);
void CM_SetPortalState(const void* in);  // CM_PortalStateSize() bytes; refloods

// ---- leaf queries -------------------------------------------------------------------------
struct leafList_s {
  int count;
  int maxcount;
  int overflowed;
  int* list;
  vec3_t bounds[2];
  int lastLeaf;
  void (*storeLeafs)(leafList_s* ll, int nodenum);
};
void CM_BoxLeafnums_r(leafList_s* ll, int nodenum);
void CM_StoreLeafs(leafList_s* ll, int nodenum);
int CM_PointLeafnum_r(const clipMap_t& cm, const vec3_t p, int num);
void CM_ResetAreaState(clipMap_t& cm);  // every portal closed, every area unflooded

// Turns v into the frame of axes forward, right and up (AngleVectors of a model's angles);
// the frame's y axis is the opposite of right.
inline void CM_TurnIntoFrame(vec3_t v, const vec3_t forward, const vec3_t right, const vec3_t up) {
  vec3_t temp;
  VectorCopy(v, temp);
  v[0] = DotProduct(temp, forward);
  v[1] = -DotProduct(temp, right);
  v[2] = DotProduct(temp, up);
}

// ---- traces -------------------------------------------------------------------------------
#define SURFACE_CLIP_EPSILON 0.125f

struct traceWork_t {
  vec3_t start;
  vec3_t end;
  vec3_t size[2];      // the box relative to its centre
  vec3_t offsets[8];   // per plane sign bits, the box corner nearest the plane's back
  vec3_t extents;      // size[1] for a box, zero for a point
  vec3_t bounds[2];    // the whole sweep
  int contents;        // the brush mask
  int isPoint;
  trace_t trace;

  float enterFrac;
  float leaveFrac;
  cbrushside_t* leadside;
  cplane_t* clipplane;
  int startout;
  int getout;
};

void CM_TraceToLeaf(traceWork_t* tw, const cLeaf_t* leaf, clipMap_t* cm);
void CM_TestInLeaf(traceWork_t* tw, const cLeaf_t* leaf, clipMap_t* cm);
