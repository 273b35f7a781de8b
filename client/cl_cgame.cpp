// The client game's start, stop and drawing, its time kept in step with the snapshots, and
// the copies of snapshots, server commands, configuration strings and user commands it asks for.
#include "client/cl_local.h"

// Calls pass both ways through here: VM_Call enters the client game through cgvm, and
// VM_DllSyscall hands the game's requests to CL_CgameSystemCalls. CL_InitCGame leaves the client
// at CONN_PRIMED, and CL_SetCGameTime moves it to CONN_ACTIVE once a new snapshot has come. From
// then on serverTime is the real clock plus serverTimeDelta, which CL_AdjustTimeDelta corrects
// after new snapshots. Snapshots, server commands and user commands lie in rings indexed by the
// low bits of their number, so their getters first check that the number is neither too new nor
// already overwritten.
vmMain_t cgvm;

intptr_t VM_Call(int command, intptr_t a0, intptr_t a1, intptr_t a2, intptr_t a3) {
  if (!cgvm) return -1;
  return cgvm(command, a0, a1, a2, a3, 0, 0, 0, 0, 0, 0);
}

// The trap number goes in at index 0, so CL_CgameSystemCalls finds argument n at args[n].
intptr_t VM_DllSyscall(intptr_t trap, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                       intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10,
                       intptr_t a11, intptr_t a12, intptr_t a13, intptr_t a14, intptr_t a15) {
  intptr_t args[16] = {trap, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
  return CL_CgameSystemCalls(args);
}

// The index must be in range. A string that is not set has offset 0, where CL_ConfigstringModified
// keeps an empty string. The pointer leads into cl.gameState, so a later rebuild changes what it
// shows.
const char* CL_ConfigString(int index) {
  return cl.gameState.stringData + cl.gameState.stringOffsets[index];
}

void CL_InitCGame() {
  Con_Close();
  const char* mapname = Info_ValueForKey(CL_ConfigString(CS_SERVERINFO), "mapname");
  Com_sprintf(cl.mapName, sizeof(cl.mapName), "maps/%s.bsp", mapname);

  cls.state = CONN_LOADING;
  VM_Call(CG_INIT, clc.serverCommandSequence);
  if (!cl_connectedToCheatServer) Cvar_SetCheatState();

  // Set only after CG_INIT returns: CL_SetCGameTime ignores CONN_LOADING, so the clock cannot
  // start while the game is still loading.
  cls.state = CONN_PRIMED;
  if (re.EndRegistration) re.EndRegistration();
  Com_TouchMemory();
  Con_ClearNotify();
}

void CL_ShutdownCGame() {
  cls.cgameStarted = 0;
  if (cgvm) VM_Call(CG_SHUTDOWN);
}

int CL_GameCommand() {
  if (cls.state != CONN_ACTIVE) return 0;
  // Without a game VM_Call gives -1, which is not 0 either; the cgvm test keeps that from counting
  // as a handled command.
  return VM_Call(CG_CONSOLE_COMMAND) != 0 && cgvm;
}

void CL_CGameRendering(stereoFrame_t stereo) {
  if (re.SetTime) re.SetTime(cl.serverTime, 1);
  VM_Call(CG_DRAW_ACTIVE_FRAME, cl.serverTime, stereo, 0);
}

// Corrects serverTimeDelta by the size of its error: above 300 ms it jumps to the new value, above
// 100 ms it goes halfway, and below that it drifts by a millisecond or two.
void CL_AdjustTimeDelta() {
  cl.newSnapshots = 0;
  const int newDelta = cl.frame.serverTime - cls.realTime;
  const int deltaDelta = abs(newDelta - cl.serverTimeDelta);

  if (deltaDelta > 300) {
    cl.serverTimeDelta = newDelta;
    // oldServerTime moves too, or the clamp in CL_SetCGameTime would hold the clock at the old
    // time after a jump backward.
    cl.oldServerTime = cl.frame.serverTime;
    cl.serverTime = cl.frame.serverTime;
    if (cl_showTimeDelta->integer) Com_Printf("<RESET> ");
  } else if (deltaDelta > 100) {
    if (cl_showTimeDelta->integer) Com_Printf("<FAST> ");
    // With a delta of 5000 and a new one of 5200 the error is 200, so the delta becomes 5100.
    cl.serverTimeDelta = (cl.serverTimeDelta + newDelta) >> 1;
  } else if (com_timescale && (com_timescale->value == 0 || com_timescale->value == 1)) {
    if (cl.extrapolatedSnapshot) {
      cl.extrapolatedSnapshot = 0;
      // Back 2 ms after extrapolating, forward 1 ms otherwise, so the clock hovers just short of
      // the newest snapshot.
      cl.serverTimeDelta -= 2;
    } else {
      cl.serverTimeDelta++;
    }
  }
  if (cl_showTimeDelta->integer) Com_Printf("%i ", cl.serverTimeDelta);
}

namespace {

void CL_FirstSnapshot() {
  cl.newSnapshots = 0;
  if (re.RegisterMedia_LevelLoadEnd) re.RegisterMedia_LevelLoadEnd();
  cl.oldServerTime = cl.frame.serverTime;
  // For a snapshot at 20000 and a real time of 5000 the delta is 15000, so the clock starts at the
  // snapshot's own time, less cl_timeNudge.
  cl.serverTimeDelta = cl.frame.serverTime - cls.realTime;
  cls.state = CONN_ACTIVE;
  if (cl_activeAction->string[0]) {
    Cbuf_AddText(cl_activeAction->string);
    Cvar_Set("activeAction", "");
  }
}

}  // namespace

void CL_SetCGameTime() {
  if (cls.state != CONN_PRIMED && cls.state != CONN_ACTIVE) return;
  if (cls.state == CONN_PRIMED) {
    if (!cl.newSnapshots) return;
    CL_FirstSnapshot();
    if (cls.state != CONN_ACTIVE) return;
  }

  if (!cl.frame.valid) Com_Error(ERR_DROP, "CL_SetCGameTime: !cl.snap.valid");
  if (sv_paused && sv_paused->integer && CL_CheckPaused() && com_sv_running && com_sv_running->integer) {
    return;
  }
  if (cl.frame.serverTime < cl.oldFrameServerTime) {
    Com_Error(ERR_DROP, "cl.frame.serverTime < cl.oldFrameServerTime");
  }
  cl.oldFrameServerTime = cl.frame.serverTime;

  cl.serverTime = cls.realTime + cl.serverTimeDelta - cl_timeNudge->integer;
  // A smaller delta or a larger nudge would turn the clock back; it stands still instead until the
  // sum catches up.
  if (cl.serverTime < cl.oldServerTime) cl.serverTime = cl.oldServerTime;
  cl.oldServerTime = cl.serverTime;

  // For a snapshot at 10000 this holds from 9995 on. The nudge is left out of the test, and
  // CL_AdjustTimeDelta uses up the flag.
  if (cls.realTime + cl.serverTimeDelta >= cl.frame.serverTime - 5) cl.extrapolatedSnapshot = 1;
  if (cl.newSnapshots) CL_AdjustTimeDelta();
}

int CL_GetSnapshot(int snapshotNumber, snapshot_t* snapshot) {
  if (snapshotNumber > cl.frame.messageNum) {
    Com_Error(ERR_DROP, "CL_GetSnapshot: snapshotNumber > cl.frame.messageNum");
  }
  if (int64_t{cl.frame.messageNum} - snapshotNumber >= PACKET_BACKUP) return 0;
  const clSnapshot_t* clSnap = &cl.snapshots[snapshotNumber & PACKET_MASK];
  if (!clSnap->valid) return 0;
  // Entities of different snapshots share one ring, so a snapshot still in its slot may have lost
  // its entities to later ones.
  if (cl.parseEntitiesNum - clSnap->parseEntitiesNum >= MAX_PARSE_ENTITIES) return 0;

  snapshot->snapFlags = clSnap->snapFlags;
  snapshot->serverCommandSequence = clSnap->serverCommandNum;
  snapshot->serverTime = clSnap->serverTime;
  memcpy(snapshot->areamask, clSnap->areamask, sizeof(snapshot->areamask));
  snapshot->cmdNum = clSnap->cmdNum;
  snapshot->ps = clSnap->ps;
  int count = clSnap->numEntities;
  if (count > MAX_ENTITIES_IN_SNAPSHOT) {
    Com_DPrintf("CL_GetSnapshot: truncated %i entities to %i\n", count, MAX_ENTITIES_IN_SNAPSHOT);
    count = MAX_ENTITIES_IN_SNAPSHOT;
  }
  snapshot->numEntities = count;
  for (int i = 0; i < count; i++) {
    snapshot->entities[i] = cl.parseEntities[(clSnap->parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)];
  }
  return 1;
}

void CL_ConfigstringModified() {
  const int index = atoi(Cmd_Argv(1));
  // As unsigned, a negative index becomes a huge one, so one comparison covers both ends of the
  // range.
  if (static_cast<unsigned>(index) >= MAX_CONFIGSTRINGS) {
    Com_Error(ERR_DROP, "configstring > MAX_CONFIGSTRINGS");
  }
  const char* s = Cmd_Argv(2);
  if (!strcmp(CL_ConfigString(index), s)) return;

  // Rebuilt from scratch so that replaced strings do not use up the text block.
  static gameState_t oldGs;
  oldGs = cl.gameState;
  memset(&cl.gameState, 0, sizeof(cl.gameState));
  // Byte 0 stays zero and is never handed out, so offset 0 can stand for the empty string.
  cl.gameState.dataCount = 1;
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    const char* dup = i == index ? s : oldGs.stringData + oldGs.stringOffsets[i];
    if (!dup[0]) continue;
    const int len = static_cast<int>(strlen(dup));
    if (len + 1 + cl.gameState.dataCount > MAX_GAMESTATE_CHARS) {
      Com_Error(ERR_DROP, "MAX_GAMESTATE_CHARS exceeded");
    }
    cl.gameState.stringOffsets[i] = cl.gameState.dataCount;
    memcpy(cl.gameState.stringData + cl.gameState.dataCount, dup, len + 1);
    cl.gameState.dataCount += len + 1;
  }
  if (index == CS_SYSTEMINFO) CL_SystemInfoChanged();
}

int CL_GetServerCommand(int serverCommandNumber) {
  if (serverCommandNumber <= int64_t{clc.serverCommandSequence} - MAX_RELIABLE_COMMANDS) {
    Com_Error(ERR_DROP, "CL_GetServerCommand: a reliable command was cycled out");
  }
  if (serverCommandNumber > clc.serverCommandSequence) {
    Com_Error(ERR_DROP, "CL_GetServerCommand: requested a command not received");
  }
  const char* s = clc.serverCommands[serverCommandNumber & (MAX_RELIABLE_COMMANDS - 1)];
  if (!s) s = "";
  Com_DPrintf("serverCommand: %i : %s\n", serverCommandNumber, s);
  Cmd_TokenizeString(s);
  const char* cmd = Cmd_Argv(0);

  if (!strcmp(cmd, "disconnect")) Com_Error(ERR_DISCONNECT, "Server disconnected\n");
  if (!strcmp(cmd, "cs")) {
    CL_ConfigstringModified();
    // Split again, so that the game reads this command's arguments whatever the update did to the
    // tokens.
    Cmd_TokenizeString(s);
    return 1;
  }
  if (!strcmp(cmd, "clientLevelShot")) {
    if (!com_sv_running || !com_sv_running->integer) return 0;
    Con_Close();
    Cbuf_AddText("wait ; wait ; wait ; wait ; screenshot levelshot\n");
    return 1;
  }
  return 1;
}

void CL_GetGlconfig(glconfig_t* config) { *config = cls.glConfig; }

// A number beyond the newest command is an error, while one already overwritten gives 0 and leaves
// ucmd as it was.
int CL_GetUserCmd(int cmdNumber, usercmd_t* ucmd) {
  if (cmdNumber > cl.cmdNumber) Com_Error(ERR_DROP, "CL_GetUserCmd: %i >= %i", cmdNumber, cl.cmdNumber);
  if (cmdNumber <= int64_t{cl.cmdNumber} - CMD_BACKUP) return 0;
  *ucmd = cl.cmds[cmdNumber & CMD_MASK];
  return 1;
}

// The server's entity shadows keep no baselines: every entity's is the empty state, which
// lacks EF_NOT_SENT, so there is never a default state to hand out.
int CL_GetDefaultState(int, entityState_t*) { return 0; }
