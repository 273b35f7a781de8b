// Fuzzes the message readers: bits, bytes, strings and raw data, the user-command and
// player-state delta readers, entity references into a small ring, and the channel's
// packet processing on both sides, over the input bytes as a received message.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/com_print.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"

namespace {

entityState_t ring[16];

entityState_t* FuzzRing(int* count) {
  *count = 16;
  return ring;
}

void ReadEverything(msg_t* msg, unsigned selector) {
  usercmd_t cmdBase{}, cmd;
  playerState_t psBase{}, ps;
  psBase.ammo[9] = 1;
  entityState_t ent;
  byte raw[64];
  for (int step = 0; step < 64 && msg->readcount <= msg->cursize; step++) {
    switch ((selector + (unsigned)step) % 10) {
      case 0: MSG_ReadBits(msg, (int)(selector % 65) - 32); break;
      case 1: MSG_ReadByte(msg); MSG_ReadShort(msg); break;
      case 2: MSG_ReadLong(msg); break;
      case 3: MSG_ReadString(msg); break;
      case 4: MSG_ReadStringLine(msg); break;
      case 5: MSG_ReadData(msg, raw, (int)(selector % sizeof(raw))); break;
      case 6: MSG_ReadDeltaUsercmd(msg, &cmdBase, &cmd); cmdBase = cmd; break;
      case 7: MSG_ReadDeltaPlayerstate(msg, (step & 1) ? &psBase : nullptr, &ps); psBase = ps; break;
      case 8:
        MSG_ReadBits(msg, GENTITYNUM_BITS);
        MSG_ReadEntity(msg, &ent);  // may raise a drop error
        break;
      case 9: MSG_ReadBits(msg, 1); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    Netchan_Init(1);
    Cvar_Get("cl_shownet", "0", 0);
    MSG_SetEntityRingSource(FuzzRing);
    return true;
  }();
  (void)started;
  if (size < 2) return 0;

  static const char* shownet[] = {"0", "2", "-2", "4"};
  Cvar_Set("cl_shownet", shownet[data[0] & 3]);
  Cvar_Set("showdrop", (data[0] & 4) ? "1" : "0");
  unsigned selector = data[1];
  data += 2;
  size -= 2;
  if (size > MAX_MSGLEN) size = MAX_MSGLEN;

  // Exactly sized, so any read past the data is caught.
  std::vector<byte> copy(data, data + size);
  msg_t msg;
  MSG_Init(&msg, copy.data(), (int)copy.size());
  msg.cursize = (int)copy.size();
  try {
    ReadEverything(&msg, selector);
  } catch (int) {
  }
  Com_ResetErrorState();

  // The same bytes as a channel packet, to each side, after a few accepted ones.
  static netchan_t chan;
  static byte packet[MAX_MSGLEN];
  for (int side = 0; side < 2; side++) {
    netadr_t local;
    NET_StringToAdr("localhost", &local);
    if ((selector & 7) == 0) Netchan_Setup((netsrc_t)side, &chan, local, 0);
    chan.sock = (netsrc_t)side;
    memcpy(packet, data, size);
    msg_t in;
    MSG_Init(&in, packet, (selector & 8) ? (int)size + 4 : (int)sizeof(packet));
    in.cursize = (int)size;
    if (Netchan_Process(&chan, &in)) {
      try {
        ReadEverything(&in, selector >> 1);
      } catch (int) {
      }
      Com_ResetErrorState();
    }
  }

  // And through the loopback queue, with a receiving buffer that may be too small.
  NET_SendPacket(NS_CLIENT, (int)size, data, netadr_t{NA_LOOPBACK, 0, 0});
  byte small[256];
  msg_t out;
  MSG_Init(&out, small, sizeof(small));
  netadr_t from;
  while (NET_GetLoopPacket(NS_SERVER, &from, &out)) {
  }
  Sys_TakeCapturedOutput();
  return 0;
}
