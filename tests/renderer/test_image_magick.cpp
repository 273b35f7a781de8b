// The picture readers and writers against ImageMagick: files it writes decode to the pixels it
// reports for them, and the files our writers make read back in it with the same pixels.
#include <gtest/gtest.h>

#include "support/temp_tree.h"
#include "tests/renderer/test_image_fixture.h"

namespace {

constexpr int kW = 32, kH = 16;

class ImageMagick : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.Write("src.rgba", PatternRGBA(kW, kH, 11));
    source = "-size " + std::to_string(kW) + "x" + std::to_string(kH) + " -depth 8 rgba:'" +
             tree.Path("src.rgba") + "'";
  }
  // Converts the source picture with the options into a file and returns its bytes.
  std::string Make(const std::string& options, const std::string& name) {
    EXPECT_EQ(RunConvert(source + " " + options + " '" + tree.Path(name) + "'"), 0) << options;
    return tree.Read(name);
  }
  TempTree tree;
  std::string source;
};

TEST_F(ImageMagick, ItsTgaFilesDecodeToItsPixels) {
  struct Case {
    const char* options;
    int type, bits, descriptor;
  } cases[] = {
      {"-type TrueColor -compress None", 2, 24, 0x00},
      {"-type TrueColor -compress None -orient TopLeft", 2, 24, 0x20},
      {"-type TrueColorAlpha -compress None", 2, 32, 0x08},
      {"-type TrueColorAlpha -compress None -orient TopLeft", 2, 32, 0x28},
      {"-type Grayscale -compress None", 3, 8, 0x00},
      {"-type Grayscale -compress None -orient TopLeft", 3, 8, 0x20},
      {"-type TrueColor -compress RLE", 10, 24, 0x00},
      {"-type TrueColorAlpha -compress RLE", 10, 32, 0x08},
  };
  for (const Case& c : cases) {
    const std::string file = Make(c.options, "pic.tga");
    ASSERT_GE(file.size(), 18u);
    // The file is the kind the case names, so each kind is really covered.
    EXPECT_EQ(file[2], c.type) << c.options;
    EXPECT_EQ(file[16], c.bits) << c.options;
    EXPECT_EQ(file[17], c.descriptor) << c.options;
    Decoded d = Decode(R_DecodeTGA, file);
    ASSERT_TRUE(d.ok) << c.options << ": " << d.error;
    EXPECT_EQ(d.width, kW);
    EXPECT_EQ(d.height, kH);
    EXPECT_TRUE(d.rgba == ImageMagickRGBA(tree.Path("pic.tga"))) << c.options;
  }
  // A run-length file from the top down is one the format refuses.
  Decoded top = Decode(R_DecodeTGA, Make("-type TrueColor -compress RLE -orient TopLeft", "top.tga"));
  EXPECT_FALSE(top.ok);
  EXPECT_NE(top.error.find("must be in bottom-to-top format"), std::string::npos);
}

TEST_F(ImageMagick, ItsPngFilesDecodeToItsPixels) {
  for (const char* options : {"-type TrueColor", "-type TrueColorAlpha", "-type TrueColor -interlace PNG"}) {
    const std::string file = Make(options, "pic.png");
    Decoded d = Decode(R_DecodePNG, file);
    ASSERT_TRUE(d.ok) << options << ": " << d.error;
    EXPECT_TRUE(d.rgba == ImageMagickRGBA(tree.Path("pic.png"))) << options;
  }
  // Sixteen bits a channel keep their high byte.
  Decoded deep = Decode(R_DecodePNG, Make("-type TrueColorAlpha -depth 16", "deep.png"));
  ASSERT_TRUE(deep.ok) << deep.error;
  const std::string reference = ImageMagickRGBA(tree.Path("deep.png"));
  ASSERT_EQ(deep.rgba.size(), reference.size());
  for (size_t i = 0; i < reference.size(); i++) {
    EXPECT_NEAR(static_cast<unsigned char>(deep.rgba[i]), static_cast<unsigned char>(reference[i]), 1);
  }
  Decoded grey = Decode(R_DecodePNG, Make("-type Grayscale", "grey.png"));
  EXPECT_FALSE(grey.ok);
  EXPECT_EQ(grey.error, "Image is not 24-bit or 32-bit.\n");
  Decoded odd = Decode(R_DecodePNG, Make("-type TrueColor -crop 30x16+0+0", "odd.png"));
  EXPECT_EQ(odd.error, "Width or height is not a power-of-two.\n");
}

TEST_F(ImageMagick, ItsJpegFilesDecodeToItsPixels) {
  for (const char* options : {"-quality 90", "-quality 60 -sampling-factor 2x2",
                              "-colorspace Gray", "-quality 80 -interlace JPEG"}) {
    const std::string file = Make(options, "pic.jpg");
    Decoded d = Decode(R_DecodeJPG, file);
    ASSERT_TRUE(d.ok) << options << ": " << d.error;
    EXPECT_TRUE(d.rgba == ImageMagickRGBA(tree.Path("pic.jpg"))) << options;
  }
  // Four-colour files cannot become RGB: refused, not misread.
  Decoded cmyk = Decode(R_DecodeJPG, Make("-colorspace CMYK", "cmyk.jpg"));
  EXPECT_FALSE(cmyk.ok);
  EXPECT_FALSE(cmyk.error.empty());
}

TEST_F(ImageMagick, ReadsOurWritersFilesWithTheirPixels) {
  std::string rgba = PatternRGBA(kW, kH, 12);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = '\xff';
  const std::string rgb = BottomUpRGB(rgba, kW, kH);
  const byte* pixels = reinterpret_cast<const byte*>(rgb.data());

  tree.Write("ours.png", EncodedPNG(rgb, kW, kH));
  EXPECT_TRUE(ImageMagickRGBA(tree.Path("ours.png")) == rgba);

  for (int quality : {60, 90}) {
    const std::string jpeg = R_EncodeJPG(quality, kW, kH, pixels, 0);
    tree.Write("ours.jpg", jpeg);
    Decoded ours = Decode(R_DecodeJPG, jpeg);
    ASSERT_TRUE(ours.ok);
    EXPECT_TRUE(ImageMagickRGBA(tree.Path("ours.jpg")) == ours.rgba) << quality;
  }
}

}  // namespace
