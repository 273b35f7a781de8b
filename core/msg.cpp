// Message buffers: the bit writer and reader, byte-aligned strings and raw data, and the
// space rules. Leans on Com_Error and Com_Printf only.
#include "core/msg.h"

#include <climits>

namespace {

// The reader never looks past the written data, nor past the buffer when a caller set
// cursize carelessly.
int MSG_DataEnd(const msg_t* msg) {
  return msg->cursize < msg->maxsize ? msg->cursize : msg->maxsize;
}

long long MSG_UnreadBits(const msg_t* msg) {
  long long pos = msg->bit ? (long long)(msg->readcount - 1) * 8 + msg->bit
                           : (long long)msg->readcount * 8;
  return (long long)MSG_DataEnd(msg) * 8 - pos;
}

// The skipped byte of an unaligned position is never written nor read.
void MSG_AlignWrite(msg_t* msg) {
  if (msg->bit) {
    msg->cursize++;
    msg->bit = 0;
  }
}

void MSG_AlignRead(msg_t* msg) {
  if (msg->bit) {
    msg->readcount++;
    msg->bit = 0;
  }
}

byte* MSG_GetSpace(msg_t* msg, int length) {
  MSG_AlignWrite(msg);
  if ((long long)msg->cursize + length > msg->maxsize) {
    if (!msg->allowoverflow) Com_Error(ERR_FATAL, "MSG_GetSpace: overflow without allowoverflow set");
    if (length > msg->maxsize) Com_Error(ERR_FATAL, "MSG_GetSpace: %i is > full buffer size", length);
    Com_Printf("MSG_GetSpace: overflow\n");
    MSG_Clear(msg);
    msg->overflowed = 1;
  }
  byte* space = msg->data + msg->cursize;
  msg->cursize += length;
  return space;
}

}  // namespace

void MSG_Init(msg_t* msg, byte* data, int length) {
  memset(msg, 0, sizeof(*msg));
  msg->data = data;
  msg->maxsize = length;
}

void MSG_Clear(msg_t* msg) {
  msg->cursize = 0;
  msg->overflowed = 0;
  msg->bit = 0;
}

void MSG_BeginReading(msg_t* msg) {
  msg->readcount = 0;
  msg->bit = 0;
}

void MSG_WriteBits(msg_t* msg, int value, int bits) {
  if (bits == 0 || bits < -31 || bits > 32) Com_Error(ERR_DROP, "MSG_WriteBits: bad bits %i", bits);
  // Four free bytes hold any width at any bit position, so a write is all or nothing.
  if (msg->maxsize - msg->cursize < 4) {
    msg->overflowed = 1;
    return;
  }
  // The bit position is shared with the reader; with nothing written it cannot point
  // into a begun byte.
  if (msg->cursize == 0) msg->bit = 0;
  int n = bits < 0 ? -bits : bits;
  unsigned v = (unsigned)value;
  while (n > 0) {
    if (msg->bit == 0) {
      msg->data[msg->cursize] = 0;
      msg->cursize++;
    }
    int room = 8 - msg->bit;
    int take = n < room ? n : room;
    msg->data[msg->cursize - 1] |= (byte)((v & ((1u << take) - 1)) << msg->bit);
    v >>= take;
    n -= take;
    msg->bit = (msg->bit + take) & 7;
  }
}

void MSG_WriteByte(msg_t* msg, int c) { MSG_WriteBits(msg, c, 8); }
void MSG_WriteShort(msg_t* msg, int c) { MSG_WriteBits(msg, c, 16); }
void MSG_WriteLong(msg_t* msg, int c) { MSG_WriteBits(msg, c, 32); }

void MSG_WriteData(msg_t* msg, const void* data, int length) {
  if (length < 0) Com_Error(ERR_DROP, "MSG_WriteData: bad length %i", length);
  byte* space = MSG_GetSpace(msg, length);
  if (length) memcpy(space, data, (size_t)length);
}

void MSG_WriteString(msg_t* msg, const char* s) {
  if (!s) {
    *MSG_GetSpace(msg, 1) = 0;
    return;
  }
  size_t l = strlen(s);
  if (l >= MAX_STRING_CHARS) {
    Com_Printf("MSG_WriteString: MAX_STRING_CHARS");
    *MSG_GetSpace(msg, 1) = 0;
    return;
  }
  char string[MAX_STRING_CHARS];
  for (size_t i = 0; i <= l; i++) {
    // The reader's console cannot show high bytes; they go as dots.
    string[i] = (byte)s[i] >= 128 ? '.' : s[i];
  }
  memcpy(MSG_GetSpace(msg, (int)l + 1), string, l + 1);
}

int MSG_ReadBits(msg_t* msg, int bits) {
  if (bits == 0) return 0;
  if (bits < -32 || bits > 32) Com_Error(ERR_DROP, "MSG_ReadBits: bad bits %i", bits);
  int n = bits < 0 ? -bits : bits;
  int end = MSG_DataEnd(msg);
  unsigned value = 0;
  int got = 0;
  while (got < n) {
    if (msg->bit == 0) {
      // Keep the cursor from wrapping on a caller that reads forever past the end.
      if (msg->readcount < INT_MAX) msg->readcount++;
    }
    int room = 8 - msg->bit;
    int take = n - got < room ? n - got : room;
    int index = msg->readcount - 1;
    unsigned b = index >= 0 && index < end ? msg->data[index] : 0u;
    value |= ((b >> msg->bit) & ((1u << take) - 1)) << got;
    got += take;
    msg->bit = (msg->bit + take) & 7;
  }
  if (bits < 0 && n < 32 && (value & (1u << (n - 1)))) value |= ~((1u << n) - 1);
  return (int)value;
}

int MSG_ReadByte(msg_t* msg) {
  if (MSG_UnreadBits(msg) < 8) return -1;
  return MSG_ReadBits(msg, 8);
}

int MSG_ReadShort(msg_t* msg) {
  if (MSG_UnreadBits(msg) < 16) return -1;
  return MSG_ReadBits(msg, 16);
}

int MSG_ReadLong(msg_t* msg) {
  if (MSG_UnreadBits(msg) < 32) return -1;
  return MSG_ReadBits(msg, 32);
}

namespace {

char* MSG_ReadStringUntil(msg_t* msg, char* string, bool stopAtLineEnd) {
  MSG_AlignRead(msg);
  int end = MSG_DataEnd(msg);
  int l = 0;
  while (l < MAX_STRING_CHARS - 1 && msg->readcount >= 0 && msg->readcount < end) {
    int c = msg->data[msg->readcount++];
    if (c == 0 || (stopAtLineEnd && c == '\n')) break;
    // A "%" could turn a later print of the text into a format.
    if (c == '%') c = '.';
    string[l++] = (char)c;
  }
  string[l] = 0;
  return string;
}

}  // namespace

char* MSG_ReadString(msg_t* msg) {
  static char string[MAX_STRING_CHARS];
  return MSG_ReadStringUntil(msg, string, false);
}

char* MSG_ReadStringLine(msg_t* msg) {
  static char string[MAX_STRING_CHARS];
  return MSG_ReadStringUntil(msg, string, true);
}

void MSG_ReadData(msg_t* msg, void* buffer, int length) {
  MSG_AlignRead(msg);
  if (length <= 0) return;
  int end = MSG_DataEnd(msg);
  int have = msg->readcount >= 0 && msg->readcount < end ? end - msg->readcount : 0;
  if (have > length) have = length;
  if (have) memcpy(buffer, msg->data + msg->readcount, (size_t)have);
  memset((byte*)buffer + have, 255, (size_t)(length - have));
  msg->readcount += have;
}
