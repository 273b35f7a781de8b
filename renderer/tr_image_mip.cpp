// The mip filter: a picture halved in place, by a 2x2 box or a 4x4 tent as r_simpleMipMaps says.
#include <cstdint>
#include <cstring>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

// The 4x4 tent: weights 1 2 2 1 each way, edges wrapping, into a scratch picture.
void R_MipMap2(byte* in, int inWidth, int inHeight) {
  const int outWidth = inWidth >> 1;
  const int outHeight = inHeight >> 1;
  byte* temp = static_cast<byte*>(ri.Malloc(outWidth * outHeight * 4, TAG_TEMP_WORKSPACE, qfalse, 4));
  const int widthMask = inWidth - 1;
  const int heightMask = inHeight - 1;
  static const int weight[4] = {1, 2, 2, 1};
  byte* out = temp;
  for (int i = 0; i < outHeight; i++) {
    for (int j = 0; j < outWidth; j++, out += 4) {
      for (int k = 0; k < 4; k++) {
        int total = 0;
        for (int r = 0; r < 4; r++) {
          const byte* row = in + (((i * 2 - 1 + r) & heightMask) * inWidth) * 4;
          for (int c = 0; c < 4; c++) {
            total += weight[r] * weight[c] * row[((j * 2 - 1 + c) & widthMask) * 4 + k];
          }
        }
        out[k] = static_cast<byte>(total / 36);
      }
    }
  }
  std::memcpy(in, temp, static_cast<size_t>(outWidth) * outHeight * 4);
  ri.Free(temp);
}

}  // namespace

void R_MipMap(byte* in, int width, int height) {
  if (width == 1 && height == 1) return;
  if (width == 1 || height == 1) {
    // A row or a column: pairs of neighbours.
    byte* out = in;
    for (int i = 0, n = (width * height) / 2; i < n; i++, out += 4, in += 8) {
      for (int k = 0; k < 4; k++) out[k] = static_cast<byte>((in[k] + in[k + 4]) >> 1);
    }
    return;
  }
  if (!r_simpleMipMaps->integer) {
    R_MipMap2(in, width, height);
    return;
  }
  // The four channels of a pixel are summed in two words, the even and the odd bytes each in
  // a 16-bit lane that holds the sum of four without carrying into its neighbour. The four
  // input pixels are read before the output pixel is written, which may be over one of them.
  constexpr uint32_t kLanes = 0x00ff00ffu;
  const int row = width * 4;
  byte* out = in;
  for (int i = 0; i < height / 2; i++, in += row) {
    for (int j = 0; j < width / 2; j++, out += 4, in += 8) {
      uint32_t p[4];
      std::memcpy(&p[0], in, 4);
      std::memcpy(&p[1], in + 4, 4);
      std::memcpy(&p[2], in + row, 4);
      std::memcpy(&p[3], in + row + 4, 4);
      const uint32_t even = (p[0] & kLanes) + (p[1] & kLanes) + (p[2] & kLanes) + (p[3] & kLanes);
      const uint32_t odd = ((p[0] >> 8) & kLanes) + ((p[1] >> 8) & kLanes) +
                           ((p[2] >> 8) & kLanes) + ((p[3] >> 8) & kLanes);
      const uint32_t mean = ((even >> 2) & kLanes) | (((odd >> 2) & kLanes) << 8);
      std::memcpy(out, &mean, 4);
    }
  }
}
