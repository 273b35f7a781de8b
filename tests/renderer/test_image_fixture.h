// Decoding a picture held in a string with the C heap's memory, for the picture-file tests.
#pragma once

#include <cstdlib>
#include <string>

#include "renderer/tr_image_files.h"
#include "support/image_builder.h"

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::string rgba;  // rows from the top
  std::string error;
  bool drop = false;
};

inline Decoded Decode(imageDecoder_t decoder, const std::string& file, const char* name = "pic") {
  imageDecode_t image;
  Decoded d;
  d.ok = decoder(name, reinterpret_cast<const byte*>(file.data()), file.size(),
                 HeapImageMemory(), &image);
  d.width = image.width;
  d.height = image.height;
  d.error = image.error;
  d.drop = image.drop;
  if (image.pixels) {
    d.rgba.assign(reinterpret_cast<char*>(image.pixels),
                  static_cast<size_t>(image.width) * image.height * 4);
    std::free(image.pixels);
  }
  return d;
}
