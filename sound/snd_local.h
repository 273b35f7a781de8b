// The sound system's own records and state, shared by its files only: the registry, the
// channels, the loop requests, the raw-sample ring, the times and the console variables.
#pragma once

#include <cstdint>

#include "core/core.h"
#include "platform/platform.h"
#include "sound/snd_mp3.h"
#include "sound/sound.h"

constexpr int MAX_SFX = 10000;
constexpr int SFX_HASH_SIZE = 128;
constexpr int MAX_CHANNELS = 32;
constexpr int MAX_LOOP_SOUNDS = 64;
constexpr int MAX_SOUND_ENTITIES = 1024;
constexpr int MAX_RAW_SAMPLES = 16384;
constexpr int PAINTBUFFER_SIZE = 1024;
constexpr int START_SAMPLE = 0x7fffffff;

typedef enum { SFXC_PCM16 = 0, SFXC_MP3 = 1 } sfxCompression_t;
extern const char* const sSoundCompressionMethodStrings[2];

struct sfx_s {
  short* pSoundData;
  byte bMissing;
  byte bInMemory;
  int16_t iLevelLastUsedOn;
  sfxCompression_t eCompression;
  void* pMP3StreamHeader;  // streamed MP3 sounds only
  int iSamples;
  char sName[MAX_QPATH];
  int iTimeLastUsed;
  float fMaxVol;
  sfx_s* pNext;
};
typedef sfx_s sfx_t;

typedef int soundChannel_t;

struct channel_t {
  int iStartSample;
  int iEntNum;
  soundChannel_t eEntChannel;
  int iLeftVol;
  int iRightVol;
  int iMasterVol;
  vec3_t vOrigin;
  int bFixedOrigin;
  sfx_t* pSfx;
  int bLoopSound;
  // Kept last: clearing a channel leaves the window's bytes, dead once its counters are 0.
  mp3Channel_t MP3SlidingDecodeWindow;
};

struct loopRequest_t {
  byte ucVolume;
  vec3_t vOrigin;
  sfx_t* pSfx;
  int iMergeFrame;
  int iEntNum;
  soundChannel_t eEntChannel;
};

struct portable_samplepair_t {
  int left;
  int right;
};

struct wavinfo_t {
  int iFormat;
  int iRate;
  int iWidth;
  int iChannels;
  int iSamples;
  int iDataOffset;
};

// Run state and the registry (snd_registry.cpp).
extern int s_soundStarted;
extern int s_numSfx;
extern sfx_t s_knownSfx[MAX_SFX];
extern cvar_t* s_volume;
extern cvar_t* s_volumeVoice;
extern cvar_t* s_musicVolume;
extern cvar_t* s_separation;
extern cvar_t* s_khz;
extern cvar_t* s_allowDynamicMusic;
extern cvar_t* s_mixahead;
extern cvar_t* s_mixPreStep;
extern cvar_t* s_show;
extern cvar_t* s_testsound;
extern cvar_t* s_debugdynamic;
extern cvar_t* s_lip_threshold_1;
extern cvar_t* s_lip_threshold_2;
extern cvar_t* s_lip_threshold_3;
extern cvar_t* s_lip_threshold_4;
extern cvar_t* s_language;
extern cvar_t* s_soundpoolmegs;

// The platform's audio output, replaceable so that tests mix into a buffer of their own with a
// play position they script.
struct sndOutput_t {
  bool (*Init)();
  void (*Shutdown)();
  int (*GetDMAPos)();
};
extern sndOutput_t snd_output;

inline bool S_Running() { return s_soundStarted && !s_soundMuted; }
int S_HashSfxName(const char* name);
sfx_t* S_FindName(const char* name);
sfxHandle_t S_RegisterSound_Actual(const char* name);
int S_memoryLoad(sfx_t* sfx);
int S_MediaLevel();  // the renderer's media level, 0 without a renderer
// The variables this system keeps, cleared by the tests' console reset.
void S_ForgetVariables();

// Loading and sound memory (snd_wav.cpp, snd_load.cpp).
wavinfo_t GetWavinfo(const char* name, const byte* data, int length);
constexpr int kMinWavRate = 1000;
constexpr int kMaxWavRate = 192000;
constexpr int kMaxSoundSamples = 1 << 28;  // longer than three hours at 22,050 Hz
// Output samples for inSamples at inRate converted to outRate, or -1 when out of range.
int S_ResampledCount(int inSamples, int inRate, int outRate);
// Nearest-earlier-sample conversion of inSamples into outCount 16-bit samples; answers the peak
// level (the largest |sample| >> 8).
int S_ResampleInto(short* out, int outCount, const byte* data, int inSamples, int inRate,
                   int outRate, int inWidth);
int S_LoadSound(sfx_t* sfx);
void SND_TouchSFX(sfx_t* sfx);
int SND_FreeOldestSound(sfx_t* spare);
int S_FreeSfxData(sfx_t* sfx);  // bytes released; clears bInMemory
int S_FindWavChunk(fileHandle_t f, const char* chunk);
void S_SoundInfo_f();
void S_SoundList_f();
void S_DisplayFreeMemory();

// Channels (snd_channels.cpp).
extern channel_t s_channels[MAX_CHANNELS];
extern loopRequest_t loopSounds[MAX_LOOP_SOUNDS];
extern int numLoopSounds;
extern int listener_number;
extern vec3_t listener_origin;
extern vec3_t listener_axis[3];
extern vec3_t s_entityPosition[MAX_SOUND_ENTITIES];
extern int s_entityWavVol_back[MAX_SOUND_ENTITIES];
channel_t* S_PickChannel(int entnum, int entchannel);
void S_SpatializeOrigin(const vec3_t origin, int master, int* left, int* right, int entchannel);
void S_StartAmbientSound(const vec3_t origin, int entnum, unsigned char volume, sfxHandle_t sfx);
void S_AddAmbientLoopingSound(const vec3_t origin, unsigned char volume, sfxHandle_t sfx);
void S_StartLocalLoopingSound(sfxHandle_t sfx);
void S_AddLoopSounds();
void S_ClearChannel(channel_t* ch);

// Update, raw samples and lip sync (snd_update.cpp).
extern int s_paintedtime;
extern portable_samplepair_t s_rawsamples[MAX_RAW_SAMPLES];
extern int next_amplitude;
void S_Update_();
void S_GetSoundtime();
bool S_ScanChannelStarts();
void S_DoLipSynchs(int time);
portable_samplepair_t* S_GetRawSamplePointer();
void S_ResetSoundTime();  // the clock back to 0, as at start-up
void S_EndRawStream();    // drops what the raw stream holds, waiting or not

// Mixer (snd_mix.cpp).
extern portable_samplepair_t paintbuffer[PAINTBUFFER_SIZE];
void S_PaintChannels(int endtime);
void S_TransferPaintBuffer(int endtime);
// A volume as the mixer's factor: volume x 256, held to 0..256.
int S_VolumeFactor(float value);
// Decodes count samples of a streamed channel from sampleOffset and adds them at bufferOffset.
void S_PaintChannelFromMP3(channel_t* ch, int count, int sampleOffset, int bufferOffset, int vol);
// Adds count 16-bit samples scaled by vol (0..256) and the channel's volumes into out.
void S_PaintPCM(portable_samplepair_t* out, const short* samples, int count, int vol,
                int leftVol, int rightVol);
