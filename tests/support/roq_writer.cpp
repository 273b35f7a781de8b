// Hand-built RoQ films for tests; see roq_writer.h.
#include "support/roq_writer.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Writes RoQ films as byte strings, with multi-byte numbers low byte first. A code stream packs
// the block codes and their arguments for one frame; the writer wraps such streams, codebooks and
// sound in chunks appended after the signature. On top of these, one function makes a film that
// exercises the chunk and code kinds, and another encodes given pictures by collecting their
// distinct squares into a single codebook. The encoder picks codebook colours by searching through
// the same colour formulas that serve as the tests' reference.
void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

// A new word is reserved only when a ninth code arrives, so the arguments of the eighth still
// follow the old word. The count starts at 8, which makes the first code reserve a word too.
RoqCodeStream& RoqCodeStream::Code(int code) {
  if (used_ == 8) {
    word_ = bytes_.size();
    bytes_.append(2, '\0');
    used_ = 0;
  }
  // The third code of a word has used_ = 2 and shifts by 10, so code 2 becomes 0x0800.
  const unsigned bits = static_cast<unsigned>(code & 3) << (14 - 2 * used_);
  const unsigned word = static_cast<uint8_t>(bytes_[word_]) | (static_cast<uint8_t>(bytes_[word_ + 1]) << 8) | bits;
  bytes_[word_] = static_cast<char>(word & 0xFF);
  bytes_[word_ + 1] = static_cast<char>(word >> 8);
  used_++;
  return *this;
}

// Call it right after the code it belongs to. Skip then Motion(0x77) gives the bytes 00 10 77: the
// word 0x1000, then the argument.
RoqCodeStream& RoqCodeStream::Arg(uint8_t byte) {
  bytes_ += static_cast<char>(byte);
  return *this;
}

RoqWriter::RoqWriter(uint16_t frameRate) {
  // The signature has the shape of a chunk header, 8 bytes with the rate as argument, and Chunks
  // relies on that length to cut it off.
  Put16(bytes_, 0x1084);
  bytes_.append(4, '\xFF');
  Put16(bytes_, frameRate);
}

RoqWriter& RoqWriter::Header(uint16_t id, uint32_t size, uint16_t arg) {
  Put16(bytes_, id);
  bytes_ += static_cast<char>(size & 0xFF);
  bytes_ += static_cast<char>((size >> 8) & 0xFF);
  bytes_ += static_cast<char>((size >> 16) & 0xFF);
  bytes_ += static_cast<char>((size >> 24) & 0xFF);
  Put16(bytes_, arg);
  return *this;
}

RoqWriter& RoqWriter::Chunk(uint16_t id, uint16_t arg, const std::string& payload, uint8_t spare) {
  // The payload must stay below 16 MiB, or its size would run into the spare byte.
  Header(id, static_cast<uint32_t>(payload.size()) | (static_cast<uint32_t>(spare) << 24), arg);
  bytes_ += payload;
  return *this;
}

RoqWriter& RoqWriter::FrameSize(uint16_t width, uint16_t height) {
  std::string p;
  Put16(p, width);
  Put16(p, height);
  Put16(p, 8);
  Put16(p, 4);
  return Chunk(0x1001, 0, p);
}

// A cell takes 6 bytes and a quad normally 4, so a full book is 256 * 6 + 256 * 4 = 2560 bytes.
// Quad lengths are not checked.
std::string RoqCodebookPayload(const std::vector<RoqCell>& cells,
                               const std::vector<std::vector<uint8_t>>& quads) {
  std::string p;
  for (const RoqCell& c : cells) {
    for (uint8_t y : c.y) p += static_cast<char>(y);
    p += static_cast<char>(c.u);
    p += static_cast<char>(c.v);
  }
  for (const auto& q : quads) {
    for (uint8_t i : q) p += static_cast<char>(i);
  }
  return p;
}

// The argument is written as given, even if it disagrees with the vectors.
RoqWriter& RoqWriter::CodebookWithArg(uint16_t arg, const std::vector<RoqCell>& cells,
                                      const std::vector<std::vector<uint8_t>>& quads) {
  return Chunk(0x1002, arg, RoqCodebookPayload(cells, quads));
}

RoqWriter& RoqWriter::Codebook(const std::vector<RoqCell>& cells,
                               const std::vector<std::vector<uint8_t>>& quads) {
  const bool full = cells.size() == 256 && quads.size() == 256;
  // Four cells and two quads give 0x0402; a count of 256 leaves its byte zero.
  const uint16_t arg =
      full ? 0 : static_cast<uint16_t>(((cells.size() & 0xFF) << 8) | (quads.size() & 0xFF));
  return CodebookWithArg(arg, cells, quads);
}

RoqWriter& RoqWriter::Frame(const RoqCodeStream& stream, int8_t meanX, int8_t meanY) {
  // Going through uint8_t keeps a negative meanY from spreading its sign over meanX: 1 and -1 give
  // 0x01FF.
  const uint16_t arg = static_cast<uint16_t>((static_cast<uint8_t>(meanX) << 8) | static_cast<uint8_t>(meanY));
  return Chunk(0x1011, arg, stream.Bytes());
}

RoqWriter& RoqWriter::Mono(int16_t start, const std::string& deltas) {
  return Chunk(0x1020, static_cast<uint16_t>(start), deltas);
}

RoqWriter& RoqWriter::Stereo(uint8_t leftHigh, uint8_t rightHigh, const std::string& deltas) {
  return Chunk(0x1021, static_cast<uint16_t>((leftHigh << 8) | rightHigh), deltas);
}

RoqWriter& RoqWriter::Packet(uint16_t count, const RoqWriter& inner) {
  return Chunk(0x1030, count, inner.Chunks());
}

void RoqYuvToRgb(int y, int u, int v, uint8_t rgb[3]) {
  // Chroma is centred on 127.5, and each term is cut to an integer before the sum. The 32 is half
  // of the 64 divided out below, for rounding, so green adds it in one of its two terms only.
  auto term = [](int i, float k, float add) { return static_cast<int>(static_cast<float>(2 * i - 255) * k + add); };
  // Luma scaled by 64.25 reaches full white: 255 gives 16320 + 63 = 16383, and 16383 >> 6 is 255.
  const int yy = 64 * y + (y >> 2);
  const int r = (yy + term(v, 45.364f, 32.0f)) >> 6;
  const int g = (yy + term(u, -11.51248f, 0.0f) + term(v, -23.35248f, 32.0f)) >> 6;
  const int b = (yy + term(u, 57.204f, 32.0f)) >> 6;
  auto clamp = [](int c) { return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c); };
  rgb[0] = clamp(r);
  rgb[1] = clamp(g);
  rgb[2] = clamp(b);
}

std::string RoqSampleFilm(int width, int height, int frames) {
  std::vector<RoqCell> cells;
  std::vector<std::vector<uint8_t>> quads;
  for (int i = 0; i < 256; i++) {
    const uint8_t y = static_cast<uint8_t>(i);
    cells.push_back({{y, uint8_t(y ^ 0x40), uint8_t(y ^ 0x80), uint8_t(255 - y)}, uint8_t(i * 7), uint8_t(i * 13)});
    quads.push_back({uint8_t(i), uint8_t(i + 1), uint8_t(i * 3), uint8_t(i * 5)});
  }
  RoqWriter w;
  w.Stereo(0x10, 0xF0, std::string("\x01\x81\x02\x82", 4)).FrameSize(uint16_t(width), uint16_t(height));
  w.CodebookWithArg(0, cells, quads);
  const int blocks = width * height / 64;
  for (int f = 0; f < frames; f++) {
    RoqCodeStream s;
    for (int b = 0; b < blocks; b++) {
      // Adding the frame number shifts the pattern, so even a 16x16 film with four blocks meets
      // all five cases within two frames.
      switch ((b + f) % 5) {
        case 0: s.Vq(uint8_t(b * 11 + f)); break;
        case 1: s.Skip(); break;
        case 2: s.Motion(uint8_t(b * 37 + f * 3)); break;
        case 3:
          // After the split code come exactly four quarters: a vector, four cells, a motion and a
          // skip.
          s.Code(3).Code(2).Arg(uint8_t(b)).Cells(uint8_t(f), 1, 2, uint8_t(b)).Motion(0x77).Skip();
          break;
        default: s.Motion(0x88); break;
      }
    }
    const int8_t mean = static_cast<int8_t>((f % 3) - 1);
    if (f % 2) {
      RoqWriter inner;
      // The argument 0x0402 matches the four cells and two quads, and replaces just the start of
      // the book.
      inner.CodebookWithArg(0x0402, std::vector<RoqCell>(cells.begin(), cells.begin() + 4), {{0, 1, 2, 3}, {3, 2, 1, 0}});
      inner.Frame(s, mean, static_cast<int8_t>(-mean));
      w.Packet(2, inner);
    } else {
      w.Frame(s, mean, mean);
    }
    std::string deltas;
    for (int i = 0; i < 64; i++) deltas += static_cast<char>((i * 29 + f) & 0xFF);
    if (f % 2) {
      w.Mono(static_cast<int16_t>(f * 100), deltas);
    } else {
      w.Stereo(uint8_t(f), uint8_t(255 - f), deltas);
    }
  }
  return w.Bytes();
}

namespace {

// A picture's pixels as RGB rows, read by point.
struct RgbView {
  // A reference, so the string must outlive the view.
  const std::string& rgb;
  int width;
  const char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The copied bytes serve both for comparing areas and as dictionary keys; the square must lie
// inside the picture.
std::string Square(const RgbView& v, int x0, int y0, int side) {
  std::string s;
  for (int y = y0; y < y0 + side; y++) s.append(v.At(x0, y), static_cast<size_t>(side) * 3);
  return s;
}

// The luma and chroma of one cell nearest its four RGB pixels through the decoder's formulas:
// the chroma searched about the pixels' mean, and each pixel's luma for that chroma.
RoqCell CellOf(const std::string& pixels) {
  auto channel = [&](int i, int c) { return static_cast<int>(static_cast<uint8_t>(pixels[i * 3 + c])); };
  float luma[4], mean[3] = {0, 0, 0}, meanLuma = 0;
  for (int i = 0; i < 4; i++) {
    luma[i] = (0.299f * channel(i, 0) + 0.587f * channel(i, 1) + 0.114f * channel(i, 2)) / 1.0039f;
    for (int c = 0; c < 3; c++) mean[c] += channel(i, c) / 4.0f;
    meanLuma += luma[i] / 4;
  }
  auto near = [](float value) { return static_cast<int>(std::clamp(std::lround(value), 0L, 255L)); };
  // Inverts the blue and red formulas: 1.78763 is 57.204 * 2 / 64 and 1.41763 is 45.364 * 2 / 64.
  // Integer rounding makes this just a starting point for the search.
  const int u0 = near((mean[2] - 1.0039f * meanLuma) / 1.78763f + 127.5f);
  const int v0 = near((mean[0] - 1.0039f * meanLuma) / 1.41763f + 127.5f);
  RoqCell best{};
  int bestError = -1;
  // At most 25 x 25 chroma pairs are tried, with up to 17 lumas for each pixel, and the lowest sum
  // of squared errors wins.
  for (int u = std::max(0, u0 - 12); u <= std::min(255, u0 + 12); u++) {
    for (int v = std::max(0, v0 - 12); v <= std::min(255, v0 + 12); v++) {
      RoqCell cell{{0, 0, 0, 0}, static_cast<uint8_t>(u), static_cast<uint8_t>(v)};
      int error = 0;
      for (int i = 0; i < 4; i++) {
        int pixelError = -1;
        for (int y = std::max(0, near(luma[i]) - 8); y <= std::min(255, near(luma[i]) + 8); y++) {
          uint8_t rgb[3];
          RoqYuvToRgb(y, u, v, rgb);
          int e = 0;
          for (int c = 0; c < 3; c++) e += (rgb[c] - channel(i, c)) * (rgb[c] - channel(i, c));
          if (pixelError < 0 || e < pixelError) pixelError = e, cell.y[i] = static_cast<uint8_t>(y);
        }
        error += pixelError;
      }
      if (bestError < 0 || error < bestError) bestError = error, best = cell;
    }
  }
  return best;
}

// Dictionary indices in first-use order.
int IndexOf(std::map<std::string, int>& dictionary, std::vector<std::string>& order, const std::string& key) {
  // The index is the list's size before the key is appended, so it always equals the key's
  // position there.
  const auto [it, added] = dictionary.emplace(key, static_cast<int>(order.size()));
  if (added) order.push_back(key);
  return it->second;
}

}  // namespace

std::string RoqFilmOfFrames(const std::vector<std::string>& rgbFrames, int width, int height, uint16_t frameRate) {
  if (rgbFrames.empty() || width % 16 || height % 16) return "";
  for (const std::string& f : rgbFrames) {
    if (f.size() != static_cast<size_t>(width) * height * 3) return "";
  }
  std::map<std::string, int> quadIndex, cellIndex;
  std::vector<std::string> quads, cells;
  std::vector<RoqCodeStream> streams(rgbFrames.size());
  for (size_t f = 0; f < rgbFrames.size(); f++) {
    const RgbView now{rgbFrames[f], width};
    // For frame 1 both earlier pictures are frame 0, so a block that has not changed since is
    // skipped there already.
    const RgbView before{rgbFrames[f ? f - 1 : 0], width}, twoBefore{rgbFrames[f >= 2 ? f - 2 : 0], width};
    auto stable = [&](int x, int y, int side) {
      const std::string s = Square(now, x, y, side);
      return f > 0 && s == Square(before, x, y, side) && s == Square(twoBefore, x, y, side);
    };
    auto quad = [&](const std::string& pixels) {
      // The index may wrap past 255 here; the count check after the loops then discards the whole
      // film.
      return static_cast<uint8_t>(IndexOf(quadIndex, quads, pixels) & 0xFF);
    };
    RoqCodeStream& s = streams[f];
    // The decoder's order: 16x16 areas row by row, in each its four 8x8 blocks.
    for (int my = 0; my < height; my += 16) {
      for (int mx = 0; mx < width; mx += 16) {
        for (int b = 0; b < 4; b++) {
          const int bx = mx + (b & 1) * 8, by = my + (b >> 1) * 8;
          if (stable(bx, by, 8)) {
            s.Skip();
            continue;
          }
          const std::string block = Square(now, bx, by, 8);
          bool oneColour = true;
          for (size_t i = 3; i < block.size() && oneColour; i += 3) oneColour = block.compare(i, 3, block, 0, 3) == 0;
          if (oneColour) {
            // A vector for a whole 8x8 block shows its 4x4 entry at double size, so for one colour
            // the top left quarter is enough.
            s.Vq(quad(Square(now, bx, by, 4)));
            continue;
          }
          s.Code(3);
          for (int q = 0; q < 4; q++) {
            const int qx = bx + (q & 1) * 4, qy = by + (q >> 1) * 4;
            if (stable(qx, qy, 4)) {
              s.Skip();
            } else {
              s.Vq(quad(Square(now, qx, qy, 4)));
            }
          }
        }
      }
    }
  }
  // Each quarter is four cells: top left, top right, bottom left, bottom right.
  std::vector<std::vector<uint8_t>> quadCells;
  for (const std::string& q : quads) {
    std::vector<uint8_t> four;
    for (int c = 0; c < 4; c++) {
      const RgbView v{q, 4};
      const int cx = (c & 1) * 2, cy = (c >> 1) * 2;
      four.push_back(static_cast<uint8_t>(IndexOf(cellIndex, cells, Square(v, cx, cy, 2)) & 0xFF));
    }
    quadCells.push_back(four);
  }
  // Checked before the costly colour search, and before a wrapped index could reach the output.
  if (quads.size() > 256 || cells.size() > 256) return "";
  std::vector<RoqCell> book;
  for (const std::string& c : cells) book.push_back(CellOf(c));
  // Counts below 256 go in the argument's bytes; 256 of either needs the argument 0, 256 of both.
  if (book.size() == 256 || quadCells.size() == 256) {
    // Filling up with copies of entry 0 leaves the indices already coded in the streams valid.
    book.resize(256, book[0]);
    quadCells.resize(256, quadCells[0]);
  }
  RoqWriter w(frameRate);
  // The streams were coded first because the book is complete only after the last frame, yet it
  // has to precede them in the film.
  w.FrameSize(static_cast<uint16_t>(width), static_cast<uint16_t>(height)).Codebook(book, quadCells);
  for (const RoqCodeStream& s : streams) w.Frame(s);
  return w.Bytes();
}
