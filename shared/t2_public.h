// The skeletal model system's records as its callers see them through the renderer's export
// table: the instance and model classes by name only, the bone matrix and the two enums.
#pragma once

#include <cstdint>

class CTholk2Info;       // one model of an instance
class CTholk2Info_v;     // an instance handle as its holders keep it (one 32-bit int)
class ITholk2InfoArray;  // the instance registry's interface
class CMiniHeap;         // the server's skeletal scratch heap (shared/q_miniheap.h)
class CRagDollUpdateParams;  // the per-frame ragdoll callback object, derived by the game module
struct CRagDollParams;
struct SSkinGoreData_s;
struct sharedIKMoveParams_s;
typedef struct sharedIKMoveParams_s sharedIKMoveParams_t;
struct sharedSetBoneIKStateParams_s;
typedef struct sharedSetBoneIKStateParams_s sharedSetBoneIKStateParams_t;

// A 3x4 matrix stored row by row: a rotation in the first three columns, the translation in
// the fourth. Also the layout of the skeleton files' base poses, hence the fixed size.
typedef struct {
  float matrix[3][4];
} mdxaBone_t;
static_assert(sizeof(mdxaBone_t) == 48);

// Selects one column of a bone matrix as a vector; other values select nothing.
typedef enum : int {
  ORIGIN = 0,  // the translation
  POSITIVE_X = 1,
  POSITIVE_Z = 2,
  POSITIVE_Y = 3,
  NEGATIVE_X = 4,
  NEGATIVE_Z = 5,
  NEGATIVE_Y = 6,
} Eorientations;

// How a trace treats skeletal models: 0 not at all; the skeletal trace stops at the first
// hit for 2 and collects hits until its records are full for any other value.
typedef enum : int {
  T2_NO_COLLISION = 0,
  T2_COLLIDE_ALL = 1,
  T2_COLLIDE_FIRST = 2,
} ET2_Collision;
