// Pictures of the screen on Mesa under Xvfb: screenshots of a cleared frame read back by our
// readers and by ImageMagick, the client's reduced grab, a raw cinematic frame drawn, and a
// dissolve showing the old frame only inside its square.
#include "support/image_builder.h"
#include "support/temp_tree.h"
#include "tests/renderer/test_gl_fixture.h"
#include "tests/renderer/test_image_fixture.h"

namespace {

class GlScreen : public GlRenderer {
 protected:
  // The frame cleared to r_clear's colour, drawn and not presented.
  void Cleared(const char* clear) {
    Cvar_Set("r_clear", clear);
    DrawFrame();
  }
  // Fills rectangles of the 640 x 480 screen, each in its own colour.
  void Fill(const std::vector<std::pair<std::array<float, 4>, std::array<float, 4>>>& boxes) {
    ScopedImageShader white(tr.whiteImage);
    DrawFrame([&] {
      for (const auto& [box, colour] : boxes) {
        re->SetColor(colour.data());
        re->DrawStretchPic(box[0], box[1], box[2], box[3], 0, 0, 1, 1, 0);
      }
    });
    RB_EndSurface();
  }
};

std::string Repeat(const std::string& pixel, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; i++) out += pixel;
  return out;
}

TEST_F(GlScreen, ScreenshotsOfAClearedFrameHoldItsColourInEveryFormat) {
  Start();
  Cleared("9");  // (255, 0, 128)
  for (const char* command : {"screenshot_tga shot", "screenshot_png shot", "screenshot shot"}) {
    EXPECT_EQ(CapturePrints([command] { Cmd_ExecuteString(command); }).rfind("Wrote screenshots/shot.", 0), 0u);
  }
  const std::string tga = fakeri::Files()["screenshots/shot.tga"];
  ASSERT_EQ(tga.size(), 320u * 240 * 3 + 18);
  EXPECT_EQ(tga.substr(18), Repeat(std::string{char(128), 0, char(255)}, 320 * 240));  // B, G, R

  const std::string rgba = Repeat(std::string{char(255), 0, char(128), char(255)}, 320 * 240);
  TempTree dir;
  for (const char* ext : {"tga", "png"}) {
    const std::string name = std::string("screenshots/shot.") + ext;
    dir.Write(name, fakeri::Files()[name]);
    EXPECT_EQ(ImageMagickRGBA(dir.Path(name)), rgba) << ext;
  }
  const Decoded ours = Decode(R_DecodeTGA, tga);
  EXPECT_EQ(ours.rgba, rgba);
  dir.Write("shot.jpg", fakeri::Files()["screenshots/shot.jpg"]);
  const std::string jpg = ImageMagickRGBA(dir.Path("shot.jpg"));
  ASSERT_EQ(jpg.size(), rgba.size());
  int worst = 0;
  for (size_t i = 0; i < jpg.size(); i++) worst = std::max(worst, std::abs(byte(jpg[i]) - byte(rgba[i])));
  EXPECT_LE(worst, 4);
}

TEST_F(GlScreen, TheClientsGrabIsTheScreenReduced) {
  Start();
  const std::array<float, 4> red = {1, 0, 0, 1}, green = {0, 1, 0, 1};
  Fill({{{0, 0, 320, 480}, red}, {{320, 0, 320, 480}, green}});
  std::vector<byte> shot(8 * 4 * 3);
  re->GetScreenShot(shot.data(), 8, 4);
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 8; x++) {
      const byte* p = &shot[(y * 8 + x) * 3];
      EXPECT_EQ(p[0], x < 4 ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p[1], x < 4 ? 0 : 255) << x << "," << y;
    }
  }
}

TEST_F(GlScreen, ARawFrameIsStretchedOverItsRectangle) {
  Start();
  const byte colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  std::vector<byte> frame;
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) frame.insert(frame.end(), colours[(y / 8) * 2 + x / 8], colours[(y / 8) * 2 + x / 8] + 4);
  }
  Cleared("8");
  re->DrawStretchRaw(0, 0, 640, 480, 16, 16, frame.data(), 0, qtrue);
  ExpectPixel(ReadPixel(40, 200), {255, 0, 0});  // the frame's top left, at the window's top
  ExpectPixel(ReadPixel(280, 200), {0, 255, 0});
  ExpectPixel(ReadPixel(40, 40), {0, 0, 255});
  ExpectPixel(ReadPixel(280, 40), {255, 255, 0});
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

TEST_F(GlScreen, AShrinkingIrisKeepsTheOldFrameInsideItsSquare) {
  // An iris picture clear everywhere: inside the square the old frame stays whole.
  fakeri::Files()["gfx/2d/iris_mono_rev.tga"] = TgaOf(std::string(8 * 8 * 4, '\0'), 8, 8, 2, 32, true);
  Start();
  Cleared("1");  // the old frame: red
  ASSERT_TRUE(re->InitDissolve(qtrue));
  Cleared("2");  // the new one: green
  re->ProcessDissolve();
  fakeri::AdvanceMilliseconds(375);
  Cleared("2");
  re->ProcessDissolve();
  // Half way the square's half side is 0.8 x 320 / 2 = 128 about (160, 120): x 32 to 288.
  ExpectPixel(ReadPixel(160, 120), {255, 0, 0});
  ExpectPixel(ReadPixel(40, 120), {255, 0, 0});
  ExpectPixel(ReadPixel(20, 120), {0, 255, 0});
  ExpectPixel(ReadPixel(300, 120), {0, 255, 0});
  re->EndFrame(nullptr, nullptr);
  EXPECT_NO_THROW(DrawFrame());
}

}  // namespace
