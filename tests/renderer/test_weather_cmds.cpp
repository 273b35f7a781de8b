// The weather command language over the renderer on the fake GL: the clouds each word makes,
// lines and what they leave of clouds, wind regions and zones, the warnings of bad arguments,
// "r_we" and its cheat variable, the full reset and the saber fizz chance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/tr_clouds.h"
#include "support/weather_builder.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// Each test sends command lines to the renderer and then reads the global state they leave in
// mWorldEffects, mWind and mOutside. Run also returns the printed text, so warnings can be
// compared word for word. State builds up from line to line, so tests that try many cases call
// InitWorldEffects between them. The freeze flag outlives that reset and has to be toggled back by
// hand.
class WeatherCommands : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    // A cloud word needs its picture: when one is absent the word ends in a drop error, as
    // AMissingPictureEndsTheLevel shows.
    for (const auto& [path, bytes] : WeatherPictures()) fakeri::Files()[path] = bytes;
    Start();
  }
  // Runs the lines and returns what they printed.
  std::string Run(const std::vector<std::string>& lines) {
    // All lines run inside one capture, so the result joins the prints of every line in order.
    return CapturePrints([&] {
      for (const std::string& line : lines) re->WorldEffectCommand(line.c_str());
    });
  }
  // Does not check i against numClouds. A reset nulls the slot's particles and image, so read a
  // cloud before the next InitWorldEffects.
  static const CParticleCloud& Cloud(int i) { return mWorldEffects.clouds[i]; }
};

TEST_F(WeatherCommands, EachCloudWordMakesItsCloud) {
  struct Kind {
    const char* line;
    int particles, corners;
    float gravity, width, height, fadeRate, tintAlpha;
    int additive, nearest;
    bool aligned, wet, spins;
    float spawnZ;  // the live box's top above the camera
  };
  // "heavyrain" and "heavyrainfog" begin alike, so these rows also prove that the whole word
  // decides: 70 particles for the longer one, not 1000.
  const Kind kinds[] = {
      {"lightrain", 500, 3, 2000, 1.2f, 80, 100, 0.5f, 1, 1, true, true, false, 625},
      {"rain", 1000, 3, 2000, 1.2f, 80, 100, 0.5f, 1, 1, true, true, false, 625},
      {"acidrain", 1000, 3, 2000, 2.0f, 80, 100, 0.7f, 1, 1, true, true, false, 625},
      {"heavyrain", 1000, 3, 2800, 1.2f, 80, 15, 0.5f, 1, 1, true, true, false, 625},
      {"snow", 1000, 4, 300, 1, 1, 10, 0.75f, 1, 0, false, true, true, 625},
      {"spacedust 250", 250, 4, 0, 1.2f, 1.2f, 10, 0.75f, 1, 0, false, true, true, 1500},
      {"sand", 400, 4, 0, 70, 70, 5, 0.5f, 0, 0, false, false, true, 150},
      {"fog", 60, 4, 0, 70, 70, 5, 0.2f, 1, 0, false, false, true, 150},
      {"heavyrainfog", 70, 4, 0, 100, 100, 1, 0.3f, 1, 0, false, false, true, 150},
      {"light_fog", 40, 4, 0, 100, 100, 0.1f, 0.12f, 1, 0, false, false, true, 150},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.line);
    // Without the reset the new cloud would not be at index 0, and from the sixth row on the limit
    // of five clouds would refuse it.
    re->InitWorldEffects();
    EXPECT_EQ(Run({k.line}), "");
    ASSERT_EQ(mWorldEffects.numClouds, 1);
    const CParticleCloud& c = Cloud(0);
    EXPECT_EQ(c.particleCount, k.particles);
    EXPECT_EQ(c.cornerCount, k.corners);
    EXPECT_EQ(c.primitive, k.corners == 3 ? static_cast<GLenum>(GL_TRIANGLES) : static_cast<GLenum>(GL_QUADS));
    EXPECT_FLOAT_EQ(c.gravity, k.gravity);
    EXPECT_FLOAT_EQ(c.particleWidth, k.width);
    EXPECT_FLOAT_EQ(c.particleHeight, k.height);
    EXPECT_FLOAT_EQ(c.fadeRate, k.fadeRate);
    EXPECT_FLOAT_EQ(c.tint[3], k.tintAlpha);
    EXPECT_EQ(c.additiveBlend, k.additive);
    EXPECT_EQ(c.nearestFilter, k.nearest);
    EXPECT_EQ(c.alignToVelocity, k.aligned);
    EXPECT_EQ(c.isWet, k.wet);
    // A countdown of 0 marks a cloud whose particles spin, -1 one whose particles never do.
    EXPECT_EQ(c.spinCountdown, k.spins ? 0 : -1);
    EXPECT_FLOAT_EQ(c.spawnMaxs[2], k.spawnZ);
    ASSERT_NE(c.image, nullptr);
    EXPECT_FALSE(c.populated);
  }
  // Sand's particles are heavier than the default and start invisible.
  re->InitWorldEffects();
  Run({"sand"});
  for (int i = 0; i < Cloud(0).particleCount; i++) {
    EXPECT_GE(Cloud(0).particles[i].mass, 10);
    EXPECT_LE(Cloud(0).particles[i].mass, 30);
    EXPECT_EQ(Cloud(0).particles[i].state, 0);
  }
}

TEST_F(WeatherCommands, LinesLeaveCloudsWindAndZones) {
  const std::string parenthesis = "WARNING: missing parenthesis in weather effect\n";
  const std::string element = "WARNING: missing vector element in weather effect\n";
  const std::string listed = "Weather Effect: Please enter a valid command.\n";
  // The counts expected once all the lines have run. windRegions includes the local regions, so
  // one windzone gives 1 in both windRegions and localWind.
  struct Case {
    std::vector<std::string> lines;
    int clouds, windRegions, localWind, zones;
    std::string printed;  // all of it, or its start when it lists the commands
  };
  // One more than fits of each: the sixth rain and the thirteenth wind are dropped without a
  // warning, leaving 5 and 12.
  std::vector<std::string> sixRains(6, "rain"), thirteenWinds(13, "wind");
  // "clear" empties the clouds and the wind but keeps the zone: five rains fit again afterwards,
  // no wind region is left and one zone remains.
  std::vector<std::string> refill = {"rain", "rain", "rain", "rain", "rain", "wind", "zone (0 0 0) (256 256 256)",
                                     "clear", "rain", "rain", "rain", "rain", "rain"};
  // Case, leading blanks and trailing words do not matter, but the word must match in full. A
  // missing velocity still leaves a region behind its warning, while a bad mins or maxs leaves
  // none.
  const Case cases[] = {
      {{"RAIN"}, 1, 0, 0, 0, ""},
      {{"  rain  extra words"}, 1, 0, 0, 0, ""},
      {{"rainy"}, 0, 0, 0, 0, listed},
      {{"ra"}, 0, 0, 0, 0, listed},
      {{""}, 0, 0, 0, 0, listed},
      {sixRains, 5, 0, 0, 0, ""},
      {refill, 5, 0, 0, 1, ""},
      {thirteenWinds, 0, 12, 0, 0, ""},
      {{"gustingwind", "constantwind ( 10 20 30 )"}, 0, 2, 0, 0, ""},
      {{"constantwind"}, 0, 1, 0, 0, parenthesis},
      {{"windzone (0 0 0) (100 100"}, 0, 0, 0, 0, element},
      {{"windzone ( 0 0 0 ) ( 100 100 100 )( 1 2 3 )"}, 0, 1, 1, 0, ""},
      {{"windzone (0 0 0) 100 100 100 (1 2 3)"}, 0, 0, 0, 0, parenthesis},
      {{"windzone (0 0 0) (100 100 100) (5 6 7)"}, 0, 1, 1, 0, ""},
      {{"windzone (0 0 0) (100 100 100)"}, 0, 1, 1, 0, parenthesis},
      {{"zone (0 0 0) (256 256 256)", "zone (0 0 0) (100"}, 0, 0, 0, 1, element},
      {{"spacedust 300"}, 1, 0, 0, 0, ""},
      {{"spacedust 0"}, 0, 0, 0, 0, "WARNING: spacedust needs a particle count from 1 to 10000, not 0\n"},
      {{"spacedust -5"}, 0, 0, 0, 0, "WARNING: spacedust needs a particle count from 1 to 10000, not -5\n"},
      {{"spacedust 2000000000"}, 0, 0, 0, 0,
       "WARNING: spacedust needs a particle count from 1 to 10000, not 2000000000\n"},
      {{"spacedust"}, 0, 0, 0, 0, "WARNING: spacedust needs a particle count from 1 to 10000, not 0\n"},
      // Past int's edge a count is not taken modulo 2^32 (that would be 100 here).
      {{"spacedust 4294967396"}, 0, 0, 0, 0,
       "WARNING: spacedust needs a particle count from 1 to 10000, not 2147483647\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.back());
    re->InitWorldEffects();
    const std::string printed = Run(c.lines);
    EXPECT_EQ(mWorldEffects.numClouds, c.clouds);
    EXPECT_EQ(mWind.numZones, c.windRegions);
    EXPECT_EQ(mWind.numLocal, c.localWind);
    EXPECT_EQ(mOutside.numZones, c.zones);
    // Only the start is compared here; WindWordsSetTheirRegions checks the full list.
    if (c.printed == listed) {
      EXPECT_EQ(printed.substr(0, listed.size()), listed);
    } else {
      EXPECT_EQ(printed, c.printed);
    }
    // The parser's count must be back at -1 after every case, also when a bad argument broke the
    // line off.
    EXPECT_EQ(parseDataCount, -1);
  }
}

TEST_F(WeatherCommands, WindWordsSetTheirRegions) {
  // Regions are stored in command order, so zones[0] to zones[3] match these four lines. The first
  // has no vector and gets the default velocity, 800 along y.
  Run({"constantwind", "constantwind (10 20 30)", "windzone (-8 -8 -8) (8 8 8) (5 6 7)", "gustingwind"});
  ASSERT_EQ(mWind.numZones, 4);
  const CWindRegion& fallback = mWind.zones[0];
  EXPECT_EQ(fallback.velocity[1], 800);
  EXPECT_EQ(fallback.updatesLeft, -1);
  EXPECT_TRUE(fallback.isGlobal);
  EXPECT_EQ(mWind.zones[1].velocity[2], 30);
  const CWindRegion& local = mWind.zones[2];
  // The local list points into zones rather than holding copies.
  EXPECT_EQ(mWind.local[0], &local);
  EXPECT_FALSE(local.isGlobal);
  EXPECT_EQ(local.mins[0], -8);
  EXPECT_EQ(local.maxs[2], 8);
  EXPECT_EQ(local.velocity[0], 5);
  EXPECT_EQ(local.updatesLeft, -1);
  EXPECT_EQ(mWind.zones[3].velocityMaxs[0], 3000);  // gusting
  // Gusting wind starts at 0 updates left, where the constant regions above hold -1.
  EXPECT_EQ(mWind.zones[3].updatesLeft, 0);

  // The whole list, word by word, for a word that is none of them.
  std::string list = "Weather Effect: Please enter a valid command.\n";
  // The order matters, since the whole text is compared.
  for (const char* usage : {"clear", "freeze", "zone (mins) (maxs)", "wind", "constantwind (velocity)", "gustingwind",
                            "windzone (mins) (maxs) (velocity)", "lightrain", "rain", "acidrain", "heavyrain", "snow",
                            "spacedust", "sand", "fog", "heavyrainfog", "light_fog", "outsideshake", "outsidepain"}) {
    list += std::string("\t") + usage + "\n";
  }
  EXPECT_EQ(Run({"drizzle"}), list);
  re->WorldEffectCommand(nullptr);  // nothing at all
}

TEST_F(WeatherCommands, PainShakeAndFreezeToggle) {
  Run({"acidrain"});
  EXPECT_FLOAT_EQ(mOutside.painAmount, 0.1f);
  Run({"outsidepain"});
  EXPECT_FLOAT_EQ(mOutside.painAmount, 0.0f);
  // The toggle does not bring back acid rain's 0.1: any nonzero amount goes to 0, and 0 goes to 1.
  Run({"outsidepain"});
  EXPECT_FLOAT_EQ(mOutside.painAmount, 1.0f);
  Run({"outsideshake"});
  EXPECT_TRUE(mOutside.shakeEnabled);
  Run({"outsideshake"});
  EXPECT_FALSE(mOutside.shakeEnabled);
  // The starting value is read, not assumed, because a reset does not clear it. The second
  // "freeze" below restores it.
  const bool frozen = mWorldEffects.frozen;
  Run({"freeze"});
  EXPECT_NE(mWorldEffects.frozen, frozen);
  re->InitWorldEffects();
  EXPECT_NE(mWorldEffects.frozen, frozen);  // a reset leaves it
  Run({"freeze"});
  EXPECT_EQ(mWorldEffects.frozen, frozen);
}

TEST_F(WeatherCommands, TheResetClearsEverythingButTheFreeze) {
  Run({"rain", "snow", "zone (0 0 0) (256 256 256)", "windzone (0 0 0) (8 8 8) (1 0 0)", "outsideshake", "acidrain"});
  // Set directly to values other than the defaults, so that the reset to direction x = 1 and speed
  // 0 can be seen.
  VectorSet(mWind.globalDirection, 0, 1, 0);
  mWind.globalSpeed = 50;
  EXPECT_TRUE(R_IsRaining());
  re->InitWorldEffects();
  EXPECT_EQ(mWorldEffects.numClouds, 0);
  EXPECT_FALSE(R_IsRaining());
  // Walks every slot, not just the first numClouds, to catch pointers left beyond the count.
  for (const CParticleCloud& c : mWorldEffects.clouds) {
    EXPECT_EQ(c.particles, nullptr);
    EXPECT_EQ(c.image, nullptr);
  }
  EXPECT_EQ(mWind.numZones, 0);
  EXPECT_EQ(mWind.numLocal, 0);
  EXPECT_EQ(mOutside.numZones, 0);
  EXPECT_FALSE(mOutside.shakeEnabled);
  EXPECT_EQ(mOutside.painAmount, 0);
  EXPECT_EQ(mWind.globalDirection[0], 1);
  EXPECT_EQ(mWind.globalSpeed, 0);
}

TEST_F(WeatherCommands, SaberFizzIsTheMeanOverWetClouds) {
  EXPECT_EQ(re->GetChanceOfSaberFizz(), 0.0f);
  Run({"fog"});
  EXPECT_EQ(re->GetChanceOfSaberFizz(), 0.0f);  // fog is dry
  Run({"rain", "heavyrain"});
  // Each wet cloud gives gravity / 20000, here 0.1 and 0.14, with a mean of 0.12. The fog is still
  // present but not counted; dividing by three clouds would give 0.08.
  EXPECT_FLOAT_EQ(re->GetChanceOfSaberFizz(), (2000.0f / 20000 + 2800.0f / 20000) / 2);
}

TEST_F(WeatherCommands, AMissingPictureEndsTheLevel) {
  // The stored picture is a .tga although the error names a .jpg, so erasing the .tga is enough to
  // make the load fail.
  fakeri::Files().erase("gfx/world/rain.tga");
  EXPECT_EQ(DropMessage([&] { Run({"rain"}); }), "CParticleCloud: Could not texture gfx/world/rain.jpg");
  // The failed cloud must not be counted, or later code would find a cloud without an image.
  EXPECT_EQ(mWorldEffects.numClouds, 0);
  EXPECT_EQ(parseDataCount, -1);
}

TEST_F(WeatherCommands, TheConsoleCommandNeedsCheats) {
  Cvar_Set("helpUsTarsk", "0");
  Cmd_ExecuteString("r_we rain");
  EXPECT_EQ(mWorldEffects.numClouds, 0);
  Cvar_Set("helpUsTarsk", "1");
  // Everything after "r_we" has to arrive as one line, parentheses included, for the local region
  // to be made.
  Cmd_ExecuteString("r_we windzone (0 0 0) (10 10 10) (1 2 3)");
  EXPECT_EQ(mWind.numLocal, 1);
  Cmd_ExecuteString("r_we heavyrain");
  EXPECT_EQ(mWorldEffects.numClouds, 1);
  // Turns the cheat variable off again so it does not stay on after this test.
  Cvar_Set("helpUsTarsk", "0");
}

}  // namespace
