// The weather command language ("rain", "windzone (mins) (maxs) (velocity)", ...) that the game
// and the "r_we" console command speak, the full reset of the world effects, and the weather
// slots of the export table.
#include <cstdlib>
#include <string>

#include "renderer/tr_clouds.h"

namespace {

// A new cloud in the next free slot, or null when all are taken. It counts only once it
// has its picture and particles.
CParticleCloud* NewCloud(int count, const char* texture, int corners, float massMin = 5, float massMax = 10) {
  // Callers must cope with null: once the table is full, a weather command simply adds nothing.
  if (mWorldEffects.numClouds >= MAX_PARTICLE_CLOUDS) return nullptr;
  CParticleCloud& cloud = mWorldEffects.clouds[mWorldEffects.numClouds];
  CParticleCloud_Initialize(cloud, count, texture, corners, massMin, massMax);
  mWorldEffects.numClouds++;
  return &cloud;
}

void SetSize(CParticleCloud& cloud, float width, float height) {
  cloud.particleWidth = width;
  cloud.particleHeight = height;
}

void SetTint(CParticleCloud& cloud, float r, float g, float b, float a) {
  cloud.tint[0] = r;
  cloud.tint[1] = g;
  cloud.tint[2] = b;
  cloud.tint[3] = a;
}

// The falling streaks every rain shares: nearest-filtered, added, stretched along their fall.
CParticleCloud* NewRain(int count, float width, float gravity, float fadeRate) {
  CParticleCloud* cloud = NewCloud(count, "gfx/world/rain.jpg", 3);
  if (!cloud) return nullptr;
  // The height is the same 80 for every rain; only the width varies.
  SetSize(*cloud, width, 80);
  cloud->gravity = gravity;
  cloud->fadeRate = fadeRate;
  cloud->nearestFilter = 1;
  cloud->additiveBlend = 1;
  cloud->alignToVelocity = true;
  cloud->isWet = true;
  return cloud;
}

// The drifting, spinning puffs of dust, sand and fog, in a flat box round the camera.
CParticleCloud* NewPuffs(int count, float size, float fadeRate, float massMin, float massMax) {
  CParticleCloud* cloud = NewCloud(count, "gfx/effects/alpha_smoke2b.tga", 4, massMin, massMax);
  if (!cloud) return nullptr;
  cloud->spinCountdown = 0;
  cloud->gravity = 0;
  cloud->fadeRate = fadeRate;
  SetSize(*cloud, size, size);
  // Only the vertical extent is replaced; x and y keep what CParticleCloud_Initialize set.
  cloud->spawnMins[2] = -150;
  cloud->spawnMaxs[2] = 150;
  return cloud;
}

// Differs from Rain only in having 500 particles instead of 1000.
void LightRain(const char**) {
  if (CParticleCloud* c = NewRain(500, 1.2f, 2000, 100)) SetTint(*c, 0.5f, 0.5f, 0.5f, 0.5f);
}

void Rain(const char**) {
  if (CParticleCloud* c = NewRain(1000, 1.2f, 2000, 100)) SetTint(*c, 0.5f, 0.5f, 0.5f, 0.5f);
}

void AcidRain(const char**) {
  CParticleCloud* c = NewRain(1000, 2.0f, 2000, 100);
  if (!c) return;
  SetTint(*c, 0.34f, 0.7f, 0.34f, 0.7f);
  // Set only once the cloud exists, so a full table does not leave pain without rain.
  // R_IsOutsideCausingPain tests for nonzero alone, so 0.1 acts the same as the 1.0 of
  // "outsidepain". Clearing the clouds does not undo it.
  mOutside.painAmount = 0.1f;
}

void HeavyRain(const char**) {
  // The higher gravity also raises this cloud's share in R_GetChanceOfSaberFizz, from 0.1 for
  // plain rain to 0.14.
  if (CParticleCloud* c = NewRain(1000, 1.2f, 2800, 15)) SetTint(*c, 0.5f, 0.5f, 0.5f, 0.5f);
}

// Gravity, size and spawn box are not set here, so snow uses the values from
// CParticleCloud_Initialize.
void Snow(const char**) {
  CParticleCloud* c = NewCloud(1000, "gfx/effects/snowflake1.bmp", 4);
  if (!c) return;
  c->spinCountdown = 0;
  c->additiveBlend = 1;
  c->isWet = true;
  SetTint(*c, 0.75f, 0.75f, 0.75f, 0.75f);
}

void SpaceDust(const char** text) {
  const int count = Y_atoiClamped(COM_ParseExt(text, qfalse));
  // The count comes straight from the command line: an array of it must be sane.
  if (count <= 0 || count > MAX_CLOUD_PARTICLES) {
    Com_Printf("^3WARNING: spacedust needs a particle count from 1 to %d, not %d\n", MAX_CLOUD_PARTICLES, count);
    return;
  }
  CParticleCloud* c = NewCloud(count, "gfx/effects/snowpuff1.tga", 4, 10, 30);
  if (!c) return;
  c->spinCountdown = 0;
  c->gravity = 0;
  SetSize(*c, 1.2f, 1.2f);
  c->additiveBlend = 1;
  // Counts as wet, but with gravity 0 it adds nothing to the saber fizz sum and so pulls the
  // average down.
  c->isWet = true;
  SetTint(*c, 0.75f, 0.75f, 0.75f, 0.75f);
  VectorSet(c->spawnMins, -1500, -1500, -1500);
  VectorSet(c->spawnMaxs, 1500, 1500, 1500);
}

void Sand(const char**) {
  if (CParticleCloud* c = NewPuffs(400, 70, 5, 10, 30)) SetTint(*c, 0.9f, 0.6f, 0.0f, 0.5f);
}

void Fog(const char**) {
  CParticleCloud* c = NewPuffs(60, 70, 5, 10, 30);
  if (!c) return;
  c->additiveBlend = 1;
  SetTint(*c, 0.2f, 0.2f, 0.2f, 0.2f);
}

// Larger puffs than Fog, spread wider: the box reaches a quarter beyond spawnPlaneDistance in x
// and y, so a distance of 400 would give -500 to 500. The height stays at the -150 to 150 of
// NewPuffs.
void HeavyRainFog(const char**) {
  CParticleCloud* c = NewPuffs(70, 100, 1, 5, 10);
  if (!c) return;
  c->additiveBlend = 1;
  SetTint(*c, 0.3f, 0.3f, 0.3f, 0.3f);
  const float reach = c->spawnPlaneDistance * 1.25f;
  c->spawnMins[0] = c->spawnMins[1] = -reach;
  c->spawnMaxs[0] = c->spawnMaxs[1] = reach;
}

void LightFog(const char**) {
  CParticleCloud* c = NewPuffs(40, 100, 0.1f, 10, 30);
  if (!c) return;
  c->additiveBlend = 1;
  SetTint(*c, 0.19f, 0.6f, 0.7f, 0.12f);
}

void Clear(const char**) { WE_ClearCloudsAndWind(); }

void Freeze(const char**) { mWorldEffects.frozen = !mWorldEffects.frozen; }

// Both corners must parse or nothing is added. R_AddWeatherZone ignores zones once the grid is
// ready, so this has an effect only before COutside_PrepareGrid has run.
void Zone(const char** text) {
  vec3_t mins, maxs;
  if (!WE_ParseVector(text, 3, mins) || !WE_ParseVector(text, 3, maxs)) return;
  R_AddWeatherZone(mins, maxs);
}

void Wind(const char**) { WE_AddWindRegion(false); }

void GustingWind(const char**) { WE_AddWindRegion(true); }

// A velocity that does not parse blows along +y.
void ReadVelocity(const char** text, vec3_t velocity) {
  if (!WE_ParseVector(text, 3, velocity)) VectorSet(velocity, 0, 800, 0);
}

// The region is taken before the velocity is read, so a missing or malformed velocity still
// produces wind, at the fallback value.
void ConstantWind(const char** text) {
  CWindRegion* region = WE_AddWindRegion(false);
  if (!region) return;
  ReadVelocity(text, region->velocity);
  // Marks the velocity as fixed, so the wind keeps what was just read.
  region->updatesLeft = -1;
}

// Adds wind inside a box only. The table is checked first, which is why the new region is used
// without a null test, and the box is parsed before a region is taken so that a malformed command
// uses up no slot.
void WindZone(const char** text) {
  if (mWind.numZones >= MAX_WIND_ZONES) return;
  vec3_t mins, maxs;
  if (!WE_ParseVector(text, 3, mins) || !WE_ParseVector(text, 3, maxs)) return;
  CWindRegion* region = WE_AddWindRegion(false);
  region->isGlobal = false;
  VectorCopy(mins, region->mins);
  VectorCopy(maxs, region->maxs);
  ReadVelocity(text, region->velocity);
  region->updatesLeft = -1;
  // The list of local regions has the same capacity as the region table, and each entry here goes
  // with one newly added region. Both counts therefore have to be cleared together.
  mWind.local[mWind.numLocal++] = region;
}

void OutsideShake(const char**) { mOutside.shakeEnabled = !mOutside.shakeEnabled; }

// Any nonzero amount switches to 0, so after "acidrain" has set 0.1 this command turns the pain
// off rather than on.
void OutsidePain(const char**) { mOutside.painAmount = mOutside.painAmount == 0 ? 1.0f : 0.0f; }

struct WeatherCommand {
  const char* word;
  const char* usage;
  // Receives the text position just after the command word and reads its own arguments from there.
  void (*run)(const char** text);
};

// Serves both as the dispatch table and as the help text. Words are compared whole, so "rain" and
// "heavyrain" do not clash and the order matters only for the printed list.
const WeatherCommand kCommands[] = {
    {"clear", "clear", Clear},
    {"freeze", "freeze", Freeze},
    {"zone", "zone (mins) (maxs)", Zone},
    {"wind", "wind", Wind},
    {"constantwind", "constantwind (velocity)", ConstantWind},
    {"gustingwind", "gustingwind", GustingWind},
    {"windzone", "windzone (mins) (maxs) (velocity)", WindZone},
    {"lightrain", "lightrain", LightRain},
    {"rain", "rain", Rain},
    {"acidrain", "acidrain", AcidRain},
    {"heavyrain", "heavyrain", HeavyRain},
    {"snow", "snow", Snow},
    {"spacedust", "spacedust", SpaceDust},
    {"sand", "sand", Sand},
    {"fog", "fog", Fog},
    {"heavyrainfog", "heavyrainfog", HeavyRainFog},
    {"light_fog", "light_fog", LightFog},
    {"outsideshake", "outsideshake", OutsideShake},
    {"outsidepain", "outsidepain", OutsidePain},
};

}  // namespace

// Resets every slot, not just those counted as in use. Weather zones, shaking and outdoor pain are
// left alone; R_InitWorldEffects clears those through COutside_Reset.
void WE_ClearCloudsAndWind() {
  for (CParticleCloud& cloud : mWorldEffects.clouds) CParticleCloud_Reset(cloud);
  mWorldEffects.numClouds = 0;
  mWind.numZones = 0;
  mWind.numLocal = 0;
}

// Runs a single command: the first word selects the handler, ignoring case, and the handler parses
// the rest. An unknown or empty word prints the usage list; a null command does nothing.
void R_WorldEffectCommand(const char* command) {
  if (!command) return;
  // Parentheses are tokens of their own, so that "(0 0 0)" reads as "( 0 0 0 )".
  std::string spaced;
  for (const char* c = command; *c; c++) {
    if (*c == '(' || *c == ')') {
      // For example, "zone (0 0 0)" becomes "zone  ( 0 0 0 ) ", and the extra spaces are skipped
      // by the parser.
      spaced += {' ', *c, ' '};
    } else {
      spaced += *c;
    }
  }
  {
    // Stays alive while the handler runs, since the handler goes on reading tokens from the same
    // text.
    ParseSession session;
    const char* text = spaced.c_str();
    char word[MAX_TOKEN_CHARS];
    Y_strncpyz(word, COM_ParseExt(&text, qfalse), sizeof(word));
    for (const WeatherCommand& c : kCommands) {
      if (!Y_stricmp(word, c.word)) {
        c.run(&text);
        return;
      }
    }
  }
  Com_Printf("Weather Effect: Please enter a valid command.\n");
  for (const WeatherCommand& c : kCommands) Com_Printf("\t%s\n", c.usage);
}

void R_WorldEffect_f() {
  // Without this cvar the console command does nothing, and says nothing. The game's own calls go
  // straight to R_WorldEffectCommand and are not affected.
  if (!ri.Cvar_VariableIntegerValue("helpUsTarsk")) return;
  char args[2048];
  ri.Cmd_ArgsBuffer(args, sizeof(args));
  R_WorldEffectCommand(args);
}

// Returns clouds, zones and wind to their empty state. COutside_Reset also frees the zone bits, so
// zones have to be added again afterwards.
void R_InitWorldEffects() {
  WE_ClearCloudsAndWind();
  COutside_Reset();
  WE_ResetWind();
}

// The same reset serves for shutdown. Running it again is harmless, because the zone count is then
// zero and no bits are freed twice.
void R_ShutdownWorldEffects() { R_InitWorldEffects(); }

// Averages gravity / 20000 over the wet clouds. Rain alone gives 2000 / 20000 = 0.1; rain with
// heavy rain gives (0.1 + 0.14) / 2 = 0.12.
float R_GetChanceOfSaberFizz() {
  float sum = 0;
  int wet = 0;
  for (int i = 0; i < mWorldEffects.numClouds; i++) {
    if (!mWorldEffects.clouds[i].isWet) continue;
    sum += mWorldEffects.clouds[i].gravity / 20000;
    wet++;
  }
  // With no wet cloud the answer is 0, which also avoids a division by zero.
  return wet ? sum / static_cast<float>(wet) : 0.0f;
}

// Dry clouds such as sand and fog count too, unlike in R_GetChanceOfSaberFizz.
bool R_IsRaining() { return mWorldEffects.numClouds > 0; }

// Writes only the weather entries of the table; the caller's other slots are untouched.
void R_FillEffectSlots(rendererExport_t* re) {
  re->WorldEffectCommand = R_WorldEffectCommand;
  re->InitWorldEffects = R_InitWorldEffects;
  re->GetWindVector = R_GetWindVector;
  re->GetWindGusting = R_GetWindGusting;
  re->IsOutside = R_IsOutside;
  re->IsOutsideCausingPain = R_IsOutsideCausingPain;
  re->GetChanceOfSaberFizz = R_GetChanceOfSaberFizz;
  re->IsShaking = R_IsShaking;
  re->AddWeatherZone = R_AddWeatherZone;
  re->SetTempGlobalFogColor = R_SetTempGlobalFogColor;
}
