// The game module's forwarders into the renderer's export table: the table of import slot,
// import field, export slot name and number, and the one template every forwarder is made
// of. Leans on shared/g_public.h and the client's copy of the renderer table (re).
#pragma once

#include <utility>

#include "client/client.h"
#include "shared/g_public.h"

// Import slots 45-117 and 121-130 in import order: X(import slot, import field, export
// field, export slot). The forwarder of a field is named SV_ and the field.
#define SV_FORWARDERS(X) \
  X(45, T2API_PrecacheTholk2Model, PrecacheTholk2Model, 112) \
  X(46, T2API_InitTholk2Model, InitTholk2Model, 104) \
  X(47, T2API_SetSkin, SetSkin, 138) \
  X(48, T2API_SetBoneAnim, SetBoneAnim, 124) \
  X(49, T2API_SetBoneAngles, SetBoneAngles, 126) \
  X(50, T2API_SetBoneAnglesIndex, SetBoneAnglesIndex, 127) \
  X(51, T2API_SetBoneAnglesMatrix, SetBoneAnglesMatrix, 128) \
  X(52, T2API_CopyTholk2Instance, CopyTholk2Instance, 80) \
  X(53, T2API_SetBoneAnimIndex, SetBoneAnimIndex, 125) \
  X(54, T2API_SetLodBias, SetLodBias, 133) \
  X(55, T2API_SetShader, SetShader, 137) \
  X(56, T2API_RemoveTholk2Model, RemoveTholk2Model, 120) \
  X(57, T2API_SetSurfaceOnOff, SetSurfaceOnOff, 139) \
  X(58, T2API_SetRootSurface, SetRootSurface, 136) \
  X(59, T2API_RemoveSurface, RemoveSurface, 121) \
  X(60, T2API_AddSurface, AddSurface, 74) \
  X(61, T2API_GetBoneAnim, GetBoneAnim, 89) \
  X(62, T2API_GetBoneAnimIndex, GetBoneAnimIndex, 90) \
  X(63, T2API_GetAnimRange, GetAnimRange, 87) \
  X(64, T2API_GetAnimRangeIndex, GetAnimRangeIndex, 88) \
  X(65, T2API_PauseBoneAnim, PauseBoneAnim, 110) \
  X(66, T2API_PauseBoneAnimIndex, PauseBoneAnimIndex, 111) \
  X(67, T2API_IsPaused, IsPaused, 105) \
  X(68, T2API_StopBoneAnim, StopBoneAnim, 141) \
  X(69, T2API_StopBoneAngles, StopBoneAngles, 143) \
  X(70, T2API_RemoveBone, RemoveBone, 119) \
  X(71, T2API_RemoveBolt, RemoveBolt, 118) \
  X(72, T2API_AddBolt, AddBolt, 72) \
  X(73, T2API_AddBoltSurfNum, AddBoltSurfNum, 73) \
  X(74, T2API_AttachT2Model, AttachT2Model, 77) \
  X(75, T2API_DetachT2Model, DetachT2Model, 82) \
  X(76, T2API_AttachEnt, AttachEnt, 76) \
  X(77, T2API_DetachEnt, DetachEnt, 81) \
  X(78, T2API_GetBoltMatrix, GetBoltMatrix, 92) \
  X(79, T2API_ListSurfaces, ListSurfaces, 107) \
  X(80, T2API_ListBones, ListBones, 106) \
  X(81, T2API_HaveWeTholk2Models, HaveWeTholk2Models, 102) \
  X(82, T2API_SetTholk2ModelFlags, SetTholk2ModelFlags, 131) \
  X(83, T2API_GetTholk2ModelFlags, GetTholk2ModelFlags, 93) \
  X(84, T2API_GetAnimFileName, GetAnimFileName, 83) \
  X(85, T2API_CollisionDetect, CollisionDetect, 78) \
  X(86, T2API_GiveMeVectorFromMatrix, GiveMeVectorFromMatrix, 101) \
  X(87, T2API_CleanTholk2Models, CleanTholk2Models, 79) \
  X(88, TheTholk2InfoArray, TheTholk2InfoArray, 71) \
  X(89, T2API_GetParentSurface, GetParentSurface, 95) \
  X(90, T2API_GetSurfaceIndex, GetSurfaceIndex, 97) \
  X(91, T2API_GetSurfaceName, GetSurfaceName, 98) \
  X(92, T2API_GetGLAName, GetGLAName, 94) \
  X(93, T2API_SetNewOrigin, SetNewOrigin, 134) \
  X(94, T2API_GetBoneIndex, GetBoneIndex, 91) \
  X(95, T2API_StopBoneAnglesIndex, StopBoneAnglesIndex, 144) \
  X(96, T2API_StopBoneAnimIndex, StopBoneAnimIndex, 142) \
  X(97, T2API_SetBoneAnglesMatrixIndex, SetBoneAnglesMatrixIndex, 129) \
  X(98, T2API_SetAnimIndex, SetAnimIndex, 123) \
  X(99, T2API_GetAnimIndex, GetAnimIndex, 86) \
  X(100, T2API_SaveTholk2Models, SaveTholk2Models, 122) \
  X(101, T2API_LoadTholk2Models, LoadTholk2Models, 108) \
  X(102, T2API_LoadSaveCodeDestructTholk2Info, LoadSaveCodeDestructTholk2Info, 109) \
  X(103, T2API_GetAnimFileNameIndex, GetAnimFileNameIndex, 84) \
  X(104, T2API_GetAnimFileInternalNameIndex, GetAnimFileInternalNameIndex, 85) \
  X(105, T2API_GetSurfaceRenderStatus, GetSurfaceRenderStatus, 99) \
  X(106, T2API_SetRagDoll, SetRagDoll, 135) \
  X(107, T2API_AnimateT2Models, AnimateT2Models, 75) \
  X(108, T2API_RagPCJConstraint, RagPCJConstraint, 116) \
  X(109, T2API_RagPCJGradientSpeed, RagPCJGradientSpeed, 117) \
  X(110, T2API_RagEffectorGoal, RagEffectorGoal, 113) \
  X(111, T2API_GetRagBonePos, GetRagBonePos, 96) \
  X(112, T2API_RagEffectorKick, RagEffectorKick, 114) \
  X(113, T2API_RagForceSolve, RagForceSolve, 115) \
  X(114, T2API_SetBoneIKState, SetBoneIKState, 130) \
  X(115, T2API_IKMove, IKMove, 103) \
  X(116, T2API_AddSkinGore, AddSkinGore, 145) \
  X(117, T2API_ClearSkinGore, ClearSkinGore, 146) \
  X(121, RE_RegisterSkin, RegisterSkin, 3) \
  X(122, RE_GetAnimationCFG, GetAnimationCFG, 4) \
  X(123, WE_GetWindVector, GetWindVector, 62) \
  X(124, WE_GetWindGusting, GetWindGusting, 63) \
  X(125, WE_IsOutside, IsOutside, 64) \
  X(126, WE_IsOutsideCausingPain, IsOutsideCausingPain, 65) \
  X(127, WE_GetChanceOfSaberFizz, GetChanceOfSaberFizz, 66) \
  X(128, WE_IsShaking, IsShaking, 67) \
  X(129, WE_AddWeatherZone, AddWeatherZone, 68) \
  X(130, WE_SetTempGlobalFogColor, SetTempGlobalFogColor, 69)

// The forwarder of one export slot: it takes exactly the operation's parameters, reads the
// slot from re at every call (the renderer may change under a loaded module) and returns the
// operation's result; a slot the renderer left null answers the result type's zero value.
template <auto Slot>
struct SV_Forwarder;
template <typename R, typename... A, R (*rendererExport_t::*Slot)(A...)>
struct SV_Forwarder<Slot> {
  static R Call(A... args) {
    R (*const operation)(A...) = re.*Slot;
    if (!operation) return R();
    return operation(std::forward<A>(args)...);
  }
};

#define SV_DECLARE_FORWARDER(importSlot, field, exportField, exportSlot) \
  inline constexpr auto& SV_##field = SV_Forwarder<&rendererExport_t::exportField>::Call;
SV_FORWARDERS(SV_DECLARE_FORWARDER)
#undef SV_DECLARE_FORWARDER

// Fills import slots 45-117 and 121-130 with the forwarders.
void SV_FillForwarders(gameimport_t* import);
