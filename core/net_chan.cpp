// The sequenced channel: numbering, loss and order detection, the client's yport and the
// splitting of large messages into fragments and their reassembly. Over net_loopback.cpp.
#include "core/cvar.h"
#include "core/net_local.h"

// Sends each message under a rising sequence number, as one packet or, from FRAGMENT_SIZE bytes
// up, as fragments sharing that number. The receiving side refuses sequences it has passed, counts
// gaps and gathers fragments in the channel until a short one completes the message, which it then
// rebuilds in the caller's buffer. Every header also carries the sender's incomingSequence, so
// what Netchan_Process accepts is acknowledged by the next Netchan_Transmit. Netchan_Init creates
// the queues and variables, and Netchan_Setup must prepare a channel before use.
cvar_t* showpackets = nullptr;
cvar_t* showdrop = nullptr;
cvar_t* net_yport = nullptr;

namespace {

// Top bit of the sequence word, which leaves 31 bits for the number itself.
constexpr unsigned FRAGMENT_BIT = 1u << 31;

bool Netchan_Reporting() { return (showdrop && showdrop->integer) || (showpackets && showpackets->integer); }
bool Netchan_ShowPackets() { return showpackets && showpackets->integer; }

// Once Netchan_Init has run the variable decides, and the channel's own yport is only a fallback.
int Netchan_YPort(const netchan_t* chan) { return net_yport ? net_yport->integer : chan->yport; }

// Leaves outgoingSequence alone: all fragments of a message must carry the same number, so the
// caller advances it after the last.
void Netchan_TransmitFragment(netchan_t* chan, int start, int length, const byte* data) {
  byte buffer[MAX_MSGLEN];
  msg_t send;
  MSG_Init(&send, buffer, sizeof(buffer));
  MSG_WriteLong(&send, (int)((unsigned)chan->outgoingSequence | FRAGMENT_BIT));
  MSG_WriteLong(&send, chan->incomingSequence);
  if (chan->sock == NS_CLIENT) MSG_WriteShort(&send, Netchan_YPort(chan));
  MSG_WriteShort(&send, start);
  MSG_WriteShort(&send, length);
  MSG_WriteData(&send, data + start, length);
  NET_SendPacket(chan->sock, send.cursize, send.data, chan->remoteAddress);
  if (Netchan_ShowPackets()) {
    Com_Printf("%s send %4i : s=%i ack=%i fragment=%i,%i\n", netsrcString[chan->sock], send.cursize,
               chan->outgoingSequence, chan->incomingSequence, start, length);
  }
}

}  // namespace

void Netchan_Init(int port) {
  NET_AllocLoopbacks();
  showpackets = Cvar_Get("showpackets", "0", 0);
  showdrop = Cvar_Get("showdrop", "0", 0);
  // Only the low 16 bits of the port are kept: 70000 becomes 4464.
  net_yport = Cvar_Get("net_yport", va("%i", port & 0xffff), CVAR_INIT);
  // Packets carry it in 16 bits.
  Cvar_CheckRange(net_yport, 0, 0xffff, qtrue);
}

void Netchan_Shutdown() { NET_FreeLoopbacks(); }

void Netchan_Setup(netsrc_t sock, netchan_t* chan, netadr_t adr, int yport) {
  memset(chan, 0, sizeof(*chan));
  chan->sock = sock;
  chan->remoteAddress = adr;
  chan->yport = yport;
  // Starts one above the receiver's initial incomingSequence of 0, so the first packet is neither
  // refused as old nor counted as following a loss.
  chan->outgoingSequence = 1;
}

void Netchan_Transmit(netchan_t* chan, int length, const byte* data) {
  // The receiver rebuilds a fragmented message behind a 4-byte sequence in a MAX_MSGLEN
  // buffer, so anything longer could be sent but never read.
  if (length < 0 || length > MAX_NETCHAN_MESSAGE) {
    Com_Error(ERR_DROP, "Netchan_Transmit: length = %i (at most %i)", length, MAX_NETCHAN_MESSAGE);
  }

  if (length >= FRAGMENT_SIZE) {
    int start = 0;
    for (;;) {
      // A 17,404-byte message goes as 17,308 and 96 bytes; one of exactly 17,308 goes as 17,308
      // and 0.
      int fragment = length - start < FRAGMENT_SIZE ? length - start : FRAGMENT_SIZE;
      Netchan_TransmitFragment(chan, start, fragment, data);
      start += fragment;
      // A full last fragment would look like one with more to follow: an empty one ends it.
      if (start == length && fragment != FRAGMENT_SIZE) break;
    }
    chan->outgoingSequence++;
    return;
  }

  byte buffer[MAX_MSGLEN];
  msg_t send;
  MSG_Init(&send, buffer, sizeof(buffer));
  MSG_WriteLong(&send, chan->outgoingSequence);
  MSG_WriteLong(&send, chan->incomingSequence);
  if (chan->sock == NS_CLIENT) MSG_WriteShort(&send, Netchan_YPort(chan));
  MSG_WriteData(&send, data, length);
  NET_SendPacket(chan->sock, send.cursize, send.data, chan->remoteAddress);
  if (Netchan_ShowPackets()) {
    Com_Printf("%s send %4i : s=%i ack=%i\n", netsrcString[chan->sock], send.cursize,
               chan->outgoingSequence, chan->incomingSequence);
  }
  chan->outgoingSequence++;
}

// Returns 1 when msg holds a complete message with readcount at its payload, and 0 for a refused
// packet or a fragment that does not complete one.
int Netchan_Process(netchan_t* chan, msg_t* msg) {
  const char* from = NET_AdrToString(chan->remoteAddress);
  const char* side = netsrcString[chan->sock];
  MSG_BeginReading(msg);
  unsigned rawSequence = (unsigned)MSG_ReadLong(msg);
  int acknowledge = MSG_ReadLong(msg);
  bool fragmented = (rawSequence & FRAGMENT_BIT) != 0;
  int sequence = (int)(rawSequence & ~FRAGMENT_BIT);

  // A packet shorter than its own header carries nothing a sender could have meant.
  int header = 8 + (chan->sock == NS_SERVER ? 2 : 0) + (fragmented ? 4 : 0);
  // The header is 8 bytes on the client and 10 on the server, plus 4 for a fragment. The reads
  // above may precede this test because a short packet just yields -1.
  if (msg->cursize < header) {
    if (Netchan_Reporting()) Com_Printf("%s:runt packet of %i bytes\n", from, msg->cursize);
    return 0;
  }

  int fragmentStart = 0;
  int fragmentLength = 0;
  if (chan->sock == NS_SERVER) MSG_ReadShort(msg);  // the client's yport
  if (fragmented) {
    fragmentStart = MSG_ReadShort(msg);
    fragmentLength = MSG_ReadShort(msg);
    if (Netchan_ShowPackets()) {
      Com_Printf("%s recv %4i : s=%i ack=%i fragment=%i,%i\n", side, msg->cursize, sequence, acknowledge,
                 fragmentStart, fragmentLength);
    }
  } else if (Netchan_ShowPackets()) {
    Com_Printf("%s recv %4i : s=%i ack=%i\n", side, msg->cursize, sequence, acknowledge);
  }

  // Refuses duplicates as well as older packets. Later fragments of a message still pass, since
  // incomingSequence moves only when the message is complete.
  if (sequence <= chan->incomingSequence) {
    if (Netchan_Reporting()) Com_Printf("%s:Out of order packet %i at %i\n", from, sequence, chan->incomingSequence);
    return 0;
  }

  // With 5 accepted last, the arrival of 8 gives 2.
  chan->dropped = sequence - (chan->incomingSequence + 1);
  if (chan->dropped > 0 && Netchan_Reporting()) {
    Com_Printf("%s:Dropped %i packets at %i\n", from, chan->dropped, sequence);
  }

  if (!fragmented) {
    chan->incomingSequence = sequence;
    chan->incomingAcknowledged = acknowledge;
    return 1;
  }

  // A fragment of a newer message abandons whatever was gathered of the previous one.
  if (sequence != chan->fragmentSequence) {
    chan->fragmentSequence = sequence;
    chan->fragmentLength = 0;
  }
  // Fragments must arrive in order without gaps: each has to start exactly where the gathered
  // bytes end.
  if (fragmentStart != chan->fragmentLength) {
    if (Netchan_Reporting()) Com_Printf("%s:Dropped a message fragment\n", from);
    return 0;
  }
  // Checked before the copy: the claimed length must lie within this packet, and the total within
  // what fits behind the 4-byte sequence.
  if (fragmentLength < 0 || msg->readcount + fragmentLength > msg->cursize ||
      chan->fragmentLength + fragmentLength > MAX_NETCHAN_MESSAGE) {
    if (Netchan_Reporting()) Com_Printf("%s:illegal fragment length\n", from);
    return 0;
  }

  memcpy(chan->fragmentBuffer + chan->fragmentLength, msg->data + msg->readcount, (size_t)fragmentLength);
  chan->fragmentLength += fragmentLength;

  // Only a fragment below full size, possibly an empty one, ends the message.
  if (fragmentLength == FRAGMENT_SIZE) return 0;  // more follow

  if (chan->fragmentLength + 4 > msg->maxsize) {
    Com_Printf("%s:fragmentLength %i > msg->maxsize\n", from, chan->fragmentLength);
    return 0;
  }

  // The rebuilt message keeps the sequence in front, where a whole packet has its header.
  for (int i = 0; i < 4; i++) msg->data[i] = (byte)((unsigned)sequence >> (8 * i));
  memcpy(msg->data + 4, chan->fragmentBuffer, (size_t)chan->fragmentLength);
  msg->cursize = chan->fragmentLength + 4;
  // Reading resumes after the sequence, on a byte boundary, just as it would after a whole
  // packet's header.
  msg->readcount = 4;
  msg->bit = 0;
  chan->fragmentLength = 0;
  chan->incomingSequence = sequence;
  chan->incomingAcknowledged = acknowledge;
  return 1;
}
