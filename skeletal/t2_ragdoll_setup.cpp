// Ragdoll start: the phases a dying character goes through, the built-in table of ragdoll
// bones and their joint limits, the bone entries' ragdoll state, and the gathering of the
// ragdoll bones into the solver's tables.
#include <cmath>
#include <cstdint>

#include "skeletal/t2_ragdoll.h"

// Starts ragdolls and fills the tables the solver works on. A start request passes through a phase
// switch that may only record progress or exchange pelvis offsets. When it goes ahead, the model
// is posed, its bone positions are recorded, the death animation and the joint state are set, and
// the bones are gathered into t2Rag. Twenty settling rounds then pull the effectors towards the
// recorded positions. The gathering step also runs for every driven frame, because the tables hold
// indices and pointers for one model at a time.
t2RagTables_t t2Rag;
t2WorldTrace_t t2WorldTrace = nullptr;
const mdxaBone_t t2RagIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

void T2_SetWorldTrace(t2WorldTrace_t trace) { t2WorldTrace = trace; }

void T2_RagTrace(trace_t& result, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
                 int ignoreEntity) {
  // Without a trace function the sweep is reported as clear to its end and touching no entity, so
  // the physics step takes every effector to be in the air.
  if (t2WorldTrace) {
    t2WorldTrace(&result, start, mins, maxs, end, ignoreEntity, 0x1001, T2_NO_COLLISION, 0);
    return;
  }
  result.allsolid = result.startsolid = 0;
  result.fraction = 1;
  VectorCopy(end, result.endpos);
  result.entityNum = ENTITYNUM_NONE;
}

namespace {

// Must stay non-zero: the generator only multiplies, so zero would repeat for ever.
uint32_t ragSeed = 1;

// One row of the bone table. When limited is false the start passes null limits and the two angle
// arrays go unread; those rows also lack RAGF_JOINT, so the solver never turns them.
struct RagBoneSpec {
  const char* name;
  int ragFlags;
  float radius;
  int blendTime;
  bool limited;
  float minAngles[3];
  float maxAngles[3];
};

// The asymmetries (the left tibia's pitch floor, the radius bones' single roll value, the two
// humerus ranges) are the table's own.
const RagBoneSpec kRagBones[] = {
    {"model_root", 0x10005, 3.0f, 100, true, {-90, -45, -45}, {90, 45, 45}},
    {"pelvis", 0x1000B, 3.0f, 100, true, {-45, -45, -45}, {45, 45, 45}},
    {"lower_lumbar", 0x10003, 3.0f, 500, true, {-15, -15, -15}, {15, 15, 15}},
    {"upper_lumbar", 0x10003, 3.0f, 500, true, {-15, -15, -15}, {15, 15, 15}},
    {"thoracic", 0x10103, 3.6f, 500, true, {-25, -25, -25}, {25, 25, 25}},
    {"cranium", 0x14003, 1.8f, 500, true, {-10, -10, -90}, {10, 10, 90}},
    {"rhumerus", 0x14003, 1.2f, 500, true, {-100, -40, -15}, {-15, 80, 15}},
    {"lhumerus", 0x14003, 1.2f, 500, true, {-50, -80, -15}, {15, 40, 15}},
    {"rradius", 0x4003, 0.9f, 500, true, {-25, -20, -20}, {90, 20, -20}},
    {"lradius", 0x4003, 0.9f, 500, true, {-90, -20, -20}, {30, 20, -20}},
    {"rfemurYZ", 0x4003, 1.8f, 500, true, {-80, -50, -20}, {30, 5, 20}},
    {"lfemurYZ", 0x4003, 1.8f, 500, true, {-60, -5, -20}, {50, 50, 20}},
    {"rtibia", 0x4103, 1.2f, 500, true, {-20, -15, -15}, {100, 15, 15}},
    {"ltibia", 0x4103, 1.2f, 500, true, {20, -15, -15}, {100, 15, 15}},
    {"rhand", 0x4100, 2.16f, 500, false, {}, {}},
    {"lhand", 0x4100, 2.16f, 500, false, {}, {}},
    {"rtalus", 0x4100, 1.44f, 500, false, {}, {}},
    {"ltalus", 0x4100, 1.44f, 500, false, {}, {}},
    {"rradiusX", 0x4100, 2.16f, 500, false, {}, {}},
    {"lradiusX", 0x4100, 2.16f, 500, false, {}, {}},
    {"rfemurX", 0x4100, 3.6f, 500, false, {}, {}},
    {"lfemurX", 0x4100, 3.6f, 500, false, {}, {}},
    {"ceyebrow", 0x4100, 5.0f, 500, false, {}, {}},
};

// These bones receive the start and end frames of the request before the second pose.
const char* const kDeathAnimBones[] = {"upper_lumbar", "lower_lumbar", "Motion", "lfemurYZ",
                                       "rfemurYZ",     "rhumerus",     "lhumerus"};

bool CvarOn(const char* name, float fallback) { return T2_CvarValue(name, fallback) != 0; }

// The first model whose entry is in use; null when there is none or it has no skeleton.
CTholk2Info* FirstUsedModel(CTholk2Info_v& instance, int time) {
  if (!T2_SetupModelPointers(instance)) return nullptr;
  for (CTholk2Info& model : instance.Array()) {
    // Entries with index -1 are skipped. The first other entry decides the result: if it has no
    // skeleton the search ends with null.
    if (model.modelIndex == -1) continue;
    // A figure the game never posed has no evaluated skeleton yet: pose it once now.
    if (!model.boneCache && model.pointersValid) T2_ConstructTholkSkeleton(instance, time, false, nullptr);
    return T2_GetModA(model) ? &model : nullptr;
  }
  return nullptr;
}

void PoseAt(CTholk2Info_v& instance, int time, const vec3_t angles, const vec3_t position, const vec3_t scale) {
  T2_GenerateWorldMatrix(angles, position);
  T2_ConstructTholkSkeleton(instance, time, false, scale);
}

}  // namespace

// Zero is replaced by 1 because the generator could never leave it.
void T2_SeedRagRandom(uint32_t seed) { ragSeed = seed ? seed : 1; }

float T2_RagRandom(float lo, float hi) {
  // 31 bits of a multiplicative congruential generator, scaled by 2^-31.
  ragSeed = static_cast<uint32_t>((static_cast<uint64_t>(ragSeed) * 48271u) % 2147483647u);
  const float u = static_cast<float>(ragSeed) / 2147483648.0f;
  return lo + (hi - lo) * u;
}

int T2_Find_Or_Add_Bone(CTholk2Info& model, std::vector<boneInfo_t>& boneList, const char* name) {
  if (!model.skeletonHeader || !name) return -1;
  const int index = T2_Find_Bone(&model, boneList, name);
  // Adding may grow the list and move its entries, so callers index the list afresh with the
  // result and don't hold a reference across this call.
  return index >= 0 ? index : T2_Add_Bone(model.skeletonHeader, boneList, name);
}

void T2_RagFreshBone(boneInfo_t& bone, int ragFlags, int now) {
  // The three matrices start equal, so nothing is turned or shifted until the solver writes an
  // override.
  bone.ragOverrideMatrix = t2RagIdentity;
  bone.overrideMatrix = bone.ragOverrideMatrix;
  bone.renderMatrix = bone.overrideMatrix;
  bone.ragFlags = ragFlags;
  bone.reserved098 = bone.reserved118 = bone.reserved128 = 0;
  VectorClear(bone.pelvisAnglesOffset);
  VectorClear(bone.pelvisPositionOffset);
  VectorClear(bone.kickVelocity);
  VectorClear(bone.rootOffset);
  VectorClear(bone.lastEffectorPos);
  VectorClear(bone.lastShotDir);
  VectorClear(bone.currentAngles);
  // A running move timer with a cleared settle timer makes the drive treat the bone as moving.
  bone.moveTime = now;
  bone.settleTime = 0;
}

// Records where the bone stands in the pose evaluated last, so the skeleton must have been
// constructed before this call. The entry is added when it is new.
int T2_Set_Bone_Rag(std::vector<boneInfo_t>& boneList, const char* name, CTholk2Info& model, const vec3_t scale,
                    const vec3_t origin) {
  const int index = T2_Find_Or_Add_Bone(model, boneList, name);
  if (index < 0) return -1;
  boneInfo_t& bone = boneList[index];
  // This is the position of the whole body, not of the bone; the drive measures travel against it.
  VectorCopy(origin, bone.startOrigin);
  const mdxaBone_t *pose, *inverse;  // the solver tables keep these; the entry's slots are words
  T2_GetBoneMatrixLow(model, bone.boneNumber, scale, bone.startMatrix, pose, inverse);
  // The translation column is the bone's place in the world, which the first settling uses as the
  // effector's target.
  for (int k = 0; k < 3; k++) bone.startPos[k] = bone.startMatrix.matrix[k][3];
  return index;
}

// Gives a bone its ragdoll parameters. Flags, limits, radius, timers and velocities are renewed on
// every call, but the overrides, angles and ragFlags are reset only for a bone not yet gathered
// into a ragdoll.
int T2_Set_Bone_Angles_Rag(CTholk2Info& model, std::vector<boneInfo_t>& boneList, const char* name, int ragFlags,
                           float radius, const vec3_t minAngles, const vec3_t maxAngles, int blendTime) {
  const int index = T2_Find_Or_Add_Bone(model, boneList, name);
  if (index < 0) return -1;
  boneInfo_t& bone = boneList[index];
  const int now = T2API_GetTime(0);
  bone.flags = (bone.flags & ~BFLAG_ANGLES_MASK) | BFLAG_RAGDOLL;
  if (ragFlags & RAGF_JOINT) {
    // Post wins when a joint carries both marks. In the table model_root (0x10005) gets the pre
    // flag and pelvis (0x1000B) the post flag; bones that are no joints get neither.
    if (ragFlags & RAGF_ANGLES_POST) bone.flags |= BFLAG_ANGLES_POST;
    else if (ragFlags & RAGF_MODEL_ROOT) bone.flags |= BFLAG_ANGLES_PRE;
  }
  bone.boneBlendTime = blendTime;
  bone.boneBlendStart = now;
  bone.solidCount = 0;
  bone.reserved28C = 0;
  bone.outOfLimits = 0;
  bone.weight = 1.0f;
  bone.setupTime = now;
  bone.radius = radius;
  VectorClear(bone.physVelocity);
  bone.fallSpeed = 0;
  bone.yawOffset = 0;
  bone.gradientSpeed = 0;
  VectorClear(bone.effectorGoal);
  bone.hasEffectorGoal = 0;
  // No parent is known yet; the settle pass searches for one when it finds -1 and stores the
  // result here.
  bone.parentListIndex = -1;
  bone.animMatrixFrame = -1;
  if (minAngles && maxAngles) {
    VectorCopy(minAngles, bone.minAngles);
    VectorCopy(maxAngles, bone.maxAngles);
  } else {
    // Without limits the range collapses onto the current angles.
    VectorCopy(bone.currentAngles, bone.minAngles);
    VectorCopy(bone.currentAngles, bone.maxAngles);
  }
  if (bone.ragStartTime) return index;  // already in a ragdoll: its pose goes on from here

  T2_RagFreshBone(bone, ragFlags, now);
  // Passes only joints that are neither root nor pelvis: lower_lumbar (0x10003) masks to 1 and
  // gets a random start, while model_root masks to 5 and pelvis to 9, and both keep zero angles.
  if ((ragFlags & (RAGF_JOINT | RAGF_MODEL_ROOT | RAGF_PELVIS)) == RAGF_JOINT) {
    // Somewhere between the limits, most often near their middle.
    for (int k = 0; k < 3; k++) {
      // The product of three draws crowds around zero, so t crowds around 0.5. Draws of 0.5 each
      // give t = 0.5625, which between -15 and 15 is an angle of -1.875.
      const float t = 0.5f + 0.5f * T2_RagRandom(-1, 1) * T2_RagRandom(-1, 1) * T2_RagRandom(-1, 1);
      bone.currentAngles[k] = bone.maxAngles[k] + t * (bone.minAngles[k] - bone.maxAngles[k]);
    }
  }
  // The previous angles start equal to the current ones, so no change is on record before the
  // first solve.
  VectorCopy(bone.currentAngles, bone.lastAngles);
  return index;
}

// Rebuilds the solver tables in two walks. The first notes the list index of every ragdoll or IK
// bone under its bone number, the second hands out solver positions by rising bone number. Entries
// for bones 7, 2 and 5 thus get positions 2, 0 and 1. The indices hold until the next setup; a
// false result means that nothing was gathered and the passes must not run.
bool T2_RagDollSetup(CTholk2Info& model, int time, bool setOrigin, const vec3_t origin, bool checkRendered) {
  t2RagTables_t& r = t2Rag;
  // The old gathering is dropped before the empty-list test, so even a failed setup leaves no
  // bones from an earlier model.
  r.rag.clear();
  r.list = &model.boneList;
  r.numRags = 0;
  std::vector<boneInfo_t>& list = model.boneList;
  if (list.empty()) return false;
  for (size_t i = 0; i < list.size(); i++) {
    boneInfo_t& bone = list[i];
    // The tables are indexed by bone number: a larger skeleton's further bones stay out.
    if (bone.boneNumber < 0 || bone.boneNumber >= MAX_RAG_BONES) continue;
    if (!(bone.flags & (BFLAG_RAGDOLL | BFLAG_IK))) continue;
    bone.ragFlags &= ~RAGF_NOT_RENDERED;
    if (checkRendered && !T2_WasBoneRendered(model, bone.boneNumber)) bone.ragFlags |= RAGF_NOT_RENDERED;
    else bone.ragFlags |= RAGF_RENDERED;
    // The gaps are filled with -1, which SolverIndexOf reports as not gathered.
    if (static_cast<int>(r.rag.size()) <= bone.boneNumber) r.rag.resize(bone.boneNumber + 1, -1);
    r.rag[bone.boneNumber] = static_cast<int>(i);
    // A non-zero time also tells T2_Set_Bone_Angles_Rag that the bone already has a ragdoll pose
    // to keep.
    bone.ragStartTime = time;
    r.ragBlistIndex[bone.boneNumber] = static_cast<int>(i);
    if (setOrigin) VectorCopy(origin, bone.startOrigin);
  }
  int n = 0;
  for (size_t b = 0; b < r.rag.size() && n < MAX_RAG_BONES; b++) {
    if (r.rag[b] < 0) continue;
    boneInfo_t& bone = list[r.rag[b]];
    // The entry learns its solver position, so lookups work both from position to entry and back.
    bone.ragIndex = n;
    r.ragBoneData[n] = r.rag[b];
    r.ragEffectors[n].radius = bone.radius;
    r.ragEffectors[n].weight = bone.weight;
    // The pointers kept here are what T2_RagApplyAngles later wraps around the joint rotation.
    T2_GetBoneBasepose(model, bone.boneNumber, r.ragBasepose[n], r.ragBaseposeInv[n]);
    n++;
  }
  r.numRags = n;
  return n > 0;
}

void T2_SetRagDoll(CTholk2Info_v& instance, CRagDollParams* params) {
  if (!params) return;
  // Cleared first, so each early return reports that no ragdoll began.
  params->begun = false;
  if (!CvarOn("cleavorn", 1)) return;
  const int time = T2API_GetTime(0);
  CTholk2Info* found = FirstUsedModel(instance, time);
  if (!found) return;
  CTholk2Info& model = *found;
  std::vector<boneInfo_t>& list = model.boneList;
  const int root = T2_Find_Bone(&model, list, "model_root");
  const bool rootIsRag = root >= 0 && list[root].boneNumber >= 0 && (list[root].flags & BFLAG_RAGDOLL);

  switch (params->phase) {
    case RAGPHASE_ANIM_BEGIN:
      model.flags |= T2FLAG_RAG_ANIM_BEGUN;
      return;
    case RAGPHASE_ANIM_END: {
      const int old = model.flags;
      model.flags |= T2FLAG_RAG_ANIM_BEGUN | T2FLAG_RAG_ANIM_ENDED;
      // Zero starts the ragdoll at the end of the animation. A value of 2 starts it only if an
      // impact was recorded, and other values keep waiting for the impact phase.
      const int wait = T2_TruncToInt(T2_CvarValue("cleavorn_waitforshot", 0));
      if (wait && !(wait == 2 && (old & (T2FLAG_RAG_IMPACT0 | T2FLAG_RAG_IMPACT1)))) return;
      break;
    }
    case RAGPHASE_IMPACT:
      // The impact is recorded even when the start is put off, so a later animation end can see
      // it.
      model.flags |= params->impactKind ? T2FLAG_RAG_IMPACT1 : T2FLAG_RAG_IMPACT0;
      // With either cvar on, an impact during the animation waits until its end has been reported.
      if ((CvarOn("cleavorn_dontstopanim", 0) || CvarOn("cleavorn_waitforshot", 0)) &&
          !(model.flags & T2FLAG_RAG_ANIM_ENDED))
        return;
      break;
    case RAGPHASE_START:
      break;
    case RAGPHASE_GET_PELVIS_OFFSET:
      VectorClear(params->pelvisAnglesOffset);
      VectorClear(params->pelvisPositionOffset);
      // The offsets live in the entry of model_root; without a ragdoll there the caller reads
      // zeros.
      if (rootIsRag) {
        VectorCopy(list[root].pelvisAnglesOffset, params->pelvisAnglesOffset);
        VectorCopy(list[root].pelvisPositionOffset, params->pelvisPositionOffset);
      }
      return;
    case RAGPHASE_SET_PELVIS_OFFSET:
      if (rootIsRag) {
        VectorCopy(params->pelvisAnglesOffset, list[root].pelvisAnglesOffset);
        VectorCopy(params->pelvisPositionOffset, list[root].pelvisPositionOffset);
      }
      return;
    default:
      return;
  }

  // A running ragdoll is not started twice; begun stays false in that case.
  if (model.flags & T2FLAG_RAG_ACTIVE) return;
  model.flags |= T2FLAG_RAG_ACTIVE | T2FLAG_RAG_ANIM_BEGUN | T2FLAG_RAG_ANIM_ENDED;
  params->begun = true;

  // This pose must come before the bone records below, which read their start matrices from it.
  PoseAt(instance, time, params->angles, params->position, params->scale);
  for (const RagBoneSpec& b : kRagBones) T2_Set_Bone_Rag(list, b.name, model, params->scale, params->position);
  for (const char* name : kDeathAnimBones)
    T2_Set_Bone_Anim_No_BS(model, model.skeletonHeader, list, name, params->startFrame, params->endFrame, 0, 1.0f,
                           time, -1, 0);
  // Evaluated again so the skeleton reflects the animation frames just set, before the ragdoll
  // flags change how the bones are driven.
  PoseAt(instance, time, params->angles, params->position, params->scale);
  for (const RagBoneSpec& b : kRagBones) {
    T2_Set_Bone_Angles_Rag(model, list, b.name, b.ragFlags, b.radius, b.limited ? b.minAngles : nullptr,
                           b.limited ? b.maxAngles : nullptr, b.blendTime);
  }
  model.skeletonStamp = 0;
  // Sets the start origin of every gathered bone as well. The model is already marked active here,
  // so a later request does not retry.
  if (!T2_RagDollSetup(model, time, true, params->position, false)) return;

  const int modelNumber = static_cast<int>(&model - instance.Array().data());
  // Fills the world matrices and current origins that the first settle pass reads.
  T2_RagDollCurrentPosition(instance, modelNumber, time, params->angles, params->position, params->scale);
  CRagDollInitialUpdateParams settle;
  VectorCopy(params->angles, settle.angles);
  VectorCopy(params->position, settle.position);
  VectorCopy(params->scale, settle.scale);
  // Zero velocity keeps the settle pass from stamping the bones as moving.
  VectorClear(settle.velocity);
  settle.entityNumber = params->entityNumber;
  settle.settleFrame = params->endFrame;
  settle.passThrough = params->passThrough;
  PoseAt(instance, time, params->angles, params->position, params->scale);
  vec3_t position;
  VectorCopy(params->position, position);

  // The first settling pulls every effector back to where the animation had it, with a step
  // that shrinks from 1.0 to 0.525 and without the pelvis offset.
  for (int k = 0; k < 20; k++) {
    // The directions this pass computes are replaced below; what remains of it are its side
    // effects, such as velocities, blocked counts and collision callbacks.
    T2_RagDollSettlePositionNumeroTrois(instance, &settle, time);
    T2_RagDollCurrentPosition(instance, modelNumber, time, settle.angles, position, settle.scale);
    // With the offset dropped, the solve leaves the root where it is and only turns joints.
    t2Rag.haveDesiredPelvisOffset = false;
    for (int i = 0; i < t2Rag.numRags; i++) {
      boneInfo_t& bone = t2Rag.Bone(i);
      if (!(bone.ragFlags & RAGF_EFFECTOR)) continue;
      SRagEffector& e = t2Rag.ragEffectors[i];
      // The target is the position recorded from the first pose, so the limbs are drawn back there
      // from their random start angles.
      VectorCopy(bone.startPos, e.desiredOrigin);
      VectorSubtract(bone.startPos, e.currentOrigin, e.desiredDirection);
      VectorCopy(e.currentOrigin, bone.lastEffectorPos);
    }
    // At k = 10 the step factor is 0.75. Limits are not enforced here, so a joint may pass them on
    // its way to the recorded pose.
    T2_RagDollSolve(instance, modelNumber, 1.0f - static_cast<float>(k) / 40.0f, false);
  }
}
