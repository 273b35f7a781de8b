// The PNG and JPEG readers and writers over bytes: round trips, the formats' refusals, corrupt
// and truncated streams, the JPEG sampling rule and a full fixed buffer.
#include <gtest/gtest.h>

#include "support/expect_fatal.h"
#include "tests/renderer/test_image_fixture.h"

namespace {

std::string OpaqueTopDown(const std::string& rgba) {
  std::string out = rgba;
  for (size_t i = 3; i < out.size(); i += 4) out[i] = '\xff';
  return out;
}

// The first component's sampling factors from the frame header of a baseline JPEG.
int LumaSampling(const std::string& jpeg) {
  size_t sof = jpeg.find("\xff\xc0");
  if (sof == std::string::npos || sof + 12 > jpeg.size()) return -1;
  return static_cast<unsigned char>(jpeg[sof + 11]);
}

TEST(PngCodec, WriterAndReaderRoundTripFlippingRows) {
  const std::string rgba = OpaqueTopDown(PatternRGBA(16, 8, 1));
  const std::string file = EncodedPNG(BottomUpRGB(rgba, 16, 8), 16, 8);
  Decoded d = Decode(R_DecodePNG, file);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d.width, 16);
  EXPECT_EQ(d.height, 8);
  EXPECT_EQ(d.rgba, rgba);
}

TEST(PngCodec, AWriteThatFailsFailsTheWriter) {
  const std::string rgb(4 * 4 * 3, '\x40');
  auto refuse = [](void*, const byte*, size_t) { return false; };
  EXPECT_FALSE(R_EncodePNG(refuse, nullptr, reinterpret_cast<const byte*>(rgb.data()), 4, 4, 3));
}

TEST(PngCodec, RefusesWhatTheBufferCannotHold) {
  const std::string tail = PngChunk("IDAT", "") + PngChunk("IEND", "");
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  } cases[] = {
      {"no signature", "GIF89a" + std::string(64, '\0'), "PNG signature not found in given image.\n"},
      {"not a power of two", PngSignature() + PngHeaderChunk(100, 64, 8, 2) + tail,
       "Width or height is not a power-of-two.\n"},
      {"grey", PngSignature() + PngHeaderChunk(64, 64, 8, 0) + tail,
       "Image is not 24-bit or 32-bit.\n"},
      {"grey and alpha", PngSignature() + PngHeaderChunk(64, 64, 8, 4) + tail,
       "Image is not 24-bit or 32-bit.\n"},
      {"huge", PngSignature() + PngHeaderChunk(65536, 65536, 8, 6) + tail, "Image is too large.\n"},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(R_DecodePNG, c.file);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_EQ(d.error, c.message) << c.what;
    EXPECT_EQ(d.width, 0) << c.what;
  }
}

TEST(PngCodec, TruncatedOrDamagedFilesFailCleanly) {
  const std::string file = EncodedPNG(std::string(32 * 32 * 3, '\x20'), 32, 32);
  ASSERT_TRUE(Decode(R_DecodePNG, file).ok);
  for (size_t cut : {size_t{8}, size_t{20}, size_t{33}, file.size() / 2, file.size() - 13}) {
    Decoded d = Decode(R_DecodePNG, file.substr(0, cut));
    EXPECT_FALSE(d.ok) << "cut at " << cut;
    EXPECT_FALSE(d.error.empty()) << "cut at " << cut;
  }
  std::string damaged = file;
  damaged[40] ^= 0x5a;  // inside the compressed data: the checksum no longer matches
  EXPECT_FALSE(Decode(R_DecodePNG, damaged).ok);
}

TEST(JpegCodec, WriterAndReaderRoundTripCloseToTheSource) {
  const std::string rgba = OpaqueTopDown(PatternRGBA(32, 16, 2));
  // Rows with padding after them, as a read-back frame has.
  const int padding = 3;
  const std::string packed = BottomUpRGB(rgba, 32, 16);
  std::string padded;
  for (int y = 0; y < 16; y++) padded += packed.substr(y * 96, 96) + std::string(padding, '\x99');
  const std::string file = R_EncodeJPG(95, 32, 16, reinterpret_cast<const byte*>(padded.data()), padding);
  ASSERT_FALSE(file.empty());
  Decoded d = Decode(R_DecodeJPG, file);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.rgba.size(), rgba.size());
  long total = 0;
  for (size_t i = 0; i < rgba.size(); i++) {
    if (i % 4 == 3) {
      EXPECT_EQ(static_cast<unsigned char>(d.rgba[i]), 255);
    } else {
      total += std::abs(static_cast<unsigned char>(d.rgba[i]) - static_cast<unsigned char>(rgba[i]));
    }
  }
  EXPECT_LT(total / static_cast<double>(32 * 16 * 3), 8.0);  // the mean error of a quality 95 file
}

TEST(JpegCodec, HighQualityKeepsFullColourResolution) {
  const std::string rgb = BottomUpRGB(PatternRGBA(16, 16, 3), 16, 16);
  const byte* pixels = reinterpret_cast<const byte*>(rgb.data());
  EXPECT_EQ(LumaSampling(R_EncodeJPG(90, 16, 16, pixels, 0)), 0x11);
  EXPECT_EQ(LumaSampling(R_EncodeJPG(85, 16, 16, pixels, 0)), 0x11);
  EXPECT_EQ(LumaSampling(R_EncodeJPG(84, 16, 16, pixels, 0)), 0x22);
}

TEST(JpegCodec, AGrowingBufferTakesAnyFrameAFixedOneIsFatalWhenFull) {
  // Noise at quality 100 is larger than its raw pixels.
  std::string noise(64 * 64 * 3, '\0');
  uint32_t x = 7;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const byte* pixels = reinterpret_cast<const byte*>(noise.data());
  const std::string file = R_EncodeJPG(100, 64, 64, pixels, 0);
  EXPECT_GT(file.size(), noise.size());
  EXPECT_TRUE(Decode(R_DecodeJPG, file).ok);

  // libjpeg hands a buffer back as soon as it is full, so an exact fit needs one byte more.
  std::string buffer(file.size() + 1, '\0');
  int written = RE_SaveJPGToBuffer(reinterpret_cast<byte*>(buffer.data()), buffer.size(), 100,
                                   64, 64, pixels, 0);
  EXPECT_EQ(written, static_cast<int>(file.size()));
  // A forked child would inherit what earlier tests left in the GL driver, which the leak
  // checker cannot trace; a fresh one holds only this test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_FATAL(
      RE_SaveJPGToBuffer(reinterpret_cast<byte*>(buffer.data()), 4096, 100, 64, 64, pixels, 0),
      "insufficient size of 4096 bytes");
}

TEST(JpegCodec, CorruptAndTruncatedStreamsGiveNoPixels) {
  const std::string rgb = BottomUpRGB(PatternRGBA(64, 64, 4), 64, 64);
  const std::string file = R_EncodeJPG(75, 64, 64, reinterpret_cast<const byte*>(rgb.data()), 0);
  ASSERT_TRUE(Decode(R_DecodeJPG, file).ok);
  // Only the end marker missing: every scan line is there.
  EXPECT_TRUE(Decode(R_DecodeJPG, file.substr(0, file.size() - 2)).ok);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a JPEG", std::string(100, 'x')},
      {"header only", file.substr(0, 200)},
      {"half the scan", file.substr(0, file.size() / 2)},
      {"a marker cuts the scan", file.substr(0, file.size() / 2) + "\xff\xd9" + file.substr(file.size() / 2)},
      {"no start of frame", file.substr(0, 2) + file.substr(file.find("\xff\xda"))},
  };
  for (const Case& c : cases) {
    Decoded d = Decode(R_DecodeJPG, c.bytes);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_FALSE(d.error.empty()) << c.what;
    EXPECT_TRUE(d.rgba.empty()) << c.what;
  }
}

}  // namespace
