// The gamma and intensity tables, the overbright shift, and the fog density table and factor.
#include <algorithm>
#include <cmath>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

byte s_gammatable[256];
byte s_intensitytable[256];

void R_SetColorMappings() {
  // A level can be spawned before the renderer's first start: its variables do not exist yet.
  if (!r_gamma) return;
  // Overbright light needs the hardware gamma ramp, which only a full-screen display owns.
  tr.overbrightShift = r_overBrightBits->integer;
  if (!glConfig.deviceSupportsGamma || !glConfig.isFullscreen) tr.overbrightShift = 0;
  if (tr.overbrightShift > 1) tr.overbrightShift = 1;
  if (tr.overbrightShift < 0) tr.overbrightShift = 0;
  tr.identityLight = 1.0f / (1 << tr.overbrightShift);
  tr.identityLightByte = static_cast<int>(tr.identityLight * 255);

  // Written so that a value that is not a number is held as well.
  if (!(r_intensity->value >= 1)) ri.Cvar_Set("r_intensity", "1.0");
  if (!(r_gamma->value >= 0.5f)) {
    ri.Cvar_Set("r_gamma", "0.5");
  } else if (r_gamma->value > 3.0f) {
    ri.Cvar_Set("r_gamma", "3.0");
  }
  const float g = r_gamma->value;
  // Past 255 every scale gives the same table; an infinite one would give no products.
  const float scale = std::min(r_intensity->value, 256.0f);
  for (int i = 0; i < 256; i++) {
    int value = i;
    if (g != 1) value = static_cast<int>(255 * std::pow(i / 255.0f, 1.0f / g) + 0.5f);
    value <<= tr.overbrightShift;
    s_gammatable[i] = static_cast<byte>(value < 0 ? 0 : value > 255 ? 255 : value);
    const int intensity = static_cast<int>(i * scale);
    s_intensitytable[i] = static_cast<byte>(intensity > 255 ? 255 : intensity);
  }
  if (glConfig.deviceSupportsGamma) glimp.SetGamma(s_gammatable, s_gammatable, s_gammatable);
}

void R_GammaCorrect(byte* buffer, int bufSize) {
  for (int i = 0; i < bufSize; i++) buffer[i] = s_gammatable[buffer[i]];
}

void R_InitFogTable() {
  for (int i = 0; i < FOG_TABLE_SIZE; i++) tr.fogTable[i] = std::pow(i / 255.0f, 0.5f);
}

float R_FogFactor(float s, float t) {
  s -= 1.0f / 512;
  if (s < 0) return 0;
  if (t < 1.0f / 32) return 0;
  if (t < 31.0f / 32) s *= (t - 1.0f / 32) / (30.0f / 32);
  s *= 8;
  if (s > 1.0f) s = 1.0f;
  return tr.fogTable[static_cast<int>(s * (FOG_TABLE_SIZE - 1))];
}
