// Weather zones and wind over a fake level whose collision contents the test decides: cell
// rounding, the outdoor test before and after the grid, the cache file's round trip and what
// makes it out of date, mixed marks, wind regions, the queries and the vector reader.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/tr_weather.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

// The fake level: outdoors where x > 0, indoors elsewhere, unless the test marks otherwise.
int contentsCalls;
int (*levelContents)(const vec3_t p);

int OutsideWherePositive(const vec3_t p) { return p[0] > 0 ? 0x10000 : 0; }
int InsideWhereNegative(const vec3_t p) { return p[0] < 0 ? 0x10000000 : 0; }
int Mixed(const vec3_t p) { return p[0] > 0 ? 0x10000 : 0x10000000; }

int PointContents(const vec3_t p, clipHandle_t) {
  contentsCalls++;
  return levelContents(p);
}

class Weather : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    Start();
    ri.CM_PointContents = PointContents;  // the renderer's own copy of the table
    Cvar_Set("mapname", "weathertest");
    Cvar_Set("sv_mapChecksum", "1234");
    levelContents = OutsideWherePositive;
    contentsCalls = 0;
  }
  void TearDown() override {
    tr.world = nullptr;
    RendererTest::TearDown();
  }
  void AddZone(float x0, float y0, float z0, float x1, float y1, float z1) {
    vec3_t mins = {x0, y0, z0}, maxs = {x1, y1, z1};
    re->AddWeatherZone(mins, maxs);
  }
  bool Outside(float x, float y, float z) {
    vec3_t p = {x, y, z};
    return re->IsOutside(p);
  }
};

TEST_F(Weather, ZoneCornersSnapToTheCellGrid) {
  const float cases[][2] = {{16, 0}, {17, 32}, {-17, -32}, {-16, 0}, {48, 32}, {49, 64}, {31.9f, 32}, {-0.5f, 0}};
  for (const auto& c : cases) EXPECT_EQ(WE_RoundToCell(c[0]), c[1]) << c[0];
  AddZone(-100, -50, 0, 100, 50, 1000);
  ASSERT_EQ(mOutside.numZones, 1);
  const SWeatherZone& zone = mOutside.zones[0];
  EXPECT_EQ(zone.mins[0], -96);
  EXPECT_EQ(zone.maxs[1], 64);
  EXPECT_EQ(zone.widthCells, 6);
  EXPECT_EQ(zone.heightCells, 4);
  EXPECT_EQ(zone.depthWords, 1);  // 32 cells of height fill one word
  EXPECT_EQ(zone.bitsByteSize, 4 * 6 * 4 * 1);
}

TEST_F(Weather, EmptyAndHugeZonesAreRefused) {
  AddZone(0, 0, 0, 10, 100, 100);  // no width once rounded
  AddZone(0, 0, 0, 100, 100, -100);
  AddZone(-65536, -65536, -65536, 65536, 65536, 65536);
  AddZone(0, 0, 0, 1e30f, 64, 64);  // beyond any integer cell
  AddZone(0, 0, 0, NAN, 64, 64);
  EXPECT_EQ(mOutside.numZones, 0);
  // 16 MB of bits are taken; a second box as large would pass what all zones may take.
  AddZone(0, 0, 0, 65536, 65536, 32);
  AddZone(0, 0, 0, 65536, 65600, 32);
  EXPECT_EQ(mOutside.numZones, 1);
  re->InitWorldEffects();
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("refused: too large"), std::string::npos);
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("refused: empty"), std::string::npos);
  for (int i = 0; i < MAX_WEATHER_ZONES + 3; i++) AddZone(0, 0, 0, 64, 64, 64);
  EXPECT_EQ(mOutside.numZones, MAX_WEATHER_ZONES);
}

TEST_F(Weather, TheOutdoorTestFollowsContentsThenTheBits) {
  AddZone(-256, -256, 0, 256, 256, 256);
  // Before the grid: straight from the contents, solid and water never outdoors.
  EXPECT_TRUE(Outside(100, 0, 50));
  EXPECT_FALSE(Outside(-100, 0, 50));
  levelContents = [](const vec3_t) { return 0x10000 | 0x4; };
  EXPECT_FALSE(Outside(100, 0, 50));
  levelContents = OutsideWherePositive;

  COutside_PrepareGrid();
  EXPECT_TRUE(mOutside.gridReady);
  EXPECT_TRUE(mOutside.markedOutside);
  const int calls = contentsCalls;
  EXPECT_TRUE(Outside(100, 0, 50));
  EXPECT_FALSE(Outside(-100, 0, 50));
  EXPECT_EQ(contentsCalls, calls);  // answered from the bits
  EXPECT_FALSE(Outside(1000, 0, 50));  // beyond every zone: the opposite of the marked kind
  EXPECT_FALSE(Outside(256, 0, 50));   // on the zone's face is not inside it
}

TEST_F(Weather, LargeParticlesNeedEveryCellTheyCoverOutdoors) {
  AddZone(-256, -256, 0, 256, 256, 256);  // outdoors where x > 0: cells 8 and up along x
  COutside_PrepareGrid();
  const struct {
    float x, z, size;
    bool outdoors;
  } cases[] = {
      {80, 112, 20, true},    // below 32 units: its own cell only
      {80, 112, 70, true},    // cells 8-12 across, z cells 1-5
      {48, 112, 20, true},
      {48, 112, 70, false},   // cell 7 is indoors
      {80, 48, 70, false},    // z cell -1 is below the word: not the marked kind
      {112, 112, 100, true},  // three cells each way: 8-14 and z 0-6
      {80, 112, 100, false},  // 7-13
      {-80, 112, 20, false},
  };
  for (const auto& c : cases) {
    const vec3_t p = {c.x, 0, c.z};
    EXPECT_EQ(COutside_TestParticle(p, c.size, c.size), c.outdoors) << c.x << " " << c.z << " " << c.size;
  }
  const vec3_t beyond = {1000, 0, 50};
  EXPECT_FALSE(COutside_TestParticle(beyond, 70, 70));
}

TEST_F(Weather, ALevelMarkedInsideIsOutdoorsElsewhere) {
  levelContents = InsideWhereNegative;
  AddZone(-256, -256, 0, 256, 256, 256);
  COutside_PrepareGrid();
  EXPECT_FALSE(mOutside.markedOutside);
  EXPECT_FALSE(Outside(-100, 0, 50));
  EXPECT_TRUE(Outside(100, 0, 50));    // a clear bit
  EXPECT_TRUE(Outside(5000, 0, 50));   // no zone
}

TEST_F(Weather, BothKindsOfMarksEndTheLevel) {
  levelContents = Mixed;
  AddZone(-256, -256, 0, 256, 256, 256);
  try {
    COutside_PrepareGrid();
    FAIL() << "no error";
  } catch (const RefError& e) {
    EXPECT_EQ(e.level, ERR_DROP);
    EXPECT_EQ(e.message, "Weather Effect: Both Indoor and Outdoor brushs encountered in map.\n");
  }
}

TEST_F(Weather, TheCacheFileIsReadBackOnlyForTheSameLevelAndZones) {
  AddZone(-256, -256, 0, 256, 256, 256);
  COutside_PrepareGrid();
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("( No cached weather file found, generating... )"),
            std::string::npos);
  const std::string written = fakeri::Files()["maps/weathertest.weather"];
  ASSERT_EQ(written, WE_CacheFileBytes(1234));
  EXPECT_EQ(written.size(), 12u + 25 + 4 * 16 * 16 * 1);

  // The same zones again: read, not sampled.
  re->InitWorldEffects();
  AddZone(-256, -256, 0, 256, 256, 256);
  contentsCalls = 0;
  COutside_PrepareGrid();
  EXPECT_EQ(contentsCalls, 0);
  EXPECT_TRUE(Outside(100, 0, 50));
  EXPECT_FALSE(Outside(-100, 0, 50));

  // Another checksum, other zones, a cut file or a changed kind byte: out of date, rebuilt.
  struct Case {
    const char* what;
    std::string bytes;
    bool otherZone;
  };
  std::string cut = written.substr(0, written.size() - 3);
  std::string longer = written + "x";
  std::string badKind = written;
  badKind[12 + 24] = 7;
  const Case cases[] = {{"checksum", written, false}, {"zones", written, true}, {"cut", cut, false},
                        {"longer", longer, false}, {"kind", badKind, false}};
  for (const Case& c : cases) {
    re->InitWorldEffects();
    fakeri::Files()["maps/weathertest.weather"] = c.bytes;
    if (c.otherZone) {
      AddZone(-512, -256, 0, 256, 256, 256);
    } else {
      AddZone(-256, -256, 0, 256, 256, 256);
    }
    Cvar_Set("sv_mapChecksum", std::string(c.what) == "checksum" ? "99" : "1234");
    const size_t before = fakeri::Printed(PRINT_WARNING).size();
    contentsCalls = 0;
    COutside_PrepareGrid();
    EXPECT_GT(contentsCalls, 0) << c.what;
    EXPECT_NE(fakeri::Printed(PRINT_WARNING)
                  .find("( Cached weather file \"maps/weathertest.weather\" out of date, regenerating... )", before),
              std::string::npos)
        << c.what;
  }
}

TEST_F(Weather, ALevelWithoutZonesGetsOneOverTheWorldAndAnUnwritableCacheOnlyCostsTheFile) {
  fakeri::SetWritesFail(true);
  COutside_PrepareGrid();  // no world model: nothing to cover
  EXPECT_EQ(mOutside.numZones, 0);
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("(Unable to write weather file \"maps/weathertest.weather\"!)"),
            std::string::npos);
  EXPECT_TRUE(mOutside.gridReady);

  // A disk that takes no bytes is said too; an old file stays as it was, and being out of
  // date it is worked out again on the next load.
  fakeri::SetWritesFail(false);
  fakeri::SetWritesShort(true);
  fakeri::Files()["maps/weathertest.weather"] = "old";
  COutside_Reset();
  COutside_PrepareGrid();
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("(Unable to write weather file \"maps/weathertest.weather\"!)"),
            std::string::npos);
  EXPECT_EQ(fakeri::Files()["maps/weathertest.weather"], "old");
  fakeri::SetWritesShort(false);
  const size_t before = fakeri::Printed(PRINT_WARNING).size();
  COutside_Reset();
  COutside_PrepareGrid();
  EXPECT_NE(fakeri::Printed(PRINT_WARNING).find("regenerating", before), std::string::npos);
  EXPECT_EQ(fakeri::Printed(PRINT_WARNING).find("(Unable to write weather file", before), std::string::npos);
  EXPECT_EQ(fakeri::Files()["maps/weathertest.weather"].size(), 12u) << "the new file: the header of no zones";
}

TEST_F(Weather, PainShakeAndTheTemporaryFogColour) {
  vec3_t out = {100, 0, 0}, in = {-100, 0, 0};
  mOutside.painAmount = 0.1f;  // acid rain
  EXPECT_EQ(re->IsOutsideCausingPain(out), 1.0f);
  EXPECT_EQ(re->IsOutsideCausingPain(in), 0.0f);
  EXPECT_FALSE(re->IsShaking(out));
  mOutside.shakeEnabled = true;
  EXPECT_TRUE(re->IsShaking(out));

  worldFog_t fogs[3] = {};
  VectorSet(fogs[1].color, 0.2f, 0.3f, 0.4f);
  fogs[1].packedColor = 0x11223344;
  world_t world{};
  world.numFogs = 2;
  world.fogs = fogs;
  world.globalFogIndex = 1;
  tr.world = &world;
  vec3_t red = {1, 0, 0}, black = {0, 0, 0};
  EXPECT_TRUE(re->SetTempGlobalFogColor(red));
  EXPECT_EQ(fogs[1].color[0], 1);
  EXPECT_NE(fogs[1].packedColor, 0x11223344u);
  EXPECT_TRUE(re->SetTempGlobalFogColor(red));
  EXPECT_TRUE(re->SetTempGlobalFogColor(black));
  EXPECT_FLOAT_EQ(fogs[1].color[0], 0.2f);  // the first saved colour comes back
  EXPECT_EQ(fogs[1].packedColor, 0x11223344u);
}

TEST_F(Weather, WindRegionsDriftTowardTheirTargets) {
  vec3_t dir;
  re->GetWindVector(dir, nullptr);
  EXPECT_EQ(dir[0], 1);  // after a reset the wind points along +x with no speed
  float speed = -1;
  R_GetWindSpeed(speed, nullptr);
  EXPECT_EQ(speed, 0);

  CWindRegion* constant = WE_AddWindRegion(false);
  VectorSet(constant->velocity, 0, 1000, 0);
  constant->updatesLeft = -1;
  CWindRegion* drifting = WE_AddWindRegion(false);
  VectorSet(drifting->targetVelocity, 0, 0.5f, 0);
  drifting->updatesLeft = 5;
  WE_UpdateWind();
  EXPECT_EQ(constant->velocity[1], 1000);
  EXPECT_FLOAT_EQ(drifting->velocity[1], 0.5f);  // less than a step away: reached at once
  EXPECT_EQ(drifting->updatesLeft, 4);
  EXPECT_FLOAT_EQ(mWind.globalSpeed, 1000.5f);
  EXPECT_TRUE(re->GetWindGusting(nullptr));
  drifting->velocity[1] = 0;
  drifting->targetVelocity[1] = 0;
  WE_UpdateWind();
  EXPECT_FALSE(re->GetWindGusting(nullptr));  // exactly 1000 is no gust

  // A local box adds its own wind inside it only.
  CWindRegion* local = WE_AddWindRegion(false);
  local->isGlobal = false;
  VectorSet(local->mins, -10, -10, -10);
  VectorSet(local->maxs, 10, 10, 10);
  VectorSet(local->velocity, 1000, 0, 0);
  local->updatesLeft = -1;
  mWind.local[mWind.numLocal++] = local;
  WE_UpdateWind();
  vec3_t inside = {0, 0, 0}, outside = {50, 0, 0};
  re->GetWindVector(dir, inside);
  // The global direction (a unit vector) and the box's velocity, summed and normalised.
  EXPECT_NEAR(dir[0], 1000 / std::sqrt(1000.0f * 1000 + 1), 1e-6);
  EXPECT_NEAR(dir[1], 1 / std::sqrt(1000.0f * 1000 + 1), 1e-6);
  re->GetWindVector(dir, outside);
  EXPECT_NEAR(dir[1], 1, 1e-5);
  R_GetWindSpeed(speed, inside);
  EXPECT_FLOAT_EQ(speed, 2000);

  for (int i = mWind.numZones; i < MAX_WIND_ZONES; i++) EXPECT_NE(WE_AddWindRegion(true), nullptr);
  EXPECT_EQ(WE_AddWindRegion(true), nullptr);
}

TEST_F(Weather, ANewTargetIsChosenWhenTheCountRunsOut) {
  CWindRegion* region = WE_AddWindRegion(true);
  EXPECT_EQ(region->velocityMaxs[0], 3000);
  EXPECT_EQ(region->calmChance, 0.5f);
  std::srand(7);
  CWindRegion_Step(region);
  EXPECT_GE(region->updatesLeft, 1000);  // a gust of 1000-3000 updates or a calm of 2000-4000
  EXPECT_LE(region->updatesLeft, 4000);
  EXPECT_EQ(region->velocity[0], 0);  // no move in the update that chose
  for (int k = 0; k < 2; k++) {
    EXPECT_LE(std::fabs(region->targetVelocity[k]), 3000);
  }
}

TEST_F(Weather, VectorsNeedTheirParenthesesAndEveryElement) {
  const struct {
    const char* text;
    bool ok;
    const char* warning;
  } cases[] = {
      {"( 1 2.5 -3 )", true, ""},
      {"1 2 3", false, "WARNING: missing parenthesis in weather effect\n"},
      {"( 1 2", false, "WARNING: missing vector element in weather effect\n"},
      {"( 1 2 3 4", false, "WARNING: missing parenthesis in weather effect\n"},
  };
  for (const auto& c : cases) {
    float v[3] = {};
    const char* text = c.text;
    bool ok = true;
    EXPECT_EQ(CapturePrints([&] { ok = WE_ParseVector(&text, 3, v); }), c.warning) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v[1], 2.5f);
    }
  }
}

}  // namespace
