// The server half of the game-module interface: the import table, starting and stopping
// the module, and the small services that exist for it (entity records, user info, brush
// models, visibility, area portals, contact, sub-maps). Leans on the loader and the clip map.
#include "client/client.h"
#include "platform/platform.h"
#include "server/sv_forwarders.h"
#include "server/sv_local.h"
#include "sound/sound.h"

// The loaded module's function table, null while none is running. It points into the module, so it
// has to be nulled whenever the module is unloaded.
gameexport_t* ge;
// Tells the module in InitLevel, ConnectClient and BeginClient whether the level comes from a
// save. SV_ClientEnterWorld resets it once the automatic save is done.
SavedGameJustLoaded_e eSavedGameJustLoaded;
// 1 while SV_LoadTransition_f runs, otherwise 0. InitLevel receives it, and SV_AutoSave uses it to
// tell a transition from an ordinary load.
int ybLoadTransition;

namespace {
// Static because the module is handed its address, not a local table that would vanish when
// SV_InitGameProgs returns.
gameimport_t gameImports;
}  // namespace

// ---- entity records --------------------------------------------------------------------------

gentity_t* SV_GentityNum(int num) {
  // Null stands for no module, no entity array or a number out of range, so callers have to test
  // the result.
  if (!ge || !ge->entities || num < 0 || num >= ge->numEntities || num >= MAX_GENTITIES) return nullptr;
  // Steps by the module's own record size in bytes, not by sizeof(gentity_t): with an entitySize
  // of 1000, entity 3 starts 3000 bytes in.
  return reinterpret_cast<gentity_t*>(reinterpret_cast<byte*>(ge->entities) +
                                      static_cast<ptrdiff_t>(ge->entitySize) * num);
}

playerState_t* SV_LocalPlayerState() {
  if (!svs.clients) return nullptr;
  gentity_t* player = SV_GentityNum(0);
  return player ? player->client : nullptr;
}

svEntity_t* SV_SvEntityForGentity(const gentity_t* gEnt) {
  // The server's record is found by s.number, not by the entity's address, so that number must be
  // right before the call. ERR_DROP doesn't return, which keeps a bad number from reaching the
  // array.
  if (!gEnt || gEnt->s.number < 0 || gEnt->s.number >= MAX_GENTITIES)
    Com_Error(ERR_DROP, "SV_SvEntityForGentity: bad gEnt");
  return &sv.svEntities[gEnt->s.number];
}

gentity_t* SV_GEntityForSvEntity(const svEntity_t* svEnt) {
  // The record's position in sv.svEntities is the entity number. The result is null when the
  // module has no entity of that number.
  return SV_GentityNum(static_cast<int>(svEnt - sv.svEntities));
}

// ---- clients, user info, commands, memory ----------------------------------------------------

void SV_GameDropClient(int clientNum, const char* reason) {
  // The only client is number 0; a request for another number is ignored.
  if (clientNum != 0 || !svs.clients) return;
  SV_DropClient(svs.clients, reason);
}

// The text is formatted once here and then passed on as an argument to "%s", so a percent sign in
// it isn't taken for a format again. Client -1 is passed on as a null client, 0 as the one client,
// and other numbers send nothing. Text beyond 8191 characters is cut.
void SV_GameSendServerCommand(int clientNum, const char* fmt, ...) {
  char text[8192];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (clientNum == -1) {
    SV_SendServerCommand(nullptr, "%s", text);
  } else if (clientNum == 0 && svs.clients) {
    SV_SendServerCommand(svs.clients, "%s", text);
  }
}

void SV_GetUserinfo(int index, char* buffer, int bufferSize) {
  // A bad size or index ends in a drop error before the buffer is touched; with no client the
  // caller gets an empty string.
  if (bufferSize < 1) Com_Error(ERR_DROP, "SV_GetUserinfo: bufferSize == %i", bufferSize);
  if (index != 0) Com_Error(ERR_DROP, "SV_GetUserinfo: bad index %i\n", index);
  Y_strncpyz(buffer, svs.clients ? svs.clients->userinfo : "", bufferSize);
}

void SV_SetUserinfo(int index, const char* val) {
  if (index != 0) Com_Error(ERR_DROP, "SV_SetUserinfo: bad index %i\n", index);
  if (!svs.clients) return;
  Y_strncpyz(svs.clients->userinfo, val ? val : "", sizeof(svs.clients->userinfo));
}

void SV_GetServerinfo(char* buffer, int bufferSize) {
  if (bufferSize < 1) Com_Error(ERR_DROP, "SV_GetServerinfo: bufferSize == %i", bufferSize);
  const char* info = Cvar_InfoString(CVAR_SERVERINFO);
  Y_strncpyz(buffer, info ? info : "", bufferSize);
}

// Blocks the module takes with TAG_G_ALLOC need not be freed one by one: SV_InitGameProgs frees
// that whole tag before the next level starts.
void* G_ZMalloc_Helper(int size, memtag_t tag, qboolean zeroIt) {
  return Z_Malloc(size, tag, zeroIt, 4);
}

// ---- brush models and sub-maps -----------------------------------------------------------------

const char* SV_SetActiveSubBSP(int index) {
  // The argument is a sub-map's model number, which the clip map turns into a slot. While a slot
  // is active, SV_SetBrushModel shifts the "*" model numbers; a negative index turns that off
  // again.
  const int slot = index < 0 ? -1 : CM_FindSubBSP(index);
  if (slot < 0) {  // a number naming no sub-map counts as none
    sv.subBSPIndex = -1;
    return nullptr;
  }
  sv.subBSPIndex = slot;
  // Left as it was when no sub-map is chosen, so it means something only while subBSPIndex isn't
  // -1.
  sv.subBSPModelOffset = index;
  sv.subBSPEntityString = CM_SubBSPEntityString(slot);
  return sv.subBSPEntityString;
}

// Sets the entity's model index, bounds and contents from one of two name forms: "*" and a number
// for a model inside the loaded map, "#" and a name for a map loaded as a sub-map. Other names are
// a drop error.
void SV_SetBrushModel(gentity_t* ent, const char* name) {
  if (!name) Com_Error(ERR_DROP, "SV_SetBrushModel: NULL model for ent number %d", ent->s.number);

  if (name[0] == '*') {
    ent->s.modelindex = atoi(name + 1);
    // Numbers in a sub-map's entity text count from that sub-map's own start: with an offset of
    // 200, "*3" becomes model 203.
    if (sv.subBSPIndex != -1) ent->s.modelindex += sv.subBSPModelOffset;
    const clipHandle_t h = CM_InlineModel(ent->s.modelindex);
    CM_ModelBounds(nullptr, h, ent->mins, ent->maxs);
    ent->bmodel = 1;
    ent->contents = CM_ModelContents(h, -1);
  } else if (name[0] == '#') {
    char path[MAX_QPATH];
    Com_sprintf(path, sizeof(path), "maps/%s.bsp", name + 1);
    // "#yard" loads maps/yard.bsp. The index returned serves both as the entity's model and as the
    // key to the sub-map's slot, which the contents query needs.
    ent->s.modelindex = CM_LoadSubBSP(path, qfalse);
    const int slot = CM_FindSubBSP(ent->s.modelindex);
    const clipHandle_t h = CM_InlineModel(ent->s.modelindex);
    CM_ModelBounds(nullptr, h, ent->mins, ent->maxs);
    ent->bmodel = 1;
    ent->contents = CM_ModelContents(h, slot);
  } else {
    Com_Error(ERR_DROP, "SV_SetBrushModel: %s isn't a brush model (ent %d)", name, ent->s.number);
  }
}

// ---- visibility, portals, contact --------------------------------------------------------------

namespace {

// Whether p2's cluster is in p1's visibility row; a point outside every cluster sees nothing
// and is seen by nothing.
int ClustersSee(const vec3_t p1, const vec3_t p2, int* area1, int* area2) {
  const int leaf1 = CM_PointLeafnum(p1);
  const int cluster1 = CM_LeafCluster(leaf1);
  *area1 = CM_LeafArea(leaf1);
  const int leaf2 = CM_PointLeafnum(p2);
  const int cluster2 = CM_LeafCluster(leaf2);
  *area2 = CM_LeafArea(leaf2);
  // Tested before the row is fetched, as a negative cluster has no row and no bit. Both areas are
  // already filled in by then.
  if (cluster1 < 0 || cluster2 < 0) return 0;
  const byte* mask = CM_ClusterPVS(cluster1);
  // One bit per cluster, eight to a byte: cluster 19 is bit 3 of byte 2. A null row hides nothing.
  if (mask && !(mask[cluster2 >> 3] & (1 << (cluster2 & 7)))) return 0;
  return 1;
}

int TimedPVS(const vec3_t p1, const vec3_t p2, bool portals) {
  // Read once, so that the start time and the sum at the end agree on whether this call is being
  // measured.
  const bool timed = com_speeds && com_speeds->integer;
  const int start = timed ? Sys_Milliseconds() : 0;
  int area1, area2;
  int result = ClustersSee(p1, p2, &area1, &area2);
  // Areas are compared only when the clusters already see each other, so portals can take sight
  // away but not add it.
  if (result && portals) result = CM_AreasConnected(area1, area2) ? 1 : 0;
  if (timed) timeInPVSCheck += Sys_MsecBetween(start, Sys_Milliseconds());
  return result;
}

}  // namespace

int SV_inPVS(const vec3_t p1, const vec3_t p2) { return TimedPVS(p1, p2, true); }
// Leaves out the area test, so a closed area portal between the two points doesn't matter.
int SV_inPVSIgnorePortals(const vec3_t p1, const vec3_t p2) { return TimedPVS(p1, p2, false); }

void SV_AdjustAreaPortalState(gentity_t* ent, int open) {
  // The contents have to be set first; for a brush entity that is done by SV_SetBrushModel.
  if (!(ent->contents & CONTENTS_AREAPORTAL)) return;
  const svEntity_t* svEnt = SV_SvEntityForGentity(ent);
  // -1 means the entity has no second area, so there is no pair to open or close.
  if (svEnt->areanum2 == -1) return;
  CM_AdjustAreaPortalState(svEnt->areanum, svEnt->areanum2, open);
}

int SV_EntityContact(const vec3_t mins, const vec3_t maxs, const gentity_t* gEnt) {
  const clipHandle_t ch = SV_ClipHandleForEntity(gEnt);
  trace_t trace;
  Trace_ClearCollisionRecords(&trace);
  // Both ends of the trace are the origin, so the box doesn't move and mins and maxs are taken as
  // world coordinates. startsolid then says whether the box already overlaps the entity's model at
  // its current place and angles; the -1 mask accepts all contents.
  CM_TransformedBoxTrace(&trace, vec3_origin, vec3_origin, mins, maxs, ch, -1, gEnt->currentOrigin,
                         gEnt->currentAngles);
  return trace.startsolid;
}

// ---- starting and stopping the module ----------------------------------------------------------

namespace {

// This and the small functions after it have exactly the types of the import table's fields, so
// SV_FillGameImports can store their addresses.
int TotalMapContents() { return CM_TotalMapContents(); }
int AreasConnected(int a1, int a2) { return CM_AreasConnected(a1, a2); }
void LinkEntity(gentity_t* ent) { SV_LinkEntity(ent); }
void UnlinkEntity(gentity_t* ent) { SV_UnlinkEntity(ent); }
int AreaEntities(const vec3_t mins, const vec3_t maxs, gentity_t** list, int maxcount) {
  return SV_AreaEntities(mins, maxs, list, maxcount);
}
void Trace(trace_t* results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
           const vec3_t end, int passEntityNum, int contentmask, int eT2Collision, int useLod) {
  SV_Trace(results, start, mins, maxs, end, passEntityNum, contentmask, eT2Collision, useLod);
}
int IsFromZone(void* block, memtag_t tag) { return Z_IsFromZone(block, tag); }

}  // namespace

void SV_FillGameImports(gameimport_t* import) {
  // A field not assigned below is then null instead of holding a stale pointer. It has to stay
  // ahead of SV_FillForwarders, whose entries it would otherwise erase.
  memset(import, 0, sizeof(*import));
  import->Printf = Com_Printf;
  import->WriteCam = Com_WriteCam;
  import->FlushCamFile = Com_FlushCamFile;
  import->Error = Com_Error;
  import->Milliseconds = Sys_Milliseconds;
  import->cvar = Cvar_Get;
  import->cvar_set = Cvar_Set;
  import->Cvar_VariableIntegerValue = Cvar_VariableIntegerValue;
  import->Cvar_VariableStringBuffer = Cvar_VariableStringBuffer;
  import->argc = Cmd_Argc;
  import->argv = Cmd_Argv;
  import->FS_FOpenFile = FS_FOpenFileByMode;
  import->FS_Read = FS_Read;
  import->FS_Write = FS_Write;
  // The module's table keeps its result-less close.
  import->FS_FCloseFile = [](fileHandle_t f) { FS_FCloseFile(f); };
  import->FS_ReadFile = FS_ReadFile;
  import->FS_FreeFile = FS_FreeFile;
  import->FS_GetFileList = FS_GetFileList;
  import->AppendToSaveGame = SG_Append;
  import->ReadFromSaveGame = SG_Read;
  import->ReadFromSaveGameOptional = SG_ReadOptional;
  import->SendConsoleCommand = Cbuf_AddText;
  import->DropClient = SV_GameDropClient;
  import->SendServerCommand = SV_GameSendServerCommand;
  import->SetConfigstring = SV_SetConfigstring;
  import->GetConfigstring = SV_GetConfigstring;
  import->GetUserinfo = SV_GetUserinfo;
  import->SetUserinfo = SV_SetUserinfo;
  import->GetServerinfo = SV_GetServerinfo;
  import->SetBrushModel = SV_SetBrushModel;
  import->trace = Trace;
  import->pointcontents = SV_PointContents;
  import->totalMapContents = TotalMapContents;
  import->inPVS = SV_inPVS;
  import->inPVSIgnorePortals = SV_inPVSIgnorePortals;
  import->AdjustAreaPortalState = SV_AdjustAreaPortalState;
  import->AreasConnected = AreasConnected;
  import->linkentity = LinkEntity;
  import->unlinkentity = UnlinkEntity;
  import->EntitiesInBox = AreaEntities;
  import->EntityContact = SV_EntityContact;
  import->VoiceVolume = s_entityWavVol;
  import->Malloc = G_ZMalloc_Helper;
  import->Free = Z_Free;
  import->bIsFromZone = IsFromZone;
  SV_FillForwarders(import);
  import->SetActiveSubBSP = SV_SetActiveSubBSP;
}

void SV_ShutdownGameProgs(int restart) {
  if (!ge) return;
  // The module has to be unloaded last: ShutdownLevel is its own code, and the client game is shut
  // down before the unload too. Both pointers are cleared afterwards, which makes a second call
  // return at once.
  ge->ShutdownLevel(restart);
  SCR_StopCinematic(0);
  CL_ShutdownCGame();
  Sys_UnloadGame();
  ge = nullptr;
  cgvm = nullptr;
}

void SV_InitGameProgs() {
  if (ge) {
    SV_ShutdownGameProgs(1);
  } else {
    // SV_ShutdownGameProgs does nothing while ge is null, so whatever an earlier failed start left
    // loaded is unloaded directly.
    Sys_UnloadGame();
  }

  SV_FillGameImports(&gameImports);
  // A failed half leaves no table pointing into a closed module for later shutdowns to call.
  ge = Sys_GetGameAPI(&gameImports);
  if (!ge) Com_Error(ERR_DROP, "failed to load game DLL");
  if (!Sys_LoadCgame(&cgvm, VM_DllSyscall)) {
    ge = nullptr;
    cgvm = nullptr;
    Com_Error(ERR_DROP, "failed to attach to the client DLL");
  }
  if (ge->apiVersion != GAME_API_VERSION) {
    // Copied first because ge points into the module, which is unloaded before the message is put
    // together.
    const int version = ge->apiVersion;
    ge = nullptr;
    cgvm = nullptr;
    Sys_UnloadGame();
    Com_Error(ERR_DROP, "game is version %i, not %i", version, GAME_API_VERSION);
  }

  // Frees the previous level's module memory. After InitLevel it would take the new level's blocks
  // as well.
  Z_TagFree(TAG_G_ALLOC);
  ge->InitLevel(Cvar_VariableString("mapname"), Cvar_VariableString("spawntarget"),
                Cvar_VariableIntegerValue("sv_mapChecksum"), CM_EntityString(), sv.time,
                com_frameTime, Com_Milliseconds(), eSavedGameJustLoaded, ybLoadTransition);
  // The old pointer led into the previous module's entity array. SV_DirectConnect or
  // SV_ClientEnterWorld sets it again.
  if (svs.clients) svs.clients->gentity = nullptr;
}

int SV_GameCommand() {
  // Outside a running game the answer is 0 and the module isn't asked.
  if (sv.state != SERVER_GAME || !ge) return 0;
  return ge->RunConsoleCommand();
}
