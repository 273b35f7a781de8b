// The RoQ film decoder: chunk walk, codebooks, vector-quantised frames with motion and DPCM
// sound. One film is decoded at a time over the shared work area `cin`; its bytes come from a
// source and its sound goes to a sink, so tests and fuzz targets drive it from memory.
#pragma once

#include <cstdint>

#include "shared/q_shared.h"

// Film status, the result of running and stopping a film.
enum {
  FILM_IDLE = 0,
  FILM_PLAYING = 1,
  FILM_ENDED = 2,
  FILM_LOOPED = 5,
};

#define ROQ_ID_SIGNATURE 0x1084
#define ROQ_MAX_CHUNK 65536          // largest payload a chunk may announce
#define ROQ_MAX_PIXELS 262144        // two frames of this many pixels fill the frame area
#define ROQ_FRAME_AREA (2 * 1024 * 1024)
#define ROQ_SAMPLE_RATE 22050

// Where a film's bytes come from: the file system for the cinematic slots, memory for tests.
struct roqSource_t {
  virtual ~roqSource_t() = default;
  // Reads up to len bytes; fewer only at the end of the film.
  virtual int Read(byte* dest, int len) = 0;
  // Back to the film's first byte (close and open again); false when that fails.
  virtual bool Rewind() = 0;
};

// A film held in memory.
struct roqMemorySource_t : roqSource_t {
  const byte* data = nullptr;
  int64_t size = 0;
  int64_t pos = 0;

  roqMemorySource_t() = default;
  roqMemorySource_t(const void* bytes, int64_t length)
      : data(static_cast<const byte*>(bytes)), size(length) {}
  int Read(byte* dest, int len) override;
  bool Rewind() override {
    pos = 0;
    return true;
  }
};

// A film in the game's file system. Closed when it goes.
struct roqFileSource_t : roqSource_t {
  char name[MAX_STRING_CHARS] = "";
  fileHandle_t file = 0;
  int fileSize = 0;  // 0 while closed

  roqFileSource_t() = default;
  roqFileSource_t(const roqFileSource_t&) = delete;
  roqFileSource_t& operator=(const roqFileSource_t&) = delete;
  ~roqFileSource_t() override { Close(); }
  // Opens the named film; false when it is missing or empty.
  bool Open(const char* filmName);
  void Close();
  int Read(byte* dest, int len) override;
  bool Rewind() override;
};

// Where decoded sound goes: 16-bit samples at 22,050 Hz, to replace what the stream holds.
struct roqSoundSink_t {
  virtual ~roqSoundSink_t() = default;
  // Restarts the stream at the present moment (before a film's first frame).
  virtual void Resync() = 0;
  // count samples of one channel, or count interleaved left/right pairs.
  virtual void Samples(const int16_t* samples, int count, int channels) = 0;
  // The film starts, or starts again, from its first chunk: its separate sound starts with it.
  virtual void StartSeparate(int /*sound*/) {}
};

// One film's decoding state; a cinematic slot holds one. The owner sets the fields of the first
// group before RoQ_ReadStart.
struct roqFilm_t {
  roqSource_t* source = nullptr;
  roqSoundSink_t* sound = nullptr;   // none: sound chunks are decoded and dropped
  unsigned (*clock)() = nullptr;     // film time in ms; none: 0
  int maxTextureSize = 0;            // of the renderer; 256 or less caps the upload size
  qboolean loop = qfalse, hold = qfalse, silent = qfalse;
  const char* name = "";             // for messages
  int separateSound = 0;             // played beside the film from each start; 0 for none

  int status = FILM_IDLE;
  int chunkId = 0, chunkSize = 0, chunkArg = 0;  // header of the chunk to decode next
  int meanX = 0, meanY = 0;
  int inMemoryCount = 0;             // chunks of a packet still to take from the buffer
  int frameRate = 0;
  int framesDecoded = -1;
  unsigned startTime = 0, lastRunTime = 0;
  int64_t bytesRead = 0;             // bytes taken from the source since the start
  int codedWidth = 0, codedHeight = 0;
  int frameWidth = 0, frameHeight = 0;
  int uploadWidth = 0, uploadHeight = 0;
  int bytesPerLine = 0, bufferDelta = 0;
  const byte* frame = nullptr;       // newest frame: rows of bytesPerLine bytes of R, G, B, 255
  int dirty = 0;
};

// One entry of the block tables: a block's top-left pixel, as a byte offset into the first
// frame buffer and as a position.
struct roqBlock_t {
  uint32_t offset;
  uint16_t x, y;
};

// The decoder's work area, one for all films; cleared whole when a film is opened.
struct roqWork_t {
  byte frameBuffers[ROQ_FRAME_AREA];
  byte chunkBuffer[ROQ_MAX_CHUNK + 8];  // a payload and the header after it
  int16_t soundDeltas[256];
  int32_t motionOffsets[256];           // from a block being written to its motion source
  int16_t motionSteps[256][2];          // the same as a move in pixels across and down
  roqBlock_t blocks[ROQ_MAX_PIXELS / 16 + ROQ_MAX_PIXELS / 64];
  int blockCount;
  int tableWidth, tableHeight;          // frame size the block tables were built for
  int ownerSlot;
  int16_t samples[ROQ_MAX_CHUNK];       // one sound chunk, decoded
};
extern roqWork_t cin;

// Clears the work area and builds the colour and sound tables; the codebooks are kept.
void RoQ_PrepareDecoder();
// Reads the film's first 16 bytes into the chunk buffer; true when they came and open with
// the signature.
bool RoQ_ReadStart(roqFilm_t* film);
// Starts or restarts decoding from the 16 bytes in the chunk buffer, and the separate sound
// with it. False when the first chunk's size is unusable: no separate sound is started then,
// and the first RoQInterrupt ends the film.
bool RoQ_init(roqFilm_t* film);
// Decodes the next chunk, or a packet's run of chunks.
void RoQInterrupt(roqFilm_t* film);

// Between the decoder's own files: the video chunks. Each takes the chunk's payload and
// returns false when it refused the chunk and ended the film.
bool RoQ_FrameSizeChunk(roqFilm_t* film, const byte* payload, int size);
bool RoQ_CodebookChunk(roqFilm_t* film, const byte* payload, int size);
bool RoQ_FrameChunk(roqFilm_t* film, const byte* payload, int size);
void RoQ_BuildColourTables();
inline unsigned RoQ_Now(const roqFilm_t* film) { return film->clock ? film->clock() : 0; }
// Ends the film with a developer message.
bool RoQ_Refuse(roqFilm_t* film, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);
