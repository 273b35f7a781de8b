// MP3 samples and streams inside the sound system: the frame-at-a-time decoder layer over
// libmpg123, whole-file validity, size and decode, the ID3v1 entries, and streams; and the
// dynamic music's data, whose pieces are MP3 streams.
#pragma once

#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "core/core.h"

constexpr int MP3_PACKET_MAX = 4608;       // one MPEG-1 stereo frame of 16-bit samples
constexpr int MP3_DECODE_WINDOW = 50000;   // a channel's window of decoded bytes
constexpr int MP3_TAG_BYTES = 128;         // the ID3v1 tag at the file's end
extern const char sKEY_UNCOMP[];           // "#UNCOMP"
extern const char sKEY_MAXVOL[];           // "#MAXVOL"

// One MPEG audio Layer III frame header, as our own parser reads it.
struct mp3FrameHeader_t {
  int version;     // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int bitrate;     // kbit/s
  int rate;        // Hz
  int padding;
  int mode;        // 3 single channel
  int channels;
  int frameBytes;  // header included
  int samples;     // per channel: 1152 for MPEG-1, 576 otherwise
};
// The frame size when the 4 bytes at p are a Layer III header we decode, else 0.
int MP3_ParseFrameHeader(const byte* p, int avail, mp3FrameHeader_t* h);

// The decoder layer's part of a stream. Plain fields only, so streams copy by value: the
// libmpg123 handle lives in a pool and the stream only names its slot; a stream whose slot
// is no longer its own (it was copied, or the slot went to another) takes a fresh handle and
// re-primes it from the frames before its position.
constexpr int MP3_RECENT_FRAMES = 32;
struct mp3Decoder_t {
  int iBindSlot;             // -1: none
  unsigned iBindGeneration;
  int iFileVersion, iFileRate, iFileChannels, iFrameSamples;
  int iReduction, iConvert;  // 0/1/2 full, half, quarter rate; 1 mono, +8 8-bit
  int iOutRate, iOutChannels, iOutBits, iPacketBytes;
  int iFramesDone;
  int iRecentPos[MP3_RECENT_FRAMES];  // stream offsets of the last frames, by frame number
  // The bytes at pSource are stream bytes iSourceBase .. iSourceBase + iSourceHeld - 1.
  int iSourceBase, iSourceHeld;
};

struct MP3STREAM {
  mp3Decoder_t kit;
  const byte* pSource;
  int iSourceLeft;
  int iSourcePos;
  int iFrameBytes;
  int iDecodedTotal;
  int iDecodedLast;
  int iRestartReduction;
  int iRestartConvert;
  int iRestartSourceLeft;
  int iRestartSourcePos;
  byte bufPacket[MP3_PACKET_MAX];
  int iInfoLength;
  int iInfoRate;
  int iInfoChannels;
  int iInfoWidth;
};
static_assert(std::is_trivially_copyable_v<MP3STREAM>);

// ---- the decoder kit ----
// The length of the ID3v2 tag that begins data, footer included (it may run past length);
// 0 when there is none. Its first 10 bytes are enough.
int MP3_ID3v2TagBytes(const byte* data, int length);
// Finds the first frame among the first searchBytes bytes (a leading ID3v2 tag is passed
// over): its size, or 0 when there is none; the header and its offset are filled.
int MP3Kit_FindFirstFrame(const byte* data, int length, int searchBytes, mp3FrameHeader_t* h,
                          int* offset);
// Readies the stream's decoder for files like h at the reduction and convert codes; false
// when they are not ones it can serve.
bool MP3Kit_Prepare(MP3STREAM* s, const mp3FrameHeader_t& h, int reduction, int convert);
void MP3Kit_Info(const MP3STREAM* s, int* channels, int* rate, int* bits);
// Decodes (or with estimateOnly only sizes) the frame at stream offset s->iSourcePos, read
// from the bytes held; returns the source bytes consumed, 0 at the end or on a bad frame.
// Every frame gives exactly one packet of iPacketBytes.
int MP3Kit_Decode(MP3STREAM* s, byte* out, int* produced, bool estimateOnly);
// Aims a stream at bytes held in a window: pSource[0] is stream byte windowStart.
void MP3Stream_SetSourceWindow(MP3STREAM* s, const byte* bytes, int windowStart, int windowBytes);
void MP3Kit_ReleaseAll();  // frees the pooled handles (shutdown, tests)

// ---- whole files; each returns null or an "MP3ERR: ..." message ----
const char* C_MP3_IsValid(const byte* data, int length, qboolean stereo);
const char* C_MP3_GetHeaderData(const byte* data, int length, int* rate, int* width,
                                int* channels, qboolean stereo);
const char* C_MP3_GetUnpackedSize(const byte* data, int length, int* size, qboolean stereo);
// Decodes into buffer, stopping before a packet that would not fit in bufferSize.
const char* C_MP3_UnpackRawPCM(const byte* data, int length, int* bytes, byte* buffer,
                               int bufferSize, qboolean stereo);

int MP3_IsValid(const char* path, const byte* data, int length, qboolean stereo);
int MP3_GetUnpackedSize(const char* path, const byte* data, int length, qboolean stereo);
int MP3_UnpackRawPCM(const char* path, const byte* data, int length, byte* buffer,
                     int bufferSize, qboolean stereo);
int MP3_FakeUpWAVInfo(const char* path, const byte* data, int length, int size, int* format,
                      int* rate, int* width, int* channels, int* samples, int* offset,
                      qboolean stereo);
// 1 when the file ends in a tag holding both entries; *tag is the tag's start whenever the
// last 128 bytes begin with "TAG". Any out may be null.
bool MP3_HasTag(const byte* data, int length);  // the last 128 bytes begin with "TAG"
int MP3_ReadSpecialTagInfo(const byte* data, int length, const byte** tag, int* uncompressed,
                           float* maxvol);
void MP3_InitCvars();
// The loudest level (largest |sample| >> 8, 0..128) of 16-bit mono samples converted to the
// output rate as loaded sounds are.
float MP3_MeasureMaxVol(const byte* pcm, int samples, int inRate);
void S_MP3_CalcVols_f();  // "mp3_calcvols [-rescan] [-stereo] <dir>"

// ---- streams ----
// held: the bytes actually at data when only the file's start is (music from disk); the
// decoder never reads beyond them. -1: all length bytes.
const char* C_MP3Stream_DecodeInit(MP3STREAM* s, const byte* data, int length, int rate,
                                   int bits, qboolean stereo, int held = -1);
int C_MP3Stream_Decode(MP3STREAM* s, qboolean estimateOnly);
int MP3Stream_Decode(MP3STREAM* s);
int MP3Stream_InitPlayingTimeFields(MP3STREAM* s, const char* path, const byte* data, int length,
                                    qboolean stereo);
float MP3Stream_GetPlayingTimeInSeconds(const MP3STREAM* s);
float MP3Stream_GetRemainingTimeInSeconds(const MP3STREAM* s);

// What a sound record keeps for a streamed MP3. The sound core copies these into its record
// (fMaxVol, iSamples, pSoundData, pMP3StreamHeader); the blocks come from the allocator it
// sets, so its memory budget applies.
struct mp3StreamedSound_t {
  float fMaxVol;
  int iSamples;
  byte* pSoundData;              // the file's bytes, TAG_SND_RAWDATA
  MP3STREAM* pMP3StreamHeader;   // TAG_SND_MP3STREAMHDR
};
extern void* (*MP3_Alloc)(int size, memtag_t tag);  // Z_Malloc unless the sound core sets one
int MP3Stream_InitFromFile(mp3StreamedSound_t* sfx, const byte* data, int length,
                           const char* path, int unpacked, qboolean stereo);

// The part of a playing channel that streams: the sound's header, the channel's copy of
// it, and its window of decoded bytes, of which byte 0 is stream byte iMP3DecodedStart.
struct mp3Channel_t {
  const MP3STREAM* pMP3StreamHeader;
  MP3STREAM tMP3Stream;
  int iMP3DecodedStart;
  int iMP3DecodedBytes;
  byte bufMP3Decoded[MP3_DECODE_WINDOW];
};
int MP3Stream_Rewind(mp3Channel_t* ch);
int MP3Stream_GetSamples(mp3Channel_t* ch, int startSample, int count, short* out,
                         qboolean stereo);
int MP3Stream_SeekTo(mp3Channel_t* ch, float seconds);

// ---- dynamic music data ("ext_data/dms.dat") ----
enum MusicState_e {
  eMusic_Explore,
  eMusic_Action,
  eMusic_Boss,
  eMusic_Death,
  eMusic_ActionTrans0,
  eMusic_ActionTrans1,
  eMusic_ActionTrans2,
  eMusic_ActionTrans3,
  eMusic_ExploreTrans0,
  eMusic_ExploreTrans1,
  eMusic_ExploreTrans2,
  eMusic_ExploreTrans3,
  eMusic_Explicit,
  eMusic_Silence,
  eMusic_Fade,
  eMusic_NUMBEROF
};

constexpr int MUSIC_NAME_SIZE = 64;
constexpr int MUSIC_MAX_EXITS = 4;
struct MusicExitPoint_t {
  char sNextFile[MUSIC_NAME_SIZE];
  char sNextMark[MUSIC_NAME_SIZE];
};
struct MusicExitTime_t {
  float fTime;
  int iExitPoint;
};
struct MusicNameLess {
  bool operator()(const std::string& a, const std::string& b) const;  // ignoring case
};
struct MusicFile_t {
  char sBaseName[MUSIC_NAME_SIZE];
  std::map<std::string, float, MusicNameLess> mapEntryMarkers;
  std::vector<MusicExitPoint_t> vExitPoints;
  std::vector<MusicExitTime_t> vExitTimes;  // sorted by time once read
};

void Music_SetLevelName(const char* psLevelName);
int Music_DynamicDataAvailable(const char* psDynamicMusicLabel);
// The level's data read from the text of a dms.dat (the unit under Music_DynamicDataAvailable).
bool Music_ParseLeveldataFromText(const char* text, int length, const char* level);
const char* Music_GetFileNameForState(MusicState_e eMusicState);
int Music_StateIsTransition(MusicState_e eMusicState);
int Music_StateCanBeInterrupted(MusicState_e eMusicState, MusicState_e eProposedMusicState);
int Music_AllowedToTransition(float fPlayingTimeElapsed, MusicState_e eMusicState,
                              MusicState_e* peNewMusicState, float* pfNewTrackEntryTime);
float Music_GetRandomEntryTime(MusicState_e eMusicState);
const char* Music_GetLevelSetName();
const char* Music_BaseStateToString(MusicState_e eMusicState, bool bDebugPrintQuery = false);
MusicFile_t* Music_GetBaseMusicFile(const char* psMusicState);
// Whether a piece's file exists; S_FileExists unless a test or fuzz target sets another.
extern int (*Music_FileExists)(const char* psFilename);
