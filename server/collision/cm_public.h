// The collision model's face to the rest of the engine: level loading into clip maps and
// sub-maps, clip handles, point and box queries, visibility, areas and box traces.
#pragma once

#include "shared/q_protocol.h"
#include "shared/q_shared.h"

struct clipMap_t;
struct cInlineModel_t;

#define MAX_SUBMODELS 512       // inline models of one map
#define MAX_SUB_BSP 32          // instanced sub-map slots
#define BOX_MODEL_HANDLE 511    // the temporary box model

// ---- loading and clip handles ----------------------------------------------------------

// Loads "name" (a path "maps/<level>.bsp") as the world map, or with subBSP set a sub-map
// named by "name" without its first character. Drop errors name the file.
void CM_LoadMap(const char* name, int clientload, int* checksum, int subBSP);
// The first clip handle of the sub-map at this path, loading it into the next slot if new.
int CM_LoadSubBSP(const char* name, int clientload);
int CM_FindSubBSP(int modelIndex);  // the slot holding the handle, or -1
char* CM_SubBSPEntityString(int index);
char* CM_EntityString();
int CM_NumInlineModels();
clipHandle_t CM_InlineModel(int index);
clipHandle_t CM_TempBoxModel(const vec3_t mins, const vec3_t maxs);
cInlineModel_t* CM_ClipHandleToModel(clipHandle_t handle, clipMap_t** clipMap = nullptr);
void CM_ModelBounds(clipMap_t* cm, clipHandle_t model, vec3_t mins, vec3_t maxs);
int CM_ModelContents(clipHandle_t model, int subBSPIndex);
int CM_TotalMapContents();
void CM_ClearMap();
qboolean CM_SameMap(const char* server);
int CM_DeleteCachedMap(int bGuaranteedOkToDelete);  // 1 when an image was released
void CM_WritePortalState();  // savegame chunk "PRTS"
void CM_ReadPortalState();
void CM_ClearLevelPatches();
void CM_DrawDebugSurface(void (*drawPoly)(int color, int numPoints, float* points));

// The world map's file image as last read, kept for the renderer's world load (never
// freed by it), the path it came from, and the flag that a world load is using it.
extern void* gpvCachedMapDiskImage;
extern char gsCachedMapDiskImage[MAX_QPATH];
extern int giCachedMapDiskImageLength;  // bytes
extern int gbUsingCachedMapDataRightNow;

// ---- leafs, contents, visibility and areas (the world map) ------------------------------

int CM_PointLeafnum(const vec3_t p);
int CM_LeafCluster(int leafnum);
int CM_LeafArea(int leafnum);
int CM_BoxLeafnums(const vec3_t mins, const vec3_t maxs, int* list, int listsize, int* lastLeaf);
int CM_PointContents(const vec3_t p, clipHandle_t model);
int CM_TransformedPointContents(const vec3_t p, clipHandle_t model, const vec3_t origin,
                                const vec3_t angles);
byte* CM_ClusterPVS(int cluster);
int CM_AreasConnected(int area1, int area2);
void CM_AdjustAreaPortalState(int area1, int area2, int open);
void CM_FloodAreaConnections(clipMap_t* cm);  // the argument is ignored: the world is flooded
int CM_WriteAreaBits(byte* buffer, int area);  // returns the byte count
void CM_SnapPVS(const vec3_t origin, byte* buffer);  // 32 bytes: set bits = not connected
void CM_CleanLeafCache();

// ---- traces ------------------------------------------------------------------------------

// mins and maxs may be null (a point). Handle 0 is the world's tree.
void CM_BoxTrace(trace_t* results, const vec3_t start, const vec3_t end, const vec3_t mins,
                 const vec3_t maxs, clipHandle_t model, int brushmask);
void CM_TransformedBoxTrace(trace_t* results, const vec3_t start, const vec3_t end,
                            const vec3_t mins, const vec3_t maxs, clipHandle_t model,
                            int brushmask, const vec3_t origin, const vec3_t angles);
// 0 when the box lies wholly behind one of the four planes, else 1.
int CM_CullWorldBox(const cplane_t* frustum, const float bounds[2][3]);
