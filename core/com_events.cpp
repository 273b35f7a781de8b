// The core event ring and the event loop: system events go to the client and the
// command buffer, loopback packets to the server and the client.
#include "client/client.h"
#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "core/net.h"
#include "platform/platform.h"
#include "server/server.h"

static sysEvent_t com_pushedEvents[MAX_PUSHED_EVENTS];
static unsigned com_pushedEventsHead;  // events ever pushed
static unsigned com_pushedEventsTail;  // events ever taken or dropped
static bool printedWarning;

void Com_PushEvent(const sysEvent_t* event) {
  if (com_pushedEventsHead - com_pushedEventsTail >= MAX_PUSHED_EVENTS) {
    if (!printedWarning) {
      printedWarning = true;
      Com_Printf("WARNING: Com_PushEvent overflow\n");
    }
    sysEvent_t& oldest = com_pushedEvents[com_pushedEventsTail & (MAX_PUSHED_EVENTS - 1)];
    if (oldest.evPtr) {
      Z_Free(oldest.evPtr);
    }
    oldest = sysEvent_t{};
    com_pushedEventsTail++;
  } else {
    printedWarning = false;
  }
  com_pushedEvents[com_pushedEventsHead & (MAX_PUSHED_EVENTS - 1)] = *event;
  com_pushedEventsHead++;
}

static sysEvent_t Com_GetEvent() {
  if (com_pushedEventsHead != com_pushedEventsTail) {
    sysEvent_t ev = com_pushedEvents[com_pushedEventsTail & (MAX_PUSHED_EVENTS - 1)];
    com_pushedEventsTail++;
    return ev;
  }
  return Sys_GetEvent();
}

int Com_Milliseconds() {
  for (;;) {
    sysEvent_t ev = Sys_GetEvent();
    if (ev.evType == SYSEV_NONE) {
      return ev.evTime;
    }
    Com_PushEvent(&ev);
  }
}

static void Com_RunAndTimeServerPacket(netadr_t from, msg_t* buf) {
  int t1 = 0;
  if (com_speeds && com_speeds->integer) {
    t1 = Sys_Milliseconds();
  }
  SV_PacketEvent(from, buf);
  if (com_speeds && com_speeds->integer) {
    int msec = Sys_MsecBetween(t1, Sys_Milliseconds());
    if (com_speeds->integer == 3) {
      Com_Printf("SV_PacketEvent time: %i\n", msec);
    }
  }
}

static bool Com_ServerRunning() { return com_sv_running && com_sv_running->integer; }

int Com_EventLoop() {
  byte bufData[COM_EVENT_MSG_SIZE];
  msg_t buf;
  MSG_Init(&buf, bufData, sizeof(bufData));

  for (;;) {
    sysEvent_t ev = Com_GetEvent();
    // The event's block goes back to the zone even when its handler raises an error.
    struct BlockGuard {
      void* block;
      ~BlockGuard() {
        if (block) Z_Free(block);
      }
    } guard{ev.evPtr};
    netadr_t evFrom{};

    switch (ev.evType) {
      case SYSEV_NONE:
        while (NET_GetLoopPacket(NS_CLIENT, &evFrom, &buf)) {
          CL_PacketEvent(evFrom, &buf);
        }
        while (NET_GetLoopPacket(NS_SERVER, &evFrom, &buf)) {
          // A packet for a server that is not running is taken and thrown away.
          if (Com_ServerRunning()) {
            Com_RunAndTimeServerPacket(evFrom, &buf);
          }
        }
        return ev.evTime;
      case SYSEV_KEY:
        CL_KeyEvent(ev.evValue, ev.evValue2, static_cast<unsigned>(ev.evTime));
        break;
      case SYSEV_CHAR:
        CL_CharEvent(ev.evValue);
        break;
      case SYSEV_MOUSE:
        CL_MouseEvent(ev.evValue, ev.evValue2, ev.evTime);
        break;
      case SYSEV_JOYSTICK_AXIS:
        CL_JoystickEvent(ev.evValue, ev.evValue2, ev.evTime);
        break;
      case SYSEV_CONSOLE:
        if (ev.evPtr && ev.evPtrLength > 0) {
          // The line is meant to be zero-terminated; never read past the block if not.
          const char* text = static_cast<const char*>(ev.evPtr);
          size_t len = strnlen(text, static_cast<size_t>(ev.evPtrLength));
          std::string line(text, len);
          Cbuf_AddText(line.c_str());
          Cbuf_AddText("\n");
        }
        break;
      case SYSEV_PACKET: {
        // The block starts with the sender's address; anything shorter carries no packet.
        if (!ev.evPtr || ev.evPtrLength < static_cast<int>(sizeof(netadr_t))) {
          Com_Printf("Com_EventLoop: short packet\n");
          break;
        }
        int len = ev.evPtrLength - static_cast<int>(sizeof(netadr_t));
        if (len > buf.maxsize) {
          Com_Printf("Com_EventLoop: oversize packet\n");
          break;
        }
        memcpy(&evFrom, ev.evPtr, sizeof(netadr_t));
        // The rest of the engine knows only the two types; any other is no valid address.
        if (evFrom.type != NA_LOOPBACK) evFrom.type = NA_BAD;
        memcpy(buf.data, static_cast<byte*>(ev.evPtr) + sizeof(netadr_t), len);
        buf.cursize = len;
        buf.readcount = 0;
        buf.bit = 0;
        if (Com_ServerRunning()) {
          Com_RunAndTimeServerPacket(evFrom, &buf);
        } else {
          CL_PacketEvent(evFrom, &buf);
        }
        break;
      }
      default:
        Com_Error(ERR_FATAL, "Com_EventLoop: bad event type %i", static_cast<int>(ev.evType));
    }
  }
}

// For tests: empties the core ring, freeing the data blocks.
void Com_ClearPushedEvents() {
  while (com_pushedEventsHead != com_pushedEventsTail) {
    sysEvent_t& ev = com_pushedEvents[com_pushedEventsTail & (MAX_PUSHED_EVENTS - 1)];
    if (ev.evPtr) {
      Z_Free(ev.evPtr);
    }
    ev = sysEvent_t{};
    com_pushedEventsTail++;
  }
  printedWarning = false;
}

int Com_PushedEventCount() { return static_cast<int>(com_pushedEventsHead - com_pushedEventsTail); }
