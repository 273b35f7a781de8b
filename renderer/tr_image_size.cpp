// The largest picture a file may claim: a header's sizes are refused before its pixels get a
// buffer, so a few hundred bytes cannot ask for gigabytes.
#include <cstdio>

#include "renderer/tr_image_files.h"

bool R_PictureSizeFits(const char* name, size_t width, size_t height, const imageMemory_t& mem,
                       imageDecode_t* out) {
  const size_t limit = static_cast<size_t>(mem.maxSide > 0 ? mem.maxSide : MAX_PICTURE_SIDE);
  if (width <= limit && height <= limit && width * height <= MAX_PICTURE_PIXELS) return true;
  char message[MAX_QPATH + 160];
  std::snprintf(message, sizeof(message),
                "WARNING: %s dimensions (%zu x %zu) too large, not loaded (a side at most %zu, "
                "%zu texels in all)\n",
                name, width, height, limit, MAX_PICTURE_PIXELS);
  *out = imageDecode_t{};
  out->error = message;
  out->errorLevel = PRINT_WARNING;
  return false;
}
