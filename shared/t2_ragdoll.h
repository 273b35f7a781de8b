// The records a game module exchanges with the skeletal system's ragdoll and inverse
// kinematics: the start parameters and phases, the per-frame callback object it derives
// from, and the two IK argument records.
#pragma once

#include <cstdint>

#include "shared/q_shared.h"

enum {
  RAGPHASE_ANIM_BEGIN = 0,        // the death animation began
  RAGPHASE_ANIM_END = 1,          // it ended: the ragdoll starts unless held for a shot
  RAGPHASE_IMPACT = 2,            // the body was hit
  RAGPHASE_START = 3,             // start now
  RAGPHASE_GET_PELVIS_OFFSET = 4,
  RAGPHASE_SET_PELVIS_OFFSET = 5,
};

// The argument of the ragdoll start (T2API_SetRagDoll), filled by the game module.
struct CRagDollParams {
  vec3_t angles;    // pitch, yaw, roll in degrees
  vec3_t position;  // the entity's origin
  vec3_t scale;
  vec3_t pelvisAnglesOffset;    // read or written by the two pelvis phases
  vec3_t pelvisPositionOffset;
  int32_t moduleWords[2];  // the module's own; the engine does not read them
  int32_t entityNumber;    // the entity the ragdoll's traces ignore, 1023 none
  int32_t passThrough;
  int32_t startFrame;  // the death animation's first frame
  int32_t endFrame;    // the frame after its last
  int32_t impactKind;  // for the impact phase: 0 or any other value
  bool begun;          // set when this call started the ragdoll
  int32_t phase;       // RAGPHASE_*
};

class CRagDollUpdateParams;

// What the settle pass reports when an effector runs into a wall.
struct SRagDollEffectorCollision {
  vec3_t effectorPosition;
  const struct trace_s* trace;  // the trace that found the contact
  bool reserved;                // always false
};

// The per-frame callback object of the ragdoll drive: the module derives its own class,
// fills one each frame and hands it to T2API_AnimateT2Models. The engine calls only
// EffectorCollision and RagDollSettled.
class CRagDollUpdateParams {
 public:
  vec3_t angles = {0, 0, 0};
  vec3_t position = {0, 0, 0};
  vec3_t scale = {0, 0, 0};  // all zero counts as 1, 1, 1
  vec3_t velocity = {0, 0, 0};
  int32_t entityNumber = 1023;  // ignored by traces; 1023 none
  int32_t settleFrame = 0;      // the animation frame whose pose anchors the settling
  int32_t passThrough = 0;

  virtual void EffectorCollision(const SRagDollEffectorCollision& data) = 0;
  virtual void RagDollBegin() = 0;
  virtual void RagDollSettled() = 0;
  virtual void Collision() = 0;

 protected:
  // Not virtual: the four operations above are the whole table the module's class shares.
  ~CRagDollUpdateParams() = default;
};

// The engine's own callback object for the settling passes of a ragdoll start.
class CRagDollInitialUpdateParams final : public CRagDollUpdateParams {
 public:
  void EffectorCollision(const SRagDollEffectorCollision&) override {}
  void RagDollBegin() override {}
  void RagDollSettled() override {}
  void Collision() override {}
};

// The argument of T2API_SetBoneIKState.
struct sharedSetBoneIKStateParams_s {
  vec3_t minAngles;  // limits of a single IK bone, degrees
  vec3_t maxAngles;
  vec3_t origin;  // the entity's
  vec3_t angles;
  vec3_t scale;
  float radius;
  int32_t blendTime;       // ms
  int32_t jointOverrides;  // the bone's ragdoll flags; 0 means an IK effector joint
  int32_t startFrame;      // the animation set on it
  int32_t endFrame;        // the frame after its last
};

// The argument of T2API_IKMove.
struct sharedIKMoveParams_s {
  char boneName[512];  // not read by the engine
  vec3_t desiredOriginSpot;  // the goal
  vec3_t origin;             // the entity's
  float movementSpeed;
};
