// The loopback network: addresses, the two in-process packet queues and the sequenced,
// fragmenting channel over them. Built on the message buffers of core/msg.h.
#pragma once

#include "core/msg.h"

typedef enum { NS_CLIENT = 0, NS_SERVER = 1 } netsrc_t;
// A fixed underlying type: an address read from an event's bytes may hold any int.
typedef enum : int32_t { NA_BAD = 0, NA_LOOPBACK = 1 } netadrtype_t;

// Passed by value and carried at the head of a packet event's data, so its layout is fixed.
typedef struct {
  netadrtype_t type;
  uint16_t port;  // 0 in every address this layer makes
  uint16_t pad;
} netadr_t;
static_assert(sizeof(netadr_t) == 8, "netadr_t heads packet events as 8 bytes");

#define FRAGMENT_SIZE 17308           // a message of this size or more goes as fragments
#define MAX_NETCHAN_MESSAGE (MAX_MSGLEN - 4)  // largest message a channel carries: the
                                              // receiver rebuilds it behind 4 bytes
#define LOOPBACK_RING_SIZE 65536      // bytes of one loopback queue; a power of two

typedef struct {
  netsrc_t sock;
  int dropped;  // packets found missing before the last accepted one
  netadr_t remoteAddress;
  int yport;
  int incomingSequence;
  int incomingAcknowledged;
  int outgoingSequence;
  int fragmentSequence;
  int fragmentLength;
  byte fragmentBuffer[MAX_MSGLEN];
} netchan_t;

extern const char* netsrcString[2];

void Netchan_Init(int port);
void Netchan_Shutdown();
void Netchan_Setup(netsrc_t sock, netchan_t* chan, netadr_t adr, int yport);
// A message longer than MAX_NETCHAN_MESSAGE is a drop error.
void Netchan_Transmit(netchan_t* chan, int length, const byte* data);
int Netchan_Process(netchan_t* chan, msg_t* msg);

void NET_SendPacket(netsrc_t sock, int length, const void* data, netadr_t to);
// Takes the next packet of side sock's queue; one larger than msg->maxsize is dropped
// with a message.
int NET_GetLoopPacket(netsrc_t sock, netadr_t* from, msg_t* msg);
void NET_OutOfBandPrint(netsrc_t sock, netadr_t adr, const char* format, ...) Q_PRINTF_LIKE(3, 4);
int NET_StringToAdr(const char* s, netadr_t* a);
const char* NET_AdrToString(netadr_t a);
int NET_CompareAdr(netadr_t a, netadr_t b);
int NET_CompareBaseAdr(netadr_t a, netadr_t b);
int NET_IsLocalAddress(netadr_t adr);

// For diagnostics and tests: the positions and fill of side sock's queue (all 0 when the
// queues do not exist).
void NET_LoopbackState(netsrc_t sock, int* readPos, int* writePos, int* used);
