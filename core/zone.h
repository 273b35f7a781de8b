// Zone memory: tagged heap blocks with markers, per-tag counters, and the level "hunk".
#pragma once

#include "shared/q_shared.h"

typedef enum {
  TAG_ALL, TAG_HUNKALLOC, TAG_HUNKMISCMODELS, TAG_FILESYS, TAG_EVENT,
  TAG_CLIPBOARD, TAG_LISTFILES, TAG_AMBIENTSET, TAG_G_ALLOC, TAG_CLIENTS,
  TAG_STATIC, TAG_SMALL, TAG_MODEL, TAG_MODEL_MD3, TAG_MODEL_GLM,
  TAG_MODEL_GLA, TAG_ORVANE, TAG_IMAGE_T, TAG_TEMP_WORKSPACE, TAG_TEMP_TGA,
  TAG_TEMP_JPG, TAG_TEMP_PNG, TAG_SND_MP3STREAMHDR, TAG_SND_DYNAMICMUSIC, TAG_SND_RAWDATA,
  TAG_THOLK2, TAG_BSP, TAG_BSP_DISKIMAGE, TAG_GP2, TAG_SPECIAL_MEM_TEST,
  TAG_ANIMATION_CFG, TAG_SAVEGAME, TAG_SHADERTEXT, TAG_CM_TERRAIN, TAG_R_TERRAIN,
  TAG_INFLATE, TAG_DEFLATE, TAG_POINTCACHE, TAG_NEWDEL, TAG_MINIZIP,
  TAG_COUNT
} memtag_t;
static_assert(TAG_COUNT == 40);

extern const char* const psTagStrings[TAG_COUNT + 1];
extern cvar_t* com_validateZone;  // every zone call checks the blocks while set

void Com_InitZoneMemory();
void Com_ShutdownZoneMemory();
void* Z_Malloc(int size, memtag_t tag, qboolean zeroFill = qfalse, int alignment = 4);
void* S_Malloc(int size);
char* CopyString(const char* text);
int Z_Free(void* ptr);
void Z_TagFree(memtag_t tag);
int Z_Size(void* ptr);
int Z_MemSize(memtag_t tag);
// 1 when the pointer is the data of a live block of the tag (TAG_ALL: of any tag).
int Z_IsFromZone(const void* ptr, memtag_t tag);
void Z_MorphMallocTag(void* ptr, memtag_t newTag);
void Z_Validate();
void Com_TouchMemory();

void Hunk_Clear();
void Hunk_ClearToMark();
void Hunk_SetMark();
void Com_ShutdownHunkMemory();

// Commands "zone_stats" and "zone_details".
void Z_Stats_f();
void Z_Details_f();

// ---- seams for tests ------------------------------------------------------------------
// The heap the zone takes its blocks from; null restores malloc/calloc.
typedef void* (*zoneHeapAlloc_t)(size_t bytes, qboolean zeroFill);
void Z_SetHeapAllocator(zoneHeapAlloc_t alloc);

// One step of the out-of-memory recovery: returns non-zero when it made memory available.
// bytesNeeded is the whole heap request (data, header and tail marker).
typedef struct {
  const char* name;
  int (*run)(size_t bytesNeeded);
} zoneRecoveryStep_t;
#define ZONE_RECOVERY_STEPS 5
// Replaces the recovery chain (count steps, run in order); null restores the engine's own.
void Z_SetRecoverySteps(const zoneRecoveryStep_t* steps, int count);
// Bytes the heap is asked for beyond the data: the header and the tail marker.
int Z_BlockOverhead();
