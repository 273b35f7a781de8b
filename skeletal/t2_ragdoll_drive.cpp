// The per-frame ragdoll drive (moving, settling, settled) with the game module's callback
// object, and the entry points that start, tune and animate ragdolls.
#include <algorithm>

#include "skeletal/t2_ragdoll.h"

namespace {

// Drives the first model's ragdoll each frame and lets callers tune it. The frame call first walks
// the ragdoll bones, whose two timers place the body in a moving, settling or settled state and
// give a step factor. It then rebuilds the solver tables and repeats position, settle and solve
// passes. The tuning calls write into the bone entries or model flags that those passes read, so
// their effect shows at the next animated frame.
constexpr float kSettleDistanceSquared = 15;

float DistanceSquared(const vec3_t a, const vec3_t b) {
  vec3_t d;
  VectorSubtract(a, b, d);
  return DotProduct(d, d);
}

// The comparison is strict: with a window of 1000, a difference of exactly 1000 has not yet run
// out.
bool Later(int now, int since, int window) { return Com_TimeDiff(now, since) > window; }

// The first model's entry of a named ragdoll bone, for the tuning calls; null when the model
// has no active ragdoll or the bone is not in it.
boneInfo_t* ActiveRagBone(CTholk2Info_v& instance, const char* name) {
  if (!name || instance.size() < 1) return nullptr;
  CTholk2Info& model = instance[0];
  // The model pointers are set up before the bone lookup. The pointer returned below leads into
  // the bone list, so use it before anything can add a bone.
  if (!(model.flags & T2FLAG_RAG_ACTIVE) || !T2_SetupModelPointers(&model)) return nullptr;
  const int index = T2_Find_Bone_Rag(&model, model.boneList, name);
  if (index < 0 || !(model.boneList[index].flags & BFLAG_RAGDOLL)) return nullptr;
  return &model.boneList[index];
}

}  // namespace

void T2_Animate_Bone_List(CTholk2Info_v& instance, int time, int modelNumber, CRagDollUpdateParams* params) {
  if (modelNumber != 0 || !params || instance.size() < 1) return;
  CTholk2Info& model = instance[0];
  // Inverse kinematics replaces the whole ragdoll drive for this frame, whatever the cvar below
  // says.
  if (T2_InIKMode(model)) {
    T2_AnimateIK(instance, params);
    return;
  }
  if (T2_CvarValue("cleavorn", 1) == 0) return;
  const int now = T2API_GetTime(0);
  const float* position = params->position;
  std::vector<boneInfo_t>& list = model.boneList;
  const bool force = model.flags & T2FLAG_RAG_FORCE_SOLVE;
  float f = 0;
  bool examined = false, rendered = false;
  for (boneInfo_t& bone : list) {
    if (bone.boneNumber < 0 || !(bone.flags & BFLAG_RAGDOLL)) continue;
    examined = true;
    // Measured before a branch overwrites startOrigin, so it is the travel since the last rebase.
    // The limit is squared: a move of (3, 2, 1) gives 14 and counts as still, (3, 2, 2) gives 17
    // and counts as moving.
    const float d2 = DistanceSquared(bone.startOrigin, position);
    // A forced solve keeps the step factor at 1 and has no path to the settled return, so the
    // passes run every frame.
    if (force) {
      t2Rag.ragState = 0;
      if (Later(now, bone.moveTime, 1000)) {
        VectorCopy(position, bone.startOrigin);
        if (d2 <= kSettleDistanceSquared) {
          bone.moveTime = 0;
          bone.settleTime = now;
          t2Rag.ragState = 1;
        } else {
          bone.moveTime = now;
        }
      }
      f = 1;
    } else if (bone.moveTime >= 1) {
      t2Rag.ragState = 0;
      f = 1;
      // Once a second the origin is rebased. A body that travelled too far gets another second of
      // moving, otherwise the settle timer takes over.
      if (Later(now, bone.moveTime, 1000)) {
        VectorCopy(position, bone.startOrigin);
        if (d2 > kSettleDistanceSquared) {
          bone.moveTime = now;
        } else {
          bone.moveTime = 0;
          bone.settleTime = now;
          t2Rag.ragState = 1;
        }
      }
    } else if (bone.settleTime >= 1) {
      // The step fades linearly over the settling second: 250 ms in, f is 0.75 and the solver
      // below receives 1.5.
      f = std::clamp(1.0f - static_cast<float>(Com_TimeDiff(now, bone.settleTime)) / 1000.0f, 0.0f, 1.0f);
      t2Rag.ragState = 1;
      if (Later(now, bone.settleTime, 1000)) {
        VectorCopy(position, bone.startOrigin);
        if (d2 <= kSettleDistanceSquared) {
          bone.settleTime = 0;
          t2Rag.ragState = 2;
          // Returning here skips setup and solving, so the overrides written by the last solve
          // stay as they are.
          params->RagDollSettled();
          return;
        }
        bone.settleTime = now;
      }
    } else {
      // With both timers at zero the body is at rest. It stays so until the position leaves
      // startOrigin by more than the limit; that frame only restarts the move timer, with a zero
      // step.
      if (d2 <= kSettleDistanceSquared) {
        t2Rag.ragState = 2;
        params->RagDollSettled();
        return;
      }
      bone.moveTime = now;
      f = 0;
      t2Rag.ragState = 0;
    }
    // The walk ends at the first rendered bone, so the state and f come from the last bone
    // visited.
    if (T2_WasBoneRendered(model, bone.boneNumber)) {
      rendered = true;
      break;
    }
  }
  // Without a ragdoll bone there is no state to drive (and no step factor to drive it by).
  if (!examined) return;
  if (!T2_RagDollSetup(model, now, false, position, rendered)) return;
  const int passes = t2Rag.ragState == 0 ? 4 : 2;
  for (int pass = 0; pass < passes; pass++) {
    // The order matters: this call fills the current origins, the settle pass turns them into
    // desired directions, and the solve changes joint angles that only the next evaluation shows.
    T2_RagDollCurrentPosition(instance, 0, now, params->angles, position, params->scale);
    T2_RagDollSettlePositionNumeroTrois(instance, params, time);
    T2_RagDollSolve(instance, 0, 2 * f, true);
  }
  // One more evaluation brings the skeleton and the world matrices up to the angles of the last
  // solve.
  if (params->entityNumber != ENTITYNUM_NONE)
    T2_RagDollCurrentPosition(instance, 0, now, params->angles, params->position, params->scale);
}

void T2API_AnimateT2Models(CTholk2Info_v& instance, int, CRagDollUpdateParams* params) {
  if (!T2_SetupModelPointers(instance)) return;
  const int time = T2API_GetTime(0);
  for (int i = 0; i < instance.size(); i++) {
    if (instance[i].modelHandle) T2_Animate_Bone_List(instance, time, i, params);
  }
}

void T2API_SetRagDoll(CTholk2Info_v& instance, CRagDollParams* params) { T2_SetRagDoll(instance, params); }

qboolean T2API_RagPCJConstraint(CTholk2Info_v& instance, const char* boneName, float* min, float* max) {
  boneInfo_t* bone = ActiveRagBone(instance, boneName);
  if (!bone || !min || !max || !(bone->ragFlags & RAGF_JOINT)) return qfalse;
  VectorCopy(min, bone->minAngles);
  VectorCopy(max, bone->maxAngles);
  return qtrue;
}

qboolean T2API_RagPCJGradientSpeed(CTholk2Info_v& instance, const char* boneName, float speed) {
  boneInfo_t* bone = ActiveRagBone(instance, boneName);
  if (!bone || !(bone->ragFlags & RAGF_JOINT)) return qfalse;
  // Zero hands the choice back to the solver, which then picks its base speed from how blocked the
  // limb is.
  bone->gradientSpeed = speed;
  return qtrue;
}

qboolean T2API_RagEffectorGoal(CTholk2Info_v& instance, const char* boneName, float* position) {
  boneInfo_t* bone = ActiveRagBone(instance, boneName);
  if (!bone || !(bone->ragFlags & RAGF_EFFECTOR)) return qfalse;
  // A position pins the effector's goal, bypassing traces and physics in the settle pass; null
  // releases it.
  if (position) {
    VectorCopy(position, bone->effectorGoal);
    bone->hasEffectorGoal = 1;
  } else {
    bone->hasEffectorGoal = 0;
  }
  return qtrue;
}

qboolean T2API_RagEffectorKick(CTholk2Info_v& instance, const char* boneName, float* velocity) {
  boneInfo_t* bone = ActiveRagBone(instance, boneName);
  if (!bone || !velocity || !(bone->ragFlags & RAGF_EFFECTOR)) return qfalse;
  // Sideways kicks add up while the vertical part is replaced: (10, 0, -50) kicked by (5, 0, 200)
  // becomes (15, 0, 200).
  bone->physVelocity[0] += velocity[0];
  bone->physVelocity[1] += velocity[1];
  bone->physVelocity[2] = velocity[2];
  bone->reserved28C = 0;
  return qtrue;
}

qboolean T2API_RagForceSolve(CTholk2Info_v& instance, qboolean force) {
  if (instance.size() < 1) return qfalse;
  CTholk2Info& model = instance[0];
  if (!(model.flags & T2FLAG_RAG_ACTIVE)) return qfalse;
  if (force) model.flags |= T2FLAG_RAG_FORCE_SOLVE;
  else model.flags &= ~T2FLAG_RAG_FORCE_SOLVE;
  return qtrue;
}

qboolean T2API_GetRagBonePos(CTholk2Info_v&, const char*, float*, float*, float*, float*) { return qfalse; }
