// Placeholder for the model registry, media levels, skins and entity surfaces, which are not
// built yet: every model is the empty default and sprites draw nothing. The models work
// deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

int giRegisterMedia_CurrentLevel;
int RE_RegisterMedia_GetLevel() { return giRegisterMedia_CurrentLevel; }

void R_InitSkins() {}
void R_ModelInit() {}
void R_Modellist_f() {}
void R_SkinList_f() {}
void RE_RegisterModels_Info_f() {}
model_t* R_GetModelByHandle(qhandle_t) { return nullptr; }
void R_AddMD3Surfaces(trRefEntity_t*) {}
void RB_SurfaceEntity(void*) {}
// Every model is drawn at its finest level until the projection is measured.
float ProjectRadius(float, const vec3_t) { return 0; }

static void R_ModelBoundsPlaceholder(qhandle_t, vec3_t mins, vec3_t maxs) {
  VectorClear(mins);
  VectorClear(maxs);
}

static void RE_GetModelBoundsPlaceholder(refEntity_t*, vec3_t mins, vec3_t maxs) {
  VectorClear(mins);
  VectorClear(maxs);
}

static int R_LerpTagPlaceholder(orientation_t* tag, qhandle_t, int, int, float, const char*) {
  std::memset(tag, 0, sizeof(float) * 12);  // origin and axes: nothing to lerp
  return qfalse;
}

void R_FillModelSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, RegisterModel);
  R_PLACEHOLDER_SLOT(re, RegisterSkin);
  R_PLACEHOLDER_SLOT(re, GetAnimationCFG);
  R_PLACEHOLDER_SLOT(re, RegisterMedia_LevelLoadBegin);
  R_PLACEHOLDER_SLOT(re, RegisterMedia_LevelLoadEnd);
  re->RegisterMedia_GetLevel = RE_RegisterMedia_GetLevel;
  R_PLACEHOLDER_SLOT(re, RegisterModels_LevelLoadEnd);
  re->LerpTag = R_LerpTagPlaceholder;
  re->ModelBounds = R_ModelBoundsPlaceholder;
  re->GetModelBounds = RE_GetModelBoundsPlaceholder;
}
