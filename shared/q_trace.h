// The result of a swept-box trace, its skeletal hit records, clip handles and the content
// flags the engine itself tests. Shared with the game-logic module and the skeletal system.
#pragma once

#include <cstdint>

// Included from shared/q_shared.h after shared/q_math.h (vec3_t, cplane_t).

// Names one inline model of the collision model: 0..n-1 the world map's, 511 the
// temporary box model, then the inline models of the loaded sub-maps in slot order.
typedef int clipHandle_t;

// Content bits the engine tests; the game module and shader scripts define the rest.
#define CONTENTS_BOX_MODEL 0x100             // the temporary box model; the map summary's start
#define CONTENTS_PACKED_BOX 0x101            // entities with these get a packed box size
#define CONTENTS_AREAPORTAL 0x8000           // an area-portal entity
#define CONTENTS_NO_SKELETAL_TRACE 0x40000   // not tested against its skeletal models

#define MAX_TRACE_COLLISION_RECORDS 16
#define COLLISION_RECORD_EMPTY_DISTANCE 100000.0f

// One hit of a trace against posed skeletal models. An empty record has distance
// 100000 and entity number -1; the skeletal system sorts filled ones by distance.
struct CCollisionRecord {
  float distance = COLLISION_RECORD_EMPTY_DISTANCE;
  int32_t entityNumber = -1;
  int32_t modelIndex = 0;
  int32_t polyIndex = 0;
  int32_t surfaceIndex = 0;
  vec3_t position = {0, 0, 0};
  vec3_t normal = {0, 0, 0};
  int32_t flags = 0;
  int32_t material = 0;
  int32_t location = 0;
  float baryI = 0;
  float baryJ = 0;
};
static_assert(sizeof(CCollisionRecord) == 64);

// Every trace result; the module, the client-game code and the skeletal system receive it
// by address, so this one layout serves them all. A new trace_t has empty records.
typedef struct trace_s {
  int32_t allsolid = 0;    // the whole sweep lies in solid
  int32_t startsolid = 0;  // the start position lies in solid
  float fraction = 0;      // 1.0 when nothing was hit
  vec3_t endpos = {0, 0, 0};
  cplane_t plane = {};
  int32_t surfaceFlags = 0;
  int32_t contents = 0;
  int32_t entityNum = 0;  // 1022 world, 1023 nothing: set by the server's traces
  CCollisionRecord collisionRecords[MAX_TRACE_COLLISION_RECORDS];
} trace_t;

// Empties all 16 records of a trace (distance 100000, entity number -1, the rest zero).
inline void Trace_ClearCollisionRecords(trace_t* tr) {
  for (CCollisionRecord& r : tr->collisionRecords) r = CCollisionRecord{};
}
