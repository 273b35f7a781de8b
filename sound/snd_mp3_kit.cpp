// The MP3 decoder layer: our own Layer III frame-header parser and source accounting, with
// libmpg123 fed exactly one frame per decode from a pool of handles that streams bind to.
#include <mpg123.h>

#include <cstring>

#include "sound/snd_mp3.h"

namespace {

const int kBitrates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},  // MPEG-1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // MPEG-2, 2.5
};
const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

// 32 channels, 15 music records and a scratch stream can decode at the same time.
constexpr int kPoolSlots = 48;
struct poolSlot_t {
  mpg123_handle* mh;
  const MP3STREAM* owner;
  unsigned generation;
  int framesDone;  // the owner's position when the slot last decoded for it
  int sourcePos;
  unsigned lastUse;
};
poolSlot_t pool[kPoolSlots];
unsigned generations, uses;

bool SameFormat(const mp3FrameHeader_t& a, const mp3FrameHeader_t& b) {
  return a.version == b.version && a.rate == b.rate && a.channels == b.channels;
}

// A header that starts a stream: the next frame must follow it, or the data (or a tag) end.
bool FrameStartsStream(const byte* data, int length, int pos, const mp3FrameHeader_t& h) {
  const int next = pos + h.frameBytes;
  if (next > length) return false;
  if (next == length) return true;
  if (length - next >= 3 && memcmp(data + next, "TAG", 3) == 0) return true;
  mp3FrameHeader_t n;
  return MP3_ParseFrameHeader(data + next, length - next, &n) && SameFormat(h, n);
}

mpg123_handle* NewHandle(const mp3Decoder_t& k) {
  static const bool ready = mpg123_init() == MPG123_OK;
  if (!ready) return nullptr;
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (!mh) return nullptr;
  // No gapless trimming and the encoder's info frame decoded as an ordinary frame: every
  // frame then gives one whole packet, which is what the header walk counts.
  long flags = MPG123_QUIET | MPG123_IGNORE_INFOFRAME | MPG123_NO_READAHEAD;
  if (k.iConvert & 1) flags |= MPG123_MONO_MIX;
  if (k.iConvert & 8) flags |= MPG123_FORCE_8BIT;
  const int enc = (k.iConvert & 8) ? MPG123_ENC_UNSIGNED_8 : MPG123_ENC_SIGNED_16;
  if (mpg123_param(mh, MPG123_FLAGS, flags, 0) != MPG123_OK ||
      mpg123_param(mh, MPG123_DOWN_SAMPLE, k.iReduction, 0) != MPG123_OK ||
      mpg123_format_none(mh) != MPG123_OK ||
      mpg123_format(mh, k.iOutRate, k.iOutChannels == 1 ? MPG123_MONO : MPG123_STEREO, enc) !=
          MPG123_OK ||
      mpg123_open_feed(mh) != MPG123_OK) {
    mpg123_delete(mh);
    return nullptr;
  }
  return mh;
}

// One frame in, its samples out (at most cap bytes); what the decoder made of it.
int FeedFrame(mpg123_handle* mh, const byte* frame, int bytes, byte* out, int cap) {
  if (mpg123_feed(mh, frame, static_cast<size_t>(bytes)) != MPG123_OK) return 0;
  int got = 0;
  for (int tries = 0; tries < 4; tries++) {
    off_t num;
    unsigned char* audio = nullptr;
    size_t n = 0;
    const int r = mpg123_decode_frame(mh, &num, &audio, &n);
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK) break;
    const int take = n < static_cast<size_t>(cap - got) ? static_cast<int>(n) : cap - got;
    if (out && take > 0) memcpy(out + got, audio, static_cast<size_t>(take));
    got += take;
  }
  return got;
}

// The frame at stream offset pos when the stream holds all of it and it matches the file.
const byte* HeldFrame(const MP3STREAM* s, int pos, int* bytes) {
  const mp3Decoder_t& k = s->kit;
  if (!s->pSource || pos < k.iSourceBase || pos - k.iSourceBase > k.iSourceHeld - 4) return nullptr;
  const byte* p = s->pSource + (pos - k.iSourceBase);
  const int avail = k.iSourceHeld - (pos - k.iSourceBase);
  mp3FrameHeader_t h;
  if (!MP3_ParseFrameHeader(p, avail, &h) || h.frameBytes > avail) return nullptr;
  if (h.version != k.iFileVersion || h.rate != k.iFileRate || h.channels != k.iFileChannels)
    return nullptr;
  *bytes = h.frameBytes;
  return p;
}

// A handle of the stream's own, rebuilt to the state it would have after its frames so far:
// the frames before its position (enough to refill the bit reservoir and the filters) are
// decoded and thrown away. Their number differs from the stream's frame count by a multiple
// of 8, so the synthesis filter's buffer rotation also stands where a continuous decode has it.
poolSlot_t* BindHandle(MP3STREAM* s) {
  mp3Decoder_t& k = s->kit;
  if (k.iBindSlot >= 0 && k.iBindSlot < kPoolSlots) {
    poolSlot_t& slot = pool[k.iBindSlot];
    if (slot.mh && slot.owner == s && slot.generation == k.iBindGeneration &&
        slot.framesDone == k.iFramesDone && slot.sourcePos == s->iSourcePos)
      return &slot;
  }
  int pick = 0;
  for (int i = 0; i < kPoolSlots; i++) {
    if (!pool[i].mh) {
      pick = i;
      break;
    }
    if (pool[i].lastUse < pool[pick].lastUse) pick = i;
  }
  poolSlot_t& slot = pool[pick];
  if (slot.mh) mpg123_delete(slot.mh);
  slot = {};
  slot.mh = NewHandle(k);
  if (!slot.mh) return nullptr;
  slot.owner = s;
  slot.generation = ++generations;
  k.iBindSlot = pick;
  k.iBindGeneration = slot.generation;

  const int done = k.iFramesDone;
  const int prime = done <= MP3_RECENT_FRAMES ? done : MP3_RECENT_FRAMES - 8 + done % 8;
  for (int j = done - prime; j < done; j++) {
    int bytes = 0;
    const byte* frame = HeldFrame(s, k.iRecentPos[j % MP3_RECENT_FRAMES], &bytes);
    if (frame) FeedFrame(slot.mh, frame, bytes, nullptr, MP3_PACKET_MAX);
  }
  slot.framesDone = done;
  slot.sourcePos = s->iSourcePos;
  return &slot;
}

}  // namespace

int MP3_ParseFrameHeader(const byte* p, int avail, mp3FrameHeader_t* h) {
  if (avail < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  const int versionBits = (p[1] >> 3) & 3, layerBits = (p[1] >> 1) & 3;
  const int bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits != 1 || rateIndex == 3) return 0;
  // Free-format frames (index 0) carry no size in their header.
  if (bitrateIndex == 0 || bitrateIndex == 15) return 0;
  mp3FrameHeader_t r;
  r.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  r.bitrate = kBitrates[r.version == 0 ? 0 : 1][bitrateIndex];
  r.rate = kRates[r.version][rateIndex];
  r.padding = (p[2] >> 1) & 1;
  r.mode = p[3] >> 6;
  r.channels = r.mode == 3 ? 1 : 2;
  r.samples = r.version == 0 ? 1152 : 576;
  r.frameBytes = (r.version == 0 ? 144000 : 72000) * r.bitrate / r.rate + r.padding;
  *h = r;
  return r.frameBytes;
}

int MP3_ID3v2TagBytes(const byte* data, int length) {
  if (!data || length < 10 || memcmp(data, "ID3", 3) != 0) return 0;
  for (int i = 6; i < 10; i++)
    if (data[i] & 0x80) return 0;
  const int size = (data[6] << 21) | (data[7] << 14) | (data[8] << 7) | data[9];
  return 10 + size + ((data[5] & 0x10) ? 10 : 0);
}

int MP3Kit_FindFirstFrame(const byte* data, int length, int searchBytes, mp3FrameHeader_t* h,
                          int* offset) {
  if (!data || length < 4) return 0;
  if (searchBytes > length) searchBytes = length;
  const int tag = MP3_ID3v2TagBytes(data, length);
  for (int pos = tag <= length ? tag : 0; pos < searchBytes && pos <= length - 4; pos++) {
    mp3FrameHeader_t c;
    if (data[pos] != 0xFF || !MP3_ParseFrameHeader(data + pos, length - pos, &c)) continue;
    if (!FrameStartsStream(data, length, pos, c)) continue;
    *h = c;
    *offset = pos;
    return c.frameBytes;
  }
  return 0;
}

bool MP3Kit_Prepare(MP3STREAM* s, const mp3FrameHeader_t& h, int reduction, int convert) {
  if (reduction < 0 || reduction > 2 || (convert & ~9) != 0) return false;
  mp3Decoder_t& k = s->kit;
  k.iBindSlot = -1;  // the next decode takes a handle with these settings
  k.iFileVersion = h.version;
  k.iFileRate = h.rate;
  k.iFileChannels = h.channels;
  k.iFrameSamples = h.samples;
  k.iReduction = reduction;
  k.iConvert = convert;
  k.iOutRate = h.rate >> reduction;
  k.iOutChannels = (convert & 1) ? 1 : h.channels;
  k.iOutBits = (convert & 8) ? 8 : 16;
  k.iPacketBytes = (h.samples * k.iOutChannels * (k.iOutBits / 8)) >> reduction;
  return true;
}

void MP3Kit_Info(const MP3STREAM* s, int* channels, int* rate, int* bits) {
  *channels = s->kit.iOutChannels;
  *rate = s->kit.iOutRate;
  *bits = s->kit.iOutBits;
}

int MP3Kit_Decode(MP3STREAM* s, byte* out, int* produced, bool estimateOnly) {
  *produced = 0;
  mp3Decoder_t& k = s->kit;
  if (k.iPacketBytes <= 0 || k.iPacketBytes > MP3_PACKET_MAX) return 0;
  int bytes = 0;
  const byte* frame = HeldFrame(s, s->iSourcePos, &bytes);
  if (!frame) return 0;
  if (!estimateOnly) {
    poolSlot_t* slot = BindHandle(s);
    const int got = slot ? FeedFrame(slot->mh, frame, bytes, out, k.iPacketBytes) : 0;
    // A frame the decoder could not use (a reservoir it never saw, a broken frame) still
    // stands for its packet, as silence, so the decode keeps to the header walk's count.
    memset(out + got, k.iOutBits == 8 ? 0x80 : 0, static_cast<size_t>(k.iPacketBytes - got));
    if (slot) {
      slot->framesDone = k.iFramesDone + 1;
      slot->sourcePos = s->iSourcePos + bytes;
      slot->lastUse = ++uses;
    }
  }
  k.iRecentPos[k.iFramesDone % MP3_RECENT_FRAMES] = s->iSourcePos;
  k.iFramesDone++;
  *produced = k.iPacketBytes;
  return bytes;
}

void MP3Stream_SetSourceWindow(MP3STREAM* s, const byte* bytes, int windowStart, int windowBytes) {
  s->pSource = bytes;
  s->kit.iSourceBase = windowStart;
  s->kit.iSourceHeld = windowBytes;
}

void MP3Kit_ReleaseAll() {
  for (poolSlot_t& slot : pool) {
    if (slot.mh) mpg123_delete(slot.mh);
    slot = {};
  }
}
