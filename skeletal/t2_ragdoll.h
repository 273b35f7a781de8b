// The ragdoll and inverse kinematics inside the skeletal system: the per-bone ragdoll flags,
// the solver's process-wide tables, and the setup, pass and drive operations they share.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "shared/t2_ragdoll.h"
#include "skeletal/t2_bone_cache.h"

// ragFlags of a bone entry.
#define RAGF_JOINT 0x1
#define RAGF_ANGLES_POST 0x2
#define RAGF_MODEL_ROOT 0x4
#define RAGF_PELVIS 0x8
#define RAGF_EFFECTOR 0x100
#define RAGF_NOT_RENDERED 0x1000
#define RAGF_RENDERED 0x2000
#define RAGF_LIGHT 0x4000
#define RAGF_IK 0x8000
#define RAGF_STRICT_LIMITS 0x10000

// The solver tables hold this many bones, and only skeleton bones numbered below it.
#define MAX_RAG_BONES 256

struct SRagEffector {
  vec3_t currentOrigin;
  vec3_t desiredDirection;
  vec3_t desiredOrigin;
  float radius;
  float weight;
};

// One set for the whole process: the ragdoll and IK work on one model at a time, and every
// setup rebuilds the tables for the model it is given. Bones are held by their index in that
// model's bone list, which the anchor queries may grow (moving its entries).
struct t2RagTables_t {
  std::vector<boneInfo_t>* list = nullptr;  // the bone list of the model set up last
  int numRags = 0;
  std::vector<int> rag;  // bone-list index by skeleton bone number; -1 where none was gathered
  int ragBoneData[MAX_RAG_BONES] = {};  // bone-list index by solver position
  SRagEffector ragEffectors[MAX_RAG_BONES] = {};
  mdxaBone_t ragBones[MAX_RAG_BONES] = {};  // world matrices
  const mdxaBone_t* ragBasepose[MAX_RAG_BONES] = {};
  const mdxaBone_t* ragBaseposeInv[MAX_RAG_BONES] = {};
  int ragBlistIndex[MAX_RAG_BONES] = {};  // bone-list index by skeleton bone number
  int tempDependents[MAX_RAG_BONES] = {};
  int ragState = 0;  // 0 moving, 1 settling, 2 settled
  bool haveDesiredPelvisOffset = false;
  vec3_t desiredPelvisOffset = {0, 0, 0};

  boneInfo_t& Bone(int solverIndex) { return (*list)[ragBoneData[solverIndex]]; }
  // The solver position of a skeleton bone, -1 when it was not gathered.
  int SolverIndexOf(int boneNumber) const {
    if (boneNumber < 0 || boneNumber >= static_cast<int>(rag.size()) || rag[boneNumber] < 0) return -1;
    return (*list)[rag[boneNumber]].ragIndex;
  }
};
extern t2RagTables_t t2Rag;

// The world trace of the renderer's import table; until the renderer hands it over, every
// effector trace finds nothing.
extern t2WorldTrace_t t2WorldTrace;
void T2_RagTrace(trace_t& result, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end,
                 int ignoreEntity);

// Uniform in [lo, hi); the start angles and the effectors' jitter draw from it.
float T2_RagRandom(float lo, float hi);
void T2_SeedRagRandom(uint32_t seed);  // tests repeat their start poses with it

// The true identity, which a fresh ragdoll bone's override starts from (identityMatrix turns).
extern const mdxaBone_t t2RagIdentity;

// ---- Setup (bone entries and the tables) --------------------------------------------------------
void T2_SetRagDoll(CTholk2Info_v& instance, CRagDollParams* params);
bool T2_RagDollSetup(CTholk2Info& model, int time, bool setOrigin, const vec3_t origin, bool checkRendered);
int T2_Set_Bone_Rag(std::vector<boneInfo_t>& boneList, const char* name, CTholk2Info& model, const vec3_t scale,
                    const vec3_t origin);
int T2_Set_Bone_Angles_Rag(CTholk2Info& model, std::vector<boneInfo_t>& boneList, const char* name, int ragFlags,
                           float radius, const vec3_t minAngles, const vec3_t maxAngles, int blendTime);
// Finds the named bone's entry or adds it; -1 when the skeleton has no such bone.
int T2_Find_Or_Add_Bone(CTholk2Info& model, std::vector<boneInfo_t>& boneList, const char* name);
// A bone's first set-up: the true identity as its override, no offsets, kicks or angles, and
// its move timer started now.
void T2_RagFreshBone(boneInfo_t& bone, int ragFlags, int now);
// The joint step both solvers end with: the angles into the override matrices of the entry.
void T2_RagApplyAngles(CTholk2Info& model, int solverIndex);

// ---- The passes ---------------------------------------------------------------------------------
void T2_RagDollCurrentPosition(CTholk2Info_v& instance, int modelNumber, int time, const vec3_t angles,
                               const vec3_t position, const vec3_t scale);
int T2_RagDollSettlePositionNumeroTrois(CTholk2Info_v& instance, CRagDollUpdateParams* params, int time);
int T2_ApplyRealBonePhysics(boneInfo_t& bone, SRagEffector& effector, const float* verticalVelocity,
                            const int* ignoreEntity);
void T2_RagDollSolve(CTholk2Info_v& instance, int modelNumber, float decay, bool limitAngles);
// Shared by both joint steps: the bone's frame without its own joint rotation (P) and the
// inverse of its world matrix (N); the gradient over its effector descendants, returning how
// many there were and adding their blocked counts to blocked when given.
void T2_RagJointFrames(int solverIndex, mdxaBone_t& P, mdxaBone_t& N);
int T2_RagGradient(CTholk2Info& model, int solverIndex, const mdxaBone_t& P, const mdxaBone_t& N, vec3_t g,
                   int* blocked);
// Into [-180, 180].
inline float T2_RagWrapAngle(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return a;
}
// The settle pass's goal for the effector in hand (the physics step writes it too).
extern vec3_t t2RagGoalSpot;

// ---- The per-frame drive and inverse kinematics ------------------------------------------------
void T2_Animate_Bone_List(CTholk2Info_v& instance, int time, int modelNumber, CRagDollUpdateParams* params);
bool T2_InIKMode(const CTholk2Info& model);
void T2_AnimateIK(CTholk2Info_v& instance, CRagDollUpdateParams* params);
bool T2_SetBoneIKState(CTholk2Info_v& instance, int time, const char* boneName, int ikState,
                       sharedSetBoneIKStateParams_t* params);
bool T2_IKMove(CTholk2Info_v& instance, int time, sharedIKMoveParams_t* params);
int T2_Set_Bone_Angles_IK(CTholk2Info& model, std::vector<boneInfo_t>& boneList, const char* name, float radius);
void T2_IKSolve(CTholk2Info_v& instance);

// ---- Entry points ---------------------------------------------------------------------------------
void T2API_AnimateT2Models(CTholk2Info_v& instance, int time, CRagDollUpdateParams* params);
void T2API_SetRagDoll(CTholk2Info_v& instance, CRagDollParams* params);
qboolean T2API_RagPCJConstraint(CTholk2Info_v& instance, const char* boneName, float* min, float* max);
qboolean T2API_RagPCJGradientSpeed(CTholk2Info_v& instance, const char* boneName, float speed);
qboolean T2API_RagEffectorGoal(CTholk2Info_v& instance, const char* boneName, float* position);
qboolean T2API_RagEffectorKick(CTholk2Info_v& instance, const char* boneName, float* velocity);
qboolean T2API_RagForceSolve(CTholk2Info_v& instance, qboolean force);
qboolean T2API_GetRagBonePos(CTholk2Info_v& instance, const char* boneName, float* pos, float* entAngles,
                             float* entPos, float* entScale);
qboolean T2API_SetBoneIKState(CTholk2Info_v& instance, int time, const char* boneName, int ikState,
                              sharedSetBoneIKStateParams_t* params);
qboolean T2API_IKMove(CTholk2Info_v& instance, int time, sharedIKMoveParams_t* params);
