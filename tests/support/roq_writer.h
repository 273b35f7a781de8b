// Hand-built RoQ films for tests, written from the format's byte tables: the signature, then
// chunks of an 8-byte header (id, 24-bit size and a spare byte, argument) and a payload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A frame's code stream: 2-bit codes packed eight to a little-endian word, top bits first,
// with each word placed where the decoder fetches it among the argument bytes.
class RoqCodeStream {
 public:
  RoqCodeStream& Code(int code);
  RoqCodeStream& Arg(uint8_t byte);
  // Codes of a whole block: skip, motion m, vq8 entry n.
  RoqCodeStream& Skip() { return Code(0); }
  RoqCodeStream& Motion(uint8_t m) { return Code(1).Arg(m); }
  RoqCodeStream& Vq(uint8_t n) { return Code(2).Arg(n); }
  // A split block's quarter made of four 2x2 entries.
  RoqCodeStream& Cells(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return Code(3).Arg(a).Arg(b).Arg(c).Arg(d);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t word_ = 0;
  int used_ = 8;  // codes already in the current word
};

// A 2x2 codebook entry: luma of the four pixels (top-left, top-right, bottom-left,
// bottom-right) and the two chroma values.
struct RoqCell {
  uint8_t y[4];
  uint8_t u, v;
};

class RoqWriter {
 public:
  explicit RoqWriter(uint16_t frameRate = 30);

  // Any chunk; spare is header byte 5, which readers do not count as part of the size.
  RoqWriter& Chunk(uint16_t id, uint16_t arg, const std::string& payload, uint8_t spare = 0);
  // Bytes as they stand, outside any chunk.
  RoqWriter& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  // A header announcing size bytes, with no payload written.
  RoqWriter& Header(uint16_t id, uint32_t size, uint16_t arg = 0);
  RoqWriter& FrameSize(uint16_t width, uint16_t height);
  // A codebook whose argument gives the vectors' entry counts.
  RoqWriter& Codebook(const std::vector<RoqCell>& cells, const std::vector<std::vector<uint8_t>>& quads);
  RoqWriter& CodebookWithArg(uint16_t arg, const std::vector<RoqCell>& cells,
                             const std::vector<std::vector<uint8_t>>& quads);
  RoqWriter& Frame(const RoqCodeStream& stream, int8_t meanX = 0, int8_t meanY = 0);
  RoqWriter& Mono(int16_t start, const std::string& deltas);
  // Starting values are the argument's high byte (left) and low byte (right) times 256.
  RoqWriter& Stereo(uint8_t leftHigh, uint8_t rightHigh, const std::string& deltas);
  // A packet of count chunks taken from another writer's chunks (its signature dropped).
  RoqWriter& Packet(uint16_t count, const RoqWriter& inner);

  // The chunks written so far, without the signature.
  std::string Chunks() const { return bytes_.substr(8); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A codebook payload for cells and quads of four 2x2 indices each.
std::string RoqCodebookPayload(const std::vector<RoqCell>& cells,
                               const std::vector<std::vector<uint8_t>>& quads);
// Independent colour formulas: R, G, B of one pixel from luma and chroma.
void RoqYuvToRgb(int y, int u, int v, uint8_t rgb[3]);

// A film of the frames (RGB rows from the top, width x height, sides multiples of 16) coded
// exactly: one codebook of every 4x4 quarter and 2x2 cell the coded blocks hold, then per
// frame each 8x8 block as a skip, a one-colour vector or four quarters. A block or quarter is
// skipped only when it is as it was in the frame before and the one before that: the decoder's
// two buffers alternate, so a skip shows what its buffer held two frames earlier. Each cell's
// chroma is the mean of its four pixels. Empty when the frames need more than 256 quarters or
// cells.
std::string RoqFilmOfFrames(const std::vector<std::string>& rgbFrames, int width, int height, uint16_t frameRate);

// A small film that uses every kind of chunk and code: frames of width x height (multiples
// of 16) with vector blocks, splits, skips and motion with means, packets, mono and stereo.
std::string RoqSampleFilm(int width, int height, int frames);
