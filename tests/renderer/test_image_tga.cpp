// The TGA decoder over files laid out by hand: row orders, pixel sizes, run-length packets
// across rows, the format's refusals and files that promise more than they hold.
#include <gtest/gtest.h>

#include "tests/renderer/test_image_fixture.h"

namespace {

// The lengths are given because the bytes hold zeros: built from the bare literal, a string would
// end at its first zero and kRed24 would come out empty.
const std::string kBlue24("\xff\x00\x00", 3);  // stored B, G, R
const std::string kRed24("\x00\x00\xff", 3);
const std::string kBlueRGBA("\x00\x00\xff\xff", 4);
const std::string kRedRGBA("\xff\x00\x00\xff", 4);

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; i++) out += s;
  return out;
}

// Bit 0x20 alone puts the first stored row on top; 0x10 may be set or clear without effect. With
// 0x00 the blue row stored first ends at the bottom, so the top reads red.
TEST(TgaDecode, RowOrderFollowsTheDescriptor) {
  const std::string stored = kBlue24 + kBlue24 + kRed24 + kRed24;  // first stored row blue
  struct Case {
    int descriptor;
    std::string top;
  } cases[] = {{0x00, kRedRGBA}, {0x10, kRedRGBA}, {0x20, kBlueRGBA}, {0x30, kBlueRGBA}};
  for (const Case& c : cases) {
    Decoded d = Decode(R_DecodeTGA, TgaFile(2, 24, 2, 2, c.descriptor, stored));
    ASSERT_TRUE(d.ok) << c.descriptor;
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.rgba.substr(0, 8), c.top + c.top) << "descriptor " << c.descriptor;
    EXPECT_EQ(d.rgba.substr(8), (c.top == kRedRGBA ? kBlueRGBA : kRedRGBA) + (c.top == kRedRGBA ? kBlueRGBA : kRedRGBA));
  }
}

TEST(TgaDecode, PixelSizesConvertToRGBA) {
  Decoded grey = Decode(R_DecodeTGA, TgaFile(3, 8, 2, 1, 0x20, "\x10\xf0"));
  ASSERT_TRUE(grey.ok);
  EXPECT_EQ(grey.rgba, std::string("\x10\x10\x10\xff\xf0\xf0\xf0\xff", 8));
  // Pixel size, not type, decides: a type 2 file of 8-bit pixels is grey as well.
  Decoded grey2 = Decode(R_DecodeTGA, TgaFile(2, 8, 1, 1, 0, "\x7f"));
  EXPECT_EQ(grey2.rgba, std::string("\x7f\x7f\x7f\xff", 4));
  // Stored as blue 1, green 2, red 3, alpha 4: the first and third bytes trade places, and the
  // file's own alpha is kept instead of 255.
  Decoded rgba = Decode(R_DecodeTGA, TgaFile(2, 32, 1, 1, 0, std::string("\x01\x02\x03\x04", 4)));
  EXPECT_EQ(rgba.rgba, std::string("\x03\x02\x01\x04", 4));
  // The identification text is skipped.
  Decoded id = Decode(R_DecodeTGA, TgaFile(2, 24, 1, 1, 0, kRed24, "hello"));
  EXPECT_EQ(id.rgba, kRedRGBA);
}

TEST(TgaDecode, RunLengthPacketsCrossRowsAndStopAtTheTop) {
  // 3x2 from the bottom row: a run of 4 blue fills the bottom row and the first pixel above;
  // then a literal packet of 3 red of which only 2 fit: the third is never read.
  const std::string data = TgaRun(4, kBlue24) + TgaRaw(kRed24 + kRed24 + kRed24, 3);
  // Six pixels in all: the run gives four, the literal packet two. The output starts with the top
  // row, so the run's last pixel comes first, then the two reds, then the bottom row's three
  // blues.
  Decoded d = Decode(R_DecodeTGA, TgaFile(10, 24, 3, 2, 0, data));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.rgba, kBlueRGBA + kRedRGBA + kRedRGBA + Repeat(kBlueRGBA, 3));
  // A run longer than what is left ends with the top row as well.
  Decoded run = Decode(R_DecodeTGA, TgaFile(10, 32, 2, 2, 0, TgaRun(128, std::string("\x01\x02\x03\x80", 4))));
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.rgba, Repeat(std::string("\x03\x02\x01\x80", 4), 4));
}

TEST(TgaDecode, LargerPicturesOfEveryKindComeBackWhole) {
  const std::string rgba = PatternRGBA(37, 19, 3);  // odd sizes: packets end mid-row
  struct Case {
    int type, bits;
    bool top;
  } cases[] = {{2, 24, false}, {2, 32, true}, {10, 24, false}, {10, 32, false}, {3, 8, true}};
  for (const Case& c : cases) {
    Decoded d = Decode(R_DecodeTGA, TgaOf(rgba, 37, 19, c.type, c.bits, c.top));
    ASSERT_TRUE(d.ok) << c.type << "/" << c.bits;
    for (size_t i = 0; i < rgba.size(); i++) {
      const int channel = static_cast<int>(i % 4);
      // An 8-bit file keeps one value a pixel, and the source's green is expected back in all
      // three colours: for byte 6, channel 2, that is rgba[5]. Alpha comes from the source only at
      // 32 bits, else it is 255.
      const char want = c.bits == 8 ? (channel == 3 ? '\xff' : rgba[i - channel + 1])
                                    : (channel == 3 && c.bits == 24 ? '\xff' : rgba[i]);
      ASSERT_EQ(d.rgba[i], want) << c.type << "/" << c.bits << " byte " << i;
    }
  }
}

TEST(TgaDecode, FormatRefusalsAreDropErrorsNamingTheFile) {
  struct Case {
    TgaHeader header;
    const char* message;
  };
  // Starts from a default header of 2x2 and applies one case's change, so each refusal is tied to
  // the fields that case sets.
  auto with = [](auto change) {
    TgaHeader h;
    h.width = h.height = 2;
    change(h);
    return h;
  };
  const Case cases[] = {
      {with([](TgaHeader& h) { h.colorMapType = 1; }), "LoadTGA: colourmaps not supported\n"},
      {with([](TgaHeader& h) { h.imageType = 1; }),
       "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RLE-RGB) images supported\n"},
      {with([](TgaHeader& h) { h.imageType = 11; }),
       "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RLE-RGB) images supported\n"},
      {with([](TgaHeader& h) { h.colorMapIndex = 1; }), "LoadTGA: colourmaps not supported\n"},
      {with([](TgaHeader& h) { h.colorMapLength = 16; }),
       "LoadTGA: ColourMapLength must be either 0 or 256\n"},
      {with([](TgaHeader& h) { h.colorMapSize = 16; }),
       "LoadTGA: ColourMapEntrySize must be either 0 or 24\n"},
      {with([](TgaHeader& h) { h.bits = 16; }),
       "LoadTGA: Only type 2 (RGB), 3 (gray), and 10 (RGB) TGA images supported\n"},
      {with([](TgaHeader& h) { h.imageType = 3, h.bits = 16; }),
       "LoadTGA: Image can only have 8, 24 or 32 planes for RGB/greyscale\n"},
      {with([](TgaHeader& h) { h.imageType = 10, h.descriptor = 0x20; }),
       "LoadTGA: RLE-RGB Images (type 10) must be in bottom-to-top format\n"},
      {with([](TgaHeader& h) { h.imageType = 10, h.bits = 8; }),
       "LoadTGA: RLE-RGB Images (type 10) must be 24 or 32 bit\n"},
  };
  for (const Case& c : cases) {
    // The 64 bytes of filler exceed the 16 that 2x2 pixels of 32 bits need, so a refusal can't be
    // put down to missing pixel data.
    Decoded d = Decode(R_DecodeTGA, TgaHeaderBytes(c.header) + std::string(64, '\x55'), "t.tga");
    EXPECT_FALSE(d.ok);
    EXPECT_TRUE(d.drop);
    EXPECT_EQ(d.error, std::string(c.message) + "( File: \"t.tga\" )\n");
    EXPECT_TRUE(d.rgba.empty());
  }
}

TEST(TgaDecode, PicturesWithoutPixelsAreRefusedWithAWarning) {
  // 48 bytes of pixels follow in both cases, so only the zero side can be the reason. Unlike the
  // format refusals, this one must not be a drop error.
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}}) {
    Decoded d = Decode(R_DecodeTGA, TgaFile(2, 24, w, h, 0, Repeat(kRed24, 16)));
    EXPECT_FALSE(d.ok);
    EXPECT_FALSE(d.drop);
    EXPECT_NE(d.error.find("no pixels"), std::string::npos);
  }
}

TEST(TgaDecode, FilesShorterThanTheirPromisesAreRefused) {
  // 18 header bytes and 48 of pixels. The run-length file holds 18 + (1 + 3) + (1 + 24), two
  // packets of eight pixels each, so a cut at 18 + 4 leaves the run whole and takes away the next
  // packet's header.
  const std::string full = TgaFile(2, 24, 4, 4, 0, Repeat(kRed24, 16));
  const std::string rle = TgaFile(10, 24, 4, 4, 0, TgaRun(8, kRed24) + TgaRaw(Repeat(kBlue24, 8), 3));
  // 65535 x 65535 x 4 is 17179344900, past what 32 bits hold. 0x8f announces a run of 16, but only
  // two of its pixel's four bytes follow. The 64 runs of the last case give 8192 pixels, far fewer
  // than its header claims.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"no header", full.substr(0, 17)},
      {"identification past the end", TgaFile(2, 24, 1, 1, 0, "", std::string(10, 'i')).substr(0, 22)},
      {"one pixel byte short", full.substr(0, full.size() - 1)},
      {"huge size, few bytes", TgaFile(2, 32, 65535, 65535, 0, Repeat(kRed24, 4))},
      {"run-length packet header missing", rle.substr(0, 18 + 4)},
      {"literal packet cut", rle.substr(0, rle.size() - 1)},
      {"run pixel cut", TgaFile(10, 32, 4, 4, 0, "\x8f\x01\x02")},
      {"huge run-length claim", TgaFile(10, 24, 65535, 65535, 0, Repeat(TgaRun(128, kRed24), 64))},
  };
  // Both whole files must decode first, or the cut ones could be refused for some other reason.
  ASSERT_TRUE(Decode(R_DecodeTGA, full).ok);
  ASSERT_TRUE(Decode(R_DecodeTGA, rle).ok);
  for (const Case& c : cases) {
    Decoded d = Decode(R_DecodeTGA, c.file);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_TRUE(d.drop) << c.what;
    EXPECT_EQ(d.width, 0) << c.what;
  }
}

}  // namespace
