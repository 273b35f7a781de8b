// Starting and stopping the sound system, its variables and commands, and the registry of
// sounds by name with its 128-chain hash; the "play" command.
#include <cstring>

#include "client/client.h"
#include "sound/snd_ambient.h"
#include "sound/snd_local.h"
#include "sound/snd_mp3.h"
#include "sound/snd_music.h"

// Brings the sound system up and down and maps sound names to handles. S_Init creates the
// variables, registers the console commands and opens the output, and leaves sound muted until
// S_BeginRegistration, which also sets up the name table while it is empty. Registration goes from
// S_RegisterSound through S_RegisterSound_Actual to S_FindName, and a handle is the record's index
// in s_knownSfx. S_Shutdown keeps the table and its count, so names keep their handles across a
// restart.
int s_soundStarted;
int s_soundMuted;
// Records in use, counted from the start of s_knownSfx. It only grows until the table is full;
// zero tells S_BeginRegistration to set the table up.
int s_numSfx;
sfx_t s_knownSfx[MAX_SFX];
const char* const sSoundCompressionMethodStrings[2] = {"16b", "mp3"};
sndOutput_t snd_output = {SNDDMA_Init, SNDDMA_Shutdown, SNDDMA_GetDMAPos};

cvar_t* s_volume;
cvar_t* s_volumeVoice;
cvar_t* s_musicVolume;
cvar_t* s_separation;
cvar_t* s_khz;
cvar_t* s_allowDynamicMusic;
cvar_t* s_mixahead;
cvar_t* s_mixPreStep;
cvar_t* s_show;
cvar_t* s_testsound;
cvar_t* s_debugdynamic;
cvar_t* s_lip_threshold_1;
cvar_t* s_lip_threshold_2;
cvar_t* s_lip_threshold_3;
cvar_t* s_lip_threshold_4;
cvar_t* s_language;
cvar_t* s_soundpoolmegs;

namespace {

// Chain heads pointing into s_knownSfx and linked through pNext, so a record must not move while
// it is chained.
sfx_t* sfxHash[SFX_HASH_SIZE];

void S_Play_f() {
  for (int i = 1; i < Cmd_Argc(); i++) {
    char name[256];
    const char* arg = Cmd_Argv(i);
    if (strchr(arg, '.')) {
      Y_strncpyz(name, arg, sizeof(name));
    } else {
      Com_sprintf(name, sizeof(name), "%s.wav", arg);
    }
    if (!s_soundStarted) continue;
    // S_FindName treats an overlong name as a fatal error, so a typing mistake has to be caught
    // here.
    if (strlen(name) >= MAX_QPATH) {
      Com_Printf("^1Sound name exceeds MAX_QPATH - %s\n", name);
      continue;
    }
    const sfxHandle_t h = S_RegisterSound_Actual(name);
    if (h && S_Running()) S_StartLocalSound(h, 9);
  }
}

}  // namespace

// S_Init fetches these again, except s_soundpoolmegs, which S_BeginRegistration fetches only when
// the table is empty.
void S_ForgetVariables() {
  for (cvar_t** kept :
       {&s_volume, &s_volumeVoice, &s_musicVolume, &s_separation, &s_khz, &s_allowDynamicMusic,
        &s_mixahead, &s_mixPreStep, &s_show, &s_testsound, &s_debugdynamic, &s_lip_threshold_1,
        &s_lip_threshold_2, &s_lip_threshold_3, &s_lip_threshold_4, &s_language,
        &s_soundpoolmegs}) {
    *kept = nullptr;
  }
}

int S_MediaLevel() { return re.RegisterMedia_GetLevel ? re.RegisterMedia_GetLevel() : 0; }

void S_Init() {
  // Over a running system a start is a restart, never a second device and command set.
  if (s_soundStarted) S_Shutdown();
  Com_Printf("\n------- sound initialization -------\n");
  s_volume = Cvar_Get("s_volume", "0.5", CVAR_ARCHIVE);
  s_volumeVoice = Cvar_Get("s_volumeVoice", "1.0", CVAR_ARCHIVE);
  s_musicVolume = Cvar_Get("s_musicvolume", "0.25", CVAR_ARCHIVE);
  s_separation = Cvar_Get("s_separation", "0.5", CVAR_ARCHIVE);
  s_khz = Cvar_Get("s_khz", "22", CVAR_ARCHIVE | CVAR_LATCH);
  s_allowDynamicMusic = Cvar_Get("s_allowDynamicMusic", "1", CVAR_ARCHIVE);
  s_mixahead = Cvar_Get("s_mixahead", "0.2", CVAR_ARCHIVE);
  s_mixPreStep = Cvar_Get("s_mixPreStep", "0.05", CVAR_ARCHIVE);
  s_show = Cvar_Get("s_show", "0", CVAR_CHEAT);
  s_testsound = Cvar_Get("s_testsound", "0", CVAR_CHEAT);
  s_debugdynamic = Cvar_Get("s_debugdynamic", "0", 0);
  // S_DoLipSynchs multiplies the four thresholds by a sound's fMaxVol. With fMaxVol 100, a value
  // below 30 gives level -1, below 400 gives 1, below 600 gives 2, below 800 gives 3, and anything
  // higher gives 4.
  s_lip_threshold_1 = Cvar_Get("s_threshold1", "0.3", 0);
  s_lip_threshold_2 = Cvar_Get("s_threshold2", "4", 0);
  s_lip_threshold_3 = Cvar_Get("s_threshold3", "6", 0);
  s_lip_threshold_4 = Cvar_Get("s_threshold4", "8", 0);
  s_language = Cvar_Get("s_language", "english", CVAR_ARCHIVE | CVAR_NORESTART);
  // Volumes past 1 would overflow the mixer's products, and a volume that is not a number
  // would stay in the music's smoothed volume for good; the two mixing times, as seconds
  // ahead of the play position, are multiplied into the 32-bit sample clock.
  for (cvar_t* v : {s_volume, s_volumeVoice, s_musicVolume, s_separation, s_mixahead, s_mixPreStep}) {
    Cvar_CheckRange(v, 0, 1, qfalse);
  }
  MP3_InitCvars();

  cvar_t* initsound = Cvar_Get("s_initsound", "1", 0);
  // Tested only after the variables exist, so code that reads them still finds them with sound
  // turned off.
  if (!initsound->integer) {
    s_soundStarted = 0;
    Com_Printf("not initializing.\n");
    Com_Printf("------------------------------------\n");
    return;
  }

  // A start whose output failed left them registered, and S_Shutdown leaves them then.
  for (const char* cmd : {"play", "music", "stopmusic", "soundlist", "soundinfo", "soundstop",
                          "mp3_calcvols", "s_dynamic"}) {
    Cmd_RemoveCommand(cmd);
  }
  Cmd_AddCommand("play", S_Play_f);
  Cmd_AddCommand("music", S_Music_f);
  Cmd_AddCommand("stopmusic", S_StopMusic_f);
  Cmd_AddCommand("soundlist", S_SoundList_f);
  Cmd_AddCommand("soundinfo", S_SoundInfo_f);
  Cmd_AddCommand("soundstop", S_StopAllSounds);
  Cmd_AddCommand("mp3_calcvols", S_MP3_CalcVols_f);
  Cmd_AddCommand("s_dynamic", S_SetDynamicMusic_f);

  if (!snd_output.Init()) {
    // The game still fills the list of sets to load, for a later sound restart.
    AS_Init();
    return;
  }

  s_soundStarted = 1;
  // Stays set until S_BeginRegistration clears it.
  s_soundMuted = 1;
  AS_Init();
  S_ResetSoundTime();
  S_StopAllSounds();
}

void S_Shutdown() {
  if (!s_soundStarted) return;
  // Record 0 is skipped: its handle doubles as the "no sound" answer.
  for (int i = 1; i < s_numSfx; i++) S_FreeSfxData(&s_knownSfx[i]);
  // A track streamed from disk holds its file open.
  S_StopBackgroundTrack();
  S_UnCacheDynamicMusic();
  snd_output.Shutdown();
  MP3Kit_ReleaseAll();
  s_soundStarted = 0;
  AS_Free();
  for (const char* cmd : {"play", "music", "stopmusic", "stopsound", "soundlist", "soundinfo",
                          "soundstop", "mp3_calcvols", "s_dynamic"}) {
    Cmd_RemoveCommand(cmd);
  }
}

void S_BeginRegistration() {
  s_soundMuted = 0;
  // A filled table is kept, so a repeated call only unmutes.
  if (s_numSfx != 0) return;
  s_soundpoolmegs = Cvar_Get("s_soundpoolmegs", "25", CVAR_ARCHIVE);
  if (Sys_LowPhysicalMemory()) Cvar_Set("s_soundpoolmegs", "0");
  s_numSfx = 0;
  memset(s_knownSfx, 0, sizeof(s_knownSfx));
  memset(sfxHash, 0, sizeof(sfxHash));
  // The first name registered takes record 0, which keeps handle 0 from ever meaning a real sound.
  // With sound off the count stays 0, and a later call does this setup again.
  if (s_soundStarted) S_RegisterSound_Actual("sound/null.wav");
}

// Sums each lower-cased letter times its position plus 119, stopping at the first dot. For
// "ab.wav" that is 97 * 119 + 98 * 120 = 23303, and 23303 & 127 = 7; "AB.mp3" lands in chain 7
// too.
int S_HashSfxName(const char* name) {
  char stripped[MAX_QPATH];
  COM_StripExtension(name, stripped, sizeof(stripped));
  int hash = 0;
  for (int i = 0; stripped[i] != '\0' && stripped[i] != '.'; i++) {
    // tolower needs a non-negative argument, hence the unsigned cast. Bytes above 127 then count
    // as negative, and the final mask still yields a valid index.
    signed char letter = static_cast<signed char>(tolower(static_cast<unsigned char>(stripped[i])));
    if (letter == '\\') letter = '/';
    hash += letter * (i + 119);
  }
  return hash & (SFX_HASH_SIZE - 1);
}

// Finds or creates the record for a name, ignoring case and extension, so "x.wav" and "x.mp3"
// share one. It loads nothing; a null, empty or overlong name is fatal.
sfx_t* S_FindName(const char* name) {
  if (!name) Com_Error(ERR_FATAL, "S_FindName: NULL");
  if (!name[0]) Com_Error(ERR_FATAL, "S_FindName: empty name");
  if (strlen(name) >= MAX_QPATH) Com_Error(ERR_FATAL, "Sound name too long: %s", name);

  char stripped[MAX_QPATH];
  COM_StripExtension(name, stripped, sizeof(stripped));
  const int hash = S_HashSfxName(name);
  for (sfx_t* sfx = sfxHash[hash]; sfx; sfx = sfx->pNext) {
    if (!Y_stricmp(sfx->sName, stripped)) return sfx;
  }

  sfx_t* sfx = nullptr;
  if (s_numSfx < MAX_SFX) {
    sfx = &s_knownSfx[s_numSfx++];
  } else {
    // With the table full, only a record whose sound failed to load may be reused.
    for (int i = 0; i < MAX_SFX && !sfx; i++) {
      if (s_knownSfx[i].bMissing) sfx = &s_knownSfx[i];
    }
    if (!sfx) Com_Error(ERR_FATAL, "S_FindName: out of sfx_t");
    // The reused record leaves the chain it was in.
    for (sfx_t** link = &sfxHash[S_HashSfxName(sfx->sName)]; *link; link = &(*link)->pNext) {
      if (*link == sfx) {
        *link = sfx->pNext;
        break;
      }
    }
  }
  // Also clears bMissing, so the new name gets its own attempt at loading.
  memset(sfx, 0, sizeof(*sfx));
  Y_strncpyz(sfx->sName, stripped, sizeof(sfx->sName));
  Y_strlwr(sfx->sName);
  sfx->pNext = sfxHash[hash];
  sfxHash[hash] = sfx;
  return sfx;
}

int S_memoryLoad(sfx_t* sfx) {
  const int ok = S_LoadSound(sfx);
  if (!ok) sfx->bMissing = qtrue;
  sfx->bInMemory = qtrue;
  return ok;
}

// Returns 0 on failure. A sound marked missing is not tried again here, which saves repeated file
// searches.
sfxHandle_t S_RegisterSound_Actual(const char* name) {
  sfx_t* sfx = S_FindName(name);
  SND_TouchSFX(sfx);
  if (sfx->bMissing) return 0;
  if (!sfx->pSoundData) {
    sfx->bInMemory = qfalse;
    if (!S_LoadSound(sfx)) {
      sfx->bMissing = qtrue;
      sfx->bInMemory = qtrue;
      return 0;
    }
    sfx->bInMemory = qtrue;
    // The load can succeed and still leave the record marked missing.
    if (sfx->bMissing) return 0;
  }
  return static_cast<sfxHandle_t>(sfx - s_knownSfx);
}

sfxHandle_t S_RegisterSound(const char* name) {
  if (!s_soundStarted) return 0;
  // Menus and scripts name sounds as text: an empty one is theirs to get wrong, not ours.
  if (!name || !name[0]) {
    Com_Printf("^3WARNING: S_RegisterSound: empty sound name\n");
    return 0;
  }
  // Reports the name here because S_FindName would end the program over it.
  if (strlen(name) >= MAX_QPATH) {
    Com_Printf("^1Sound name exceeds MAX_QPATH - %s\n", name);
    return 0;
  }
  return S_RegisterSound_Actual(name);
}

void S_ReloadAllUsedSounds() {
  if (!S_Running()) return;
  for (int i = 1; i < s_numSfx; i++) {
    sfx_t* sfx = &s_knownSfx[i];
    // Restores only unloaded sounds last used on the current level; missing ones are left alone.
    if (!sfx->bInMemory && !sfx->bMissing && sfx->iLevelLastUsedOn == S_MediaLevel()) {
      S_memoryLoad(sfx);
    }
  }
}

void S_DisableSounds() {
  if (s_soundStarted) S_StopAllSounds();
  s_soundMuted = 1;
}

float S_GetSampleLengthInMilliSeconds(sfxHandle_t sfxHandle) {
  if (!s_soundStarted) return 512000.0f;
  if (sfxHandle < 0 || sfxHandle >= s_numSfx) return 0.0f;
  // iSamples is counted at the output rate: 44100 samples at a speed of 22050 give 2000 ms.
  return static_cast<float>(s_knownSfx[sfxHandle].iSamples) / static_cast<float>(dma.speed) *
         1000.0f;
}
