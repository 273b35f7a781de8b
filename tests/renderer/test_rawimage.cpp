// Raw pictures on the fake GL: the box resampler, the temporary picture from a file, cinematic
// uploads into the scratch images and the stretched raw quad.
#include <climits>

#include "support/image_builder.h"
#include "tests/renderer/test_image_map.h"

namespace {

using RawImage = ImageTest;
using fakegl::Call;

// Builds RGBA pixels, one for each value, with red, green and blue equal. The alpha of 7 is there
// so that a test can tell the source's alpha from one the resampler writes.
std::vector<byte> Grey(const std::vector<int>& values) {
  std::vector<byte> pic;
  for (int v : values) pic.insert(pic.end(), {byte(v), byte(v), byte(v), 7});
  return pic;
}

// Reads the first byte of each four, so pic must hold at least pixels * 4 bytes. For pictures from
// Grey the red stands for the whole colour.
std::vector<int> Reds(const byte* pic, int pixels) {
  std::vector<int> reds;
  for (int i = 0; i < pixels; i++) reds.push_back(pic[i * 4]);
  return reds;
}

TEST(ReSample, BlocksAreAveragedAndTheSameSizeIsTheSourceItself) {
  // Each 2 x 2 block gives one pixel: (0 + 4 + 8 + 12) / 4 = 6, (100 + 104 + 108 + 112) / 4 = 106,
  // and below them 22 and 202.
  std::vector<byte> source = Grey({0, 4, 100, 104,  //
                                   8, 12, 108, 112,  //
                                   20, 20, 200, 200,  //
                                   24, 24, 204, 204});
  std::vector<byte> out(2 * 2 * 4);
  int w = 2, h = 2;
  EXPECT_EQ(RE_ReSample(source.data(), 4, 4, out.data(), &w, &h), out.data());
  EXPECT_EQ(Reds(out.data(), 4), (std::vector<int>{6, 106, 22, 202}));
  EXPECT_EQ(out[3], 255);  // alpha is opaque whatever the source's

  // With nothing to scale the source pointer comes back and out is not the result, so a caller has
  // to use the returned pointer, not the buffer it passed.
  w = 4, h = 4;
  EXPECT_EQ(RE_ReSample(source.data(), 4, 4, out.data(), &w, &h), source.data());
  // Without a destination the request for 1 x 1 is ignored: the source comes back and its real
  // size replaces the one asked for.
  w = 1, h = 1;
  EXPECT_EQ(RE_ReSample(source.data(), 4, 4, nullptr, &w, &h), source.data());
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
}

TEST_F(RawImage, TheTemporaryPictureIsTheFilesOwnOrResampledAndFlipped) {
  // All bytes of a row are equal, 0, 10, 20 and 30 from the top, so the reds show both the order
  // of the rows and how they were averaged.
  std::string rgba;
  for (int row = 0; row < 4; row++) rgba += std::string(4 * 4, static_cast<char>(row * 10));
  fakeri::Files()["gfx/temp.tga"] = TgaOf(rgba, 4, 4, 2, 32, true);
  const int blocks = fakeri::LiveBlocks();

  // With no buffer the sizes are outputs only, so the 99s are overwritten with the file's 4 x 4.
  int w = 99, h = 99;
  byte* pic = RE_TempRawImage_ReadFromFile("gfx/temp.tga", &w, &h, nullptr, qfalse);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 4);
  EXPECT_EQ(pic[0], 0);

  // The name without its extension finds the same file, and the flip puts the last row, 30, first.
  w = h = 4;
  pic = RE_TempRawImage_ReadFromFile("gfx/temp", &w, &h, nullptr, qtrue);
  EXPECT_EQ(Reds(pic, 16), (std::vector<int>{30, 30, 30, 30, 20, 20, 20, 20, 10, 10, 10, 10, 0, 0, 0, 0}));

  // Rows 0 and 10 average to 5, rows 20 and 30 to 25; the flip then puts 25 on top. The result
  // lies in the caller's own buffer.
  std::vector<byte> buffer(2 * 2 * 4);
  w = h = 2;
  EXPECT_EQ(RE_TempRawImage_ReadFromFile("gfx/temp.tga", &w, &h, buffer.data(), qtrue), buffer.data());
  EXPECT_EQ(Reds(buffer.data(), 4), (std::vector<int>{25, 25, 5, 5}));

  EXPECT_EQ(RE_TempRawImage_ReadFromFile("gfx/none", &w, &h, nullptr, qfalse), nullptr);
  EXPECT_EQ(RE_TempRawImage_ReadFromFile(nullptr, &w, &h, nullptr, qfalse), nullptr);
  EXPECT_EQ(RE_TempRawImage_ReadFromFile("gfx/temp", nullptr, &h, nullptr, qfalse), nullptr);
  pic = RE_TempRawImage_ReadFromFile("gfx/temp", &w, &h, nullptr, qfalse);
  EXPECT_EQ(fakeri::LiveBlocks(), blocks + 1);  // only the last picture is held
  RE_TempRawImage_CleanUp();
  EXPECT_EQ(fakeri::LiveBlocks(), blocks);
}

// The client's call (export slot 35) hands its own sizes in: a side of 0 or less gives no
// picture and a warning, and holds nothing.
TEST_F(RawImage, ASizeOfZeroOrLessIsRefused) {
  fakeri::Files()["gfx/temp.tga"] = TgaOf(std::string(4 * 4 * 4, '\x40'), 4, 4, 2, 32, true);
  const int blocks = fakeri::LiveBlocks();
  const std::pair<int, int> sizes[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -2}, {INT_MIN, INT_MIN}};
  std::vector<byte> buffer(4 * 4 * 4);
  for (auto [width, height] : sizes) {
    // Cleared on every pass, so that the warning found below belongs to this pair of sizes and not
    // to an earlier one.
    fakeri::ClearPrinted();
    int w = width, h = height;
    EXPECT_EQ(re->TempRawImage_ReadFromFile("gfx/temp.tga", &w, &h, buffer.data(), qtrue), nullptr)
        << width << " x " << height;
    EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("RE_ReSample: cannot resample 4 x 4 to"),
              std::string::npos);
  }
  re->TempRawImage_CleanUp();
  EXPECT_EQ(fakeri::LiveBlocks(), blocks);
}

// A large picture into one pixel: the sums go past what an int holds.
TEST_F(RawImage, ALargePictureAveragesIntoOnePixel) {
  // The sum is 2,295,000,000 against an int's 2,147,483,647. As every byte is 255 the exact
  // average is 255, so a sum that wrapped would show.
  const int side = 3000;  // 9,000,000 pixels of 255 sum past 2^31
  std::vector<byte> source(static_cast<size_t>(side) * side * 4, 255);
  byte out[4] = {};
  int w = 1, h = 1;
  ASSERT_EQ(RE_ReSample(source.data(), side, side, out, &w, &h), out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[2], 255);
}

TEST_F(RawImage, ACinematicFrameIsUploadedWhenItsSizeChangesOrItIsDirty) {
  // Sized for the largest frame sent; the 128 x 64 upload further down reads only its beginning.
  std::vector<byte> frame(256 * 256 * 4, 9);
  image_t* scratch = tr.scratchImage[3];
  fakegl::ClearCalls();
  re->UploadCinematic(256, 256, frame.data(), 3, qfalse);
  ASSERT_EQ(fakegl::Uploads().size(), 1u);
  EXPECT_FALSE(fakegl::Uploads()[0].sub);
  EXPECT_EQ(fakegl::Uploads()[0].internalFormat, GL_RGB8);
  EXPECT_EQ(scratch->width, 256);
  EXPECT_GE(fakegl::Find(Call("TexParameterf", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, float(GL_CLAMP))), 0);

  re->UploadCinematic(256, 256, frame.data(), 3, qfalse);
  EXPECT_EQ(fakegl::Uploads().size(), 1u);  // same size, not dirty: nothing
  // The texture already has this size, so a dirty frame replaces its contents through a sub-image
  // upload instead of defining it again.
  re->UploadCinematic(256, 256, frame.data(), 3, qtrue);
  ASSERT_EQ(fakegl::Uploads().size(), 2u);
  EXPECT_TRUE(fakegl::Uploads()[1].sub);
  // Not dirty, yet the new size alone is enough for an upload.
  re->UploadCinematic(128, 64, frame.data(), 3, qfalse);
  EXPECT_EQ(fakegl::Uploads().size(), 3u);
  EXPECT_EQ(scratch->height, 64);

  fakegl::ClearCalls();
  // One index below the range and one just past it, both marked dirty, so only the range check can
  // keep them from uploading.
  for (int client : {-1, 16}) re->UploadCinematic(256, 256, frame.data(), client, qtrue);
  EXPECT_TRUE(fakegl::Calls().empty());
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING),
            "RE_UploadCinematic: cinematic -1 is out of range\n"
            "RE_UploadCinematic: cinematic 16 is out of range\n");
}

TEST_F(RawImage, AStretchedRawFrameIsOneInsetQuadInIdentityLight) {
  // 327,680 bytes, enough for the 320 x 240 frame that is refused and for the 256 x 128 one that
  // is drawn.
  std::vector<byte> frame(320 * 256 * 4);
  try {
    re->DrawStretchRaw(0, 0, 640, 480, 320, 240, frame.data(), 0, qtrue);
    ADD_FAILURE() << "a 320 x 240 frame was drawn";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "Draw_StretchRaw: size not a power of 2: 320 by 240");
  }
  fakegl::ClearCalls();
  // The corners run from (10, 20) to (10 + 100, 20 + 50). Texture coordinates start and end half a
  // texel inside, at the centres of the edge texels, so that filtering does not reach past the
  // picture's edge.
  re->DrawStretchRaw(10, 20, 100, 50, 256, 128, frame.data(), 1, qtrue);
  EXPECT_GE(fakegl::Find("Finish()"), 0);
  EXPECT_EQ(Uploads2D().size(), 1u);
  const int begin = fakegl::Find(Call("Begin", GL_QUADS));
  // More than 0, not just found, because the call before Begin is read below.
  ASSERT_GT(begin, 0);
  const std::vector<std::string> quad = {
      Call("TexCoord2f", 0.5f / 256, 0.5f / 128), Call("Vertex2f", 10.0f, 20.0f),
      Call("TexCoord2f", 255.5f / 256, 0.5f / 128), Call("Vertex2f", 110.0f, 20.0f),
      Call("TexCoord2f", 255.5f / 256, 127.5f / 128), Call("Vertex2f", 110.0f, 70.0f),
      Call("TexCoord2f", 0.5f / 256, 127.5f / 128), Call("Vertex2f", 10.0f, 70.0f),
      Call("End")};
  // Nine calls follow Begin: four pairs of texture coordinate and vertex, then End.
  EXPECT_EQ(std::vector<std::string>(fakegl::Calls().begin() + begin + 1,
                                     fakegl::Calls().begin() + begin + 10),
            quad);
  EXPECT_EQ(fakegl::Calls()[begin - 1], Call("Color4f", 1.0f, 1.0f, 1.0f, 1.0f));

  // Before the renderer is registered nothing happens at all.
  RE_Shutdown(qfalse, qfalse);
  // Drops the calls the shutdown itself made. The 320 x 240 frame that raised an error above now
  // returns before its size is even checked.
  fakegl::ClearCalls();
  re->DrawStretchRaw(0, 0, 640, 480, 320, 240, frame.data(), 0, qtrue);
  EXPECT_TRUE(fakegl::Calls().empty());
}

}  // namespace
