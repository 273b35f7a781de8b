// What the surface sprites work out once per scene time (field-of-view scale, right vectors,
// the damped wind with gusts, the wind point) and once per entity (the view they face).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "renderer/backend/tb_sprites.h"
#include "renderer/tr_weather.h"
#include "renderer/tr_world.h"

SurfaceSpriteState ssState;

namespace {

constexpr float kTan67_5 = 2.414213562373095f;

void UpdateFieldOfView(SurfaceSpriteState& s, float fov) {
  if (!s.standardfovinitialized) {
    if (fov > 50 && fov < 135) {
      s.standardscalex = std::tan(DEG2RAD(fov * 0.5f));
      s.standardfovx = fov;
      s.standardfovinitialized = true;
    } else {
      s.standardscalex = 1;
      s.standardfovx = 90;
    }
    s.rangescalefactor = 1;
  } else if (fov == s.standardfovx) {
    s.rangescalefactor = 1;
  } else if (fov > 135) {
    s.rangescalefactor = s.standardscalex / kTan67_5;
  } else {
    s.rangescalefactor = s.standardscalex / std::tan(DEG2RAD(fov * 0.5f));
  }
}

// The vertical sprites take turns among four right vectors turned about the vertical, so that
// neighbouring blades do not all show the same edge to the viewer.
void UpdateRightVectors(SurfaceSpriteState& s) {
  const float* r = s.ssViewRight;
  VectorSet(s.ssfwdvector, r[1], -r[0], 0);
  const float* f = s.ssfwdvector;
  static const float turns[4][2] = {{0.985f, 0.174f}, {0.866f, -0.5f}, {0.866f, 0.5f}, {0.985f, -0.174f}};
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 3; k++) s.ssrightvectors[i][k] = turns[i][0] * r[k] + turns[i][1] * f[k];
  }
}

// The wind speed this frame, scaled down, with the current gust on top.
float WindSpeedWithGusts(SurfaceSpriteState& s, int sceneTime, int dt) {
  float speed = 0;
  R_GetWindSpeed(speed, nullptr);
  float ws = speed * 0.02f;
  s.curWindGust = ws >= 1 ? 300 / ws : 0;
  if (ws > 0 && s.curWindGust != 0) {
    const float r = static_cast<float>(std::rand()) * 4.656612873077393e-10f;
    if (s.gustLeft > 0) {
      ws *= 1 + s.gustLeft;
      s.gustLeft -= static_cast<float>(dt) * 0.0004f;
      if (s.gustLeft <= 0) s.nextGustTime = Com_TimeAfter(sceneTime, static_cast<int>(s.curWindGust * 1000 * (1 + 3 * r)));
    } else if (sceneTime >= s.nextGustTime) {
      s.gustLeft = 0.75f + 0.75f * r;
    }
  }
  return ws;
}

void Damp(float* current, const float* target, float k) {
  for (int i = 0; i < 3; i++) current[i] = target[i] - k * (target[i] - current[i]);
}

}  // namespace

void RB_UpdateSurfaceSpriteFrame(int sceneTime) {
  SurfaceSpriteState& s = ssState;
  if (sceneTime < s.lastSSUpdateTime) {  // time went back, as on a new map
    s.nextGustTime = 0;
    s.curWindSpeed = r_windSpeed ? r_windSpeed->value : 0;
    s.curWindGust = 5;
    s.gustLeft = 0;
    VectorClear(s.curWindGrassDir);
  }
  s.ssLastEntityDrawn = nullptr;
  // After time went back the state above is already reset; a negative step would turn the
  // damping below into an amplifier that flings the blades' tips and the drift far away.
  const int dt = Com_ClampToInt(std::max<int64_t>(Com_TimeDiff(sceneTime, s.lastSSUpdateTime), 0));

  UpdateFieldOfView(s, backEnd.refdef.fovX);
  UpdateRightVectors(s);
  s.curWeatherAmount = R_IsRaining() || R_IsPuffing() ? 1 : (r_surfaceWeather ? r_surfaceWeather->value : 0);

  const float ws = WindSpeedWithGusts(s, sceneTime, dt);

  // A blade's tip leans ws degrees from the vertical, downwind, at most 45.
  vec3_t dir, angles;
  R_GetWindVector(dir, nullptr);
  dir[2] = 0;
  vectoangles(dir, angles);
  const float yaw = angles[YAW];
  vec3_t windAngles = {std::min(ws - 90, -45.0f), yaw, 0};
  AngleVectors(windAngles, s.targetWindGrassDir, nullptr, nullptr);
  s.targetWindGrassDir[2] -= 1;
  VectorSet(windAngles, 0, yaw, 0);
  AngleVectors(windAngles, s.targetWindBlowVect, nullptr, nullptr);

  const float damp = r_windDampFactor ? r_windDampFactor->value : 0.1f;
  const float k = powf(1 - damp, static_cast<float>(dt) * 0.02f);
  if (std::fabs(ws - s.curWindSpeed) > k) s.curWindSpeed = ws - k * (ws - s.curWindSpeed);
  VectorScale(s.targetWindBlowVect, s.curWindSpeed, s.targetWindBlowVect);
  Damp(s.curWindBlowVect, s.targetWindBlowVect, k);
  Damp(s.curWindGrassDir, s.targetWindGrassDir, k);
  s.lastSSUpdateTime = sceneTime;

  const float pointForce = r_windPointForce ? r_windPointForce->value : 0;
  if (std::fabs(pointForce - s.curWindPointForce) > k) {
    s.curWindPointForce = pointForce - k * (pointForce - s.curWindPointForce);
  }
  s.curWindPointActive = s.curWindPointForce >= 0.01f;
  if (s.curWindPointActive) {
    VectorSet(s.curWindPoint, r_windPointX ? r_windPointX->value : 0, r_windPointY ? r_windPointY->value : 0, 0);
  }

  if (r_surfaceSprites && r_surfaceSprites->integer > 1) {
    Com_Printf("Surfacesprites Drawn: %d, on %d surfaces\n", s.totalsurfsprites, s.sssurfaces);
  }
  s.totalsurfsprites = 0;
  s.sssurfaces = 0;
}

void RB_UpdateSurfaceSpriteView() {
  SurfaceSpriteState& s = ssState;
  const orientationr_t& view = backEnd.viewParms.orient;
  const bool sameView = std::memcmp(view.origin, s.ssLastView.origin, sizeof(view.origin)) == 0 &&
                        std::memcmp(view.axis, s.ssLastView.axis, sizeof(view.axis)) == 0;
  if (backEnd.currentEntity == s.ssLastEntityDrawn && sameView) return;
  if (backEnd.currentEntity == &tr.worldEntity || !backEnd.currentEntity) {
    VectorCopy(view.axis[2], s.ssViewUp);
    VectorCopy(view.axis[1], s.ssViewRight);
    VectorCopy(view.origin, s.ssViewOrigin);
  } else {
    R_WorldNormalToEntity(view.axis[1], s.ssViewRight);
    R_WorldNormalToEntity(view.axis[2], s.ssViewUp);
    VectorCopy(backEnd.orient.viewOrigin, s.ssViewOrigin);
  }
  s.ssLastEntityDrawn = backEnd.currentEntity;
  VectorCopy(view.origin, s.ssLastView.origin);
  for (int k = 0; k < 3; k++) VectorCopy(view.axis[k], s.ssLastView.axis[k]);
}
