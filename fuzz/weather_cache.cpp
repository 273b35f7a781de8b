// Fuzz target for the weather cache reader: any file is read into the zones it was written for
// or refused as out of date, never a crash or an over-read.
#include <cstddef>
#include <cstdint>

#include "renderer/tr_weather.h"
#include "support/fake_refimport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fakeri::Reset();
  ri = fakeri::Table();
  ri.CM_PointContents = [](const vec3_t, clipHandle_t) { return 0; };  // before the grid is read
  COutside_Reset();
  vec3_t mins = {-256, -256, 0}, maxs = {256, 256, 256};
  R_AddWeatherZone(mins, maxs);
  vec3_t mins2 = {300, 0, 0}, maxs2 = {400, 64, 2048};
  R_AddWeatherZone(mins2, maxs2);
  if (WE_ReadCacheFile(data, static_cast<int>(size), 1234) && !mOutside.gridReady) __builtin_trap();
  const vec3_t probe = {100, 0, 50};
  (void)COutside_TestPoint(probe);
  COutside_Reset();
  fakeri::FreeAll();
  return 0;
}
