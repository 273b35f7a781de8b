// The server's internal header, shared by its own files only: the level and persistent
// records, the client record, the entity shadows and sector tree, and the game-module state.
#pragma once

#include "core/core.h"
#include "server/collision/cm_public.h"
#include "client/client.h"  // cgvm, the client game the module's load attaches
#include "server/server.h"
#include "shared/g_public.h"
#include "shared/q_protocol.h"

#define NUM_SNAPSHOT_ENTITIES 512 // the snapshot-entity ring
#define MAX_ENT_CLUSTERS 16
#define MAX_SNAPSHOT_AREA_BYTES 32

// A level past this time restarts rather than run on towards the int's end: seven times
// 2^28 ms, about 21.7 days. A frame that starts below it runs at most 2 s of game frames, so
// no level time beyond SV_MAX_LEVEL_TIME is ever saved.
constexpr int TIME_WRAP_LIMIT = 0x70000000;
constexpr int SV_MAX_LEVEL_TIME = TIME_WRAP_LIMIT + 2000;

// ---- the sector tree and the entity shadows ---------------------------------------------------

#define AREA_DEPTH 8
#define AREA_NODES 1024

struct svEntity_s;

typedef struct worldSector_s {
  int axis;  // 0 x, 1 y, -1 a leaf sector
  float dist;
  struct worldSector_s* children[2];  // [0] above the split, [1] below
  struct svEntity_s* entities;        // newest first
} worldSector_t;

typedef struct svEntity_s {
  worldSector_t* worldSector;
  struct svEntity_s* nextEntityInWorldSector;
  int numClusters;
  int clusternums[MAX_ENT_CLUSTERS];
  int lastCluster;  // when more than 16 clusters are touched
  int areanum;
  int areanum2;     // -1 unless the entity touches two areas
  int snapshotCounter;
} svEntity_t;

extern worldSector_t sv_worldSectors[AREA_NODES];
extern int sv_numworldSectors;

// ---- the level and persistent records ------------------------------------------------------

typedef enum {
  SERVER_DEAD = 0,
  SERVER_LOADING = 1,
  SERVER_GAME = 2,
} serverState_t;

typedef struct {
  serverState_t state;
  int serverId;
  int snapshotCounter;
  int time;
  int timeResidual;
  float timeResidualFraction;
  char* configstrings[MAX_CONFIGSTRINGS];
  int subBSPIndex;          // -1 for the world map
  int subBSPModelOffset;
  char* subBSPEntityString;
  svEntity_t svEntities[MAX_GENTITIES];
} serverLevel_t;

typedef enum {
  CLIENT_FREE = 0,
  CLIENT_ZOMBIE = 1,
  CLIENT_CONNECTED = 2,
  CLIENT_PRIMED = 3,
  CLIENT_ACTIVE = 4,
} clientState_t;

typedef struct {
  int areabytes;
  byte areabits[MAX_SNAPSHOT_AREA_BYTES];
  playerState_t ps;
  int numEntities;
  int firstEntity;
  // ps was built in the running level; a new level clears it in every frame.
  bool ofThisLevel;
} clientSnapshot_t;

typedef struct client_s {
  clientState_t state;
  char userinfo[MAX_INFO_STRING];
  char* reliableCommands[MAX_RELIABLE_COMMANDS];
  int reliableSequence;
  int reliableAcknowledge;
  int gamestateMessageNum;
  usercmd_t lastUsercmd;
  int lastCmdNum;
  int lastClientCommand;
  gentity_t* gentity;
  char name[32];
  int deltaMessage;
  int lastPacketTime;
  int lastConnectTime;
  int droppedCommands;
  int timeoutCount;
  clientSnapshot_t frames[PACKET_BACKUP];
  netchan_t netchan;
} client_t;

typedef struct {
  int initialized;
  client_t* clients;
  int numSnapshotEntities;
  int nextSnapshotEntities;
  entityState_t* snapshotEntities;
} serverPersistent_t;

extern serverLevel_t sv;
extern serverPersistent_t svs;

// ---- the game module (sv_game.cpp) -------------------------------------------------------------

extern gameexport_t* ge;
extern SavedGameJustLoaded_e eSavedGameJustLoaded;
extern int ybLoadTransition;

void SV_InitGameProgs();
void SV_ShutdownGameProgs(int restart);
// The import table as SV_InitGameProgs fills it (tests hand it to the module directly).
void SV_FillGameImports(gameimport_t* import);

gentity_t* SV_GentityNum(int num);  // null when num names no record of the module
svEntity_t* SV_SvEntityForGentity(const gentity_t* gEnt);
gentity_t* SV_GEntityForSvEntity(const svEntity_t* svEnt);

void SV_GameDropClient(int clientNum, const char* reason);
void SV_GameSendServerCommand(int clientNum, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);
void SV_GetUserinfo(int index, char* buffer, int bufferSize);
void SV_SetUserinfo(int index, const char* val);
void SV_GetServerinfo(char* buffer, int bufferSize);
void* G_ZMalloc_Helper(int size, memtag_t tag, qboolean zeroIt);
const char* SV_SetActiveSubBSP(int index);
void SV_SetBrushModel(gentity_t* ent, const char* name);
int SV_inPVS(const vec3_t p1, const vec3_t p2);
int SV_inPVSIgnorePortals(const vec3_t p1, const vec3_t p2);
void SV_AdjustAreaPortalState(gentity_t* ent, int open);
int SV_EntityContact(const vec3_t mins, const vec3_t maxs, const gentity_t* gEnt);

// ---- world sectors and entity clipping (sv_world.cpp) ------------------------------------------

void SV_ClearWorld();
void SV_LinkEntity(gentity_t* ent);
void SV_UnlinkEntity(gentity_t* ent);
int SV_AreaEntities(const vec3_t mins, const vec3_t maxs, gentity_t** list, int maxcount);
clipHandle_t SV_ClipHandleForEntity(const gentity_t* ent);
void SV_SectorList_f();

// ---- lifecycle, connection and snapshots (sv_init, sv_main, sv_client, sv_snapshot) ----------

void SV_SetConfigstring(int index, const char* val);
// The info string of the variables with the flag into the configuration string; clears the
// flag's modified mark.
void SV_SetInfoConfigstring(int index, int flag);
void SV_GetConfigstring(int index, char* buffer, int bufferSize);
void SV_SendServerCommand(client_t* cl, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);
void SV_DropClient(client_t* drop, const char* reason);
// The server's skeletal scratch heap, lent to skeletal collision tests.
class CMiniHeap;
extern CMiniHeap* T2VertSpaceServer;

extern cvar_t* sv_fps;
extern cvar_t* sv_timeout;
extern cvar_t* sv_zombietime;
extern cvar_t* sv_reconnectlimit;
extern cvar_t* sv_showloss;
extern cvar_t* sv_killserver;
extern cvar_t* sv_mapname;
extern cvar_t* sv_spawntarget;
extern cvar_t* sv_mapChecksum;
extern cvar_t* sv_serverid;
extern cvar_t* sv_testsave;
extern cvar_t* sv_compress_saved_games;

void SV_CheckTimeouts();

// sv_client.cpp
void SV_DirectConnect(netadr_t from);
void SV_SendClientGameState(client_t* client);
void SV_ExecuteClientMessage(client_t* cl, msg_t* msg);
void SV_UserMove(client_t* cl, msg_t* msg);
void SV_ExecuteClientCommand(client_t* cl, const char* s);
void SV_FreeClient(client_t* client);  // may be null
void SV_UpdateUserinfo_f(client_t* cl);
void SV_Disconnect_f(client_t* cl);

// sv_snapshot.cpp
typedef struct {
  int numSnapshotEntities;
  int snapshotEntities[MAX_GENTITIES];
} snapshotEntityNumbers_t;

extern const float sv_sightRangeForLevel[6];

void SV_SendClientMessages();
void SV_SendClientSnapshot(client_t* client);
// The snapshots of the shutdown's final message: the ring they would name is freed before
// the client reads them, so every entity goes as removed.
void SV_SendClientFinalSnapshot(client_t* client);
void SV_SendClientEmptyMessage(client_t* client);
void SV_SendMessageToClient(msg_t* msg, client_t* client);
void SV_AddEntitiesVisibleFromPoint(const vec3_t origin, clientSnapshot_t* frame,
                                    snapshotEntityNumbers_t* eNums, int portal);
// Ascending entity numbers; two equal numbers are a drop error.
void SV_SortEntityNumbers(int* nums, int count);

// ---- savegames (sg_*.cpp) ---------------------------------------------------------------------

// Packs n bytes into out; the packed length, or -1 when it does not fit in outSize bytes.
int SG_PackRLE(const byte* in, int n, byte* out, int outSize);
// 1 when the p packed bytes unpack to exactly n bytes, neither side overrun; else 0.
int SG_UnpackRLE(const byte* in, int p, byte* out, int n);
// "saves/<name>.sav" with every "/" made "_", in one of 8 rotating buffers; null for a name
// that could leave the save directory ("..", "::", absolute forms) or is longer than
// SG_MAX_NAME_LENGTH.
const char* SG_AddSavePath(const char* name);
int SG_Open(const char* name);   // opens for reading and checks "_VER"; 1 on success
// A string-package text with its one "%s" filled in; the text is data, never a format.
const char* SG_FillText(const char* key, const char* arg);
// Closes the open savegame and frees the packer's scratch; 0 when the close showed that
// what was written did not reach the file.
int SG_Close();
// Reads every chunk from here to the end, checking each as SG_Read does, and comes back:
// a damaged file is refused before any of it is applied. 1 when every chunk is sound.
int SG_VerifyChunks();
// What the last chunk read that failed said, in test-only mode as well.
const char* SG_LastReadError();
extern fileHandle_t fhSaveGame;
extern int giSaveGameVersion;
extern int gbSGWriteFailed;
extern int ybSGReadIsTestOnly;
extern char saveGameComment[SG_COMMENT_SIZE];
extern char sLastSaveFileLoaded[SG_COMMENT_SIZE];
// The console commands "save", "load" and "wipe".
// The player state of the frame that saving reads (the one the next snapshot fills), or null
// while that frame holds nothing of the running level.
const playerState_t* SV_SaveCheckedPlayerState();
void SV_SaveGame_f();
void SV_LoadGame_f();
void SV_WipeGame_f();

// ---- operator commands and level transitions (sv_ccmds.cpp) ---------------------------------------

void SV_AddOperatorCommands();  // once; later calls do nothing
void SV_RemoveOperatorCommands();
// Starts the level named by the command's second word; 1 when it was started.
int SV_Map_(ForceReload_e reload);
int SV_MapByName(const char* name, ForceReload_e reload);
// The carried player state into "playersave", "playerammo", "playerinv", "playerfplvl".
void SV_Player_EndOfLevelSave();
// The running map: the "mapname" key of the server info string.
const char* SV_RunningMapName();
void SV_Map_f();  // "map", "devmap", "devmapbsp", "devmapmdl", "devmapsnd", "devmapall"
void SV_MapTransition_f();
void SV_LoadTransition_f();
void SV_Serverinfo_f();
void SV_Systeminfo_f();
void SV_DumpUser_f();
void SV_Status_f();
