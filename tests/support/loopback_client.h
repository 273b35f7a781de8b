// A test-side client over the real loopback queues: it sends the connect request, the
// client's moves and commands as the message tables lay them out, and reads the server's
// connectionless replies, gamestates and snapshots back into plain records.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/core.h"

class LoopbackClient {
 public:
  struct EntityRef {
    int number;
    bool removed;
    entityState_t state;  // copied out of the server's ring; zero but number 1023 if removed
  };
  struct Snapshot {
    int lastClientCommand = 0;
    int serverTime = 0;
    int messageNum = 0;
    int deltaNum = 0;  // how many messages back the base was; 0 for none
    int commandNum = 0;
    int flags = 0;
    std::vector<byte> areabits;
    playerState_t ps{};
    std::vector<EntityRef> refs;  // as written, in order
    std::vector<int> Present() const;
    std::vector<int> Removed() const;
  };
  struct ServerCommand {
    int sequence;
    std::string text;  // without the leading command byte
  };

  explicit LoopbackClient(int yport = 0x2345);

  // Sends the connectionless "connect" with this user info; protocol, yport and challenge
  // are added unless the info already holds them.
  void Connect(const std::string& userinfo = "\\name\\Player");
  // Sends one connectionless text to the server.
  void SendOutOfBand(const std::string& text);

  // Sends a sequenced message whose payload the writer fills (after the channel header).
  void SendMessage(const std::function<void(msg_t*)>& write);
  // The payload of a move: ack, server id, an unused long, delta message, last command
  // number, count and the commands delta-coded from an all-zero command.
  static void WriteMove(msg_t* msg, int ack, int serverId, int deltaMessage, int lastCmdNum,
                        const std::vector<usercmd_t>& cmds);
  static void WriteClientCommand(msg_t* msg, int sequence, const std::string& text);
  // A move from the client's own state: its acknowledges, server id and the next numbers.
  void SendMove(const std::vector<usercmd_t>& cmds);
  void SendMove(int serverTime) { SendMove({Cmd(serverTime)}); }
  static usercmd_t Cmd(int serverTime, int forward = 0);

  // Hands every packet queued for the server to SV_PacketEvent.
  static void DeliverToServer();
  // Reads every packet queued for the client.
  void Receive();
  // Throws away whatever either queue holds.
  static void DrainQueues();

  // The connected client's channel, set up when "connectResponse" arrived.
  bool connected = false;
  netchan_t chan{};
  int yport;

  std::vector<std::string> outOfBand;  // connectionless texts whole, oldest first
  std::vector<ServerCommand> commands;  // server commands received, oldest first
  int emptyMessages = 0;
  int gamestates = 0;
  int gamestateSequence = 0;
  std::map<int, std::string> configstrings;  // of the last gamestate
  std::vector<Snapshot> snapshots;
  int serverId = 0;         // from the last gamestate's system info
  int serverCommandSequence = 0;  // the last reliable command received
  int lastSnapshotMessage = -1;   // acknowledged in the next move as the delta base
  int cmdNumber = 0;        // the last user command number sent
  int clientCommandSequence = 0;

 private:
  void Parse(msg_t* msg);
  void ParseGamestate(msg_t* msg);
  void ParseSnapshot(msg_t* msg);
  std::map<int, Snapshot> frames_;  // by message number, for delta bases
};
