// Texture uploads: the picmip and size reductions, the internal format, light scaling, the
// mip chain with its optional colouring, and the filter modes of mipmapped images.
#include <cstdint>
#include <cstring>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"

namespace {

// Sends RGBA pictures to the currently bound GL texture and keeps the filters of mipmapped images
// in step with the chosen mode. Upload32 shrinks the picture in place, picks an internal format
// from what is left, then uploads level 0 and, if asked, each halved level. The two filter
// variables are shared: GL_TextureMode sets them and reapplies them to existing mipmapped images,
// and Upload32 gives them to new ones. Upload32 binds nothing, so the texture must be bound before
// the call.
GLint gl_filter_min = GL_LINEAR_MIPMAP_NEAREST;
GLint gl_filter_max = GL_LINEAR;

struct textureMode_t {
  const char* name;
  GLint minimize, maximize;
};
// The magnifying filter follows the first half of the name, because mip levels play no part in
// magnification.
const textureMode_t modes[] = {
    {"GL_NEAREST", GL_NEAREST, GL_NEAREST},
    {"GL_LINEAR", GL_LINEAR, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_NEAREST", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_NEAREST", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
    {"GL_NEAREST_MIPMAP_LINEAR", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST},
    {"GL_LINEAR_MIPMAP_LINEAR", GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
};

// Level 0 untouched, then red, green and blue in turn, half strength.
const byte mipBlendColors[16][4] = {
    {0, 0, 0, 0},       {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
    {255, 0, 0, 128},   {0, 255, 0, 128}, {0, 0, 255, 128}, {255, 0, 0, 128},
    {0, 255, 0, 128},   {0, 0, 255, 128}, {255, 0, 0, 128}, {0, 255, 0, 128},
    {0, 0, 255, 128},   {255, 0, 0, 128}, {0, 255, 0, 128}, {0, 0, 255, 128},
};

// A side stops at 1 while the other goes on: 8x2, 4x1, 2x1, 1x1.
void HalveSides(int* width, int* height) {
  *width = *width > 1 ? *width >> 1 : 1;
  *height = *height > 1 ? *height >> 1 : 1;
}

// The filter needs the old size, so the sides are halved after it has run.
void Reduce(byte* pic, int* width, int* height) {
  R_MipMap(pic, *width, *height);
  HalveSides(width, height);
}

// Any depth but 16 or 32 gives the last argument; the callers pass 3 or 4 there, plain component
// counts that leave the precision to the driver.
GLint BitsFormat(int bits, GLint sixteen, GLint thirtyTwo, GLint other) {
  return bits == 16 ? sixteen : bits == 32 ? thirtyTwo : other;
}

// Whether every alpha byte is 255: the pixels are ANDed a word at a time, in runs long enough
// for the loop to vectorise, so a picture costs one pass at memory speed.
bool IsOpaque(const byte* pic, int pixels) {
  constexpr int kRun = 1024;
  for (int start = 0; start < pixels; start += kRun) {
    const int end = pixels - start < kRun ? pixels : start + kRun;
    uint32_t all = 0xffffffffu;
    for (int i = start; i < end; i++) {
      uint32_t word;
      std::memcpy(&word, pic + i * 4, 4);
      all &= word;
    }
    // Read back as bytes, alpha is at index 3 whatever the host's byte order. One alpha of 254
    // anywhere in the run clears a bit here.
    byte bytes[4];
    std::memcpy(bytes, &all, 4);
    if (bytes[3] != 255) return false;
  }
  return true;
}

// Compression is tried first, so the lightmap depth counts only for an opaque picture that was not
// compressed. A picture with alpha gets a compressed format only under TC_S3TC_DXT; under TC_S3TC
// it stays uncompressed.
GLint InternalFormat(const byte* pic, int pixels, bool isLightmap, bool allowTC) {
  const bool opaque = IsOpaque(pic, pixels);
  const int kind = glConfig.textureCompression;
  const int bits = r_texturebits->integer;
  if (!opaque) {
    if (kind == TC_S3TC_DXT && allowTC) return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    return BitsFormat(bits, GL_RGBA4, GL_RGBA8, 4);
  }
  if (kind == TC_S3TC && allowTC) return GL_RGB4_S3TC;
  if (kind == TC_S3TC_DXT && allowTC) {
    return bits == 16 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
  }
  if (isLightmap && r_texturebitslm->integer > 0) {
    return BitsFormat(r_texturebitslm->integer, GL_RGB5, GL_RGB8, 3);
  }
  return BitsFormat(bits, GL_RGB5, GL_RGB8, 3);
}

// The two tables are folded into one first; at the default gamma and intensity that one maps
// every value to itself, and the picture is left as it is.
void LightScale(byte* pic, int pixels) {
  byte table[256];
  bool identity = true;
  for (int c = 0; c < 256; c++) {
    // When the device applies gamma itself, only intensity is put into the pixels; otherwise gamma
    // is applied on top of it.
    table[c] = glConfig.deviceSupportsGamma ? s_intensitytable[c] : s_gammatable[s_intensitytable[c]];
    identity = identity && table[c] == c;
  }
  if (identity) return;
  for (int i = 0; i < pixels; i++) {
    byte* p = pic + i * 4;
    p[0] = table[p[0]];
    p[1] = table[p[1]];
    p[2] = table[p[2]];
  }
}

// The shift by 9 halves the blend again, so deeper levels keep more of their own colour.
void BlendOverTexture(byte* pic, int pixels, const byte blend[4]) {
  // With a blend of 255 at alpha 128, a channel of 200 becomes (200 * 127 + 255 * 128) >> 9 = 113;
  // with a blend of 0 it becomes 49. The largest result is 127, so the byte cannot overflow.
  const int inverseAlpha = 255 - blend[3];
  for (int i = 0; i < pixels; i++) {
    byte* p = pic + i * 4;
    for (int c = 0; c < 3; c++) p[c] = static_cast<byte>((p[c] * inverseAlpha + blend[c] * blend[3]) >> 9);
  }
}

void TexImage(int level, GLint internalFormat, int width, int height, const byte* pic) {
  qgl.TexImage2D(GL_TEXTURE_2D, level, internalFormat, width, height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pic);
}

void SetFilters(GLint minimize, GLint maximize) {
  qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(minimize));
  qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(maximize));
}

}  // namespace

// The picture is used as scratch space and does not survive the call. Width and height come in as
// the picture's size and go back as the size of level 0 after the reductions.
void Upload32(byte* pic, GLenum format, qboolean mipmap, qboolean allowPicmip,
              qboolean isLightmap, qboolean allowTC, int* glInternalFormat, int* width,
              int* height) {
  int w = *width, h = *height;
  if (allowPicmip) {
    // Each step halves both sides: r_picmip 2 turns 256x256 into 64x64.
    for (int i = 0; i < r_picmip->integer; i++) Reduce(pic, &w, &h);
  }
  const int maxSize = glConfig.maxTextureSize;
  while (maxSize > 0 && (w > maxSize || h > maxSize)) Reduce(pic, &w, &h);

  *glInternalFormat = InternalFormat(pic, w * h, isLightmap, allowTC);
  *width = w;
  *height = h;

  // Pictures without mipmaps leave before LightScale, so their colours are uploaded unscaled, and
  // their filters do not follow the texture mode.
  if (!mipmap) {
    TexImage(0, *glInternalFormat, w, h, pic);
    SetFilters(GL_LINEAR, GL_LINEAR);
    GL_CheckErrors();
    return;
  }

  // Done once, on level 0: the smaller levels are filtered from these pixels and would otherwise
  // be scaled twice.
  LightScale(pic, w * h);
  TexImage(0, *glInternalFormat, w, h, pic);
  for (int level = 1; w > 1 || h > 1; level++) {
    Reduce(pic, &w, &h);
    // The table has 16 rows, hence the limit. The tint is written into the picture, so the next
    // level is filtered from tinted pixels.
    if (r_colorMipLevels->integer && level < 16) {
      BlendOverTexture(pic, w * h, mipBlendColors[level]);
    }
    TexImage(level, *glInternalFormat, w, h, pic);
  }
  (void)format;  // always RGBA bytes

  SetFilters(gl_filter_min, gl_filter_max);
  if (r_ext_texture_filter_anisotropic->integer > 1 && glConfig.maxTextureFilterAnisotropy > 0) {
    qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                      r_ext_texture_filter_anisotropic->value);
  }
  GL_CheckErrors();
}

void GL_TextureMode(const char* string) {
  const textureMode_t* mode = nullptr;
  for (const textureMode_t& m : modes) {
    if (!Y_stricmp(m.name, string)) {
      mode = &m;
      break;
    }
  }
  // An unknown name lists the valid ones and leaves the current filters as they were.
  if (!mode) {
    ri.Printf(PRINT_ALL, "bad filter name\n");
    for (const textureMode_t& m : modes) ri.Printf(PRINT_ALL, "%s\n", m.name);
    return;
  }
  if (r_ext_texture_filter_anisotropic->value > glConfig.maxTextureFilterAnisotropy) {
    ri.Cvar_SetValue("r_ext_texture_filter_anisotropic", glConfig.maxTextureFilterAnisotropy);
  }
  gl_filter_min = mode->minimize;
  gl_filter_max = mode->maximize;
  R_Images_StartIteration();
  while (image_t* image = R_Images_GetNextIteration()) {
    // An image with only level 0 would be incomplete to GL under a mipmap filter, so it is
    // skipped.
    if (!image->mipmap) continue;
    GL_Bind(image);
    SetFilters(gl_filter_min, gl_filter_max);
    if (glConfig.maxTextureFilterAnisotropy > 0) {
      // 1.0 is sent when the setting is off, which undoes a higher value given to the texture
      // earlier.
      const float anisotropy = r_ext_texture_filter_anisotropic->integer > 1
                                   ? r_ext_texture_filter_anisotropic->value
                                   : 1.0f;
      qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
  }
}
