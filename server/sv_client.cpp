// The one client: the connect handshake, the gamestate, reading its messages (moves with
// user commands, client commands), entering the level with its automatic saves, and
// dropping it. Leans on the loopback channel, the game module and the savegame writer.
#include "server/sv_local.h"

namespace {

// The name is a separate copy of one key of the user info, so it has to be taken again after a
// connect or a "userinfo" command replaces that text.
void SV_SetNameFromUserinfo(client_t* cl) {
  Y_strncpyz(cl->name, Info_ValueForKey(cl->userinfo, "name"), sizeof(cl->name));
}

typedef struct {
  const char* name;
  void (*func)(client_t* cl);
} ucmd_t;

// Commands the server answers itself; SV_ExecuteClientCommand offers other words to the game
// module. The search stops at the null name, so new entries go above it.
const ucmd_t ucmds[] = {
    {"userinfo", SV_UpdateUserinfo_f},
    {"disconnect", SV_Disconnect_f},
    {nullptr, nullptr},
};

// What is written depends on how the level began. A fresh start writes "auto" and usually a save
// named after the map. A level restored while ybLoadTransition is 1 refreshes its hub save and
// "auto". Any other loaded game writes nothing.
void SV_AutoSave() {
  const char* map = sv_mapname ? sv_mapname->string : Cvar_VariableString("mapname");
  // Maps starting with an underscore get no automatic save; SV_MapByName likewise leaves "auto"
  // alone for them.
  if (map[0] == '_') return;
  char name[MAX_QPATH];
  if (eSavedGameJustLoaded == SGJL_NOTHING) {
    SG_WriteSavegame("auto", 1);
    // Nonzero means the first seven letters differ: map "yard" writes "auto" and "auto_yard",
    // while "drevant2" writes "auto" alone.
    if (Y_stricmpn(map, "drevant", 7)) {
      Com_sprintf(name, sizeof(name), "auto_%s", map);
      SG_WriteSavegame(name, 1);
    }
  } else if (ybLoadTransition == 1) {
    Com_sprintf(name, sizeof(name), "hub/%s", map);
    SG_WriteSavegame(name, 0);
    SG_WriteSavegame("auto", 0);
  }
}

// Reached from SV_UserMove with the first move a primed client sends for this level. BeginClient
// and SV_AutoSave both read eSavedGameJustLoaded, so it may be reset only after the two have run.
void SV_ClientEnterWorld(client_t* cl, usercmd_t* cmd) {
  Com_DPrintf("SV_ClientEnterWorld() from %s\n", cl->name);
  cl->state = CLIENT_ACTIVE;
  gentity_t* ent = SV_GentityNum(0);
  if (ent) ent->s.number = 0;
  cl->gentity = ent;
  // Replaces the value SV_UserMove has just read from the same packet.
  cl->deltaMessage = -1;
  cl->lastCmdNum = 0;
  ge->BeginClient(0, cmd, eSavedGameJustLoaded);
  SV_AutoSave();
  eSavedGameJustLoaded = SGJL_NOTHING;
}

void SV_Think(client_t* cl, const usercmd_t& cmd) {
  // Kept even when the command isn't run. The state is tested on each call because one command of
  // a packet can get the client dropped; the rest are then only recorded.
  cl->lastUsercmd = cmd;
  if (cl->state != CLIENT_ACTIVE || !ge) return;
  usercmd_t copy = cmd;  // the module may change what it is handed
  ge->RunClientThink(0, &copy);
}

// A clc_clientCommand: runs it unless it ran already.
void SV_ClientCommand(client_t* cl, msg_t* msg) {
  // Number and text are both read before the repeat check, so a skipped command still moves the
  // read position on to the next one. With 7 as the last number run, 7 is skipped, 8 runs, and 10
  // runs after reporting 2 lost.
  const int seq = MSG_ReadLong(msg);
  char text[MAX_STRING_CHARS];
  Y_strncpyz(text, MSG_ReadString(msg), sizeof(text));
  if (seq <= cl->lastClientCommand) return;

  Com_DPrintf("clientCommand: %s : %i : %s\n", cl->name, seq, text);
  const long long lost = static_cast<long long>(seq) - cl->lastClientCommand - 1;
  if (lost > 0) Com_Printf("Client %s lost %lli clientCommands\n", cl->name, lost);
  SV_ExecuteClientCommand(cl, text);
  cl->lastClientCommand = seq;
}

}  // namespace

// ---- connecting ----------------------------------------------------------------------------------

void SV_DirectConnect(netadr_t from) {
  Com_DPrintf("SVC_DirectConnect ()\n");
  char userinfo[MAX_INFO_STRING];
  // Refusals up to the reconnect check leave the slot as it was. Once it is cleared further down,
  // a refusal by the game module no longer brings the earlier client back.
  Y_strncpyz(userinfo, Cmd_Argv(1), sizeof(userinfo));

  const int version = atoi(Info_ValueForKey(userinfo, "protocol"));
  if (version != PROTOCOL_VERSION) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\nServer uses protocol version %i.\n", PROTOCOL_VERSION);
    Com_DPrintf("    rejected connect from version %i\n", version);
    return;
  }
  const int yport = atoi(Info_ValueForKey(userinfo, "yport"));
  if (!NET_IsLocalAddress(from)) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\nNo challenge for address.\n");
    return;
  }
  client_t* cl = svs.clients;
  if (!cl || !ge) {
    Com_DPrintf("SV_DirectConnect: no level is running\n");
    return;
  }
  Info_SetValueForKey(userinfo, "ip", "localhost");

  if (cl->state != CLIENT_FREE) {
    // The same base address with either the same yport or the same port counts as the same sender,
    // so a changed port alone doesn't shut a returning client out.
    const bool sameSender = NET_CompareBaseAdr(from, cl->netchan.remoteAddress) &&
                            (cl->netchan.yport == yport || from.port == cl->netchan.remoteAddress.port);
    if (!sameSender) {
      NET_OutOfBandPrint(NS_SERVER, from, "print\nServer is full.\n");
      Com_DPrintf("Rejected a connection.\n");
      return;
    }
    // The limit is in seconds and sv.time in milliseconds: with a limit of 3, a reconnect 2500 ms
    // after the last connect is refused and one after 3000 ms is accepted.
    if (static_cast<long long>(sv.time) - cl->lastConnectTime < 1000LL * sv_reconnectlimit->integer) {
      Com_DPrintf("%s:reconnect rejected : too soon\n", NET_AdrToString(from));
      return;
    }
    Com_Printf("%s:reconnect\n", NET_AdrToString(from));
  }

  // Must come before the memset, which would wipe the only pointers to the queued command strings
  // and leak them.
  SV_FreeClient(cl);
  memset(cl, 0, sizeof(*cl));
  cl->gentity = SV_GentityNum(0);
  Netchan_Setup(NS_SERVER, &cl->netchan, from, yport);
  // Stored before ConnectClient, during which the module can read it through SV_GetUserinfo.
  Y_strncpyz(cl->userinfo, userinfo, sizeof(cl->userinfo));

  const char* denied = ge->ConnectClient(0, qtrue, eSavedGameJustLoaded);
  if (denied) {
    NET_OutOfBandPrint(NS_SERVER, from, "print\n%s\n", denied);
    Com_DPrintf("Game rejected a connection: %s.\n", denied);
    return;
  }

  // Taken after ConnectClient, since the module can rewrite the user info during that call through
  // SV_SetUserinfo.
  SV_SetNameFromUserinfo(cl);
  NET_OutOfBandPrint(NS_SERVER, from, "connectResponse");
  cl->state = CLIENT_CONNECTED;
  // Below any real message number, so the client's first valid move passes the test in SV_UserMove
  // and is answered with the gamestate.
  cl->gamestateMessageNum = -1;
  cl->lastPacketTime = sv.time;
  cl->lastConnectTime = sv.time;
}

void SV_SendClientGameState(client_t* client) {
  Com_DPrintf("SV_SendGameState() for %s\n", client->name);
  client->state = CLIENT_PRIMED;
  client->reliableSequence = 0;
  // SV_UserMove compares acknowledgements with this number. If it is 12, a packet that doesn't fit
  // the level and acknowledges 12 is left waiting, while one acknowledging 13 has the gamestate
  // sent again.
  client->gamestateMessageNum = client->netchan.outgoingSequence;
  client->reliableAcknowledge = 0;

  byte buffer[MAX_NETCHAN_MESSAGE];
  msg_t msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  // Lets a full buffer set msg.overflowed instead of raising an error inside a write, so the check
  // below can report it with the client's name.
  msg.allowoverflow = qtrue;
  MSG_WriteByte(&msg, svc_gamestate);
  MSG_WriteLong(&msg, client->reliableSequence);
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    const char* cs = sv.configstrings[i];
    if (!cs || !cs[0]) continue;
    MSG_WriteByte(&msg, svc_configstring);
    MSG_WriteShort(&msg, i);
    MSG_WriteString(&msg, cs);
  }
  MSG_WriteByte(&msg, 0);

  // The client takes the end of the data for the end of the gamestate: a cut one would
  // silently lose configuration strings.
  if (msg.overflowed) Com_Error(ERR_DROP, "WARNING: GameState overflowed for %s\n", client->name);
  SV_SendMessageToClient(&msg, client);
}

// ---- reading the client's messages ---------------------------------------------------------------

void SV_ExecuteClientMessage(client_t* cl, msg_t* msg) {
  for (;;) {
    // A command that read past the end of the message is noticed here, on the next pass.
    if (msg->readcount > msg->cursize) {
      SV_DropClient(cl, "had a badread");
      return;
    }
    const int c = MSG_ReadByte(msg);
    if (c == -1) return;
    switch (c) {
      case clc_nop:
        break;
      case clc_move:
        SV_UserMove(cl, msg);
        break;
      case clc_clientCommand:
        SV_ClientCommand(cl, msg);
        break;
      default:
        SV_DropClient(cl, "had an unknown command char");
        return;
    }
    // The command just run may have dropped the client; the rest of its message is then ignored.
    if (cl->state == CLIENT_ZOMBIE) return;
  }
}

void SV_UserMove(client_t* cl, msg_t* msg) {
  // An acknowledge outside the commands in flight would index the ring with stale slots;
  // numbering starts over at 0 with every gamestate.
  int ack = MSG_ReadLong(msg);
  // With a ring of 64 commands and a sequence of 100, acknowledgements are held to 36 through 100;
  // below 64 the lower end stays 0.
  const int oldest = cl->reliableSequence > MAX_RELIABLE_COMMANDS ? cl->reliableSequence - MAX_RELIABLE_COMMANDS : 0;
  if (ack > cl->reliableSequence) ack = cl->reliableSequence;
  if (ack < oldest) ack = oldest;
  cl->reliableAcknowledge = ack;

  const int serverId = MSG_ReadLong(msg);
  MSG_ReadLong(msg);  // unused by this server
  cl->deltaMessage = MSG_ReadLong(msg);
  const int lastCmd = MSG_ReadLong(msg);
  const int cmdCount = MSG_ReadByte(msg);
  // The count is checked before the loop below fills cmds, which holds MAX_PACKET_USERCMDS
  // entries.
  if (cmdCount < 1) {
    Com_Printf("cmdCount < 1\n");
    return;
  }
  if (cmdCount > MAX_PACKET_USERCMDS) {
    Com_Printf("cmdCount > MAX_PACKET_USERCMDS\n");
    return;
  }

  usercmd_t cmds[MAX_PACKET_USERCMDS];
  const usercmd_t nullcmd{};
  const usercmd_t* from = &nullcmd;
  // Each command is coded as the difference from the one before, the first from an all-zero
  // command, so they can only be read in order. They are read even for a wrong level, to leave the
  // read position behind them.
  for (int i = 0; i < cmdCount; i++) {
    MSG_ReadDeltaUsercmd(msg, from, &cmds[i]);
    from = &cmds[i];
  }

  // A client of another level, or one not sent this level's gamestate yet, gets the
  // gamestate once it has seen the last one sent.
  if (serverId != sv.serverId || cl->state == CLIENT_CONNECTED) {
    if (cl->netchan.incomingAcknowledged > cl->gamestateMessageNum) {
      Com_DPrintf("%s : dropped gamestate, resending\n", cl->name);
      SV_SendClientGameState(cl);
    }
    return;
  }

  if (cl->state == CLIENT_PRIMED) SV_ClientEnterWorld(cl, &cmds[0]);
  // Entering the level calls the module, which can drop the client, so the state is tested afresh.
  if (cl->state != CLIENT_ACTIVE) {
    cl->deltaMessage = -1;
    return;
  }

  // The number of cmds[0]: a last number of 50 with 3 commands gives 48. The wider type keeps the
  // subtraction from overflowing.
  const long long first = static_cast<long long>(lastCmd) - cmdCount + 1;
  if (cl->lastCmdNum < first - 1) {
    cl->droppedCommands = 1;
    if (sv_showloss && sv_showloss->integer)
      Com_Printf("Lost %lli usercmds from %s\n", first - 1 - cl->lastCmdNum, cl->name);
    // At most five lost commands are made up, each from the packet's first.
    if (cl->lastCmdNum < first - 6) cl->lastCmdNum = static_cast<int>(first - 6);
    // With first at 48, a last run number of 44 makes up 45 to 47. From 40, seven are reported
    // lost, the number is raised to 42, and 43 to 47 are made up.
    while (cl->lastCmdNum < first - 1) {
      cl->lastCmdNum++;
      SV_Think(cl, cmds[0]);
    }
  }
  for (int i = 0; i < cmdCount; i++) {
    // Skips commands already run from an earlier packet: with 49 done, a packet holding 48 to 50
    // runs only 50.
    if (first + i <= cl->lastCmdNum) continue;
    SV_Think(cl, cmds[i]);
  }
  cl->lastCmdNum = lastCmd;
}

void SV_ExecuteClientCommand(client_t* cl, const char* s) {
  // Replaces the current command words; both the table's handlers and the module then read their
  // arguments from these.
  Cmd_TokenizeString(s);
  for (const ucmd_t* u = ucmds; u->name; u++) {
    if (!strcmp(Cmd_Argv(0), u->name)) {
      u->func(cl);
      return;
    }
  }
  if (sv.state == SERVER_GAME && ge) ge->RunClientCommand(0);
}

void SV_UpdateUserinfo_f(client_t* cl) {
  Y_strncpyz(cl->userinfo, Cmd_Argv(1), sizeof(cl->userinfo));
  SV_SetNameFromUserinfo(cl);
  // Called last, so that the module finds the new text when it asks for it.
  if (ge) ge->ClientUserinfoUpdated(0);
}

void SV_Disconnect_f(client_t* cl) { SV_DropClient(cl, "disconnected"); }

// ---- dropping and freeing ------------------------------------------------------------------------

void SV_DropClient(client_t* drop, const char* reason) {
  if (!drop || drop->state == CLIENT_ZOMBIE || drop->state == CLIENT_FREE) return;
  Com_DPrintf("SV_DropClient: %s %s\n", drop->name, reason ? reason : "");
  // A zombie is sent no more messages, so the command goes out with one of its own now.
  const bool hadChannel = drop->state >= CLIENT_CONNECTED;
  // Set before the module is called, so a drop requested from inside DisconnectClient returns at
  // the check above instead of running twice.
  drop->state = CLIENT_ZOMBIE;
  if (ge) ge->DisconnectClient(0);
  SV_SendServerCommand(drop, "disconnect");
  if (hadChannel) SV_SendClientFinalSnapshot(drop);
}

void SV_FreeClient(client_t* client) {
  if (!client) return;
  bool freed = false;
  // The loop variable is a reference, so each freed slot is nulled in the ring itself and a second
  // call finds nothing to free.
  for (char*& cmd : client->reliableCommands) {
    if (!cmd) continue;
    Z_Free(cmd);
    cmd = nullptr;
    freed = true;
  }
  if (freed) client->reliableSequence = 0;
}
