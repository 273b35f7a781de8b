// Background music inside the sound system: one record per music state, the explicit and
// dynamic modes, and the feeding of the playing tracks into the raw-sample stream.
#pragma once

#include "sound/snd_local.h"
#include "sound/snd_mp3.h"

constexpr int MUSIC_STREAM_WINDOW = 20000;  // file bytes held for a track streamed from disk
constexpr int MUSIC_READ_CHUNK = 10000;
constexpr int MUSIC_MP3_PASS_BYTES = 4096;  // decoded bytes fed per pass
constexpr int MUSIC_WAV_PASS_BYTES = 30000;
constexpr int MUSIC_TRACK_FOREVER = 0x7fffffff;
constexpr int MUSIC_HFILE_IN_MEMORY = -1;
constexpr int MUSIC_NAME_BUFFER = MAX_QPATH + 8;  // a 63-character name and ".mp3"

struct MusicInfo_t {
  int bIsMP3;
  sfx_t sfxMP3;
  MP3STREAM tMP3StreamHeader;
  channel_t chMP3;
  byte byStreamWindow[MUSIC_STREAM_WINDOW];
  int iStreamWindowEnd;
  int iStreamWindowStart;
  byte* pLoadedData;  // owned by records 0-11 only; the fade copy shares its source's
  char sLoadedDataName[MAX_QPATH];
  int iFileLength;
  int iXFadeStartTime;
  int iXFadeTarget;
  int iXFadeVolume;
  float fSmoothedVolume;
  int bPlaying;
  int bAvailable;
  int bExitPending;
  MusicState_e eNextState;
  float fNextEntryTime;
  fileHandle_t hFile;  // 0 stopped, MUSIC_HFILE_IN_MEMORY the data is in pLoadedData
  int iFormat;
  int iRate;
  int iWidth;
  int iChannels;
  int iTrackSamples;
  int iTrackSamplesLeft;
};
static_assert(std::is_trivially_copyable_v<MusicInfo_t>);

extern MusicInfo_t tMusic_Info[eMusic_NUMBEROF];
extern int bMusic_IsDynamic;
extern MusicState_e eMusic_StateRequest;
extern MusicState_e eMusic_StateActual;
extern char gsIntroMusic[MAX_QPATH];
extern char gsLoopMusic[MAX_QPATH];
extern char sMusic_BackgroundLoop[MAX_QPATH];
extern char sInfoOnly_CurrentDynamicMusicSet[MAX_QPATH];

// Tracks (snd_music.cpp).
void S_StopBackgroundTrack();
void S_UnCacheDynamicMusic();
int S_StartBackgroundTrack_Actual(MusicInfo_t* pMusicInfo, qboolean bCache, const char* intro,
                                  const char* loop);
int S_UpdateBackgroundTrack_Actual(MusicInfo_t* pMusicInfo, qboolean bFirstOrOnlyMusicTrack,
                                   float fDefaultVolume);
void S_Music_f();
void S_StopMusic_f();

// The per-frame logic and the dynamic states (snd_music_dynamic.cpp).
void S_UpdateBackgroundTrack();
void S_SwitchDynamicTracks(MusicState_e eNewState, int iStartVolume);
void S_SetDynamicMusic_f();
// The state's name for messages: "<unknown>" for one without.
const char* S_MusicStateName(MusicState_e eState, bool bDebug);
// Prints the debug line of a changed request when "s_debugdynamic" is set.
void S_NoteDynamicRequest();
// "( Dynamic music ON, request state: ... )" as "soundinfo" and "s_dynamic" print it.
void S_PrintDynamicMusicState();
