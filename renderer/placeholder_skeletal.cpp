// Placeholder for the skeletal model system's side of the renderer, which is not built yet:
// no registry exists and every skeletal entry point does nothing. The skeletal model system
// deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

void RestoreTholk2InfoArray() {}
void SaveTholk2InfoArray() {}

void R_FillSkeletalSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, TheTholk2InfoArray);
  R_PLACEHOLDER_SLOT(re, AddBolt);
  R_PLACEHOLDER_SLOT(re, AddBoltSurfNum);
  R_PLACEHOLDER_SLOT(re, AddSurface);
  R_PLACEHOLDER_SLOT(re, AnimateT2Models);
  R_PLACEHOLDER_SLOT(re, AttachEnt);
  R_PLACEHOLDER_SLOT(re, AttachT2Model);
  R_PLACEHOLDER_SLOT(re, CollisionDetect);
  R_PLACEHOLDER_SLOT(re, CleanTholk2Models);
  R_PLACEHOLDER_SLOT(re, CopyTholk2Instance);
  R_PLACEHOLDER_SLOT(re, DetachEnt);
  R_PLACEHOLDER_SLOT(re, DetachT2Model);
  R_PLACEHOLDER_SLOT(re, GetAnimFileName);
  R_PLACEHOLDER_SLOT(re, GetAnimFileNameIndex);
  R_PLACEHOLDER_SLOT(re, GetAnimFileInternalNameIndex);
  R_PLACEHOLDER_SLOT(re, GetAnimIndex);
  R_PLACEHOLDER_SLOT(re, GetAnimRange);
  R_PLACEHOLDER_SLOT(re, GetAnimRangeIndex);
  R_PLACEHOLDER_SLOT(re, GetBoneAnim);
  R_PLACEHOLDER_SLOT(re, GetBoneAnimIndex);
  R_PLACEHOLDER_SLOT(re, GetBoneIndex);
  R_PLACEHOLDER_SLOT(re, GetBoltMatrix);
  R_PLACEHOLDER_SLOT(re, GetTholk2ModelFlags);
  R_PLACEHOLDER_SLOT(re, GetGLAName);
  R_PLACEHOLDER_SLOT(re, GetParentSurface);
  R_PLACEHOLDER_SLOT(re, GetRagBonePos);
  R_PLACEHOLDER_SLOT(re, GetSurfaceIndex);
  R_PLACEHOLDER_SLOT(re, GetSurfaceName);
  R_PLACEHOLDER_SLOT(re, GetSurfaceRenderStatus);
  R_PLACEHOLDER_SLOT(re, GetTime);
  R_PLACEHOLDER_SLOT(re, GiveMeVectorFromMatrix);
  R_PLACEHOLDER_SLOT(re, HaveWeTholk2Models);
  R_PLACEHOLDER_SLOT(re, IKMove);
  R_PLACEHOLDER_SLOT(re, InitTholk2Model);
  R_PLACEHOLDER_SLOT(re, IsPaused);
  R_PLACEHOLDER_SLOT(re, ListBones);
  R_PLACEHOLDER_SLOT(re, ListSurfaces);
  R_PLACEHOLDER_SLOT(re, LoadTholk2Models);
  R_PLACEHOLDER_SLOT(re, LoadSaveCodeDestructTholk2Info);
  R_PLACEHOLDER_SLOT(re, PauseBoneAnim);
  R_PLACEHOLDER_SLOT(re, PauseBoneAnimIndex);
  R_PLACEHOLDER_SLOT(re, PrecacheTholk2Model);
  R_PLACEHOLDER_SLOT(re, RagEffectorGoal);
  R_PLACEHOLDER_SLOT(re, RagEffectorKick);
  R_PLACEHOLDER_SLOT(re, RagForceSolve);
  R_PLACEHOLDER_SLOT(re, RagPCJConstraint);
  R_PLACEHOLDER_SLOT(re, RagPCJGradientSpeed);
  R_PLACEHOLDER_SLOT(re, RemoveBolt);
  R_PLACEHOLDER_SLOT(re, RemoveBone);
  R_PLACEHOLDER_SLOT(re, RemoveTholk2Model);
  R_PLACEHOLDER_SLOT(re, RemoveSurface);
  R_PLACEHOLDER_SLOT(re, SaveTholk2Models);
  R_PLACEHOLDER_SLOT(re, SetAnimIndex);
  R_PLACEHOLDER_SLOT(re, SetBoneAnim);
  R_PLACEHOLDER_SLOT(re, SetBoneAnimIndex);
  R_PLACEHOLDER_SLOT(re, SetBoneAngles);
  R_PLACEHOLDER_SLOT(re, SetBoneAnglesIndex);
  R_PLACEHOLDER_SLOT(re, SetBoneAnglesMatrix);
  R_PLACEHOLDER_SLOT(re, SetBoneAnglesMatrixIndex);
  R_PLACEHOLDER_SLOT(re, SetBoneIKState);
  R_PLACEHOLDER_SLOT(re, SetTholk2ModelFlags);
  R_PLACEHOLDER_SLOT(re, SetTholk2ModelIndexes);
  R_PLACEHOLDER_SLOT(re, SetLodBias);
  R_PLACEHOLDER_SLOT(re, SetNewOrigin);
  R_PLACEHOLDER_SLOT(re, SetRagDoll);
  R_PLACEHOLDER_SLOT(re, SetRootSurface);
  R_PLACEHOLDER_SLOT(re, SetShader);
  R_PLACEHOLDER_SLOT(re, SetSkin);
  R_PLACEHOLDER_SLOT(re, SetSurfaceOnOff);
  R_PLACEHOLDER_SLOT(re, SetTime);
  R_PLACEHOLDER_SLOT(re, StopBoneAnim);
  R_PLACEHOLDER_SLOT(re, StopBoneAnimIndex);
  R_PLACEHOLDER_SLOT(re, StopBoneAngles);
  R_PLACEHOLDER_SLOT(re, StopBoneAnglesIndex);
  R_PLACEHOLDER_SLOT(re, AddSkinGore);
  R_PLACEHOLDER_SLOT(re, ClearSkinGore);
}
