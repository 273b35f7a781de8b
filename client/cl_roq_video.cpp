// The RoQ video chunks: frame size and block tables, codebooks through the colour tables,
// and the frame's code stream of skips, motion copies and vector blocks.
#include "client/cl_roq.h"

namespace {

// Kept from film to film: a codebook chunk changes only the entries it defines.
struct roqCodebooks_t {
  uint32_t vq2[256][4];   // 2x2: top-left, top-right, bottom-left, bottom-right
  uint32_t vq4[256][16];  // 4x4, row by row
  uint32_t vq8[256][64];  // the 4x4 entry doubled across and down
  int yy[256], ub[256], vr[256], ug[256], vg[256];
} books;

uint32_t Pixel(int y, int u, int v) {
  auto clamp = [](int c) { return static_cast<byte>(c < 0 ? 0 : c > 255 ? 255 : c); };
  const byte rgba[4] = {clamp((books.yy[y] + books.vr[v]) >> 6),
                        clamp((books.yy[y] + books.ug[u] + books.vg[v]) >> 6),
                        clamp((books.yy[y] + books.ub[u]) >> 6), 255};
  uint32_t px;
  memcpy(&px, rgba, 4);
  return px;
}

void RecordBlock(int x, int y, int size) {
  if (x >= 0 && y >= 0 && x + size <= cin.tableWidth && y + size <= cin.tableHeight && size <= 8) {
    cin.blocks[cin.blockCount++] = {static_cast<uint32_t>((y * cin.tableWidth + x) * 4),
                                    static_cast<uint16_t>(x), static_cast<uint16_t>(y)};
  }
}

// A block and then, unless it is a 4x4 one, its quarters.
void recurseQuad(int x, int y, int size) {
  RecordBlock(x, y, size);
  if (size == 4) return;
  const int half = size / 2;
  recurseQuad(x, y, half);
  recurseQuad(x + half, y, half);
  recurseQuad(x, y + half, half);
  recurseQuad(x + half, y + half, half);
}

// Every 8x8 block in decoding order, each followed by its four quarters.
void BuildBlockTables(int width, int height) {
  cin.blockCount = 0;
  cin.tableWidth = width;
  cin.tableHeight = height;
  for (int y = 0; y < height; y += 16) {
    for (int x = 0; x < width; x += 16) {
      recurseQuad(x, y, 8);
      recurseQuad(x + 8, y, 8);
      recurseQuad(x, y + 8, 8);
      recurseQuad(x + 8, y + 8, 8);
    }
  }
}

// Two-bit codes, eight to a little-endian word fetched when needed, with argument bytes
// between the words. Reading past the payload marks the stream cut and yields zeros.
struct CodeStream {
  const byte* p;
  const byte* end;
  unsigned word = 0;
  int left = 0;
  bool cut = false;

  int Code() {
    if (left == 0) {
      if (end - p < 2) {
        cut = true;
        return 0;
      }
      word = p[0] | (p[1] << 8);
      p += 2;
      left = 7;
    } else {
      left--;
    }
    const int code = (word >> 14) & 3;
    word = (word << 2) & 0xFFFF;
    return code;
  }
  int Byte() {
    if (p >= end) {
      cut = true;
      return 0;
    }
    return *p++;
  }
};

// size rows of size pixels from src, with rows bytesPerLine apart in both.
inline void CopyRows(byte* dst, const byte* src, int size, int bytesPerLine) {
  for (int r = 0; r < size; r++, dst += bytesPerLine, src += bytesPerLine) memcpy(dst, src, size * 4);
}

// size rows of size pixels from a packed codebook entry.
inline void PutEntry(byte* dst, const uint32_t* entry, int size, int bytesPerLine) {
  for (int r = 0; r < size; r++, dst += bytesPerLine) memcpy(dst, entry + r * size, size * 4);
}

struct FrameWriter {
  byte* base;
  int width, height, bytesPerLine;

  // A copy from the previous frame; a source that is not wholly inside it leaves the block.
  void Motion(const roqBlock_t& b, int m, int size) const {
    const int sx = b.x + cin.motionSteps[m][0], sy = b.y + cin.motionSteps[m][1];
    if (sx < 0 || sy < 0 || sx + size > width || sy + size > height) return;
    byte* dst = base + b.offset;
    CopyRows(dst, dst + cin.motionOffsets[m], size, bytesPerLine);
  }

  void Quarter(const roqBlock_t& b, CodeStream& s) const {
    byte* dst = base + b.offset;
    switch (s.Code()) {
      case 0: break;
      case 1: {
        const int m = s.Byte();
        if (!s.cut) Motion(b, m, 4);
        break;
      }
      case 2: {
        const int n = s.Byte();
        if (!s.cut) PutEntry(dst, books.vq4[n], 4, bytesPerLine);
        break;
      }
      case 3: {
        const int n0 = s.Byte(), n1 = s.Byte(), n2 = s.Byte(), n3 = s.Byte();
        if (s.cut) break;
        const int below = 2 * bytesPerLine;
        PutEntry(dst, books.vq2[n0], 2, bytesPerLine);
        PutEntry(dst + 8, books.vq2[n1], 2, bytesPerLine);
        PutEntry(dst + below, books.vq2[n2], 2, bytesPerLine);
        PutEntry(dst + below + 8, books.vq2[n3], 2, bytesPerLine);
        break;
      }
    }
  }

  // blitVQQuad32fs: one code (and its quarters' codes) per 8x8 block. False when the stream
  // ended before the last block.
  bool Write(const byte* payload, int size) const {
    // Before the frame size there are no blocks for this film.
    const int count = width == cin.tableWidth && height == cin.tableHeight ? cin.blockCount : 0;
    CodeStream s{payload, payload + size};
    for (int i = 0; i + 5 <= count; i += 5) {
      const roqBlock_t& b = cin.blocks[i];
      switch (s.Code()) {
        case 0: break;
        case 1: {
          const int m = s.Byte();
          if (!s.cut) Motion(b, m, 8);
          break;
        }
        case 2: {
          const int n = s.Byte();
          if (!s.cut) PutEntry(base + b.offset, books.vq8[n], 8, bytesPerLine);
          break;
        }
        case 3:
          for (int q = 1; q <= 4 && !s.cut; q++) Quarter(cin.blocks[i + q], s);
          break;
      }
      if (s.cut) return false;
    }
    return true;
  }
};

}  // namespace

void RoQ_BuildColourTables() {
  for (int i = 0; i < 256; i++) {
    const float t = static_cast<float>(2 * i - 255);
    books.yy[i] = 64 * i + (i >> 2);
    books.ub[i] = static_cast<int>(t * 57.204f + 32.0f);
    books.vr[i] = static_cast<int>(t * 45.364f + 32.0f);
    books.ug[i] = static_cast<int>(t * -11.51248f);
    books.vg[i] = static_cast<int>(t * -23.35248f + 32.0f);
  }
}

bool RoQ_FrameSizeChunk(roqFilm_t* film, const byte* payload, int size) {
  if (film->framesDecoded == -1) {
    if (size < 4) return RoQ_Refuse(film, "RoQ: %s: the frame size chunk is too short\n", film->name);
    const int width = payload[0] | (payload[1] << 8);
    const int height = payload[2] | (payload[3] << 8);
    const int64_t pixels = static_cast<int64_t>(width) * height;
    if (pixels == 0 || pixels > ROQ_MAX_PIXELS || width % 16 || height % 16) {
      return RoQ_Refuse(film, "RoQ: %s: refused frame size %i by %i\n", film->name, width, height);
    }
    film->codedWidth = film->frameWidth = film->uploadWidth = width;
    film->codedHeight = film->frameHeight = film->uploadHeight = height;
    film->bytesPerLine = width * 4;
    film->bufferDelta = height * film->bytesPerLine;
    if (film->maxTextureSize <= 256) {
      if (film->uploadWidth > 256) film->uploadWidth = 256;
      if (film->uploadHeight > 256) film->uploadHeight = 256;
      if (width != 256 || height != 256) {
        Com_Printf("HACK: approxmimating cinematic for Rage Pro or Voodoo\n");
      }
    }
    if (width != cin.tableWidth || height != cin.tableHeight) BuildBlockTables(width, height);
    film->startTime = film->lastRunTime = RoQ_Now(film);
  }
  if (film->framesDecoded != 1) film->framesDecoded = 0;
  return true;
}

bool RoQ_CodebookChunk(roqFilm_t* film, const byte* payload, int size) {
  const int arg = film->chunkArg;
  int n2 = 256, n4 = 256;
  if (arg != 0) {
    n2 = (arg >> 8) ? (arg >> 8) : 256;
    n4 = arg & 0xFF;
  }
  if (size < 6 * n2 + 4 * n4) {
    return RoQ_Refuse(film, "RoQ: %s: a codebook is shorter than its %i and %i entries\n",
                      film->name, n2, n4);
  }
  for (int n = 0; n < n2; n++, payload += 6) {
    for (int k = 0; k < 4; k++) books.vq2[n][k] = Pixel(payload[k], payload[4], payload[5]);
  }
  for (int n = 0; n < n4; n++, payload += 4) {
    uint32_t* out = books.vq4[n];
    for (int q = 0; q < 4; q++) {
      const uint32_t* cell = books.vq2[payload[q]];
      const int top = (q >> 1) * 8 + (q & 1) * 2;  // the quarter's top-left pixel in the 4x4
      out[top] = cell[0];
      out[top + 1] = cell[1];
      out[top + 4] = cell[2];
      out[top + 5] = cell[3];
    }
    uint32_t* big = books.vq8[n];
    for (int r = 0; r < 8; r++) {
      for (int c = 0; c < 8; c++) big[r * 8 + c] = out[(r / 2) * 4 + c / 2];
    }
  }
  return true;
}

bool RoQ_FrameChunk(roqFilm_t* film, const byte* payload, int size) {
  // Without its size a frame has no blocks and nothing to be shown at.
  if (film->framesDecoded < 0) {
    return RoQ_Refuse(film, "RoQ: %s: a frame comes before the frame size\n", film->name);
  }
  const bool second = film->framesDecoded & 1;
  byte* base = cin.frameBuffers + (second ? film->bufferDelta : 0);
  const int reference = second ? -film->bufferDelta : film->bufferDelta;

  // Films four times as wide as high move in steps of two pixels and two rows.
  const int step = film->codedWidth == 4 * film->codedHeight ? 2 : 1;
  const int across = 4 * step, down = film->bytesPerLine * step;
  for (int x = 0; x < 16; x++) {
    for (int y = 0; y < 16; y++) {
      const int m = 16 * x + y;
      cin.motionOffsets[m] = reference - ((y + film->meanY - 8) * down + (x + film->meanX - 8) * across);
      cin.motionSteps[m][0] = static_cast<int16_t>((8 - x - film->meanX) * step);
      cin.motionSteps[m][1] = static_cast<int16_t>((8 - y - film->meanY) * step);
    }
  }

  const FrameWriter writer{base, film->codedWidth, film->codedHeight, film->bytesPerLine};
  if (!writer.Write(payload, size)) {
    return RoQ_Refuse(film, "RoQ: %s: frame %i is shorter than its blocks\n", film->name,
                      film->framesDecoded);
  }
  film->frame = base;
  if (film->framesDecoded == 0) {
    memcpy(cin.frameBuffers + film->bufferDelta, cin.frameBuffers,
           static_cast<size_t>(film->bytesPerLine) * film->codedHeight);
  }
  film->framesDecoded++;
  film->dirty = 1;
  return true;
}
