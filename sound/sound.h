// The sound system's public face: what the core and the client call of it.
#pragma once

#include "core/core.h"

// Memory given back to the zone allocator when the heap runs out.
int SND_RegisterAudio_LevelLoadEnd(int bDeleteEverythingNotUsedThisLevel);
int SND_FreeOldestSound();  // bytes freed, 0 when nothing could be
extern int gbInsideLoadSound;  // non-zero while a sound is being loaded

// Current voice volume per entity number, read by the game-logic module.
extern int s_entityWavVol[1024];

// Empties the output buffer; the file system calls it before slow file operations.
void S_ClearSoundBuffer();

// The level whose dynamic-music set is to be used from now on.
void Music_SetLevelName(const char* psLevelName);
