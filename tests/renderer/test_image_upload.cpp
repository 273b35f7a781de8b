// Uploads on the fake GL: sizes after picmip and the texture limit, the mip chain, internal
// formats, light scaling, coloured mip levels and the built-in images' pictures.
#include "tests/renderer/test_image_map.h"

#include "support/image_builder.h"

namespace {

using ImageUpload = ImageTest;
using fakegl::Call;

struct Size {
  int width, height;
  bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
// GoogleTest uses this to print a failing size as 64x32; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Size& s) {
  return os << s.width << "x" << s.height;
}

TEST_F(ImageUpload, SizesFollowPicmipAndTheTextureLimitLevelByLevel) {
  // Picmip shifts both sides right and stops at 1: 4x1 with picmip 3 gives 1x1. The texture limit
  // halves both sides together until they fit: 512x128 under 128 goes through 256x64 to 128x32.
  // With mipmaps the chain runs on to 1x1, a side that has reached 1 staying there: 8x2, 4x1, 2x1,
  // 1x1.
  struct Case {
    int width, height, picmip;
    bool allowPicmip, mipmap;
    int maxSize;
    std::vector<Size> levels;
  } cases[] = {
      {256, 256, 2, true, false, 2048, {{64, 64}}},
      {256, 256, 2, false, false, 2048, {{256, 256}}},
      {4, 1, 3, true, false, 2048, {{1, 1}}},
      {512, 128, 0, false, false, 128, {{128, 32}}},
      {64, 1, 0, false, false, 16, {{16, 1}}},
      {16, 4, 1, true, true, 2048, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {1, 8, 0, false, true, 2048, {{1, 8}, {1, 4}, {1, 2}, {1, 1}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    r_picmip->integer = c.picmip;
    glConfig.maxTextureSize = c.maxSize;
    fakegl::ClearCalls();
    image_t* image = Create(va("gfx/size%d", n++), c.width, c.height, c.mipmap, c.allowPicmip);
    std::vector<Size> levels;
    int level = 0;
    for (const auto& u : Uploads2D()) {
      EXPECT_EQ(u.level, level++);
      levels.push_back({u.width, u.height});
    }
    EXPECT_EQ(levels, c.levels) << c.width << "x" << c.height << " picmip " << c.picmip;
    // The image records the size of its uploaded level 0, not that of the picture it was given.
    EXPECT_EQ((Size{image->width, image->height}), c.levels[0]);
  }
}

TEST_F(ImageUpload, MipLevelsArePairwiseAveragesOfTheLevelAbove) {
  // A column of eight greys: each level halves it by pairs, in both filter modes.
  std::vector<byte> column(8 * 4, 255);
  for (int i = 0; i < 8; i++) column[i * 4] = static_cast<byte>(i * 20);
  for (int simple : {1, 0}) {
    r_simpleMipMaps->integer = simple;
    fakegl::ClearCalls();
    // The pixels are handed over as writable memory, so each mode gets its own copy and starts
    // from the same greys.
    std::vector<byte> pic = column;
    R_CreateImage(va("gfx/column%d", simple), pic.data(), 1, 8, GL_RGBA, qtrue, qfalse, qfalse,
                  GL_REPEAT);
    std::vector<std::vector<int>> reds;
    for (const auto& u : Uploads2D()) {
      std::vector<int> r;
      // Through byte, since plain char may be signed and 140 would then come out as -116.
      for (size_t i = 0; i < u.rgba.size(); i += 4) r.push_back(static_cast<byte>(u.rgba[i]));
      reds.push_back(r);
    }
    // (0 + 20) / 2 = 10, (10 + 50) / 2 = 30, (30 + 110) / 2 = 70. The column is one pixel wide, so
    // there is no second direction to average.
    const std::vector<std::vector<int>> want = {
        {0, 20, 40, 60, 80, 100, 120, 140}, {10, 50, 90, 130}, {30, 110}, {70}};
    EXPECT_EQ(reds, want) << "simple " << simple;
  }
}

TEST_F(ImageUpload, InternalFormatFollowsAlphaBitsAndCompression) {
  // In these cases an alpha below 255 calls for a format with alpha. The depth comes from bits, or
  // from bitsLm for a lightmap, and 0 leaves the plain component count, 3 or 4. An allowed
  // compression goes before the depth, but TC_S3TC takes opaque pictures only, and TC_S3TC_DXT
  // gives DXT1 to the opaque picture at 16 bits and DXT5 to the others.
  struct Case {
    byte alpha;
    bool lightmap;
    int bits, bitsLm, kind;
    bool allowTC;
    int want;
  } cases[] = {
      {255, false, 0, 0, TC_NONE, true, 3},
      {254, false, 0, 0, TC_NONE, true, 4},
      {255, false, 16, 0, TC_NONE, true, GL_RGB5},
      {255, false, 32, 0, TC_NONE, true, GL_RGB8},
      {254, false, 16, 0, TC_NONE, true, GL_RGBA4},
      {254, false, 32, 0, TC_NONE, true, GL_RGBA8},
      {255, true, 0, 24, TC_NONE, true, 3},
      {255, true, 0, 16, TC_NONE, true, GL_RGB5},
      {255, true, 16, 32, TC_NONE, true, GL_RGB8},
      {255, false, 0, 16, TC_NONE, true, 3},  // lightmap bits are for lightmaps
      {255, false, 0, 0, TC_S3TC, true, GL_RGB4_S3TC},
      {255, false, 0, 0, TC_S3TC, false, 3},
      {254, false, 0, 0, TC_S3TC, true, 4},
      {255, false, 16, 0, TC_S3TC_DXT, true, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
      {255, false, 0, 0, TC_S3TC_DXT, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {254, false, 16, 0, TC_S3TC_DXT, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {255, true, 0, 32, TC_S3TC_DXT, true, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
      {254, false, 32, 0, TC_S3TC_DXT, false, GL_RGBA8},
  };
  int n = 0;
  for (const Case& c : cases) {
    r_texturebits->integer = c.bits;
    r_texturebitslm->integer = c.bitsLm;
    glConfig.textureCompression = c.kind;
    std::vector<byte> pic = Solid(4, 4, 1, 2, 3);
    // Pixel 5 is the second of the second row, so a scan that stops after the first pixel or the
    // first row would miss it.
    pic[5 * 4 + 3] = c.alpha;  // one pixel decides
    // R_CreateImage gets no lightmap argument: the name alone carries that, so the lightmap cases
    // are named like a map's lightmaps.
    const char* name = va(c.lightmap ? "$maps/f/lightmap%d" : "gfx/format%d", n++);
    fakegl::ClearCalls();
    image_t* image = R_CreateImage(name, pic.data(), 4, 4, GL_RGBA, qfalse, qfalse,
                                   c.allowTC ? qtrue : qfalse, GL_REPEAT);
    EXPECT_EQ(image->glInternalFormat, c.want) << name;
    ASSERT_EQ(Uploads2D().size(), 1u);
    EXPECT_EQ(Uploads2D()[0].internalFormat, c.want) << name;
  }
}

TEST_F(ImageUpload, OnlyMipmappedPicturesAreLightScaledAndAlphaNever) {
  r_intensity->value = 2;
  // The light tables are rebuilt here, so this must follow the change of r_intensity; otherwise
  // the upload would scale by the old tables.
  R_SetColorMappings();
  for (bool mipmap : {true, false}) {
    std::vector<byte> pic = Solid(2, 2, 100, 200, 7, 100);
    fakegl::ClearCalls();
    R_CreateImage(mipmap ? "gfx/lit" : "gfx/flat", pic.data(), 2, 2, GL_RGBA,
                  mipmap ? qtrue : qfalse, qfalse, qfalse, GL_REPEAT);
    const std::string level0 = Uploads2D().at(0).rgba;
    // Doubled, 100 becomes 200, 200 stops at 255 and 7 becomes 14, while alpha stays 100. The
    // casts are needed because a braced list refuses a constant that does not fit a signed char.
    const std::string want = mipmap ? std::string{char(200), char(255), 14, 100}
                                    : std::string{100, char(200), 7, 100};
    EXPECT_EQ(level0.substr(0, 4), want) << mipmap;
  }
}

// The whole chain of a noisy picture against the rules written out plainly: light scaling by
// both tables (or the intensity table alone on a gamma device), then 2x2 box means level by
// level. Values near 255 are where a faster sum of four channels would carry into the next.
TEST_F(ImageUpload, MipChainAndLightScalingFollowTheRulesOnAnyPicture) {
  struct Case {
    float gamma, intensity;
    int deviceGamma;
  } cases[] = {{1, 1, 0}, {1, 1, 1}, {1.6f, 1.5f, 0}, {2.2f, 1, 1}, {1, 2, 0}};
  r_simpleMipMaps->integer = 1;
  const int deviceGamma = glConfig.deviceSupportsGamma;
  const int width = 16, height = 8;
  int n = 0;
  for (const Case& c : cases) {
    glConfig.deviceSupportsGamma = c.deviceGamma;
    ri.Cvar_Set("r_gamma", va("%g", c.gamma));
    ri.Cvar_Set("r_intensity", va("%g", c.intensity));
    R_SetColorMappings();
    const std::string source = PatternRGBA(width, height, 40 + n);
    std::vector<byte> want(source.begin(), source.end());
    for (size_t i = 0; i < want.size(); i++) {
      // Alpha is never lit. Colours go through intensity first and gamma second, an order that
      // matters because the first table can already have clamped a value to 255.
      if (i % 4 == 3) continue;
      const byte lit = s_intensitytable[want[i]];
      want[i] = c.deviceGamma ? lit : s_gammatable[lit];
    }
    std::vector<std::string> levels;
    // Stores 16x8, 8x4, 4x2, 2x1 and 1x1, five levels. The exit sits between storing and halving,
    // so 1x1 is kept but not halved again.
    for (int w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
      levels.emplace_back(want.begin(), want.begin() + w * h * 4);
      if (w == 1 && h == 1) break;
      const int ow = w > 1 ? w / 2 : 1, oh = h > 1 ? h / 2 : 1;
      std::vector<byte> half(static_cast<size_t>(ow) * oh * 4);
      for (int y = 0; y < oh; y++)
        for (int x = 0; x < ow; x++)
          for (int k = 0; k < 4; k++) {
            // A row or a column averages pairs; a square its 2x2 box.
            const int x1 = w > 1 ? 2 * x + 1 : x, y1 = h > 1 ? 2 * y + 1 : y;
            const int x0 = w > 1 ? 2 * x : x, y0 = h > 1 ? 2 * y : y;
            auto at = [&](int px, int py) { return want[(py * w + px) * 4 + k]; };
            // For a 2x1 level x0 = 0, x1 = 1 and y0 = y1 = 0, so the mean is of the row's two
            // pixels. The shift drops the remainder: 255 + 255 + 255 + 254 = 1019 gives 254.
            half[(y * ow + x) * 4 + k] = static_cast<byte>(
                w > 1 && h > 1 ? (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) >> 2
                               : (at(x0, y0) + at(x1, y1)) >> 1);
          }
      // The next level is averaged from this rounded one, not from the full picture; its size is
      // what the loop's step now gives w and h.
      want = half;
    }
    std::vector<byte> pic(source.begin(), source.end());
    fakegl::ClearCalls();
    R_CreateImage(va("gfx/noisy%d", n), pic.data(), width, height, GL_RGBA, qtrue, qfalse, qfalse,
                  GL_REPEAT);
    std::vector<std::string> got;
    for (const auto& u : Uploads2D()) got.push_back(u.rgba);
    EXPECT_EQ(got, levels) << "gamma " << c.gamma << " intensity " << c.intensity << " device "
                           << c.deviceGamma;
    n++;
  }
  // These settings and tables are global, so they are put back for later tests; the tables come
  // last because they are built from the others.
  glConfig.deviceSupportsGamma = deviceGamma;
  ri.Cvar_Set("r_gamma", "1");
  ri.Cvar_Set("r_intensity", "1");
  R_SetColorMappings();
}

TEST_F(ImageUpload, ColouredMipLevelsBlendOverWhatTheLevelAboveBecame) {
  r_colorMipLevels->integer = 1;
  std::vector<byte> pic = Solid(4, 4, 200, 100, 0);
  R_CreateImage("gfx/coloured", pic.data(), 4, 4, GL_RGBA, qtrue, qfalse, qfalse, GL_REPEAT);
  // Averaging leaves a solid colour as it is, so each first pixel shows the blend alone. Level 2
  // starts from the tinted level 1: (113 * 127) >> 9 = 28 and (24 * 127 + 255 * 128) >> 9 = 69.
  // Blended over the plain picture it would be 49 and 88.
  std::vector<std::string> firstPixels;
  for (const auto& u : Uploads2D()) firstPixels.push_back(u.rgba.substr(0, 4));
  // Level 1 over red: (200 * 127 + 255 * 128) >> 9 = 113, (100 * 127) >> 9 = 24; level 2 over
  // green from there. Alpha stays.
  const std::vector<std::string> want = {std::string{char(200), 100, 0, char(255)},
                                         std::string{113, 24, 0, char(255)},
                                         std::string{28, 69, 0, char(255)}};
  EXPECT_EQ(firstPixels, want);
}

TEST_F(ImageUpload, FiltersAndAnisotropyAreForMipmappedImagesOnly) {
  struct Case {
    bool mipmap;
    float min, mag;
    int anisotropyCalls;
  } cases[] = {
      {true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 1},
      {false, GL_LINEAR, GL_LINEAR, 0},
  };
  for (const Case& c : cases) {
    fakegl::ClearCalls();
    Create(c.mipmap ? "gfx/mip" : "gfx/nomip", 4, 4, c.mipmap);
    EXPECT_EQ(fakegl::Count(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.min)), 1);
    EXPECT_EQ(fakegl::Count(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, c.mag)), 1);
    EXPECT_EQ(fakegl::Count(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f)),
              c.anisotropyCalls);
  }
}

// The upload asks the GL for its error: with r_ignoreGLErrors 0 one is fatal, named; by
// default it is read and let go.
TEST_F(ImageUpload, AnUploadTheGLRefusesIsFatalUnlessGLErrorsAreIgnored) {
  int n = 0;
  for (bool mipmap : {false, true}) {
    Cvar_Set("r_ignoreGLErrors", "0");
    // The error must be waiting before the upload starts, as it is the upload's own check that
    // reads it.
    fakegl::QueueError(GL_OUT_OF_MEMORY);
    try {
      Create(va("gfx/refused%d", n++), 4, 4, mipmap);
      ADD_FAILURE() << "no error, mipmap " << mipmap;
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, ERR_FATAL);
      EXPECT_EQ(e.message, "GL_CheckErrors: GL_OUT_OF_MEMORY");
    }
    Cvar_Set("r_ignoreGLErrors", "1");
    fakegl::QueueError(GL_OUT_OF_MEMORY);
    EXPECT_NE(Create(va("gfx/refused%d", n++), 4, 4, mipmap), nullptr);
    EXPECT_EQ(qgl.GetError(), static_cast<GLenum>(GL_NO_ERROR));  // the upload took it
  }
}

// The first upload of the image of that name since the calls were cleared.
const fakegl::TexUpload* UploadOf(const image_t* image) {
  // Calls and uploads are two lists in the same order, so the number of TexImage2D calls before
  // the image's first bind is the index of the first upload after it: with two before,
  // Uploads()[2]. Null means the image was never bound; a bind with no upload after it makes at()
  // throw.
  const std::vector<std::string>& calls = fakegl::Calls();
  int bound = fakegl::Find(Call("BindTexture", GL_TEXTURE_2D, image->glTexture));
  if (bound < 0) return nullptr;
  int before = 0;
  for (int i = 0; i < bound; i++) before += calls[i].rfind("TexImage2D(", 0) == 0;
  return &fakegl::Uploads().at(before);
}

TEST_F(ImageUpload, BuiltInImagesHaveTheirSizesAndPictures) {
  // A full shutdown, an empty image list and a fresh fake make the start below build the images
  // anew, so that their uploads are in the record UploadOf searches.
  RE_Shutdown(qtrue, qfalse);
  R_Images_Clear();
  fakegl::Reset();
  re->BeginRegistration(&config);
  struct Case {
    image_t* image;
    const char* name;
    int width, height;
    bool mipmap;
    int wrap;
  } cases[] = {
      {tr.defaultImage, "*default", 16, 16, true, GL_REPEAT},
      {tr.whiteImage, "*white", 8, 8, false, GL_REPEAT},
      {tr.screenImage, "*screen", 8, 8, false, GL_REPEAT},
      {tr.identityLightImage, "*identitylight", 8, 8, false, GL_REPEAT},
      {tr.scratchImage[0], "*scratch0", 16, 16, false, GL_CLAMP},
      {tr.scratchImage[15], "*scratch15", 16, 16, false, GL_CLAMP},
      {tr.dlightImage, "*dlight", 64, 64, false, GL_CLAMP},
      {tr.fogImage, "*fog", 256, 32, false, GL_CLAMP},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.image, nullptr) << c.name;
    EXPECT_STREQ(c.image->name, c.name);
    EXPECT_EQ((Size{c.image->width, c.image->height}), (Size{c.width, c.height})) << c.name;
    EXPECT_EQ(c.image->mipmap, c.mipmap) << c.name;
    EXPECT_EQ(c.image->glWrapClampMode, c.wrap) << c.name;
  }
  auto pixel = [](const image_t* image, int x, int y) {
    const fakegl::TexUpload* u = UploadOf(image);
    // An image never bound gives an empty string, which fails the comparison instead of reading
    // through null.
    if (!u) return std::string();
    return u->rgba.substr((static_cast<size_t>(y) * u->width + x) * 4, 4);
  };
  const std::string white(4, char(255));
  EXPECT_EQ(pixel(tr.defaultImage, 0, 7), white);  // the border
  EXPECT_EQ(pixel(tr.defaultImage, 15, 15), white);
  EXPECT_EQ(pixel(tr.defaultImage, 7, 7), std::string(4, 32));
  EXPECT_EQ(pixel(tr.identityLightImage, 3, 3), white);  // no overbright: 255
  // The light blob: 4000 over the squared distance from the centre, nothing below 75.
  EXPECT_EQ(pixel(tr.dlightImage, 31, 31), white);
  // The centre lies between pixels, at 31.5, so this one is 0.5 and 6.5 away: 4000 / (0.25 +
  // 42.25) = 94. One row further out gives 4000 / 56.5 = 70, below 75 and so black. At (31, 31) it
  // would be 8000, held to 255.
  EXPECT_EQ(pixel(tr.dlightImage, 31, 25), (std::string{94, 94, 94, char(255)}));
  EXPECT_EQ(pixel(tr.dlightImage, 31, 24), (std::string{0, 0, 0, char(255)}));
  // The fog ramp: clear along its first row, then by distance (column) into the fog.
  EXPECT_EQ(pixel(tr.fogImage, 200, 0), (std::string{char(255), char(255), char(255), 0}));
  // The colour is white at each point read here; the fog's strength is in alpha alone.
  EXPECT_EQ(pixel(tr.fogImage, 0, 16), (std::string{char(255), char(255), char(255), 0}));
  EXPECT_EQ(pixel(tr.fogImage, 8, 31), (std::string{char(255), char(255), char(255), 126}));
  EXPECT_EQ(pixel(tr.fogImage, 255, 31), white);
  const int fogUpload = fakegl::Find("TexImage2D(3553, 0, 4, 256, 32");
  const int fogBound = fakegl::Find(Call("BindTexture", GL_TEXTURE_2D, tr.fogImage->glTexture), fogUpload);
  ASSERT_GT(fogUpload, 0);
  // A border colour goes to whichever texture is bound, so it must come straight after the bind of
  // the fog image that follows its upload.
  EXPECT_EQ(fakegl::Find("TexParameterfv(3553, 4100", fogBound), fogBound + 1);  // its border

  // The next start on the same window finds them all again and uploads none.
  RE_Shutdown(qfalse, qfalse);
  // Cleared between the shutdown and the start, so an upload found below can only come from the
  // start.
  fakegl::ClearCalls();
  re->BeginRegistration(&config);
  EXPECT_TRUE(Uploads2D().empty());
  EXPECT_STREQ(tr.fogImage->name, "*fog");
}

// A start-up picture of a good size replaces the made one; any other leaves the made one in
// its place, with a warning, and the start (or the level's model start) goes on.
TEST_F(ImageUpload, TheLightBlobMayComeFromAPictureOfAGoodSize) {
  TgaHeader colourMapped;
  colourMapped.colorMapType = 1;
  colourMapped.width = colourMapped.height = 4;
  // The width tells the pictures apart: 4 for the one from the file, 64 for the made one. The 6x4
  // file can be read and is turned down for its size; the colour-mapped one is refused by the
  // reader itself.
  struct Case {
    std::string file;
    int want;
    const char* warning;
  } cases[] = {
      {TgaOf(std::string(4 * 4 * 4, '\x50'), 4, 4, 2, 32, true), 4, ""},
      {TgaOf(std::string(6 * 4 * 4, '\x50'), 6, 4, 2, 32, true), 64, "gfx/2d/dlight dimensions (6 x 4)"},
      // A format the reader refuses with a drop error anywhere else.
      {TgaHeaderBytes(colourMapped) + std::string(4 * 4 * 3, '\x50'), 64,
       "LoadTGA: colourmaps not supported\n( File: \"gfx/2d/dlight.tga\" )\n"},
  };
  for (const Case& c : cases) {
    RE_Shutdown(qtrue, qfalse);
    R_Images_Clear();
    fakeri::ClearPrinted();
    // The file must be in place before the start, which is when the blob is chosen. SVModelInit
    // afterwards must neither throw nor end with another choice.
    fakeri::Files()["gfx/2d/dlight.tga"] = c.file;
    EXPECT_NO_THROW(re->BeginRegistration(&config)) << c.warning;
    ASSERT_NE(tr.dlightImage, nullptr);
    EXPECT_EQ(tr.dlightImage->width, c.want) << c.warning;
    EXPECT_NE(fakeri::Printed(PRINT_WARNING).find(c.warning), std::string::npos) << c.warning;
    EXPECT_NO_THROW(re->SVModelInit()) << c.warning;
    EXPECT_EQ(tr.dlightImage->width, c.want) << c.warning;
  }
  // The splash in such a format: the start draws it with what is bound.
  RE_Shutdown(qtrue, qfalse);
  fakeri::Files()["menu/splash.tga"] = cases[2].file;
  EXPECT_NO_THROW(re->BeginRegistration(&config));
  EXPECT_TRUE(tr.registered);
}

}  // namespace
