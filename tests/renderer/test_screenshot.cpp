// Screenshots on the fake GL, whose frame is one colour: the commands' names and messages,
// failed writes, the level shot, the TGA layout, padded read-backs and the reduced grab.
#include "support/image_builder.h"
#include "tests/renderer/test_image_fixture.h"
#include "tests/renderer/test_image_map.h"

namespace {

// The world member is handed to tr.world by tests that need a level. tr is global and outlives the
// fixture, so TearDown clears the pointer before the member goes away.
class Screenshots : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    // Three different channel values let the byte order be checked: a swapped red and blue would
    // show as 50 where 200 belongs.
    fakegl::SetFrameColour(200, 100, 50);
    fakeri::Files().clear();
  }
  void TearDown() override {
    tr.world = nullptr;
    ImageTest::TearDown();
  }
  static std::string Run(const char* command) {
    return CapturePrints([command] { Cmd_ExecuteString(command); });
  }
  // Uses count rather than the map's index operator, which would insert an empty entry and spoil
  // later checks that no file was written.
  static bool Has(const std::string& name) { return fakeri::Files().count(name) != 0; }
  world_t world{};
};

TEST_F(Screenshots, ANamedShotIsWrittenAndSaidSoInEachFormat) {
  struct Case {
    const char* command;
    const char* file;
  } cases[] = {
      {"screenshot shot1", "screenshots/shot1.jpg"},
      {"screenshot_tga shot1", "screenshots/shot1.tga"},
      {"screenshot_png shot1", "screenshots/shot1.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.command), std::string("Wrote ") + c.file + "\n");
    EXPECT_TRUE(Has(c.file)) << c.file;
  }
  fakeri::Files()["screenshots/shot1.tga"] = "old";
  EXPECT_EQ(Run("screenshot_tga shot1"), "Wrote screenshots/shot1.tga\n");  // replaced
  // 640 x 480 pixels of 3 bytes and an 18-byte header make 921618 bytes, so nothing is left of the
  // 3-byte file planted above.
  EXPECT_EQ(fakeri::Files()["screenshots/shot1.tga"].size(), 640u * 480 * 3 + 18);
}

TEST_F(Screenshots, OtherwiseTheNameIsTimeStampedAndNeverReplaced) {
  char stamped[1024];
  R_ScreenshotFilename(stamped, sizeof(stamped), ".jpg");
  EXPECT_EQ(std::string(stamped).rfind("screenshots/shot", 0), 0u);
  // The digits depend on the clock, so the name is checked by its fixed prefix and its length.
  EXPECT_EQ(std::strlen(stamped), std::strlen("screenshots/shot2026-12-26_19-55-00.jpg"));

  // One word names a shot. Without a word, with two words or with the keyword "silent" the stamped
  // name is used.
  for (const char* command : {"screenshot", "screenshot a b", "screenshot silent"}) {
    for (int attempt = 0; attempt < 3; attempt++) {
      // Emptied on each attempt, because a file left by the previous command in the same second
      // would take the name and make this run fail.
      fakeri::Files().clear();
      R_ScreenshotFilename(stamped, sizeof(stamped), ".jpg");
      const std::string out = Run(command);
      char after[1024];
      R_ScreenshotFilename(after, sizeof(after), ".jpg");
      if (std::strcmp(stamped, after) != 0) continue;  // the second turned over: again
      EXPECT_TRUE(Has(stamped)) << command;
      // "silent" drops the success message only; the refusal below is still printed.
      const bool silent = !std::strcmp(command, "screenshot silent");
      EXPECT_EQ(out, silent ? "" : std::string("Wrote ") + stamped + "\n") << command;
      // Within the same second the name is taken.
      EXPECT_EQ(Run(command), "ScreenShot: Couldn't create a file\n") << command;
      break;
    }
  }
}

TEST_F(Screenshots, AFailedWriteIsSaidAndNeverReportedAsWritten) {
  fakeri::SetWritesFail(true);
  for (const char* ext : {"", "_tga", "_png"}) {
    const std::string out = Run(va("screenshot%s broken", ext));
    // The prefix stops at the dot, so one check serves the three extensions.
    EXPECT_EQ(out.rfind("ScreenShot: failed to write screenshots/broken.", 0), 0u) << out;
    EXPECT_EQ(out.find("Wrote"), std::string::npos);
  }
  EXPECT_EQ(Run("screenshot silent").rfind("ScreenShot: failed to write ", 0), 0u);
  EXPECT_TRUE(fakeri::Files().empty());
}

TEST_F(Screenshots, TheLevelShotNeedsALevelAndIsTheSameFromEveryCommand) {
  for (const char* command : {"screenshot levelshot", "screenshot_tga levelshot", "screenshot_png levelshot"}) {
    EXPECT_EQ(Run(command), "R_LevelShot: no level loaded\n");
  }
  EXPECT_TRUE(fakeri::Files().empty());

  Y_strncpyz(world.baseName, "room", sizeof(world.baseName));
  tr.world = &world;
  std::string first;
  for (const char* command : {"screenshot levelshot", "screenshot_tga levelshot", "screenshot_png levelshot"}) {
    // The second and third commands find the file already there and still report it as written: a
    // level shot is replaced, unlike a time-stamped one.
    EXPECT_EQ(Run(command), "Wrote levelshots/room.tga\n");
    const std::string& shot = fakeri::Files()["levelshots/room.tga"];
    // 256 x 256 x 3 + 18 = 196626. The assertion stops the test before the substr calls below can
    // run on a short file.
    ASSERT_EQ(shot.size(), 196626u);
    if (first.empty()) first = shot;
    EXPECT_EQ(shot, first);
  }
  EXPECT_EQ(fakeri::Files().size(), 1u);
  // 256 x 256, 24 bits, from the bottom left, and the frame's colour as B, G, R.
  EXPECT_EQ(first.substr(0, 18), TgaHeaderBytes({.width = 256, .height = 256, .bits = 24}));
  // 200 does not fit a signed char, so without the cast the braces would reject it as a narrowing
  // conversion.
  EXPECT_EQ(first.substr(18, 3), (std::string{50, 100, char(200)}));
  EXPECT_EQ(first.substr(first.size() - 3), (std::string{50, 100, char(200)}));
}

TEST_F(Screenshots, PaddedRowsComeOutWholeInEveryFormat) {
  fakegl::SetInteger(GL_PACK_ALIGNMENT, 8);  // a 4-pixel row of 12 bytes reads as 16
  ASSERT_TRUE(R_TakeScreenshot(0, 0, 4, 2, "a.tga"));
  ASSERT_TRUE(R_TakeScreenshotPNG(0, 0, 4, 2, "a.png"));
  ASSERT_TRUE(R_TakeScreenshotJPEG(0, 0, 4, 2, "a.jpg"));
  // 4 x 2 x 3 + 18 = 42 bytes: the 4 padding bytes of each row are gone. If they were kept, the
  // second row's colours would be shifted as well.
  EXPECT_EQ(fakeri::Files()["a.tga"].size(), 4u * 2 * 3 + 18);
  std::string want;
  for (int i = 0; i < 8; i++) want += std::string{char(200), 100, 50, char(255)};
  EXPECT_EQ(Decode(R_DecodeTGA, fakeri::Files()["a.tga"]).rgba, want);
  EXPECT_EQ(Decode(R_DecodePNG, fakeri::Files()["a.png"]).rgba, want);
  const Decoded jpg = Decode(R_DecodeJPG, fakeri::Files()["a.jpg"]);
  ASSERT_EQ(jpg.rgba.size(), want.size());
  // JPEG is lossy, hence the tolerance of 3. The casts to byte keep 200 from being compared as a
  // negative char.
  for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(byte(jpg.rgba[i]), byte(want[i]), 3) << i;
}

TEST_F(Screenshots, TheGrabForTheClientIsReducedAndGammaCorrectedWithDeviceGamma) {
  std::vector<byte> shot(512 * 512 * 3, 1);
  const int blocks = fakeri::LiveBlocks();
  re->GetScreenShot(shot.data(), 512, 512);
  // Each pixel has one byte of 200, its red, so the count equals the number of pixels. A pixel
  // left at the filler value 1 would lower it.
  EXPECT_EQ(std::count(shot.begin(), shot.end(), 200), 512 * 512);
  EXPECT_EQ(shot[1], 100);
  // The same number of live blocks as before means that the grab released whatever it allocated.
  EXPECT_EQ(fakeri::LiveBlocks(), blocks);

  glConfig.deviceSupportsGamma = 1;
  const byte saved = s_gammatable[200];
  // Changing the one entry for 200 shows that red went through the table. The table is global, so
  // the old value is put back for later tests.
  s_gammatable[200] = 222;
  re->GetScreenShot(shot.data(), 8, 8);
  EXPECT_EQ(shot[0], 222);
  s_gammatable[200] = saved;
}

}  // namespace
