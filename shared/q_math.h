// Vectors, angles, planes and the other math helpers shared by every subsystem.
// The small vector operations are inline here; the rest lives in core/q_math.cpp.
#pragma once

#include <cmath>
#include <cstdint>

// Included from shared/q_shared.h, which declares vec_t and the vector types first.

#ifndef M_PI
#define M_PI 3.14159265358979323846
#endif

// Degrees to radians in double precision, rounded to float before the single-precision call.
#define DEG2RAD(a) (static_cast<float>((a) * (M_PI / 180.0)))
#define RAD2DEG(a) (static_cast<float>((a) * (180.0 / M_PI)))

// Indices of an angle triple, in degrees: positive pitch looks down, yaw turns about +z.
#define PITCH 0
#define YAW 1
#define ROLL 2

// The empty bounds are +-2^17.
#define MAX_WORLD_COORD 131072.0f

// Plane types: exact +x, +y, +z normals, then everything else.
#define PLANE_X 0
#define PLANE_Y 1
#define PLANE_Z 2
#define PLANE_NON_AXIAL 3

typedef struct cplane_s {
  vec3_t normal;  // unit length
  float dist;     // normal . p == dist for points p on the plane
  uint8_t type;   // PLANE_X .. PLANE_NON_AXIAL
  uint8_t signbits;  // bit i set when normal[i] < 0
  uint8_t pad[2];
} cplane_t;

extern const vec3_t vec3_origin;

inline vec_t DotProduct(const vec3_t a, const vec3_t b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline void VectorSubtract(const vec3_t a, const vec3_t b, vec3_t out) {
  out[0] = a[0] - b[0]; out[1] = a[1] - b[1]; out[2] = a[2] - b[2];
}
inline void VectorAdd(const vec3_t a, const vec3_t b, vec3_t out) {
  out[0] = a[0] + b[0]; out[1] = a[1] + b[1]; out[2] = a[2] + b[2];
}
inline void VectorCopy(const vec3_t in, vec3_t out) { out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; }
inline void VectorScale(const vec3_t in, vec_t s, vec3_t out) {
  out[0] = in[0] * s; out[1] = in[1] * s; out[2] = in[2] * s;
}
inline void VectorMA(const vec3_t v, vec_t s, const vec3_t b, vec3_t out) {
  out[0] = v[0] + b[0] * s; out[1] = v[1] + b[1] * s; out[2] = v[2] + b[2] * s;
}
inline void VectorClear(vec3_t v) { v[0] = v[1] = v[2] = 0.0f; }
inline void VectorSet(vec3_t v, vec_t x, vec_t y, vec_t z) { v[0] = x; v[1] = y; v[2] = z; }
inline void VectorNegate(const vec3_t in, vec3_t out) { out[0] = -in[0]; out[1] = -in[1]; out[2] = -in[2]; }
inline int VectorCompare(const vec3_t a, const vec3_t b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }
inline void CrossProduct(const vec3_t a, const vec3_t b, vec3_t out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}
inline vec_t VectorLengthSquared(const vec3_t v) { return DotProduct(v, v); }
inline vec_t VectorLength(const vec3_t v) { return std::sqrt(DotProduct(v, v)); }
inline vec_t Distance(const vec3_t a, const vec3_t b) {
  vec3_t d;
  VectorSubtract(a, b, d);
  return VectorLength(d);
}

// Normalise in place: vectors of length 0.0001 or less are left as they are. Returns the length.
vec_t VectorNormalize(vec3_t v);
// The same into out; out gets the input unchanged when it is too short.
vec_t VectorNormalize2(const vec3_t v, vec3_t out);
void AddPointToBounds(const vec3_t v, vec3_t mins, vec3_t maxs);

// The colours of the "^0" to "^9" codes: black, red, green, yellow, blue, cyan, magenta, white,
// orange, grey; rows 10-15 are zero.
extern const vec4_t g_color_table[16];

int ClampChar(int i);
// Each component times 255, truncated, low 8 bits; bytes in memory order r, g, b, a.
uint32_t ColorBytes4(float r, float g, float b, float a);
float Y_fabs(float f);
float Y_rsqrt(float number);

void AngleVectors(const vec3_t angles, vec3_t forward, vec3_t right, vec3_t up);
void vectoangles(const vec3_t value1, vec3_t angles);
void RotatePointAroundVector(vec3_t dst, const vec3_t dir, const vec3_t point, float degrees);
void MakeNormalVectors(const vec3_t forward, vec3_t right, vec3_t up);
void PerpendicularVector(vec3_t dst, const vec3_t src);

qboolean PlaneFromPoints(vec4_t plane, const vec3_t a, const vec3_t b, const vec3_t c);
void SetPlaneSignbits(cplane_t* out);
int PlaneTypeForNormal(const vec3_t normal);
// 1 front, 2 back, 3 both.
int BoxOnPlaneSide(const vec3_t emins, const vec3_t emaxs, const cplane_t* p);
void ClearBounds(vec3_t mins, vec3_t maxs);
float RadiusFromBounds(const vec3_t mins, const vec3_t maxs);

// A 64-bit result held at the ends of the int range.
inline int Com_ClampToInt(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

// Millisecond stamps that come from a savegame or a caller may lie anywhere in the int range.
// Their difference is taken in 64 bits, so it is exact and compares as the integers say; a
// stamp some time after another is held at the ends of the range. (The platform clock wraps:
// its readings are compared with Sys_MsecBetween.)
inline int64_t Com_TimeDiff(int later, int earlier) { return static_cast<int64_t>(later) - earlier; }
inline int Com_TimeAfter(int time, int msec) { return Com_ClampToInt(static_cast<int64_t>(time) + msec); }
