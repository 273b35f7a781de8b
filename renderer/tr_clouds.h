// Particle clouds (rain, snow, dust, sand, fog) that live in a box around the camera, and the
// weather command language that creates them with the wind regions and weather zones.
#pragma once

#include <memory>

#include "renderer/tr_weather.h"

#define MAX_PARTICLE_CLOUDS 5
// "spacedust" takes its count from the command line: more than this is refused.
#define MAX_CLOUD_PARTICLES 10000

#define PARTICLE_VISIBLE 1
#define PARTICLE_FADING_IN 2
#define PARTICLE_FADING_OUT 4

struct CloudParticle {
  float alpha;
  int state;  // PARTICLE_* bits
  vec3_t position;
  vec3_t velocity;
  float mass;
};

struct CParticleCloud {
  image_t* image;
  std::unique_ptr<CloudParticle[]> particles;
  float spawnSpeed;
  vec3_t spawnDirection, spawnRight, spawnUp;
  vec3_t liveMins, liveMaxs;  // where particles live this frame
  vec3_t eyeOrigin, eyeForward;
  vec3_t sideVector, upVector;  // the view's left and up, scaled by the particle size and spun
  vec3_t cornerOffsetA, cornerOffsetB;
  int renderedCount;
  GLenum primitive;
  bool populated;
  bool alignToVelocity;
  float spawnPlaneHalfSize;
  float spawnPlaneDistance;
  vec3_t spawnMins, spawnMaxs;  // the live box relative to the camera
  float gravity;                // 0: no spawn plane, particles wrap round the box instead
  vec4_t tint;
  int cornerCount;
  float particleWidth, particleHeight;
  int additiveBlend;
  int nearestFilter;
  float fadeRate;  // alpha per second
  float spinMin, spinMax;
  float spinRate, spinRateTarget, spinAngle;
  int spinDelayMin, spinDelayMax;
  int spinCountdown;  // -1: no spin
  float massMin, massMax;
  float airDrag;
  int particleCount;
  bool isWet;
};

struct WorldEffectsState {
  CParticleCloud clouds[MAX_PARTICLE_CLOUDS];
  int numClouds;
  bool frozen;  // survives every reset
  int particlesRendered;
  float millisecondsElapsed;
  float secondsElapsed;
};
extern WorldEffectsState mWorldEffects;

// Back to the reset values, the particles freed; the run-time vectors stay as they are.
void CParticleCloud_Reset(CParticleCloud& cloud);
// Reset, textured (a missing picture ends the level) and filled with count particles whose
// masses are drawn from the given range.
void CParticleCloud_Initialize(CParticleCloud& cloud, int count, const char* texture, int corners, float massMin,
                               float massMax);
// Moves and fades the particles for the current view and frame time.
void CParticleCloud_Update(CParticleCloud& cloud);
void CParticleCloud_Render(CParticleCloud& cloud);
// The frame time of the back end's scene, clamped to 1-1000 ms, into the elapsed times.
void WE_SetFrameTime(int frameTime);
// Every cloud reset and the cloud count 0, the wind regions gone.
void WE_ClearCloudsAndWind();

void R_WorldEffectCommand(const char* command);
float R_GetChanceOfSaberFizz();
