// Placeholder for the sound system's music, which is not built yet: it defines the entry
// points the client calls, does nothing visible, and is deleted when the music lands.
#include "sound/snd_local.h"

void S_RestartMusic() {}
void S_StartBackgroundTrack(const char*, const char*, int) {}
