// Particle clouds on the fake GL: the world-effects frame's gates and its grid-only first
// frame, the clamped frame time, fading in and out, recycling by wrap and by spawn square,
// local wind, freezing, and what a frame sends to GL.
#include <gtest/gtest.h>

#include "renderer/tr_clouds.h"
#include "support/level_builder.h"
#include "support/weather_builder.h"
#include "tests/renderer/test_tr_fixture.h"

namespace {

class Clouds : public RendererTest {
 protected:
  void SetUp() override {
    RendererTest::SetUp();
    for (const auto& [path, bytes] : WeatherPictures()) fakeri::Files()[path] = bytes;
    Start();
    VectorClear(mWind.globalVelocity);
    mWorldEffects.frozen = false;
    // No zones and nothing marked: every point is outdoors.
    mOutside.gridReady = true;
    LookFrom(0, 0, 0);
    WE_SetFrameTime(20);
  }
  void TearDown() override {
    mWorldEffects.frozen = false;
    RendererTest::TearDown();
  }
  void Run(const char* line) { re->WorldEffectCommand(line); }
  static void LookFrom(float x, float y, float z) {
    viewParms_t& view = backEnd.viewParms;
    VectorSet(view.orient.origin, x, y, z);
    VectorSet(view.orient.axis[0], 1, 0, 0);
    VectorSet(view.orient.axis[1], 0, 1, 0);
    VectorSet(view.orient.axis[2], 0, 0, 1);
  }
  // A still cloud of n particles with nothing pushing them: no gravity, no drag, mass 1.
  static CParticleCloud& StillCloud(int n) {
    CParticleCloud& cloud = mWorldEffects.clouds[0];
    CParticleCloud_Initialize(cloud, n, "gfx/world/rain.jpg", 4, 1, 1);
    cloud.gravity = 0;
    cloud.airDrag = 1;
    cloud.populated = true;
    return cloud;
  }
  static void Place(CloudParticle& p, float x, float y, float z, int state = 0, float alpha = 0) {
    VectorSet(p.position, x, y, z);
    p.state = state;
    p.alpha = alpha;
  }
};

TEST_F(Clouds, TheFrameTimeIsClamped) {
  const int cases[][2] = {{0, 1}, {-40, 1}, {1, 1}, {50, 50}, {1000, 1000}, {5000, 1000}};
  for (const auto& c : cases) {
    WE_SetFrameTime(c[0]);
    EXPECT_EQ(mWorldEffects.millisecondsElapsed, c[1]) << c[0];
    EXPECT_FLOAT_EQ(mWorldEffects.secondsElapsed, c[1] / 1000.0f) << c[0];
  }
}

TEST_F(Clouds, ParticlesFadeInOutdoorsInFrontAndOutElsewhere) {
  CParticleCloud& cloud = StillCloud(4);
  cloud.fadeRate = 10;  // 0.2 a frame of 20 ms
  Place(cloud.particles[0], 100, 0, 0);                          // in front
  Place(cloud.particles[1], -100, 0, 0);                         // behind
  Place(cloud.particles[2], -100, 0, 0, PARTICLE_VISIBLE, 0.5f);  // visible, now behind
  Place(cloud.particles[3], 100, 0, 0, PARTICLE_VISIBLE | PARTICLE_FADING_OUT, 0.5f);
  CParticleCloud_Update(cloud);
  EXPECT_EQ(cloud.particles[0].state, PARTICLE_VISIBLE | PARTICLE_FADING_IN);
  EXPECT_FLOAT_EQ(cloud.particles[0].alpha, 0.2f);
  EXPECT_EQ(cloud.particles[1].state, 0);
  EXPECT_EQ(cloud.particles[2].state, PARTICLE_VISIBLE | PARTICLE_FADING_OUT);
  EXPECT_FLOAT_EQ(cloud.particles[2].alpha, 0.3f);
  EXPECT_EQ(cloud.particles[3].state, PARTICLE_VISIBLE | PARTICLE_FADING_IN);  // turned round at once
  EXPECT_FLOAT_EQ(cloud.particles[3].alpha, 0.7f);
  EXPECT_EQ(cloud.renderedCount, 3);

  // Fading in stops at the tint's alpha; fading out ends invisible at 0.
  for (int i = 0; i < 5; i++) CParticleCloud_Update(cloud);
  EXPECT_EQ(cloud.particles[0].state, PARTICLE_VISIBLE);
  EXPECT_FLOAT_EQ(cloud.particles[0].alpha, 1.0f);
  EXPECT_EQ(cloud.particles[2].state, 0);
  EXPECT_EQ(cloud.particles[2].alpha, 0);
  EXPECT_EQ(cloud.renderedCount, 2);

  // Indoors (set bits mark outdoor cells and there are none) everything fades out.
  mOutside.markedOutside = true;
  CParticleCloud_Update(cloud);
  EXPECT_EQ(cloud.particles[0].state, PARTICLE_VISIBLE | PARTICLE_FADING_OUT);
  EXPECT_EQ(cloud.particles[1].state, 0);
}

TEST_F(Clouds, AParticleLeavingTheBoxFadesWhereItIsAndWrapsOnceGone) {
  CParticleCloud& cloud = StillCloud(1);
  cloud.fadeRate = 10;
  CloudParticle& p = cloud.particles[0];
  Place(p, 700, 0, 0, PARTICLE_VISIBLE, 0.5f);  // the box ends at 625
  for (int i = 0; i < 3; i++) {
    CParticleCloud_Update(cloud);
    EXPECT_EQ(p.position[0], 700) << i;
  }
  EXPECT_EQ(p.state, 0);
  CParticleCloud_Update(cloud);
  EXPECT_FLOAT_EQ(p.position[0], -615);  // 10 inside the opposite side

  // Per axis; more than 500 beyond any side places the particle anywhere in the box.
  struct Case {
    vec3_t at, want;
  };
  const Case cases[] = {
      {{0, -626, 0}, {0, 615, 0}},
      {{-625, 0, 700}, {615, 0, -615}},
      {{0, 0, 1125}, {0, 0, -615}},
  };
  for (const Case& c : cases) {
    Place(p, c.at[0], c.at[1], c.at[2]);
    CParticleCloud_Update(cloud);
    for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(p.position[k], c.want[k]) << c.at[0] << " " << c.at[1] << " " << c.at[2];
  }
  Place(p, 0, 1126, 0);
  CParticleCloud_Update(cloud);
  EXPECT_TRUE(WE_InsideStrictly(cloud.liveMins, cloud.liveMaxs, p.position));
}

TEST_F(Clouds, FallingParticlesComeBackOnTheSpawnSquareUpwind) {
  Run("rain");
  CParticleCloud& cloud = mWorldEffects.clouds[0];
  LookFrom(1000, 2000, 100);
  CParticleCloud_Update(cloud);
  // Falling straight down: the box reaches a half spawn distance higher, and the square lies
  // 500 above the eye.
  EXPECT_FLOAT_EQ(cloud.liveMaxs[2], 100 + 625 + 250);
  EXPECT_FLOAT_EQ(cloud.liveMins[2], 100 - 625);
  EXPECT_FLOAT_EQ(cloud.spawnDirection[2], -1);
  EXPECT_FLOAT_EQ(cloud.spawnSpeed, 2000);
  CloudParticle& p = cloud.particles[0];
  Place(p, 1000, 2000, -1000);
  CParticleCloud_Update(cloud);
  EXPECT_FLOAT_EQ(p.position[2], 600);
  EXPECT_LE(std::fabs(p.position[0] - 1000), 500);
  EXPECT_LE(std::fabs(p.position[1] - 2000), 500);
  EXPECT_EQ(p.velocity[2], 0);
}

TEST_F(Clouds, LocalWindPushesOnlyInsideItsBox) {
  CParticleCloud& cloud = StillCloud(2);
  Run("windzone (0 -50 -50) (100 50 50) (0 40 0)");
  Place(cloud.particles[0], 50, 0, 0);
  Place(cloud.particles[1], 200, 0, 0);
  CParticleCloud_Update(cloud);
  EXPECT_FLOAT_EQ(cloud.particles[0].velocity[1], 40);  // force / mass 1, no drag
  EXPECT_FLOAT_EQ(cloud.particles[0].position[1], 40 * 0.02f);
  EXPECT_EQ(cloud.particles[1].velocity[1], 0);
}

TEST_F(Clouds, FrozenParticlesStayButTheBoxFollowsAndTheyStillDraw) {
  Run("snow");
  CParticleCloud& cloud = mWorldEffects.clouds[0];
  CParticleCloud_Update(cloud);
  CParticleCloud_Update(cloud);
  ASSERT_GT(cloud.renderedCount, 0);
  const CloudParticle before = cloud.particles[7];
  Run("freeze");
  LookFrom(300, 0, 0);
  CParticleCloud_Update(cloud);
  EXPECT_EQ(cloud.particles[7].position[0], before.position[0]);
  EXPECT_EQ(cloud.particles[7].alpha, before.alpha);
  EXPECT_FLOAT_EQ(cloud.liveMins[0], 300 - 625);
  fakegl::ClearCalls();
  CParticleCloud_Render(cloud);
  EXPECT_EQ(fakegl::Count("Begin(" + std::to_string(GL_QUADS) + ")"), 1);
  EXPECT_EQ(fakegl::Count("Vertex3fv"), 4 * cloud.renderedCount);
  Run("freeze");
}

TEST_F(Clouds, TheFrameDrawsOnlyWithAWorldAndNotInTheGridsFrame) {
  fakeri::Files()["maps/clouds.bsp"] = MinimalLevel().Bytes();
  re->LoadWorld("maps/clouds.bsp");
  Cvar_Set("mapname", "clouds");
  Run("lightrain");
  mOutside.gridReady = false;
  backEnd.refdef.frameTime = 30;

  struct Gate {
    const char* what;
    int trViewFlags, backEndViewFlags;
    bool cinematic;
  };
  const Gate gates[] = {{"no world", VIEWFLAG_NO_WORLD, 0, false},
                        {"sky-box portal", 0, VIEWFLAG_SKYBOX_PORTAL, false},
                        {"film", 0, 0, true}};
  for (const Gate& g : gates) {
    tr.refdef.viewFlags = g.trViewFlags;
    backEnd.refdef.viewFlags = g.backEndViewFlags;
    fakeri::SetInGameCinematic(g.cinematic);
    fakegl::ClearCalls();
    RB_RenderWorldEffects();
    EXPECT_TRUE(fakegl::Calls().empty()) << g.what;
    EXPECT_FALSE(mOutside.gridReady) << g.what;
  }
  tr.refdef.viewFlags = backEnd.refdef.viewFlags = 0;
  fakeri::SetInGameCinematic(false);

  fakegl::ClearCalls();
  CapturePrints([] { RB_RenderWorldEffects(); });
  EXPECT_TRUE(mOutside.gridReady);
  EXPECT_EQ(fakegl::Count("Begin"), 0);
  EXPECT_EQ(mWorldEffects.millisecondsElapsed, 30);
  EXPECT_FALSE(mWorldEffects.clouds[0].populated);

  RB_RenderWorldEffects();
  EXPECT_EQ(fakegl::Count("Begin(" + std::to_string(GL_TRIANGLES) + ")"), 1);
  EXPECT_GT(mWorldEffects.particlesRendered, 0);
  EXPECT_EQ(mWorldEffects.particlesRendered, mWorldEffects.clouds[0].renderedCount);
  EXPECT_EQ(fakegl::Count("Vertex3fv"), 3 * mWorldEffects.particlesRendered);

  // Without clouds there is nothing to do at all.
  Run("clear");
  fakegl::ClearCalls();
  RB_RenderWorldEffects();
  EXPECT_TRUE(fakegl::Calls().empty());
}

}  // namespace
