// The server frame with its fixed game-frame steps, client time-outs, the reliable
// server-command queue and the packets addressed to the server (connectionless requests
// and the client's sequenced messages). Leans on the loopback channel and the game module.
#include "client/client.h"
#include "platform/platform.h"
#include "server/sv_local.h"

namespace {

constexpr int MAX_COMMAND_TEXT = 1022;  // longer server commands are not queued

bool SV_VarSet(const cvar_t* var) { return var && var->integer; }

// ---- connectionless requests -----------------------------------------------------------------

void SVC_Status(netadr_t from) {
  // A private copy, so that the challenge can be added without writing into the string
  // Cvar_InfoString returned.
  char info[MAX_INFO_STRING];
  const char* serverinfo = Cvar_InfoString(CVAR_SERVERINFO);
  Y_strncpyz(info, serverinfo ? serverinfo : "", sizeof(info));
  Info_SetValueForKey(info, "challenge", Cmd_Argv(1));

  char player[MAX_INFO_STRING] = "";
  const client_t* cl = svs.clients;
  if (cl && cl->state >= CLIENT_CONNECTED) {
    // The entity pointer is null after SV_SpawnServer clears it and before a new one is attached;
    // the score is then reported as 0.
    const playerState_t* ps = cl->gentity ? cl->gentity->client : nullptr;
    // The local player has no network latency to report: the second number is 0.
    Com_sprintf(player, sizeof(player), "%i %i \"%s\"\n", ps ? ps->persistant[0] : 0, 0, cl->name);
  }
  NET_OutOfBandPrint(NS_SERVER, from, "statusResponse\n%s\n%s", info, player);
}

void SVC_Info(netadr_t from) {
  char info[MAX_INFO_STRING] = "";
  const client_t* cl = svs.clients;
  Info_SetValueForKey(info, "challenge", Cmd_Argv(1));
  Info_SetValueForKey(info, "protocol", va("%i", PROTOCOL_VERSION));
  Info_SetValueForKey(info, "mapname", sv_mapname ? sv_mapname->string : "");
  Info_SetValueForKey(info, "clients", cl && cl->state >= CLIENT_CONNECTED ? "1" : "0");
  Info_SetValueForKey(info, "sv_maxclients", "1");
  NET_OutOfBandPrint(NS_SERVER, from, "infoResponse\n%s", info);
}

void SV_ConnectionlessPacket(netadr_t from, msg_t* msg) {
  // Reading starts over because SV_PacketEvent has already read the leading long to tell this kind
  // of packet apart.
  MSG_BeginReading(msg);
  MSG_ReadLong(msg);  // the -1
  char line[MAX_STRING_CHARS];
  Y_strncpyz(line, MSG_ReadStringLine(msg), sizeof(line));
  // Must come before the dispatch: the status and info replies take the challenge from
  // Cmd_Argv(1).
  Cmd_TokenizeString(line);

  const char* c = Cmd_Argv(0);
  Com_DPrintf("SV packet %s : %s\n", NET_AdrToString(from), c);
  if (!Y_stricmp(c, "getstatus")) {
    SVC_Status(from);
  } else if (!Y_stricmp(c, "getinfo")) {
    SVC_Info(from);
  } else if (!Y_stricmp(c, "connect")) {
    SV_DirectConnect(from);
  } else if (!Y_stricmp(c, "disconnect")) {
    // A client that was told to go away answers in kind: nothing to do.
  } else {
    Com_DPrintf("bad connectionless packet from %s:\n%s\n", NET_AdrToString(from), line);
  }
}

}  // namespace

// ---- the frame ---------------------------------------------------------------------------------

void SV_CheckTimeouts() {
  client_t* cl = svs.clients;
  if (!cl) return;
  if (cl->lastPacketTime > sv.time) cl->lastPacketTime = sv.time;

  // The products are 64-bit so that large settings cannot overflow. With sv.time at 130000 and
  // sv_timeout at 120 the drop point is 10000, so a last packet at 9950 is overdue and one at
  // 10000 is not.
  const long long zombiepoint = sv.time - 1000LL * sv_zombietime->integer;
  const long long droppoint = sv.time - 1000LL * sv_timeout->integer;
  if (cl->state == CLIENT_ZOMBIE && cl->lastPacketTime < zombiepoint) {
    cl->state = CLIENT_FREE;
    return;
  }
  if (cl->state >= CLIENT_CONNECTED && cl->lastPacketTime < droppoint) {
    // A few frames of grace ride out a single long engine frame.
    if (++cl->timeoutCount > 5) {
      SV_DropClient(cl, "timed out");
      // Reached on the sixth overdue check in a row. The slot is freed at once, with no zombie
      // wait after a time-out.
      cl->state = CLIENT_FREE;
    }
    return;
  }
  cl->timeoutCount = 0;
}

// Collects engine milliseconds in sv.timeResidual and spends them in whole game frames, carrying
// the rest over. At sv_fps 20 a game frame is 50 ms: a first call with 33 ms runs nothing, a
// second makes 66, runs one and leaves 16.
void SV_Frame(int msec, float fraction) {
  if (SV_VarSet(sv_killserver)) {
    SV_Shutdown("Server was killed.\n");
    Cvar_Set("sv_killserver", "0");
    return;
  }
  if (!SV_VarSet(com_sv_running)) return;

  SE_CheckForLanguageUpdates();

  // Leaves before any time is added, so time spent paused is not caught up afterwards.
  if (SV_VarSet(cl_paused)) {
    if (!SV_VarSet(sv_paused)) Cvar_Set("sv_paused", "1");
    return;
  }
  if (SV_VarSet(sv_paused)) Cvar_Set("sv_paused", "0");

  if (msec > 1000) {
    Com_DPrintf("SV_Frame: Truncating msec of %i to 1000\n", msec);
    msec = 1000;
  }
  // Zero would make the division below fail, and a negative rate has no meaning.
  if (sv_fps->integer <= 0) Cvar_Set("sv_fps", "10");
  // A rate above 1000 frames per second would make frames of 0 ms that never use up time.
  int frameMsec = 1000 / sv_fps->integer;
  if (frameMsec < 1) frameMsec = 1;

  sv.timeResidual += msec;
  sv.timeResidualFraction += fraction;
  if (sv.timeResidualFraction >= 1.0f) {
    // Whole milliseconds leave the fraction whether or not cl_newClock credits them: 0.6 and 0.6
    // make 1.2, of which 0.2 stays.
    sv.timeResidualFraction -= 1.0f;
    if (SV_VarSet(Cvar_FindVar("cl_newClock"))) sv.timeResidual++;
  }
  if (sv.timeResidual < frameMsec) return;

  if (sv.time > TIME_WRAP_LIMIT) {
    SV_Shutdown("Restarting server due to time wrapping");
    Com_Printf("You win.  if you can play this long and not die, you deserve to win.\n");
    // SV_Shutdown has zeroed sv and freed the client, so nothing below may run.
    return;
  }

  // SV_SetInfoConfigstring clears the flag, so a change is handled once, before the game frames
  // run.
  if (cvar_modifiedFlags & CVAR_SERVERINFO) SV_SetInfoConfigstring(CS_SERVERINFO, CVAR_SERVERINFO);
  if (cvar_modifiedFlags & CVAR_SYSTEMINFO) SV_SetInfoConfigstring(CS_SYSTEMINFO, CVAR_SYSTEMINFO);

  const bool timed = SV_VarSet(com_speeds);
  const int startTime = timed ? Sys_Milliseconds() : 0;
  while (sv.timeResidual >= frameMsec) {
    sv.timeResidual -= frameMsec;
    // The clock moves first: the renderer and the game module both see the time at the end of the
    // step.
    sv.time += frameMsec;
    if (re.SetTime) re.SetTime(sv.time, 0);
    if (ge) ge->RunLevelFrame(sv.time);
  }
  if (timed) time_game = Sys_MsecBetween(startTime, Sys_Milliseconds());

  SG_TestSave();
  SV_CheckTimeouts();
  SV_SendClientMessages();
}

// ---- reliable server commands ------------------------------------------------------------------

void SV_SendServerCommand(client_t* cl, const char* fmt, ...) {
  char message[MAX_MSGLEN];
  message[0] = SERVER_COMMAND_BYTE;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(message + 1, sizeof(message) - 1, fmt, ap);
  va_end(ap);
  // An overlong command is dropped whole, never cut short: 1022 characters still go, 1023 do not.
  if (strlen(message + 1) > MAX_COMMAND_TEXT) return;

  if (!cl) {
    cl = svs.clients;
    if (!cl || (cl->state != CLIENT_PRIMED && cl->state != CLIENT_ACTIVE)) return;
  }
  // The difference counts commands not yet acknowledged. One more on a full ring would overwrite a
  // command the client may still need, so the client is dropped instead.
  if (cl->reliableSequence - cl->reliableAcknowledge >= MAX_RELIABLE_COMMANDS) {
    SV_DropClient(cl, "Server command overflow");
    return;
  }
  cl->reliableSequence++;
  // The mask picks the ring slot and needs MAX_RELIABLE_COMMANDS to be a power of two. The slot
  // owns its string; the check above ensures the one replaced was acknowledged.
  char*& slot = cl->reliableCommands[cl->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)];
  if (slot) Z_Free(slot);
  slot = CopyString(message);
}

// ---- packets -------------------------------------------------------------------------------------

void SV_PacketEvent(netadr_t from, msg_t* msg) {
  MSG_BeginReading(msg);
  if (msg->cursize >= 4 && MSG_ReadLong(msg) == -1) {
    SV_ConnectionlessPacket(from, msg);
    return;
  }

  MSG_BeginReading(msg);
  MSG_ReadLong(msg);  // sequence and acknowledge: the channel reads them again
  MSG_ReadLong(msg);
  // Both sides are cut to 16 bits before comparing, so a sign-extended -2 still matches 65534.
  const int yport = MSG_ReadShort(msg) & 0xffff;

  client_t* cl = svs.clients;
  if (!cl || cl->state == CLIENT_FREE || !NET_CompareBaseAdr(from, cl->netchan.remoteAddress) ||
      (cl->netchan.yport & 0xffff) != yport) {
    NET_OutOfBandPrint(NS_SERVER, from, "disconnect");
    return;
  }
  // The port took no part in the match above, so an address translator may change it mid-session;
  // replies must follow the new one.
  if (cl->netchan.remoteAddress.port != from.port) {
    Com_Printf("SV_ReadPackets: fixing up a translated port\n");
    cl->netchan.remoteAddress.port = from.port;
  }

  if (!Netchan_Process(&cl->netchan, msg)) return;
  // Returning before lastPacketTime is updated lets the zombie period run out even while packets
  // keep arriving.
  if (cl->state == CLIENT_ZOMBIE) return;
  cl->lastPacketTime = sv.time;
  SV_ExecuteClientMessage(cl, msg);
}
