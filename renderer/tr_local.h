// The renderer's internal header: its records, globals, variables and the functions its
// files share. Other subsystems see only renderer/renderer.h and shared/tr_public.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core.h"
#include "platform/glimp.h"
#include "renderer/renderer.h"
#include "renderer/tr_cvars.h"
#include "renderer/tr_gl.h"
#include "shared/bsp_file.h"
#include "shared/tr_public.h"

// ---- the window layer, as the renderer reaches it -------------------------------------------

// The window and context operations. The renderer calls the platform only through these, so a
// test can run the renderer's start and shutdown with a fake window over a fake GL.
typedef struct {
  void (*Init)();  // opens the window, fills glConfig and puts the real GL under qgl
  void (*EndFrame)();
  void (*Shutdown)();
  void (*LogComment)(const char* comment);
  void (*SetGamma)(const unsigned char red[256], const unsigned char green[256],
                   const unsigned char blue[256]);
  void (*Minimize)();
} glimpOps_t;
extern glimpOps_t glimp;
// Puts the platform's own window operations back.
void R_UsePlatformWindow();

// ---- the import table --------------------------------------------------------------------

extern rendererImport_t ri;

// ---- records the later renderer parts fill in -------------------------------------------------

#define MAX_DRAWSURFS 0x10000
#define MAX_DLIGHTS 32
#define MAX_REFENTITIES 2047
#define REFENTITYNUM_WORLD 2047
#define MAX_POLYS 2048
#define MAX_POLYVERTS 8192
#define MAX_LIGHT_STYLES 64
#define MAX_RENDER_COMMANDS 0x40000
#define MAX_POST_RENDERS 128
#define FUNCTABLE_SIZE 1024
#define FOG_TABLE_SIZE 256
#define MAX_SHADER_STAGES 8
#define MAX_SHADERS 8192
#define MAX_LIGHTMAPS 256
#define SS_BANNER 6.0f
#define SHADER_MAX_VERTEXES 1000
#define SHADER_MAX_INDEXES (6 * SHADER_MAX_VERTEXES)

// Sort-key layout: alpha-fade entity, shader, entity, fog, dynamic-light flag.
#define QSORT_SHADERNUM_SHIFT 18
#define QSORT_ENTITYNUM_SHIFT 7
#define QSORT_FOGNUM_SHIFT 2

// The surface parameter of shaders drawn only in a view with VIEWFLAG_FORCE_SIGHT.
#define SURF_FORCESIGHT 0x2000000

// One texture. Owned by the image map, which finds it by name.
typedef struct image_s {
  char name[MAX_QPATH];  // the mapping name, not the name it was asked for by
  int lastBoundFrame;    // tr.frameCount when GL_Bind last bound it
  uint16_t width, height;  // level 0 as uploaded, after the reductions
  GLuint glTexture;
  int glInternalFormat;
  int glWrapClampMode;  // both axes
  bool mipmap;
  bool allowPicmip;
  short mediaLevel;  // the media level that last created or looked it up
} image_t;

#define MAX_SHADER_DEFORMS 3
#define TR_MAX_TEXMODS 4
#define NUM_TEXTURE_BUNDLES 2
#define MAX_IMAGE_ANIMATIONS 32
#define MAX_LIGHTMAP_STYLES 4

// Wave functions.
typedef enum { GF_NONE, GF_SIN, GF_SQUARE, GF_TRIANGLE, GF_SAWTOOTH, GF_INVERSE_SAWTOOTH, GF_NOISE, GF_RAND } genFunc_t;

typedef enum {
  CGEN_BAD, CGEN_IDENTITY_LIGHTING, CGEN_IDENTITY, CGEN_SKIP, CGEN_ENTITY, CGEN_ONE_MINUS_ENTITY,
  CGEN_EXACT_VERTEX, CGEN_VERTEX, CGEN_ONE_MINUS_VERTEX, CGEN_WAVEFORM, CGEN_LIGHTING_DIFFUSE,
  CGEN_LIGHTING_DIFFUSE_ENTITY, CGEN_FOG, CGEN_CONST, CGEN_LIGHTMAPSTYLE,
} colorGen_t;

typedef enum {
  AGEN_IDENTITY, AGEN_SKIP, AGEN_ENTITY, AGEN_ONE_MINUS_ENTITY, AGEN_VERTEX, AGEN_ONE_MINUS_VERTEX,
  AGEN_LIGHTING_SPECULAR, AGEN_WAVEFORM, AGEN_PORTAL, AGEN_BLEND, AGEN_CONST, AGEN_DOT,
  AGEN_ONE_MINUS_DOT,
} alphaGen_t;

typedef enum {
  TCGEN_BAD, TCGEN_IDENTITY, TCGEN_LIGHTMAP, TCGEN_LIGHTMAP1, TCGEN_LIGHTMAP2, TCGEN_LIGHTMAP3,
  TCGEN_TEXTURE, TCGEN_ENVIRONMENT_MAPPED, TCGEN_FOG, TCGEN_VECTOR,
} texCoordGen_t;

typedef enum {
  TMOD_NONE, TMOD_TRANSFORM, TMOD_TURBULENT, TMOD_SCROLL, TMOD_SCALE, TMOD_STRETCH, TMOD_ROTATE,
  TMOD_ENTITY_TRANSLATE,
} texMod_t;

typedef enum {
  DEFORM_NONE, DEFORM_WAVE, DEFORM_NORMALS, DEFORM_BULGE, DEFORM_MOVE, DEFORM_PROJECTION_SHADOW,
  DEFORM_AUTOSPRITE, DEFORM_AUTOSPRITE2, DEFORM_TEXT0, DEFORM_TEXT7 = DEFORM_TEXT0 + 7,
} deform_t;

typedef struct {
  int func;  // genFunc_t
  float base, amplitude, phase, frequency;
} waveForm_t;

typedef struct {
  int type;  // texMod_t
  waveForm_t wave;
  float matrix[2][2];
  float translate[2];  // scroll speeds, scale factors, or the rotation speed in [0]
} texModInfo_t;

typedef struct {
  int deformation;  // deform_t
  vec3_t moveVector;
  waveForm_t deformationWave;
  float deformationSpread;
  float bulgeWidth, bulgeHeight, bulgeSpeed;
} deformStage_t;

typedef struct {
  image_t* image[MAX_IMAGE_ANIMATIONS];  // one image, or the frames of an animated map
  int tcGen;                             // texCoordGen_t
  vec3_t* tcGenVectors;                  // two vectors for tcGen vector
  texModInfo_t* texMods;
  short numTexMods;
  short numImageAnimations;
  float imageAnimationSpeed;
  bool isLightmap, oneShotAnimMap, isVideoMap;
  int videoMapHandle;
} textureBundle_t;

typedef struct surfaceSprite_s surfaceSprite_t;

typedef struct {
  bool active;
  bool isDetail;
  byte order;
  byte lightStyle;
  textureBundle_t bundle[NUM_TEXTURE_BUNDLES];
  waveForm_t rgbWave;
  int rgbGen;  // colorGen_t
  waveForm_t alphaWave;
  int alphaGen;  // alphaGen_t
  byte constColor[4];
  uint32_t stateBits;
  int fogAdjust;
  int glFogColorOverride;
  surfaceSprite_t* surfaceSprite;
  bool glow;
} shaderStage_t;

typedef struct {
  float cloudHeight;
  image_t* outerbox[6];
} skyParms_t;

typedef struct {
  vec3_t color;
  float depthForOpaque;
} fogParms_t;

typedef struct shader_s {
  char name[MAX_QPATH];
  int lightmapIndex[MAX_LIGHTMAP_STYLES];
  byte styles[MAX_LIGHTMAP_STYLES];
  int index;
  int sortedIndex;
  float sort;
  int surfaceFlags;
  int contentFlags;
  bool defaulted;
  bool fromScript;
  bool entityMergable;
  skyParms_t* sky;
  fogParms_t* fogParms;
  float portalRange;
  int multitextureMode;
  int cullMode;
  bool polygonOffset, noMipMaps, noPicMip, noTC;
  int fogPass;
  deformStage_t* deforms[MAX_SHADER_DEFORMS];
  short numDeforms;
  int numStages;
  shaderStage_t* stages[MAX_SHADER_STAGES];
  bool hasGlow;
  struct shader_s* next;
} shader_t;

typedef struct {
  vec3_t origin;
  vec3_t axis[3];
  vec3_t viewOrigin;
  float modelMatrix[16];
} orientationr_t;

typedef struct {
  vec3_t origin;
  vec3_t color;
  float radius;
  vec3_t localOrigin;  // the origin in the current orientation's frame
} dlight_t;

// A scene entity as the renderer keeps it; the lighting is filled when its surfaces are added.
typedef struct {
  refEntity_t entity;
  int spare;
  int touchesDlights;  // a brush model that a dynamic light reaches
  int lightingComputed;
  vec3_t lightDirection;  // toward the light, in the entity's own axes
  vec3_t ambientLight;    // 0 to 255
  int ambientLightPacked;  // the ambient light as four bytes, alpha 255
  vec3_t directedLight;
  int dlightMask;
} trRefEntity_t;

typedef enum {
  SF_BAD,
  SF_SKIP,
  SF_FACE,
  SF_GRID,
  SF_TRIANGLES,
  SF_POLY,
  SF_MD3,
  SF_MDX,
  SF_FLARE,
  SF_ENTITY,
  SF_DISPLAY_LIST,
  SF_NUM_SURFACE_TYPES,
} surfaceType_t;

// A scene polygon: its vertices live in the frame's polygon vertex array.
typedef struct srfPoly_s {
  surfaceType_t surfaceType;  // SF_POLY
  qhandle_t shaderHandle;
  int fogIndex;  // world fog, 0 none
  int numVerts;
  polyVert_t* verts;
} srfPoly_t;

typedef struct {
  uint32_t sort;
  surfaceType_t* surface;
} drawSurf_t;

// The view of the scene being rendered.
typedef struct {
  int x, y, width, height;
  float fovX, fovY;
  vec3_t viewOrigin;
  vec3_t viewAxis[3];
  int time;
  int frameTime;  // milliseconds since the last scene that was not a sky-box portal
  int viewFlags;
  byte areaMask[MAX_MAP_AREA_BYTES];
  int areaMaskChanged;
  float floatTime;  // time in seconds
  int numEntities;
  trRefEntity_t* entities;
  int numDlights;
  dlight_t* dlights;
  int numPolys;
  srfPoly_t* polys;
  int numDrawSurfs;  // of the whole frame so far
  drawSurf_t* drawSurfs;
  int gogglesActive;
  int viewFogIndex;  // the world fog holding the eye
} trRefdef_t;

typedef struct {
  orientationr_t orient;  // the viewer's, or an entity's while its surfaces are added
  orientationr_t world;   // the viewer's
  vec3_t pvsOrigin;       // whose cluster selects the visible set
  int isPortal;
  int isMirror;
  int frameSceneNum;
  int frameCount;
  cplane_t portalPlane;
  int viewportX, viewportY, viewportWidth, viewportHeight;  // from the bottom left
  float fovX, fovY;
  float projectionMatrix[16];
  cplane_t frustum[5];  // left, right, bottom, top, far
  vec3_t visBounds[2];  // of the world leaves found visible
  float zFar;
} viewParms_t;

// A registered model. Its kind decides how an entity's surfaces are added.
enum { MOD_BAD, MOD_BRUSH, MOD_MESH };
#define MOD_MDXM 3  // as the skeletal loaders name them
#define MOD_MDXA 4
struct bmodel_s;
struct md3Header_s;   // tr_model.h
struct mdxmHeader_s;  // skeletal/t2_files.h
struct mdxaHeader_s;
typedef struct model_s {
  char name[MAX_QPATH];
  int modelType;  // MOD_*
  int modelIndex;  // its handle
  int dataSize;    // bytes of model data; for an MD3 the sum of its level files
  struct bmodel_s* brushModel;
  struct md3Header_s* md3Lods[3];  // MD3 file images, finest first
  struct mdxmHeader_s* skeletalMesh;
  struct mdxaHeader_s* skeletalAnim;
  byte lodCount;
  byte isInstanceSubmodel;
} model_t;

// A fog volume of a world. Slot 0 of a world's fogs stands for no fog.
typedef struct {
  int brushNumber;  // -1 the global fog
  vec3_t bounds[2];
  uint32_t packedColor;  // the colour as four bytes, alpha 255
  float texCoordScale;
  vec3_t color;
  float opaqueDistance;
  int hasVisibleSide;  // a visible side bounds the fog
  float visiblePlane[4];  // its plane, facing into the fog: normal and distance
} worldFog_t;

struct mnode_s;
struct msurface_s;
struct bmodel_s;

// A loaded world: the main level or a bsp instance beside it.
typedef struct {
  char name[MAX_QPATH];
  char baseName[MAX_QPATH];

  int numShaders;
  bspShader_t* shaders;  // the file's shader records, flags in host order

  struct bmodel_s* bmodels;
  int numBModels;

  int numPlanes;
  cplane_t* planes;

  int numNodes;  // inner nodes and leafs
  int numInnerNodes;
  struct mnode_s* nodes;  // the inner nodes, then the leafs

  int numSurfaces;
  struct msurface_s* surfaces;

  int numLeafSurfaces;
  struct msurface_s** leafSurfaces;

  int numFogs;  // slot 0 and the file's fogs; the array has a spare slot after them
  worldFog_t* fogs;
  int globalFogIndex;  // -1 none

  int firstLightmap;

  vec3_t gridOrigin;
  vec3_t gridCellSize;
  vec3_t gridInverseCellSize;
  int gridCounts[3];
  byte* gridPoints;  // 30-byte records; null when the level is lit without the grid
  int numGridPoints;
  unsigned short* gridIndex;
  int numGridCells;

  int numClusters;
  int clusterBytes;
  const byte* vis;  // null without visibility rows
  byte* allVisible;
} world_t;

// ---- the renderer's global state -------------------------------------------------------------

typedef struct {
  int registered;

  int visCount;
  int frameCount;
  int sceneCount;
  int viewCount;
  int frameSceneNum;

  int worldLoaded;
  world_t* world;

  image_t* defaultImage;
  image_t* whiteImage;
  image_t* scratchImage[16];  // cinematic frames, by cinematic handle
  image_t* lightmapImages[MAX_LIGHTMAPS];
  int lightmapCount;
  vec3_t sunDir;
  image_t* dlightImage;
  image_t* screenImage;
  image_t* identityLightImage;
  image_t* fogImage;

  GLuint glowVertexProgram;
  GLuint glowFragmentProgram;
  GLuint glowRectTexture;
  GLuint sceneRectTexture;
  GLuint blurRectTexture;

  shader_t* defaultShader;
  shader_t* shadowShader;
  shader_t* distortionShader;
  shader_t* projectionShadowShader;
  shader_t* sunShader;
  shader_t* shaders[MAX_SHADERS];  // by handle
  shader_t* sortedShaders[MAX_SHADERS];
  int shaderOverflowCount;  // registrations refused for a full registry
  char worldPath[MAX_QPATH];  // the loaded level's name without extension, empty without one
  const byte* sharedVisRows;  // visibility rows handed over by the collision model

  struct model_s* models[1024];  // by handle
  int numModels;
  int numShaders;
  struct skin_s* skins[512];  // by handle
  int numSkins;
  int bspInstanceCount;  // bsp instances loaded this level, 0 to 32

  trRefEntity_t worldEntity;
  trRefEntity_t* currentEntity;
  int currentEntityNum;
  int shiftedEntityNum;  // of the sort key, with the alpha-fade bit
  model_t* currentModel;
  viewParms_t viewParms;

  float identityLight;
  int identityLightByte;
  int overbrightShift;

  orientationr_t orient;
  trRefdef_t refdef;
  int viewCluster;

  // front-end counters printed by r_speeds
  int c_sphere_cull_patch_in, c_sphere_cull_patch_clip, c_sphere_cull_patch_out;
  int c_box_cull_patch_in, c_box_cull_patch_clip, c_box_cull_patch_out;
  int c_sphere_cull_md3_in, c_sphere_cull_md3_clip, c_sphere_cull_md3_out;
  int c_box_cull_md3_in, c_box_cull_md3_clip, c_box_cull_md3_out;
  int c_leafs;
  int c_dlightSurfaces, c_dlightSurfacesCulled;
  int frontEndMsec;

  float sinTable[FUNCTABLE_SIZE];
  float squareTable[FUNCTABLE_SIZE];
  float triangleTable[FUNCTABLE_SIZE];
  float sawToothTable[FUNCTABLE_SIZE];
  float inverseSawToothTable[FUNCTABLE_SIZE];

  float fogTable[FOG_TABLE_SIZE];

  float rangedFogValue;
  float farClipDistance;
} trGlobals_t;
extern trGlobals_t tr;

extern uint32_t styleColors[MAX_LIGHT_STYLES];
extern float g_oldRangedFog;
extern bool g_bTextureRectangleHack;
extern float tr_distortionAlpha;
extern float tr_distortionStretch;
extern qboolean tr_distortionPrePost;
extern qboolean tr_distortionNegate;

// ---- render commands ----------------------------------------------------------------------

typedef enum {
  RC_END_OF_LIST,
  RC_SET_COLOR,
  RC_STRETCH_PIC,
  RC_SCISSOR,
  RC_ROTATE_PIC,
  RC_ROTATE_PIC2,
  RC_DRAW_SURFS,
  RC_DRAW_BUFFER,
  RC_SWAP_BUFFERS,
  RC_WORLD_EFFECTS,
} renderCommandId_t;

// Records hold pointers, so each starts on a pointer boundary.
#define RC_ALIGN 8
#define RC_ROUND(bytes) (((bytes) + RC_ALIGN - 1) & ~(RC_ALIGN - 1))

typedef struct {
  int commandId;
  float color[4];
} setColorCommand_t;

typedef struct {
  int commandId;
  shader_t* shader;
  float x, y, w, h;
  float s1, t1, s2, t2;
} stretchPicCommand_t;

typedef struct {
  int commandId;
  shader_t* shader;
  float x, y, w, h;
  float s1, t1, s2, t2;
  float a;
} rotatePicCommand_t;

typedef struct {
  int commandId;
  float x, y, w, h;
} scissorCommand_t;

typedef struct {
  int commandId;
  trRefdef_t refdef;
  viewParms_t viewParms;
  drawSurf_t* drawSurfs;
  int numDrawSurfs;
} drawSurfsCommand_t;

typedef struct {
  int commandId;
  int buffer;
} drawBufferCommand_t;

typedef struct {
  int commandId;
} swapBuffersCommand_t;

typedef struct {
  int commandId;
} worldEffectsCommand_t;

typedef struct {
  alignas(RC_ALIGN) byte cmds[MAX_RENDER_COMMANDS];
  int used;
} renderCommandList_t;

typedef struct {
  drawSurf_t drawSurfs[MAX_DRAWSURFS];
  dlight_t dlights[MAX_DLIGHTS];
  trRefEntity_t entities[MAX_REFENTITIES];
  srfPoly_t polys[MAX_POLYS];
  polyVert_t polyVerts[MAX_POLYVERTS];
  renderCommandList_t commands;
} backEndData_t;
extern backEndData_t* backEndData;

typedef struct {
  int c_surfaces, c_shaders, c_vertexes, c_indexes, c_totalIndexes;
  float c_overDraw;
  int c_dlightVertexes, c_dlightIndexes;
  int c_flareAdds, c_flareTests, c_flareRenders;
  int msec;
} backEndCounters_t;

typedef struct {
  trRefdef_t refdef;
  viewParms_t viewParms;
  orientationr_t orient;
  backEndCounters_t pc;
  int isHyperspace;
  trRefEntity_t* currentEntity;
  int skyRenderedThisView;
  int projection2D;
  byte color2D[4];
  trRefEntity_t entity2D;
} backEndState_t;
extern backEndState_t backEnd;

// The back end's one batch.
typedef struct {
  uint32_t indexes[SHADER_MAX_INDEXES];
  float xyz[SHADER_MAX_VERTEXES][4];
  float normal[SHADER_MAX_VERTEXES][4];
  // slot 0 the base coordinates, slots 1-4 the lightmap coordinates of the four light styles
  float texCoords[SHADER_MAX_VERTEXES][1 + MAX_LIGHTMAP_STYLES][2];
  byte vertexColors[SHADER_MAX_VERTEXES][4];
  // what the stage being drawn computes: its colours and its two bundles' coordinates
  byte stageColors[SHADER_MAX_VERTEXES][4];
  float stageTexCoords[NUM_TEXTURE_BUNDLES][SHADER_MAX_VERTEXES][2];
  uint32_t vertexLightMasks[SHADER_MAX_VERTEXES];  // bit n: dynamic light n reaches the vertex
  byte blendAlphas[SHADER_MAX_VERTEXES][4];  // one alpha per stage order; no surface writes them
  shader_t* shader;
  int fogNum;
  int lightMask;  // the dynamic lights of every surface in the batch
  int numIndexes;
  int numVertexes;
  int passCount;  // the shader's stage count
  void (*stageIterator)();
  shaderStage_t** stages;
  int spriteWindSet;  // the surface sprites have set their wind for this batch
  bool colorsPreset;  // a surface wrote stageColors itself; the iterator leaves them
} shaderCommands_t;
extern shaderCommands_t tess;

// ---- the packed GL state word -------------------------------------------------------------

#define GLS_SRCBLEND_ZERO 0x00000001
#define GLS_SRCBLEND_ONE 0x00000002
#define GLS_SRCBLEND_DST_COLOR 0x00000003
#define GLS_SRCBLEND_ONE_MINUS_DST_COLOR 0x00000004
#define GLS_SRCBLEND_SRC_ALPHA 0x00000005
#define GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA 0x00000006
#define GLS_SRCBLEND_DST_ALPHA 0x00000007
#define GLS_SRCBLEND_ONE_MINUS_DST_ALPHA 0x00000008
#define GLS_SRCBLEND_ALPHA_SATURATE 0x00000009
#define GLS_SRCBLEND_BITS 0x0000000f

#define GLS_DSTBLEND_ZERO 0x00000010
#define GLS_DSTBLEND_ONE 0x00000020
#define GLS_DSTBLEND_SRC_COLOR 0x00000030
#define GLS_DSTBLEND_ONE_MINUS_SRC_COLOR 0x00000040
#define GLS_DSTBLEND_SRC_ALPHA 0x00000050
#define GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA 0x00000060
#define GLS_DSTBLEND_DST_ALPHA 0x00000070
#define GLS_DSTBLEND_ONE_MINUS_DST_ALPHA 0x00000080
#define GLS_DSTBLEND_BITS 0x000000f0

#define GLS_DEPTHMASK_TRUE 0x00000100
#define GLS_POLYMODE_LINE 0x00001000
#define GLS_DEPTHTEST_DISABLE 0x00010000
#define GLS_DEPTHFUNC_EQUAL 0x00020000

#define GLS_ATEST_GT_0 0x10000000
#define GLS_ATEST_LT_80 0x20000000
#define GLS_ATEST_GE_80 0x40000000
#define GLS_ATEST_GE_C0 0x80000000
#define GLS_ATEST_BITS 0xf0000000

#define GLS_DEFAULT GLS_DEPTHMASK_TRUE
#define GLS_2D (GLS_DEPTHTEST_DISABLE | GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA)

// ---- functions shared between the renderer's files ----------------------------------------

// tr_init.cpp
void R_Init();
void RE_BeginRegistration(glconfig_t* config);
void RE_EndRegistration();
void RE_Shutdown(qboolean destroyWindow, qboolean restarting);
void R_ClearStuffToStopTholk2CrashingThings();
void RE_SVModelInit();
void RE_GetLightStyle(int style, byte* color);
void RE_SetLightStyle(int style, int color);
void RE_SetRangedFog(float range);
float* get_tr_distortionAlpha();
float* get_tr_distortionStretch();
qboolean* get_tr_distortionPrePost();
qboolean* get_tr_distortionNegate();
void R_PrintLongString(const char* text);
void GL_CheckErrors();
void GL_SetDefaultState();
void R_Splash();
void R_BuildWaveTables();

// tr_modes.cpp
void R_ModeList_f();

// tr_info.cpp
void GfxInfo_f();
void R_AtiHackToggle_f();
void R_FogDistance_f();
void R_FogColor_f();

// tr_cvars.cpp
void R_Register();
void R_RemoveCommands();

// backend/tb_cmds.cpp
void* R_GetCommandBuffer(int bytes);
void R_InitCommandBuffers();
void R_IssueRenderCommands(qboolean runPerformanceCounters);
void R_IssuePendingRenderCommands();
void R_PerformanceCounters();
void R_AddDrawSurfCmd(drawSurf_t* drawSurfs, int numDrawSurfs);
void RE_SetColor(const float* rgba);
void RE_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   qhandle_t hShader);
void RE_RotatePic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                  float a, qhandle_t hShader);
void RE_RotatePic2(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                   float a, qhandle_t hShader);
void RE_Scissor(float x, float y, float w, float h);
void RE_RenderWorldEffects();
void RE_LAGoggles();
void RE_BeginFrame(stereoFrame_t stereoFrame);
void RE_EndFrame(int* frontEndMsec, int* backEndMsec);

// backend/tb_backend.cpp
void RB_ExecuteRenderCommands(const void* data);
void RB_SetGL2D();
void RB_ShowImages();
const void* RB_SetColor(const void* data);
const void* RB_StretchPic(const void* data);
const void* RB_RotatePic(const void* data);
const void* RB_RotatePic2(const void* data);
const void* RB_Scissor(const void* data);
const void* RB_DrawBuffer(const void* data);
const void* RB_SwapBuffers(const void* data);
const void* RB_WorldEffects(const void* data);
// The view flags of the scene being drawn say it has a world, and one is loaded.
bool RB_SceneHasLoadedWorld();

// backend/tb_surfs.cpp
void RB_RenderDrawSurfList(drawSurf_t* drawSurfs, int numDrawSurfs);
void R_DecomposeSort(uint32_t sort, int* entityNum, shader_t** shader, int* fogNum,
                     int* dlightMap);
extern bool tr_stencilled;
extern bool skyboxportal;

// backend/tb_state.cpp
void GL_Bind(image_t* image);
void GL_SelectTexture(int unit);
// Cull types: 0 the front faces, 1 the back faces, 2 neither.
constexpr int CULL_TWO_SIDED = 2;
void GL_Cull(int cullType);
void GL_TexEnv(int env);
void GL_State(uint32_t stateBits);
void SetViewportAndScissor();
void BeginPixelShader(GLenum type, GLuint handle);
void EndPixelShader();
extern GLenum g_uiCurrentPixelShaderType;

// backend/tb_glow.cpp
extern const char* const g_glowVertexProgram;
extern const char* const g_glowFragmentProgram;
void ARB_InitGlowShaders();
void R_CreateGlowRectTextures();
void R_DeleteGlowObjects();
const void* RB_DrawSurfs(const void* data);
extern bool g_bRenderGlowingObjects;

// ---- parts of the renderer in their own files ------------------------------------------------

// images (tr_image*.cpp)
void R_InitFogTable();
void R_ImageLoader_Init();
void R_InitImages();
// The next free GL texture number, for textures without an image record.
GLuint R_NextTextureNumber();
image_t* R_CreateImage(const char* name, byte* pic, int width, int height, GLenum format,
                       qboolean mipmap, qboolean allowPicmip, qboolean allowTC,
                       int glWrapClampMode);
image_t* R_FindImageFile(const char* name, qboolean mipmap, qboolean allowPicmip,
                         qboolean allowTC, int glWrapClampMode);
image_t* R_FindImageFile_NoLoad(const char* name, qboolean mipmap, qboolean allowPicmip,
                                int glWrapClampMode);
// The name an image is kept under; the buffer is overwritten by the next call.
const char* GenerateImageMappingName(const char* name);
int generateHashValue(const char* fname);  // 0 to 1023
void Upload32(byte* pic, GLenum format, qboolean mipmap, qboolean allowPicmip,
              qboolean isLightmap, qboolean allowTC, int* glInternalFormat, int* width,
              int* height);
// The image map in name order, through one shared iterator.
int R_Images_StartIteration();
image_t* R_Images_GetNextIteration();
void R_Images_DeleteImage(image_t* image);
void R_Images_DeleteLightMaps();
void R_Images_Clear();
void R_DeleteTextures();
qboolean RE_RegisterImages_LevelLoadEnd();
void GL_TextureMode(const char* string);
void R_SetColorMappings();
float R_SumOfUsedImages(qboolean bUseFormat);
// The estimated bytes of an image's level 0 in its internal format.
float R_ImageMemory(const image_t* image);
void R_ImageList_f();
void RE_RegisterImages_Info_f();

// raw pictures, cinematic frames, screenshots and dissolves (tr_rawimage.cpp, tr_screenshot.cpp,
// tr_dissolve.cpp)
byte* RE_ReSample(byte* source, int sourceWidth, int sourceHeight, byte* destination, int* width,
                  int* height);
byte* RE_TempRawImage_ReadFromFile(const char* fileName, int* width, int* height, byte* buffer,
                                   qboolean flipVertical);
void RE_TempRawImage_CleanUp();
void RE_UploadCinematic(int cols, int rows, const byte* data, int client, qboolean dirty);
void RE_StretchRaw(int x, int y, int w, int h, int cols, int rows, const byte* data, int client,
                   qboolean dirty);
// A zone block holding the frame's rows (RGB, bottom first, each padded to the pack alignment);
// offset is the bytes wanted in front going in and the rows' start coming out.
byte* RB_ReadPixels(int x, int y, int width, int height, int* offset, int* padding);
void RE_GetScreenShot(byte* buffer, int width, int height);
void R_LevelShot();
// The writers say whether the file was written.
bool R_TakeScreenshot(int x, int y, int width, int height, const char* fileName);
bool R_TakeScreenshotJPEG(int x, int y, int width, int height, const char* fileName);
bool R_TakeScreenshotPNG(int x, int y, int width, int height, const char* fileName);
void R_ScreenshotFilename(char* buffer, int size, const char* extension);
void R_ScreenShot_f();
void R_ScreenShotPNG_f();
void R_ScreenShotTGA_f();
qboolean RE_InitDissolve(qboolean forced);
qboolean RE_ProcessDissolve();
// Forgets the transition's images without deleting them, when the image map is emptied.
void R_ForgetDissolve();
// True for an image a running transition still draws: the level purges leave it.
bool R_DissolveHolds(const image_t* image);
void R_NoiseInit();

// the shader registry (tr_shader.cpp, tr_shader_index.cpp)
void ShaderEntryPtrs_Clear();
void R_InitShaders();
// Never null: a name that cannot be built gives a defaulted shader or the default one.
shader_t* R_FindShader(const char* name, const int* lightmapIndexes, const byte* styles, qboolean mipRawImage);
shader_t* R_FindShaderByName(const char* name);
qhandle_t RE_RegisterShaderLightMap(const char* name, const int* lightmapIndexes, const byte* styles);
qhandle_t RE_RegisterShader(const char* name);
qhandle_t RE_RegisterShaderNoMip(const char* name);
shader_t* R_GetShaderByHandle(qhandle_t hShader);
void R_ShaderList_f();

// the scene (tr_scene.cpp): the frame's counts and each scene's first elements
extern int r_firstSceneDrawSurf;
extern int r_numdlights, r_firstSceneDlight;
extern int r_numentities, r_firstSceneEntity;
extern int r_numpolys, r_firstScenePoly;
extern int r_numpolyverts;
extern bool drawskyboxportal;
extern int recursivePortalCount;
void R_InitNextFrame();
void RE_ClearScene();
void RE_AddRefEntityToScene(const refEntity_t* ent);
void RE_AddLightToScene(const vec3_t org, float intensity, float r, float g, float b);
void RE_AddPolyToScene(qhandle_t hShader, int numVerts, const polyVert_t* verts);
void RE_RenderScene(const refdef_t* fd);
bool R_FogParmsMatch(int fog1, int fog2);
// The world fog a box is drawn in, 0 for none.
int R_FogForBounds(const vec3_t bounds[2]);
int R_SpriteFogNum(const trRefEntity_t* ent);
void R_SetViewFogIndex();
void R_FillSceneSlots(rendererExport_t* re);

// the view front end (tr_main.cpp)
extern surfaceType_t entitySurface;  // every sprite-like entity's draw surface
void R_RenderView(viewParms_t* parms);
void R_AddDrawSurf(surfaceType_t* surface, shader_t* shader, int fogIndex, int dlightMap);
void R_SortDrawSurfs(drawSurf_t* drawSurfs, int numDrawSurfs);
void R_RadixSort(drawSurf_t* source, int size);
void R_AddPolygonSurfaces();
void R_AddEntitySurfaces();
void R_GenerateDrawSurfs();
void R_DebugPolygon(int color, int numPoints, float* points);
void R_DebugGraphics();

// the world (tr_bsp*.cpp, tr_world.cpp, tr_light.cpp; the rest in tr_world.h)
void RE_LoadWorldMap(const char* name);
void RE_LoadWorldMap_Actual(const char* name, world_t* target, int instance);
void RE_SetWorldVisData(const byte* vis);
extern world_t s_worldData;
void R_TransformDlights(int count, dlight_t* dl, orientationr_t* orient);
void R_AddWorldSurfaces();
void R_AddBrushModelSurfaces(trRefEntity_t* ent);
void R_SetupEntityLighting(const trRefdef_t* refdef, trRefEntity_t* ent);
qboolean RE_GetLighting(const vec3_t point, vec3_t ambientLight, vec3_t directedLight, vec3_t lightDir);

// decal marks (tr_marks.cpp)
void R_FillMarkSlots(rendererExport_t* re);

// portal and mirror views (tr_portal.cpp)
bool R_MirrorViewBySurface(drawSurf_t* drawSurf, int entityNum);

// view geometry (tr_view.cpp; the rest in tr_world.h)
void R_RotateForEntity(const trRefEntity_t* ent, const viewParms_t* viewParms,
                       orientationr_t* orient);
extern float s_flipMatrix[16];

// models and skins (tr_model*.cpp, tr_skin.cpp; the records in tr_model.h)
extern int giRegisterMedia_CurrentLevel;
int RE_RegisterMedia_GetLevel();
void R_InitSkins();
void R_ModelInit();
void R_Modellist_f();
void R_SkinList_f();
void RE_RegisterModels_Info_f();
model_t* R_GetModelByHandle(qhandle_t index);
void R_AddMD3Surfaces(trRefEntity_t* ent);
// The size of a sphere on screen as a fraction of the view, 0 behind the viewer.
float ProjectRadius(float r, const vec3_t location);

// fonts (tr_font.cpp)
void R_InitFonts();
void R_ShutdownFonts();
void R_FontList_f();
void R_ReloadFonts_f();

// the weather: particle clouds and the weather commands (tr_clouds.cpp, tr_weather_cmds.cpp)
void R_InitWorldEffects();
void R_ShutdownWorldEffects();
void R_WorldEffect_f();
void RB_RenderWorldEffects();

// the shadow darkening and the screen distortion after a view's surfaces (backend/tb_shadow.cpp,
// backend/tb_distortion.cpp)
void RB_ShadowFinish();
void RB_CaptureScreenImage();
void RB_DistortionFill();

// the tessellator (backend/tb_shader.cpp)
void RB_BeginSurface(shader_t* shader, int fogNum);
void RB_EndSurface();
void RB_StageIteratorGeneric();
// GL's own fog stands in for the batch's fog pass: the world's global fog and the goggles' fog.
bool RB_BatchUsesGLFog();
// Binds what a bundle shows now: a cinematic's frame, white for a lightmap in full bright, or
// the frame of an animated map.
void R_BindAnimatedImage(const textureBundle_t* bundle);
// A triangle list from the enabled arrays, drawn as r_primitives says.
void R_DrawElements(int numIndexes, const uint32_t* indexes);
// A triangle list as strips, element called once per vertex sent.
void R_DrawStripElements(int numIndexes, const uint32_t* indexes, void (*element)(GLint));
// The GL fog colours a stage may draw with instead of the fog's own: none, black, white.
extern const float GLFogOverrideColors[3][4];

// shadows and dynamic lights the stage iterator calls (backend/tb_shadow.cpp, backend/tb_dlight.cpp)
void RB_ShadowTessEnd();
void RB_ProjectionShadowDeform();
void ProjectDlightTexture();
void ProjectDlightTexture2();
// surface sprites over a batch (backend/tb_sprites.cpp)
void RB_DrawSurfaceSprites(shaderStage_t* stage, shaderCommands_t* input);

// surfaces into the batch (backend/tb_surface.cpp)
void RB_CheckOverflow(int verts, int indexes);
void RB_AddQuadStampExt(vec3_t origin, vec3_t left, vec3_t up, byte* color, float s1, float t1, float s2, float t2);
void RB_AddQuadStamp(vec3_t origin, vec3_t left, vec3_t up, byte* color);
extern void (*rb_surfaceTable[SF_NUM_SURFACE_TYPES])(void*);
// entity surfaces: sprites, beams and the other entity kinds (backend/tb_entity.cpp)
void RB_SurfaceEntity(void* surface);

// the sky (backend/tb_sky.cpp)
void RB_StageIteratorSky();
// Fills the cloud layer's coordinates for a cloud height; the last sky shader parsed sets them.
void R_InitSkyTexCoords(float heightCloud);

// the skeletal surfaces of an entity, and drawing one (tr_skeletal.cpp)
void R_AddTholkSurfaces(trRefEntity_t* ent);
void RB_SurfaceTholk(void* surface);
qboolean T2API_HaveWeTholk2Models(CTholk2Info_v& instance);
// What the model registry needs of the world (its own file).
// Loads "maps/<name>.bsp" as the next bsp instance; the handle of its model 0, or 0.
qhandle_t R_RegisterBspInstance(const char* name);
void R_BrushModelBounds(const struct model_s* mod, vec3_t mins, vec3_t maxs);

// The export slots whose entry points later renderer work provides, one filler per part.
void R_FillImageSlots(rendererExport_t* re);
void R_FillShaderSlots(rendererExport_t* re);
void R_FillWorldSlots(rendererExport_t* re);
void R_FillModelSlots(rendererExport_t* re);
void R_FillFontSlots(rendererExport_t* re);
void R_FillEffectSlots(rendererExport_t* re);
