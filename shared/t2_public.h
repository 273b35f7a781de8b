// The skeletal model system's records as its callers see them through the renderer's export
// table: instances and their models, the override lists, the registry's interface, the bone
// matrix and the two enums. The records stored whole in savegames keep their byte layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMiniHeap;             // the server's skeletal scratch heap (shared/q_miniheap.h)
class CRagDollUpdateParams;  // the per-frame ragdoll callback object, derived by the game module
class CBoneCache;            // a model's evaluated skeleton
struct CRagDollParams;
struct SSkinGoreData_s;
struct sharedIKMoveParams_s;
typedef struct sharedIKMoveParams_s sharedIKMoveParams_t;
struct sharedSetBoneIKStateParams_s;
typedef struct sharedSetBoneIKStateParams_s sharedSetBoneIKStateParams_t;
struct mdxmHeader_s;
struct mdxaHeader_s;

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

#define T2_MAX_INSTANCES 512

// Model flags (CTholk2Info::flags).
#define T2FLAG_NO_COLLISION 0x1
#define T2FLAG_NO_RENDER 0x2
#define T2FLAG_NO_MODEL 0x4
#define T2FLAG_NEW_ORIGIN 0x8  // newOrigin in force; only T2API_SetNewOrigin sets it
#define T2FLAG_RAG_ACTIVE 0x10
#define T2FLAG_RAG_ANIM_BEGUN 0x100
#define T2FLAG_RAG_ANIM_ENDED 0x200
#define T2FLAG_RAG_IMPACT0 0x400
#define T2FLAG_RAG_IMPACT1 0x800
#define T2FLAG_RAG_FORCE_SOLVE 0x1000

// Bone override flags (boneInfo_t::flags).
#define BFLAG_ANGLES_PRE 0x1
#define BFLAG_ANGLES_POST 0x2
#define BFLAG_ANGLES_REPLACE 0x4
#define BFLAG_ANIM 0x8
#define BFLAG_ANIM_LOOP 0x10
#define BFLAG_ANIM_FREEZE 0x40
#define BFLAG_ANIM_BLEND 0x80
#define BFLAG_ANIM_NOLERP 0x1000
#define BFLAG_RAGDOLL 0x2000
#define BFLAG_IK 0x4000
#define BFLAG_ANGLES_MASK 0x7
#define BFLAG_ANIM_MASK 0x10D8

// Surface override flags (surfaceInfo_t::offFlags and the mesh hierarchy's flags).
#define SURFF_OFF 0x2
#define SURFF_NODESCENDANTS 0x100
#define SURFF_GENERATED 0x200
#define SURFF_SWITCHABLE (SURFF_OFF | SURFF_NODESCENDANTS)
#define T2_GENERATED_SURFACE 10000  // surfaceNumber of a generated surface
#define T2_BOLT_ON_GENERATED 512    // boltInfo_t::surfaceType of a bolt on a generated surface

// One entry of a bone override list. Stored whole in savegames, so every offset is fixed;
// the two base-pose slots are 32-bit words here, the run-time pointers live elsewhere.
struct boneInfo_t {
  int32_t boneNumber;  // skeleton bone; -1 a free entry
  mdxaBone_t overrideMatrix;
  int32_t flags;
  int32_t startFrame;
  int32_t endFrame;  // the animation runs up to endFrame - 1
  int32_t startTime;
  int32_t pauseTime;  // 0 when running
  float animSpeed;    // frames per 50 ms
  float blendFrame;
  int32_t blendLerpFrame;
  int32_t blendTime;
  int32_t blendStart;
  int32_t boneBlendTime;
  int32_t boneBlendStart;
  mdxaBone_t renderMatrix;  // what drawing uses; every setter writes both matrices
  // Ragdoll and inverse kinematics state.
  int32_t ragStartTime;
  int32_t reserved098;
  float lastEffectorPos[3];
  float kickVelocity[3];
  float lastAngles[3];
  float minAngles[3];
  float maxAngles[3];
  float currentAngles[3];
  float pelvisAnglesOffset[3];
  float pelvisPositionOffset[3];
  float radius;
  float weight;
  int32_t ragIndex;
  float rootOffset[3];
  int32_t setupTime;
  int32_t reserved118;
  int32_t moveTime;
  int32_t settleTime;
  int32_t ragFlags;
  int32_t reserved128;
  mdxaBone_t startMatrix;
  uint8_t reserved15C[96];
  float startPos[3];
  uint8_t reserved1C8[12];
  float lastShotDir[3];
  uint32_t baseposeSlot;     // stored as a word; the pointer itself is kept at run time
  uint32_t baseposeInvSlot;  // likewise
  uint8_t reserved1E8[12];
  mdxaBone_t ragOverrideMatrix;
  uint8_t reserved224[48];
  float startOrigin[3];
  uint8_t reserved260[8];
  float ikGoal[3];
  float ikSpeed;
  float physVelocity[3];
  float fallSpeed;
  int32_t solidCount;
  uint8_t reserved28C;
  uint8_t outOfLimits;
  uint8_t pad28E[2];
  int32_t parentListIndex;
  float yawOffset;
  float gradientSpeed;
  float effectorGoal[3];
  uint8_t hasEffectorGoal;
  uint8_t pad2A9[3];
  mdxaBone_t animMatrixCache;
  int32_t animMatrixFrame;
  int32_t moveStamp;
};
static_assert(sizeof(boneInfo_t) == 740);
static_assert(offsetof(boneInfo_t, flags) == 52 && offsetof(boneInfo_t, animSpeed) == 72);
static_assert(offsetof(boneInfo_t, renderMatrix) == 100 && offsetof(boneInfo_t, ragStartTime) == 0x94);
static_assert(offsetof(boneInfo_t, ragFlags) == 0x124 && offsetof(boneInfo_t, startMatrix) == 0x12C);
static_assert(offsetof(boneInfo_t, baseposeSlot) == 0x1E0 && offsetof(boneInfo_t, ragOverrideMatrix) == 0x1F4);
static_assert(offsetof(boneInfo_t, startOrigin) == 0x254 && offsetof(boneInfo_t, ikGoal) == 0x268);
static_assert(offsetof(boneInfo_t, reserved28C) == 0x28C && offsetof(boneInfo_t, parentListIndex) == 0x290);
static_assert(offsetof(boneInfo_t, hasEffectorGoal) == 0x2A8 && offsetof(boneInfo_t, animMatrixCache) == 0x2AC);
static_assert(offsetof(boneInfo_t, moveStamp) == 0x2E0);

// One bolt: on a bone (surfaceNumber -1) or on a surface (boneNumber -1); both -1 is free.
struct boltInfo_t {
  int32_t boneNumber;
  int32_t surfaceNumber;  // hierarchy index, or the override-list index of a generated surface
  int32_t surfaceType;    // 0, or 512 on a generated surface
  int32_t boltUsed;       // adds minus removes
};
static_assert(sizeof(boltInfo_t) == 16);

// One surface override, or a generated surface (surfaceNumber 10000); -1 is a free entry.
struct surfaceInfo_t {
  int32_t offFlags;
  int32_t surfaceNumber;
  float genBaryJ;
  float genBaryI;
  int32_t genPolySurface;  // triangle << 16 | mesh surface
  int32_t genLod;
};
static_assert(sizeof(surfaceInfo_t) == 24);

// The part of a model entry that both persistence formats copy byte for byte.
struct t2ModelBlock_t {
  int32_t modelIndex = -1;  // the entry's index in its instance; -1 a free entry
  int32_t animIndexOffset = 0;
  int32_t customShader = 0;
  int32_t customSkin = 0;
  int32_t boltLink = 0;  // -1 unattached, else parent model << 10 | parent bolt
  int32_t rootSurface = 0;
  int32_t lodBias = 0;
  int32_t newOrigin = -1;
  int32_t goreSetTag = 0;
  int32_t modelHandle = 0;
  char fileName[64] = {};
  int32_t animFrameDefault = 0;
  int32_t skeletonStamp = -1;
  int32_t meshStamp = -1;
  int32_t flags = 0;
};
static_assert(sizeof(t2ModelBlock_t) == 120);
static_assert(offsetof(t2ModelBlock_t, fileName) == 40 && offsetof(t2ModelBlock_t, flags) == 116);

// One model of an instance: its override lists, its stored block and its run-time state,
// which the model pointer setup rebuilds on every use and which is never stored.
class CTholk2Info : public t2ModelBlock_t {
 public:
  std::vector<surfaceInfo_t> surfaceList;
  std::vector<boltInfo_t> boltList;
  std::vector<boneInfo_t> boneList;

  void* transformedVerts = nullptr;
  CBoneCache* boneCache = nullptr;  // owned, but freed only by the operations that release entries
  int renderSkin = 0;
  bool pointersValid = false;
  mdxmHeader_s* meshHeader = nullptr;  // the registered mesh's image
  int meshSize = 0;                    // its size when first set up, 0 not yet recorded
  mdxaHeader_s* skeletonHeader = nullptr;
  int skeletonSize = 0;
  bool restoredUnchecked = false;  // restored lists, checked against the files at the next setup
  const mdxaHeader_s* refusedSkeleton = nullptr;  // lacks the mesh's bones; said once
};

// The instance registry: 512 slots, each a vector of models, named by generation handles.
class ITholk2InfoArray {
 public:
  virtual int New() = 0;
  virtual void Delete(int handle) = 0;
  virtual bool IsValid(int handle) const = 0;
  virtual std::vector<CTholk2Info>& Get(int handle) = 0;
  virtual const std::vector<CTholk2Info>& Get(int handle) const = 0;

 protected:
  ~ITholk2InfoArray() = default;
};

// The registry, created on first use (renderer export slot 71).
ITholk2InfoArray* TheTholk2InfoArray();

// An instance as its holders keep it: one 32-bit handle, 0 when there is none. Holders copy
// it, store it in entity records and savegames, and compare it with 0.
class CTholk2Info_v {
 public:
  CTholk2Info_v() = default;
  explicit CTholk2Info_v(int handle) : mItem(handle) {}

  int Handle() const { return mItem; }
  bool IsValid() const { return TheTholk2InfoArray()->IsValid(mItem); }
  int size() const { return IsValid() ? static_cast<int>(Array().size()) : 0; }
  CTholk2Info& operator[](int model) { return Array()[model]; }
  const CTholk2Info& operator[](int model) const { return Array()[model]; }
  std::vector<CTholk2Info>& Array() { return TheTholk2InfoArray()->Get(mItem); }
  const std::vector<CTholk2Info>& Array() const {
    return static_cast<const ITholk2InfoArray*>(TheTholk2InfoArray())->Get(mItem);
  }
  void Alloc() { mItem = TheTholk2InfoArray()->New(); }
  void Free() {
    if (mItem) {
      TheTholk2InfoArray()->Delete(mItem);
      mItem = 0;
    }
  }
  // Replaces this instance's models by copies of another's; the copies get no caches of
  // their own and share the source's gore sets.
  void DeepCopy(const CTholk2Info_v& from);

 private:
  int32_t mItem = 0;
};
static_assert(sizeof(CTholk2Info_v) == 4);

// A gore mark the game asks for: where the entity stands and is posed, the hit and its
// direction, the mark's size, orientation and depth range, and how it grows, fades and dies.
struct SSkinGoreData_s {
  float angles[3];  // the entity's
  float position[3];
  int32_t time;  // the animation time the skeleton is posed at
  int32_t entityNumber;
  float rayDirection[3];  // shorter than 0.1: no mark
  float hitPoint[3];      // in the world
  float scale[3];
  float markWidth;   // along u
  float markHeight;  // along v
  float theta;       // the mark's turn, radians
  float uAxis[3];    // u when rotateByTheta is false; turned into model space by the add
  float depthNear;   // vertices nearer along the direction than this are outside the mark
  float depthFar;
  bool rotateByTheta;  // axes from the direction alone (and theta)
  bool acceptFront;    // triangles facing along the direction
  bool acceptBack;     // triangles facing against it
  bool fadeColour;
  int32_t growTime;  // ms, -1 no growth
  float startScale;
  int32_t lifeSpan;  // ms, 0 until removed
  int32_t firstModelNumber;  // 1 or more also marks every model from there
  int32_t fadeSpan;          // ms before the end of life
  int32_t shaderHandle;      // 0 the default mark
};

