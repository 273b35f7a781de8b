// Entity references: a snapshot names each entity by its index into the server's
// snapshot-entity ring, which the reader copies from. Leans on the server's ring accessor.
#include <cstdint>

#include "core/msg.h"
#include "server/server.h"

namespace {

msgEntityRingFunc_t ringSource = nullptr;

// Asked on every use: the server allocates the ring anew at every spawn.
entityState_t* MSG_EntityRing(int* count) {
  *count = 0;
  entityState_t* ring = ringSource ? ringSource(count) : SV_SnapshotEntityRing(count);
  if (*count < 0) *count = 0;
  return ring;
}

}  // namespace

void MSG_SetEntityRingSource(msgEntityRingFunc_t source) { ringSource = source; }

void MSG_WriteEntity(msg_t* msg, const entityState_t* state, int number) {
  if (!state) {
    MSG_WriteBits(msg, number, GENTITYNUM_BITS);
    MSG_WriteBits(msg, 1, 1);
    return;
  }
  int count;
  const entityState_t* ring = MSG_EntityRing(&count);
  uintptr_t start = (uintptr_t)ring;
  uintptr_t at = (uintptr_t)state;
  if (!ring || at < start || at >= start + (uintptr_t)count * sizeof(entityState_t) ||
      (at - start) % sizeof(entityState_t) != 0) {
    Com_Error(ERR_DROP, "MSG_WriteEntity: entity %i is not in the snapshot entities", state->number);
  }
  MSG_WriteBits(msg, state->number, GENTITYNUM_BITS);
  MSG_WriteBits(msg, 0, 1);
  MSG_WriteBits(msg, (int)((at - start) / sizeof(entityState_t)), 32);
}

void MSG_ReadEntity(msg_t* msg, entityState_t* state) {
  if (MSG_ReadBits(msg, 1)) {
    memset(state, 0, sizeof(*state));
    state->number = ENTITYNUM_NONE;
    return;
  }
  int index = MSG_ReadLong(msg);
  int count;
  const entityState_t* ring = MSG_EntityRing(&count);
  if (!ring) Com_Error(ERR_DROP, "MSG_ReadEntity: no snapshot entities to read entity %i from", index);
  if (index < 0 || index >= count) {
    Com_Error(ERR_DROP, "MSG_ReadEntity: bad snapshot entity index %i (%i entities)", index, count);
  }
  *state = ring[index];
}
