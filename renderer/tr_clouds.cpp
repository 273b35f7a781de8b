// Particle clouds: each a fixed set of particles in a box that follows the camera, pushed by
// gravity and the wind, faded in where the weather zones say outdoors, recycled when they
// leave the box, and drawn in one immediate-mode batch; the world-effects pass of each view.
#include <cmath>

#include "renderer/tr_clouds.h"

// State shared by the pass: RB_RenderWorldEffects sets the frame time and refreshes the wind, then
// updates and draws each cloud in turn. The update reads the elapsed seconds and the frozen flag
// from here, and the number of visible particles is added up here.
WorldEffectsState mWorldEffects;

namespace {

float Uniform(float low, float high) { return low + WE_RandomFraction() * (high - low); }

void UniformInBox(const vec3_t mins, const vec3_t maxs, vec3_t out) {
  for (int k = 0; k < 3; k++) out[k] = Uniform(mins[k], maxs[k]);
}

// The step is already scaled by the frame's seconds, and alpha stops at the tint's alpha. At a
// fade rate of 10 and 0.016 seconds a step is 0.16, so full alpha 1 is reached on the seventh
// update.
void FadeIn(CloudParticle& p, float step, float fullAlpha) {
  p.alpha += step;
  if (p.alpha >= fullAlpha) {
    p.alpha = fullAlpha;
    p.state &= ~PARTICLE_FADING_IN;
  }
}

void FadeOut(CloudParticle& p, float step) {
  p.state = (p.state | PARTICLE_FADING_OUT) & ~PARTICLE_FADING_IN;
  p.alpha -= step;
  if (p.alpha <= 0) {
    p.alpha = 0;
    // Clears the visible bit as well. Only then may the particle be recycled, so it does not jump
    // while it can still be seen.
    p.state = 0;
  }
}

// An invisible particle that left the box comes back: round to the far side when nothing
// falls, else onto the spawn square upwind of the camera.
void Recycle(CParticleCloud& cloud, CloudParticle& p) {
  // The old speed belongs to the place it left; a recycled particle starts from rest.
  VectorClear(p.velocity);
  if (cloud.gravity == 0) {
    constexpr float kWrapReach = 500, kWrapInset = 10;
    for (int k = 0; k < 3; k++) {
      if (p.position[k] <= cloud.liveMins[k]) {
        // A particle just past a side is wrapped on that axis alone; one more than 500 beyond is
        // placed afresh in the whole box, as after a sudden camera move. With a box from -625 to
        // 625, x = -630 becomes 615, while x = -1200 gives a random point. The inset keeps a
        // wrapped particle strictly inside.
        if (p.position[k] < cloud.liveMins[k] - kWrapReach) {
          UniformInBox(cloud.liveMins, cloud.liveMaxs, p.position);
          return;
        }
        p.position[k] = cloud.liveMaxs[k] - kWrapInset;
      } else if (p.position[k] >= cloud.liveMaxs[k]) {
        if (p.position[k] > cloud.liveMaxs[k] + kWrapReach) {
          UniformInBox(cloud.liveMins, cloud.liveMaxs, p.position);
          return;
        }
        p.position[k] = cloud.liveMins[k] + kWrapInset;
      }
    }
    return;
  }
  const float r1 = Uniform(-cloud.spawnPlaneHalfSize, cloud.spawnPlaneHalfSize);
  const float r2 = Uniform(-cloud.spawnPlaneHalfSize, cloud.spawnPlaneHalfSize);
  // The square's centre lies against the push direction from the camera, and the two random
  // offsets spread particles over it. With gravity alone the push points straight down, so by
  // default they start 500 units above the eye.
  VectorMA(cloud.eyeOrigin, -cloud.spawnPlaneDistance, cloud.spawnDirection, p.position);
  VectorMA(p.position, r1, cloud.spawnRight, p.position);
  VectorMA(p.position, r2, cloud.spawnUp, p.position);
}

// Sets the side and up vectors that SetCorners turns into corner offsets. A countdown of -1 means
// no spin, and the particles then simply face the view; 0 means a new rate is due on this update.
void UpdateSpin(CParticleCloud& cloud, const vec3_t left, const vec3_t up) {
  const float w = cloud.particleWidth, h = cloud.particleHeight;
  if (cloud.spinCountdown == -1) {
    VectorScale(left, w, cloud.sideVector);
    VectorScale(up, h, cloud.upVector);
    return;
  }
  if (cloud.spinCountdown == 0) {
    cloud.spinRateTarget = Uniform(cloud.spinMin, cloud.spinMax);
    const int delay = WE_RandomInt(cloud.spinDelayMin, cloud.spinDelayMax);
    // This update counts as the first of the delay, so a delay of 5 stores 4 and the next rate is
    // picked five updates later. The floor at 0 matters, since -1 would switch the spin off for
    // good.
    cloud.spinCountdown = delay > 0 ? delay - 1 : 0;
  } else {
    cloud.spinCountdown--;
  }
  // The rate jumps straight to the target instead of easing towards it; differences up to 0.01 are
  // ignored.
  if (std::fabs(cloud.spinRateTarget - cloud.spinRate) > 0.01f) cloud.spinRate = cloud.spinRateTarget;
  cloud.spinAngle += mWorldEffects.secondsElapsed * cloud.spinRate;
  const float s = std::sin(cloud.spinAngle), c = std::cos(cloud.spinAngle);
  for (int k = 0; k < 3; k++) {
    // Both vectors turn by the same angle within the view plane, so the particle keeps its shape.
    // Angle 0 gives the same result as the case without spin.
    cloud.sideVector[k] = w * c * left[k] - w * s * up[k];
    cloud.upVector[k] = h * c * up[k] + h * s * left[k];
  }
}

void SetCorners(CParticleCloud& cloud) {
  if (cloud.cornerCount == 4) {
    // The four corners are plus and minus these two diagonals, so a quad is centred on its
    // position and measures twice the width and height. A triangle needs only the one sum: its
    // corners are the position, position + side and position + side + up.
    VectorAdd(cloud.sideVector, cloud.upVector, cloud.cornerOffsetB);
    VectorSubtract(cloud.sideVector, cloud.upVector, cloud.cornerOffsetA);
  } else {
    VectorAdd(cloud.sideVector, cloud.upVector, cloud.cornerOffsetA);
  }
}

// One corner of a particle: at position + sign x offset.
void Corner(float s, float t, const vec3_t position, const vec3_t offset, float sign) {
  vec3_t at;
  VectorMA(position, sign, offset, at);
  qgl.TexCoord2f(s, t);
  qgl.Vertex3fv(at);
}

}  // namespace

// Puts back the defaults and frees the particles. It leaves primitive and renderedCount alone;
// CParticleCloud_Initialize sets those.
void CParticleCloud_Reset(CParticleCloud& cloud) {
  cloud.image = nullptr;
  cloud.particles.reset();
  cloud.populated = false;
  cloud.alignToVelocity = false;
  cloud.spawnPlaneHalfSize = 500;
  cloud.spawnPlaneDistance = 500;
  VectorSet(cloud.spawnMins, -625, -625, -625);
  VectorSet(cloud.spawnMaxs, 625, 625, 625);
  cloud.gravity = 300;
  for (float& c : cloud.tint) c = 1;
  cloud.cornerCount = 4;
  cloud.particleWidth = cloud.particleHeight = 1;
  cloud.additiveBlend = 0;
  cloud.nearestFilter = 0;
  cloud.fadeRate = 10;
  cloud.spinMin = -0.7f;
  cloud.spinMax = 0.7f;
  cloud.spinRate = cloud.spinRateTarget = cloud.spinAngle = 0;
  cloud.spinDelayMin = 2000;
  cloud.spinDelayMax = 0;  // never set: the delays come out as 1 to 2000 updates
  cloud.spinCountdown = -1;
  cloud.massMin = 5;
  cloud.massMax = 10;
  cloud.airDrag = 0.7f;
  cloud.particleCount = 0;
  cloud.isWet = false;
}

// Resets the cloud first, so any setting that differs from the defaults must be made after this
// call. Corners should be 3 or 4, the two shapes that SetCorners and the drawing code tell apart.
void CParticleCloud_Initialize(CParticleCloud& cloud, int count, const char* texture, int corners, float massMin,
                               float massMax) {
  CParticleCloud_Reset(cloud);
  cloud.image = R_FindImageFile(texture, qfalse, qfalse, qfalse, GL_CLAMP);
  if (!cloud.image) ri.Error(ERR_DROP, "CParticleCloud: Could not texture %s", texture);
  GL_Bind(cloud.image);
  cloud.massMin = massMin;
  cloud.massMax = massMax;
  cloud.particleCount = count;
  cloud.renderedCount = 0;  // none is visible yet, frozen or not
  cloud.particles = std::make_unique<CloudParticle[]>(count);
  for (int i = 0; i < count; i++) {
    // Particles begin invisible and without a real position; the first unfrozen update scatters
    // them over the box.
    cloud.particles[i] = CloudParticle{};
    cloud.particles[i].mass = Uniform(massMin, massMax);
  }
  cloud.cornerCount = corners;
  cloud.primitive = corners == 3 ? GL_TRIANGLES : GL_QUADS;
}

// Refreshes the vectors and the box from the current view, then moves and fades each particle.
// When frozen it stops before the particles, so they hold still but go on facing a moving camera.
void CParticleCloud_Update(CParticleCloud& cloud) {
  const viewParms_t& view = backEnd.viewParms;
  VectorCopy(view.orient.origin, cloud.eyeOrigin);
  VectorCopy(view.orient.axis[0], cloud.eyeForward);
  UpdateSpin(cloud, view.orient.axis[1], view.orient.axis[2]);

  VectorAdd(cloud.eyeOrigin, cloud.spawnMins, cloud.liveMins);
  VectorAdd(cloud.eyeOrigin, cloud.spawnMaxs, cloud.liveMaxs);
  const vec3_t& wind = mWind.globalVelocity;
  // Gravity pulls down along z and joins the global wind in one push, which also decides where
  // falling particles respawn.
  const vec3_t push = {wind[0], wind[1], wind[2] - cloud.gravity};
  if (cloud.gravity != 0) {
    // The box reaches further upwind, where the spawn square lies.
    for (int k = 0; k < 3; k++) {
      if (push[k] > 0.01f) {
        cloud.liveMins[k] -= cloud.spawnPlaneDistance / 2;
      } else if (push[k] < -0.01f) {
        cloud.liveMaxs[k] += cloud.spawnPlaneDistance / 2;
      }
    }
    VectorCopy(push, cloud.spawnDirection);
    cloud.spawnSpeed = std::sqrt(DotProduct(push, push));
    // Wind and gravity can cancel out, and the test avoids dividing by a length near zero.
    if (cloud.spawnSpeed > 0.0001f) VectorScale(cloud.spawnDirection, 1.0f / cloud.spawnSpeed, cloud.spawnDirection);
    MakeNormalVectors(cloud.spawnDirection, cloud.spawnRight, cloud.spawnUp);
  }
  SetCorners(cloud);
  if (mWorldEffects.frozen) return;

  // Reset only after the frozen test, so a frozen cloud keeps reporting its last count.
  cloud.renderedCount = 0;
  const float seconds = mWorldEffects.secondsElapsed;
  const float fade = cloud.fadeRate * seconds;
  for (int i = 0; i < cloud.particleCount; i++) {
    CloudParticle& p = cloud.particles[i];
    if (!cloud.populated) UniformInBox(cloud.liveMins, cloud.liveMaxs, p.position);

    vec3_t force;
    VectorCopy(push, force);
    for (int r = 0; r < mWind.numLocal; r++) {
      const CWindRegion* region = mWind.local[r];
      if (WE_InsideStrictly(region->mins, region->maxs, p.position)) VectorAdd(force, region->velocity, force);
    }
    for (int k = 0; k < 3; k++) {
      // Force and drag act once per update, while the movement below scales with time. With mass
      // 10, a push of -300 and drag 0.7, the speed goes from 0 to -21, then -35.7, and settles
      // near -70.
      p.velocity[k] = (p.velocity[k] + force[k] / p.mass) * cloud.airDrag;
      p.position[k] += p.velocity[k] * seconds;
    }
    const bool outdoors = COutside_TestParticle(p.position, cloud.particleWidth, cloud.particleHeight);
    const bool visible = (p.state & PARTICLE_VISIBLE) != 0;

    if (WE_InsideStrictly(cloud.liveMins, cloud.liveMaxs, p.position)) {
      if (outdoors) {
        vec3_t fromEye;
        VectorSubtract(p.position, cloud.eyeOrigin, fromEye);
        const bool inFront = DotProduct(fromEye, cloud.eyeForward) > 0;
        if (!visible) {
          // Particles appear only in front of the camera; those behind it stay invisible but keep
          // moving.
          if (inFront) {
            p.alpha = 0;
            p.state = PARTICLE_VISIBLE | PARTICLE_FADING_IN;
            FadeIn(p, fade, cloud.tint[3]);
          }
        } else if (!inFront) {
          FadeOut(p, fade);
        } else if (p.state & PARTICLE_FADING_OUT) {
          // Turning back while it fades out, the particle brightens from its present alpha rather
          // than from 0, so it does not flicker.
          p.state = (p.state & ~PARTICLE_FADING_OUT) | PARTICLE_FADING_IN;
          FadeIn(p, fade, cloud.tint[3]);
        } else if (p.state & PARTICLE_FADING_IN) {
          FadeIn(p, fade, cloud.tint[3]);
        }
      } else if (visible) {
        FadeOut(p, fade);
      }
    } else if (visible) {
      FadeOut(p, fade);  // where it is: it comes back only once it has gone
    } else {
      Recycle(cloud, p);
    }
    if (p.state & PARTICLE_VISIBLE) cloud.renderedCount++;
  }
  // Set after the loop so that every particle got its starting place in this update.
  cloud.populated = true;
}

void CParticleCloud_Render(CParticleCloud& cloud) {
  GL_State(cloud.additiveBlend ? GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE
                               : GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA);
  GL_SelectTexture(0);
  GL_TexEnv(GL_MODULATE);
  GL_Bind(cloud.image);
  qgl.Enable(GL_TEXTURE_2D);
  // Through the cache, so that the next surface sets its own culling again.
  constexpr int kCullTwoSided = 2;
  GL_Cull(kCullTwoSided);
  const GLfloat filter = cloud.nearestFilter ? GL_NEAREST : GL_LINEAR;
  qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  qgl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);

  qgl.PushMatrix();
  qgl.Begin(cloud.primitive);
  for (int i = 0; i < cloud.particleCount; i++) {
    const CloudParticle& p = cloud.particles[i];
    if (!(p.state & PARTICLE_VISIBLE)) continue;
    if (cloud.alignToVelocity) {
      vec3_t along;
      VectorCopy(p.velocity, along);
      const float length = std::sqrt(DotProduct(along, along));
      if (length > 0.0001f) VectorScale(along, 1.0f / length, along);
      // Replaces the cloud's up vector for each particle so that it stretches along its path, and
      // the corners must then be worked out again. The next update sets the vector from the view
      // once more.
      VectorScale(along, -cloud.particleHeight, cloud.upVector);
      SetCorners(cloud);
    }
    if (cloud.additiveBlend) {
      // Additive blending ignores alpha, so the fade has to be multiplied into the colour itself;
      // the other mode leaves the colour alone and fades through alpha.
      qgl.Color4f(cloud.tint[0] * p.alpha, cloud.tint[1] * p.alpha, cloud.tint[2] * p.alpha, cloud.tint[3] * p.alpha);
    } else {
      qgl.Color4f(cloud.tint[0], cloud.tint[1], cloud.tint[2], p.alpha);
    }
    if (cloud.cornerCount == 3) {
      // Sign 0 drops the offset, so this corner is the particle's position itself.
      Corner(1, 0, p.position, cloud.sideVector, 0);
      Corner(0, 1, p.position, cloud.sideVector, 1);
      Corner(0, 0, p.position, cloud.cornerOffsetA, 1);
    } else {
      // The order -B, -A, +B, +A walks round the edge of the quad; another order could make its
      // sides cross.
      Corner(0, 0, p.position, cloud.cornerOffsetB, -1);
      Corner(1, 0, p.position, cloud.cornerOffsetA, -1);
      Corner(1, 1, p.position, cloud.cornerOffsetB, 1);
      Corner(0, 1, p.position, cloud.cornerOffsetA, 1);
    }
  }
  qgl.End();
  qgl.PopMatrix();
}

void WE_SetFrameTime(int frameTime) {
  float t = static_cast<float>(frameTime);
  // A long pause must not throw the particles far.
  if (t < 1) t = 1;
  if (t > 1000) t = 1000;
  // Milliseconds are held between 1 and 1000: a frame time of 0 counts as 0.001 seconds and 5000
  // as one full second.
  mWorldEffects.millisecondsElapsed = t;
  mWorldEffects.secondsElapsed = t / 1000;
}

void RB_RenderWorldEffects() {
  if (!tr.world || !tr.worldLoaded || (tr.refdef.viewFlags & VIEWFLAG_NO_WORLD) ||
      (backEnd.refdef.viewFlags & VIEWFLAG_SKYBOX_PORTAL) || mWorldEffects.numClouds == 0 ||
      ri.CL_IsRunningInGameCinematic()) {
    return;
  }
  SetViewportAndScissor();
  // Particle positions are world coordinates, so the world's own matrix is loaded in place of
  // whatever the last entity left.
  qgl.LoadMatrixf(backEnd.viewParms.world.modelMatrix);
  WE_SetFrameTime(backEnd.refdef.frameTime);
  // The level's zone bits are made (or read) in a frame of their own, which draws nothing.
  if (!mOutside.gridReady) {
    COutside_PrepareGrid();
    return;
  }
  // The wind is refreshed once, before the loop, so that all clouds in this pass feel the same
  // wind.
  if (!mWorldEffects.frozen) WE_UpdateWind();
  mWorldEffects.particlesRendered = 0;
  for (int i = 0; i < mWorldEffects.numClouds; i++) {
    CParticleCloud& cloud = mWorldEffects.clouds[i];
    // Updating comes first because drawing uses the corner offsets, alphas and visible bits it
    // sets.
    CParticleCloud_Update(cloud);
    CParticleCloud_Render(cloud);
    mWorldEffects.particlesRendered += cloud.renderedCount;
  }
}
