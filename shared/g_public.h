// The game-logic module's boundary, compiled by the engine and the module alike: the server
// half's import and export tables, the engine's prefix of the module's entity records, the
// client-game entry points, command and trap numbers, and the float-in-a-word helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/files.h"  // fsMode_t: declarations only, the module calls nothing directly
#include "core/zone.h"   // memtag_t
#include "shared/cg_public.h"
#include "shared/q_shared.h"
#include "shared/tr_public.h"

struct cvar_s;
typedef struct cvar_s cvar_t;

#define GAME_API_VERSION 8

// Entry point the loader looks up by name; the client half's are in shared/cg_public.h.
#define GAME_ENTRY_GETGAMEAPI "GetGameAPI"

// Entity flags (entityState_s::eFlags) the engine tests.
#define EF_NOT_SENT 0x80000          // never put into a snapshot
#define EF_NO_SIGHT_LIMIT 0x800000   // the sight test skips its distance limits

// Server flags (gentity_s::svFlags).
#define SVF_NOT_SENT 0x1      // never put into a snapshot
#define SVF_NO_MESSAGES 0x8   // a client whose entity carries it gets no snapshot messages
#define SVF_ALWAYS_SENT 0x20  // in every snapshot without visibility tests
#define SVF_PORTAL 0x40       // what its portal view point sees is added too

// The savegame state handed to the module.
typedef enum {
  SGJL_NOTHING = 0,  // a new level
  SGJL_FULL = 1,     // a full savegame was loaded
  SGJL_AUTO = 2,     // an autosave or level-transition savegame was loaded
} SavedGameJustLoaded_e;

// The engine's prefix of the module's entity record. The module's record begins with it
// and goes on with fields of its own; the engine steps through the array by entitySize.
typedef struct gentity_s gentity_t;
struct gentity_s {
  entityState_t s;        // number, modelindex and solid are written by the engine
  playerState_t* client;  // the module's client record, which begins with the player state
  int inuse;
  int linked;             // maintained by link and unlink
  int svFlags;            // SVF_*
  int bmodel;             // 1 for a brush model
  vec3_t mins, maxs;      // bounds relative to the origin
  int contents;           // CONTENTS_AREAPORTAL marks an area-portal entity
  vec3_t absmin, absmax;  // world bounds, written by link
  vec3_t currentOrigin;
  vec3_t currentAngles;
  gentity_t* owner;       // skipped by traces that pass this entity
  int tholk2;             // the entity's skeletal instance handle (CTholk2Info_v), 0 none
};

// Engine services handed to the module's GetGameAPI, in slot order (131 pointer-sized slots).
typedef struct gameimport_s {
  void (*Printf)(const char* fmt, ...);                                       // 0
  void (*WriteCam)(const char* text);                                         // 1
  void (*FlushCamFile)();                                                     // 2
  void (*Error)(int level, const char* fmt, ...);                             // 3
  int (*Milliseconds)();                                                      // 4
  cvar_t* (*cvar)(const char* name, const char* value, int flags);            // 5
  cvar_t* (*cvar_set)(const char* name, const char* value);                   // 6
  int (*Cvar_VariableIntegerValue)(const char* name);                         // 7
  void (*Cvar_VariableStringBuffer)(const char* name, char* buffer, int size);  // 8
  int (*argc)();                                                              // 9
  const char* (*argv)(int n);                                                 // 10
  int (*FS_FOpenFile)(const char* qpath, fileHandle_t* file, fsMode_t mode);  // 11
  int (*FS_Read)(void* buffer, int len, fileHandle_t f);                      // 12
  int (*FS_Write)(const void* buffer, int len, fileHandle_t f);               // 13
  void (*FS_FCloseFile)(fileHandle_t f);                                      // 14
  int (*FS_ReadFile)(const char* name, void** buffer);                        // 15
  void (*FS_FreeFile)(void* buffer);                                          // 16
  int (*FS_GetFileList)(const char* path, const char* extension, char* listbuf, int bufsize);  // 17
  int (*AppendToSaveGame)(unsigned int chid, const void* data, int length);  // 18
  int (*ReadFromSaveGame)(unsigned int chid, void* buffer, int length, void** allocation);  // 19
  int (*ReadFromSaveGameOptional)(unsigned int chid, void* buffer, int length, void** allocation);  // 20
  void (*SendConsoleCommand)(const char* text);                               // 21
  void (*DropClient)(int clientNum, const char* reason);                      // 22
  void (*SendServerCommand)(int clientNum, const char* fmt, ...);             // 23
  void (*SetConfigstring)(int index, const char* value);                      // 24
  void (*GetConfigstring)(int index, char* buffer, int size);                 // 25
  void (*GetUserinfo)(int index, char* buffer, int size);                     // 26
  void (*SetUserinfo)(int index, const char* value);                          // 27
  void (*GetServerinfo)(char* buffer, int size);                              // 28
  void (*SetBrushModel)(gentity_t* ent, const char* name);                    // 29
  void (*trace)(trace_t* results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
                const vec3_t end, int passEntityNum, int contentmask, int eT2Collision,
                int useLod);                                                  // 30
  int (*pointcontents)(const vec3_t point, int passEntityNum);                // 31
  int (*totalMapContents)();                                                  // 32
  int (*inPVS)(const vec3_t p1, const vec3_t p2);                             // 33
  int (*inPVSIgnorePortals)(const vec3_t p1, const vec3_t p2);                // 34
  void (*AdjustAreaPortalState)(gentity_t* ent, int open);                    // 35
  int (*AreasConnected)(int area1, int area2);                                // 36
  void (*linkentity)(gentity_t* ent);                                         // 37
  void (*unlinkentity)(gentity_t* ent);                                       // 38
  int (*EntitiesInBox)(const vec3_t mins, const vec3_t maxs, gentity_t** list, int maxcount);  // 39
  int (*EntityContact)(const vec3_t mins, const vec3_t maxs, const gentity_t* ent);  // 40
  int* VoiceVolume;  // 41: data, 1,024 ints of current voice volume per entity number
  void* (*Malloc)(int size, memtag_t tag, qboolean zeroIt);                   // 42
  int (*Free)(void* block);                                                   // 43
  int (*bIsFromZone)(void* block, memtag_t tag);                              // 44
  // 45-117: the skeletal forwarders, each typed as the renderer export slot it reaches.
  decltype(rendererExport_t::PrecacheTholk2Model) T2API_PrecacheTholk2Model;  // 45
  decltype(rendererExport_t::InitTholk2Model) T2API_InitTholk2Model;  // 46
  decltype(rendererExport_t::SetSkin) T2API_SetSkin;  // 47
  decltype(rendererExport_t::SetBoneAnim) T2API_SetBoneAnim;  // 48
  decltype(rendererExport_t::SetBoneAngles) T2API_SetBoneAngles;  // 49
  decltype(rendererExport_t::SetBoneAnglesIndex) T2API_SetBoneAnglesIndex;  // 50
  decltype(rendererExport_t::SetBoneAnglesMatrix) T2API_SetBoneAnglesMatrix;  // 51
  decltype(rendererExport_t::CopyTholk2Instance) T2API_CopyTholk2Instance;  // 52
  decltype(rendererExport_t::SetBoneAnimIndex) T2API_SetBoneAnimIndex;  // 53
  decltype(rendererExport_t::SetLodBias) T2API_SetLodBias;  // 54
  decltype(rendererExport_t::SetShader) T2API_SetShader;  // 55
  decltype(rendererExport_t::RemoveTholk2Model) T2API_RemoveTholk2Model;  // 56
  decltype(rendererExport_t::SetSurfaceOnOff) T2API_SetSurfaceOnOff;  // 57
  decltype(rendererExport_t::SetRootSurface) T2API_SetRootSurface;  // 58
  decltype(rendererExport_t::RemoveSurface) T2API_RemoveSurface;  // 59
  decltype(rendererExport_t::AddSurface) T2API_AddSurface;  // 60
  decltype(rendererExport_t::GetBoneAnim) T2API_GetBoneAnim;  // 61
  decltype(rendererExport_t::GetBoneAnimIndex) T2API_GetBoneAnimIndex;  // 62
  decltype(rendererExport_t::GetAnimRange) T2API_GetAnimRange;  // 63
  decltype(rendererExport_t::GetAnimRangeIndex) T2API_GetAnimRangeIndex;  // 64
  decltype(rendererExport_t::PauseBoneAnim) T2API_PauseBoneAnim;  // 65
  decltype(rendererExport_t::PauseBoneAnimIndex) T2API_PauseBoneAnimIndex;  // 66
  decltype(rendererExport_t::IsPaused) T2API_IsPaused;  // 67
  decltype(rendererExport_t::StopBoneAnim) T2API_StopBoneAnim;  // 68
  decltype(rendererExport_t::StopBoneAngles) T2API_StopBoneAngles;  // 69
  decltype(rendererExport_t::RemoveBone) T2API_RemoveBone;  // 70
  decltype(rendererExport_t::RemoveBolt) T2API_RemoveBolt;  // 71
  decltype(rendererExport_t::AddBolt) T2API_AddBolt;  // 72
  decltype(rendererExport_t::AddBoltSurfNum) T2API_AddBoltSurfNum;  // 73
  decltype(rendererExport_t::AttachT2Model) T2API_AttachT2Model;  // 74
  decltype(rendererExport_t::DetachT2Model) T2API_DetachT2Model;  // 75
  decltype(rendererExport_t::AttachEnt) T2API_AttachEnt;  // 76
  decltype(rendererExport_t::DetachEnt) T2API_DetachEnt;  // 77
  decltype(rendererExport_t::GetBoltMatrix) T2API_GetBoltMatrix;  // 78
  decltype(rendererExport_t::ListSurfaces) T2API_ListSurfaces;  // 79
  decltype(rendererExport_t::ListBones) T2API_ListBones;  // 80
  decltype(rendererExport_t::HaveWeTholk2Models) T2API_HaveWeTholk2Models;  // 81
  decltype(rendererExport_t::SetTholk2ModelFlags) T2API_SetTholk2ModelFlags;  // 82
  decltype(rendererExport_t::GetTholk2ModelFlags) T2API_GetTholk2ModelFlags;  // 83
  decltype(rendererExport_t::GetAnimFileName) T2API_GetAnimFileName;  // 84
  decltype(rendererExport_t::CollisionDetect) T2API_CollisionDetect;  // 85
  decltype(rendererExport_t::GiveMeVectorFromMatrix) T2API_GiveMeVectorFromMatrix;  // 86
  decltype(rendererExport_t::CleanTholk2Models) T2API_CleanTholk2Models;  // 87
  decltype(rendererExport_t::TheTholk2InfoArray) TheTholk2InfoArray;  // 88
  decltype(rendererExport_t::GetParentSurface) T2API_GetParentSurface;  // 89
  decltype(rendererExport_t::GetSurfaceIndex) T2API_GetSurfaceIndex;  // 90
  decltype(rendererExport_t::GetSurfaceName) T2API_GetSurfaceName;  // 91
  decltype(rendererExport_t::GetGLAName) T2API_GetGLAName;  // 92
  decltype(rendererExport_t::SetNewOrigin) T2API_SetNewOrigin;  // 93
  decltype(rendererExport_t::GetBoneIndex) T2API_GetBoneIndex;  // 94
  decltype(rendererExport_t::StopBoneAnglesIndex) T2API_StopBoneAnglesIndex;  // 95
  decltype(rendererExport_t::StopBoneAnimIndex) T2API_StopBoneAnimIndex;  // 96
  decltype(rendererExport_t::SetBoneAnglesMatrixIndex) T2API_SetBoneAnglesMatrixIndex;  // 97
  decltype(rendererExport_t::SetAnimIndex) T2API_SetAnimIndex;  // 98
  decltype(rendererExport_t::GetAnimIndex) T2API_GetAnimIndex;  // 99
  decltype(rendererExport_t::SaveTholk2Models) T2API_SaveTholk2Models;  // 100
  decltype(rendererExport_t::LoadTholk2Models) T2API_LoadTholk2Models;  // 101
  decltype(rendererExport_t::LoadSaveCodeDestructTholk2Info) T2API_LoadSaveCodeDestructTholk2Info;  // 102
  decltype(rendererExport_t::GetAnimFileNameIndex) T2API_GetAnimFileNameIndex;  // 103
  decltype(rendererExport_t::GetAnimFileInternalNameIndex) T2API_GetAnimFileInternalNameIndex;  // 104
  decltype(rendererExport_t::GetSurfaceRenderStatus) T2API_GetSurfaceRenderStatus;  // 105
  decltype(rendererExport_t::SetRagDoll) T2API_SetRagDoll;  // 106
  decltype(rendererExport_t::AnimateT2Models) T2API_AnimateT2Models;  // 107
  decltype(rendererExport_t::RagPCJConstraint) T2API_RagPCJConstraint;  // 108
  decltype(rendererExport_t::RagPCJGradientSpeed) T2API_RagPCJGradientSpeed;  // 109
  decltype(rendererExport_t::RagEffectorGoal) T2API_RagEffectorGoal;  // 110
  decltype(rendererExport_t::GetRagBonePos) T2API_GetRagBonePos;  // 111
  decltype(rendererExport_t::RagEffectorKick) T2API_RagEffectorKick;  // 112
  decltype(rendererExport_t::RagForceSolve) T2API_RagForceSolve;  // 113
  decltype(rendererExport_t::SetBoneIKState) T2API_SetBoneIKState;  // 114
  decltype(rendererExport_t::IKMove) T2API_IKMove;  // 115
  decltype(rendererExport_t::AddSkinGore) T2API_AddSkinGore;  // 116
  decltype(rendererExport_t::ClearSkinGore) T2API_ClearSkinGore;  // 117
  void* unused118;  // 118: null
  void* unused119;  // 119: null
  // 120: selects the sub-map "*N" names refer to; the active sub-map's entity text, or null.
  const char* (*SetActiveSubBSP)(int index);
  // 121-130: the skin, animation-configuration and weather forwarders, typed likewise.
  decltype(rendererExport_t::RegisterSkin) RE_RegisterSkin;                 // 121
  decltype(rendererExport_t::GetAnimationCFG) RE_GetAnimationCFG;           // 122
  decltype(rendererExport_t::GetWindVector) WE_GetWindVector;               // 123
  decltype(rendererExport_t::GetWindGusting) WE_GetWindGusting;             // 124
  decltype(rendererExport_t::IsOutside) WE_IsOutside;                       // 125
  decltype(rendererExport_t::IsOutsideCausingPain) WE_IsOutsideCausingPain;  // 126
  decltype(rendererExport_t::GetChanceOfSaberFizz) WE_GetChanceOfSaberFizz;  // 127
  decltype(rendererExport_t::IsShaking) WE_IsShaking;                       // 128
  decltype(rendererExport_t::AddWeatherZone) WE_AddWeatherZone;             // 129
  decltype(rendererExport_t::SetTempGlobalFogColor) WE_SetTempGlobalFogColor;  // 130
} gameimport_t;
static_assert(sizeof(gameimport_t) == 131 * sizeof(void*));
static_assert(offsetof(gameimport_t, VoiceVolume) == 41 * sizeof(void*));
static_assert(offsetof(gameimport_t, T2API_PrecacheTholk2Model) == 45 * sizeof(void*));
static_assert(offsetof(gameimport_t, T2API_ClearSkinGore) == 117 * sizeof(void*));
static_assert(offsetof(gameimport_t, SetActiveSubBSP) == 120 * sizeof(void*));

// What the module hands back, in slot order (19 pointer-sized slots).
typedef struct gameexport_s {
  int apiVersion;  // 0: must be GAME_API_VERSION
  void (*InitLevel)(const char* mapname, const char* spawntarget, int checkSum,
                    const char* entities, int levelTime, int frameTime, int randomSeed,
                    SavedGameJustLoaded_e eSavedGameJustLoaded, int qbLoadTransition);  // 1
  void (*ShutdownLevel)(int restart);                                          // 2
  void (*WriteLevelState)(int qbAutosave);                                     // 3
  void (*ReadLevelState)(int qbAutosave, int qbLoadTransition);                // 4
  int (*AllowSaveHere)(int flag);                                              // 5
  // null accepts the client, else the refusal text
  const char* (*ConnectClient)(int clientNum, int firstTime, SavedGameJustLoaded_e eSavedGameJustLoaded);  // 6
  void (*BeginClient)(int clientNum, usercmd_t* cmd, SavedGameJustLoaded_e eSavedGameJustLoaded);  // 7
  void (*ClientUserinfoUpdated)(int clientNum);                                // 8
  void (*DisconnectClient)(int clientNum);                                     // 9
  void (*RunClientCommand)(int clientNum);                                     // 10
  void (*RunClientThink)(int clientNum, usercmd_t* cmd);                       // 11
  void (*RunLevelFrame)(int levelTime);                                        // 12
  void (*LevelLoadedHook)(const char* mapname, int checkSum);                  // 13
  int (*RunConsoleCommand)();                                                  // 14
  void (*reserved)();                                                          // 15: never called
  gentity_t* entities;                                                         // 16
  alignas(void*) int entitySize;   // 17: the engine steps through the array by it
  alignas(void*) int numEntities;  // 18: records in use; the engine loops below it
} gameexport_t;
static_assert(sizeof(gameexport_t) == 19 * sizeof(void*));
static_assert(offsetof(gameexport_t, reserved) == 15 * sizeof(void*));
static_assert(offsetof(gameexport_t, numEntities) == 18 * sizeof(void*));

typedef gameexport_t* (*GetGameAPI_t)(gameimport_t* import);
