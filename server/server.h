// The server's public face: what the core and the client call of it.
#pragma once

#include "core/core.h"
#include "core/net.h"
#include "server/collision/cm_public.h"
#include "shared/tr_public.h"

// Called by the core's start-up, frame and error handling.
void SV_Init();
void SV_Frame(int msec, float fraction);
void SV_Shutdown(const char* finalmsg);
void SV_PacketEvent(netadr_t from, msg_t* msg);

// Loads and starts a level; the map commands and the savegame loader call it. The reload
// request goes on to the renderer's level-load start.
constexpr ForceReload_e RELOAD_NONE = eForceReload_NOTHING;
constexpr ForceReload_e RELOAD_WORLD = eForceReload_BSP;
constexpr ForceReload_e RELOAD_MODELS = eForceReload_MODELS;
constexpr ForceReload_e RELOAD_ALL = eForceReload_ALL;
void SV_SpawnServer(const char* mapname, ForceReload_e eForceReload, qboolean bAllowScreenDissolve);

// Savegame system, called by the error path.
void SG_Shutdown();
void SG_WipeSavegame(const char* name);

// A console command no registered command took, offered to the game-logic module.
int SV_GameCommand();
// The player's state while a game runs (the client's entity's game client); null without one.
struct playerState_s* SV_LocalPlayerState();
// One savegame chunk: id of four characters, first in the most significant byte.
#define MAKE_CHID(a, b, c, d)                                                              \
  ((static_cast<unsigned int>(static_cast<unsigned char>(a)) << 24) |                      \
   (static_cast<unsigned int>(static_cast<unsigned char>(b)) << 16) |                      \
   (static_cast<unsigned int>(static_cast<unsigned char>(c)) << 8) |                       \
   static_cast<unsigned int>(static_cast<unsigned char>(d)))
int SG_Append(unsigned int chid, const void* data, int length);  // 1 on success
int SG_Read(unsigned int chid, void* buffer, int length, void** allocation = nullptr);
int SG_ReadOptional(unsigned int chid, void* buffer, int length, void** allocation = nullptr);

// Savegame files "saves/<name>.sav" in the home directory; "current" is written first and
// moved to its name when complete. Results are 1 on success, 0 on failure.
#define SG_VERSION 1
#define SG_COMMENT_SIZE 64
// The longest savegame name: the last loaded name is kept in a comment-sized buffer.
#define SG_MAX_NAME_LENGTH (SG_COMMENT_SIZE - 1)
int SG_WriteSavegame(const char* name, int automatic);
int SG_ReadSavegame(const char* name);
// The time stamp of the savegame (0 when it is missing, of another version or incomplete);
// comment and map name are 64-byte buffers, either may be null.
int SG_GetSaveGameComment(const char* name, char* comment, char* mapName);
int SG_GetSaveGameMapName(const char* name, char* mapName);  // 1 when the map name was read
void SG_StoreSaveGameComment(const char* comment);
int SG_GameAllowedToSaveHere(int flag);
void SG_TestSave();
int SV_TryLoadTransition(const char* mapName);
// The four characters of a chunk id, in a static buffer.
const char* SG_GetChidText(unsigned int chid);
// A load is under way; the renderer clears it at the end of the level load.
extern int gbAlreadyDoingLoad;

// Traces and contents against the world and the game module's linked entities; the game
// module and the renderer reach them through their import tables. mins and maxs may be
// null; eT2Collision 0 skips the test against posed skeletal models.
void SV_Trace(trace_t* results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
              const vec3_t end, int passEntityNum, int contentmask, int eT2Collision = 0,
              int useLod = 0);
int SV_PointContents(const vec3_t p, int passEntityNum);

// The snapshot-entity ring that entity references in messages index: its first record and
// its number of records; null when no level has allocated it.
entityState_t* SV_SnapshotEntityRing(int* count);
