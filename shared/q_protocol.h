// The loopback protocol between the server and the client: the protocol version, the
// operation codes of server and client messages and the limits both sides apply.
#pragma once

#define PROTOCOL_VERSION 40
#define MAX_PACKET_USERCMDS 32  // user commands one move may carry
#define MAX_DELTA_BACK 12         // oldest frame a snapshot may be delta-coded against
#define SERVER_COMMAND_BYTE 5     // leads every stored server command; the tokenizer skips it

#define MAX_MAP_AREA_BYTES 32  // area masks: at most 256 areas
#define MAX_CONFIGSTRINGS 1300
#define MAX_GAMESTATE_CHARS 16000  // configuration-string text, every terminator included
#define CS_SERVERINFO 0
#define CS_SYSTEMINFO 1
#define CS_MUSIC_STATE 1065  // the dynamic-music state the game asks for

// Rings on both sides of the channel; powers of two, indexed with & (N - 1).
#define MAX_RELIABLE_COMMANDS 64  // reliable commands each way
#define PACKET_BACKUP 16          // snapshots kept per client
#define PACKET_MASK (PACKET_BACKUP - 1)

// Operations of a server message.
typedef enum {
  svc_bad = 0,
  svc_nop = 1,
  svc_gamestate = 2,
  svc_configstring = 3,  // only inside a gamestate
  svc_baseline = 4,
  svc_serverCommand = 5,
  svc_download = 6,
  svc_snapshot = 7,
} svc_ops_e;

// Operations of a client message.
typedef enum {
  clc_bad = 0,
  clc_nop = 1,
  clc_move = 2,
  clc_clientCommand = 3,
} clc_ops_e;

// The snapshot-flags bit set when user commands were lost since the last snapshot.
#define SNAPFLAG_DROPPED_COMMANDS 2
