// Placeholder for the sound system, which is not built yet: it defines the entry points the other
// subsystems call, does nothing visible, and is deleted when the real subsystem lands. It creates
// the variables the films read and answers file queries from the real file system.
#include "sound/sound.h"

int gbInsideLoadSound = 0;
int s_entityWavVol[1024];
int s_soundMuted = 0;
int s_rawend = 0;
int s_soundtime = 0;

int SND_RegisterAudio_LevelLoadEnd(int) { return 0; }
int SND_FreeOldestSound() { return 0; }
void S_ClearSoundBuffer() {}
void Music_SetLevelName(const char*) {}

void S_Init() {
  Cvar_Get("s_volume", "0.5", CVAR_ARCHIVE);
  Cvar_Get("s_language", "english", CVAR_ARCHIVE | CVAR_NORESTART);
}
void S_Shutdown() {}
void S_BeginRegistration() {}
void S_StopAllSounds() {}
void S_DisableSounds() {}
void S_StopSounds() {}
void S_Update() {}
void S_RestartMusic() {}
void S_ReloadAllUsedSounds() {}
void AS_ParseSets() {}

void S_RawSamples(int, int, int, int, const byte*, float, int) {}
void S_StartLocalSound(sfxHandle_t, int) {}
sfxHandle_t S_RegisterSound(const char*) { return 0; }
int S_FileExists(const char* psFilename) {
  fileHandle_t f = 0;
  FS_FOpenFileRead(psFilename, &f, qtrue);
  if (!f) return 0;
  FS_FCloseFile(f);
  return 1;
}
void S_CIN_StopSound(sfxHandle_t) {}

void S_StartSound(const vec3_t, int, int, sfxHandle_t) {}
void S_AddLoopingSound(int, const vec3_t, const vec3_t, sfxHandle_t, int) {}
void S_ClearLoopingSounds() {}
void S_UpdateEntityPosition(int, const vec3_t) {}
void S_Respatialize(int, const vec3_t, vec3_t[3], int) {}
void S_StartBackgroundTrack(const char*, const char*, int) {}
void S_UpdateAmbientSet(const char*, vec3_t) {}
int S_AddLocalSet(const char*, vec3_t, vec3_t, int, int time) { return time; }
void AS_AddPrecacheEntry(const char*) {}
sfxHandle_t AS_GetBModelSound(const char*, int) { return -1; }
// With sound not started the length is the fixed answer the client game expects.
float S_GetSampleLengthInMilliSeconds(sfxHandle_t) { return 512000.0f; }
