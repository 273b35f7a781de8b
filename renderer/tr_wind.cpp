// Wind regions: global ones that make the level's wind and local boxes that add to it, each
// drifting toward random targets with calm pauses; the wind queries and the vector reader of
// the weather commands.
#include <cmath>
#include <cstring>

#include "renderer/tr_weather.h"

// Keeps the level's wind in one shared state, mWind. WE_AddWindRegion hands out zone slots, and
// WE_UpdateWind steps them and sums the global ones into a velocity, which it splits into a
// direction and a speed. The wind queries read that direction and speed and add the local boxes
// around a point, so the global part is as old as the last update. WE_ParseVector stands apart and
// reads a parenthesised list of numbers from command text.
WindState mWind;

void WE_ResetWind() {
  // The summed velocity stays: the next update recomputes it from the regions.
  mWind.numZones = 0;
  mWind.numLocal = 0;
  // This direction holds only until the next WE_UpdateWind, which overwrites it with the zones'
  // sum, or with zero when there are no zones.
  VectorSet(mWind.globalDirection, 1, 0, 0);
  mWind.globalSpeed = 0;
}

// Returns a pointer into mWind.zones, or nullptr when the array is full. After WE_ResetWind the
// same slot is handed out again, so a kept pointer would then refer to another region.
CWindRegion* WE_AddWindRegion(bool gusting) {
  if (mWind.numZones >= MAX_WIND_ZONES) return nullptr;
  CWindRegion& region = mWind.zones[mWind.numZones++];
  // WE_ResetWind only sets the count to 0, so the slot may still hold an earlier region's values.
  region = CWindRegion{};
  region.isGlobal = true;
  const float range = gusting ? 3000 : 1500, vertical = gusting ? 100 : 10;
  VectorSet(region.velocityMins, -range, -range, -vertical);
  VectorSet(region.velocityMaxs, range, range, vertical);
  region.gustMin = 1000;
  region.gustMax = gusting ? 3000 : 2000;
  region.calmMin = gusting ? 2000 : 1000;
  region.calmMax = gusting ? 4000 : 3000;
  region.maxVelocityStep = 10;
  region.calmChance = gusting ? 0.5f : 0.3f;
  return &region;
}

// Advances one region by one update. updatesLeft counts down to 0, where a new target and duration
// are drawn; that update does not move the velocity. A value of -1 freezes the region: no
// countdown, no movement, no new target.
void CWindRegion_Step(CWindRegion* region) {
  if (region->updatesLeft == 0) {
    if (WE_RandomFraction() < region->calmChance) {
      VectorClear(region->targetVelocity);
      region->updatesLeft = WE_RandomInt(region->calmMin, region->calmMax);
    } else {
      region->updatesLeft = WE_RandomInt(region->gustMin, region->gustMax);
      for (int k = 0; k < 3; k++) {
        region->targetVelocity[k] =
            region->velocityMins[k] + WE_RandomFraction() * (region->velocityMaxs[k] - region->velocityMins[k]);
      }
    }
    return;
  }
  if (region->updatesLeft == -1) return;
  region->updatesLeft--;
  vec3_t d;
  VectorSubtract(region->targetVelocity, region->velocity, d);
  const float length = std::sqrt(DotProduct(d, d));
  if (length > 0.0001f) VectorScale(d, 1.0f / length, d);
  // Capping the step at the remaining distance stops the velocity from overshooting its target.
  // From rest toward (300, 400, 0) the distance is 500 and the step 10, so the first move gives
  // (6, 8, 0).
  const float step = length < region->maxVelocityStep ? length : region->maxVelocityStep;
  VectorMA(region->velocity, step, d, region->velocity);
}

void WE_UpdateWind() {
  VectorClear(mWind.globalVelocity);
  for (int i = 0; i < mWind.numZones; i++) {
    CWindRegion_Step(&mWind.zones[i]);
    if (mWind.zones[i].isGlobal) VectorAdd(mWind.globalVelocity, mWind.zones[i].velocity, mWind.globalVelocity);
  }
  VectorCopy(mWind.globalVelocity, mWind.globalDirection);
  mWind.globalSpeed = std::sqrt(DotProduct(mWind.globalDirection, mWind.globalDirection));
  // Near-zero wind skips the division, so the direction is a unit vector only when the speed
  // exceeds 0.0001.
  if (mWind.globalSpeed > 0.0001f) VectorScale(mWind.globalDirection, 1.0f / mWind.globalSpeed, mWind.globalDirection);
}

void R_GetWindVector(vec3_t windVector, vec3_t atPoint) {
  VectorCopy(mWind.globalDirection, windVector);
  if (!atPoint || mWind.numLocal == 0) return;
  for (int i = 0; i < mWind.numLocal; i++) {
    const CWindRegion* region = mWind.local[i];
    if (WE_InsideStrictly(region->mins, region->maxs, atPoint)) VectorAdd(windVector, region->velocity, windVector);
  }
  const float length = std::sqrt(DotProduct(windVector, windVector));
  if (length > 0.0001f) VectorScale(windVector, 1.0f / length, windVector);
}

// Adds up magnitudes, not vectors, so opposing winds do not cancel. A global speed of 800 plus a
// local box at 300 gives 1100, which R_GetWindGusting counts as gusting. A null point gives the
// global speed alone.
bool R_GetWindSpeed(float& speed, const vec3_t atPoint) {
  speed = mWind.globalSpeed;
  if (!atPoint) return true;
  for (int i = 0; i < mWind.numLocal; i++) {
    const CWindRegion* region = mWind.local[i];
    if (WE_InsideStrictly(region->mins, region->maxs, atPoint)) {
      speed += std::sqrt(DotProduct(region->velocity, region->velocity));
    }
  }
  return true;
}

bool R_GetWindGusting(vec3_t atPoint) {
  float speed = 0;
  R_GetWindSpeed(speed, atPoint);
  return speed > 1000;
}

bool R_IsPuffing() { return false; }

// Reads "( a b ... )" with count numbers, all on one line because COM_ParseExt is told not to
// cross line breaks. Elements are stored as they are read, so v may be partly written when this
// returns false. With count 3, "( 1 2 )" stores the ")" as 0 and then fails for want of a closing
// parenthesis.
bool WE_ParseVector(const char** text, int count, float* v) {
  COM_BeginParseSession();
  const char* token = COM_ParseExt(text, qfalse);
  if (std::strcmp(token, "(")) {
    Com_Printf("^3WARNING: missing parenthesis in weather effect\n");
    COM_EndParseSession();
    return false;
  }
  for (int i = 0; i < count; i++) {
    token = COM_ParseExt(text, qfalse);
    if (!token[0]) {
      Com_Printf("^3WARNING: missing vector element in weather effect\n");
      COM_EndParseSession();
      return false;
    }
    v[i] = static_cast<float>(std::atof(token));
  }
  token = COM_ParseExt(text, qfalse);
  COM_EndParseSession();
  if (std::strcmp(token, ")")) {
    Com_Printf("^3WARNING: missing parenthesis in weather effect\n");
    return false;
  }
  return true;
}
