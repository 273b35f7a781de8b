// The image map on the fake GL: mapping names, lookups and reuse, picture files of bad sizes,
// texture numbers, the purges, filter modes and the two listings.
#include "tests/renderer/test_image_map.h"

#include "support/image_builder.h"

namespace {

using ImageMap = ImageTest;
using fakegl::Call;

TEST(ImageNames, MappingNamesDropOnlyTheFilesExtension) {
  const std::string longName(70, 'x');
  // The cut falls at the first dot after the last slash, so gfx/foo.bar.tga loses both suffixes
  // while the dot in maps/a.b stays. Names are lower-cased, backslashes become slashes, and the
  // result holds at most 63 characters.
  struct Case {
    std::string name, want;
  } cases[] = {
      {"Textures\\Walls\\Brick.TGA", "textures/walls/brick"},
      {"textures/walls/brick.jpg", "textures/walls/brick"},
      {"maps/a.b/lightmap0", "maps/a.b/lightmap0"},
      {"$maps/A.b/lightmap1", "$maps/a.b/lightmap1"},
      {"gfx/foo.bar.tga", "gfx/foo"},
      {"noext", "noext"},
      {longName + ".tga", std::string(63, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(GenerateImageMappingName(c.name.c_str()), c.want) << c.name;
}

TEST(ImageNames, HashIsTheLowTenBitsOfTheWeightedSum) {
  // 'a' * 119 + 'b' * 120 = 23303
  EXPECT_EQ(generateHashValue("ab"), 23303 & 1023);
  // Case is folded and the sum stops at the dot, so this name lands in the same bucket as "ab":
  // 23303 & 1023 = 775. Spellings that map to one image must hash alike or a lookup would miss it.
  EXPECT_EQ(generateHashValue("AB.tga"), 23303 & 1023);
  EXPECT_EQ(generateHashValue("a\\b"), generateHashValue("a/b"));
  EXPECT_EQ(generateHashValue(""), 0);
}

TEST_F(ImageMap, AFileIsReadOnceAndFoundUnderAnyOfItsNames) {
  std::string rgb(8 * 8 * 3, '\x40');
  fakeri::Files()["gfx/foo.jpg"] = R_EncodeJPG(90, 8, 8, reinterpret_cast<const byte*>(rgb.data()), 0);
  // Counted after the JPEG is encoded and stored, so the difference below comes from the lookup
  // alone.
  const int blocks = fakeri::LiveBlocks();
  image_t* first = R_FindImageFile("gfx/foo.jpg", qtrue, qtrue, qtrue, GL_REPEAT);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "gfx/foo");
  EXPECT_EQ(first->width, 8);
  EXPECT_EQ(fakeri::LiveBlocks(), blocks + 1);  // the record: the pixels went back
  EXPECT_FALSE(Uploads2D().empty());

  fakegl::ClearCalls();
  // With no files left, the next lookup can succeed only from the map. It also differs in case and
  // extension, which the mapping name removes.
  fakeri::Files().clear();
  EXPECT_EQ(R_FindImageFile("gfx/Foo.TGA", qtrue, qtrue, qtrue, GL_REPEAT), first);
  EXPECT_TRUE(fakegl::Uploads().empty());

  // A file that is not there and a null name both give null without a warning, so callers have to
  // check the result.
  EXPECT_EQ(R_FindImageFile("gfx/missing", qtrue, qtrue, qtrue, GL_REPEAT), nullptr);
  EXPECT_EQ(R_FindImageFile(nullptr, qtrue, qtrue, qtrue, GL_REPEAT), nullptr);
  EXPECT_EQ(R_FindImageFile_NoLoad(nullptr, qtrue, qtrue, GL_REPEAT), nullptr);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING), "");
}

TEST_F(ImageMap, APictureFileOfABadSizeIsRefusedNotFatal) {
  std::string rgb(24 * 8 * 3, '\x40');
  fakeri::Files()["gfx/wide.jpg"] = R_EncodeJPG(90, 24, 8, reinterpret_cast<const byte*>(rgb.data()), 0);
  // This one is asked for without an extension, so it is reached through the loader's fallback.
  // The warning quotes the name as requested, not the file that was found.
  fakeri::Files()["gfx/odd.tga"] = TgaOf(std::string(3 * 2 * 4, '\x7f'), 3, 2, 2, 24, true);
  const int blocks = fakeri::LiveBlocks();
  EXPECT_EQ(R_FindImageFile("gfx/wide.jpg", qtrue, qtrue, qtrue, GL_REPEAT), nullptr);
  EXPECT_EQ(R_FindImageFile("gfx/odd", qtrue, qtrue, qtrue, GL_REPEAT), nullptr);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING),
            "WARNING: gfx/wide.jpg dimensions (24 x 8) not power of 2, not loaded\n"
            "WARNING: gfx/odd dimensions (3 x 2) not power of 2, not loaded\n");
  // Both refusals happen after the pixels were decoded, so an equal count shows that they were
  // freed and no image record was kept.
  EXPECT_EQ(fakeri::LiveBlocks(), blocks);
  EXPECT_TRUE(Uploads2D().empty());
}

TEST_F(ImageMap, TheEnginesOwnBadPicturesStayErrors) {
  // Zero needs its own case, since the usual bit test n & (n - 1) would accept it as a power of
  // two. The name has 64 characters, one more than the 63 a mapping name can hold. That error only
  // drops, while a bad size is fatal.
  struct Case {
    std::string name;
    int width, height, level;
    std::string message;
  } cases[] = {
      {"gfx/x", 3, 4, ERR_FATAL, "R_CreateImage: gfx/x dimensions (3 x 4) not power of 2!\n"},
      {"gfx/z", 0, 4, ERR_FATAL, "R_CreateImage: gfx/z dimensions (0 x 4) not power of 2!\n"},
      {std::string(64, 'n'), 4, 4, ERR_DROP,
       "R_CreateImage: \"" + std::string(64, 'n') + "\" is too long\n"},
  };
  for (const Case& c : cases) {
    // Sixteen RGBA texels cover the largest case, 4 x 4.
    std::vector<byte> pic(16 * 4);
    try {
      R_CreateImage(c.name.c_str(), pic.data(), c.width, c.height, GL_RGBA, qfalse, qfalse, qfalse,
                    GL_REPEAT);
      ADD_FAILURE() << c.name << " was created";
    } catch (const RefError& e) {
      EXPECT_EQ(e.level, c.level) << c.name;
      EXPECT_EQ(e.message, c.message);
    }
  }
}

TEST_F(ImageMap, ReuseWithOtherParametersWarnsAndKeepsTheFirst) {
  image_t* a = Create("gfx/a", 4, 4, true, true, GL_REPEAT);
  // All three parameters differ from those the image was made with. The lookup still returns it
  // and prints one warning for each, leaving its fields alone.
  EXPECT_EQ(R_FindImageFile_NoLoad("gfx/A.tga", qfalse, qfalse, GL_CLAMP), a);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING),
            "WARNING: reused image gfx/a with mixed mipmap parm\n"
            "WARNING: reused image gfx/a with mixed allowPicmip parm\n"
            "WARNING: reused image gfx/a with mixed glWrapClampMode parm\n");
  EXPECT_TRUE(a->mipmap);
  EXPECT_EQ(a->glWrapClampMode, GL_REPEAT);

  fakeri::ClearPrinted();
  // The built-in image is handed out under its starred name with none of the parameter warnings.
  EXPECT_EQ(R_FindImageFile_NoLoad("*white", qtrue, qtrue, GL_CLAMP), tr.whiteImage);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING), "");
}

TEST_F(ImageMap, ClampBecomesClampToEdgeWhereTheGLHasIt) {
  // Has to be set before the image is created, because the wrap mode is settled then and stored in
  // the record.
  glConfig.clampToEdgeAvailable = 1;
  image_t* image = Create("gfx/edge", 4, 4, false, false, GL_CLAMP);
  EXPECT_EQ(image->glWrapClampMode, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(fakegl::Count(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                               static_cast<float>(GL_CLAMP_TO_EDGE))),
            1);
  // The lookup turns GL_CLAMP the same way, so asking again is no mix.
  EXPECT_EQ(R_FindImageFile("gfx/edge", qfalse, qfalse, qfalse, GL_CLAMP), image);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING), "");
}

TEST_F(ImageMap, ANewTextureIsUploadedBoundAndLeftUnbound) {
  image_t* image = Create("gfx/b", 4, 4);
  const int bind = fakegl::Find(Call("BindTexture", GL_TEXTURE_2D, image->glTexture));
  const int upload = fakegl::Find("TexImage2D");
  ASSERT_GE(bind, 0);
  // TexImage2D fills whichever texture is bound, so an upload before the bind would land in
  // another texture.
  EXPECT_LT(bind, upload);
  EXPECT_EQ(fakegl::Calls().back(), Call("BindTexture", GL_TEXTURE_2D, 0u));
  // The renderer's own record of the bound texture has to agree with the GL after the unbind.
  EXPECT_EQ(glState.currentTextures[0], 0);
}

TEST_F(ImageMap, TextureNumbersStartAt2048AndAgainAfterAClear) {
  EXPECT_EQ(tr.defaultImage->glTexture, 2048u);
  EXPECT_EQ(tr.whiteImage->glTexture, 2049u);
  EXPECT_EQ(tr.screenImage->glTexture, 2050u);
  EXPECT_EQ(tr.glowRectTexture, 2051u);  // the rectangle textures come between
  EXPECT_EQ(tr.identityLightImage->glTexture, 2054u);

  // Copied out first, because R_DeleteTextures frees the image records and the pointer is dead
  // afterwards.
  const GLuint white = tr.whiteImage->glTexture;
  R_DeleteTextures();
  EXPECT_EQ(fakegl::Count(Call("DeleteTextures", 1, white)), 1);
  EXPECT_TRUE(Names().empty());
  // Clearing the map also restarts the numbering, so the new image takes the number the default
  // image had.
  EXPECT_EQ(Create("gfx/c", 2, 2)->glTexture, 2048u);
}

TEST_F(ImageMap, LevelEndKeepsTheCurrentLevelsAndTheBuiltInImages) {
  giRegisterMedia_CurrentLevel = 1;
  // Only the number is kept, since the record is freed at level end.
  const GLuint old = Create("old/a", 4, 4)->glTexture;
  Create("old/c", 4, 4);
  Create("$maps/m/lightmap0", 4, 4);
  giRegisterMedia_CurrentLevel = 2;
  Create("new/b", 4, 4);
  // A lookup stamps the image with the current level, so old/c moves from level 1 to level 2 and
  // survives. old/a is not asked for again and goes.
  ASSERT_NE(R_FindImageFile_NoLoad("old/c", qfalse, qfalse, GL_REPEAT), nullptr);  // used again
  // The built-in images were made at level 0, which the harness sets before the start, yet they
  // outlive the purge. The four others are old/a, old/c, lightmap0 and new/b; only old/c and new/b
  // remain.
  const size_t builtIns = 22;
  ASSERT_EQ(Names().size(), builtIns + 4);

  EXPECT_TRUE(RE_RegisterImages_LevelLoadEnd());
  EXPECT_EQ(fakegl::Count(Call("DeleteTextures", 1, old)), 1);
  std::vector<std::string> left = Names();
  EXPECT_EQ(left.size(), builtIns + 2);
  EXPECT_EQ(std::count(left.begin(), left.end(), "new/b"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "old/c"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "old/a"), 0);

  // Made in the current level, as new/b was, so its removal shows that light maps are picked out
  // by name and not by level.
  Create("$maps/m/lightmap1", 4, 4);
  R_Images_DeleteLightMaps();
  EXPECT_EQ(Names(), left);
  EXPECT_EQ(fakegl::Calls().back(), Call("BindTexture", GL_TEXTURE_2D, 0u));  // bindings reset
}

TEST_F(ImageMap, DeletingAnImageTheMapDoesNotHoldFreesNothing) {
  image_t* kept = Create("gfx/k", 2, 2);
  // The copy has the same name and texture number but another address. Deletion goes by the
  // record's identity, so the real image stays in the map.
  image_t stranger = *kept;
  R_Images_DeleteImage(&stranger);
  EXPECT_EQ(R_FindImageFile_NoLoad("gfx/k", qfalse, qfalse, GL_REPEAT), kept);
  R_Images_DeleteImage(kept);
  EXPECT_EQ(R_FindImageFile_NoLoad("gfx/k", qfalse, qfalse, GL_REPEAT), nullptr);
}

TEST_F(ImageMap, AFilterModeOutsideTheTableChangesNothing) {
  fakeri::ClearPrinted();
  GL_TextureMode("GL_CUBIC");
  EXPECT_EQ(fakeri::Printed(PRINT_ALL),
            "bad filter name\nGL_NEAREST\nGL_LINEAR\nGL_NEAREST_MIPMAP_NEAREST\n"
            "GL_LINEAR_MIPMAP_NEAREST\nGL_NEAREST_MIPMAP_LINEAR\nGL_LINEAR_MIPMAP_LINEAR\n");
  fakegl::ClearCalls();
  // A new mipmapped image shows which filter is in force after the refused name.
  Create("gfx/m", 2, 2, true);
  EXPECT_EQ(fakegl::Count(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                               static_cast<float>(GL_LINEAR_MIPMAP_LINEAR))),
            1);  // r_textureMode's, as the start set it
}

TEST_F(ImageMap, AFilterModeReachesEveryMipmappedImage) {
  image_t* mipped = Create("gfx/m", 2, 2, true);
  image_t* flat = Create("gfx/f", 2, 2, false);
  Cvar_Set("r_ext_texture_filter_anisotropic", "32");
  fakegl::ClearCalls();
  // Filter names match without regard to case. The call also writes the clamped anisotropy back to
  // the cvar, 32 becoming 16.
  GL_TextureMode("gl_nearest_mipmap_linear");
  EXPECT_EQ(r_ext_texture_filter_anisotropic->value, 16.0f);  // the GL's maximum
  EXPECT_EQ(fakegl::Count(Call("BindTexture", GL_TEXTURE_2D, mipped->glTexture)), 1);
  EXPECT_EQ(fakegl::Count(Call("BindTexture", GL_TEXTURE_2D, flat->glTexture)), 0);
  const int bind = fakegl::Find(Call("BindTexture", GL_TEXTURE_2D, mipped->glTexture));
  // Texture parameters apply to the bound texture, so the search starts at this image's bind and
  // the positions are checked relative to it: the minifying filter directly after, anisotropy two
  // calls later.
  EXPECT_EQ(fakegl::Find(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                              static_cast<float>(GL_NEAREST_MIPMAP_LINEAR)),
                         bind),
            bind + 1);
  EXPECT_EQ(fakegl::Find(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 16.0f),
                         bind),
            bind + 3);
  // Anisotropy 1 or less means none.
  Cvar_Set("r_ext_texture_filter_anisotropic", "0");
  fakegl::ClearCalls();
  GL_TextureMode("GL_LINEAR");
  // The value 1.0 is sent explicitly, because a texture keeps its earlier setting of 16 until it
  // is told otherwise.
  EXPECT_GE(fakegl::Find(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f)), 0);
}

TEST_F(ImageMap, ListingsShowEveryImageInNameOrder) {
  // Removes the built-in images so that the rows and totals cover just the two made here.
  R_DeleteTextures();
  // Alpha 128 makes this one list as RGBA, while the opaque picture below lists as RGB. It is
  // created first but comes second, since the order is by name. The total is 8 * 4 + 2 * 2 = 36
  // texels.
  Create("gfx/b", 8, 4, true, false, GL_REPEAT, 128);
  Create("gfx/A", 2, 2, false, false, GL_CLAMP);
  fakeri::ClearPrinted();
  R_ImageList_f();
  EXPECT_EQ(fakeri::Printed(PRINT_ALL),
            "\n      -w-- -h-- -fsK- -mm- -if- wrap --name-------\n"
            "   0:    2    2  no  RGB  clmp gfx/a\n"
            "   1:    8    4  yes RGBA rept gfx/b\n"
            " ---------\n"
            "      -w-- -h-- -mm- -if- wrap --name-------\n"
            " 36 total texels (not including mipmaps)\n"
            " 0.00MB total texture mem (not including mipmaps)\n"
            " 2 total images\n\n");
  fakeri::ClearPrinted();
  giRegisterMedia_CurrentLevel = 3;
  // Asked for with the parameters it was made with, so the lookup changes nothing but the level,
  // from 0 to 3.
  R_FindImageFile_NoLoad("gfx/b", qtrue, qfalse, GL_REPEAT);
  RE_RegisterImages_Info_f();
  EXPECT_EQ(fakeri::Printed(PRINT_ALL),
            "0: (   2x   2y) \"gfx/a\", levused 0\n"
            "1: (   8x   4y) \"gfx/b\", levused 3\n"
            "2 Images. 36 (0.00MB) texels total, (not including mipmaps)\n");
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER), "RE_RegisterMedia_GetLevel(): 3");
}

TEST_F(ImageMap, UsedTextureMemoryCountsLastFramesImagesByFormat) {
  R_DeleteTextures();
  image_t* image = Create("gfx/s", 16, 16);
  Create("gfx/unused", 64, 64);
  tr.frameCount = 5;
  // One less than the frame count marks the image as used in the last frame. The 64 x 64 image is
  // never bound in a frame, and its 4096 texels must not appear in the sum.
  image->lastBoundFrame = 4;
  EXPECT_EQ(R_SumOfUsedImages(qfalse), 256.0f);
  // With qfalse the sum is plain texels, 16 * 16 = 256. With qtrue the format scales it: times 2
  // for GL_RGB5 gives 512, times 4 for GL_RGBA8 gives 1024, and the 85 is 256 / 3 rounded down.
  struct Case {
    int format;
    float want;
  } cases[] = {
      {1, 256}, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 256}, {GL_RGB5, 512}, {GL_RGBA4, 512},
      {3, 768},  // colour bits 24
      {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 85}, {GL_RGBA8, 1024},
  };
  for (const Case& c : cases) {
    // Writing the field is enough, because the sum reads the record and nothing has to be uploaded
    // again.
    image->glInternalFormat = c.format;
    EXPECT_EQ(R_SumOfUsedImages(qtrue), c.want) << c.format;
  }
}

}  // namespace
