// Picture files for tests, fuzz seeds and benchmarks: TGA files laid out from the format's
// header table, PNG chunks with their checksums, and ImageMagick as the reference tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer/tr_image_files.h"

// Pixel buffers from the C heap, for decoding with no engine around.
const imageMemory_t& HeapImageMemory();

// An 18-byte TGA header and the data that follows it, as given.
std::string TgaFile(int imageType, int bits, int width, int height, int descriptor,
                    const std::string& data, const std::string& id = "");
// Header fields a test may want wrong; the others are those of TgaFile.
struct TgaHeader {
  int idLength = 0, colorMapType = 0, imageType = 2, colorMapIndex = 0, colorMapLength = 0;
  int colorMapSize = 0, width = 1, height = 1, bits = 24, descriptor = 0;
};
std::string TgaHeaderBytes(const TgaHeader& h);
// Run-length packets: a run of one pixel repeated count times, or count literal pixels.
std::string TgaRun(int count, const std::string& pixel);
std::string TgaRaw(const std::string& pixels, int bytesPerPixel);

// A picture (RGBA rows from the top) as a TGA file of type 2, 3 or 10 with 8, 24 or 32 bits a
// pixel, rows stored from the top or the bottom; type 10 packs runs of equal pixels.
std::string TgaOf(const std::string& rgba, int width, int height, int imageType, int bits,
                  bool topFirst);
// A well-formed 4 x 4 TGA the reader refuses with a drop error: run-length coded, top row first.
std::string RefusedTga();

// One PNG chunk: length, type, data and CRC; and the eight-byte signature.
std::string PngChunk(const char type[4], const std::string& data);
std::string PngSignature();
// A PNG header chunk of the given size, bit depth and colour type.
std::string PngHeaderChunk(uint32_t width, uint32_t height, int bitDepth, int colorType);

// A JPEG of an 8 x 8 picture, some 700 bytes, whose frame header claims width x height.
std::string JpegClaiming(int width, int height);
// A PNG header of that size with an empty data chunk and the end chunk after it.
std::string PngClaiming(uint32_t width, uint32_t height);

// Our own writers into a string, from RGB rows from the bottom of the picture.
std::string EncodedPNG(const std::string& rgbBottomUp, int width, int height);
// The PNG writer's byte sink for a std::string.
bool AppendToString(void* string, const byte* data, size_t length);

// RGBA rows from the top to the writers' input: RGB rows from the bottom.
std::string BottomUpRGB(const std::string& rgba, int width, int height);

// One fuzz input through a decoder: pixels are all read, a failure must leave none and say why.
typedef bool (*imageDecoder_t)(const char*, const byte*, size_t, const imageMemory_t&,
                               imageDecode_t*);
int FuzzImageDecoder(imageDecoder_t decoder, const uint8_t* data, size_t size);

// A deterministic picture with every channel varying, RGBA rows from the top.
std::string PatternRGBA(int width, int height, uint32_t seed);

// Runs ImageMagick's convert with the arguments (shell words) and returns its exit status.
int RunConvert(const std::string& args);
// The pixels ImageMagick reports for a file, as 8-bit RGBA rows from the top of the picture.
std::string ImageMagickRGBA(const std::string& path);
