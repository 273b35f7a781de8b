// PNG through libpng: a reader over a file held in memory and a writer through a callback.
// libpng's errors jump back into the call that started the work; nothing is thrown through it.
#include <cstdio>
#include <cstring>

#include <png.h>

#include "renderer/tr_image_files.h"

namespace {

constexpr int LEVEL_PNG_ERROR = 3;  // the level that prints nothing: the result says it failed

// The reader's state; what a jump out of libpng must still find lives here, not in locals.
struct PNGFileReader {
  const byte* fileData;
  size_t fileLength;
  size_t readOffset;
  png_structp pngStruct;
  png_infop pngInfo;
  const imageMemory_t* mem;
  byte* pixels;
  png_bytep* rows;
  char message[256];
  int messageLevel;
  char warnings[512];
  const char* name;
  imageDecode_t* out;  // holds the refusal of a picture too large to read
  bool refused;

  bool Read(int* width, int* height);
};

void SetMessage(PNGFileReader* reader, int level, const char* text) {
  std::snprintf(reader->message, sizeof(reader->message), "%s", text);
  reader->messageLevel = level;
}

void png_print_error(png_structp png, png_const_charp message) {
  PNGFileReader* reader = static_cast<PNGFileReader*>(png_get_error_ptr(png));
  SetMessage(reader, LEVEL_PNG_ERROR, message);
  png_longjmp(png, 1);
}

// Kept for the caller to print at warning level once libpng is done.
void png_print_warning(png_structp png, png_const_charp message) {
  PNGFileReader* reader = static_cast<PNGFileReader*>(png_get_error_ptr(png));
  size_t used = std::strlen(reader->warnings);
  std::snprintf(reader->warnings + used, sizeof(reader->warnings) - used, "%s\n", message);
}

// Stops at the file's end: a short read is an error to libpng, which then jumps out.
void user_read_data(png_structp png, png_bytep data, png_size_t length) {
  PNGFileReader* reader = static_cast<PNGFileReader*>(png_get_io_ptr(png));
  if (length > reader->fileLength - reader->readOffset) png_error(png, "PNG file is truncated.");
  std::memcpy(data, reader->fileData + reader->readOffset, length);
  reader->readOffset += length;
}

bool PNGFileReader::Read(int* width, int* height) {
  *width = *height = 0;
  if (fileLength < 8 || png_sig_cmp(fileData, 0, 8)) {
    SetMessage(this, LEVEL_PNG_ERROR, "PNG signature not found in given image.");
    return false;
  }
  pngStruct = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, png_print_error,
                                     png_print_warning);
  if (pngStruct) pngInfo = png_create_info_struct(pngStruct);
  if (!pngStruct || !pngInfo) {
    SetMessage(this, LEVEL_PNG_ERROR, "Could not allocate enough memory to load the image.");
    return false;
  }
  if (setjmp(png_jmpbuf(pngStruct))) return false;
  readOffset = 8;
  png_set_read_fn(pngStruct, this, user_read_data);
  png_set_sig_bytes(pngStruct, 8);
  png_set_keep_unknown_chunks(pngStruct, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  // Every chunk's checksum already covers the compressed data; zlib's own sum over the same
  // bytes again costs a tenth of the decode.
#ifdef PNG_IGNORE_ADLER32
  png_set_option(pngStruct, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(pngStruct, pngInfo);

  png_uint_32 w, h;
  int bitDepth, colorType;
  png_get_IHDR(pngStruct, pngInfo, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (w == 0 || h == 0 || (w & (w - 1)) || (h & (h - 1))) {
    SetMessage(this, LEVEL_PNG_ERROR, "Width or height is not a power-of-two.");
    return false;
  }
  if (!R_PictureSizeFits(name, w, h, *mem, out)) {
    refused = true;
    return false;
  }
  if (colorType == PNG_COLOR_TYPE_RGB) {
    png_set_add_alpha(pngStruct, 255, PNG_FILLER_AFTER);
  } else if (colorType != PNG_COLOR_TYPE_RGBA) {
    SetMessage(this, LEVEL_PNG_ERROR, "Image is not 24-bit or 32-bit.");
    return false;
  }
  // Sixteen bits a channel are kept to their high byte: the buffer has one byte a channel.
  if (bitDepth == 16) png_set_strip_16(pngStruct);
  png_set_interlace_handling(pngStruct);
  png_read_update_info(pngStruct, pngInfo);
  if (png_get_rowbytes(pngStruct, pngInfo) != static_cast<size_t>(w) * 4) {
    SetMessage(this, LEVEL_PNG_ERROR, "Image is not 24-bit or 32-bit.");
    return false;
  }

  pixels = static_cast<byte*>(mem->Alloc(static_cast<size_t>(w) * h * 4, TAG_TEMP_PNG));
  rows = static_cast<png_bytep*>(mem->Alloc(sizeof(png_bytep) * h, TAG_TEMP_PNG));
  for (png_uint_32 y = 0; y < h; y++) rows[y] = pixels + static_cast<size_t>(y) * w * 4;
  png_read_image(pngStruct, rows);
  png_read_end(pngStruct, nullptr);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// The writer's state across a jump out of libpng.
struct pngWriter_t {
  bool (*write)(void* user, const byte* data, size_t length);
  void* user;
  bool writeFailed;
  png_structp png;
  png_infop info;
  png_bytep* rows;
  int height;
};

void user_write_data(png_structp png, png_bytep data, png_size_t length) {
  pngWriter_t* writer = static_cast<pngWriter_t*>(png_get_io_ptr(png));
  if (!writer->write(writer->user, data, length)) {
    writer->writeFailed = true;
    png_error(png, "write failed");
  }
}

void user_flush_data(png_structp) {}

// The writer's only failure is the result: libpng's message would say no more.
void png_write_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_write_warning(png_structp, png_const_charp) {}

void FreeRows(pngWriter_t* writer) {
  if (!writer->rows) return;
  for (int y = 0; y < writer->height; y++) png_free(writer->png, writer->rows[y]);
  png_free(writer->png, writer->rows);
  writer->rows = nullptr;
}

bool WritePNG(pngWriter_t* writer, const byte* pixels, int width, int height, int bytesPerPixel) {
  writer->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_write_error,
                                        png_write_warning);
  if (!writer->png) return false;
  writer->info = png_create_info_struct(writer->png);
  if (!writer->info || setjmp(png_jmpbuf(writer->png))) {
    FreeRows(writer);
    png_destroy_write_struct(&writer->png, &writer->info);
    return false;
  }
  png_set_IHDR(writer->png, writer->info, width, height, 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  writer->height = height;
  writer->rows = static_cast<png_bytep*>(png_calloc(writer->png, sizeof(png_bytep) * height));
  const size_t rowBytes = static_cast<size_t>(width) * bytesPerPixel;
  for (int y = 0; y < height; y++) {
    png_bytep row = static_cast<png_bytep>(png_malloc(writer->png, rowBytes));
    std::memcpy(row, pixels + static_cast<size_t>(y) * width * 3, rowBytes);
    writer->rows[height - 1 - y] = row;
  }
  png_set_write_fn(writer->png, writer, user_write_data, user_flush_data);
  png_set_rows(writer->png, writer->info, writer->rows);
  png_write_png(writer->png, writer->info, PNG_TRANSFORM_IDENTITY, nullptr);
  FreeRows(writer);
  png_destroy_write_struct(&writer->png, &writer->info);
  return true;
}

}  // namespace

bool R_DecodePNG(const char* name, const byte* data, size_t length, const imageMemory_t& mem,
                 imageDecode_t* out) {
  *out = imageDecode_t{};
  PNGFileReader reader{};
  reader.name = name;
  reader.out = out;
  reader.fileData = data;
  reader.fileLength = length;
  reader.mem = &mem;
  int width, height;
  bool ok = reader.Read(&width, &height);
  if (reader.pngStruct) png_destroy_read_struct(&reader.pngStruct, &reader.pngInfo, nullptr);
  if (reader.rows) mem.Free(reader.rows);
  out->warnings = reader.warnings;
  if (!ok) {
    if (reader.pixels) mem.Free(reader.pixels);
    if (!reader.refused) {
      out->error = std::string(reader.message) + "\n";
      out->errorLevel = reader.messageLevel;
    }
    return false;
  }
  out->pixels = reader.pixels;
  out->width = width;
  out->height = height;
  return true;
}

bool R_EncodePNG(bool (*write)(void* user, const byte* data, size_t length), void* user,
                 const byte* pixels, int width, int height, int bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 3) return false;
  pngWriter_t writer{};
  writer.write = write;
  writer.user = user;
  return WritePNG(&writer, pixels, width, height, bytesPerPixel);
}
