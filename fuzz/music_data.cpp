// Fuzzes the dynamic-music data reader: the input is a dms.dat text, parsed for a level
// named by its first byte, then every query the music player makes is asked of the result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "sound/snd_mp3.h"

namespace {
// Every file exists but those whose name has an odd length, so both checks' paths run.
int FakeExists(const char* path) { return strlen(path) % 2 == 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    Sys_CaptureOutput(true);
    Com_InitZoneMemory();
    Cvar_Init();
    Cvar_Get("s_debugdynamic", "1", 0);
    Music_FileExists = FakeExists;
    return true;
  }();
  (void)started;
  if (size < 1) return 0;
  static const char* const kLevels[] = {"demo", "alias", "l0", "other"};
  std::vector<char> text(data + 1, data + size);  // exactly sized: over-reads are caught
  Music_ParseLeveldataFromText("", 0, "#none");     // drop what the last input left
  Music_ParseLeveldataFromText(text.data(), static_cast<int>(text.size()), kLevels[data[0] & 3]);
  for (int s = 0; s <= eMusic_NUMBEROF; s++) {
    const auto state = static_cast<MusicState_e>(s);
    Music_GetFileNameForState(state);
    Music_BaseStateToString(state, true);
    for (float t : {0.0f, 10.0f, 19.8f, 40.1f}) {
      MusicState_e next;
      float entry;
      Music_AllowedToTransition(t, state, &next, &entry);
    }
    if (s <= eMusic_Death || s == eMusic_Silence) Music_GetRandomEntryTime(state);
  }
  Music_GetLevelSetName();
  Sys_TakeCapturedOutput();
  return 0;
}
