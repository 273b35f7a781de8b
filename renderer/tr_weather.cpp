// Weather zones: boxes of 32-unit cells marked outdoor or indoor from the collision contents,
// cached per level in "maps/<map>.weather", and the outdoor test with its pain, shake and
// temporary fog colour queries.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "renderer/tr_model.h"
#include "renderer/tr_weather.h"

COutside mOutside;

namespace {

constexpr int kSolid = 0x1, kWater = 0x4, kOutside = 0x10000, kInside = 0x10000000;

uint32_t& Word(SWeatherZone& zone, int x, int y, int z) {
  return zone.bits[(z >> 5) * zone.widthCells * zone.heightCells + y * zone.widthCells + x];
}

void CacheName(char* name, int size) {
  Com_sprintf(name, size, "maps/%s.weather", ri.Cvar_VariableString("mapname"));
}

void PutInt(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

int32_t GetInt(const byte* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The whole level: the world's first brush model, as the world loader registered it.
bool WorldBounds(vec3_t mins, vec3_t maxs) {
  const qhandle_t world = R_FindModelHandle("*0");
  if (world <= 0) return false;
  R_ModelBounds(world, mins, maxs);
  return true;
}

void Sample(SWeatherZone& zone, int x, int y, int z) {
  const vec3_t p = {zone.mins[0] + 16 + WEATHER_CELL * x, zone.mins[1] + 16 + WEATHER_CELL * y,
                    zone.mins[2] + 16 + WEATHER_CELL * static_cast<float>(z)};
  const int contents = ri.CM_PointContents(p, 0);
  if (!(contents & (kOutside | kInside))) return;
  const bool outside = (contents & kOutside) != 0;
  if (!mOutside.gridReady) {
    // The first marked point decides which kind the bits mark, for the whole level.
    mOutside.gridReady = true;
    mOutside.markedOutside = outside;
  } else if (outside != mOutside.markedOutside) {
    ri.Error(ERR_DROP, "Weather Effect: Both Indoor and Outdoor brushs encountered in map.\n");
  }
  Word(zone, x, y, z) |= 1u << (z & 31);
}

// The first zone holding the point, with the point's cell in it.
SWeatherZone* ZoneAt(const vec3_t point, int& x, int& y, int& z) {
  for (int i = 0; i < mOutside.numZones; i++) {
    SWeatherZone& zone = mOutside.zones[i];
    if (!WE_InsideStrictly(zone.mins, zone.maxs, point)) continue;
    x = static_cast<int>(point[0] / WEATHER_CELL - zone.cellMins[0]);
    y = static_cast<int>(point[1] / WEATHER_CELL - zone.cellMins[1]);
    z = static_cast<int>(point[2] / WEATHER_CELL - zone.cellMins[2]);
    return &zone;
  }
  return nullptr;
}

// A cell beyond the zone's bits counts as the kind the bits do not mark.
bool CellOutdoors(SWeatherZone& zone, int x, int y, int z) {
  if (x < 0 || x >= zone.widthCells || y < 0 || y >= zone.heightCells || z < 0 || (z >> 5) >= zone.depthWords) {
    return !mOutside.markedOutside;
  }
  const bool set = (Word(zone, x, y, z) >> (z & 31)) & 1;
  return set == mOutside.markedOutside;
}

void RefuseZone(const vec3_t mins, const vec3_t maxs, const char* why) {
  ri.Printf(PRINT_WARNING, "WARNING: weather zone (%g %g %g) to (%g %g %g) refused: %s\n", mins[0], mins[1], mins[2],
            maxs[0], maxs[1], maxs[2], why);
}

}  // namespace

float WE_RoundToCell(float coordinate) {
  const int whole = static_cast<int>(coordinate);
  int m = std::abs(whole);
  const int r = m % WEATHER_CELL;
  m = r > WEATHER_CELL / 2 ? m + (WEATHER_CELL - r) : m - r;
  return static_cast<float>(whole < 0 ? -m : m);
}

void R_AddWeatherZone(vec3_t mins, vec3_t maxs) {
  if (mOutside.gridReady || mOutside.numZones >= MAX_WEATHER_ZONES) return;
  // Coordinates far beyond any level (or not numbers at all) are refused before they are
  // rounded through integers.
  for (int k = 0; k < 3; k++) {
    if (!(std::fabs(mins[k]) <= MAX_WEATHER_ZONE_COORD && std::fabs(maxs[k]) <= MAX_WEATHER_ZONE_COORD)) {
      RefuseZone(mins, maxs, "too large");
      return;
    }
  }
  SWeatherZone zone{};
  for (int k = 0; k < 3; k++) {
    zone.mins[k] = WE_RoundToCell(mins[k]);
    zone.maxs[k] = WE_RoundToCell(maxs[k]);
    zone.cellMins[k] = zone.mins[k] / WEATHER_CELL;
    zone.cellMaxs[k] = zone.maxs[k] / WEATHER_CELL;
  }
  zone.widthCells = static_cast<int>(zone.cellMaxs[0] - zone.cellMins[0]);
  zone.heightCells = static_cast<int>(zone.cellMaxs[1] - zone.cellMins[1]);
  const int depthCells = static_cast<int>(zone.cellMaxs[2] - zone.cellMins[2]);
  zone.depthWords = (depthCells + 31) >> 5;
  // A box that is empty once rounded, or whose bits would take the level's zones past what any
  // level should need, is refused rather than allocated.
  const int64_t bytes = 4ll * zone.widthCells * zone.heightCells * zone.depthWords;
  if (zone.widthCells <= 0 || zone.heightCells <= 0 || depthCells <= 0) {
    RefuseZone(mins, maxs, "empty");
    return;
  }
  int64_t taken = 0;
  for (int i = 0; i < mOutside.numZones; i++) taken += mOutside.zones[i].bitsByteSize;
  if (taken + bytes > MAX_WEATHER_ZONE_BYTES) {
    RefuseZone(mins, maxs, "too large");
    return;
  }
  zone.bitsByteSize = static_cast<int>(bytes);
  zone.bits = static_cast<uint32_t*>(ri.Malloc(zone.bitsByteSize, TAG_POINTCACHE, qtrue, 4));
  mOutside.zones[mOutside.numZones++] = zone;
}

void COutside_Reset() {
  for (int i = 0; i < mOutside.numZones; i++) {
    if (mOutside.zones[i].bits) ri.Free(mOutside.zones[i].bits);
  }
  mOutside = COutside{};
}

bool COutside_TestPoint(const vec3_t point) {
  if (!mOutside.gridReady) {
    const int contents = ri.CM_PointContents(point, 0);
    return !(contents & (kSolid | kWater)) && (contents & kOutside);
  }
  return COutside_TestParticle(point, 0, 0);
}

bool COutside_TestParticle(const vec3_t point, float width, float height) {
  int x, y, z;
  SWeatherZone* zone = ZoneAt(point, x, y, z);
  if (!zone) return !mOutside.markedOutside;
  if (width < WEATHER_CELL || height < WEATHER_CELL) return CellOutdoors(*zone, x, y, z);
  // The cells round the particle's own, over the same word of z cells only.
  const int nw = static_cast<int>(width) / WEATHER_CELL, nh = static_cast<int>(height) / WEATHER_CELL;
  const int word = z >> 5, bit = z & 31;
  for (int cx = x - nw; cx <= x + nw; cx++) {
    for (int cy = y - nw; cy <= y + nw; cy++) {
      for (int b = bit - nh; b <= bit + nh; b++) {
        const bool outdoors = b < 0 || b > 31 ? !mOutside.markedOutside : CellOutdoors(*zone, cx, cy, 32 * word + b);
        if (!outdoors) return false;
      }
    }
  }
  return true;
}

std::string WE_CacheFileBytes(int checksum) {
  std::string out;
  PutInt(out, WEATHER_CACHE_VERSION);
  PutInt(out, checksum);
  PutInt(out, mOutside.numZones);
  for (int i = 0; i < mOutside.numZones; i++) {
    const SWeatherZone& zone = mOutside.zones[i];
    for (int k = 0; k < 3; k++) PutInt(out, static_cast<int32_t>(zone.mins[k]));
    for (int k = 0; k < 3; k++) PutInt(out, static_cast<int32_t>(zone.maxs[k]));
    out.push_back(mOutside.markedOutside ? 1 : 0);
    out.append(reinterpret_cast<const char*>(zone.bits), zone.bitsByteSize);
  }
  return out;
}

bool WE_ReadCacheFile(const byte* bytes, int length, int checksum) {
  // Everything is checked before anything is taken: a file of other zones, or one cut short,
  // is out of date as a whole.
  if (length < 12 || GetInt(bytes) != WEATHER_CACHE_VERSION || GetInt(bytes + 4) != checksum ||
      GetInt(bytes + 8) != mOutside.numZones) {
    return false;
  }
  int64_t at = 12;
  int marked = -1;
  for (int i = 0; i < mOutside.numZones; i++) {
    const SWeatherZone& zone = mOutside.zones[i];
    if (at + 25 + zone.bitsByteSize > length) return false;
    for (int k = 0; k < 3; k++) {
      if (GetInt(bytes + at + 4 * k) != static_cast<int32_t>(zone.mins[k]) ||
          GetInt(bytes + at + 12 + 4 * k) != static_cast<int32_t>(zone.maxs[k])) {
        return false;
      }
    }
    const int kind = bytes[at + 24];
    if (kind > 1 || (marked >= 0 && kind != marked)) return false;
    marked = kind;
    at += 25 + zone.bitsByteSize;
  }
  if (at != length) return false;
  at = 12;
  for (int i = 0; i < mOutside.numZones; i++) {
    SWeatherZone& zone = mOutside.zones[i];
    std::memcpy(zone.bits, bytes + at + 25, zone.bitsByteSize);
    at += 25 + zone.bitsByteSize;
  }
  mOutside.markedOutside = marked == 1;
  mOutside.gridReady = true;
  return true;
}

void COutside_PrepareGrid() {
  if (mOutside.gridReady) return;
  char name[MAX_QPATH];
  CacheName(name, sizeof(name));
  const int checksum = ri.Cvar_VariableIntegerValue("sv_mapChecksum");

  // A level without zones gets one over the whole world, on the loading path as well, so a
  // stored file of that zone is read back.
  if (mOutside.numZones == 0) {
    vec3_t mins, maxs;
    if (WorldBounds(mins, maxs)) {
      Com_Printf("WARNING: No Weather Zones Encountered\n");
      R_AddWeatherZone(mins, maxs);
    }
  }

  fileHandle_t f = 0;
  const int length = ri.FS_FOpenFileRead(name, &f, qfalse);
  if (f) {
    bool loaded = false;
    if (length > 0 && length <= 12 + MAX_WEATHER_ZONES * 25 + MAX_WEATHER_ZONE_BYTES) {
      byte* bytes = static_cast<byte*>(ri.Malloc(length, TAG_TEMP_WORKSPACE, qfalse, 4));
      loaded = ri.FS_Read(bytes, length, f) == length && WE_ReadCacheFile(bytes, length, checksum);
      ri.Free(bytes);
    }
    ri.FS_FCloseFile(f);
    if (loaded) return;
    ri.Printf(PRINT_WARNING, "( Cached weather file \"%s\" out of date, regenerating... )\n", name);
  } else {
    ri.Printf(PRINT_WARNING, "( No cached weather file found, generating... )\n");
  }

  for (int i = 0; i < mOutside.numZones; i++) {
    SWeatherZone& zone = mOutside.zones[i];
    for (int w = 0; w < zone.depthWords; w++) {
      for (int b = 0; b < 32; b++) {
        for (int x = 0; x < zone.widthCells; x++) {
          for (int y = 0; y < zone.heightCells; y++) Sample(zone, x, y, 32 * w + b);
        }
      }
    }
  }
  if (!mOutside.gridReady) {
    mOutside.gridReady = true;
    mOutside.markedOutside = false;
  }

  // Written whole or not at all: a failure keeps the old file, which the next load finds
  // out of date and works out again.
  const std::string bytes = WE_CacheFileBytes(checksum);
  if (!ri.FS_WriteFile(name, bytes.data(), static_cast<int>(bytes.size())))
    ri.Printf(PRINT_WARNING, "(Unable to write weather file \"%s\"!)\n", name);
}

bool R_IsOutside(vec3_t pos) { return COutside_TestPoint(pos); }

bool R_IsShaking(vec3_t pos) { return mOutside.shakeEnabled && COutside_TestPoint(pos); }

float R_IsOutsideCausingPain(vec3_t pos) { return mOutside.painAmount != 0 && COutside_TestPoint(pos) ? 1.0f : 0.0f; }

bool R_SetTempGlobalFogColor(vec3_t color) {
  if (!tr.world || tr.world->globalFogIndex < 0) return true;
  worldFog_t& fog = tr.world->fogs[tr.world->globalFogIndex];
  if (color[0] != 0 || color[1] != 0 || color[2] != 0) {
    if (!mOutside.tempFogActive) {
      VectorCopy(fog.color, mOutside.savedFogColor);
      mOutside.savedFogColorPacked = fog.packedColor;
      mOutside.tempFogActive = true;
    }
    VectorCopy(color, fog.color);
    fog.packedColor = ColorBytes4(color[0] * tr.identityLight, color[1] * tr.identityLight, color[2] * tr.identityLight,
                               1.0f);
  } else if (mOutside.tempFogActive) {
    VectorCopy(mOutside.savedFogColor, fog.color);
    fog.packedColor = mOutside.savedFogColorPacked;
    mOutside.tempFogActive = false;
  }
  return true;
}
