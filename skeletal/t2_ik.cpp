// Inverse kinematics: a living character's limb posed by a goal point. It reuses the ragdoll's
// bone state, tables and current-position step, with a joint step of its own.
#include "skeletal/t2_ragdoll.h"

namespace {

// Turns a limb's joints in small steps towards a goal point. T2_SetBoneIKState prepares or
// releases bones, T2_IKMove stores the goal and speed in them, and T2_AnimateIK runs twelve passes
// that measure the effectors, aim them and let T2_IKSolve adjust the angles. They share t2Rag,
// which T2_RagDollSetup must have filled first; goals, angles and kicks stay in the model's bone
// list between calls. Only the instance's first model is solved.
struct DefaultIKBone {
  const char* name;
  float radius;
};

// In set-up order.
const DefaultIKBone kDefaultIKBones[] = {
    {"rhand", 6.0f},   {"lhand", 6.0f},    {"rtibia", 4.0f},   {"ltibia", 4.0f},
    {"rtalus", 4.0f},  {"ltalus", 4.0f},   {"rradiusX", 6.0f}, {"lradiusX", 6.0f},
    {"rfemurX", 10.0f}, {"lfemurX", 10.0f}, {"ceyebrow", 10.0f},
};

// Passed when params has no jointOverrides. A nonzero override replaces the set whole, and a bone
// without RAGF_IK is passed by in T2_IKSolve, one without RAGF_EFFECTOR in T2_AnimateIK.
constexpr int kIKJoint = RAGF_IK | RAGF_EFFECTOR | RAGF_ANGLES_POST | RAGF_JOINT;

bool AllZero(const float* a, const float* b) {
  return a[0] == 0 && a[1] == 0 && a[2] == 0 && b[0] == 0 && b[1] == 0 && b[2] == 0;
}

CTholk2Info* FirstModel(CTholk2Info_v& instance) {
  if (!T2_SetupModelPointers(instance) || instance.size() < 1) return nullptr;
  return &instance[0];
}

}  // namespace

// Both flags are needed: a bone from T2_Set_Bone_Angles_IK has BFLAG_RAGDOLL cleared, as does one
// released by T2_SetBoneIKState, so neither counts as being in this mode.
bool T2_InIKMode(const CTholk2Info& model) {
  for (const boneInfo_t& bone : model.boneList)
    if (bone.boneNumber >= 0 && (bone.flags & BFLAG_RAGDOLL) && (bone.ragFlags & RAGF_IK)) return true;
  return false;
}

int T2_Set_Bone_Angles_IK(CTholk2Info& model, std::vector<boneInfo_t>& boneList, const char* name, float radius) {
  const int index = T2_Find_Or_Add_Bone(model, boneList, name);
  if (index < 0) return -1;
  boneInfo_t& bone = boneList[index];
  const int now = T2API_GetTime(0);
  bone.flags = (bone.flags & ~BFLAG_RAGDOLL) | BFLAG_IK;
  bone.radius = radius;
  bone.weight = 1.0f;
  bone.setupTime = now;
  VectorCopy(bone.currentAngles, bone.minAngles);
  VectorCopy(bone.currentAngles, bone.maxAngles);
  // A bone already started keeps its running state; only its flags, radius, weight, set-up time
  // and limits were renewed above.
  if (bone.ragStartTime) return index;
  T2_RagFreshBone(bone, RAGF_EFFECTOR | RAGF_ANGLES_POST | RAGF_JOINT, now);
  VectorClear(bone.lastAngles);
  return index;
}

bool T2_SetBoneIKState(CTholk2Info_v& instance, int time, const char* boneName, int ikState,
                       sharedSetBoneIKStateParams_t* params) {
  CTholk2Info* found = FirstModel(instance);
  if (!found) return false;
  CTholk2Info& model = *found;
  std::vector<boneInfo_t>& list = model.boneList;
  if (!boneName) {
    if (!ikState) {
      for (boneInfo_t& bone : list) {
        if (bone.boneNumber == -1) continue;
        bone.ragFlags = 0;
        // Zero here lets a later T2_Set_Bone_Angles_IK start the bone afresh instead of returning
        // early.
        bone.ragStartTime = 0;
        bone.flags &= ~(BFLAG_RAGDOLL | BFLAG_IK);
      }
      model.skeletonStamp = 0;
      return true;
    }
    if (!params) return false;
    T2_GenerateWorldMatrix(params->angles, params->origin);
    T2_ConstructTholkSkeleton(instance, time, false, params->scale);
    // The returned -1 is ignored, so a skeleton that lacks some of these names still gets the
    // others.
    for (const DefaultIKBone& b : kDefaultIKBones) T2_Set_Bone_Angles_IK(model, list, b.name, b.radius);
    model.skeletonStamp = 0;
    return true;
  }

  if (!model.skeletonHeader) return false;
  // A figure the game never posed has no evaluated skeleton yet.
  if (!model.boneCache) T2_ConstructTholkSkeleton(instance, time, false, params ? params->scale : nullptr);
  if (!T2_GetModA(model)) return false;
  const int index = T2_Find_Or_Add_Bone(model, list, boneName);
  if (index < 0) return false;
  if (!ikState) {
    boneInfo_t& bone = list[index];
    if (!(bone.flags & BFLAG_RAGDOLL)) return false;
    bone.flags = (bone.flags & ~BFLAG_RAGDOLL) | BFLAG_IK;
    bone.ragFlags &= ~RAGF_IK;
    model.skeletonStamp = 0;
    return true;
  }
  if (!params) return false;
  T2_GenerateWorldMatrix(params->angles, params->origin);
  T2_ConstructTholkSkeleton(instance, time, false, params->scale);
  const int flags = params->jointOverrides ? params->jointOverrides : kIKJoint;
  // Starting values for T2_IKMove to replace; 0.4 gives T2_IKSolve a step of 1.6, the same as its
  // fallback for speed 0. The entry is reached by index on each use, as a reference would dangle
  // if the vector grew.
  VectorClear(list[index].ikGoal);
  list[index].ikSpeed = 0.4f;
  T2_Set_Bone_Rag(list, boneName, model, params->scale, params->origin);
  T2_Set_Bone_Anim_No_BS(model, model.skeletonHeader, list, boneName, params->startFrame, params->endFrame, 0, 1.0f,
                         time, -1, 0);
  T2_ConstructTholkSkeleton(instance, time, false, params->scale);
  list[index].ragStartTime = 0;
  T2_Set_Bone_Angles_Rag(model, list, boneName, flags, params->radius, params->minAngles, params->maxAngles,
                         params->blendTime);
  model.skeletonStamp = 0;
  return T2_RagDollSetup(model, time, true, params->origin, false);
}

bool T2_IKMove(CTholk2Info_v& instance, int time, sharedIKMoveParams_t* params) {
  CTholk2Info* model = FirstModel(instance);
  if (!model || !params) return false;
  if (!T2_RagDollSetup(*model, time, true, params->origin, false)) return false;
  // Every bone in t2Rag gets the same goal, whichever bone was named at set-up.
  for (int i = 0; i < t2Rag.numRags; i++) {
    boneInfo_t& bone = t2Rag.Bone(i);
    VectorCopy(params->desiredOriginSpot, bone.ikGoal);
    bone.ikSpeed = params->movementSpeed;
  }
  return true;
}

void T2_AnimateIK(CTholk2Info_v& instance, CRagDollUpdateParams* params) {
  CTholk2Info& model = instance[0];
  const int t = T2API_GetTime(0);
  if (!T2_RagDollSetup(model, t, false, params->position, false)) return;
  for (int pass = 0; pass < 12; pass++) {
    T2_RagDollCurrentPosition(instance, 0, t, params->angles, params->position, params->scale);
    for (int i = 0; i < t2Rag.numRags; i++) {
      boneInfo_t& bone = t2Rag.Bone(i);
      if (!(bone.ragFlags & RAGF_EFFECTOR)) continue;
      SRagEffector& e = t2Rag.ragEffectors[i];
      for (int k = 0; k < 3; k++) {
        // A kick of 1 adds 10 in the first pass and 8 in the second, and has faded to 0.8^12,
        // about 0.07, by the end of the call.
        e.desiredDirection[k] = bone.ikGoal[k] - e.currentOrigin[k] + 10 * bone.kickVelocity[k] +
                                T2_RagRandom(-0.75f, 0.75f) * T2_RagRandom(-0.75f, 0.75f);
        bone.kickVelocity[k] *= 0.8f;
      }
      VectorCopy(e.currentOrigin, bone.lastEffectorPos);
    }
    T2_IKSolve(instance);
  }
  // The last solve came after the last measurement, so one more brings the positions up to date.
  if (params->entityNumber != ENTITYNUM_NONE)
    T2_RagDollCurrentPosition(instance, 0, t, params->angles, params->position, params->scale);
}

void T2_IKSolve(CTholk2Info_v& instance) {
  if (instance.size() < 1) return;
  CTholk2Info& model = instance[0];
  for (int i = 0; i < t2Rag.numRags; i++) {
    boneInfo_t& bone = t2Rag.Bone(i);
    if (!(bone.ragFlags & RAGF_IK) || (bone.ragFlags & RAGF_MODEL_ROOT)) continue;
    mdxaBone_t P, N;
    T2_RagJointFrames(i, P, N);
    vec3_t g;
    T2_RagGradient(model, i, P, N, g, nullptr);
    VectorCopy(bone.currentAngles, bone.lastAngles);
    const float step = bone.ikSpeed == 0 ? 1.6f : 4 * bone.ikSpeed;
    const float s = t2Rag.ragState == 0 ? 0.85f : 0.75f;
    // Limits that are all exactly zero mean no limits, not a joint locked at zero.
    const bool limited = !AllZero(bone.minAngles, bone.maxAngles);
    for (int k = 0; k < 3; k++) {
      float a = bone.currentAngles[k] + step * g[k];
      // Keeps 15% of the step at ragState 0, otherwise 25%, which damps the motion: from 10 with
      // step 1.6 and gradient 5, a goes to 18 and back to 11.2.
      a = a + s * (bone.lastAngles[k] - a);
      // Wrapping comes first so that the limits are compared with the wrapped angle.
      a = T2_RagWrapAngle(a);
      if (limited) {
        if (a > bone.maxAngles[k]) a = bone.maxAngles[k];
        if (a < bone.minAngles[k]) a = bone.minAngles[k];
      }
      bone.currentAngles[k] = a;
    }
    T2_RagApplyAngles(model, i);
  }
}

qboolean T2API_SetBoneIKState(CTholk2Info_v& instance, int time, const char* boneName, int ikState,
                              sharedSetBoneIKStateParams_t* params) {
  return T2_SetBoneIKState(instance, time, boneName, ikState, params) ? qtrue : qfalse;
}

qboolean T2API_IKMove(CTholk2Info_v& instance, int time, sharedIKMoveParams_t* params) {
  return T2_IKMove(instance, time, params) ? qtrue : qfalse;
}
