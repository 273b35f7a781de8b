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

// Start, stop and registration, driven by the client.
void S_Init();
void S_Shutdown();
void S_BeginRegistration();
void S_StopAllSounds();
void S_DisableSounds();
void S_StopSounds();
void S_Update();
void S_RestartMusic();
void S_ReloadAllUsedSounds();
extern int s_soundMuted;
void AS_ParseSets();

// Films and the raw-sample stream.
void S_RawSamples(int samples, int rate, int width, int channels, const byte* data, float volume,
                  int bFirstOrOnlyUpdateThisFrame);
extern int s_rawend;
extern int s_soundtime;
void S_StartLocalSound(sfxHandle_t sfx, int channelNum);
// As S_StartLocalSound, but a copy of the sound already playing there starts over instead.
void S_RestartLocalSound(sfxHandle_t sfx, int channelNum);
sfxHandle_t S_RegisterSound(const char* name);
int S_FileExists(const char* psFilename);  // 1 when the file can be opened
void S_CIN_StopSound(sfxHandle_t sfxHandle);

// What the client game reaches through its traps.
void S_StartSound(const vec3_t origin, int entnum, int entchannel, sfxHandle_t sfx);
void S_AddLoopingSound(int entityNum, const vec3_t origin, const vec3_t velocity, sfxHandle_t sfx,
                       int chan);
void S_ClearLoopingSounds();
void S_UpdateEntityPosition(int entityNum, const vec3_t origin);
void S_Respatialize(int entityNum, const vec3_t origin, vec3_t axis[3], int inwater);
void S_StartBackgroundTrack(const char* intro, const char* loop, int bCalledByCGameStart);
void S_UpdateAmbientSet(const char* name, vec3_t origin);
int S_AddLocalSet(const char* name, vec3_t listener_origin, vec3_t origin, int entID, int time);
void AS_AddPrecacheEntry(const char* name);
sfxHandle_t AS_GetBModelSound(const char* name, int stage);
float S_GetSampleLengthInMilliSeconds(sfxHandle_t sfxHandle);
