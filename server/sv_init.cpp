// The server's start-up, level spawn and shutdown, its configuration strings and the
// snapshot-entity ring. Leans on the collision model, the game-module interface, the
// client's and the renderer's level-load hooks and the zone.
#include "client/client.h"
#include "server/sv_local.h"
#include "shared/q_miniheap.h"
#include "sound/sound.h"

serverLevel_t sv;
serverPersistent_t svs;
CMiniHeap* T2VertSpaceServer;

cvar_t* sv_fps;
cvar_t* sv_timeout;
cvar_t* sv_zombietime;
cvar_t* sv_reconnectlimit;
cvar_t* sv_showloss;
cvar_t* sv_killserver;
cvar_t* sv_mapname;
cvar_t* sv_spawntarget;
cvar_t* sv_mapChecksum;
cvar_t* sv_serverid;
cvar_t* sv_testsave;
cvar_t* sv_compress_saved_games;

namespace {

constexpr int MINIHEAP_SIZE = 256 * 1024;

// Created once and kept for the life of the process: skeletal collision never allocates.
CMiniHeap* SV_CreateScratchHeap() {
  static CMiniHeap heap(static_cast<char*>(Z_Malloc(MINIHEAP_SIZE, TAG_THOLK2, qtrue)), MINIHEAP_SIZE);
  return &heap;
}

void SV_FreeConfigstrings() {
  for (char*& cs : sv.configstrings) {
    if (cs) Z_Free(cs);
    cs = nullptr;
  }
}

void SV_FreeSnapshotEntities() {
  if (svs.snapshotEntities) Z_Free(svs.snapshotEntities);
  svs.snapshotEntities = nullptr;
}

// The first level's start-up of the persistent record.
void SV_Startup() {
  if (svs.initialized) Com_Error(ERR_FATAL, "SV_Startup: svs.initialized");
  svs.clients = static_cast<client_t*>(Z_Malloc(sizeof(client_t), TAG_CLIENTS, qtrue));
  svs.numSnapshotEntities = NUM_SNAPSHOT_ENTITIES;
  svs.initialized = 1;
  Cvar_Set("sv_running", "1");
}

void SV_SetServerClock() {
  if (re.SetTime) re.SetTime(sv.time, 0);
}

// One game frame of the spawn's settling sequence.
void SV_SettlingFrame() {
  ge->RunLevelFrame(sv.time);
  sv.time += 100;
  SV_SetServerClock();
}

}  // namespace

void SV_SetInfoConfigstring(int index, int flag) {
  const char* info = Cvar_InfoString(flag);
  SV_SetConfigstring(index, info ? info : "");
  cvar_modifiedFlags &= ~flag;
}

void SV_Init() {
  SV_AddOperatorCommands();
  Cvar_Get("protocol", va("%i", PROTOCOL_VERSION), CVAR_SERVERINFO | CVAR_ROM);
  sv_mapname = Cvar_Get("mapname", "nomap", CVAR_SERVERINFO | CVAR_ROM);
  Cvar_Get("helpUsTarsk", "0", CVAR_SYSTEMINFO);
  sv_serverid = Cvar_Get("sv_serverid", "0", CVAR_SYSTEMINFO | CVAR_ROM);
  sv_fps = Cvar_Get("sv_fps", "20", 0);
  // Seconds, taken as milliseconds of level time: at most what an int of milliseconds holds.
  // A timeout below one second would drop a player whose packets arrive every frame.
  constexpr float kMaxSeconds = 2147483.0f;
  sv_timeout = Cvar_Get("sv_timeout", "120", 0);
  Cvar_CheckRange(sv_timeout, 1, kMaxSeconds, qtrue);
  sv_zombietime = Cvar_Get("sv_zombietime", "2", 0);
  Cvar_CheckRange(sv_zombietime, 0, kMaxSeconds, qtrue);
  Cvar_Get("nextmap", "", 0);
  sv_spawntarget = Cvar_Get("spawntarget", "", 0);
  sv_reconnectlimit = Cvar_Get("sv_reconnectlimit", "3", 0);
  Cvar_CheckRange(sv_reconnectlimit, 0, kMaxSeconds, qtrue);
  sv_showloss = Cvar_Get("sv_showloss", "0", 0);
  sv_killserver = Cvar_Get("sv_killserver", "0", 0);
  sv_mapChecksum = Cvar_Get("sv_mapChecksum", "", CVAR_ROM);
  sv_testsave = Cvar_Get("sv_testsave", "0", 0);
  sv_compress_saved_games = Cvar_Get("sv_compress_saved_games", "1", 0);
  T2VertSpaceServer = SV_CreateScratchHeap();
}

void SV_SpawnServer(const char* mapname, ForceReload_e eForceReload, qboolean bAllowScreenDissolve) {
  // The name is kept: callers may pass a variable's string, which the spawn replaces.
  char map[MAX_QPATH];
  Y_strncpyz(map, mapname ? mapname : "", sizeof(map));

  if (re.RegisterMedia_LevelLoadBegin) re.RegisterMedia_LevelLoadBegin(map, eForceReload, bAllowScreenDissolve);
  // A kill asked for before this level (the main menu opening asks for one) was for the server
  // before it; the next frame would otherwise end the level just started.
  if (sv_killserver) Cvar_Set("sv_killserver", "0");
  Cvar_SetValue("cl_paused", 0);
  Cvar_Set("timescale", "1");

  SV_ShutdownGameProgs(1);
  // The player's entity lived in the module just closed.
  if (svs.clients) svs.clients->gentity = nullptr;

  Com_Printf("------ Server Initialization ------\n%s\n", com_version ? com_version->string : HALVEX_VERSION);
  Com_Printf("Server: %s\n", map);

  SV_FreeSnapshotEntities();
  CL_MapLoading();
  if (!CM_SameMap(map)) CM_ClearMap();

  if (T2VertSpaceServer) T2VertSpaceServer->ResetHeap();
  Hunk_Clear();
  SV_FreeConfigstrings();
  Cvar_Defrag();

  if (!com_sv_running || !com_sv_running->integer) SV_Startup();
  if (re.SVModelInit) re.SVModelInit();

  svs.snapshotEntities = static_cast<entityState_t*>(
      Z_Malloc(static_cast<int>(sizeof(entityState_t)) * NUM_SNAPSHOT_ENTITIES, TAG_CLIENTS, qtrue));
  svs.nextSnapshotEntities = 0;

  Music_SetLevelName(map);
  Cvar_Set("nextmap", va("map %s", map));

  memset(&sv, 0, sizeof(sv));
  sv.subBSPIndex = -1;
  for (char*& cs : sv.configstrings) cs = CopyString("");

  sv.time = 1000;
  SV_SetServerClock();

  int checksum = 0;
  CM_LoadMap(va("maps/%s.bsp", map), qfalse, &checksum, qfalse);

  Cvar_Set("mapname", map);
  Cvar_Set("sv_mapChecksum", va("%i", checksum));

  sv.serverId = com_frameTime;
  Cvar_Set("sv_serverid", va("%i", sv.serverId));

  SV_ClearWorld();
  sv.state = SERVER_LOADING;

  SV_InitGameProgs();
  for (int i = 0; i < 3; i++) SV_SettlingFrame();
  ge->LevelLoadedHook(Cvar_VariableString("mapname"), Cvar_VariableIntegerValue("sv_mapChecksum"));

  for (int i = 0; i < ge->numEntities && i < MAX_GENTITIES; i++) {
    gentity_t* ent = SV_GentityNum(i);
    if (ent && ent->inuse && ent->linked) ent->s.number = i;
  }

  client_t* cl = svs.clients;
  cl->lastPacketTime = 0;
  cl->lastConnectTime = 0;
  // What the frames hold is of the level before; saving must not take it for this one's.
  for (clientSnapshot_t& frame : cl->frames) frame.ofThisLevel = false;
  if (cl->state >= CLIENT_CONNECTED) {
    const char* denied = ge->ConnectClient(0, qfalse, SGJL_NOTHING);
    if (denied) {
      SV_DropClient(cl, denied);
    } else {
      // The new level's gamestate goes out when the client's next move arrives.
      cl->state = CLIENT_CONNECTED;
    }
  }

  SV_SettlingFrame();

  SV_SetInfoConfigstring(CS_SYSTEMINFO, CVAR_SYSTEMINFO);
  SV_SetInfoConfigstring(CS_SERVERINFO, CVAR_SERVERINFO);
  sv.state = SERVER_GAME;

  Hunk_SetMark();
  Z_Validate();
  Z_Validate();
  Z_Validate();
  // The level is loaded: the next "load" may run, whether or not a renderer is there to say
  // its media are done as well.
  gbAlreadyDoingLoad = 0;

  Com_Printf("-----------------------------------\n");
}

void SV_Shutdown(const char* finalmsg) {
  if (!com_sv_running || !com_sv_running->integer) return;

  client_t* cl = svs.clients;
  if (!com_errorEntered && cl) {
    SV_SendServerCommand(nullptr, "print \"%s\"", finalmsg ? finalmsg : "");
    SV_SendServerCommand(nullptr, "disconnect");
    // Twice, so that the client gets both commands even if it misses one message.
    if (cl->state >= CLIENT_CONNECTED) {
      SV_SendClientFinalSnapshot(cl);
      SV_SendClientFinalSnapshot(cl);
    }
  }

  SV_RemoveOperatorCommands();
  SV_ShutdownGameProgs(0);

  SV_FreeSnapshotEntities();
  SV_FreeConfigstrings();
  memset(&sv, 0, sizeof(sv));
  sv.subBSPIndex = -1;

  if (cl) {
    SV_FreeClient(cl);
    Z_Free(cl);
  }
  memset(&svs, 0, sizeof(svs));
  CM_CleanLeafCache();
  Cvar_Set("sv_running", "0");
}

// ---- configuration strings -------------------------------------------------------------------

void SV_SetConfigstring(int index, const char* val) {
  if (static_cast<unsigned>(index) >= MAX_CONFIGSTRINGS) Com_Error(ERR_DROP, "SV_SetConfigstring: bad index %i\n", index);
  if (!val) val = "";
  char*& cs = sv.configstrings[index];
  if (cs && !strcmp(cs, val)) return;
  if (cs) Z_Free(cs);
  cs = CopyString(val);
  if (sv.state == SERVER_GAME) SV_SendServerCommand(nullptr, "cs %i \"%s\"\n", index, val);
}

void SV_GetConfigstring(int index, char* buffer, int bufferSize) {
  if (bufferSize < 1) Com_Error(ERR_DROP, "SV_GetConfigstring: bufferSize == %i", bufferSize);
  if (static_cast<unsigned>(index) >= MAX_CONFIGSTRINGS) Com_Error(ERR_DROP, "SV_GetConfigstring: bad index %i\n", index);
  const char* cs = sv.configstrings[index];
  Y_strncpyz(buffer, cs ? cs : "", bufferSize);
}

// ---- the snapshot-entity ring ------------------------------------------------------------------

entityState_t* SV_SnapshotEntityRing(int* count) {
  *count = svs.snapshotEntities ? NUM_SNAPSHOT_ENTITIES : 0;
  return svs.snapshotEntities;
}
