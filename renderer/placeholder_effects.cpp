// Placeholder for the particle clouds and weather commands, which are not built yet: nothing
// is drawn, no command changes the weather, no cloud exists and the wind stays calm (the
// weather zones and wind regions are real, tr_weather.cpp and tr_wind.cpp). The effects work
// deletes this file.
#include "renderer/tr_placeholder_slot.h"
#include "renderer/tr_weather.h"

void R_InitWorldEffects() {
  COutside_Reset();
  WE_ResetWind();
}
void R_ShutdownWorldEffects() { R_InitWorldEffects(); }
void R_WorldEffect_f() {}
void RB_RenderWorldEffects() {}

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

// No particle cloud exists until the clouds are built.
bool R_IsRaining() { return false; }
