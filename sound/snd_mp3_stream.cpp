// MP3 streams: preparing one for the game's output, one packet per decode, playing times,
// streamed sounds, and a channel's sliding window of decoded samples with rewind and seek.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/cvar.h"
#include "core/zone.h"
#include "platform/platform.h"
#include "sound/snd_mp3.h"

namespace {

// Turns MP3 bytes into PCM in the game's format on demand. C_MP3Stream_DecodeInit has to succeed
// first: it finds the first frame and settles the output format, after which C_MP3Stream_Decode
// advances one frame per call. MP3Stream_InitFromFile keeps a sound compressed, beside a stream
// header that holds the start state. A channel decodes with its own copy of such a header, which
// MP3Stream_Rewind restores and MP3Stream_GetSamples and MP3Stream_SeekTo move forward. Playing
// times rest on the iInfo fields, zero until MP3Stream_InitPlayingTimeFields fills them.
void* ZoneAlloc(int size, memtag_t tag) { return Z_Malloc(size, tag); }

constexpr int kWindowKeep = 37500;  // the window moves once it holds more than this
constexpr int kWindowStep = 12500;  // by this many bytes

// How many file-rate bytes one output byte stands for.
int RateFactor(int fileRate) {
  // A 44100 Hz file at 22050 Hz output gives 2. A file slower than the output divides to 0, which
  // is raised to 1.
  const int f = dma.speed > 0 ? fileRate / dma.speed : 1;
  return f > 0 ? f : 1;
}

// Copies stream bytes [from, from + n) out of the window; what it does not hold is silence.
void CopyFromWindow(const mp3Channel_t* ch, int64_t from, int n, byte* out) {
  memset(out, 0, static_cast<size_t>(n));
  // With a window of 10000 bytes from 12500, a request for 4000 bytes from 20000 copies 20000 to
  // 22500 and leaves the last 1500 bytes zero.
  const int64_t lo = from > ch->iMP3DecodedStart ? from : ch->iMP3DecodedStart;
  const int64_t winEnd = static_cast<int64_t>(ch->iMP3DecodedStart) + ch->iMP3DecodedBytes;
  const int64_t hi = from + n < winEnd ? from + n : winEnd;
  if (hi > lo)
    memcpy(out + (lo - from), ch->bufMP3Decoded + (lo - ch->iMP3DecodedStart),
           static_cast<size_t>(hi - lo));
}

}  // namespace

// MP3Stream_InitFromFile takes its memory through this pointer, so another allocator can be put in
// place of the zone.
void* (*MP3_Alloc)(int size, memtag_t tag) = ZoneAlloc;

const char* C_MP3Stream_DecodeInit(MP3STREAM* s, const byte* data, int length, int rate,
                                   int bits, qboolean stereo, int held) {
  // length is the whole file's size and held the part present in data; a negative held means all
  // of it.
  if (held < 0 || held > length) held = length;
  memset(s, 0, sizeof(*s));
  // The memset left 0, which is a real slot number; -1 means no decoder handle is bound.
  s->kit.iBindSlot = -1;
  s->pSource = data;
  s->iSourceLeft = length;
  mp3FrameHeader_t h;
  int offset = 0;
  s->iFrameBytes = MP3Kit_FindFirstFrame(data, held, held / 2, &h, &offset);
  s->iSourcePos = s->iFrameBytes ? offset : 0;
  int end = held;
  if (!stereo) {
    // Effects hold their whole file; the tag at its end is no frame.
    if (MP3_HasTag(data, held)) end -= MP3_TAG_BYTES;
    s->iSourceLeft = end - s->iSourcePos;
  }
  s->iRestartSourcePos = s->iSourcePos;
  s->iRestartSourceLeft = s->iSourceLeft;
  if (!s->iFrameBytes) return "MP3ERR: Errr.... something's broken with this MP3 file";
  MP3Stream_SetSourceWindow(s, data, 0, end);

  int convert = stereo ? 0 : 1;
  // The first pass asks for no conversion, so MP3Kit_Info reports the file's own rate and width
  // for the choice below.
  if (!MP3Kit_Prepare(s, h, 0, convert)) return "MP3ERR: Decoder failed to initialise";
  s->iRestartReduction = 0;
  s->iRestartConvert = convert;
  int channels, fileRate, fileBits;
  MP3Kit_Info(s, &channels, &fileRate, &fileBits);
  int reduction = 0;
  // A 44100 Hz file takes reduction 1 for 22050 Hz and 2 for 11025 Hz. A 48000 Hz file matches
  // neither for 22050 Hz, stays at 48000 and is refused by the last check.
  if (rate == fileRate / 2) reduction = 1;
  if (rate == fileRate / 4) reduction = 2;
  if (bits == fileBits / 2) convert |= 8;
  if (!MP3Kit_Prepare(s, h, reduction, convert))
    return "MP3ERR: Decoder failed to initialise for pass 2 sample adjust";
  s->iRestartReduction = reduction;
  s->iRestartConvert = convert;
  int outRate, outBits;
  MP3Kit_Info(s, &channels, &outRate, &outBits);
  if (outRate != rate || outBits != bits)
    return "MP3ERR: Decoder unable to convert to current game audio settings";
  return nullptr;
}

// Returns the packet's size in bytes, or 0 at the end or when no whole matching frame is held. An
// estimate moves the position and totals alike but leaves bufPacket as it was.
int C_MP3Stream_Decode(MP3STREAM* s, qboolean estimateOnly) {
  if (s->iSourceLeft <= 0) return 0;
  int produced = 0;
  const int consumed = MP3Kit_Decode(s, s->bufPacket, &produced, estimateOnly != qfalse);
  if (consumed <= 0) return 0;
  s->iSourcePos += consumed;
  s->iSourceLeft -= consumed;
  s->iDecodedTotal += produced;
  s->iDecodedLast = produced;
  return produced;
}

int MP3Stream_Decode(MP3STREAM* s) { return C_MP3Stream_Decode(s, qfalse); }

int MP3Stream_InitPlayingTimeFields(MP3STREAM* s, const char* path, const byte* data, int length,
                                    qboolean stereo) {
  int rate, width, channels, size = 0;
  if (const char* e = C_MP3_GetHeaderData(data, length, &rate, &width, &channels, stereo)) {
    Com_Printf("^1MP3Stream_InitPlayingTimeFields(): %s\n(File: %s)\n", e, path);
    return 0;
  }
  if (const char* e = C_MP3_GetUnpackedSize(data, length, &size, stereo)) {
    Com_Printf("^1%s\n(File: %s)\n", e, path);
    return 0;
  }
  if (!size) return 0;
  // Set together once both calls have succeeded, so a failure leaves the fields untouched.
  s->iInfoLength = size;
  s->iInfoRate = rate;
  s->iInfoChannels = channels;
  s->iInfoWidth = width;
  return 1;
}

float MP3Stream_GetPlayingTimeInSeconds(const MP3STREAM* s) {
  if (!s->iInfoLength || !s->iInfoRate || !s->iInfoChannels || !s->iInfoWidth) return 0;
  // 1764000 bytes at 44100 Hz, 2 channels and 2 bytes per sample give 10 seconds.
  return static_cast<float>(s->iInfoLength) / s->iInfoRate / s->iInfoChannels / s->iInfoWidth;
}

float MP3Stream_GetRemainingTimeInSeconds(const MP3STREAM* s) {
  if (!s->iInfoLength || !s->iInfoRate || !s->iInfoChannels || !s->iInfoWidth) return 0;
  // iInfoLength counts bytes at the file's rate, iDecodedTotal at the output rate. For that 10
  // second file at 22050 Hz output, 441000 decoded bytes stand for 882000, so 5 seconds remain.
  const double left = static_cast<double>(s->iInfoLength) -
                      static_cast<double>(RateFactor(s->iInfoRate)) * s->iDecodedTotal;
  return static_cast<float>(left / s->iInfoRate / s->iInfoChannels / s->iInfoWidth);
}

int MP3Stream_InitFromFile(mp3StreamedSound_t* sfx, const byte* data, int length,
                           const char* path, int unpacked, qboolean stereo) {
  const cvar_t* overhead = Cvar_FindVar("s_mp3overhead");
  // Keeping the sound compressed has to save more than the overhead setting; the sum is 64 bit so
  // that it cannot overflow.
  if (!overhead || !(static_cast<int64_t>(length) + overhead->integer < unpacked)) return 0;
  float maxvol = 128.0f;
  MP3_ReadSpecialTagInfo(data, length, nullptr, nullptr, &maxvol);
  sfx->fMaxVol = maxvol;
  const int speed = dma.speed > 0 ? dma.speed : 44100;
  int step = 44100 / speed;
  if (step < 1) step = 1;
  sfx->iSamples = (unpacked / 2) / step;
  if (stereo) sfx->iSamples /= 2;

  MP3STREAM local;
  // Set up on a local stream first, so a file that fails has allocated nothing.
  if (const char* e = C_MP3Stream_DecodeInit(&local, data, length, speed, 16, stereo)) {
    Com_Printf("^3File \"%s\": %s\n", path, e);
    sfx->pSoundData = nullptr;
    return 0;
  }
  sfx->pSoundData = static_cast<byte*>(MP3_Alloc(length, TAG_SND_RAWDATA));
  memcpy(sfx->pSoundData, data, static_cast<size_t>(length));
  // The stream still points at the caller's data and has to follow the copy before the header is
  // stored.
  local.pSource = sfx->pSoundData;
  sfx->pMP3StreamHeader = static_cast<MP3STREAM*>(MP3_Alloc(sizeof(MP3STREAM), TAG_SND_MP3STREAMHDR));
  memcpy(sfx->pMP3StreamHeader, &local, sizeof(local));
  return 1;
}

int MP3Stream_Rewind(mp3Channel_t* ch) {
  ch->iMP3DecodedBytes = 0;
  ch->iMP3DecodedStart = 0;
  // The header's bind slot is -1, so the next real decode builds a fresh handle instead of
  // continuing the old one.
  ch->tMP3Stream = *ch->pMP3StreamHeader;
  return 1;
}

int MP3Stream_GetSamples(mp3Channel_t* ch, int startSample, int count, short* out,
                         qboolean stereo) {
  if (count <= 0) return 1;
  // startSample counts stereo frames of 4 bytes or mono samples of 2, while count is in single
  // 16-bit values.
  const int64_t from = static_cast<int64_t>(startSample) * (stereo ? 4 : 2);
  const int bytes = count * 2;
  byte* dest = reinterpret_cast<byte*>(out);
  if (from < ch->iMP3DecodedStart) {
    memset(dest, 0, static_cast<size_t>(bytes));
    return 0;
  }
  // The comparison is strict, so a request that ends exactly at the window's end decodes one more
  // packet.
  while (!(from + bytes < static_cast<int64_t>(ch->iMP3DecodedStart) + ch->iMP3DecodedBytes)) {
    const int got = C_MP3Stream_Decode(&ch->tMP3Stream, qfalse);
    if (got <= 0) {
      memset(ch->bufMP3Decoded + ch->iMP3DecodedBytes, 0,
             static_cast<size_t>(MP3_DECODE_WINDOW - ch->iMP3DecodedBytes));
      CopyFromWindow(ch, from, bytes, dest);
      return 0;
    }
    memcpy(ch->bufMP3Decoded + ch->iMP3DecodedBytes, ch->tMP3Stream.bufPacket,
           static_cast<size_t>(got));
    ch->iMP3DecodedBytes += got;
    // The slide leaves over 25000 bytes. A request that fits in that together with one packet
    // therefore keeps its first byte in the window.
    if (ch->iMP3DecodedBytes > kWindowKeep) {
      memmove(ch->bufMP3Decoded, ch->bufMP3Decoded + kWindowStep,
              static_cast<size_t>(ch->iMP3DecodedBytes - kWindowStep));
      ch->iMP3DecodedBytes -= kWindowStep;
      ch->iMP3DecodedStart += kWindowStep;
    }
  }
  CopyFromWindow(ch, from, bytes, dest);
  return 1;
}

int MP3Stream_SeekTo(mp3Channel_t* ch, float seconds) {
  MP3Stream_Rewind(ch);
  MP3STREAM* s = &ch->tMP3Stream;
  const float total = MP3Stream_GetPlayingTimeInSeconds(s);
  float target = seconds > total ? total : seconds;
  if (target < 0) target = 0;
  for (;;) {
    // Without playing times total is 0, which holds the target at 0 and ends the seek at the
    // start.
    const float distance =
        s->iInfoLength ? target - (total - MP3Stream_GetRemainingTimeInSeconds(s)) : target;
    if (std::fabs(distance) <= 0.05f) return 1;
    // More than 3 seconds away frames are only counted; nearer ones are decoded, so the decoder's
    // state has settled on arrival. An MPEG-1 frame at 44100 Hz lasts 0.026 seconds and cannot
    // jump over the 0.1 second wide target zone.
    if (!C_MP3Stream_Decode(s, std::fabs(distance) > 3.0f ? qtrue : qfalse)) return 0;
  }
}
