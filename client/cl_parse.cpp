// Server messages: reliable server commands, the gamestate that starts a level, snapshots with
// their delta-coded player state and entity references, and the system info they carry.
#include <algorithm>

#include "client/cl_local.h"
#include "menus/menus.h"

namespace {

const char* const svc_strings[256] = {
    "svc_bad", "svc_nop", "svc_gamestate", "svc_configstring",
    "svc_baseline", "svc_serverCommand", "svc_download", "svc_snapshot",
};

void SHOWNET(msg_t* msg, const char* s) {
  if (cl_shownet->integer >= 2) Com_Printf("%3i:%s\n", msg->readcount - 1, s);
}

// A bit read past the data leaves readcount past cursize.
bool CL_PastEnd(const msg_t* msg) { return msg->readcount > msg->cursize; }

// The whole-value readers return -1 at the end without moving: a message cut inside a record
// is refused here rather than read as values it never held.
void CL_Need(const msg_t* msg, int bits) {
  const int unread = (msg->cursize - msg->readcount) * 8 + (msg->bit ? 8 - msg->bit : 0);
  if (unread < bits) Com_Error(ERR_DROP, "CL_ParseServerMessage: read past end of server message");
}
int CL_ReadLong(msg_t* msg) {
  CL_Need(msg, 32);
  return MSG_ReadLong(msg);
}
int CL_ReadByte(msg_t* msg) {
  CL_Need(msg, 8);
  return MSG_ReadByte(msg);
}

void CL_ParseServerCommand(msg_t* msg) {
  const int seq = CL_ReadLong(msg);
  const char* s = MSG_ReadString(msg);
  if (seq <= clc.serverCommandSequence) return;  // already received
  clc.serverCommandSequence = seq;
  char*& slot = clc.serverCommands[seq & (MAX_RELIABLE_COMMANDS - 1)];
  if (slot) Z_Free(slot);
  slot = CopyString(s);
}

void CL_ParseGamestate(msg_t* msg) {
  Con_Close();
  UI_UpdateConnectionString("");
  CL_ClearState();

  clc.serverCommandSequence = CL_ReadLong(msg);
  cl.gameState.dataCount = 1;
  for (;;) {
    const int cmd = MSG_ReadByte(msg);
    if (cmd == 0 || cmd == -1) break;
    if (cmd == svc_baseline) continue;
    if (cmd != svc_configstring) Com_Error(ERR_DROP, "CL_ParseGamestate: bad command byte");

    const int index = MSG_ReadShort(msg);
    if (static_cast<unsigned>(index) >= MAX_CONFIGSTRINGS) {
      Com_Error(ERR_DROP, "configstring > MAX_CONFIGSTRINGS");
    }
    const char* s = MSG_ReadString(msg);
    const int len = static_cast<int>(strlen(s));
    if (len + 1 + cl.gameState.dataCount > MAX_GAMESTATE_CHARS) {
      Com_Error(ERR_DROP, "MAX_GAMESTATE_CHARS exceeded");
    }
    if (cl_shownet->integer == 3) Com_Printf("%3i:  CS# %d %s (%d)\n", msg->readcount, index, s, len);
    cl.gameState.stringOffsets[index] = cl.gameState.dataCount;
    memcpy(cl.gameState.stringData + cl.gameState.dataCount, s, len + 1);
    cl.gameState.dataCount += len + 1;
  }

  CL_SystemInfoChanged();
  cls.state = CONN_LOADING;
  CL_StartHunkUsers();
  Cvar_Set("cl_paused", "0");
}

void CL_DeltaEntity(msg_t* msg, clSnapshot_t* frame) {
  entityState_t* state = &cl.parseEntities[cl.parseEntitiesNum & (MAX_PARSE_ENTITIES - 1)];
  MSG_ReadEntity(msg, state);
  if (state->number == ENTITYNUM_NONE) return;  // a removed entity is not kept
  cl.parseEntitiesNum++;
  frame->numEntities++;
}

void CL_ParsePacketEntities(msg_t* msg, const clSnapshot_t* oldframe, clSnapshot_t* newframe) {
  newframe->parseEntitiesNum = cl.parseEntitiesNum;
  newframe->numEntities = 0;

  int oldindex = 0;
  auto oldNumber = [&]() {
    if (!oldframe || oldindex >= oldframe->numEntities) return 99999;
    return cl.parseEntities[(oldframe->parseEntitiesNum + oldindex) & (MAX_PARSE_ENTITIES - 1)].number;
  };
  int oldnum = oldNumber();

  for (;;) {
    const int newnum = MSG_ReadBits(msg, GENTITYNUM_BITS);
    if (newnum == ENTITYNUM_NONE) break;
    if (CL_PastEnd(msg)) Com_Error(ERR_DROP, "CL_ParsePacketEntities: end of message");
    // The server writes one record for every number it sends, against the base it names: an
    // old entity passed over has no record here. With a usable base that cannot happen; with
    // an unusable one the snapshot is dropped anyway, so the old entity is only skipped.
    while (oldnum < newnum) {
      if (newframe->valid) Com_Error(ERR_DROP, "CL_ParsePacketEntities: entity %i out of order", newnum);
      oldindex++;
      oldnum = oldNumber();
    }
    if (oldnum == newnum) {
      if (cl_shownet->integer == 3) Com_Printf("%3i:  delta: %i\n", msg->readcount, newnum);
      CL_DeltaEntity(msg, newframe);
      oldindex++;
      oldnum = oldNumber();
    } else {
      if (cl_shownet->integer == 3) Com_Printf("%3i:  baseline: %i\n", msg->readcount, newnum);
      CL_DeltaEntity(msg, newframe);
    }
  }

  // Old entities after the terminator have records only while the message has data.
  while (oldnum != 99999 && msg->readcount < msg->cursize) {
    if (cl_shownet->integer == 3) Com_Printf("%3i:  unchanged: %i\n", msg->readcount, oldnum);
    CL_DeltaEntity(msg, newframe);
    oldindex++;
    oldnum = oldNumber();
  }
}

void CL_ParseSnapshot(msg_t* msg) {
  clSnapshot_t newSnap;
  memset(&newSnap, 0, sizeof(newSnap));

  // The server can acknowledge only what was sent and is still kept: a number from outside
  // that window would send the queue loop round the whole range.
  const int64_t ack = CL_ReadLong(msg);
  clc.reliableAcknowledge = static_cast<int>(
      std::clamp<int64_t>(ack, int64_t{clc.reliableSequence} - MAX_RELIABLE_COMMANDS, clc.reliableSequence));
  newSnap.serverCommandNum = clc.serverCommandSequence;
  newSnap.serverTime = CL_ReadLong(msg);
  if (cl_paused) cl_paused->modified = 0;
  newSnap.messageNum = CL_ReadLong(msg);
  const int deltaNum = CL_ReadByte(msg);
  newSnap.deltaNum = deltaNum == 0 ? -1 : static_cast<int>(static_cast<unsigned>(newSnap.messageNum) - deltaNum);
  newSnap.cmdNum = CL_ReadLong(msg);
  newSnap.snapFlags = CL_ReadByte(msg);

  const clSnapshot_t* old = nullptr;
  if (newSnap.deltaNum <= 0) {
    newSnap.valid = 1;
  } else {
    old = &cl.snapshots[newSnap.deltaNum & PACKET_MASK];
    if (!old->valid) {
      Com_Printf("Delta from invalid frame (not supposed to happen!).\n");
    } else if (old->messageNum != newSnap.deltaNum) {
      Com_Printf("Delta frame too old.\n");
    } else if (cl.parseEntitiesNum - old->parseEntitiesNum > MAX_PARSE_ENTITIES) {
      Com_Printf("Delta parseEntitiesNum too old.\n");
    } else {
      newSnap.valid = 1;
    }
  }

  const int areaBytes = CL_ReadByte(msg);
  if (areaBytes > MAX_MAP_AREA_BYTES) {
    Com_Error(ERR_DROP, "CL_ParseSnapshot: invalid size %d for areamask", areaBytes);
  }
  CL_Need(msg, 8 * areaBytes);
  MSG_ReadData(msg, newSnap.areamask, areaBytes);

  SHOWNET(msg, "playerstate");
  MSG_ReadDeltaPlayerstate(msg, old ? &old->ps : nullptr, &newSnap.ps);
  SHOWNET(msg, "packet entities");
  CL_ParsePacketEntities(msg, old, &newSnap);

  if (!newSnap.valid) return;

  // Only the ring's slots can be invalidated, however far the numbers jump.
  // Message numbers come from the data: the distance is taken in 64 bits.
  int64_t first = static_cast<int64_t>(cl.frame.messageNum) + 1;
  if (newSnap.messageNum - first > PACKET_BACKUP - 1) first = int64_t{newSnap.messageNum} - (PACKET_BACKUP - 1);
  for (int64_t n = first; n < newSnap.messageNum; n++) cl.snapshots[n & PACKET_MASK].valid = 0;

  cl.frame = newSnap;
  cl.frame.ping = 0;
  for (int i = 1; i <= PACKET_BACKUP; i++) {
    const int slot = (clc.netchan.outgoingSequence - i) & PACKET_MASK;
    if (cl.packetCmdNumber[slot] == cl.frame.cmdNum) {
      cl.frame.ping = cls.realTime - cl.packetTime[slot];
      break;
    }
  }
  cl.snapshots[cl.frame.messageNum & PACKET_MASK] = cl.frame;

  if (cl_shownet->integer == 3) Com_Printf("   frame:%i  delta:%i\n", cl.frame.messageNum, cl.frame.deltaNum);
  cl.newSnapshots = 1;
}

}  // namespace

void CL_SystemInfoChanged() {
  const char* systemInfo = cl.gameState.stringData + cl.gameState.stringOffsets[CS_SYSTEMINFO];
  cl.serverId = atoi(Info_ValueForKey(systemInfo, "sv_serverid"));
  cl_connectedToCheatServer = atoi(Info_ValueForKey(systemInfo, "helpUsTarsk"));
  if (!cl_connectedToCheatServer) Cvar_SetCheatState();

  const char* s = systemInfo;
  for (;;) {
    char key[MAX_INFO_STRING];
    char value[MAX_INFO_STRING];
    Info_NextPair(&s, key, sizeof(key), value, sizeof(value));
    if (!key[0]) break;
    Cvar_Set(key, value);
  }
}

void CL_ParseServerMessage(msg_t* msg) {
  if (cl_shownet->integer == 1) {
    Com_Printf("%i ", msg->cursize);
  } else if (cl_shownet->integer >= 2) {
    Com_Printf("------------------\n");
  }

  for (;;) {
    if (CL_PastEnd(msg)) Com_Error(ERR_DROP, "CL_ParseServerMessage: read past end of server message");
    const int cmd = MSG_ReadByte(msg);
    if (cmd == -1) {
      SHOWNET(msg, "END OF MESSAGE");
      break;
    }
    if (cl_shownet->integer >= 2) {
      if (!svc_strings[cmd]) {
        Com_Printf("%3i:BAD CMD %i\n", msg->readcount - 1, cmd);
      } else {
        SHOWNET(msg, svc_strings[cmd]);
      }
    }
    switch (cmd) {
      case svc_nop:
        break;
      case svc_gamestate:
        CL_ParseGamestate(msg);
        break;
      case svc_serverCommand:
        CL_ParseServerCommand(msg);
        break;
      case svc_snapshot:
        CL_ParseSnapshot(msg);
        break;
      default:
        Com_Error(ERR_DROP, "CL_ParseServerMessage: Illegible server message\n");
    }
  }
}

void CL_FreeServerCommands() {
  for (char*& text : clc.serverCommands) {
    if (text) Z_Free(text);
    text = nullptr;
  }
}
