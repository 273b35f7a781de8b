// The images the renderer makes itself: default, white, screen, identity light, the cinematic
// scratch images, the dynamic-light blob and the fog ramp, and the glow's rectangle textures.
#include <vector>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

// Fills RGBA buffers in memory, hands them to R_CreateImage and keeps the returned images in tr.
// Control enters at R_InitImages, which sets the colour mappings first because the identity light
// image takes its grey from them. The fog ramp reads tr.fogTable, so that table must be filled
// before. The dynamic-light blob may come from a picture file instead, which needs the image
// loaders registered.
std::vector<byte> Filled(int width, int height, byte r, byte g, byte b, byte a) {
  std::vector<byte> pic(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pic.size(); i += 4) {
    pic[i] = r;
    pic[i + 1] = g;
    pic[i + 2] = b;
    pic[i + 3] = a;
  }
  return pic;
}

void R_CreateDefaultImage() {
  const int size = 16;
  std::vector<byte> pic(size * size * 4, 32);
  for (int i = 0; i < size; i++) {
    // Top row, left column, right column and bottom row in turn: i = 3 gives texels 3, 48, 63 and
    // 243.
    for (int at : {i, i * size, i * size + size - 1, (size - 1) * size + i}) {
      std::memset(&pic[at * 4], 255, 4);
    }
  }
  tr.defaultImage = R_CreateImage("*default", pic.data(), size, size, GL_RGBA, qtrue, qfalse,
                                  qtrue, GL_REPEAT);
}

void R_CreateDlightImage() {
  byte* file = nullptr;
  int width = 0, height = 0;
  // The pointer stays null when no registered loader can read the picture; otherwise the buffer is
  // ours to free on both paths below.
  R_LoadImage("gfx/2d/dlight", &file, &width, &height);
  if (file) {
    // A replacement picture of a size no texture can have falls back to the made one.
    if (width > 0 && height > 0 && IsPowerOfTwo(width) && IsPowerOfTwo(height)) {
      tr.dlightImage = R_CreateImage("*dlight", file, width, height, GL_RGBA, qfalse, qfalse,
                                     qfalse, GL_CLAMP);
      ri.Free(file);
      return;
    }
    ri.Printf(PRINT_WARNING, "WARNING: gfx/2d/dlight dimensions (%i x %i) not power of 2\n",
              width, height);
    ri.Free(file);
  }
  const int size = 64;
  std::vector<byte> pic(size * size * 4);
  for (int x = 0; x < size; x++) {
    for (int y = 0; y < size; y++) {
      const float dx = 31.5f - x, dy = 31.5f - y;
      // The centre lies between texels, so the divisor is at least 0.5 and never zero. At x = 31,
      // y = 25 it is 42.5 and b is 94; at y = 24 it is 56.5 and b is 70, which the cut at 75 turns
      // black.
      int b = static_cast<int>(4000 / (dx * dx + dy * dy));
      if (b > 255) b = 255;
      if (b < 75) b = 0;
      byte* p = &pic[(y * size + x) * 4];
      p[0] = p[1] = p[2] = static_cast<byte>(b);
      p[3] = 255;
    }
  }
  tr.dlightImage = R_CreateImage("*dlight", pic.data(), size, size, GL_RGBA, qfalse, qfalse,
                                 qfalse, GL_CLAMP);
}

// The fog factor's own steps over the table, with the distance from the column.
float FogRampFactor(float s, float t) {
  // The caller keeps t at 1/32 or more, or s would turn negative and index before the table. With
  // s = 0.05 and t = 0.5, s halves to 0.025 and then reads 0.2 of the way along the table.
  if (t < 31.0f / 32) s *= (t - 1.0f / 32) / (30.0f / 32);
  s *= 8;
  if (s > 1.0f) return tr.fogTable[FOG_TABLE_SIZE - 1];
  return tr.fogTable[static_cast<int>(s * (FOG_TABLE_SIZE - 1))];
}

void R_CreateFogImage() {
  const int width = 256, height = 32;
  byte* pic = static_cast<byte*>(ri.Malloc(width * height * 4, TAG_TEMP_WORKSPACE, qfalse, 4));
  for (int x = 0; x < width; x++) {
    // The texel centre less the 1/512 that R_FogFactor also takes off comes to x / 256, so column
    // 0 is exactly 0 and no column is negative.
    const float d = (x + 0.5f) / width - 1.0f / 512;
    for (int y = 0; y < height; y++) {
      const float t = (y + 0.5f) / height;
      byte* p = pic + (y * width + x) * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = t < 1.0f / 32 ? 0 : static_cast<byte>(255 * FogRampFactor(d, t));
    }
  }
  tr.fogImage = R_CreateImage("*fog", pic, width, height, GL_RGBA, qfalse, qfalse, qfalse,
                              GL_CLAMP);
  ri.Free(pic);
  // GL's default border is transparent black, which GL_CLAMP with linear filtering can blend in at
  // the edges. The parameter goes to the bound texture, so the bind comes first.
  const GLfloat borderColor[4] = {1, 1, 1, 1};
  GL_Bind(tr.fogImage);
  qgl.TexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, borderColor);
}

void R_CreateBuiltinImages() {
  R_CreateDefaultImage();
  std::vector<byte> white = Filled(8, 8, 255, 255, 255, 255);
  tr.whiteImage = R_CreateImage("*white", white.data(), 8, 8, GL_RGBA, qfalse, qfalse, qtrue,
                                GL_REPEAT);
  white = Filled(8, 8, 255, 255, 255, 255);
  tr.screenImage = R_CreateImage("*screen", white.data(), 8, 8, GL_RGBA, qfalse, qfalse, qfalse,
                                 GL_REPEAT);
  R_CreateGlowRectTextures();

  // An overbright shift of 1 gives 127 here, no shift gives 255.
  const byte light = static_cast<byte>(tr.identityLightByte);
  std::vector<byte> identity = Filled(8, 8, light, light, light, 255);
  tr.identityLightImage = R_CreateImage("*identityLight", identity.data(), 8, 8, GL_RGBA, qfalse,
                                        qfalse, qtrue, GL_REPEAT);
  for (int i = 0; i < 16; i++) {
    std::vector<byte> scratch(16 * 16 * 4);
    tr.scratchImage[i] = R_CreateImage(va("*scratch%d", i), scratch.data(), 16, 16, GL_RGBA,
                                       qfalse, qfalse, qfalse, GL_CLAMP);
  }
  R_CreateDlightImage();
  R_CreateFogImage();
}

}  // namespace

void R_InitImages() {
  R_SetColorMappings();
  // A level can be spawned before the renderer's first start: no GL to make textures on yet.
  if (!glConfig.vidWidth) return;
  R_CreateBuiltinImages();
}
