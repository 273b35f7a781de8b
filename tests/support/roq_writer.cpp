// Hand-built RoQ films for tests; see roq_writer.h.
#include "support/roq_writer.h"

namespace {

void Put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

}  // namespace

RoqCodeStream& RoqCodeStream::Code(int code) {
  if (used_ == 8) {
    word_ = bytes_.size();
    bytes_.append(2, '\0');
    used_ = 0;
  }
  const unsigned bits = static_cast<unsigned>(code & 3) << (14 - 2 * used_);
  const unsigned word = static_cast<uint8_t>(bytes_[word_]) | (static_cast<uint8_t>(bytes_[word_ + 1]) << 8) | bits;
  bytes_[word_] = static_cast<char>(word & 0xFF);
  bytes_[word_ + 1] = static_cast<char>(word >> 8);
  used_++;
  return *this;
}

RoqCodeStream& RoqCodeStream::Arg(uint8_t byte) {
  bytes_ += static_cast<char>(byte);
  return *this;
}

RoqWriter::RoqWriter(uint16_t frameRate) {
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

RoqWriter& RoqWriter::CodebookWithArg(uint16_t arg, const std::vector<RoqCell>& cells,
                                      const std::vector<std::vector<uint8_t>>& quads) {
  return Chunk(0x1002, arg, RoqCodebookPayload(cells, quads));
}

RoqWriter& RoqWriter::Codebook(const std::vector<RoqCell>& cells,
                               const std::vector<std::vector<uint8_t>>& quads) {
  const bool full = cells.size() == 256 && quads.size() == 256;
  const uint16_t arg =
      full ? 0 : static_cast<uint16_t>(((cells.size() & 0xFF) << 8) | (quads.size() & 0xFF));
  return CodebookWithArg(arg, cells, quads);
}

RoqWriter& RoqWriter::Frame(const RoqCodeStream& stream, int8_t meanX, int8_t meanY) {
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
  auto term = [](int i, float k, float add) { return static_cast<int>(static_cast<float>(2 * i - 255) * k + add); };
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
      switch ((b + f) % 5) {
        case 0: s.Vq(uint8_t(b * 11 + f)); break;
        case 1: s.Skip(); break;
        case 2: s.Motion(uint8_t(b * 37 + f * 3)); break;
        case 3:
          s.Code(3).Code(2).Arg(uint8_t(b)).Cells(uint8_t(f), 1, 2, uint8_t(b)).Motion(0x77).Skip();
          break;
        default: s.Motion(0x88); break;
      }
    }
    const int8_t mean = static_cast<int8_t>((f % 3) - 1);
    if (f % 2) {
      RoqWriter inner;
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
