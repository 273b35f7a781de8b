// The world's in-memory records (tree, surfaces, curved-patch grids), the level loader's
// units, the world walk and entity lighting, and the view geometry and culling they share.
#pragma once

#include <cstddef>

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

// ---- world surface records ----------------------------------------------------------------

// Float slots of one face point: position, texture coordinates, four lightmap pairs, four
// RGBA colours packed as bytes, one spare.
#define VERTEXSIZE 18
#define FACE_POINT_COLORS 13  // the slot of the first colour

// A planar face: this header, then numPoints points of VERTEXSIZE floats, then the indexes at
// indexOffset bytes from the start of the record.
typedef struct srfSurfaceFace_s {
  surfaceType_t surfaceType;  // SF_FACE
  cplane_t plane;
  int dlightMask;
  int numPoints;
  int numIndexes;
  int indexOffset;
} srfSurfaceFace_t;
static_assert(sizeof(srfSurfaceFace_t) == 40);

inline float* FacePoints(srfSurfaceFace_t* face) { return reinterpret_cast<float*>(face + 1); }
inline int* FaceIndexes(srfSurfaceFace_t* face) {
  return reinterpret_cast<int*>(reinterpret_cast<byte*>(face) + face->indexOffset);
}
// The points as rows of VERTEXSIZE floats.
typedef float facePoint_t[VERTEXSIZE];
inline facePoint_t* FacePointRows(const srfSurfaceFace_t* face) {
  return reinterpret_cast<facePoint_t*>(FacePoints(const_cast<srfSurfaceFace_t*>(face)));
}

// A triangle soup.
typedef struct {
  surfaceType_t surfaceType;  // SF_TRIANGLES
  int dlightMask;
  vec3_t bounds[2];
  int numIndexes;
  int* indexes;
  int numVerts;
  drawVert_t* verts;
} srfTriangles_t;

typedef struct srfFlare_s {
  surfaceType_t surfaceType;  // SF_FLARE
  vec3_t origin;
  vec3_t normal;
  vec3_t color;
} srfFlare_t;
static_assert(sizeof(srfFlare_t) == 40);

typedef struct {
  surfaceType_t surfaceType;  // SF_DISPLAY_LIST
  int listNum;                // a GL display list
} srfDisplayListSurface_t;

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

// ---- the world's records (tr_bsp*.cpp) ------------------------------------------------------

// An inner node (contents -1) or a leaf (contents 0): one record for both.
typedef struct mnode_s {
  int contents;
  int visStamp;  // equals tr.visCount while in the visible set
  vec3_t mins, maxs;
  struct mnode_s* parent;
  // inner nodes
  cplane_t* plane;
  struct mnode_s* children[2];
  // leafs
  int cluster;
  int area;
  struct msurface_s** firstLeafSurface;
  int numLeafSurfaces;
} mnode_t;

typedef struct msurface_s {
  int viewStamp;  // equals tr.viewCount once visited in this view
  shader_t* shader;
  int fogNumber;  // into the world's fogs, 0 none
  surfaceType_t* record;  // the surface record, which begins with its type
} msurface_t;

typedef struct bmodel_s {
  vec3_t bounds[2];
  msurface_t* firstSurface;
  int numSurfaces;
} bmodel_t;


// Lightmaps are square pictures of this side.
#define LIGHTMAP_SIZE 128
#define LIGHTGRID_RECORD_BYTES 30

// ---- the level loader's units -----------------------------------------------------------

// Reads a whole level image into target (instance 0 the main world). Every count, offset and
// index is checked against the image: a bad one is a drop error naming the file.
void R_LoadWorldImage(const byte* image, int length, const char* name, world_t* target, int instance);
// The lighting colour shift, on RGBA (alpha copied) or on RGB in place.
void R_ColorShiftLightingBytes(const byte in[4], byte out[4]);
void R_ColorShiftLightingBytes(byte inout[3]);
// The worldspawn's settings: cull distance, ranged fog and light-grid cell size.
void R_LoadEntities(const char* text, int length, world_t* w);

// ---- the world walk (tr_world.cpp) --------------------------------------------------------

mnode_t* R_PointInLeaf(const vec3_t p);
void R_MarkLeaves();
void R_RecursiveWorldNode(mnode_t* node, int planeBits, int dlightBits);
int R_DlightSurface(msurface_t* surf, int dlightBits);
void R_DlightBmodel(bmodel_t* bmodel, int noLight);
qboolean R_inPVS(const vec3_t p1, const vec3_t p2);
void RE_GetBModelVerts(int bmodelIndex, vec3_t* verts, vec3_t normal);
float GetQuadArea(const vec3_t v1, const vec3_t v2, const vec3_t v3, const vec3_t v4);

// ---- entity lighting (tr_light.cpp) ---------------------------------------------------------

void R_SetupEntityLightingGrid(trRefEntity_t* ent);
int R_LightForPoint(const vec3_t point, vec3_t ambientLight, vec3_t directedLight, vec3_t lightDir);

// ---- view geometry and culling (tr_view.cpp) ---------------------------------------------

#define CULL_INSIDE 0    // wholly inside the frustum
#define CULL_CROSSING 1  // crossing at least one plane
#define CULL_OUTSIDE 2   // wholly outside one plane

// The current model entity's own transform, before the view's.
extern float preTransEntMatrix[16];

// out = a x b, 16-float matrices in GL's layout.
void myGlMultMatrix(const float* a, const float* b, float* out);
// These work on tr.viewParms, whose orient holds the eye and its axes.
void R_RotateForViewer();
void R_SetupProjection();
void R_SetupFrustum();
// A box in the current orientation's frame against the view's five planes.
int R_CullLocalBox(const vec3_t bounds[2]);
int R_CullPointAndRadius(const vec3_t point, float radius);
int R_CullLocalPointAndRadius(const vec3_t point, float radius);
void R_LocalNormalToWorld(const vec3_t local, vec3_t world);
void R_LocalPointToWorld(const vec3_t local, vec3_t world);
void R_WorldToLocal(const vec3_t world, vec3_t local);
void R_WorldNormalToEntity(const vec3_t world, vec3_t entity);
void R_TransformModelToClip(const vec3_t src, const float* modelMatrix, const float* projectionMatrix,
                            vec4_t eye, vec4_t dst);
void R_TransformClipToWindow(const vec4_t clip, const viewParms_t* view, vec4_t normalized, vec4_t window);
// The inverse of a rigid transform held row by row, four floats a row with the translation
// last (not the GL layout above). dst[12] to dst[15] are not written; dst must not be src.
void R_InvertMatrix(const float* src, float* dst);

// ---- portal and mirror views (tr_portal.cpp) -------------------------------------------------

// The plane of a surface in its entity's frame: a face's stored plane, the plane through the
// first points of the other kinds, or (1, 0, 0) at 0.
void R_PlaneForSurface(surfaceType_t* surfType, cplane_t* plane);
// The frames a portal-surface entity near the surface's plane gives: the surface's and the
// camera's; false when there is none.
bool R_GetPortalOrientations(const drawSurf_t* drawSurf, int entityNum, orientation_t* surface,
                             orientation_t* camera, vec3_t pvsOrigin, int* isMirror);
// A point or direction carried from the surface frame to the camera frame.
void R_MirrorPoint(const vec3_t in, const orientation_t* surface, const orientation_t* camera, vec3_t out);
void R_MirrorVector(const vec3_t in, const orientation_t* surface, const orientation_t* camera, vec3_t out);
