// Rain on Mesa under Xvfb: a rain cloud over a loaded level draws its streaks in front of the
// view from the second frame on, and nothing once it is cleared.
#include <cstdlib>
#include <vector>

#include "renderer/tr_clouds.h"
#include "support/level_builder.h"
#include "support/weather_builder.h"
#include "tests/renderer/test_gl_fixture.h"

namespace {

using GlClouds = GlRenderer;

// Pixels of the frame brighter than the black it was cleared to, and those of them not grey.
int LitPixels(int* coloured = nullptr) {
  std::vector<unsigned char> rgba(320 * 240 * 4);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  int lit = 0;
  if (coloured) *coloured = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
    if (r <= 16 && g <= 16 && b <= 16) continue;
    lit++;
    if (coloured && (std::abs(r - g) > 1 || std::abs(g - b) > 1)) ++*coloured;
  }
  return lit;
}

TEST_F(GlClouds, RainFallsInFrontOfTheView) {
  for (const auto& [path, bytes] : WeatherPictures()) fakeri::Files()[path] = bytes;
  fakeri::Files()["maps/rain.bsp"] = MinimalLevel().Bytes();
  Start();
  Cvar_Set("r_clear", "8");  // black
  Cvar_Set("mapname", "rain");
  re->LoadWorld("maps/rain.bsp");
  re->WorldEffectCommand("rain");

  refdef_t fd = ViewDownX(320, 240, 0);
  VectorSet(fd.viewOrigin, 0, 0, 32);
  int time = 1000;
  auto frame = [&] {
    fd.time = time += 50;
    CapturePrints([&] {
      DrawFrame([&] {
        re->ClearScene();
        re->RenderScene(&fd);
      });
    });
  };
  frame();  // the weather zones' frame: nothing moves or draws
  EXPECT_TRUE(mOutside.gridReady);
  EXPECT_EQ(LitPixels(), 0);
  re->EndFrame(nullptr, nullptr);

  frame();
  int coloured = 0;
  EXPECT_GT(mWorldEffects.particlesRendered, 100);
  EXPECT_GT(LitPixels(&coloured), 100);
  EXPECT_EQ(coloured, 0);  // grey streaks: the white picture at the grey tint
  re->EndFrame(nullptr, nullptr);

  re->WorldEffectCommand("clear");
  frame();
  EXPECT_EQ(LitPixels(), 0);
  re->EndFrame(nullptr, nullptr);
}

}  // namespace
