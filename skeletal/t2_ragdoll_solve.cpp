// The ragdoll solver's three steps: where every ragdoll bone is now, where each effector
// should go (world traces and a small physics step), and the joint-angle step that moves the
// effectors towards their goals.
#include <algorithm>
#include <cmath>

#include "skeletal/t2_ragdoll.h"

// Moves a gathered ragdoll by one pass. The position step evaluates the skeleton and stores each
// bone's world matrix and origin. The settle step traces the world around each effector, runs a
// small velocity simulation and leaves a desired direction. The solve step sums how each joint's
// rotation would carry its effectors along those directions, nudges the angles and writes the bone
// overrides. The steps communicate through t2Rag and the working values here, so they must run in
// that order on the model that was set up last.
vec3_t t2RagGoalSpot = {0, 0, 0};

namespace {

// The settle pass's working values; kept between calls like the tables.
vec3_t testMins, testMaxs;
// Scale for boxes and heights; a zero scale from the caller is taken as 1 on each axis.
vec3_t entScale;
// Tells whether parentOrigin holds a value for the effector in hand.
bool hasDaddy;
vec3_t parentOrigin;
// Tells whether basePos holds a value for the effector in hand.
bool hasBasePos;
vec3_t basePos;
bool startSolid;
// Pelvis place and heading in the settle frame; the pair below holds the same for the current
// pose.
vec3_t animPelvisPos, animPelvisAngles;
vec3_t pelvisPos, pelvisAngles;
trace_t tr;       // the anchor test
trace_t solidTr;  // the wall test of a blocked effector

void Translation(const mdxaBone_t& m, vec3_t out) {
  for (int k = 0; k < 3; k++) out[k] = m.matrix[k][3];
}
void XAxis(const mdxaBone_t& m, vec3_t out) {
  for (int k = 0; k < 3; k++) out[k] = m.matrix[k][0];
}

bool IsZero(const vec3_t v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// The world placement of a bone in the pose of an animation frame.
void AnimBaseMatrix(CTholk2Info& model, int bone, int frame, const vec3_t scale, mdxaBone_t& world) {
  mdxaBone_t trueBase, baseBone;
  T2_RagGetAnimMatrix(model, bone, trueBase, frame);
  T2_RagGetBoneBasePoseMatrixLow(model, bone, trueBase, baseBone, scale);
  Multiply_3x4Matrix(&world, &worldMatrix, &baseBone);
}

void PelvisReference(CTholk2Info& model, CRagDollUpdateParams* params) {
  const int index = T2_Find_Bone(&model, model.boneList, "pelvis");
  if (index < 0) return;
  const int pelvis = model.boneList[index].boneNumber;
  mdxaBone_t world;
  vec3_t animDir, dir;
  AnimBaseMatrix(model, pelvis, params->settleFrame, params->scale, world);
  Translation(world, animPelvisPos);
  XAxis(world, animDir);
  mdxaBone_t bolt, boltWorld;
  T2_GetBoltMatrixLow(model, T2API_AddBolt(&model, "pelvis"), params->scale, bolt);
  Multiply_3x4Matrix(&boltWorld, &worldMatrix, &bolt);
  Translation(boltWorld, pelvisPos);
  XAxis(boltWorld, dir);
  // With the height removed only the heading is left, so a tilted pelvis does not tilt the
  // anchors.
  animDir[2] = dir[2] = 0;
  vectoangles(animDir, animPelvisAngles);
  vectoangles(dir, pelvisAngles);
}

// The list index of the nearest skeleton ancestor that is a ragdoll bone, or -1; bone 0 never
// counts.
int FindRagdollParent(CTholk2Info& model, int bone) {
  const mdxaHeader_t* skeleton = model.skeletonHeader;
  if (!skeleton || bone <= 0 || bone >= skeleton->boneCount) return -1;
  int at = MDXA_Bone(skeleton, bone)->parent;
  // The step count bounds the walk, so a looping parent chain cannot hang it.
  for (int steps = 0; at > 0 && at < skeleton->boneCount && steps < skeleton->boneCount; steps++) {
    const int index = T2_Find_Bone(&model, model.boneList, MDXA_Bone(skeleton, at)->name);
    if (index >= 0 && (model.boneList[index].flags & BFLAG_RAGDOLL)) return index;
    at = MDXA_Bone(skeleton, at)->parent;
  }
  return -1;
}

// The effector position of a ragdoll parent, when it was gathered by this setup.
bool ParentEffectorOrigin(const boneInfo_t& parent, vec3_t out) {
  const int i = parent.ragIndex;
  // The solver position may date from an earlier setup, so it is accepted only if that slot leads
  // back to this very entry.
  if (i < 0 || i >= t2Rag.numRags || &t2Rag.Bone(i) != &parent) return false;
  VectorCopy(t2Rag.ragEffectors[i].currentOrigin, out);
  return true;
}

// Turns the base-pose anchor about the animation's pelvis into the current pelvis frame.
void TurnBasePos(boneInfo_t& bone) {
  float yaw = animPelvisAngles[YAW] - pelvisAngles[YAW];
  // Wraps the angle through 16-bit units, 65536 to a full turn: -90 becomes 49153, then about 270,
  // and the next line brings it back to about -90.
  yaw = static_cast<float>((T2_TruncToInt(yaw * 182.0444f) & 65535) * 0.0054931640625);
  if (yaw > 180) yaw -= 360;
  // The stored yaw follows only jumps of more than 16 degrees, which keeps the anchors from
  // trembling. From a stored 10, a new 20 is ignored and a new 30 is taken.
  if (std::fabs(yaw - bone.yawOffset) > 16) bone.yawOffset = yaw;
  vec3_t d, angles, forward;
  VectorSubtract(basePos, animPelvisPos, d);
  // Only the direction is turned: the distance from the pelvis is kept and applied again from the
  // current pelvis position.
  const float length = VectorLength(d);
  vectoangles(d, angles);
  angles[YAW] -= bone.yawOffset;
  AngleVectors(angles, forward, nullptr, nullptr);
  if (VectorLength(forward) > 0.0001f) VectorNormalize(forward);
  VectorMA(pelvisPos, length, forward, basePos);
}

// Chooses a goal for one effector and turns it into a desired direction. A clear line to the
// parent, or else to the body, leads to the physics step; a blocked one leads to a goal swept out
// from the body. result is set to 1 when blocked and otherwise left alone.
void SettleEffector(CTholk2Info& model, int i, CRagDollUpdateParams* params, int& result) {
  SRagEffector& e = t2Rag.ragEffectors[i];
  const int boneNumber = t2Rag.Bone(i).boneNumber;
  for (int k = 0; k < 3; k++) {
    // The trace box is symmetric: a radius of 3.6 at scale 1 reaches 3.6 to each side.
    testMaxs[k] = e.radius * entScale[k];
    testMins[k] = -testMaxs[k];
  }

  hasDaddy = false;
  if (boneNumber != 0) {
    boneInfo_t& self = t2Rag.Bone(i);
    const int cached = self.parentListIndex;
    // The remembered parent is checked again, since its entry may no longer be a ragdoll bone; a
    // failed check repeats the search.
    const bool valid = cached >= 0 && cached < static_cast<int>(model.boneList.size()) &&
                       (model.boneList[cached].flags & BFLAG_RAGDOLL);
    const int parent = valid ? cached : FindRagdollParent(model, boneNumber);
    self.parentListIndex = parent;
    if (parent >= 0) hasDaddy = ParentEffectorOrigin(model.boneList[parent], parentOrigin);
  }

  // Zero turns the base-pose anchor off, values up to 1 use it as the animation has it, and larger
  // ones also turn it with the pelvis.
  const float ragToBase = T2_CvarValue("cleavorn_ragtobase", 2);
  hasBasePos = false;
  if (ragToBase != 0) {
    mdxaBone_t worldBase;
    AnimBaseMatrix(model, boneNumber, params->settleFrame, params->scale, worldBase);  // may grow the list
    Translation(worldBase, basePos);
    if (ragToBase > 1) TurnBasePos(t2Rag.Bone(i));
    hasBasePos = true;
  }
  // Taken only now, because the call above may have moved the entries and left an earlier
  // reference dangling.
  boneInfo_t& bone = t2Rag.Bone(i);

  T2_RagTrace(tr, e.currentOrigin, testMins, testMaxs, hasDaddy ? parentOrigin : params->position,
              params->entityNumber);
  if (!tr.allsolid && !tr.startsolid && tr.fraction == 1.0f) {
    startSolid = false;
    const float* anchor = hasBasePos ? basePos : hasDaddy ? parentOrigin : params->position;
    vec3_t v;
    // Towards the base pose, or away from the body.
    if (hasBasePos) VectorSubtract(anchor, e.currentOrigin, v);
    else VectorSubtract(e.currentOrigin, anchor, v);
    const float length = VectorLength(v);
    // Effectors within 2 units of the anchor get no pull, which avoids jitter around it.
    if (length > 2) {
      if (length > 0.0001f) {
        v[0] /= length;
        v[1] /= length;
      }
      // The pull is horizontal, its strength being the level share of the direction: an offset of
      // (3, 0, 4) has length 5 and adds 4.8 to x. Height is left to the fall in the physics step.
      bone.physVelocity[0] += 8 * v[0];
      bone.physVelocity[1] += 8 * v[1];
    }
    if (bone.ragFlags & RAGF_LIGHT) {
      vec3_t w;
      // Light bones react to half the body's velocity, capped at 64: (200, 0, 0) counts as (64, 0,
      // 0). A level motion is subtracted from their own velocity, one with a vertical part
      // replaces it by its opposite.
      VectorScale(params->velocity, 0.5f, w);
      const float wl = VectorLength(w);
      if (wl > 64) VectorScale(w, 64 / wl, w);
      if (w[2] == 0) VectorSubtract(bone.physVelocity, w, bone.physVelocity);
      else VectorNegate(w, bone.physVelocity);
    }
    const float vz = params->velocity[2];
    const int ignore = params->entityNumber;
    // If the physics move starts inside something, the body position serves as the goal.
    if (!T2_ApplyRealBonePhysics(bone, e, &vz, &ignore)) VectorCopy(params->position, t2RagGoalSpot);
  } else {
    startSolid = true;
    vec3_t aim;
    if (hasBasePos) {
      aim[0] = basePos[0];
      aim[1] = basePos[1];
    } else {
      vec3_t u;
      VectorSubtract(e.currentOrigin, params->position, u);
      const float ul = VectorLength(u);
      if (ul > 0.0001f) {
        u[0] /= ul;
        u[1] /= ul;
      }
      // Without an anchor the goal lies out from the body on the effector's side, up to 40 units
      // away.
      aim[0] = params->position[0] + 40 * u[0];
      aim[1] = params->position[1] + 40 * u[1];
    }
    // The height is 23 below the body position plus the box's half height: at 100 with a radius of
    // 3.6 this gives 80.6.
    aim[2] = params->position[2] - 23 - testMins[2];
    T2_RagTrace(tr, params->position, testMins, testMaxs, aim, params->entityNumber);
    // The sweep starts at the body, so the goal is the last place the box could reach from there.
    VectorCopy(tr.endpos, t2RagGoalSpot);
    result = 1;
  }

  if (startSolid) {
    // Counts blocked passes in a row. It strengthens the pull below and loosens limits in the
    // solve; one clear pass resets it.
    bone.solidCount++;
    T2_RagTrace(solidTr, params->position, testMins, testMaxs, e.currentOrigin, params->entityNumber);
    const float* n = solidTr.plane.normal;
    // Only nearly upright surfaces count as walls; floors, ceilings and slopes have a larger
    // vertical normal and are not reported.
    if (solidTr.fraction != 1.0f && (n[0] != 0 || n[1] != 0) && n[2] > -0.1f && n[2] < 0.1f) {
      // The module hears of the trace that met the wall.
      SRagDollEffectorCollision contact{};
      VectorCopy(e.currentOrigin, contact.effectorPosition);
      contact.trace = &solidTr;
      contact.reserved = false;
      params->EffectorCollision(contact);
    }
  } else {
    bone.solidCount = 0;
  }

  const float dirCap = T2_CvarValue("cleavorn_dircap", 64);
  for (int k = 0; k < 3; k++) {
    float dir = t2RagGoalSpot[k] - e.currentOrigin[k];
    if (dirCap != 0) {
      float c = dirCap;
      if (bone.solidCount > 5) {
        // After more than five blocked passes the pull grows with the count and its cap becomes
        // eight times as wide. At 10 passes the direction is doubled and may reach 512 per axis
        // under the default cap; the factor stops at 16.
        dir *= std::min(0.2f * static_cast<float>(bone.solidCount), 16.0f);
        c = 8 * c;
      }
      // The absolute value keeps the lower bound below the upper one if the cvar is negative.
      dir = std::clamp(dir, -std::fabs(c), std::fabs(c));
    }
    // Kick and jitter come after the cap and may exceed it. The jitter stays within about 0.56 per
    // axis.
    dir += 60 * bone.kickVelocity[k] + T2_RagRandom(-0.75f, 0.75f) * T2_RagRandom(-0.75f, 0.75f);
    e.desiredDirection[k] = dir;
  }
  VectorCopy(e.currentOrigin, bone.lastEffectorPos);
}

// The solved matrix becomes the bone override that the skeleton evaluation draws.
void CommitOverride(CTholk2Info& model, const boneInfo_t& bone) {
  boneInfo_t& entry = model.boneList[t2Rag.ragBlistIndex[bone.boneNumber]];
  entry.overrideMatrix = bone.ragOverrideMatrix;
  // Both matrices must agree after a solve, and the stamp is then cleared for the whole model.
  entry.renderMatrix = entry.overrideMatrix;
  model.skeletonStamp = 0;
}

}  // namespace

void T2_RagDollCurrentPosition(CTholk2Info_v& instance, int modelNumber, int time, const vec3_t angles,
                               const vec3_t position, const vec3_t scale) {
  // The world matrix is set before the skeleton is evaluated and the bones are read, so the
  // origins stored below belong to this placement.
  T2_GenerateWorldMatrix(angles, position);
  T2_ConstructTholkSkeleton(instance, time, false, scale);
  if (modelNumber < 0 || modelNumber >= instance.size()) return;
  CTholk2Info& model = instance[modelNumber];
  for (int i = 0; i < t2Rag.numRags; i++) {
    T2_GetBoneMatrixLow(model, t2Rag.Bone(i).boneNumber, scale, t2Rag.ragBones[i], t2Rag.ragBasepose[i],
                        t2Rag.ragBaseposeInv[i]);
    Translation(t2Rag.ragBones[i], t2Rag.ragEffectors[i].currentOrigin);
  }
}

// One step of motion for an effector, using the trace box left by SettleEffector. It writes the
// reachable point to t2RagGoalSpot and returns 1, or returns 0 with the goal unwritten when the
// move begins in solid.
int T2_ApplyRealBonePhysics(boneInfo_t& bone, SRagEffector& effector, const float* verticalVelocity,
                            const int* ignoreEntity) {
  const float* p = effector.currentOrigin;
  const int ignore = ignoreEntity ? *ignoreEntity : ENTITYNUM_NONE;
  // A sweep of one unit down tells ground from air: hitting any entity counts as standing.
  vec3_t below = {p[0], p[1], p[2] - 1};
  trace_t probe;
  T2_RagTrace(probe, p, testMins, testMaxs, below, ignore);
  bool onGround = true;
  if (probe.entityNum == ENTITYNUM_NONE) {
    // Fall speed grows only while the body itself has no vertical motion. From rest the first step
    // gives -3 and moves 0.3 down; damping leaves -2.73, and the next step, with fall speed 6,
    // gives -8.73.
    if (!verticalVelocity || *verticalVelocity == 0) bone.fallSpeed += 3;
    bone.fallSpeed = std::min(bone.fallSpeed, 256.0f);
    bone.physVelocity[2] -= bone.fallSpeed;
    onGround = false;
  } else {
    bone.fallSpeed = 0;
  }
  if (IsZero(bone.physVelocity)) {
    VectorCopy(p, t2RagGoalSpot);
    return 1;
  }
  vec3_t target;
  VectorMA(p, 0.1f, bone.physVelocity, target);
  // Damped after the target is computed, so this step still uses the full velocity.
  VectorScale(bone.physVelocity, 0.91f, bone.physVelocity);
  // On the ground a remainder below 1 is cut off; damping alone would only approach zero.
  if (onGround && VectorLength(bone.physVelocity) < 1) {
    VectorClear(bone.physVelocity);
    bone.fallSpeed = 0;
    VectorCopy(p, t2RagGoalSpot);
    return 1;
  }
  trace_t move;
  T2_RagTrace(move, p, testMins, testMaxs, target, ignore);
  if (move.allsolid || move.startsolid) return 0;
  VectorCopy(move.endpos, t2RagGoalSpot);
  // An obstacle ends the sideways motion, while the vertical part carries on into the next step.
  if (move.fraction < 1) bone.physVelocity[0] = bone.physVelocity[1] = 0;
  return 1;
}

int T2_RagDollSettlePositionNumeroTrois(CTholk2Info_v& instance, CRagDollUpdateParams* params, int time) {
  if (!params || instance.size() < 1) return 0;
  CTholk2Info& model = instance[0];
  const bool moving = !IsZero(params->velocity);
  if (IsZero(params->scale)) VectorSet(entScale, 1, 1, 1);
  else VectorCopy(params->scale, entScale);
  // The pelvis frames are needed only when base-pose anchors are turned, which is the same
  // condition as in SettleEffector.
  if (T2_CvarValue("cleavorn_ragtobase", 2) > 1) PelvisReference(model, params);

  int result = 0;
  for (int i = 0; i < t2Rag.numRags; i++) {
    // Fetched anew for each round, because settling the previous effector may have grown the list.
    boneInfo_t& bone = t2Rag.Bone(i);
    SRagEffector& e = t2Rag.ragEffectors[i];
    if (moving) bone.moveStamp = Com_TimeAfter(time, 30);
    if (bone.ragFlags & RAGF_PELVIS) {
      VectorCopy(params->position, t2RagGoalSpot);
      // The pelvis rests at a fixed depth under the body position: at height 100, radius 3 and
      // scale 1 the goal is 81. Its offset is not solved as an effector but moves the model root.
      t2RagGoalSpot[2] = params->position[2] - 24 + bone.radius * entScale[2] + 2;
      VectorSubtract(t2RagGoalSpot, e.currentOrigin, t2Rag.desiredPelvisOffset);
      t2Rag.haveDesiredPelvisOffset = true;
      VectorCopy(e.currentOrigin, bone.lastEffectorPos);
      continue;
    }
    if (!(bone.ragFlags & RAGF_EFFECTOR)) continue;
    if (bone.hasEffectorGoal) {
      bone.solidCount = 0;
      VectorCopy(bone.effectorGoal, t2RagGoalSpot);
      // A pinned goal has neither cap nor jitter, so the pull is the full distance plus the kick.
      for (int k = 0; k < 3; k++)
        e.desiredDirection[k] = t2RagGoalSpot[k] - e.currentOrigin[k] + 60 * bone.kickVelocity[k];
      VectorCopy(e.currentOrigin, bone.lastEffectorPos);
      continue;
    }
    SettleEffector(model, i, params, result);
  }
  return result;
}

// Sums, over the bone's effector descendants, how far a half-degree turn about each axis moves
// them along their desired directions; returns how many there were and their blocked count.
int T2_RagGradient(CTholk2Info& model, int i, const mdxaBone_t& P, const mdxaBone_t& N, vec3_t g, int* blocked) {
  const boneInfo_t& bone = t2Rag.Bone(i);
  // Each J maps a world matrix to where it would be with one angle raised by half a degree. With
  // the angle unchanged, P, turn and N would cancel to the identity, so what remains is the effect
  // of the turn.
  mdxaBone_t J[3];
  for (int k = 0; k < 3; k++) {
    vec3_t probe;
    VectorCopy(bone.currentAngles, probe);
    probe[k] += 0.5f;
    mdxaBone_t turn, t;
    Create_Matrix(probe, &turn);
    Multiply_3x4Matrix(&t, &P, &turn);
    Multiply_3x4Matrix(&J[k], &t, &N);
  }
  VectorClear(g);
  int n = 0;
  const int count = T2_GetBoneDependents(model, bone.boneNumber, t2Rag.tempDependents, MAX_RAG_BONES);
  for (int d = 0; d < count; d++) {
    const int j = t2Rag.SolverIndexOf(t2Rag.tempDependents[d]);  // checked against the gathered bones
    // Descendants outside the gathering are skipped; the dependents list comes from the skeleton
    // and may name them.
    if (j < 0) continue;
    const boneInfo_t& desc = t2Rag.Bone(j);
    if (!(desc.ragFlags & RAGF_EFFECTOR)) continue;
    const SRagEffector& de = t2Rag.ragEffectors[j];
    n++;
    if (blocked) *blocked += desc.solidCount;
    for (int k = 0; k < 3; k++) {
      mdxaBone_t m;
      Multiply_3x4Matrix(&m, &J[k], &t2Rag.ragBones[j]);
      vec3_t moved, delta;
      Translation(m, moved);
      VectorSubtract(moved, de.currentOrigin, delta);
      // A turn that carries the effector towards its goal counts positive. A shift of 0.1 along a
      // desired direction of 10, with weight 1, adds 1.
      g[k] += DotProduct(delta, de.desiredDirection) * de.weight;
    }
  }
  return n;
}

// The bone's frame without its own joint rotation (P) and the inverse of its world matrix (N).
void T2_RagJointFrames(int i, mdxaBone_t& P, mdxaBone_t& N) {
  mdxaBone_t rotation, inverse;
  Inverse_Matrix(&t2Rag.ragBones[i], &N);
  Create_Matrix(t2Rag.Bone(i).currentAngles, &rotation);
  Inverse_Matrix(&rotation, &inverse);
  // Multiplying by the inverse rotation on the right takes the joint's own turn out of the world
  // matrix. That needs currentAngles to be the angles ragBones was evaluated with.
  Multiply_3x4Matrix(&P, &t2Rag.ragBones[i], &inverse);
}

void T2_RagApplyAngles(CTholk2Info& model, int i) {
  boneInfo_t& bone = t2Rag.Bone(i);
  mdxaBone_t rotation, t;
  Create_Matrix(bone.currentAngles, &rotation);
  // The rotation is applied in the base-pose frame: into it by the inverse, turned, and back out.
  // Zero angles therefore give an identity override.
  Multiply_3x4Matrix(&t, &rotation, t2Rag.ragBaseposeInv[i]);
  Multiply_3x4Matrix(&bone.ragOverrideMatrix, t2Rag.ragBasepose[i], &t);
  CommitOverride(model, bone);
}

// Turns each joint once. The world matrices are not refreshed between bones, so all joints of a
// pass work from the same evaluated pose, and the result shows in the next position step.
void T2_RagDollSolve(CTholk2Info_v& instance, int modelNumber, float decay, bool limitAngles) {
  if (modelNumber < 0 || modelNumber >= instance.size()) return;
  CTholk2Info& model = instance[modelNumber];
  for (int i = 0; i < t2Rag.numRags; i++) {
    boneInfo_t& bone = t2Rag.Bone(i);
    if (!(bone.ragFlags & RAGF_JOINT)) continue;
    mdxaBone_t P, N;
    T2_RagJointFrames(i, P, N);
    if (bone.ragFlags & RAGF_MODEL_ROOT) {
      if (t2Rag.haveDesiredPelvisOffset) {
        vec3_t v;
        TransformPoint(t2Rag.desiredPelvisOffset, v, &N);
        for (int k = 0; k < 3; k++) {
          // Together these two lines add 0.15 of v: from 0 with v = 10, t is 2 and the new offset
          // 1.5.
          const float t = bone.rootOffset[k] + 0.2f * v[k];
          bone.rootOffset[k] = t + 0.25f * (bone.rootOffset[k] - t);
        }
      }
      // The root is only shifted; the rotation part of its override stays as it was.
      for (int k = 0; k < 3; k++) bone.ragOverrideMatrix.matrix[k][3] = bone.rootOffset[k];
      CommitOverride(model, bone);
      continue;
    }
    vec3_t g;
    int blocked = 0;
    const int n = T2_RagGradient(model, i, P, N, g, &blocked);
    blocked += bone.solidCount;
    // More effectors mean a smaller step, as their sums grow: 1 gives 2, 4 give 1, 16 give 0.5. A
    // joint without effectors does not turn.
    const float magnitude = n ? std::sqrt(4.0f / static_cast<float>(n)) : 0;
    // Limbs that are blocked for longer take larger steps. A set gradientSpeed overrides the
    // choice.
    float base = blocked <= 10 ? 0.4f : blocked <= 32 ? 0.5f : 0.6f;
    if (bone.gradientSpeed != 0) base = bone.gradientSpeed;
    const float step = magnitude * decay * base;
    const float s = t2Rag.ragState == 0 ? 0.85f : 0.75f;
    const float w = (bone.ragFlags & RAGF_STRICT_LIMITS) ? 1.0f : 1.5f;
    // Ordinary joints lose their clamp when badly blocked or when they ended the last pass
    // outside, so they can work themselves free. Strict ones keep it whenever limits are enabled.
    const bool clamp = limitAngles && ((blocked < 16 && !bone.outOfLimits) || (bone.ragFlags & RAGF_STRICT_LIMITS));
    VectorCopy(bone.currentAngles, bone.lastAngles);
    bool outside = false;
    for (int k = 0; k < 3; k++) {
      float a = bone.currentAngles[k] + step * g[k];
      // Most of the old angle is kept, 85 percent while moving and 75 otherwise. From 10 with a
      // change of 20, the moving state arrives at 13.
      a = a + s * (bone.lastAngles[k] - a);
      a = T2_RagWrapAngle(a);
      if (clamp) {
        // Joints that are not strict get half as much room again: a maximum of 100 allows 150.
        if (a > w * bone.maxAngles[k]) a = w * bone.maxAngles[k];
        if (a < w * bone.minAngles[k]) a = w * bone.minAngles[k];
      }
      bone.currentAngles[k] = a;
      // Judged against the same widened limits, and read by the clamp decision of the next pass.
      if (a < w * bone.minAngles[k] || a > w * bone.maxAngles[k]) outside = true;
    }
    bone.outOfLimits = outside;
    T2_RagApplyAngles(model, i);
  }
}
