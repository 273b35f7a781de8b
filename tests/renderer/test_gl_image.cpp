// Textures on Mesa under Xvfb: what a picture file becomes (size, internal format, levels and
// texels as the GL reports them), picmip on the real GL, and a texture drawn and read back.
#include "support/image_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

class GlImages : public GlRenderer {
 protected:
  static GLint LevelParameter(const image_t* image, int level, GLenum name) {
    GLint value = -1;
    glBindTexture(GL_TEXTURE_2D, image->glTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    glState.currentTextures[glState.currentUnit] = 0;
    return value;
  }
  static std::string Texels(const image_t* image, int level) {
    std::string texels(static_cast<size_t>(LevelParameter(image, level, GL_TEXTURE_WIDTH)) *
                           LevelParameter(image, level, GL_TEXTURE_HEIGHT) * 4,
                       '\0');
    glBindTexture(GL_TEXTURE_2D, image->glTexture);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }
};

TEST_F(GlImages, APictureFileBecomesATextureWithEveryLevel) {
  Start();
  const std::string opaque = PatternRGBA(32, 16, 7);
  std::string solid = opaque;
  for (size_t i = 3; i < solid.size(); i += 4) solid[i] = '\xff';
  std::string seeThrough = solid;
  seeThrough[3] = '\x80';
  fakeri::Files()["textures/solid.tga"] = TgaOf(solid, 32, 16, 2, 32, false);
  fakeri::Files()["textures/glass.tga"] = TgaOf(seeThrough, 32, 16, 10, 32, false);

  image_t* image = R_FindImageFile("textures/solid", qtrue, qtrue, qtrue, GL_REPEAT);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(LevelParameter(image, 0, GL_TEXTURE_WIDTH), 32);
  EXPECT_EQ(LevelParameter(image, 0, GL_TEXTURE_HEIGHT), 16);
  EXPECT_EQ(LevelParameter(image, 0, GL_TEXTURE_RED_SIZE), 8);
  EXPECT_EQ(LevelParameter(image, 0, GL_TEXTURE_ALPHA_SIZE), 0);  // opaque: three components
  EXPECT_EQ(LevelParameter(image, 5, GL_TEXTURE_WIDTH), 1);      // 32x16 ... 2x1, 1x1
  EXPECT_EQ(LevelParameter(image, 5, GL_TEXTURE_HEIGHT), 1);
  EXPECT_EQ(Texels(image, 0), solid);  // gamma 1 and intensity 1 leave the picture as it was

  image_t* glass = R_FindImageFile("textures/glass", qfalse, qtrue, qtrue, GL_CLAMP);
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(LevelParameter(glass, 0, GL_TEXTURE_ALPHA_SIZE), 8);
  EXPECT_EQ(LevelParameter(glass, 1, GL_TEXTURE_WIDTH), 0);  // no mip chain
  EXPECT_EQ(Texels(glass, 0), seeThrough);
  EXPECT_NO_THROW(DrawFrame());  // no GL error on the way
}

TEST_F(GlImages, PicmipHalvesWhatMayBeReduced) {
  Start();
  r_picmip->integer = 1;
  fakeri::Files()["textures/p.tga"] = TgaOf(PatternRGBA(16, 16, 3), 16, 16, 2, 24, true);
  image_t* reduced = R_FindImageFile("textures/p", qtrue, qtrue, qfalse, GL_REPEAT);
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(LevelParameter(reduced, 0, GL_TEXTURE_WIDTH), 8);
  R_Images_DeleteImage(reduced);
  image_t* kept = R_FindImageFile("textures/p", qtrue, qfalse, qfalse, GL_REPEAT);
  EXPECT_EQ(LevelParameter(kept, 0, GL_TEXTURE_WIDTH), 16);
  r_picmip->integer = 0;
}

TEST_F(GlImages, ATextureDrawsAndReadsBack) {
  Start();
  // Four 4x4 blocks, so linear filtering inside each block gives its colour exactly.
  const byte colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  std::string rgba;
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) rgba.append(reinterpret_cast<const char*>(colours[(y / 4) * 2 + x / 4]), 4);
  }
  fakeri::Files()["gfx/quads.tga"] = TgaOf(rgba, 8, 8, 2, 32, true);
  image_t* image = R_FindImageFile("gfx/quads", qfalse, qfalse, qfalse, GL_CLAMP);
  ASSERT_NE(image, nullptr);
  ScopedImageShader drawn(image);
  const float white[4] = {1, 1, 1, 1};
  DrawFrame([&] {
    re->SetColor(white);
    re->DrawStretchPic(0, 0, 640, 480, 0, 0, 1, 1, 0);
  });
  RB_EndSurface();
  // GL counts rows from the bottom: the picture's top row is at the top of the window.
  ExpectPixel(ReadPixel(40, 200), {255, 0, 0});
  ExpectPixel(ReadPixel(280, 200), {0, 255, 0});
  ExpectPixel(ReadPixel(40, 40), {0, 0, 255});
  ExpectPixel(ReadPixel(280, 40), {255, 255, 255});
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

}  // namespace
