// Fuzzes the ambient sound set reader: the input is a "sound/sound.txt" text, read with a
// few set names precached, then every set's sounds are asked for.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "sound/snd_ambient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    AS_Init();
    for (const char* name : {"wind", "fountain", "door", "s", "a"}) AS_AddPrecacheEntry(name);
    return true;
  }();
  (void)started;
  std::vector<char> text(data, data + size);  // exactly sized: over-reads are caught
  std::string badType;
  AS_ParseSetsFromText(text.data(), static_cast<int>(text.size()), &badType);
  for (int i = 0; i < aSets->iNumSets; i++) {
    const ambientSet_s* set = aSets->GetSet(i);
    for (int stage = -1; stage <= set->iNumSubWaves; stage++) AS_GetBModelSound(set->sName, stage);
    AS_Random(set->iWaveTimeMin, set->iWaveTimeMax);
    AS_Random(set->iVolMin, set->iVolMax);
  }
  AS_Free();
  AS_Init();
  Sys_TakeCapturedOutput();
  return 0;
}
