// The renderer's export table as the client, the server and the zone see it: 149 slots in
// a fixed order, 71-146 the skeletal model system's. Leans on shared/t2_public.h.
#pragma once

#include "core/files.h"  // fsMode_t: declarations only
#include "core/zone.h"   // memtag_t
#include "shared/q_protocol.h"  // MAX_MAP_AREA_BYTES
#include "shared/q_shared.h"
#include "shared/t2_public.h"

#define REF_API_VERSION 13

// The description of the GL context and display: filled by the platform when the window
// opens, copied by the client to the client game and the menus, so its field order is fixed.
typedef struct glconfig_s {
  const char* renderer_string;
  const char* vendor_string;
  const char* version_string;
  const char* extensions_string;
  int maxTextureSize;
  int maxActiveTextures;  // texture units, when multitexturing is used
  float maxTextureFilterAnisotropy;
  int colorBits;
  int depthBits;
  int stencilBits;
  int deviceSupportsGamma;
  int textureCompression;  // TC_NONE, TC_S3TC or TC_S3TC_DXT
  int textureEnvAddAvailable;
  int unusedAnisotropicFlag;  // neither side sets or reads it
  int clampToEdgeAvailable;
  int vidWidth;
  int vidHeight;
  int displayFrequency;
  int isFullscreen;
  int stereoEnabled;
} glconfig_t;
static_assert(sizeof(glconfig_t) == 4 * sizeof(const char*) + 16 * 4);

// Texture compression kinds of glconfig_t.
enum {
  TC_NONE = 0,
  TC_S3TC = 1,      // "GL_S3_s3tc"
  TC_S3TC_DXT = 2,  // "EXT_texture_compression_s3tc"
};
// The scene records the client game fills. Their layout is shared with the game code: fields in
// this order, 4-byte numbers, no padding but the pointer's own alignment.

// Kinds of scene entity (refEntity_t::reType).
enum {
  REFENT_MODEL,
  REFENT_RESERVED,  // accepted into a scene, refused when its surfaces are added
  REFENT_SPRITE,
  REFENT_ORIENTED_QUAD,
  REFENT_LINE,
  REFENT_ELECTRICITY,
  REFENT_CYLINDER,
  REFENT_REVOLVED,
  REFENT_BEAM,
  REFENT_BLADE_GLOW,
  REFENT_PORTAL_SURFACE,  // never drawn: marks the camera of a portal or mirror
  REFENT_PROFILED_SHAPE,
  REFENT_MAX_TYPE = REFENT_PROFILED_SHAPE,
};

// Bits of refEntity_t::renderFlags.
#define REFFX_MINLIGHT 0x1
#define REFFX_THIRD_PERSON 0x2  // drawn only in portal and mirror views
#define REFFX_FIRST_PERSON 0x4  // not drawn in portal and mirror views
#define REFFX_SHORT_DEPTH 0x8
#define REFFX_DEPTH_HACK 0x10
#define REFFX_LIGHT_ORIGIN 0x80
#define REFFX_CAST_SHADOW 0x100
#define REFFX_WRAP_FRAMES 0x200
#define REFFX_CLAMP_FRAMES 0x400
#define REFFX_ALPHA_FADE 0x800  // sorts after every other surface, blended by the colour's alpha
#define REFFX_DISINTEGRATE1 0x40000
#define REFFX_DISINTEGRATE2 0x80000
#define REFFX_THIRD_PERSON_OVERRIDE 0x200000
#define REFFX_DISTORTION 0x400000

typedef struct refEntity_s {
  int reType;
  int renderFlags;
  qhandle_t model;
  vec3_t lightOrigin;  // lit from here with REFFX_LIGHT_ORIGIN
  float shadowPlaneHeight;
  vec3_t axis[3];  // forward, left, up
  int scaledAxes;  // nonzero when the axes are not unit length
  vec3_t origin;   // also the start of the segment kinds
  int frame;
  vec3_t oldOrigin;  // also the end of the segment kinds, or a portal's camera
  int oldFrame;
  float backLerp;  // fraction toward oldFrame
  int skinNumber;
  qhandle_t skin;
  qhandle_t shader;
  byte color[4];
  float texCoord[2];
  float shaderTimeOffset;  // seconds taken from the scene time for this entity's shaders
  float radius;
  float rotation;
  float reservedA;
  float timeSpan;
  int reservedB;
  vec3_t modelScale;
  CTholk2Info_v* skeletalInstance;
} refEntity_t;
static_assert(offsetof(refEntity_t, skeletalInstance) == 164 + (sizeof(void*) - 4));

// Bits of refdef_t::viewFlags.
#define VIEWFLAG_NO_WORLD 0x1
#define VIEWFLAG_HYPERSPACE 0x4
#define VIEWFLAG_SKYBOX_PORTAL 0x8
#define VIEWFLAG_DRAW_SKYBOX_PORTAL 0x10
#define VIEWFLAG_VISION_LIGHT 0x20
#define VIEWFLAG_VISION_IMAGES 0x40
#define VIEWFLAG_FORCE_SIGHT 0x80

typedef struct refdef_s {
  int x, y, width, height;  // pixels from the top left of the screen
  float fovX, fovY;         // full angles in degrees
  vec3_t viewOrigin;
  vec3_t viewAxis[3];  // forward, left, up
  int gameWord;        // the game's own
  int time;            // milliseconds
  int viewFlags;
  byte areaMask[MAX_MAP_AREA_BYTES];  // a set bit hides the area
} refdef_t;
static_assert(sizeof(refdef_t) == 116);

typedef struct polyVert_s {
  vec3_t position;
  float texCoord[2];
  byte modulate[4];
} polyVert_t;
static_assert(sizeof(polyVert_t) == 24);
// One decal fragment: its points' place in the caller's point buffer.
typedef struct markFragment_s {
  int firstPoint;
  int numPoints;
} markFragment_t;
// A frame: an origin and three axes (48 bytes); model tags and portal frames.
typedef struct orientation_s {
  vec3_t origin;
  vec3_t axis[3];
} orientation_t;
static_assert(sizeof(orientation_t) == 48);

typedef enum {
  STEREO_CENTER,
  STEREO_LEFT,
  STEREO_RIGHT,
} stereoFrame_t;

// What a level change asks the renderer to throw away.
typedef enum {
  eForceReload_NOTHING,
  eForceReload_BSP,
  eForceReload_MODELS,
  eForceReload_ALL,
} ForceReload_e;

typedef struct {
  void (*Shutdown)(qboolean destroyWindow, qboolean restarting);  // 0
  void (*BeginRegistration)(glconfig_t* config);  // 1
  qhandle_t (*RegisterModel)(const char* name);  // 2
  qhandle_t (*RegisterSkin)(const char* name);  // 3
  int (*GetAnimationCFG)(const char* psCFGFilename, char* psDest, int iDestSize);  // 4
  qhandle_t (*RegisterShader)(const char* name);  // 5
  qhandle_t (*RegisterShaderNoMip)(const char* name);  // 6
  void (*LoadWorld)(const char* name);  // 7
  void (*LoadImage)(const char* name, byte** pixels, int* width, int* height);  // 8
  void (*RegisterMedia_LevelLoadBegin)(const char* psMapName, ForceReload_e eForceReload, qboolean bAllowScreenDissolve);  // 9
  void (*RegisterMedia_LevelLoadEnd)();  // 10
  int (*RegisterMedia_GetLevel)();  // 11
  qboolean (*RegisterModels_LevelLoadEnd)(qboolean bDeleteEverythingNotUsedThisLevel);  // 12
  qboolean (*RegisterImages_LevelLoadEnd)();  // 13
  void (*SetWorldVisData)(const byte* vis);  // 14
  void (*EndRegistration)();  // 15
  void (*ClearScene)();  // 16
  void (*AddRefEntityToScene)(const refEntity_t* ent);  // 17
  void (*AddPolyToScene)(qhandle_t hShader, int numVerts, const polyVert_t* verts);  // 18
  void (*AddLightToScene)(const vec3_t org, float intensity, float r, float g, float b);  // 19
  void (*RenderScene)(const refdef_t* fd);  // 20
  qboolean (*GetLighting)(const vec3_t origin, vec3_t ambientLight, vec3_t directedLight, vec3_t lightDir);  // 21
  void (*SetColor)(const float* rgba);  // 22
  void (*DrawStretchPic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2, qhandle_t hShader);  // 23
  void (*DrawRotatePic)(float x, float y, float w, float h, float s1, float t1, float s2, float t2, float a, qhandle_t hShader);  // 24
  void (*DrawRotatePic2)(float x, float y, float w, float h, float s1, float t1, float s2, float t2, float a, qhandle_t hShader);  // 25
  void (*LAGoggles)();  // 26
  void (*Scissor)(float x, float y, float w, float h);  // 27
  void (*DrawStretchRaw)(int x, int y, int w, int h, int cols, int rows, const byte* data, int iClient, qboolean bDirty);  // 28
  void (*UploadCinematic)(int cols, int rows, const byte* data, int client, qboolean dirty);  // 29
  void (*BeginFrame)(stereoFrame_t stereoFrame);  // 30
  void (*EndFrame)(int* frontEndMsec, int* backEndMsec);  // 31
  qboolean (*ProcessDissolve)();  // 32
  qboolean (*InitDissolve)(qboolean bForceCircularExtroWipe);  // 33
  void (*GetScreenShot)(byte* data, int w, int h);  // 34
  // The picture at the requested size (buffer when resampled, else the renderer's own), or null.
  byte* (*TempRawImage_ReadFromFile)(const char* fileName, int* width, int* height, byte* buffer,
                                     qboolean flipVertical);  // 35
  void (*TempRawImage_CleanUp)();  // 36
  int (*MarkFragments)(int numPoints, const vec3_t* points, const vec3_t projection, int maxPoints, vec3_t pointBuffer, int maxFragments, markFragment_t* fragmentBuffer);  // 37
  int (*LerpTag)(orientation_t* tag, qhandle_t model, int startFrame, int endFrame, float frac, const char* tagName);  // 38
  void (*ModelBounds)(qhandle_t model, vec3_t mins, vec3_t maxs);  // 39
  void (*GetLightStyle)(int style, byte* color);  // 40
  void (*SetLightStyle)(int style, int color);  // 41
  void (*GetBModelVerts)(int bmodelIndex, vec3_t* vec, vec3_t normal);  // 42
  void (*WorldEffectCommand)(const char* command);  // 43
  void (*GetModelBounds)(refEntity_t* entity, vec3_t mins, vec3_t maxs);  // 44
  int (*RegisterFont)(const char* fontName);  // 45
  int (*Font_HeightPixels)(const int iFontIndex, const float scale);  // 46
  int (*Font_StrLenPixels)(const char* text, const int iFontIndex, const float scale);  // 47
  void (*Font_DrawString)(int ox, int oy, const char* text, const float* rgba, const int iFontIndex, int iCharLimit, const float scale);  // 48
  int (*Font_StrLenChars)(const char* text);  // 49
  qboolean (*Language_IsAsian)();  // 50
  qboolean (*Language_UsesSpaces)();  // 51
  unsigned int (*AnyLanguage_ReadCharFromString)(const char* psText, int* piAdvanceCount, qboolean* pbIsTrailingPunctuation);  // 52
  void (*unused53)();  // 53
  void (*InitWorldEffects)();  // 54
  void (*ClearStuffToStopTholk2CrashingThings)();  // 55
  qboolean (*inPVS)(const vec3_t p1, const vec3_t p2);  // 56
  void (*SVModelInit)();  // 57
  float* (*get_tr_distortionAlpha)();  // 58
  float* (*get_tr_distortionStretch)();  // 59
  qboolean* (*get_tr_distortionPrePost)();  // 60
  qboolean* (*get_tr_distortionNegate)();  // 61
  void (*GetWindVector)(vec3_t windVector, vec3_t atPoint);  // 62
  bool (*GetWindGusting)(vec3_t atPoint);  // 63
  bool (*IsOutside)(vec3_t pos);  // 64
  float (*IsOutsideCausingPain)(vec3_t pos);  // 65
  float (*GetChanceOfSaberFizz)();  // 66
  bool (*IsShaking)(vec3_t pos);  // 67
  void (*AddWeatherZone)(vec3_t mins, vec3_t maxs);  // 68
  bool (*SetTempGlobalFogColor)(vec3_t color);  // 69
  void (*SetRangedFog)(float range);  // 70
  // The instance registry, created on first use.
  ITholk2InfoArray* (*TheTholk2InfoArray)();  // 71
  int (*AddBolt)(CTholk2Info* model, const char* boneOrSurfaceName);  // 72: bolt index or -1
  int (*AddBoltSurfNum)(CTholk2Info* model, int surfaceListIndex);  // 73: bolt index or -1
  int (*AddSurface)(CTholk2Info* model, int surfaceNumber, int polyNumber, float baryI, float baryJ,
                    int lod);  // 74: list index or -1
  void (*AnimateT2Models)(CTholk2Info_v& tholk2, int time, CRagDollUpdateParams* params);  // 75
  qboolean (*AttachEnt)(int* boltLink, CTholk2Info* parent, int bolt, int entNum, int parentModel);  // 76
  qboolean (*AttachT2Model)(CTholk2Info* model, CTholk2Info* parent, int bolt, int parentModel);  // 77
  // Hits of the segment on the posed models go into the empty records, sorted by distance.
  void (*CollisionDetect)(CCollisionRecord* collRecMap, CTholk2Info_v& tholk2, const vec3_t angles,
                          const vec3_t position, int frameNumber, int entNum, vec3_t rayStart,
                          vec3_t rayEnd, vec3_t scale, CMiniHeap* heap, ET2_Collision eT2Collision,
                          int useLod, float fRadius);  // 78
  void (*CleanTholk2Models)(CTholk2Info_v& tholk2);  // 79
  void (*CopyTholk2Instance)(CTholk2Info_v& from, CTholk2Info_v& to, int modelIndex);  // 80
  qboolean (*DetachEnt)(int* boltLink);  // 81
  qboolean (*DetachT2Model)(CTholk2Info* model);  // 82
  qboolean (*GetAnimFileName)(CTholk2Info* model, char** fileName);  // 83
  const char* (*GetAnimFileNameIndex)(qhandle_t modelHandle);  // 84
  const char* (*GetAnimFileInternalNameIndex)(qhandle_t modelHandle);  // 85
  int (*GetAnimIndex)(CTholk2Info* model);  // 86
  qboolean (*GetAnimRange)(CTholk2Info* model, const char* boneName, int* startFrame, int* endFrame);  // 87
  qboolean (*GetAnimRangeIndex)(CTholk2Info* model, int boneIndex, int* startFrame, int* endFrame);  // 88
  qboolean (*GetBoneAnim)(CTholk2Info* model, const char* boneName, int currentTime, float* currentFrame,
                          int* startFrame, int* endFrame, int* flags, float* animSpeed,
                          qhandle_t* modelList);  // 89
  qboolean (*GetBoneAnimIndex)(CTholk2Info* model, int boneIndex, int currentTime, float* currentFrame,
                               int* startFrame, int* endFrame, int* flags, float* animSpeed,
                               qhandle_t* modelList);  // 90
  int (*GetBoneIndex)(CTholk2Info* model, const char* boneName, qboolean addIfNotFound);  // 91
  qboolean (*GetBoltMatrix)(CTholk2Info_v& tholk2, int modelIndex, int boltIndex, mdxaBone_t* matrix,
                            const vec3_t angles, const vec3_t position, int frameNumber,
                            qhandle_t* modelList, const vec3_t scale);  // 92
  int (*GetTholk2ModelFlags)(CTholk2Info* model);  // 93
  const char* (*GetGLAName)(CTholk2Info* model);  // 94: null on failure
  int (*GetParentSurface)(CTholk2Info* model, int surfaceNumber);  // 95
  qboolean (*GetRagBonePos)(CTholk2Info_v& tholk2, const char* boneName, float* pos, float* entAngles,
                            float* entPos, float* entScale);  // 96
  int (*GetSurfaceIndex)(CTholk2Info* model, const char* surfaceName);  // 97
  const char* (*GetSurfaceName)(CTholk2Info* model, int surfaceNumber);  // 98
  int (*GetSurfaceRenderStatus)(CTholk2Info* model, const char* surfaceName);  // 99
  int (*GetTime)(int ignored);  // 100: the animation time
  void (*GiveMeVectorFromMatrix)(mdxaBone_t& matrix, Eorientations flags, vec3_t& vec);  // 101
  qboolean (*HaveWeTholk2Models)(CTholk2Info_v& tholk2);  // 102
  qboolean (*IKMove)(CTholk2Info_v& tholk2, int time, sharedIKMoveParams_t* params);  // 103
  // The new model's number, or -1.
  int (*InitTholk2Model)(CTholk2Info_v& tholk2, const char* fileName, int modelIndex, qhandle_t customSkin,
                         qhandle_t customShader, int modelFlags, int lodBias);  // 104
  qboolean (*IsPaused)(CTholk2Info* model, const char* boneName);  // 105
  void (*ListBones)(CTholk2Info* model, int frame);  // 106
  void (*ListSurfaces)(CTholk2Info* model);  // 107
  // 108: buffer holds the length bytes of a "THK2" chunk as the savegame read them
  void (*LoadTholk2Models)(CTholk2Info_v& tholk2, char* buffer, int length);
  void (*LoadSaveCodeDestructTholk2Info)(CTholk2Info_v& tholk2);  // 109
  qboolean (*PauseBoneAnim)(CTholk2Info* model, const char* boneName, int currentTime);  // 110
  qboolean (*PauseBoneAnimIndex)(CTholk2Info* model, int boneIndex, int currentTime);  // 111
  qhandle_t (*PrecacheTholk2Model)(const char* fileName);  // 112
  qboolean (*RagEffectorGoal)(CTholk2Info_v& tholk2, const char* boneName, float* pos);  // 113
  qboolean (*RagEffectorKick)(CTholk2Info_v& tholk2, const char* boneName, float* velocity);  // 114
  qboolean (*RagForceSolve)(CTholk2Info_v& tholk2, qboolean force);  // 115
  qboolean (*RagPCJConstraint)(CTholk2Info_v& tholk2, const char* boneName, float* min, float* max);  // 116
  qboolean (*RagPCJGradientSpeed)(CTholk2Info_v& tholk2, const char* boneName, float speed);  // 117
  qboolean (*RemoveBolt)(CTholk2Info* model, int boltIndex);  // 118
  qboolean (*RemoveBone)(CTholk2Info* model, const char* boneName);  // 119
  qboolean (*RemoveTholk2Model)(CTholk2Info_v& tholk2, int modelIndex);  // 120
  qboolean (*RemoveSurface)(CTholk2Info* model, int index);  // 121
  void (*SaveTholk2Models)(CTholk2Info_v& tholk2);  // 122
  qboolean (*SetAnimIndex)(CTholk2Info* model, int index);  // 123
  qboolean (*SetBoneAnim)(CTholk2Info* model, const char* boneName, int startFrame, int endFrame, int flags,
                          float animSpeed, int currentTime, float setFrame, int blendTime);  // 124
  qboolean (*SetBoneAnimIndex)(CTholk2Info* model, int boneIndex, int startFrame, int endFrame, int flags,
                               float animSpeed, int currentTime, float setFrame, int blendTime);  // 125
  qboolean (*SetBoneAngles)(CTholk2Info* model, const char* boneName, const vec3_t angles, int flags,
                            Eorientations up, Eorientations left, Eorientations forward,
                            qhandle_t* modelList, int blendTime, int currentTime);  // 126
  qboolean (*SetBoneAnglesIndex)(CTholk2Info* model, int boneIndex, const vec3_t angles, int flags,
                                 Eorientations up, Eorientations left, Eorientations forward,
                                 qhandle_t* modelList, int blendTime, int currentTime);  // 127
  qboolean (*SetBoneAnglesMatrix)(CTholk2Info* model, const char* boneName, const mdxaBone_t& matrix,
                                  int flags, qhandle_t* modelList, int blendTime, int currentTime);  // 128
  qboolean (*SetBoneAnglesMatrixIndex)(CTholk2Info* model, int boneIndex, const mdxaBone_t& matrix,
                                       int flags, qhandle_t* modelList, int blendTime,
                                       int currentTime);  // 129
  qboolean (*SetBoneIKState)(CTholk2Info_v& tholk2, int time, const char* boneName, int ikState,
                             sharedSetBoneIKStateParams_t* params);  // 130
  qboolean (*SetTholk2ModelFlags)(CTholk2Info* model, int flags);  // 131
  void (*SetTholk2ModelIndexes)(CTholk2Info_v& tholk2, qhandle_t* modelList, qhandle_t* skinList);  // 132
  qboolean (*SetLodBias)(CTholk2Info* model, int lodBias);  // 133
  qboolean (*SetNewOrigin)(CTholk2Info* model, int boltIndex);  // 134
  void (*SetRagDoll)(CTholk2Info_v& tholk2, CRagDollParams* params);  // 135
  qboolean (*SetRootSurface)(CTholk2Info_v& tholk2, int modelIndex, const char* surfaceName);  // 136
  qboolean (*SetShader)(CTholk2Info* model, qhandle_t customShader);  // 137
  qboolean (*SetSkin)(CTholk2Info* model, qhandle_t customSkin, qhandle_t renderSkin);  // 138
  qboolean (*SetSurfaceOnOff)(CTholk2Info* model, const char* surfaceName, int flags);  // 139
  void (*SetTime)(int currentTime, int clock);  // 140: clock 0 the server's, 1 the client's
  qboolean (*StopBoneAnim)(CTholk2Info* model, const char* boneName);  // 141
  qboolean (*StopBoneAnimIndex)(CTholk2Info* model, int boneIndex);  // 142
  qboolean (*StopBoneAngles)(CTholk2Info* model, const char* boneName);  // 143
  qboolean (*StopBoneAnglesIndex)(CTholk2Info* model, int boneIndex);  // 144
  void (*AddSkinGore)(CTholk2Info_v& tholk2, SSkinGoreData_s& gore);  // 145
  void (*ClearSkinGore)(CTholk2Info_v& tholk2);  // 146
  void (*unused147)();  // 147
  void (*unused148)();  // 148
} rendererExport_t;
static_assert(sizeof(rendererExport_t) == 149 * sizeof(void (*)()));
static_assert(offsetof(rendererExport_t, InitWorldEffects) == 54 * sizeof(void (*)()));
static_assert(offsetof(rendererExport_t, TheTholk2InfoArray) == 71 * sizeof(void (*)()));
static_assert(offsetof(rendererExport_t, SetTime) == 140 * sizeof(void (*)()));
static_assert(offsetof(rendererExport_t, unused148) == 148 * sizeof(void (*)()));

// Engine services handed to the renderer's GetRefAPI, which copies the table: 63 slots in a
// fixed order (the last one ours). The client fills it (client/cl_ref.cpp).
typedef struct rendererImport_s {
  void (*Printf)(int printLevel, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);  // 0: PRINT_*
  void (*Error)(int errorLevel, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);  // 1: does not return
  int (*Milliseconds)();  // 2
  void (*Hunk_ClearToMark)();  // 3
  void* (*Malloc)(int size, memtag_t tag, qboolean zeroFill, int alignment);  // 4
  int (*Free)(void* ptr);  // 5
  int (*Z_MemSize)(memtag_t tag);  // 6
  void (*Z_MorphMallocTag)(void* ptr, memtag_t tag);  // 7
  void (*Cmd_ExecuteString)(const char* text);  // 8
  int (*Cmd_Argc)();  // 9
  const char* (*Cmd_Argv)(int i);  // 10
  void (*Cmd_ArgsBuffer)(char* buffer, int bufferLength);  // 11
  void (*Cmd_AddCommand)(const char* name, void (*cmd)());  // 12
  void (*Cmd_RemoveCommand)(const char* name);  // 13
  cvar_t* (*Cvar_Set)(const char* name, const char* value);  // 14
  cvar_t* (*Cvar_Get)(const char* name, const char* value, int flags);  // 15
  cvar_t* (*Cvar_SetValue)(const char* name, float value);  // 16
  void (*Cvar_CheckRange)(cvar_t* cv, float minVal, float maxVal, qboolean shouldBeIntegral);  // 17
  void (*Cvar_VariableStringBuffer)(const char* name, char* buffer, int bufsize);  // 18
  const char* (*Cvar_VariableString)(const char* name);  // 19
  float (*Cvar_VariableValue)(const char* name);  // 20
  int (*Cvar_VariableIntegerValue)(const char* name);  // 21
  bool (*LowPhysicalMemory)();  // 22
  const char* (*SE_GetString)(const char* reference);  // 23
  void (*FS_FreeFile)(void* buf);  // 24
  void (*FS_FreeFileList)(char** filelist);  // 25
  int (*FS_Read)(void* buffer, int len, fileHandle_t f);  // 26
  int (*FS_ReadFile)(const char* name, void** buf);  // 27
  void (*FS_FCloseFile)(fileHandle_t f);  // 28
  int (*FS_FOpenFileRead)(const char* qpath, fileHandle_t* file, qboolean uniqueFILE);  // 29
  fileHandle_t (*FS_FOpenFileWrite)(const char* qpath, qboolean safe);  // 30
  int (*FS_FOpenFileByMode)(const char* qpath, fileHandle_t* f, fsMode_t mode);  // 31
  int (*FS_FileExists)(const char* file);  // 32: the sound system's S_FileExists
  int (*FS_FileIsInPAK)(const char* fileName);  // 33
  char** (*FS_ListFiles)(const char* name, const char* extension, int* numfilesfound);  // 34
  int (*FS_Write)(const void* buffer, int len, fileHandle_t f);  // 35
  qboolean (*FS_WriteFile)(const char* qpath, const void* buffer, int size);  // 36: true once in place
  void (*CM_DrawDebugSurface)(void (*drawPoly)(int color, int numPoints, float* points));  // 37
  int (*CM_CullWorldBox)(const cplane_t* frustum, const float bounds[2][3]);  // 38
  byte* (*CM_ClusterPVS)(int cluster);  // 39
  int (*CM_PointContents)(const vec3_t p, clipHandle_t model);  // 40
  void (*S_RestartMusic)();  // 41
  int (*SND_RegisterAudio_LevelLoadEnd)(int bDeleteEverythingNotUsedThisLevel);  // 42
  int (*CIN_RunCinematic)(int handle);  // 43
  int (*CIN_PlayCinematic)(const char* arg0, int xpos, int ypos, int width, int height, int bits,
                           const char* psAudioFile);  // 44
  void (*CIN_UploadCinematic)(int handle);  // 45
  void (*IN_Init)(void* window);  // 46: the platform starts it on the window it opens
  void (*IN_Shutdown)();  // 47
  void (*IN_Restart)();  // 48
  CMiniHeap* (*GetT2VertSpaceServer)();  // 49
  int (*PD_Store)(const char* name, void* data, unsigned int length);  // 50
  void* (*PD_Load)(const char* name, unsigned int* length);  // 51
  void (*SV_Trace)(trace_t* results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                   const vec3_t end, int passEntityNum, int contentmask, int eT2Collision,
                   int useLod);  // 52
  int (*SG_Append)(unsigned int chid, const void* data, int length);  // 53
  int (*SV_PointContents)(const vec3_t p, int passEntityNum);  // 54
  int (*CM_DeleteCachedMap)(int bGuaranteedOkToDelete);  // 55
  int (*CL_IsRunningInGameCinematic)();  // 56
  void* (*get_gpvCachedMapDiskImage)();  // 57
  char* (*get_gsCachedMapDiskImage)();  // 58: 64 bytes
  int* (*get_gbUsingCachedMapDataRightNow)();  // 59
  int* (*get_gbAlreadyDoingLoad)();  // 60
  int (*get_com_frameTime)();  // 61
  // 62: the byte length of the image of slot 57, so a reader of it can check its offsets
  int (*get_giCachedMapDiskImageLength)();
} rendererImport_t;
static_assert(sizeof(rendererImport_t) == 63 * sizeof(void (*)()));
static_assert(offsetof(rendererImport_t, FS_FileExists) == 32 * sizeof(void (*)()));
static_assert(offsetof(rendererImport_t, get_com_frameTime) == 61 * sizeof(void (*)()));

// Levels of the import table's Printf.
#define PRINT_ALL 0
#define PRINT_DEVELOPER 1  // only with "developer" set, in red
#define PRINT_WARNING 2    // in yellow

// Checks the version, copies the import table and returns the export table, or null.
rendererExport_t* GetRefAPI(int apiVersion, rendererImport_t* rimp);
