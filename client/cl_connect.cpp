// The connection to the local server: the level change, the "connect" handshake and its
// resends, connectionless packets, packet intake, the time-out and the reliable-command queue.
#include "client/cl_local.h"
#include "menus/menus.h"
#include "sound/sound.h"

namespace {

// The time of the packet before the one being handled, for the connectionless "disconnect".
int previousPacketTime;

void CL_ConnectResponse(netadr_t from) {
  if (cls.state >= CONN_CONNECTED) {
    Com_Printf("Dup connect received.  Ignored.\n");
    return;
  }
  if (cls.state != CONN_CHALLENGING) {
    Com_Printf("connectResponse packet while not connecting.  Ignored.\n");
    return;
  }
  // Only the base address is compared, not the port. The channel is then set up with the reply's
  // own address, so later packets are matched against that one.
  if (!NET_CompareBaseAdr(from, clc.serverAddress)) {
    Com_Printf("connectResponse from a different address.  Ignored.\n");
    char expected[64];
    // Copied out first, because the message needs two results of NET_AdrToString at once.
    Y_strncpyz(expected, NET_AdrToString(clc.serverAddress), sizeof(expected));
    Com_Printf("%s should have been %s\n", NET_AdrToString(from), expected);
    return;
  }
  Netchan_Setup(NS_CLIENT, &clc.netchan, from, Cvar_VariableIntegerValue("net_yport"));
  cls.state = CONN_CONNECTED;
  // A last send this far in the past keeps the usual interval from holding back the first packet
  // on the new channel.
  clc.lastPacketSentTime = -9999;
}

void CL_ConnectionlessPacket(netadr_t from, msg_t* msg) {
  MSG_BeginReading(msg);
  MSG_ReadLong(msg);  // the connectionless marker
  const char* line = MSG_ReadStringLine(msg);
  Cmd_TokenizeString(line);
  const char* c = Cmd_Argv(0);
  Com_DPrintf("CL packet %s: %s\n", NET_AdrToString(from), c);

  if (!Y_stricmp(c, "connectResponse")) {
    CL_ConnectResponse(from);
  } else if (!Y_stricmp(c, "disconnect")) {
    // Measured against the packet before this one: the intake has already stamped this one.
    if (cls.state == CONN_ACTIVE && NET_CompareAdr(from, clc.netchan.remoteAddress) &&
        cls.realTime - previousPacketTime >= 3000) {
      Com_Printf("Server disconnected for unknown reason\n");
      CL_Disconnect();
    }
  } else if (!Y_stricmp(c, "echo")) {
    // The text goes through "%s", so percent signs in a packet are not read as a format.
    NET_OutOfBandPrint(NS_CLIENT, from, "%s", Cmd_Argv(1));
  } else if (!Y_stricmp(c, "print")) {
    const char* s = MSG_ReadString(msg);
    UI_UpdateConnectionMessageString(s);
    Com_Printf("%s", s);
  } else {
    Com_DPrintf("Unknown connectionless packet command.\n");
  }
}

}  // namespace

// A client already connected to the local server keeps its channel and only drops back to
// CONN_CONNECTED with an empty game state. Any other client is disconnected and goes through the
// "connect" handshake from the start.
void CL_MapLoading() {
  if (!com_cl_running || !com_cl_running->integer) return;
  Con_Close();
  Key_SetCatcher(0);

  if (cls.state >= CONN_CONNECTED && !Y_stricmp(cls.serverName, "localhost")) {
    cls.state = CONN_CONNECTED;
    cls.updateInfoString[0] = 0;
    memset(&cl.gameState, 0, sizeof(cl.gameState));
    clc.lastPacketSentTime = -9999;
    SCR_UpdateScreen();
  } else {
    Cvar_Set("nextmap", "");
    CL_Disconnect();
    Y_strncpyz(cls.serverName, "localhost", sizeof(cls.serverName));
    cls.state = CONN_CHALLENGING;
    Key_SetCatcher(0);
    SCR_UpdateScreen();
    // Lets the first request go out at once even at real time 0: 0 - (-3000) is 3000, which is not
    // below the 3000 ms wait.
    clc.connectTime = -3000;
    NET_StringToAdr(cls.serverName, &clc.serverAddress);
    CL_CheckForResend();
  }

  // The renderer (keeping the window), the sound registration and the menus start again.
  CL_FlushMemory();
  CL_RetryFailedStarts();
}

// Does nothing outside CONN_CHALLENGING or while a film plays, so it can be called often; a
// request goes out at most once in 3000 ms until the state changes.
void CL_CheckForResend() {
  if (cls.state == CONN_CINEMATIC || CL_IsRunningInGameCinematic()) return;
  if (cls.state != CONN_CHALLENGING) return;
  if (cls.realTime - clc.connectTime < 3000) return;
  clc.connectTime = cls.realTime;
  clc.connectPacketCount++;

  const int port = Cvar_VariableIntegerValue("net_yport");
  UI_UpdateConnectionString(va("(%i)", clc.connectPacketCount));
  char info[MAX_INFO_STRING];
  // A copy, since the three keys added below belong to this request and not to the user's own
  // settings.
  Y_strncpyz(info, Cvar_InfoString(CVAR_USERINFO), sizeof(info));
  Info_SetValueForKey(info, "protocol", va("%i", PROTOCOL_VERSION));
  Info_SetValueForKey(info, "yport", va("%i", port));
  Info_SetValueForKey(info, "challenge", va("%i", clc.challenge));
  NET_OutOfBandPrint(NS_CLIENT, clc.serverAddress, "connect \"%s\"", info);
  // The request already carries the current user info, so the mark of a pending change is dropped.
  cvar_modifiedFlags &= ~CVAR_USERINFO;
}

void CL_PacketEvent(netadr_t from, msg_t* msg) {
  previousPacketTime = clc.lastPacketTime;
  clc.lastPacketTime = cls.realTime;

  // The size is tested first, so that the four-byte read stays inside the packet.
  if (msg->cursize >= 4 && *reinterpret_cast<const int*>(msg->data) == -1) {
    CL_ConnectionlessPacket(from, msg);
    return;
  }
  if (cls.state < CONN_CONNECTED) return;
  if (msg->cursize < 8) {
    Com_Printf("%s: Runt packet\n", NET_AdrToString(from));
    return;
  }
  if (!NET_CompareAdr(from, clc.netchan.remoteAddress)) {
    Com_DPrintf("%s:sequenced packet without connection\n", NET_AdrToString(from));
    return;
  }
  // Netchan_Process refuses packets that are old or repeated, and fragments until the message is
  // complete, so the parser sees only whole messages in order.
  if (!Netchan_Process(&clc.netchan, msg)) return;

  clc.lastPacketTime = cls.realTime;
  CL_ParseServerMessage(msg);
}

void CL_CheckTimeout() {
  const bool paused = CL_CheckPaused() && sv_paused && sv_paused->integer;
  if (paused || cls.state < CONN_CONNECTED || cls.state == CONN_CINEMATIC ||
      CL_IsRunningInGameCinematic() ||
      !(static_cast<float>(cls.realTime - clc.lastPacketTime) > cl_timeout->value * 1000)) {
    // A check that passes starts the count again, so only checks failing in a row add up.
    cl.timeoutCount = 0;
    return;
  }
  // It takes a sixth failed check in a row to disconnect. After one long stall the clock alone may
  // exceed the limit, and the spare checks give waiting packets a chance to be read.
  if (++cl.timeoutCount > 5) {
    Com_Printf("\nServer connection timed out.\n");
    CL_Disconnect();
  }
}

void CL_AddReliableCommand(const char* cmd) {
  // An unacknowledged command is never overwritten.
  if (clc.reliableSequence - clc.reliableAcknowledge >= MAX_RELIABLE_COMMANDS) {
    Com_Error(ERR_DROP, "Client command overflow");
  }
  // The number goes up before the store, so command n lies at n & (MAX_RELIABLE_COMMANDS - 1). The
  // overflow test above ensures that the string freed there has been acknowledged.
  clc.reliableSequence++;
  char*& slot = clc.reliableCommands[clc.reliableSequence & (MAX_RELIABLE_COMMANDS - 1)];
  if (slot) Z_Free(slot);
  // The queue owns its own copy, so callers may pass a local buffer, as CL_ForwardCommandToServer
  // does.
  slot = CopyString(cmd);
}

void CL_ForwardCommandToServer() {
  const char* cmd = Cmd_Argv(0);
  // An unknown key release is dropped without a word; the "+" command of its press has already
  // been reported below.
  if (cmd[0] == '-') return;
  if (cls.state != CONN_ACTIVE || cmd[0] == '+') {
    Com_Printf("Unknown command \"%s\"\n", cmd);
    return;
  }
  if (Cmd_Argc() > 1) {
    char text[MAX_STRING_CHARS];
    Com_sprintf(text, sizeof(text), "%s %s", cmd, Cmd_Args());
    CL_AddReliableCommand(text);
  } else {
    char text[MAX_STRING_CHARS];
    Y_strncpyz(text, cmd, sizeof(text));
    CL_AddReliableCommand(text);
  }
}
