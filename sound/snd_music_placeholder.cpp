// Placeholder for the sound system's music and ambient sound sets, which are not built yet:
// it defines the entry points the client calls, does nothing visible, and is deleted when
// the music and ambient sets land.
#include "sound/snd_local.h"

void S_RestartMusic() {}
void AS_ParseSets() {}
void S_StartBackgroundTrack(const char*, const char*, int) {}
void S_UpdateAmbientSet(const char*, vec3_t) {}
int S_AddLocalSet(const char*, vec3_t, vec3_t, int, int time) { return time; }
void AS_AddPrecacheEntry(const char*) {}
sfxHandle_t AS_GetBModelSound(const char*, int) { return -1; }
