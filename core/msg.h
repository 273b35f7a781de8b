// Message buffers: bit-packed writers and readers, and the delta coders of user commands,
// player states and entity references. Values are packed least significant bit first.
#pragma once

#include "shared/q_shared.h"
#include "shared/q_netrecords.h"

#define MAX_MSGLEN 17408  // a packet buffer, and the reassembly buffer of a channel

typedef struct {
  int allowoverflow;  // 0: an aligned write that does not fit is fatal
  int overflowed;     // set by a write that did not fit; callers test it
  byte* data;         // owned by the caller
  int maxsize;
  int cursize;    // bytes begun by writing
  int readcount;  // bytes begun by reading
  int bit;        // bits used in the last begun byte (shared by writer and reader)
} msg_t;

// One row of a delta-coding field table. bits > 0: unsigned integer, < 0: signed integer
// of -bits bits, 0: float.
typedef struct {
  const char* name;
  int offset;
  int bits;
} netField_t;

#define NUM_PLAYERSTATE_FIELDS 51
extern const netField_t playerStateFields[NUM_PLAYERSTATE_FIELDS];

void MSG_Init(msg_t* msg, byte* data, int length);
void MSG_Clear(msg_t* msg);
void MSG_BeginReading(msg_t* msg);

void MSG_WriteBits(msg_t* msg, int value, int bits);
void MSG_WriteByte(msg_t* msg, int c);
void MSG_WriteShort(msg_t* msg, int c);
void MSG_WriteLong(msg_t* msg, int c);
void MSG_WriteData(msg_t* msg, const void* data, int length);
void MSG_WriteString(msg_t* msg, const char* s);

// Bits past the written data read as 0 and never touch memory past it; the byte, short
// and long readers return -1 without reading when too few bits remain.
int MSG_ReadBits(msg_t* msg, int bits);
int MSG_ReadByte(msg_t* msg);
int MSG_ReadShort(msg_t* msg);
int MSG_ReadLong(msg_t* msg);
char* MSG_ReadString(msg_t* msg);      // static 1,024-byte buffer
char* MSG_ReadStringLine(msg_t* msg);  // its own static 1,024-byte buffer
void MSG_ReadData(msg_t* msg, void* buffer, int length);

void MSG_WriteDeltaUsercmd(msg_t* msg, const usercmd_t* from, const usercmd_t* to);
void MSG_ReadDeltaUsercmd(msg_t* msg, const usercmd_t* from, usercmd_t* to);

// A null from counts as all zero.
void MSG_WriteDeltaPlayerstate(msg_t* msg, const playerState_t* from, const playerState_t* to);
void MSG_ReadDeltaPlayerstate(msg_t* msg, const playerState_t* from, playerState_t* to);

// Entity references into the server's snapshot-entity ring. state must be an element of
// the ring, or null for a removed entity. MSG_ReadEntity reads what follows the 10-bit
// number the caller has read; a bad index or a missing ring is a drop error.
void MSG_WriteEntity(msg_t* msg, const entityState_t* state, int number);
void MSG_ReadEntity(msg_t* msg, entityState_t* state);

// Where entity references find the ring. By default the server answers; tests install a
// ring of their own, and null restores the server's.
typedef entityState_t* (*msgEntityRingFunc_t)(int* count);
void MSG_SetEntityRingSource(msgEntityRingFunc_t source);
