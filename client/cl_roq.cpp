// The RoQ chunk walk: the film's start, one chunk or a packet's run of chunks per call, the
// end of a film, and the DPCM sound chunks. The video chunks are in cl_roq_video.cpp.
#include "client/cl_roq.h"

#include <cstdio>

roqWork_t cin;

namespace {

constexpr int ROQ_ID_FRAME_SIZE = 0x1001;
constexpr int ROQ_ID_CODEBOOK = 0x1002;
constexpr int ROQ_ID_FRAME = 0x1011;
constexpr int ROQ_ID_IGNORED = 0x1012;
constexpr int ROQ_ID_SIZE_IGNORED = 0x1013;
constexpr int ROQ_ID_MONO = 0x1020;
constexpr int ROQ_ID_STEREO = 0x1021;
constexpr int ROQ_ID_PACKET = 0x1030;

// A header: id, a 24-bit size (byte 5 is not part of it), the argument, whose bytes are
// also the signed mean motion of a frame.
void ReadHeader(roqFilm_t* film, const byte* h) {
  film->chunkId = h[0] | (h[1] << 8);
  film->chunkSize = h[2] | (h[3] << 8) | (h[4] << 16);
  film->chunkArg = h[6] | (h[7] << 8);
  film->meanY = static_cast<int8_t>(h[6]);
  film->meanX = static_cast<int8_t>(h[7]);
}

// A running DPCM value stays within the 16-bit sample range rather than wrapping over.
int16_t Step(int16_t value, int delta) {
  const int next = value + delta;
  return static_cast<int16_t>(next > 32767 ? 32767 : next < -32768 ? -32768 : next);
}

void MonoChunk(roqFilm_t* film, const byte* payload, int size) {
  if (film->silent) return;
  int16_t value = static_cast<int16_t>(film->chunkArg);
  for (int i = 0; i < size; i++) {
    value = Step(value, cin.soundDeltas[payload[i]]);
    cin.samples[i] = value;
  }
  if (film->sound) film->sound->Samples(cin.samples, size, 1);
}

void StereoChunk(roqFilm_t* film, const byte* payload, int size) {
  if (film->silent) return;
  if (film->framesDecoded == -1 && film->sound) film->sound->Resync();
  int16_t left = static_cast<int16_t>(film->chunkArg & 0xFF00);
  int16_t right = static_cast<int16_t>((film->chunkArg & 0xFF) << 8);
  const int pairs = size / 2;
  for (int i = 0; i < pairs; i++) {
    left = Step(left, cin.soundDeltas[payload[2 * i]]);
    right = Step(right, cin.soundDeltas[payload[2 * i + 1]]);
    cin.samples[2 * i] = left;
    cin.samples[2 * i + 1] = right;
  }
  if (film->sound) film->sound->Samples(cin.samples, pairs, 2);
}

// One chunk by its id; false when the chunk was refused and the film has ended.
bool DecodeChunk(roqFilm_t* film, const byte* payload) {
  const int size = film->chunkSize;
  switch (film->chunkId) {
    case ROQ_ID_FRAME_SIZE: return RoQ_FrameSizeChunk(film, payload, size);
    case ROQ_ID_CODEBOOK: return RoQ_CodebookChunk(film, payload, size);
    case ROQ_ID_FRAME: return RoQ_FrameChunk(film, payload, size);
    case ROQ_ID_IGNORED: return true;
    case ROQ_ID_SIZE_IGNORED: film->chunkSize = 0; return true;
    case ROQ_ID_MONO: MonoChunk(film, payload, size); return true;
    case ROQ_ID_STEREO: StereoChunk(film, payload, size); return true;
    case ROQ_ID_PACKET:
      film->inMemoryCount = film->chunkArg;
      film->chunkSize = 0;
      return true;
    default: film->status = FILM_ENDED; return true;
  }
}

// Back to the first chunk, from the beginning of the source.
void Restart(roqFilm_t* film) {
  if (!film->source->Rewind() || !RoQ_ReadStart(film)) {
    RoQ_Refuse(film, "RoQ: %s could not be started again\n", film->name);
    return;
  }
  RoQ_init(film);
  film->status = FILM_LOOPED;
}

void EndOfFilm(roqFilm_t* film) {
  if (!film->frame) {
    // Nothing was shown: no last frame to hold, and nothing to show again.
    film->status = FILM_ENDED;
  } else if (film->hold) {
    film->status = FILM_IDLE;
  } else if (film->loop) {
    Restart(film);
  } else {
    film->status = FILM_ENDED;
  }
}

}  // namespace

int roqMemorySource_t::Read(byte* dest, int len) {
  if (len <= 0 || pos >= size) return 0;
  const int64_t n = size - pos < len ? size - pos : len;
  memcpy(dest, data + pos, static_cast<size_t>(n));
  pos += n;
  return static_cast<int>(n);
}

bool RoQ_Refuse(roqFilm_t* film, const char* fmt, ...) {
  char msg[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof(msg), fmt, ap);
  va_end(ap);
  Com_DPrintf("%s", msg);
  film->status = FILM_ENDED;
  return false;
}

void RoQ_PrepareDecoder() {
  memset(&cin, 0, sizeof(cin));
  RoQ_BuildColourTables();
  for (int j = 0; j < 128; j++) {
    cin.soundDeltas[j] = static_cast<int16_t>(j * j);
    cin.soundDeltas[128 + j] = static_cast<int16_t>(-(j * j));
  }
}

bool RoQ_ReadStart(roqFilm_t* film) {
  const int got = film->source->Read(cin.chunkBuffer, 16);
  film->bytesRead = got;
  return got == 16 && (cin.chunkBuffer[0] | (cin.chunkBuffer[1] << 8)) == ROQ_ID_SIGNATURE;
}

bool RoQ_init(roqFilm_t* film) {
  film->startTime = film->lastRunTime = RoQ_Now(film);
  film->bytesRead = 16;
  film->frameRate = cin.chunkBuffer[6] | (cin.chunkBuffer[7] << 8);
  if (film->frameRate == 0) film->frameRate = 30;
  film->framesDecoded = -1;
  ReadHeader(film, cin.chunkBuffer + 8);
  if (film->chunkSize == 0 || film->chunkSize > ROQ_MAX_CHUNK) return false;
  if (film->separateSound && film->sound) film->sound->StartSeparate(film->separateSound);
  return true;
}

void RoQInterrupt(roqFilm_t* film) {
  if (!film) return;
  // Only a first chunk can get here with a size too large for the buffer.
  if (film->chunkSize > ROQ_MAX_CHUNK) {
    RoQ_Refuse(film, "roq_size>65536||roq_id==0x1084\n");
    return;
  }
  const int wanted = film->chunkSize + 8;
  const int got = film->source->Read(cin.chunkBuffer, wanted);
  film->bytesRead += got;
  if (got < film->chunkSize) {
    Com_DPrintf("RoQ: %s is cut short inside a chunk\n", film->name);
    EndOfFilm(film);
    return;
  }
  const byte* const end = cin.chunkBuffer + got;
  const byte* payload = cin.chunkBuffer;
  for (;;) {
    if (!DecodeChunk(film, payload)) return;
    // The film is over when no whole header follows what was read; inside a full read that
    // can only be a packet whose chunks do not fit it.
    const byte* next = payload + film->chunkSize;
    if (end - next < 8) {
      if (got == wanted) {
        RoQ_Refuse(film, "RoQ: %s: a packet's chunks run past the packet\n", film->name);
      } else {
        EndOfFilm(film);
      }
      return;
    }
    ReadHeader(film, next);
    if (film->chunkSize > ROQ_MAX_CHUNK || film->chunkId == ROQ_ID_SIGNATURE) {
      Com_DPrintf("roq_size>65536||roq_id==0x1084\n");
      film->status = FILM_ENDED;
      if (film->loop && film->frame) Restart(film);
      return;
    }
    if (film->inMemoryCount <= 0 || film->status == FILM_ENDED) return;
    film->inMemoryCount--;
    payload = next + 8;
    if (end - payload < film->chunkSize) {
      RoQ_Refuse(film, "RoQ: %s: a packet's chunks run past the packet\n", film->name);
      return;
    }
  }
}
