// The skeletal model system's public face: the file loaders the renderer's model registry
// calls, the services it needs of that registry, and the entry points of export slots 71-146.
#pragma once

#include "core/core.h"
#include "shared/tr_public.h"
#include "skeletal/t2_files.h"

// ---- What the skeletal system needs of the renderer's model registry -----------------------
typedef struct {
  qhandle_t (*RegisterModel)(const char* name);  // 0 when the file cannot be loaded
  // The skeletal images a registered model holds; null when it holds none of that kind.
  mdxmHeader_t* (*GetMesh)(qhandle_t handle);
  mdxaHeader_t* (*GetSkeleton)(qhandle_t handle);
  // The model-file cache: the cached image of the name (cached set), or the buffer adopted as
  // the cached copy (cached cleared).
  void* (*CacheImage)(int size, void* buffer, const char* fileName, qboolean* cached, memtag_t tag);
  // Asks the cache to refill a shader-handle slot of its image whenever the image is reused.
  void (*StoreShaderRequest)(const char* fileName, const char* shaderName, int32_t* handleSlot);
  qhandle_t (*FindShader)(const char* name);  // 0 for the default shader
  // A render skin's surface entries: their count, -1 for no skin, and entry i.
  int (*SkinSurfaceCount)(qhandle_t skin);
  void (*SkinSurface)(qhandle_t skin, int i, const char** surfaceName, const char** shaderName);
} t2ModelRegistry_t;

// The renderer hands its registry over at start-up; null leaves every model unloadable.
void T2_SetModelRegistry(const t2ModelRegistry_t* registry);
// And its import table, through which the skeletal system reaches the persistent store, the
// savegame writer and the server's trace and heap; null leaves those out.
void T2_SetRendererImports(const rendererImport_t* imports);

// ---- Keeping instances: across a renderer restart, and in savegames --------------------------
// The registry image "t2infoarray" into the persistent store, at a restart's shutdown.
void SaveTholk2InfoArray();
// At the renderer's start: makes the registry, from the stored image when there is one.
void RestoreTholk2InfoArray();
// The savegame chunk of one instance.
#define T2_CHUNK_ID ((unsigned)'T' << 24 | (unsigned)'H' << 16 | (unsigned)'K' << 8 | (unsigned)'2')
// Checks a "THK2" payload as a savegame load would apply it, before anything is applied;
// null when sound, else what is wrong with it.
const char* T2_CheckTholk2Chunk(const void* data, int length);

// The engine trace the ragdoll collides with the world through (the renderer's import slot
// 52); the renderer hands it over at start-up. Without one every effector trace is clear.
typedef void (*t2WorldTrace_t)(trace_t* results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                               const vec3_t end, int passEntityNum, int contentMask, int eT2Collision, int useLod);
void T2_SetWorldTrace(t2WorldTrace_t trace);

// The server's transform heap that traces and gore marks skin posed models into (the renderer's
// import slot 49); without one they do nothing.
typedef CMiniHeap* (*t2TransformHeap_t)();
void T2_SetTransformHeap(t2TransformHeap_t heap);

// ---- The loaders, called by the registry for the idents "2LGM" and "2LGA" --------------------
// What the registry stores in its model record after a load.
typedef struct {
  bool ok;             // false: the model did not load (a warning said why)
  int modelType;       // 3 skeletal mesh, 4 skeleton (0 when refused before it was known)
  int dataSize;        // bytes to add to the record's data size
  void* image;         // the cached image, host order
  int lodCount;        // a mesh's level-of-detail count minus one: the registry adds one
} t2LoadResult_t;
#define MOD_MDXM 3
#define MOD_MDXA 4

// buffer holds length bytes; inHostOrder says they are a cached, prepared image and is set
// when the cache adopts a fresh buffer (the caller must then not free it).
t2LoadResult_t R_LoadMDXM(void* buffer, int length, const char* fileName, int& inHostOrder);
t2LoadResult_t R_LoadMDXA(void* buffer, int length, const char* fileName, int& inHostOrder);

// ---- Export slots 71-146 ---------------------------------------------------------------------
// Fills the skeletal slots of the renderer's export table.
void T2_FillExports(rendererExport_t* re);

int T2API_GetTime(int ignored);
void T2API_SetTime(int time, int index);

// ---- Drawing skeletal instances ----------------------------------------------------------------
// One queued skeletal draw surface; its first word is the renderer's surface type (7), so the
// record itself goes into the draw list.
struct CRenderableSurface;

// An entity as the skeletal front end reads it.
typedef struct {
  CTholk2Info_v* instance;
  int renderFlags;
  vec3_t origin;
  vec3_t axis[3];  // forward, left, up
  float radius;
  vec3_t modelScale;
  qhandle_t customSkin;
  qhandle_t customShader;
} t2RenderEntity_t;

// What the front end needs of the renderer's view while it adds one entity's surfaces.
typedef struct {
  int frameCount;  // the renderer's frame: records are counted per frame
  bool portalView;
  vec3_t viewOrigin;
  vec3_t viewForward;
  int fogNum;  // the fog the entity's sphere is drawn in
  qhandle_t shadowShader;            // -1 while the renderer has none
  qhandle_t projectionShadowShader;  // likewise
  // The sphere test in the entity's frame: 0 inside, 1 clipped, 2 outside.
  int (*CullLocalPointAndRadius)(const vec3_t point, float radius);
  float (*ProjectRadius)(float radius, const vec3_t location);
  void (*SetupEntityLighting)();
  float (*ShaderSort)(qhandle_t shader);
  void (*AddDrawSurf)(CRenderableSurface* surface, qhandle_t shader, int fogNum);
} t2RenderView_t;

// Queues the draw surfaces of an entity's skeletal models (and their shadows).
void T2_AddTholkSurfaces(const t2RenderEntity_t& entity, const t2RenderView_t& view);

// The back end's open batch, as skinning writes it.
typedef struct {
  uint32_t* indexes;
  int* numIndexes;
  float (*xyz)[4];
  float (*normal)[4];
  float* texCoords;     // the first vertex's base coordinate pair
  int texCoordStride;   // floats from one vertex's pair to the next
  byte (*colors)[4];
  int* colorsPreset;    // set when the surface wrote the colours itself; may be null
  int* numVertexes;
  // Ends the batch and starts another when the counts would not fit in it.
  void (*CheckOverflow)(int vertexes, int indexes);
} t2Batch_t;

// Skins one queued surface (or draws one gore mark piece) into the batch.
void T2_SurfaceTholk(CRenderableSurface* surface, const t2Batch_t& batch);
