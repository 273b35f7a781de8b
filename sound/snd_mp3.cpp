// Whole MP3 files: the game's validity rules, the header data, the decoded-size estimate, the
// whole decode and the ID3v1 entries, over the decoder layer of snd_mp3_kit.cpp.
#include <cstdlib>
#include <cstring>

#include "core/cvar.h"
#include "sound/snd_mp3.h"

// Checks, measures and decodes whole MP3 files held in memory, and reads two values stored in
// their ID3v1 tag. The C_MP3_ functions return null or a message, and the MP3_ wrappers print that
// message with the path and return 0. Size and decode share one path: SizeOrUnpack drops the tag,
// OpenWhole finds the first frame and prepares a decoder, and WalkFrames steps through the frames.
// A null output buffer is what makes that walk an estimate.
const char sKEY_UNCOMP[] = "#UNCOMP";
const char sKEY_MAXVOL[] = "#MAXVOL";

namespace {

// A fresh stream over the file's bytes, prepared at full rate; null or the message.
const char* OpenWhole(MP3STREAM* s, const byte* data, int length, qboolean stereo,
                      const char* noFrame, int* firstFrame, int* frameBytes) {
  memset(s, 0, sizeof(*s));
  // Set after the clearing because 0 would name a pool slot, while -1 means none.
  s->kit.iBindSlot = -1;
  mp3FrameHeader_t h;
  *frameBytes = MP3Kit_FindFirstFrame(data, length, length / 2, &h, firstFrame);
  if (!*frameBytes) return noFrame;
  if (!MP3Kit_Prepare(s, h, 0, stereo ? 0 : 1)) return "MP3ERR: Decoder failed to initialise";
  // The stream points into the caller's bytes, so data must stay valid for as long as s is used.
  MP3Stream_SetSourceWindow(s, data, 0, length);
  return nullptr;
}

// The frame walk shared by the estimate and the decode: frames from the first on, until one
// does not fit in what is left or consumes nothing. Without out, only the sizes are added.
int WalkFrames(MP3STREAM* s, int length, int firstFrame, int frameBytes, byte* out, int outSize) {
  int remaining = length - firstFrame, total = 0;
  s->iSourcePos = firstFrame;
  // A file too short for even its first frame gives 0 bytes, which is not reported as an error.
  if (remaining < frameBytes) return 0;
  while (remaining > 0) {
    // An estimate has no output, so the stream's own packet buffer stands in as the destination.
    byte* dest = out ? out + total : s->bufPacket;
    // Only whole packets are written: with 2304-byte packets, a 5000-byte buffer receives 4608
    // bytes.
    if (out && outSize - total < s->kit.iPacketBytes) break;
    int produced = 0;
    const int consumed = MP3Kit_Decode(s, dest, &produced, out == nullptr);
    // The end of the data and a bad frame both stop the walk, and the total so far is kept.
    if (consumed <= 0) break;
    s->iSourcePos += consumed;
    remaining -= consumed;
    total += produced;
  }
  return total;
}

// A decimal value after a key in a tag field, read from a terminated copy of the field.
bool TagValue(const byte* field, int fieldBytes, const char* key, char* value, int valueSize) {
  // Both keys are 7 characters long, and the field must hold at least that many bytes.
  if (memcmp(field, key, 7) != 0) return false;
  int n = fieldBytes - 7;
  // Leaves room for the terminator, which the fixed-width tag field may lack and atoi and atof
  // need.
  if (n > valueSize - 1) n = valueSize - 1;
  memcpy(value, field + 7, static_cast<size_t>(n));
  value[n] = 0;
  return true;
}

}  // namespace

// The checks run from cheap to costly, and the first failure decides the message. The frame must
// start in the first half of the file.
const char* C_MP3_IsValid(const byte* data, int length, qboolean stereo) {
  MP3STREAM s;
  memset(&s, 0, sizeof(s));
  mp3FrameHeader_t h;
  int offset = 0;
  if (!MP3Kit_FindFirstFrame(data, length, length / 2, &h, &offset))
    return "MP3ERR: Bad or unsupported file!";
  int convert = stereo ? 0 : 1;
  // A file with two channels that is wanted as mono is still accepted up to 98000 bytes, or at
  // exactly 1050024; the convert code then makes it mono.
  if (h.mode != 3 && !stereo && length > 98000 && length != 1050024)
    return "MP3ERR: Sound file is stereo!";
  if (!MP3Kit_Prepare(&s, h, 0, convert)) return "MP3ERR: Decoder failed to initialise";
  // 2304 bytes are 1152 mono samples of 16 bits; stereo doubles that.
  if (!stereo && s.kit.iPacketBytes > 2304)
    return "MP3ERR: Source file has output packet size > 2304 bytes!";
  if (stereo && s.kit.iPacketBytes > 4608)
    return "MP3ERR: Source file has output packet size > 2304 (*2 for stereo) bytes!";
  int channels, rate, bits;
  MP3Kit_Info(&s, &channels, &rate, &bits);
  if (bits != 16) return "MP3ERR: Source file is not 16bit!";
  if (rate != 44100) return "MP3ERR: Source file is not sampled @ 44100!";
  if (stereo && channels != 2) return "MP3ERR: Source file is not stereo!";
  return nullptr;
}

// The width is given in bytes, so 16 bits become 2. On failure rate, width and channels are left
// untouched.
const char* C_MP3_GetHeaderData(const byte* data, int length, int* rate, int* width,
                                int* channels, qboolean stereo) {
  MP3STREAM s;
  int first, frameBytes, bits;
  if (const char* e = OpenWhole(&s, data, length, stereo, "MP3ERR: Bad or unsupported file!",
                                &first, &frameBytes))
    return e;
  MP3Kit_Info(&s, channels, rate, &bits);
  *width = bits / 8;
  return nullptr;
}

// The estimate (no buffer) and the whole decode walk the same frames, the tag left out.
static const char* SizeOrUnpack(const byte* data, int length, int* bytes, byte* buffer, int bufferSize,
                         qboolean stereo) {
  *bytes = 0;
  // Cut before the search and the walk, so that the tag's 128 bytes are never taken for audio.
  if (MP3_HasTag(data, length)) length -= MP3_TAG_BYTES;
  MP3STREAM s;
  int first, frameBytes;
  if (const char* e = OpenWhole(&s, data, length, stereo, "MP3ERR: Bad or Unsupported MP3 file!",
                                &first, &frameBytes))
    return e;
  *bytes = WalkFrames(&s, length, first, frameBytes, buffer, bufferSize);
  return nullptr;
}

const char* C_MP3_GetUnpackedSize(const byte* data, int length, int* size, qboolean stereo) {
  return SizeOrUnpack(data, length, size, nullptr, 0, stereo);
}

const char* C_MP3_UnpackRawPCM(const byte* data, int length, int* bytes, byte* buffer,
                               int bufferSize, qboolean stereo) {
  static byte none;  // no buffer holds no packet
  return SizeOrUnpack(data, length, bytes, buffer ? buffer : &none, buffer ? bufferSize : 0, stereo);
}

bool MP3_HasTag(const byte* data, int length) {
  // The length test must come first, as it keeps the pointer from landing before the start of
  // data.
  return data && length >= MP3_TAG_BYTES && memcmp(data + length - MP3_TAG_BYTES, "TAG", 3) == 0;
}

int MP3_IsValid(const char* path, const byte* data, int length, qboolean stereo) {
  if (const char* e = C_MP3_IsValid(data, length, stereo)) {
    Com_Printf("^1%s(%s)\n", e, path);
    return 0;
  }
  return 1;
}

// A result of 0 can mean a failure, which is printed, or a file without one usable frame, which is
// not.
int MP3_GetUnpackedSize(const char* path, const byte* data, int length, qboolean stereo) {
  int size = 0;
  if (const char* e = C_MP3_GetUnpackedSize(data, length, &size, stereo)) {
    Com_Printf("^1%s\n(File: %s)\n", e, path);
    return 0;
  }
  return size;
}

int MP3_UnpackRawPCM(const char* path, const byte* data, int length, byte* buffer,
                     int bufferSize, qboolean stereo) {
  int bytes = 0;
  if (const char* e = C_MP3_UnpackRawPCM(data, length, &bytes, buffer, bufferSize, stereo)) {
    Com_Printf("^1%s\n(File: %s)\n", e, path);
    return 0;
  }
  return bytes;
}

// Describes the decoded sound as if it came from a WAV file: format 1 is PCM, and offset 0 means
// no header precedes the samples. size is the decoded byte count, so 2304 bytes of width 2 give
// 1152 samples; for stereo the count covers both channels together.
int MP3_FakeUpWAVInfo(const char* path, const byte* data, int length, int size, int* format,
                      int* rate, int* width, int* channels, int* samples, int* offset,
                      qboolean stereo) {
  if (const char* e = C_MP3_GetHeaderData(data, length, rate, width, channels, stereo)) {
    Com_Printf("^1%s\n(File: %s)\n", e, path);
    return 0;
  }
  *format = 1;
  *offset = 0;
  *samples = *width ? size / *width : 0;
  return 1;
}

int MP3_ReadSpecialTagInfo(const byte* data, int length, const byte** tag, int* uncompressed,
                           float* maxvol) {
  if (tag) *tag = nullptr;
  if (!MP3_HasTag(data, length)) return 0;
  const byte* t = data + length - MP3_TAG_BYTES;
  if (tag) *tag = t;
  char value[32];
  bool both = true;
  // In ID3v1 the album field starts at byte 63 and the comment at byte 97. A field holding
  // #UNCOMP2304 yields 2304.
  if (TagValue(t + 63, 30, sKEY_UNCOMP, value, sizeof(value))) {
    if (uncompressed) *uncompressed = atoi(value);
  } else {
    both = false;
  }
  // Each entry is read on its own, so one value may be filled in even though the result is 0; the
  // output of a missing entry keeps its old value.
  if (TagValue(t + 97, 28, sKEY_MAXVOL, value, sizeof(value))) {
    if (maxvol) *maxvol = static_cast<float>(atof(value));
  } else {
    both = false;
  }
  return both ? 1 : 0;
}

void MP3_InitCvars() { Cvar_Get("s_mp3overhead", "31756", CVAR_ARCHIVE); }
