// The PNG and JPEG readers and writers over bytes: round trips, the formats' refusals, corrupt
// and truncated streams, the JPEG sampling rule and a full fixed buffer; and every reader's
// refusal of a size its file cannot hold.
#include <algorithm>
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
      {"huge", PngClaiming(65536, 65536),
       "WARNING: pic dimensions (65536 x 65536) too large, not loaded (a side at most 16384, "
       "67108864 texels in all)\n"},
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

size_t largestRequest;
void* RecordingAlloc(size_t size, memtag_t) {
  largestRequest = std::max(largestRequest, size);
  return std::malloc(size);
}
void HeapFree(void* block) { std::free(block); }

// Headers that claim far more than their files hold: each is refused with a warning, and no
// drop error, before anything is allocated for its pixels. The side limit is the GL's largest
// texture when that is known, else the fixed one; the texel limit holds either way.
TEST(PictureCodecs, AHugeClaimIsRefusedBeforeItsPixelsHaveABuffer) {
  std::string runs;
  for (int i = 0; i < 4096 * 4096 / 128; i++) runs += TgaRun(128, "\x10\x20\x30");
  struct Case {
    const char* what;
    imageDecoder_t decoder;
    std::string file;
    int maxSide;
    const char* claim;
  } cases[] = {
      {"a 700-byte JPEG", R_DecodeJPG, JpegClaiming(23170, 23170), 0, "23170 x 23170"},
      {"a JPEG over the GL's limit", R_DecodeJPG, JpegClaiming(4096, 16), 2048, "4096 x 16"},
      {"a PNG header", R_DecodePNG, PngClaiming(16384, 16384), 16384, "16384 x 16384"},
      {"a PNG over the GL's limit", R_DecodePNG, PngClaiming(4096, 1), 2048, "4096 x 1"},
      {"a run-length TGA", R_DecodeTGA, TgaFile(10, 24, 4096, 4096, 0, runs), 2048, "4096 x 4096"},
  };
  for (const Case& c : cases) {
    largestRequest = 0;
    const imageMemory_t memory = {RecordingAlloc, HeapFree, c.maxSide};
    imageDecode_t image;
    EXPECT_FALSE(c.decoder("huge", reinterpret_cast<const byte*>(c.file.data()), c.file.size(),
                           memory, &image))
        << c.what;
    EXPECT_EQ(image.pixels, nullptr) << c.what;
    const std::string limit = std::to_string(c.maxSide ? c.maxSide : MAX_PICTURE_SIDE);
    EXPECT_EQ(image.error, std::string("WARNING: huge dimensions (") + c.claim +
                               ") too large, not loaded (a side at most " + limit +
                               ", 67108864 texels in all)\n")
        << c.what;
    EXPECT_EQ(image.errorLevel, PRINT_WARNING) << c.what;
    EXPECT_FALSE(image.drop) << c.what;
    EXPECT_LT(largestRequest, size_t{1} << 20) << c.what;
  }
  EXPECT_LT(JpegClaiming(23170, 23170).size(), 1000u);
  // The same files at a size that fits read as before.
  EXPECT_TRUE(Decode(R_DecodeJPG, JpegClaiming(8, 8)).ok);
  EXPECT_TRUE(Decode(R_DecodeTGA, TgaFile(10, 24, 4096, 4096, 0, runs)).ok);
}

}  // namespace
