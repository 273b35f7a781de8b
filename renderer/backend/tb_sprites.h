// The surface sprites' state across calls: the view they face, the frame's right vectors and
// field-of-view scale, the damped wind with its gusts and wind point, and the statistics; the
// per-frame update and the placement steps, apart for tests.
#pragma once

#include "renderer/tr_local.h"
#include "renderer/tr_shader.h"

struct SurfaceSpriteState {
  // the view, in the coordinates of the entity being drawn
  vec3_t ssViewOrigin{}, ssViewRight{}, ssViewUp{};
  const trRefEntity_t* ssLastEntityDrawn = nullptr;
  // The view the state above was worked out for: a portal or mirror view shares the scene
  // time and the world entity with the main view, but not its eye.
  orientationr_t ssLastView{};
  // the frame
  vec3_t ssfwdvector{};
  vec3_t ssrightvectors[4]{};
  int rightvectorcount = 0;
  float rangescalefactor = 1;
  bool standardfovinitialized = false;
  float standardfovx = 90;
  float standardscalex = 1;
  float curWeatherAmount = 1;
  // the wind
  float curWindSpeed = 0;
  float curWindGust = 5;  // seconds between gusts
  float gustLeft = 0;
  int nextGustTime = 0;
  vec3_t targetWindGrassDir{}, curWindGrassDir{};
  vec3_t targetWindBlowVect{}, curWindBlowVect{};
  vec3_t curWindPoint{};
  float curWindPointForce = 0;
  bool curWindPointActive = false;
  int lastSSUpdateTime = 0;
  // statistics since the last new scene time
  int totalsurfsprites = 0;
  int sssurfaces = 0;
};
extern SurfaceSpriteState ssState;

// Pseudo-random fractions, walked by an 8-bit index.
extern const float randomchart[256];

// The once-per-scene-time update for scene time T: field of view, right vectors, weather
// amount, wind speed with gusts, blade bending, blow vector, wind point and statistics.
void RB_UpdateSurfaceSpriteFrame(int sceneTime);
// The view the sprites face, for the entity being drawn.
void RB_UpdateSurfaceSpriteView();
