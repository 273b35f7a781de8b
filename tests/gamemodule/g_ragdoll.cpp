// The test module's ragdoll and IK bodies: a fall under gravity onto whatever the engine's
// trace finds, the ragdoll started and driven with a callback object of the module's own, and
// an arm posed by goal; bones are read back through bolt matrices.
#include "g_ragdoll.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/cg_public.h"
#include "shared/t2_ragdoll.h"
#include "shared/tr_public.h"

namespace {

// Holds one test body in file-wide state and moves it frame by frame, either as a falling ragdoll
// or as a standing figure whose arm reaches for a goal. GRagdollStart must succeed first: it loads
// the model, adds the bolts, picks the mode and takes a first measurement. Each GRagdollFrame then
// moves the entity, copies its place into the callback object, animates, and measures the bones,
// in that order. Results gather in the state inside that object, which GRagdollState hands out. A
// null body turns the frame and draw functions into no-ops.
const char* const kBones[] = {"pelvis", "thoracic", "cranium", "ceyebrow", "rhand",
                              "lhand",  "rtalus",   "ltalus"};
constexpr int kBoneCount = sizeof(kBones) / sizeof(kBones[0]);
constexpr float kGravity = 800;

class BodyParams final : public CRagDollUpdateParams {
 public:
  void EffectorCollision(const SRagDollEffectorCollision& data) override {
    // A report without a trace, or whose trace ran its full length (fraction 1), is not counted.
    if (data.trace && data.trace->fraction < 1) state.collisions++;
  }
  void RagDollBegin() override {}
  void RagDollSettled() override {
    // Only the first settling is recorded, which is why the field starts at -1. GRagdollFrame
    // raises the frame count after animating, so a call made during the first animation records 0.
    if (state.settledFrame < 0) state.settledFrame = state.frames;
    state.settledCalls++;
  }
  void Collision() override {}
  GameTestRagdoll state{};
};

// Kept from GRagdollStart for later calls, so the caller's table must outlive the body.
const gameimport_t* imports;
gentity_t* body;
CTholk2Info_v instance;
BodyParams params;
int lastTime;
bool ik;
vec3_t goal;
int bolts[kBoneCount];
// World positions from the previous measurement, against which the next one works out lastMove.
float bonePositions[kBoneCount][3];
qhandle_t drawnModel;

// Needs a body and its bolts in place. The angles and scale match those FillParams gives the
// ragdoll, and the fourth matrix column is the bone's position.
void BoneAt(int i, float out[3]) {
  mdxaBone_t m;
  const vec3_t angles = {0, 0, 0};
  const vec3_t scale = {1, 1, 1};
  imports->T2API_GetBoltMatrix(instance, 0, bolts[i], &m, angles, body->currentOrigin, 0, nullptr, scale);
  for (int k = 0; k < 3; k++) out[k] = m.matrix[k][3];
}

// The lowest and highest bone now, and how far the bones moved since the last frame.
void MeasureBones() {
  GameTestRagdoll& s = params.state;
  // Starting far outside the range of real heights lets the first bone replace both bounds.
  s.lowest = 1e9f;
  s.highest = -1e9f;
  s.lastMove = 0;
  for (int i = 0; i < kBoneCount; i++) {
    float at[3];
    BoneAt(i, at);
    s.lowest = std::fmin(s.lowest, at[2]);
    s.highest = std::fmax(s.highest, at[2]);
    float d2 = 0;
    for (int k = 0; k < 3; k++) d2 += (at[k] - bonePositions[i][k]) * (at[k] - bonePositions[i][k]);
    s.lastMove = std::fmax(s.lastMove, std::sqrt(d2));
    // Stored only after the distance is taken. The first measurement after a start has no earlier
    // pose of this body to compare with, so lastMove means something from the next one on.
    for (int k = 0; k < 3; k++) bonePositions[i][k] = at[k];
  }
  if (ik) {
    float hand[3];
    // Index 4 is "rhand" in kBones; reordering that table would measure another bone.
    BoneAt(4, hand);
    float d2 = 0;
    for (int k = 0; k < 3; k++) d2 += (hand[k] - goal[k]) * (hand[k] - goal[k]);
    s.handToGoal = std::sqrt(d2);
  }
}

void Fall(float seconds) {
  GameTestRagdoll& s = params.state;
  // Velocity changes before the position does: from rest, a 0.05 second frame gives -40 units a
  // second and a drop of 2 units.
  s.velocity[2] -= kGravity * seconds;
  vec3_t end;
  for (int k = 0; k < 3; k++) end[k] = body->currentOrigin[k] + s.velocity[k] * seconds;
  trace_t tr;
  imports->trace(&tr, body->currentOrigin, body->mins, body->maxs, end, body->s.number, 1, 0, 0);
  for (int k = 0; k < 3; k++) body->currentOrigin[k] = tr.endpos[k];
  // Any hit stops the body outright, with no sliding or bounce; gravity builds up again from zero
  // next frame.
  if (tr.fraction < 1) s.velocity[0] = s.velocity[1] = s.velocity[2] = 0;
  imports->linkentity(body);
}

void FillParams() {
  for (int k = 0; k < 3; k++) {
    params.position[k] = body->currentOrigin[k];
    params.angles[k] = 0;
    params.scale[k] = 1;
    params.velocity[k] = params.state.velocity[k];
  }
  params.entityNumber = body->s.number;
  params.settleFrame = 1;
  for (int k = 0; k < 3; k++) params.state.origin[k] = body->currentOrigin[k];
}

void StartIK(int levelTime) {
  sharedSetBoneIKStateParams_t joint{};
  for (int k = 0; k < 3; k++) {
    joint.origin[k] = body->currentOrigin[k];
    joint.scale[k] = 1;
  }
  joint.radius = 1;
  joint.endFrame = 1;
  joint.jointOverrides = 0x8003;  // an IK joint that is no effector itself
  // Copied before its own override is set, so the hand shares the origin, scale, radius and end
  // frame of the two joints above it.
  sharedSetBoneIKStateParams_t hand = joint;
  hand.jointOverrides = 0x8100;  // the arm's effector
  imports->T2API_SetBoneIKState(instance, levelTime, "rhumerus", 1, &joint);
  imports->T2API_SetBoneIKState(instance, levelTime, "rradius", 1, &joint);
  imports->T2API_SetBoneIKState(instance, levelTime, "rhand", 1, &hand);
  // 15 units from the shoulder at (7, 0, 50): 12 along +y and 9 down.
  sharedIKMoveParams_t move{};
  // The body's origin is 24 above its feet, so 17 here is 41 above the floor, 9 below the
  // shoulder's 50.
  goal[0] = body->currentOrigin[0] + 7;
  goal[1] = body->currentOrigin[1] + 12;
  goal[2] = body->currentOrigin[2] + 17;
  for (int k = 0; k < 3; k++) {
    move.desiredOriginSpot[k] = goal[k];
    move.origin[k] = body->currentOrigin[k];
  }
  move.movementSpeed = 0.5f;
  imports->T2API_IKMove(instance, levelTime, &move);
}

}  // namespace

bool GRagdollStart(const gameimport_t* gi, gentity_t* ent, int levelTime) {
  imports = gi;
  // Cleared before any early return, so a refused start leaves no body from an earlier level to
  // animate or draw.
  body = nullptr;
  params.state = GameTestRagdoll{};
  params.state.settledFrame = -1;
  const int height = gi->Cvar_VariableIntegerValue("g_testRagdoll");
  ik = gi->Cvar_VariableIntegerValue("g_testIK") != 0;
  if (height <= 0 && !ik) return false;
  // An instance left from an earlier start is released before the model is loaded into it again.
  if (instance.IsValid() || instance.Handle()) gi->T2API_CleanTholk2Models(instance);
  if (gi->T2API_InitTholk2Model(instance, "models/test/ragdoll.glm", 0, 0, 0, 0, 0) != 0) return false;
  body = ent;
  body->inuse = 1;
  body->contents = 1;
  body->tholk2 = instance.Handle();
  const float mins[3] = {-15, -15, -24}, maxs[3] = {15, 15, 32};
  for (int k = 0; k < 3; k++) {
    body->mins[k] = mins[k];
    body->maxs[k] = maxs[k];
    body->currentOrigin[k] = 0;
  }
  char at[64] = "";
  gi->Cvar_VariableStringBuffer("g_testRagdollAt", at, sizeof(at));
  // The origin was zeroed above, so an empty string leaves both coordinates 0 and a single number
  // sets x alone.
  std::sscanf(at, "%f %f", &body->currentOrigin[0], &body->currentOrigin[1]);
  // The box reaches 24 below the origin, so a height of 100 puts the origin at 124 and the box's
  // underside at 100. With IK the height is ignored and the underside is at 0.
  body->currentOrigin[2] = 24.0f + static_cast<float>(ik ? 0 : height);
  gi->linkentity(body);
  for (int i = 0; i < kBoneCount; i++) bolts[i] = gi->T2API_AddBolt(&instance[0], kBones[i]);
  // The first frame's fall is timed from the moment of placing.
  lastTime = levelTime;
  params.state.active = 1;
  FillParams();
  if (ik) {
    StartIK(levelTime);
  } else {
    CRagDollParams start{};
    for (int k = 0; k < 3; k++) {
      start.position[k] = body->currentOrigin[k];
      start.scale[k] = 1;
    }
    start.entityNumber = body->s.number;
    start.endFrame = 2;
    start.phase = RAGPHASE_START;
    gi->T2API_SetRagDoll(instance, &start);
    params.state.begun = start.begun;
  }
  MeasureBones();
  params.state.startLowest = params.state.lowest;
  params.state.startHighest = params.state.highest;
  params.state.startHandToGoal = params.state.handToGoal;
  return true;
}

void GRagdollFrame(int levelTime) {
  if (!body) return;
  // Level times are in milliseconds: a step of 50 gives 0.05 seconds.
  const float seconds = static_cast<float>(levelTime - lastTime) / 1000.0f;
  lastTime = levelTime;
  if (!ik) Fall(seconds);
  // Must follow Fall, so that the animation gets this frame's origin and velocity.
  FillParams();
  imports->T2API_AnimateT2Models(instance, levelTime, &params);
  params.state.frames++;
  MeasureBones();
}

void GRagdollStop() {
  if (body && imports) imports->T2API_CleanTholk2Models(instance);
  body = nullptr;
  drawnModel = 0;
}

void CgRagdollAdd(cgTrap_t trap) {
  if (!body) return;
  // Registered on the first draw and kept until GRagdollStop; a failed registration leaves 0, so
  // the next draw tries again.
  if (!drawnModel) {
    const char* file = "models/test/ragdoll.glm";
    drawnModel = static_cast<qhandle_t>(trap(CG_R_REGISTERMODEL, reinterpret_cast<intptr_t>(file), 0, 0, 0, 0));
    if (!drawnModel) return;
  }
  refEntity_t ent = CgSkeletalEntity(drawnModel, &instance, body->currentOrigin);
  // The axes the ragdoll is solved with: angles 0.
  ent.axis[0][0] = ent.axis[1][1] = ent.axis[2][2] = 1;
  trap(CG_R_ADDREFENTITYTOSCENE, reinterpret_cast<intptr_t>(&ent), 0, 0, 0, 0);
}

const GameTestRagdoll* GRagdollState() { return &params.state; }
