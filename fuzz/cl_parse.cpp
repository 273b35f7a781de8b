// Fuzz target: arbitrary bytes reach the client's server-message parser after a valid
// gamestate, with entity references into a ring of the target's own; the server commands
// that arrive are pulled as the client game pulls them, and the client game's copy of the
// resulting snapshot is taken as the traps take it. It runs without a display: the client's
// users (renderer, sound, menus, client game) are outside what is fuzzed and never start.
#include <cstdint>

#include "client/cl_local.h"
#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/console_state.h"

namespace {

constexpr int RING = 64;
entityState_t ring[RING];
entityState_t* Ring(int* count) {
  *count = RING;
  return ring;
}

byte gamestate[256];
int gamestateSize;

void InitOnce() {
  static const bool done = [] {
    StartClientWithoutUsers();
    for (int i = 0; i < RING; i++) ring[i].number = i;
    MSG_SetEntityRingSource(Ring);

    msg_t msg;
    MSG_Init(&msg, gamestate, sizeof(gamestate));
    MSG_WriteByte(&msg, svc_gamestate);
    MSG_WriteLong(&msg, 0);
    MSG_WriteByte(&msg, svc_configstring);
    MSG_WriteShort(&msg, CS_SERVERINFO);
    MSG_WriteString(&msg, "\\mapname\\fuzz");
    MSG_WriteByte(&msg, svc_configstring);
    MSG_WriteShort(&msg, CS_SYSTEMINFO);
    MSG_WriteString(&msg, "\\sv_serverid\\3");
    MSG_WriteByte(&msg, 0);
    gamestateSize = msg.cursize;
    return true;
  }();
  (void)done;
}

void Parse(byte* data, int size) {
  msg_t msg;
  MSG_Init(&msg, data, size);
  msg.cursize = size;
  CL_ParseServerMessage(&msg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MAX_MSGLEN) return 0;
  InitOnce();
  // The system info makes a variable of every pair, as it should for the local server; over
  // a long run hostile inputs would fill the registry, so the client starts afresh well before.
  if (cvar_numIndexes > MAX_CVARS / 2) StartClientWithoutUsers();
  try {
    cls.state = CONN_CONNECTED;
    Parse(gamestate, gamestateSize);
    const int pulled = clc.serverCommandSequence;
    static byte buffer[MAX_MSGLEN];
    memcpy(buffer, data, size);
    Parse(buffer, static_cast<int>(size));
    // From the last one it took, as the client game does each frame: more than the ring
    // holds ends the level at the first.
    for (int64_t n = int64_t{pulled} + 1; n <= clc.serverCommandSequence; n++) {
      CL_GetServerCommand(static_cast<int>(n));
    }
    static snapshot_t snapshot;
    if (cl.frame.valid) CL_GetSnapshot(cl.frame.messageNum, &snapshot);
  } catch (int) {
    // A drop error is the client's answer to a message it cannot take.
  }
  Com_ResetErrorState();
  Sys_TakeCapturedOutput();
  return 0;
}
