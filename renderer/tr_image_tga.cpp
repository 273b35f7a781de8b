// The TGA decoder: uncompressed RGB and grey, and run-length RGB, from a file held in memory.
#include <cstring>

#include "renderer/tr_image_files.h"

namespace {

// Turns a TGA file held in memory into RGBA pixels with the top row first. R_DecodeTGA checks the
// header fields, then the amount of stored data, then the picture's size, and allocates only once
// these have passed. Plain and run-length pixels take separate loops, but both write through
// PutPixel. A refusal goes out through Fail or R_PictureSizeFits, which leave the reason in the
// result.
constexpr size_t TGA_HEADER_SIZE = 18;

// Returns false so a check can report and leave in one statement. The drop flag is true unless the
// caller says otherwise, as the check for a picture without pixels does.
bool Fail(imageDecode_t* out, const char* name, const char* message, bool drop = true) {
  out->error = std::string(message) + "( File: \"" + name + "\" )\n";
  out->drop = drop;
  out->errorLevel = PRINT_WARNING;
  return false;
}

// Built from single bytes, low one first, so neither alignment nor the host's byte order matters:
// 0x00 0x01 gives 256.
int Le16(const byte* p) { return p[0] | (p[1] << 8); }

// One stored pixel to RGBA; bits is 8, 24 or 32.
inline void PutPixel(byte* dst, const byte* src, int bits) {
  if (bits == 8) {
    dst[0] = dst[1] = dst[2] = src[0];
    dst[3] = 255;
  } else {
    // Colour is stored blue first, so bytes 0 and 2 change places.
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = bits == 32 ? src[3] : 255;
  }
}

}  // namespace

bool R_DecodeTGA(const char* name, const byte* data, size_t length, const imageMemory_t& mem,
                 imageDecode_t* out) {
  *out = imageDecode_t{};
  if (length < TGA_HEADER_SIZE) return Fail(out, name, "LoadTGA: file is shorter than its header\n");
  const int idLength = data[0];
  const int colorMapType = data[1];
  const int imageType = data[2];
  const int colorMapIndex = Le16(data + 3);
  const int colorMapLength = Le16(data + 5);
  const int colorMapSize = data[7];
  const int columns = Le16(data + 12);
  const int rows = Le16(data + 14);
  const int bits = data[16];
  const int order = data[17] & 0x30;

  if (colorMapType != 0) return Fail(out, name, "LoadTGA: colourmaps not supported\n");
  if (imageType != 2 && imageType != 3 && imageType != 10) {
    return Fail(out, name,
                "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RLE-RGB) images supported\n");
  }
  if (colorMapIndex != 0) return Fail(out, name, "LoadTGA: colourmaps not supported\n");
  if (colorMapLength != 0 && colorMapLength != 256) {
    return Fail(out, name, "LoadTGA: ColourMapLength must be either 0 or 256\n");
  }
  if (colorMapSize != 0 && colorMapSize != 24) {
    return Fail(out, name, "LoadTGA: ColourMapEntrySize must be either 0 or 24\n");
  }
  // Type 3 is let past here whatever its depth; the last depth check below refuses a 16-bit grey
  // picture.
  if (bits != 8 && bits != 24 && bits != 32 && imageType != 3) {
    return Fail(out, name, "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n");
  }
  if (imageType == 10 && order != 0) {
    return Fail(out, name, "LoadTGA: RLE-RGB Images (type 10) must be in bottom-to-top format\n");
  }
  if (imageType == 10 && bits != 24 && bits != 32) {
    return Fail(out, name, "LoadTGA: RLE-RGB Images (type 10) must be 24 or 32 bit\n");
  }
  if (bits != 8 && bits != 24 && bits != 32) {
    return Fail(out, name, "LoadTGA: Image can only have 8, 24 or 32 planes for RGB/greyscale\n");
  }
  // A picture without pixels is refused with a warning, as a wrong size is.
  if (columns == 0 || rows == 0) return Fail(out, name, "LoadTGA: image has no pixels\n", false);

  const size_t start = TGA_HEADER_SIZE + idLength;
  if (start > length) return Fail(out, name, "LoadTGA: file is shorter than its identification\n");
  const size_t stored = static_cast<size_t>(bits) / 8;
  // Widened before multiplying: 65535 x 65535 does not fit an int.
  const size_t pixels = static_cast<size_t>(columns) * rows;
  const size_t available = length - start;
  if (imageType != 10 && pixels * stored > available) {
    return Fail(out, name, "LoadTGA: file is shorter than its pixels\n");
  }
  // A packet of 1 + stored bytes gives at most 128 pixels: a claim beyond that is a lie.
  if (imageType == 10 && pixels > available / (1 + stored) * 128 + 128) {
    return Fail(out, name, "LoadTGA: file is shorter than its pixels\n");
  }
  // The size check fills in the error itself, so Fail is not called. It has to come before the
  // allocation it guards.
  if (!R_PictureSizeFits(name, columns, rows, mem, out)) return false;

  byte* rgba = static_cast<byte*>(mem.Alloc(pixels * 4, TAG_TEMP_WORKSPACE));
  const byte* src = data + start;
  const size_t rowBytes = static_cast<size_t>(columns) * 4;

  if (imageType != 10) {
    const bool topFirst = order == 0x20 || order == 0x30;
    for (int row = 0; row < rows; row++) {
      // The output is top row first. In a bottom-up file of 4 rows, file row 0 lands in output row
      // 3.
      byte* dst = rgba + (topFirst ? row : rows - 1 - row) * rowBytes;
      for (int column = 0; column < columns; column++, src += stored, dst += 4) {
        PutPixel(dst, src, bits);
      }
    }
  } else {
    const byte* end = data + length;
    // Run-length pictures with any order bit set were refused above, so the first pixel belongs to
    // the bottom row.
    int row = rows - 1;
    int column = 0;
    byte* dst = rgba + row * rowBytes;
    while (row >= 0) {
      if (src >= end) {
        mem.Free(rgba);
        return Fail(out, name, "LoadTGA: run-length data ends before the last pixel\n");
      }
      const int header = *src++;
      // The low seven bits hold the count less one: 0x83 is a run of 4 pixels, 0x02 is 3 separate
      // pixels.
      const int count = (header & 0x7f) + 1;
      const bool run = header & 0x80;
      // A run stores one pixel however long it is. At 24 bits, 0x83 needs 3 bytes and 0x02 needs
      // 9.
      const size_t needed = run ? stored : stored * count;
      if (static_cast<size_t>(end - src) < needed) {
        mem.Free(rgba);
        return Fail(out, name, "LoadTGA: run-length packet runs past the end of the file\n");
      }
      // A packet may continue on the row above; the last pixel of the top row ends it.
      for (int i = 0; i < count && row >= 0; i++) {
        PutPixel(dst, src, bits);
        if (!run) src += stored;
        dst += 4;
        if (++column == columns) {
          column = 0;
          // After the top row dst is left alone, since row is -1 and would point in front of the
          // buffer.
          if (--row >= 0) dst = rgba + row * rowBytes;
        }
      }
      if (run) src += stored;
    }
  }
  // The buffer now belongs to the caller; the failure paths after the allocation free it
  // themselves.
  out->pixels = rgba;
  out->width = columns;
  out->height = rows;
  return true;
}
