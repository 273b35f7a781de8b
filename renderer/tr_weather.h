// Weather zones (the outdoor test over cached cell bits) and wind regions, shared by the weather
// commands, the particle clouds and the surface sprites.
#pragma once

#include <cstdlib>
#include <string>

#include "renderer/tr_local.h"

#define MAX_WEATHER_ZONES 50
#define MAX_WIND_ZONES 12
#define WEATHER_CELL 32
// The cache file's layout version: a header with the zone count, then each zone's extents,
// its marked kind and its bits.
#define WEATHER_CACHE_VERSION 2
// The bits of all a level's zones together may not take more than this: a zone that would
// pass it is refused.
#define MAX_WEATHER_ZONE_BYTES (32 * 1024 * 1024)
#define MAX_WEATHER_ZONE_COORD (1024.0f * 1024.0f)

struct SWeatherZone {
  uint32_t* bits;
  int bitsByteSize;
  vec3_t mins, maxs;          // the box in world units, rounded to the cell grid
  vec3_t cellMins, cellMaxs;  // the same in cells
  int widthCells, heightCells, depthWords;
};

struct COutside {
  bool shakeEnabled;
  float painAmount;
  vec3_t savedFogColor;
  uint32_t savedFogColorPacked;
  bool tempFogActive;
  bool gridReady;
  bool markedOutside;  // set bits are outdoor cells (else indoor cells)
  int numZones;
  SWeatherZone zones[MAX_WEATHER_ZONES];
};
extern COutside mOutside;

struct CWindRegion {
  bool isGlobal;
  vec3_t mins, maxs;  // a local region's box
  vec3_t velocityMins, velocityMaxs;
  int gustMin, gustMax;
  int calmMin, calmMax;
  float maxVelocityStep;
  float calmChance;
  vec3_t velocity;
  vec3_t targetVelocity;
  int updatesLeft;  // -1: the velocity never changes
};

struct WindState {
  int numZones;
  CWindRegion zones[MAX_WIND_ZONES];
  int numLocal;
  CWindRegion* local[MAX_WIND_ZONES];
  vec3_t globalVelocity;
  vec3_t globalDirection;
  float globalSpeed;
};
extern WindState mWind;

// Zones and wind boxes hold a point only strictly inside them: their faces belong to neither.
inline bool WE_InsideStrictly(const vec3_t mins, const vec3_t maxs, const vec3_t p) {
  for (int k = 0; k < 3; k++) {
    if (!(mins[k] < p[k] && p[k] < maxs[k])) return false;
  }
  return true;
}

// The weather's random draws: a fraction in [0, 1), and an integer in [low, high] as 15 bits
// of rand() scale it.
inline float WE_RandomFraction() { return static_cast<float>(std::rand()) * (1.0f / 2147483648.0f); }
inline int WE_RandomInt(int low, int high) { return low + (((std::rand() % 32767) * (high - low + 1)) >> 15); }

// Rounds one zone coordinate to the cell grid (16 toward zero, 17 away from it).
float WE_RoundToCell(float coordinate);
void R_AddWeatherZone(vec3_t mins, vec3_t maxs);
// Clears the outdoor state and frees the zones' bits.
void COutside_Reset();
bool COutside_TestPoint(const vec3_t point);
// The particle clouds' outdoor test, from the zone bits alone: a particle of 32 units or more
// needs every cell it covers outdoors.
bool COutside_TestParticle(const vec3_t point, float width, float height);
// Builds the zone bits from the collision contents, or loads them from "maps/<map>.weather"
// when that file was written for the same map checksum and the same zones.
void COutside_PrepareGrid();
// The cache file's bytes for the current zones, and whether bytes read back fit them; the
// loader's check, apart for tests and fuzzing.
std::string WE_CacheFileBytes(int checksum);
bool WE_ReadCacheFile(const byte* bytes, int length, int checksum);

bool R_IsOutside(vec3_t pos);
bool R_IsShaking(vec3_t pos);
float R_IsOutsideCausingPain(vec3_t pos);
bool R_SetTempGlobalFogColor(vec3_t color);

// Empties the wind regions: direction (1, 0, 0), speed 0.
void WE_ResetWind();
// A new region with the defaults of "wind" (or of "gustingwind"); null when the table is full.
CWindRegion* WE_AddWindRegion(bool gusting);
void CWindRegion_Step(CWindRegion* region);
// Steps every region and sums the global ones into the level's wind.
void WE_UpdateWind();
void R_GetWindVector(vec3_t windVector, vec3_t atPoint);
bool R_GetWindSpeed(float& speed, const vec3_t atPoint);
bool R_GetWindGusting(vec3_t atPoint);
// Whether a particle cloud exists (of any kind); puffing clouds are never reported.
bool R_IsRaining();
bool R_IsPuffing();
// Reads "( x y z )" of count numbers; the warnings of a missing parenthesis or element.
bool WE_ParseVector(const char** text, int count, float* v);
