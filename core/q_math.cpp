// Vector, angle, plane and bounds functions shared by the collision model, the server, the
// client, the renderer and the menus. Plain functions over float arrays; no state.
#include <bit>
#include <cmath>

#include "shared/q_shared.h"

// Turns angles into direction vectors and back, builds perpendicular axes, sets up planes and
// measures boxes, with small helpers for colour bytes and fast inverse roots. Results go into
// arrays the caller owns. Bounds start inverted in ClearBounds and then grow point by point
// through AddPointToBounds. A plane needs the type found by PlaneTypeForNormal and the bits made
// by SetPlaneSignbits before BoxOnPlaneSide can sort a box against it. Angles are degrees in the
// order pitch, yaw, roll.
const vec3_t vec3_origin = {0.0f, 0.0f, 0.0f};

// Ten entries are given, so the last six are zero in all four parts, alpha included.
const vec4_t g_color_table[16] = {
    {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},       {1, 1, 0, 1},       {0, 0, 1, 1},
    {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1},       {1, 0.5f, 0, 1},    {0.5f, 0.5f, 0.5f, 1},
};

vec_t VectorNormalize(vec3_t v) {
  const float length = std::sqrt(DotProduct(v, v));
  // A zero or nearly zero vector stays as it was instead of being divided by its length; the
  // returned length lets the caller notice.
  if (length > 0.0001f) {
    const float ilength = 1.0f / length;
    v[0] *= ilength;
    v[1] *= ilength;
    v[2] *= ilength;
  }
  return length;
}

vec_t VectorNormalize2(const vec3_t v, vec3_t out) {
  VectorCopy(v, out);
  return VectorNormalize(out);
}

void AddPointToBounds(const vec3_t v, vec3_t mins, vec3_t maxs) {
  for (int i = 0; i < 3; i++) {
    // Two separate tests, not an else: the first point after ClearBounds has to set both sides.
    if (v[i] < mins[i]) mins[i] = v[i];
    if (v[i] > maxs[i]) maxs[i] = v[i];
  }
}

int ClampChar(int i) {
  if (i < -128) return -128;
  if (i > 127) return 127;
  return i;
}

// Truncated toward zero and masked; values with no int64 form (huge, NaN) give 0 rather than
// an undefined conversion.
static uint8_t ColorByte(float v) {
  const float scaled = v * 255.0f;
  // The range test is negated so that NaN, which fails both comparisons, takes this return.
  if (!(scaled > -9.0e18f && scaled < 9.0e18f)) return 0;
  // The mask wraps and does not clamp: 1.5 scales to 382.5, is cut to 382, and leaves 126.
  return static_cast<uint8_t>(static_cast<int64_t>(scaled) & 0xFF);
}

uint32_t ColorBytes4(float r, float g, float b, float a) {
  const uint8_t bytes[4] = {ColorByte(r), ColorByte(g), ColorByte(b), ColorByte(a)};
  uint32_t word;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

float Y_fabs(float f) { return std::fabs(f); }

float Y_rsqrt(float number) {
  const float x2 = number * 0.5f;
  const int32_t i = std::bit_cast<int32_t>(number);
  // Unsigned, so that a set sign bit wraps instead of overflowing.
  float y = std::bit_cast<float>(0x5F3759DFu - static_cast<uint32_t>(i >> 1));
  // One Newton step on the bit-level guess. For 4, a guess of exactly 0.5 is multiplied by 1.5 - 2
  // * 0.25 = 1 and stays.
  y = y * (1.5f - x2 * y * y);
  return y;
}

// A null output is skipped. Zero angles give forward (1, 0, 0), right (0, -1, 0) and up (0, 0, 1);
// a positive pitch tips forward down.
void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up) {
  float angle = DEG2RAD(angles[1]);
  const float sy = std::sin(angle);
  const float cy = std::cos(angle);
  angle = DEG2RAD(angles[0]);
  const float sp = std::sin(angle);
  const float cp = std::cos(angle);

  if (forward) {
    forward[0] = cp * cy;
    forward[1] = cp * sy;
    forward[2] = -sp;
  }
  if (right || up) {
    angle = DEG2RAD(angles[2]);
    const float sr = std::sin(angle);
    const float cr = std::cos(angle);
    if (right) {
      right[0] = -sr * sp * cy + cr * sy;
      right[1] = -sr * sp * sy - cr * cy;
      right[2] = -sr * cp;
    }
    if (up) {
      up[0] = cr * sp * cy + sr * sy;
      up[1] = cr * sp * sy - sr * cy;
      up[2] = cr * cp;
    }
  }
}

// Single-precision arc tangent in degrees, the division by pi done in double.
static float AtanDegrees(float y, float x) {
  return static_cast<float>(std::atan2(y, x) * 180.0f / M_PI);
}

void vectoangles(const vec3_t value1, vec3_t angles) {
  float yaw, pitch;
  if (value1[1] == 0 && value1[0] == 0) {
    yaw = 0;
    pitch = value1[2] > 0 ? 90 : 270;
  } else {
    if (value1[0] != 0) {
      yaw = AtanDegrees(value1[1], value1[0]);
      if (yaw < 0) yaw += 360;
    } else {
      yaw = value1[1] > 0 ? 90 : 270;
    }
    const float forward = std::sqrt(value1[0] * value1[0] + value1[1] * value1[1]);
    pitch = AtanDegrees(value1[2], forward);
    if (pitch < 0) pitch += 360;
  }
  // Negated to match AngleVectors, where up is a negative pitch. For (1, 0, -1) the arc tangent is
  // -45, becomes 315 and is stored as -315, the same direction as 45.
  angles[0] = -pitch;
  angles[1] = yaw;
  angles[2] = 0;
}

// dir must have unit length. The inputs are copied before dst is written, so dst may be point
// itself. Turning (1, 0, 0) by 90 degrees about (0, 0, 1) gives (0, -1, 0).
void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees) {
  const float rad = DEG2RAD(degrees);
  const float s = std::sin(rad);
  const float c = std::cos(rad);
  const float t = 1.0f - c;
  const float x = dir[0], y = dir[1], z = dir[2];
  const float px = point[0], py = point[1], pz = point[2];
  dst[0] = (t * x * x + c) * px + (t * x * y + s * z) * py + (t * x * z - s * y) * pz;
  dst[1] = (t * x * y - s * z) * px + (t * y * y + c) * py + (t * y * z + s * x) * pz;
  dst[2] = (t * x * z + s * y) * px + (t * y * z - s * x) * py + (t * z * z + c) * pz;
}

void MakeNormalVectors(const vec3_t forward, vec3_t right, vec3_t up) {
  // A rotated and negated copy of forward is never collinear with it.
  right[1] = -forward[0];
  right[2] = forward[1];
  right[0] = forward[2];
  const float d = DotProduct(right, forward);
  VectorMA(right, -d, forward, right);
  VectorNormalize(right);
  CrossProduct(right, forward, up);
}

void PerpendicularVector(vec3_t dst, const vec3_t src) {
  int pos = 0;
  float minelem = 1.0f;
  for (int i = 2; i >= 0; i--) {
    // Finds the axis least aligned with src, so the projection below keeps a usable length. The
    // test is strict, so ties keep the higher index: (0, 0, 1) picks y.
    if (std::fabs(src[i]) < minelem) {
      pos = i;
      minelem = std::fabs(src[i]);
    }
  }
  vec3_t tempvec = {0.0f, 0.0f, 0.0f};
  tempvec[pos] = 1.0f;

  // Project the axis onto the plane normal to src.
  const float inv_denom = 1.0f / DotProduct(src, src);
  const float d = DotProduct(src, tempvec) * inv_denom;
  vec3_t n;
  VectorScale(src, inv_denom, n);
  dst[0] = tempvec[0] - d * n[0];
  dst[1] = tempvec[1] - d * n[1];
  dst[2] = tempvec[2] - d * n[2];
  VectorNormalize(dst);
}

qboolean PlaneFromPoints(vec4_t plane, const vec3_t a, const vec3_t b, const vec3_t c) {
  vec3_t d1, d2;
  VectorSubtract(b, a, d1);
  VectorSubtract(c, a, d2);
  // The operand order fixes the facing: a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) gives the
  // normal (0, 0, -1).
  CrossProduct(d2, d1, plane);
  if (VectorNormalize(plane) == 0) return qfalse;
  plane[3] = DotProduct(a, plane);
  return qtrue;
}

void SetPlaneSignbits(cplane_t* out) {
  int bits = 0;
  for (int j = 0; j < 3; j++) {
    // A normal of (-1, 0, -1) gives 1 | 4 = 5.
    if (out->normal[j] < 0) bits |= 1 << j;
  }
  out->signbits = static_cast<uint8_t>(bits);
}

int PlaneTypeForNormal(const vec3_t normal) {
  // Exact and positive only: (-1, 0, 0) is non-axial, because BoxOnPlaneSide compares dist
  // directly with a coordinate for axial types.
  if (normal[0] == 1.0f) return PLANE_X;
  if (normal[1] == 1.0f) return PLANE_Y;
  if (normal[2] == 1.0f) return PLANE_Z;
  return PLANE_NON_AXIAL;
}

int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const cplane_t* p) {
  if (p->type < 3) {
    if (p->dist <= emins[p->type]) return 1;
    if (p->dist >= emaxs[p->type]) return 2;
    return 3;
  }
  // The sign bits pick the corners farthest along and against the normal.
  float dist[2] = {0.0f, 0.0f};
  if (p->signbits < 8) {
    for (int i = 0; i < 3; i++) {
      const int b = (p->signbits >> i) & 1;
      // With normal (0.6, 0, -0.8), bits 4 and a box from 0 to 10 on each axis, dist[0] becomes 6
      // and dist[1] becomes -8; a plane distance of 0 then gives 3, both sides.
      dist[b] += p->normal[i] * emaxs[i];
      dist[!b] += p->normal[i] * emins[i];
    }
  }
  int sides = 0;
  if (dist[0] >= p->dist) sides = 1;
  if (dist[1] < p->dist) sides |= 2;
  return sides;
}

void ClearBounds(vec3_t mins, vec3_t maxs) {
  mins[0] = mins[1] = mins[2] = MAX_WORLD_COORD;
  maxs[0] = maxs[1] = maxs[2] = -MAX_WORLD_COORD;
}

// The sphere is centred on the origin, not on the box. Mins (-3, -1, 0) and maxs (2, 4, 0) give
// the corner (3, 4, 0) and radius 5.
float RadiusFromBounds(const vec3_t mins, const vec3_t maxs) {
  vec3_t corner;
  for (int i = 0; i < 3; i++) {
    const float a = std::fabs(mins[i]);
    const float b = std::fabs(maxs[i]);
    corner[i] = a > b ? a : b;
  }
  return VectorLength(corner);
}
