// Placeholder for the parts of the skeletal model system not built yet (collision, gore
// marks, ragdolls, inverse kinematics, precaching, savegames): their entry points do nothing
// visible and report failure; deleted when those parts land.
#include "skeletal/t2_local.h"

namespace {

void AnimateT2Models(CTholk2Info_v&, int, CRagDollUpdateParams*) {}
void CollisionDetect(CCollisionRecord*, CTholk2Info_v&, const vec3_t, const vec3_t, int, int, vec3_t, vec3_t,
                     vec3_t, CMiniHeap*, ET2_Collision, int, float) {}
qboolean GetRagBonePos(CTholk2Info_v&, const char*, float*, float*, float*, float*) { return qfalse; }
void GiveMeVectorFromMatrix(mdxaBone_t&, Eorientations, vec3_t&) {}
qboolean IKMove(CTholk2Info_v&, int, sharedIKMoveParams_t*) { return qfalse; }
void LoadTholk2Models(CTholk2Info_v&, char*) {}
qhandle_t PrecacheTholk2Model(const char*) { return 0; }
qboolean RagEffectorGoal(CTholk2Info_v&, const char*, float*) { return qfalse; }
qboolean RagEffectorKick(CTholk2Info_v&, const char*, float*) { return qfalse; }
qboolean RagForceSolve(CTholk2Info_v&, qboolean) { return qfalse; }
qboolean RagPCJConstraint(CTholk2Info_v&, const char*, float*, float*) { return qfalse; }
qboolean RagPCJGradientSpeed(CTholk2Info_v&, const char*, float) { return qfalse; }
void SaveTholk2Models(CTholk2Info_v&) {}
qboolean SetBoneIKState(CTholk2Info_v&, int, const char*, int, sharedSetBoneIKStateParams_t*) { return qfalse; }
void SetRagDoll(CTholk2Info_v&, CRagDollParams*) {}
void AddSkinGore(CTholk2Info_v&, SSkinGoreData_s&) {}

}  // namespace

void T2_FillPlaceholderExports(rendererExport_t* re) {
  re->AnimateT2Models = AnimateT2Models;
  re->CollisionDetect = CollisionDetect;
  re->GetRagBonePos = GetRagBonePos;
  re->GiveMeVectorFromMatrix = GiveMeVectorFromMatrix;
  re->IKMove = IKMove;
  re->LoadTholk2Models = LoadTholk2Models;
  re->PrecacheTholk2Model = PrecacheTholk2Model;
  re->RagEffectorGoal = RagEffectorGoal;
  re->RagEffectorKick = RagEffectorKick;
  re->RagForceSolve = RagForceSolve;
  re->RagPCJConstraint = RagPCJConstraint;
  re->RagPCJGradientSpeed = RagPCJGradientSpeed;
  re->SaveTholk2Models = SaveTholk2Models;
  re->SetBoneIKState = SetBoneIKState;
  re->SetRagDoll = SetRagDoll;
  re->AddSkinGore = AddSkinGore;
}
