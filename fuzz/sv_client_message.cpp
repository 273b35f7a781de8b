// Fuzz target: hostile packets reach the server as the event loop hands them over, either
// whole (connectionless requests, channel headers) or as a client message after the channel,
// and a snapshot is then built from whatever state they left, acknowledges included.
#include <cstdint>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/sv_local.h"
#include "support/console_state.h"

namespace {

struct Record {
  gentity_t g;
  int moduleOwn[4];
};

Record records[8];
playerState_t playerState;
gameexport_t exports;

const char* ConnectClient(int, int, SavedGameJustLoaded_e) { return nullptr; }
void BeginClient(int, usercmd_t*, SavedGameJustLoaded_e) {}
void ClientNum(int) {}
void Think(int, usercmd_t* cmd) { playerState.commandTime = cmd->serverTime; }
void LevelFrame(int) {}

netadr_t Loopback() {
  netadr_t a{};
  a.type = NA_LOOPBACK;
  return a;
}

void DrainQueues() {
  static byte data[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  netadr_t from;
  while (NET_GetLoopPacket(NS_SERVER, &from, &msg)) {
  }
  while (NET_GetLoopPacket(NS_CLIENT, &from, &msg)) {
  }
}

void InitOnce() {
  static const bool done = [] {
    Sys_CaptureOutput(true);
    ResetConsoleState();
    com_sv_running = Cvar_Get("sv_running", "1", CVAR_ROM);
    Netchan_Init(0x2345);
    SV_Init();
    Cvar_Set("mapname", "_fuzz");  // no automatic saves: there is no file system here

    exports.apiVersion = GAME_API_VERSION;
    exports.ConnectClient = ConnectClient;
    exports.BeginClient = BeginClient;
    exports.ClientUserinfoUpdated = ClientNum;
    exports.DisconnectClient = ClientNum;
    exports.RunClientCommand = ClientNum;
    exports.RunClientThink = Think;
    exports.RunLevelFrame = LevelFrame;
    exports.entities = &records[0].g;
    exports.entitySize = sizeof(Record);
    exports.numEntities = 8;
    ge = &exports;
    records[0].g.client = &playerState;
    for (int i = 0; i < 8; i++) {
      records[i].g.s.number = i;
      records[i].g.inuse = 1;
      records[i].g.svFlags = SVF_ALWAYS_SENT;
      records[i].g.linked = 1;
    }

    svs.clients = static_cast<client_t*>(Z_Malloc(sizeof(client_t), TAG_CLIENTS, qtrue));
    svs.snapshotEntities = static_cast<entityState_t*>(
        Z_Malloc(static_cast<int>(sizeof(entityState_t)) * NUM_SNAPSHOT_ENTITIES, TAG_CLIENTS, qtrue));
    svs.numSnapshotEntities = NUM_SNAPSHOT_ENTITIES;
    svs.initialized = 1;
    sv.state = SERVER_GAME;
    sv.time = 1400;
    sv.serverId = 77;
    for (char*& cs : sv.configstrings) cs = CopyString("");
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > MAX_MSGLEN) return 0;
  InitOnce();

  // The first byte picks the way in and the client's state.
  const int mode = data[0] & 1;
  client_t* cl = svs.clients;
  SV_FreeClient(cl);
  memset(cl, 0, sizeof(*cl));
  cl->state = static_cast<clientState_t>(CLIENT_CONNECTED + ((data[0] >> 1) % 3));
  cl->gentity = &records[0].g;
  cl->gamestateMessageNum = -1;
  Netchan_Setup(NS_SERVER, &cl->netchan, Loopback(), 0x2345);
  if (cl->state >= CLIENT_PRIMED) SV_SendServerCommand(cl, "print \"queued\"");

  static byte buffer[MAX_MSGLEN];
  memcpy(buffer, data + 1, size - 1);
  msg_t msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  msg.cursize = static_cast<int>(size - 1);
  try {
    if (mode == 0) {
      SV_PacketEvent(Loopback(), &msg);
    } else {
      SV_ExecuteClientMessage(cl, &msg);
    }
    if (cl->state >= CLIENT_CONNECTED) SV_SendClientMessages();
  } catch (int) {
    // A drop error is the server's answer to what it cannot take.
  }
  Com_ResetErrorState();
  DrainQueues();
  Sys_TakeCapturedOutput();
  return 0;
}
