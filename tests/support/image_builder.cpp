// Picture files for tests, fuzz seeds and benchmarks, and the ImageMagick reference.
#include "support/image_builder.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

// Builds picture files byte by byte in strings and runs decoders over them. The TGA functions
// stack up from header and packets to TgaFile, and TgaOf sends a whole RGBA picture through them;
// the PNG functions wrap data in checksummed chunks. The two claiming functions write a size into
// a header whatever data stands behind it. FuzzImageDecoder and ImageMagickRGBA go the other way,
// from file bytes to pixels, the latter through a shell pipe.
void* HeapAlloc(size_t size, memtag_t) { return std::malloc(size ? size : 1); }
void HeapFree(void* block) { std::free(block); }

void Put16(std::string& s, int v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}

void Put32Big(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
}

}  // namespace

const imageMemory_t& HeapImageMemory() {
  static const imageMemory_t memory = {HeapAlloc, HeapFree};
  return memory;
}

// The fields add up to 18 bytes in file order. idLength is written as given, so the caller must
// append that many id bytes itself, as TgaFile does.
std::string TgaHeaderBytes(const TgaHeader& h) {
  std::string s;
  s += static_cast<char>(h.idLength);
  s += static_cast<char>(h.colorMapType);
  s += static_cast<char>(h.imageType);
  Put16(s, h.colorMapIndex);
  Put16(s, h.colorMapLength);
  s += static_cast<char>(h.colorMapSize);
  Put16(s, 0);  // x origin
  Put16(s, 0);  // y origin
  Put16(s, h.width);
  Put16(s, h.height);
  s += static_cast<char>(h.bits);
  s += static_cast<char>(h.descriptor);
  return s;
}

std::string TgaFile(int imageType, int bits, int width, int height, int descriptor,
                    const std::string& data, const std::string& id) {
  TgaHeader h;
  h.idLength = static_cast<int>(id.size());
  h.imageType = imageType;
  h.bits = bits;
  h.width = width;
  h.height = height;
  h.descriptor = descriptor;
  return TgaHeaderBytes(h) + id + data;
}

// The top bit marks a run and the low seven bits hold count - 1, so count must be 1 to 128: 5
// gives 0x84, 128 gives 0xFF.
std::string TgaRun(int count, const std::string& pixel) {
  return std::string(1, static_cast<char>(0x80 | (count - 1))) + pixel;
}

// The packet byte is count - 1 with the top bit clear, so there must be 1 to 128 whole pixels: 6
// bytes at 3 a pixel give 0x01.
std::string TgaRaw(const std::string& pixels, int bytesPerPixel) {
  const int count = static_cast<int>(pixels.size()) / bytesPerPixel;
  return std::string(1, static_cast<char>(count - 1)) + pixels;
}

std::string TgaOf(const std::string& rgba, int width, int height, int imageType, int bits,
                  bool topFirst) {
  const int stored = bits / 8;
  std::vector<std::string> pixels;
  for (int row = 0; row < height; row++) {
    const int y = topFirst ? row : height - 1 - row;
    for (int x = 0; x < width; x++) {
      const char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      // TGA stores blue first, so red and blue trade places; an 8-bit file keeps just the green
      // byte as its grey.
      if (stored == 1) pixels.emplace_back(1, p[1]);
      else if (stored == 3) pixels.push_back({p[2], p[1], p[0]});
      else pixels.push_back({p[2], p[1], p[0], p[3]});
    }
  }
  std::string data;
  if (imageType != 10) {
    for (const std::string& p : pixels) data += p;
  } else {
    for (size_t i = 0; i < pixels.size();) {
      // Packets are cut from the whole pixel list, so a run can go on from one row into the next.
      size_t run = 1;
      while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) run++;
      if (run > 1) {
        data += TgaRun(static_cast<int>(run), pixels[i]);
        i += run;
        continue;
      }
      std::string literal;
      // A literal stops before a pixel that equals its successor, leaving the pair to the next
      // run: A A B C C becomes a run of two A, a literal B and a run of two C.
      size_t n = 0;
      while (i + n < pixels.size() && n < 128 &&
             (i + n + 1 >= pixels.size() || pixels[i + n + 1] != pixels[i + n])) {
        literal += pixels[i + n++];
      }
      if (n == 0) literal += pixels[i + n++];
      data += TgaRaw(literal, stored);
      i += n;
    }
  }
  return TgaFile(imageType, bits, width, height, topFirst ? 0x20 : 0, data);
}

// Sixteen equal pixels make one run over all four rows: 0x8F and three colour bytes after the
// header, 22 bytes in all.
std::string RefusedTga() { return TgaOf(std::string(4 * 4 * 4, '\x7f'), 4, 4, 10, 24, true); }

std::string PngSignature() { return std::string("\x89PNG\r\n\x1a\n", 8); }

std::string PngChunk(const char type[4], const std::string& data) {
  std::string s;
  Put32Big(s, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data but not the length, and the length counts the data alone, so an
  // empty chunk takes 12 bytes.
  std::string body = std::string(type, 4) + data;
  s += body;
  Put32Big(s, static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return s;
}

std::string PngHeaderChunk(uint32_t width, uint32_t height, int bitDepth, int colorType) {
  std::string data;
  Put32Big(data, width);
  Put32Big(data, height);
  data += static_cast<char>(bitDepth);
  data += static_cast<char>(colorType);
  data += std::string(3, '\0');  // compression, filter, interlace
  return PngChunk("IHDR", data);
}

bool AppendToString(void* string, const byte* data, size_t length) {
  static_cast<std::string*>(string)->append(reinterpret_cast<const char*>(data), length);
  return true;
}

std::string EncodedPNG(const std::string& rgbBottomUp, int width, int height) {
  std::string file;
  R_EncodePNG(AppendToString, &file, reinterpret_cast<const byte*>(rgbBottomUp.data()), width,
              height, 3);
  return file;
}

std::string JpegClaiming(int width, int height) {
  const std::string rgb(8 * 8 * 3, '\x40');
  std::string file = R_EncodeJPG(90, 8, 8, reinterpret_cast<const byte*>(rgb.data()), 0);
  // Baseline frame: marker, length, precision, then height and width, big-endian.
  const size_t frame = file.find("\xff\xc0");
  if (frame == std::string::npos) return file;
  // Only these four bytes change; the coded data is still that of 8 x 8 pixels. Each size has 16
  // bits: a height of 300 is written as 0x01 0x2C.
  file[frame + 5] = static_cast<char>(height >> 8);
  file[frame + 6] = static_cast<char>(height);
  file[frame + 7] = static_cast<char>(width >> 8);
  file[frame + 8] = static_cast<char>(width);
  return file;
}

std::string PngClaiming(uint32_t width, uint32_t height) {
  return PngSignature() + PngHeaderChunk(width, height, 8, 6) + PngChunk("IDAT", "") +
         PngChunk("IEND", "");
}

std::string BottomUpRGB(const std::string& rgba, int width, int height) {
  std::string rgb;
  for (int y = height - 1; y >= 0; y--) {
    for (int x = 0; x < width; x++) rgb.append(&rgba[(static_cast<size_t>(y) * width + x) * 4], 3);
  }
  return rgb;
}

int FuzzImageDecoder(imageDecoder_t decoder, const uint8_t* data, size_t size) {
  // The static's initialiser makes the capture call once, on the first input.
  static const bool quiet = (Sys_CaptureOutput(true), true);
  (void)quiet;
  imageDecode_t image;
  if (decoder("fuzz", data, size, HeapImageMemory(), &image)) {
    // Every pixel the decoder claims is there to be read.
    volatile byte sink = 0;
    // Widened to size_t before multiplying, so large sizes do not overflow int. A success must
    // come with non-zero sizes, as bytes - 1 would wrap at 0.
    const size_t bytes = static_cast<size_t>(image.width) * image.height * 4;
    for (size_t i = 0; i < bytes; i += 61) sink = sink ^ image.pixels[i];
    sink = sink ^ image.pixels[bytes - 1];
    std::free(image.pixels);
  } else if (image.pixels || image.width || image.height || image.error.empty()) {
    // Aborting turns a broken failure contract into a crash that the fuzzer records with its
    // input.
    std::abort();
  }
  Sys_TakeCapturedOutput();
  return 0;
}

std::string PatternRGBA(int width, int height, uint32_t seed) {
  std::string s(static_cast<size_t>(width) * height * 4, '\0');
  // The sequence wraps at 32 bits, so a seed gives the same picture on every run. It reaches only
  // the blue channel, in alternate 4 x 4 tiles; the other tiles hold 128.
  uint32_t x = seed * 2654435761u + 1;
  for (int y = 0; y < height; y++) {
    for (int c = 0; c < width; c++) {
      x = x * 1664525u + 1013904223u;
      char* p = &s[(static_cast<size_t>(y) * width + c) * 4];
      // Smooth ramps with some noise, so that run-length and predictive coders see both.
      p[0] = static_cast<char>(c * 255 / (width > 1 ? width - 1 : 1));
      p[1] = static_cast<char>(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = static_cast<char>((c / 4 + y / 4) % 2 ? x >> 24 : 128);
      p[3] = static_cast<char>(255 - ((c + y) % 7) * 30);
    }
  }
  return s;
}

int RunConvert(const std::string& args) {
  std::string command = "convert " + args + " 2>/dev/null";
  // Zero means success; on POSIX other values are wait statuses, so an exit code of 1 arrives as
  // 256.
  return std::system(command.c_str());
}

std::string ImageMagickRGBA(const std::string& path) {
  // Oriented as the file says: a TGA's origin is a tag to ImageMagick until it orients it.
  std::string command = "convert '" + path + "' -auto-orient -depth 8 rgba:- 2>/dev/null";
  // The path stands in single quotes and must not contain one. Errors are discarded, so a failed
  // conversion shows only as an empty or short result.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}
