// Placeholder for weather, wind, world effects, shadows, dynamic lights, surface sprites and
// screen distortion, which are not built yet: nothing is drawn and every query says calm and
// indoors. The effects work deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

void R_InitWorldEffects() {}
void R_ShutdownWorldEffects() {}
void R_WorldEffect_f() {}
void RB_RenderWorldEffects() {}
void RB_ShadowFinish() {}
void RB_CaptureScreenImage() {}
void RB_DistortionFill() {}

static void R_GetWindVectorPlaceholder(vec3_t windVector, vec3_t) { VectorClear(windVector); }

void R_FillEffectSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, WorldEffectCommand);
  re->InitWorldEffects = R_InitWorldEffects;
  re->GetWindVector = R_GetWindVectorPlaceholder;
  R_PLACEHOLDER_SLOT(re, GetWindGusting);
  R_PLACEHOLDER_SLOT(re, IsOutside);
  R_PLACEHOLDER_SLOT(re, IsOutsideCausingPain);
  R_PLACEHOLDER_SLOT(re, GetChanceOfSaberFizz);
  R_PLACEHOLDER_SLOT(re, IsShaking);
  R_PLACEHOLDER_SLOT(re, AddWeatherZone);
  R_PLACEHOLDER_SLOT(re, SetTempGlobalFogColor);
}

// The shadow volumes, dynamic-light projections and surface sprites the stage iterator calls.
void RB_ShadowTessEnd() {}
void RB_ProjectionShadowDeform() {}
void ProjectDlightTexture() {}
void ProjectDlightTexture2() {}
void RB_DrawSurfaceSprites(shaderStage_t*, shaderCommands_t*) {}
