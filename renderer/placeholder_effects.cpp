// Placeholder for the particle clouds and weather commands, shadows, dynamic lights, surface
// sprites and screen distortion, which are not built yet: nothing is drawn, no command changes
// the weather and the wind stays calm (the weather zones and wind regions are real,
// tr_weather.cpp and tr_wind.cpp). The effects work deletes this file.
#include "renderer/tr_placeholder_slot.h"
#include "renderer/tr_weather.h"

void R_InitWorldEffects() {
  COutside_Reset();
  WE_ResetWind();
}
void R_ShutdownWorldEffects() { R_InitWorldEffects(); }
void R_WorldEffect_f() {}
void RB_RenderWorldEffects() {}
void RB_ShadowFinish() {}
void RB_CaptureScreenImage() {}
void RB_DistortionFill() {}

void R_FillEffectSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, WorldEffectCommand);
  re->InitWorldEffects = R_InitWorldEffects;
  re->GetWindVector = R_GetWindVector;
  re->GetWindGusting = R_GetWindGusting;
  re->IsOutside = R_IsOutside;
  re->IsOutsideCausingPain = R_IsOutsideCausingPain;
  R_PLACEHOLDER_SLOT(re, GetChanceOfSaberFizz);
  re->IsShaking = R_IsShaking;
  re->AddWeatherZone = R_AddWeatherZone;
  re->SetTempGlobalFogColor = R_SetTempGlobalFogColor;
}

// The shadow volumes, dynamic-light projections and surface sprites the stage iterator calls.
void RB_ShadowTessEnd() {}
void RB_ProjectionShadowDeform() {}
void ProjectDlightTexture() {}
void ProjectDlightTexture2() {}
void RB_DrawSurfaceSprites(shaderStage_t*, shaderCommands_t*) {}
