// The loader registry and the readers by file name through the import table: the extension
// fallback, the registry's limits, and how each reader reports a bad file.
#include <gtest/gtest.h>

#include "renderer/tr_local.h"
#include "support/fake_refimport.h"
#include "tests/renderer/test_image_fixture.h"

namespace {

std::vector<std::string> asked;

class ImageLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeri::Reset();
    ri = fakeri::Table();
    R_ImageLoader_Init();
    asked.clear();
  }
  void TearDown() override {
    R_ImageLoader_Init();
    fakeri::Reset();
    ri = rendererImport_t{};
  }
  // Loads through R_LoadImage and returns the top-left pixel's red, or -1 for no pixels.
  int Load(const char* name) {
    byte* pixels;
    int w, h;
    R_LoadImage(name, &pixels, &w, &h);
    if (!pixels) return -1;
    int red = pixels[0];
    ri.Free(pixels);
    return red;
  }
  static std::string Tga(int red) {
    return TgaFile(2, 24, 1, 1, 0, std::string{0, 0, static_cast<char>(red)});
  }
};

std::string PngOf(int red) { return EncodedPNG(std::string{static_cast<char>(red), 0, 0}, 1, 1); }

std::string JpgOf() {
  std::string rgb(8 * 8 * 3, '\xff');
  return R_EncodeJPG(90, 8, 8, reinterpret_cast<const byte*>(rgb.data()), 0);
}

TEST_F(ImageLoad, AMissingFileFallsBackToTheOtherExtensionsInOrder) {
  fakeri::Files()["textures/a/b.jpg"] = JpgOf();
  EXPECT_EQ(Load("textures/a/b.tga"), 255);
  fakeri::Files().clear();
  fakeri::Files()["textures/a/b.png"] = PngOf(77);
  EXPECT_EQ(Load("textures/a/b.tga"), 77);
  fakeri::Files()["textures/a/b.tga"] = Tga(12);
  EXPECT_EQ(Load("textures/a/b.tga"), 12);  // the named file first
  EXPECT_EQ(Load("textures/a/b"), 77);      // no extension: jpg, png, tga
  EXPECT_EQ(Load("textures/a/c.tga"), -1);
  EXPECT_EQ(Load("textures/a/c.bmp"), -1);
  EXPECT_EQ(fakeri::LiveBlocks(), 0);
  EXPECT_EQ(fakeri::Printed(PRINT_ALL) + fakeri::Printed(PRINT_WARNING), "");
}

TEST_F(ImageLoad, TheOrderOfTriesIsRegistrationOrder) {
  static int (*realRead)(const char*, void**) = ri.FS_ReadFile;
  ri.FS_ReadFile = [](const char* name, void** buf) {
    asked.push_back(name);
    return realRead(name, buf);
  };
  struct Case {
    const char* name;
    std::vector<std::string> tries;
  } cases[] = {
      {"gfx/2d/dlight", {"gfx/2d/dlight.jpg", "gfx/2d/dlight.png", "gfx/2d/dlight.tga"}},
      {"textures/a/b.tga", {"textures/a/b.tga", "textures/a/b.jpg", "textures/a/b.png"}},
      {"textures/a/b.PNG", {"textures/a/b.PNG", "textures/a/b.jpg", "textures/a/b.tga"}},
      // A dot in a directory is no extension.
      {"maps/a.b/lightmap0",
       {"maps/a.b/lightmap0.jpg", "maps/a.b/lightmap0.png", "maps/a.b/lightmap0.tga"}},
      {"pic.bmp", {"pic.jpg", "pic.png", "pic.tga"}},
  };
  for (const Case& c : cases) {
    asked.clear();
    EXPECT_EQ(Load(c.name), -1);
    EXPECT_EQ(asked, c.tries) << c.name;
  }
}

TEST_F(ImageLoad, TheRegistryRefusesDuplicatesAndAnEleventhLoader) {
  EXPECT_FALSE(R_ImageLoader_Add("JPG", LoadTGA));
  EXPECT_EQ(fakeri::Printed(PRINT_DEVELOPER),
            "R_AddImageLoader: Image loader already exists for extension \"JPG\".\n");
  static const char* const extensions[] = {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"};
  for (int i = 0; i < 7; i++) EXPECT_TRUE(R_ImageLoader_Add(extensions[i], LoadTGA));
  EXPECT_FALSE(R_ImageLoader_Add(extensions[7], LoadTGA));
  EXPECT_NE(fakeri::Printed(PRINT_DEVELOPER)
                .find("R_AddImageLoader: Cannot add any more image loaders (maximum 10).\n"),
            std::string::npos);
  // The table still holds the first ten: a8 finds no reader.
  fakeri::Files()["x.a7"] = Tga(5);
  fakeri::Files()["y.a8"] = Tga(5);
  EXPECT_EQ(Load("x.a7"), 5);
  EXPECT_EQ(Load("y.a8"), -1);
}

TEST_F(ImageLoad, EachReaderReportsABadFileItsOwnWay) {
  // TGA: a drop error naming the file, with the file freed first.
  fakeri::Files()["bad.tga"] = TgaFile(2, 16, 1, 1, 0, "xx");
  try {
    Load("bad.tga");
    ADD_FAILURE() << "no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message,
              "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"
              "( File: \"bad.tga\" )\n");
  }
  EXPECT_EQ(fakeri::LiveBlocks(), 0);
  fakeri::Files().erase("bad.tga");  // else the bad JPEG below would fall back to it
  // A TGA without pixels only warns, and no other extension is loaded in its place.
  fakeri::Files()["empty.tga"] = TgaFile(2, 24, 0, 0, 0, "");
  EXPECT_EQ(Load("empty.tga"), -1);
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("empty.tga"), std::string::npos);
  // JPEG: libjpeg's message at level 0.
  fakeri::Files()["bad.jpg"] = "\xff\xd8garbage";
  EXPECT_EQ(Load("bad.jpg"), -1);
  EXPECT_FALSE(fakeri::Printed(PRINT_ALL).empty());
  // PNG: the reader's own message at level 3, which prints nothing.
  fakeri::Files()["odd.png"] = PngSignature() + PngHeaderChunk(100, 64, 8, 2) +
                               PngChunk("IDAT", "") + PngChunk("IEND", "");
  EXPECT_EQ(Load("odd.png"), -1);
  EXPECT_EQ(fakeri::Printed(3), "Width or height is not a power-of-two.\n");
  EXPECT_EQ(fakeri::LiveBlocks(), 0);
}

// A header too large for any texture the GL takes is a warning naming the file, with the GL's
// limit, and no pixels: a texture falls back to the default image.
TEST_F(ImageLoad, APictureLargerThanTheGLTakesIsAWarning) {
  glConfig.maxTextureSize = 2048;
  fakeri::Files()["gfx/huge.jpg"] = JpegClaiming(4096, 4096);
  EXPECT_EQ(Load("gfx/huge.jpg"), -1);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING),
            "WARNING: gfx/huge.jpg dimensions (4096 x 4096) too large, not loaded (a side at most "
            "2048, 67108864 texels in all)\n");
  EXPECT_EQ(fakeri::LiveBlocks(), 0);
  glConfig = glconfig_t{};
}

}  // namespace
