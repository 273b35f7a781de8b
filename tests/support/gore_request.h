// The gore mark the skeletal tests ask for: a small square cut 5 units deep either way, turned
// by its own angle, on faces of both windings, at full size at once and living one second.
#pragma once

#include "shared/q_math.h"
#include "shared/t2_public.h"

inline SSkinGoreData_s SmallGoreRequest(int time, const vec3_t rayDirection, const vec3_t hitPoint) {
  SSkinGoreData_s gore{};
  gore.time = time;
  VectorCopy(rayDirection, gore.rayDirection);
  VectorCopy(hitPoint, gore.hitPoint);
  VectorSet(gore.scale, 1, 1, 1);
  gore.markWidth = gore.markHeight = 4;
  gore.depthNear = -5;
  gore.depthFar = 5;
  gore.rotateByTheta = gore.acceptFront = gore.acceptBack = true;
  gore.growTime = -1;
  gore.startScale = 1;
  gore.lifeSpan = 1000;
  return gore;
}
