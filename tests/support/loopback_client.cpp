// The test-side client: connect request, moves and client commands written with the message
// writers, and the server's replies parsed from the layouts of the gamestate and snapshot.
#include "support/loopback_client.h"

#include <gtest/gtest.h>

#include "server/server.h"

namespace {

// The kSvc values are operation bytes that Parse and ParseGamestate read from the server; the kClc
// values are the ones the two Write functions put before a payload.
constexpr int kSvcGamestate = 2;
constexpr int kSvcConfigstring = 3;
constexpr int kSvcServerCommand = 5;
constexpr int kSvcSnapshot = 7;
constexpr int kClcMove = 2;
constexpr int kClcClientCommand = 3;
constexpr int kProtocol = 40;

netadr_t Loopback() {
  netadr_t a{};
  a.type = NA_LOOPBACK;
  return a;
}

}  // namespace

std::vector<int> LoopbackClient::Snapshot::Present() const {
  std::vector<int> out;
  for (const EntityRef& r : refs)
    if (!r.removed) out.push_back(r.number);
  return out;
}

std::vector<int> LoopbackClient::Snapshot::Removed() const {
  std::vector<int> out;
  for (const EntityRef& r : refs)
    if (r.removed) out.push_back(r.number);
  return out;
}

// The port argument holds only while net_yport is unregistered; otherwise the variable's value
// replaces it, and Connect and Receive both use the result.
LoopbackClient::LoopbackClient(int port) : yport(port) {
  // The channel sends the engine's own yport when the variable exists.
  if (Cvar_FindVar("net_yport")) yport = Cvar_VariableIntegerValue("net_yport");
}

usercmd_t LoopbackClient::Cmd(int serverTime, int forward) {
  usercmd_t c{};
  c.serverTime = serverTime;
  c.forwardMove = static_cast<signed char>(forward);
  return c;
}

void LoopbackClient::SendOutOfBand(const std::string& text) {
  NET_OutOfBandPrint(NS_CLIENT, Loopback(), "%s", text.c_str());
}

void LoopbackClient::Connect(const std::string& userinfo) {
  char info[MAX_INFO_STRING];
  // The user info is copied into a fixed buffer first, because the missing keys are added in
  // place; text beyond MAX_INFO_STRING is cut.
  Y_strncpyz(info, userinfo.c_str(), sizeof(info));
  if (!Info_ValueForKey(info, "protocol")[0]) Info_SetValueForKey(info, "protocol", va("%i", kProtocol));
  if (!Info_ValueForKey(info, "yport")[0]) Info_SetValueForKey(info, "yport", va("%i", yport));
  if (!Info_ValueForKey(info, "challenge")[0]) Info_SetValueForKey(info, "challenge", "0");
  // The quotes keep user info that contains spaces together as one argument.
  SendOutOfBand(std::string("connect \"") + info + "\"");
}

// The writer runs before this returns, so it may capture locals by reference, as SendMove does.
// The channel must have been set up by Receive.
void LoopbackClient::SendMessage(const std::function<void(msg_t*)>& write) {
  byte data[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  write(&msg);
  Netchan_Transmit(&chan, msg.cursize, msg.data);
}

void LoopbackClient::WriteMove(msg_t* msg, int ack, int id, int deltaMessage, int lastCmdNum,
                               const std::vector<usercmd_t>& cmds) {
  MSG_WriteByte(msg, kClcMove);
  MSG_WriteLong(msg, ack);
  MSG_WriteLong(msg, id);
  MSG_WriteLong(msg, 0);
  MSG_WriteLong(msg, deltaMessage);
  MSG_WriteLong(msg, lastCmdNum);
  MSG_WriteByte(msg, static_cast<int>(cmds.size()));
  // Each command is coded against the one before it: the first against zeros, the second against
  // the first. The reader has to decode them in the same order.
  usercmd_t from{};
  for (const usercmd_t& c : cmds) {
    MSG_WriteDeltaUsercmd(msg, &from, &c);
    from = c;
  }
}

void LoopbackClient::WriteClientCommand(msg_t* msg, int sequence, const std::string& text) {
  MSG_WriteByte(msg, kClcClientCommand);
  MSG_WriteLong(msg, sequence);
  MSG_WriteString(msg, text.c_str());
}

void LoopbackClient::SendMove(const std::vector<usercmd_t>& cmds) {
  // The counter moves on first because the message carries the number of its last command: from 4,
  // a move of three commands sends 7 and covers 5 to 7.
  cmdNumber += static_cast<int>(cmds.size());
  const int number = cmdNumber;
  SendMessage([&](msg_t* msg) {
    WriteMove(msg, serverCommandSequence, serverId, lastSnapshotMessage, number, cmds);
  });
}

void LoopbackClient::DeliverToServer() {
  byte data[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  netadr_t from;
  while (NET_GetLoopPacket(NS_SERVER, &from, &msg)) SV_PacketEvent(from, &msg);
}

void LoopbackClient::DrainQueues() {
  byte data[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  netadr_t from;
  while (NET_GetLoopPacket(NS_SERVER, &from, &msg)) {
  }
  while (NET_GetLoopPacket(NS_CLIENT, &from, &msg)) {
  }
}

void LoopbackClient::Receive() {
  byte data[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  netadr_t from;
  while (NET_GetLoopPacket(NS_CLIENT, &from, &msg)) {
    MSG_BeginReading(&msg);
    // The size is tested first, since a shorter packet cannot hold the four-byte -1 that marks a
    // connectionless text.
    if (msg.cursize >= 4 && MSG_ReadLong(&msg) == -1) {
      const std::string text(reinterpret_cast<const char*>(msg.data) + 4, static_cast<size_t>(msg.cursize - 4));
      outOfBand.push_back(text);
      if (text == "connectResponse") {
        // The channel is bound to the address the reply came from. Until then, sequenced packets
        // are dropped by the connected test below.
        Netchan_Setup(NS_CLIENT, &chan, from, yport);
        connected = true;
      }
      continue;
    }
    if (!connected || !Netchan_Process(&chan, &msg)) continue;
    Parse(&msg);
  }
}

void LoopbackClient::Parse(msg_t* msg) {
  if (msg->readcount >= msg->cursize) {
    emptyMessages++;
    return;
  }
  // Server commands may come before a gamestate or snapshot in the same message, so the loop goes
  // on after each command, while either of the other two ends it.
  for (;;) {
    const int op = MSG_ReadByte(msg);
    if (op == -1) return;
    if (op == kSvcServerCommand) {
      const int seq = MSG_ReadLong(msg);
      std::string text = MSG_ReadString(msg);
      if (!text.empty() && text[0] == 5) text.erase(0, 1);
      // A command sent again is skipped: with 7 the last one received, a message carrying 6, 7 and
      // 8 adds only 8.
      if (seq > serverCommandSequence) {
        commands.push_back({seq, text});
        serverCommandSequence = seq;
      }
    } else if (op == kSvcGamestate) {
      ParseGamestate(msg);
      return;
    } else if (op == kSvcSnapshot) {
      ParseSnapshot(msg);
      return;
    } else {
      ADD_FAILURE() << "unknown server message operation " << op;
      return;
    }
  }
}

void LoopbackClient::ParseGamestate(msg_t* msg) {
  gamestates++;
  configstrings.clear();
  gamestateSequence = MSG_ReadLong(msg);
  // Commands up to this number now count as received, so Parse ignores them if they arrive later.
  serverCommandSequence = gamestateSequence;
  for (;;) {
    const int op = MSG_ReadByte(msg);
    if (op == 0) break;
    if (op != kSvcConfigstring) {
      ADD_FAILURE() << "gamestate item " << op;
      return;
    }
    const int index = MSG_ReadShort(msg);
    configstrings[index] = MSG_ReadString(msg);
  }
  // Configstring 1 holds the system info; if it is absent, the id becomes 0.
  serverId = atoi(Info_ValueForKey(configstrings[1].c_str(), "sv_serverid"));
  // Snapshots from before this gamestate can no longer serve as delta bases, so the acknowledged
  // number and the stored frames are reset together.
  lastSnapshotMessage = -1;
  frames_.clear();
}

void LoopbackClient::ParseSnapshot(msg_t* msg) {
  Snapshot s;
  s.lastClientCommand = MSG_ReadLong(msg);
  s.serverTime = MSG_ReadLong(msg);
  s.messageNum = MSG_ReadLong(msg);
  s.deltaNum = MSG_ReadByte(msg);
  s.commandNum = MSG_ReadLong(msg);
  s.flags = MSG_ReadByte(msg);
  const int areabytes = MSG_ReadByte(msg);
  // A read past the end gives -1, which must not become a vector size.
  s.areabits.resize(areabytes > 0 ? areabytes : 0);
  if (areabytes > 0) MSG_ReadData(msg, s.areabits.data(), areabytes);

  const playerState_t* base = nullptr;
  if (s.deltaNum) {
    // The base is named by distance: message 120 with a delta of 3 builds on 117, which must have
    // been stored since the last gamestate.
    auto it = frames_.find(s.messageNum - s.deltaNum);
    if (it == frames_.end()) {
      ADD_FAILURE() << "snapshot " << s.messageNum << " deltas against unknown " << s.messageNum - s.deltaNum;
      return;
    }
    base = &it->second.ps;
  }
  MSG_ReadDeltaPlayerstate(msg, base, &s.ps);
  for (;;) {
    const int number = MSG_ReadBits(msg, GENTITYNUM_BITS);
    if (number == ENTITYNUM_NONE) break;
    // Without this test, a list lacking its end marker would keep reading beyond the data.
    if (msg->readcount > msg->cursize) {
      ADD_FAILURE() << "snapshot entity list runs past the message";
      return;
    }
    EntityRef r{};
    r.number = number;
    MSG_ReadEntity(msg, &r.state);
    r.removed = r.state.number == ENTITYNUM_NONE;
    s.refs.push_back(r);
  }
  // Stored only once fully read, so a snapshot that failed above neither becomes a base nor gets
  // acknowledged by the next move.
  frames_[s.messageNum] = s;
  lastSnapshotMessage = s.messageNum;
  snapshots.push_back(s);
}
