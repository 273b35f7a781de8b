// Screen dissolves on the fake GL: the grab's texture, the effect chosen and its picture, the
// 750 ms clock, and the masks each effect draws.
#include <cstdlib>
#include <cstring>

#include "support/image_builder.h"
#include "tests/renderer/test_image_map.h"

namespace {

using fakegl::Call;

class Dissolves : public ImageTest {
 protected:
  void SetUp() override {
    ImageTest::SetUp();
    fakegl::SetFrameColour(200, 100, 50);
  }
  static void Picture(const char* name) {
    fakeri::Files()[std::string(name) + ".tga"] = TgaOf(std::string(8 * 8 * 4, '\0'), 8, 8, 2, 32, true);
  }
  // A seed after which the engine's next rand() picks the effect.
  static unsigned SeedFor(int effect) {
    for (unsigned seed = 1;; seed++) {
      std::srand(seed);
      if ((((std::rand() % 32767) * 5) >> 15) == effect) return seed;
    }
  }
  static bool HasGrab() {
    return R_FindImageFile_NoLoad("*DissolveImage", qfalse, qfalse, GL_CLAMP) != nullptr;
  }
  // The image of that name the map holds, looked for without stamping it with the level.
  static const image_t* Held(const char* name) {
    R_Images_StartIteration();
    while (const image_t* image = R_Images_GetNextIteration()) {
      if (!std::strcmp(image->name, name)) return image;
    }
    return nullptr;
  }
  // Runs one refresh's transition and says whether it drew.
  bool Refresh() {
    fakegl::ClearCalls();
    re->ProcessDissolve();
    return fakegl::Count("Begin") > 0;
  }
};

TEST_F(Dissolves, TheFrameBecomesAPowerOfTwoTextureThatTheOldFrameQuadSpans) {
  Picture("gfx/2d/iris_mono_rev");
  fakegl::ClearCalls();
  ASSERT_TRUE(re->InitDissolve(qtrue));
  const image_t* grab = R_FindImageFile_NoLoad("*DissolveImage", qfalse, qfalse, GL_CLAMP);
  ASSERT_NE(grab, nullptr);
  EXPECT_EQ(grab->width, 1024);
  EXPECT_EQ(grab->height, 512);
  const fakegl::TexUpload upload = Uploads2D().at(0);
  auto texel = [&](int x, int y) { return upload.rgba.substr((y * 1024 + x) * 4, 4); };
  const std::string colour{char(200), 100, 50, char(255)}, blank{0, 0, 0, char(255)};
  EXPECT_EQ(texel(0, 0), colour);
  EXPECT_EQ(texel(639, 479), colour);
  EXPECT_EQ(texel(640, 0), blank);  // right of the frame
  EXPECT_EQ(texel(0, 480), blank);  // below it

  ASSERT_TRUE(Refresh());
  // The old frame last, over the whole grab: 1024 x 512 virtual units from the top left.
  const int last = fakegl::Find(Call("Vertex2f", 1024.0f, 512.0f));
  EXPECT_GT(last, 0);
  EXPECT_EQ(fakegl::Find("DepthFunc(514)"), fakegl::Find("DepthFunc"));  // GL_EQUAL
}

TEST_F(Dissolves, TheClockStartsAtTheFirstRefreshAndRunsOut757MsLater) {
  Picture("gfx/2d/iris_mono_rev");
  ASSERT_TRUE(re->InitDissolve(qtrue));
  fakeri::AdvanceMilliseconds(5000);  // loading after the set-up does not count
  EXPECT_TRUE(Refresh());
  fakeri::AdvanceMilliseconds(757);
  EXPECT_TRUE(Refresh());
  EXPECT_TRUE(HasGrab());
  fakeri::AdvanceMilliseconds(1);
  EXPECT_FALSE(Refresh());
  EXPECT_FALSE(HasGrab());
  EXPECT_FALSE(Refresh());
}

TEST_F(Dissolves, AnEffectWhosePictureIsMissingSetsNothingUp) {
  Picture("gfx/2d/iris_mono");
  Picture("gfx/2d/iris_mono_rev");
  for (int effect = 0; effect < 5; effect++) {
    std::srand(SeedFor(effect));
    EXPECT_EQ(re->InitDissolve(qfalse), effect == 4) << effect;
    EXPECT_EQ(HasGrab(), effect == 4) << effect;
    EXPECT_EQ(Refresh(), effect == 4) << effect;
  }
  EXPECT_TRUE(re->InitDissolve(qtrue));

  RE_Shutdown(qfalse, qfalse);  // not registered: nothing changes
  EXPECT_FALSE(RE_InitDissolve(qtrue));
  EXPECT_TRUE(HasGrab());
}

TEST_F(Dissolves, EachEffectMasksWhereTheOldFrameStays) {
  Picture("textures/common/dissolve");  // 8 texels wide: the band's width in pixels
  Picture("gfx/2d/iris_mono");
  struct Case {
    int effect;
    std::vector<std::pair<float, float>> corners;  // some of the quads' corners, in order
  } cases[] = {
      // X = 640 - 648 * 50 / 100 = 316: the band 316-324, the bar 0-318
      {0, {{316, 0}, {324, 0}, {324, 480}, {316, 480}, {0, 0}, {318, 0}}},
      // X = 656 * 50 / 100 - 8 = 320: the band 320-328, the bar 326-640
      {1, {{320, 0}, {328, 0}, {326, 0}, {640, 0}}},
      // Y = 496 * 50 / 100 - 8 = 240: the band 240-248, the bar 246-480
      {2, {{0, 240}, {640, 240}, {640, 248}, {0, 248}, {0, 246}, {640, 480}}},
      // Y = 480 - 488 * 50 / 100 = 236: the band 236-244, the bar 0-238
      {3, {{0, 236}, {0, 0}, {640, 238}}},
      // R = 256 about (320, 240), then four bars overlapping it by 2
      {4, {{64, -16}, {576, 496}, {0, 0}, {66, 480}, {574, 0}, {62, 0}, {578, -14}, {62, 494}}},
  };
  for (const Case& c : cases) {
    std::srand(SeedFor(c.effect));
    ASSERT_TRUE(re->InitDissolve(qfalse)) << c.effect;
    Refresh();  // starts the clock
    fakeri::AdvanceMilliseconds(375);
    ASSERT_TRUE(Refresh());
    int at = 0;
    for (const auto& [x, y] : c.corners) {
      at = fakegl::Find(Call("Vertex2f", x, y), at);
      EXPECT_GE(at, 0) << c.effect << ": " << x << ", " << y;
      if (at < 0) break;
    }
    // The band lets the new frame through where the picture's alpha is at least a half.
    EXPECT_GE(fakegl::Find(Call("AlphaFunc", GL_LESS, 0.5f)), 0) << c.effect;
  }
}

// The client sets a transition up ("endscreendissolve", or a cinematic that stops) and then
// loads a level, a savegame say, that allows none of its own: the transition plays over it,
// its picture kept through that level's purge, and goes with the next purge once played.
TEST_F(Dissolves, ATransitionSetUpBeforeALevelLoadKeepsItsPictureThroughThePurge) {
  Picture("textures/common/dissolve");
  Picture("gfx/2d/iris_mono");
  Picture("gfx/2d/iris_mono_rev");
  struct Case {
    bool forced;
    int effect;
    const char* picture;
  } cases[] = {
      {true, 6, "gfx/2d/iris_mono_rev"},
      {false, 0, "textures/common/dissolve"},
      {false, 4, "gfx/2d/iris_mono"},
  };
  int level = 0;
  auto loadLevel = [this, &level] {
    re->RegisterMedia_LevelLoadBegin(va("dissolve%d", ++level), eForceReload_NOTHING, qfalse);
    re->RegisterMedia_LevelLoadEnd();
  };
  for (const Case& c : cases) {
    loadLevel();
    if (!c.forced) std::srand(SeedFor(c.effect));
    ASSERT_TRUE(re->InitDissolve(c.forced ? qtrue : qfalse)) << c.picture;
    loadLevel();
    const image_t* wipe = Held(c.picture);
    ASSERT_NE(wipe, nullptr) << c.picture;
    const GLuint texture = wipe->glTexture;
    EXPECT_TRUE(Refresh()) << c.picture;
    EXPECT_GE(fakegl::Find(Call("BindTexture", GL_TEXTURE_2D, texture)), 0) << c.picture;

    fakeri::AdvanceMilliseconds(1000);
    EXPECT_FALSE(Refresh());
    loadLevel();
    EXPECT_EQ(Held(c.picture), nullptr) << c.picture;
  }
}

}  // namespace
