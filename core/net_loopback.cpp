// The two in-process packet queues and loopback addresses: each side reads the queue the
// other side writes. Leans on the zone for the rings and on the channel's variables.
#include <cstdio>

#include "core/cvar.h"
#include "core/net_local.h"
#include "core/zone.h"

const char* netsrcString[2] = {"client", "server"};

namespace {

constexpr int RING_MASK = LOOPBACK_RING_SIZE - 1;
static_assert((LOOPBACK_RING_SIZE & RING_MASK) == 0, "the ring size is a power of two");
constexpr int LENGTH_WORD = 4;

// A packet is a length word in host order and its bytes. The length word never wraps: when
// fewer than four bytes are left before the end it goes at offset 0, and the bytes left
// over count as used until the reader passes them.
struct loopback_t {
  byte data[LOOPBACK_RING_SIZE];
  int get;
  int send;
  int used;  // bytes between get and send, so a full ring is told from an empty one
};

loopback_t* loopbacks = nullptr;  // indexed by the receiving side

int LengthWordSkip(int pos) { return pos > LOOPBACK_RING_SIZE - LENGTH_WORD ? LOOPBACK_RING_SIZE - pos : 0; }

void NET_LoopWrite(netsrc_t to, const void* data, int length) {
  if (!loopbacks) return;
  loopback_t* loop = &loopbacks[to];
  int skip = LengthWordSkip(loop->send);
  long long need = (long long)skip + LENGTH_WORD + length;
  if (length < 0 || need > LOOPBACK_RING_SIZE - loop->used) {
    Com_Printf("NET_SendPacket: the %s queue has no room for a packet of %i bytes, dropped\n",
               netsrcString[to], length);
    return;
  }
  int pos = skip ? 0 : loop->send;
  int32_t word = length;
  memcpy(loop->data + pos, &word, LENGTH_WORD);
  pos = (pos + LENGTH_WORD) & RING_MASK;
  int first = length < LOOPBACK_RING_SIZE - pos ? length : LOOPBACK_RING_SIZE - pos;
  if (first) memcpy(loop->data + pos, data, (size_t)first);
  if (length > first) memcpy(loop->data, (const byte*)data + first, (size_t)(length - first));
  loop->send = (pos + length) & RING_MASK;
  loop->used += (int)need;
}

}  // namespace

void NET_AllocLoopbacks() {
  if (!loopbacks) loopbacks = (loopback_t*)Z_Malloc((int)(2 * sizeof(loopback_t)), TAG_NEWDEL, qtrue);
}

void NET_FreeLoopbacks() {
  if (loopbacks) {
    Z_Free(loopbacks);
    loopbacks = nullptr;
  }
}

void NET_LoopbackState(netsrc_t sock, int* readPos, int* writePos, int* used) {
  *readPos = loopbacks ? loopbacks[sock].get : 0;
  *writePos = loopbacks ? loopbacks[sock].send : 0;
  *used = loopbacks ? loopbacks[sock].used : 0;
}

int NET_GetLoopPacket(netsrc_t sock, netadr_t* from, msg_t* msg) {
  if (!loopbacks) return 0;
  loopback_t* loop = &loopbacks[sock];
  while (loop->used > 0) {
    int skip = LengthWordSkip(loop->get);
    int pos = skip ? 0 : loop->get;
    int32_t length;
    memcpy(&length, loop->data + pos, LENGTH_WORD);
    pos = (pos + LENGTH_WORD) & RING_MASK;
    loop->get = (pos + length) & RING_MASK;
    loop->used -= skip + LENGTH_WORD + length;

    if (length > msg->maxsize) {
      Com_Printf("NET_GetLoopPacket: packet of %i bytes is larger than the %i-byte buffer, dropped\n",
                 length, msg->maxsize);
      continue;
    }
    int first = length < LOOPBACK_RING_SIZE - pos ? length : LOOPBACK_RING_SIZE - pos;
    if (first) memcpy(msg->data, loop->data + pos, (size_t)first);
    if (length > first) memcpy(msg->data + first, loop->data, (size_t)(length - first));
    msg->cursize = length;
    memset(from, 0, sizeof(*from));
    from->type = NA_LOOPBACK;
    return 1;
  }
  return 0;
}

void NET_SendPacket(netsrc_t sock, int length, const void* data, netadr_t to) {
  if (showpackets && showpackets->integer && length >= 4) {
    int32_t head;
    memcpy(&head, data, sizeof(head));
    if (head == -1) Com_Printf("send packet %4i\n", length);
  }
  if (to.type != NA_LOOPBACK) return;
  NET_LoopWrite((netsrc_t)(sock ^ 1), data, length);
}

void NET_OutOfBandPrint(netsrc_t sock, netadr_t adr, const char* format, ...) {
  char string[MAX_MSGLEN];
  memset(string, 0xff, 4);
  va_list ap;
  va_start(ap, format);
  vsnprintf(string + 4, sizeof(string) - 4, format, ap);
  va_end(ap);
  NET_SendPacket(sock, 4 + (int)strlen(string + 4), string, adr);
}

int NET_StringToAdr(const char* s, netadr_t* a) {
  memset(a, 0, sizeof(*a));
  if (s && !strcmp(s, "localhost")) {
    a->type = NA_LOOPBACK;
    return 1;
  }
  a->type = NA_BAD;
  return 0;
}

const char* NET_AdrToString(netadr_t a) {
  static char s[64];
  snprintf(s, sizeof(s), "%s", a.type == NA_LOOPBACK ? "loopback" : "bad address");
  return s;
}

int NET_CompareAdr(netadr_t a, netadr_t b) {
  if (a.type != b.type) return 0;
  if (a.type == NA_LOOPBACK) return 1;
  Com_Printf("NET_CompareAdr: bad address type\n");
  return 0;
}

int NET_CompareBaseAdr(netadr_t a, netadr_t b) {
  if (a.type != b.type) return 0;
  if (a.type == NA_LOOPBACK) return 1;
  Com_Printf("NET_CompareBaseAdr: bad address type\n");
  return 0;
}

int NET_IsLocalAddress(netadr_t adr) { return adr.type == NA_LOOPBACK; }
