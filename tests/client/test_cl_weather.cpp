// The weather driven by the game on Mesa under Xvfb: the test module adds a zone and asks its
// questions through the server's forwarders, and sends weather commands through the client
// game's trap, all reaching the real renderer while the level runs.
#include <string>

#include "renderer/tr_clouds.h"
#include "support/weather_builder.h"
#include "tests/client/test_cl_fixture.h"

namespace {

class GlClientWeather : public ClTest {
 protected:
  // The module's answer to a query of the point, from its log.
  static std::string Query(const char* point) {
    Cmd_ExecuteString((std::string("g_testweather query ") + point).c_str());
    return LastCall();
  }
};

TEST_F(GlClientWeather, TheGameDrivesTheWeatherThroughItsCalls) {
  for (const auto& [path, bytes] : WeatherPictures()) tree.Write("baseroot/base/" + path, bytes);
  Spawn("demo", DemoRoomLevel());
  ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
  ASSERT_EQ(EngineFrame(), -1);

  // Before the weather zones are built the room's unmarked air is not outdoors.
  Cmd_ExecuteString("g_testweather zone -512 -512 0 512 512 512");
  EXPECT_EQ(mOutside.numZones, 1);
  EXPECT_EQ(Query("0 0 100"), "weather outside=0 pain=0 shake=0 gusting=0 wind=1.00 0.00 0.00 fizz=0.000");

  Cmd_ExecuteString("cg_testweather constantwind ( 0 2000 0 )");
  Cmd_ExecuteString("cg_testweather acidrain");
  Cmd_ExecuteString("cg_testweather outsideshake");
  EXPECT_TRUE(Logged("cg weather"));
  ASSERT_EQ(mWorldEffects.numClouds, 1);
  ASSERT_EQ(mWind.numZones, 1);

  // The first drawn frame builds the zones' bits, the next ones blow the wind and move the
  // rain; a level without marks is outdoors throughout.
  for (int i = 0; i < 3; i++) ASSERT_EQ(EngineFrame(), -1);
  EXPECT_TRUE(mOutside.gridReady);
  EXPECT_GT(mWorldEffects.particlesRendered, 0);
  EXPECT_EQ(Query("0 0 100"), "weather outside=1 pain=1 shake=1 gusting=1 wind=0.00 1.00 0.00 fizz=0.100");
  EXPECT_EQ(Query("0 0 2000"), "weather outside=1 pain=1 shake=1 gusting=1 wind=0.00 1.00 0.00 fizz=0.100");

  Cmd_ExecuteString("cg_testweather clear");
  EXPECT_EQ(Query("0 0 100"), "weather outside=1 pain=1 shake=1 gusting=1 wind=0.00 1.00 0.00 fizz=0.000");
}

}  // namespace
