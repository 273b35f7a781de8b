// Placeholder for the sound system, which is not built yet: it defines the entry points the other
// subsystems call, does nothing visible, and is deleted when the real subsystem lands.
#include "sound/sound.h"

int gbInsideLoadSound = 0;
int s_entityWavVol[1024];
int SND_RegisterAudio_LevelLoadEnd(int) { return 0; }
int SND_FreeOldestSound() { return 0; }
void S_ClearSoundBuffer() {}
void Music_SetLevelName(const char*) {}
