// The picture files: TGA, JPEG and PNG readers over bytes, the JPEG and PNG writers, and the
// loader registry that finds a file by extension. Pixels out are RGBA, rows from the top.
// Also the image helpers that need no GL: colour tables, the fog factor, the mip filter.
#pragma once

#include <cstddef>
#include <string>

#include "core/core.h"
#include "shared/tr_public.h"

// Where a decoder takes its pixel buffer from and how it gives one back when it fails.
// The engine's readers use the import table's zone; tests and fuzz targets may use the heap.
struct imageMemory_t {
  void* (*Alloc)(size_t size, memtag_t tag);
  void (*Free)(void* block);
  // The longest side a picture may claim: the largest texture the GL takes, or, while that is
  // not known (0), MAX_PICTURE_SIDE.
  int maxSide = 0;
};
constexpr int MAX_PICTURE_SIDE = 16384;
// And no picture file takes more than 256 MB of pixels, whatever its sides.
constexpr size_t MAX_PICTURE_PIXELS = 8192 * 8192;

// The outcome of decoding one picture held in memory. On failure pixels is null, the sizes are
// 0, and error holds the message the file's reader reports: raised as a drop error when drop is
// set, else printed at errorLevel.
struct imageDecode_t {
  byte* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::string error;
  int errorLevel = 0;
  bool drop = false;
  std::string warnings;  // printed at warning level whether or not the decode worked
};

// No picture may need more pixel bytes than a signed 32-bit count holds.
constexpr size_t MAX_IMAGE_PIXELS = 536870911;

// False, with the warning in out, for a picture larger than mem allows on a side or more
// than MAX_PICTURE_PIXELS in all: the decoders ask before they allocate anything for it.
bool R_PictureSizeFits(const char* name, size_t width, size_t height, const imageMemory_t& mem,
                       imageDecode_t* out);

// The decoders: every size, offset and packet is checked against length before it is read.
// The name is only for the messages.
bool R_DecodeTGA(const char* name, const byte* data, size_t length, const imageMemory_t& mem,
                 imageDecode_t* out);
bool R_DecodeJPG(const char* name, const byte* data, size_t length, const imageMemory_t& mem,
                 imageDecode_t* out);
bool R_DecodePNG(const char* name, const byte* data, size_t length, const imageMemory_t& mem,
                 imageDecode_t* out);

// The writers take RGB rows from the bottom of the picture up. A JPEG row is width * 3 + padding
// bytes. The JPEG encoder grows its own buffer; it fails (empty result) only when libjpeg does.
std::string R_EncodeJPG(int quality, int width, int height, const byte* pixels, int padding);
// Hands the PNG file's bytes to write in order; fails when write does or libpng does.
bool R_EncodePNG(bool (*write)(void* user, const byte* data, size_t length), void* user,
                 const byte* pixels, int width, int height, int bytesPerPixel);

// The registry and the readers by file name, through the renderer's import table.
typedef void (*imageLoader_t)(const char* name, byte** pixels, int* width, int* height);
constexpr int MAX_IMAGE_LOADERS = 10;
void R_ImageLoader_Init();
bool R_ImageLoader_Add(const char* extension, imageLoader_t loader);
bool IsPowerOfTwo(int n);
void R_LoadImage(const char* name, byte** pixels, int* width, int* height);
void LoadTGA(const char* name, byte** pixels, int* width, int* height);
void LoadJPG(const char* name, byte** pixels, int* width, int* height);
void LoadPNG(const char* name, byte** pixels, int* width, int* height);

int RE_SaveJPGToBuffer(byte* buffer, size_t bufferSize, int quality, int width, int height,
                       const byte* pixels, int padding);
// Writes a whole file through the import table; false, with the old file kept, when it could
// not be written whole.
bool R_WriteFile(const char* fileName, const void* data, int length);
// Returns false when the picture could not be encoded or the file not written.
bool RE_SaveJPG(const char* fileName, int quality, int width, int height, const byte* pixels,
                int padding);
int RE_SavePNG(const char* fileName, const byte* pixels, int width, int height, int bytesPerPixel);

// The light tables R_SetColorMappings fills: screen gamma (with the overbright shift) and the
// texture intensity.
extern byte s_gammatable[256];
extern byte s_intensitytable[256];
void R_GammaCorrect(byte* buffer, int bufSize);
// The fog density at distance s and height t into the fog, both 0..1.
float R_FogFactor(float s, float t);
// Halves an RGBA picture in place; the caller halves the sides.
void R_MipMap(byte* in, int width, int height);
