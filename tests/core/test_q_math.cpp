// Vector, angle, plane and bounds functions of shared/q_math.h.
#include <gtest/gtest.h>

#include <cmath>

#include "core/core.h"

namespace {

// Checks the vector, angle, plane, bounds and small scalar helpers against hand-worked values and
// against properties such as unit length and right angles. Tables hold one input per row with its
// expected result, and a loop runs each row through the function. Vectors are compared through one
// helper, component by component within a tolerance, with a label naming the vector that failed.
// Exact comparison is kept for integers, sign bits and values that must come through unchanged.
void ExpectVec(const vec3_t v, float x, float y, float z, const char* what, float eps = 1e-5f) {
  EXPECT_NEAR(v[0], x, eps) << what;
  EXPECT_NEAR(v[1], y, eps) << what;
  EXPECT_NEAR(v[2], z, eps) << what;
}

TEST(QMath, VectoanglesTable) {
  const struct {
    vec3_t dir;
    float pitch, yaw;
  } cases[] = {
      {{0, 0, 1}, -90, 0},   {{0, 0, -1}, -270, 0}, {{0, 0, 0}, -270, 0}, {{0, 1, 0}, 0, 90},
      {{-1, 0, 0}, 0, 180},  {{0, -1, 0}, 0, 270},  {{1, 0, 0}, 0, 0},    {{1, 1, 0}, 0, 45},
      {{1, -1, 0}, 0, 315},  {{1, 0, 1}, -45, 0},
      {{1, 0, -1}, -315, 0},  // tilted down: pitch in (-360, -270]
  };
  // Pitch comes back as zero or a negative angle, so a 45 degree tilt downward reads -315, which
  // is 45 less a full turn. The zero vector has no direction and gives the same -270 as straight
  // down.
  for (const auto& c : cases) {
    vec3_t a;
    vectoangles(c.dir, a);
    EXPECT_NEAR(a[0], c.pitch, 1e-4) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
    EXPECT_NEAR(a[1], c.yaw, 1e-4) << c.dir[0] << " " << c.dir[1] << " " << c.dir[2];
    EXPECT_EQ(a[2], 0.0f);
  }
}

TEST(QMath, AngleVectorsAxes) {
  vec3_t f, r, u;
  const vec3_t zero = {0, 0, 0};
  AngleVectors(zero, f, r, u);
  ExpectVec(f, 1, 0, 0, "forward");
  ExpectVec(r, 0, -1, 0, "right");
  ExpectVec(u, 0, 0, 1, "up");

  const vec3_t yaw90 = {0, 90, 0};
  // A null output means that axis is not wanted. Between them, the three calls with nulls leave
  // out each of forward, right and up once.
  AngleVectors(yaw90, f, r, nullptr);
  ExpectVec(f, 0, 1, 0, "yaw forward");
  ExpectVec(r, 1, 0, 0, "yaw right");

  const vec3_t pitchDown = {90, 0, 0};  // a positive pitch looks down
  AngleVectors(pitchDown, f, nullptr, nullptr);
  ExpectVec(f, 0, 0, -1, "pitch forward");

  const vec3_t roll90 = {0, 0, 90};
  // Rolling by 90 moves up to where right was, (0, -1, 0), and turns right to point straight down.
  AngleVectors(roll90, nullptr, r, u);
  ExpectVec(r, 0, 0, -1, "roll right");
  ExpectVec(u, 0, -1, 0, "roll up");

  // Any orientation gives an orthonormal frame whose forward turns back into the same angles.
  const vec3_t odd = {30, 45, 20};
  AngleVectors(odd, f, r, u);
  EXPECT_NEAR(DotProduct(f, r), 0, 1e-5);
  EXPECT_NEAR(DotProduct(f, u), 0, 1e-5);
  EXPECT_NEAR(DotProduct(r, u), 0, 1e-5);
  EXPECT_NEAR(VectorLength(r), 1, 1e-5);
  vec3_t back;
  vectoangles(f, back);
  // A forward vector pitched 30 down comes back as -330, so a full turn is added before comparing.
  // Roll is not compared, because the forward vector alone does not carry it.
  EXPECT_NEAR(back[0] + 360, 30, 1e-3);
  EXPECT_NEAR(back[1], 45, 1e-3);
}

TEST(QMath, RotationAndPerpendiculars) {
  const vec3_t z = {0, 0, 1};
  const vec3_t x = {1, 0, 0};
  vec3_t out;
  RotatePointAroundVector(out, z, x, 90);  // turns by minus the angle
  ExpectVec(out, 0, -1, 0, "rotate");

  // x and y tie at zero here, and the result is the later axis, y.
  PerpendicularVector(out, z);
  ExpectVec(out, 0, 1, 0, "perpendicular of z");

  const float k = 1.0f / std::sqrt(3.0f);
  const vec3_t diag = {k, k, k};
  PerpendicularVector(out, diag);  // ties go to z
  EXPECT_NEAR(DotProduct(out, diag), 0, 1e-5);
  EXPECT_NEAR(VectorLength(out), 1, 1e-5);
  // A unit vector at right angles to the diagonal with equal x and y must be (-0.408, -0.408,
  // 0.816) or its negative. A z above 0.5 singles out the one that leans toward z.
  EXPECT_GT(out[2], 0.5f);
  EXPECT_NEAR(out[0], out[1], 1e-6);

  vec3_t right, up;
  const vec3_t fwd = {0.6f, 0, 0.8f};
  MakeNormalVectors(fwd, right, up);
  EXPECT_NEAR(DotProduct(right, fwd), 0, 1e-5);
  EXPECT_NEAR(DotProduct(up, fwd), 0, 1e-5);
  EXPECT_NEAR(DotProduct(right, up), 0, 1e-5);
  EXPECT_NEAR(VectorLength(right), 1, 1e-5);
  EXPECT_NEAR(VectorLength(up), 1, 1e-5);
}

TEST(QMath, PlaneFromPoints) {
  vec4_t plane = {0, 0, 0, 99};
  const vec3_t a = {0, 0, 5}, b = {1, 0, 5}, c = {0, 1, 5};
  // The normal is (c - a) x (b - a), so points running counter-clockwise as seen from above give a
  // normal pointing down. The distance is that normal dotted with a point: 5 * -1 = -5.
  ASSERT_TRUE(PlaneFromPoints(plane, a, b, c));
  ExpectVec(plane, 0, 0, -1, "normal");
  EXPECT_NEAR(plane[3], -5, 1e-6);

  plane[3] = 99;
  // Three points on one line span no plane: the cross product is zero and the call returns false.
  const vec3_t p = {1, 1, 1}, q = {2, 2, 2}, s = {3, 3, 3};
  EXPECT_FALSE(PlaneFromPoints(plane, p, q, s));
  EXPECT_EQ(plane[3], 99);  // dist untouched

  // A tiny but nonzero cross product is kept as it is.
  const vec3_t o = {0, 0, 0}, tx = {0.001f, 0, 0}, ty = {0, 0.001f, 0};
  ASSERT_TRUE(PlaneFromPoints(plane, o, tx, ty));
  // Edges of 0.001 give a cross product of length 0.001 * 0.001 = 0.000001. A true result
  // therefore does not promise a unit normal for very small triangles.
  EXPECT_NEAR(plane[2], -1e-6, 1e-9);
}

TEST(QMath, PlaneTypeAndSignbits) {
  const struct {
    vec3_t n;
    int type;
    int signbits;
  } cases[] = {
      {{1, 0, 0}, 0, 0},      {{0, 1, 0}, 1, 0},   {{0, 0, 1}, 2, 0},      {{-1, 0, 0}, 3, 1},
      {{0, -1, 0}, 3, 2},     {{0, 0, -1}, 3, 4},  {{-0.6f, -0.8f, 0}, 3, 3}, {{0.6f, 0, -0.8f}, 3, 4},
  };
  for (const auto& c : cases) {
    // Types 0 to 2 are for the positive axes alone. A normal along a negative axis counts as
    // non-axial, type 3.
    EXPECT_EQ(PlaneTypeForNormal(c.n), c.type);
    cplane_t pl{};
    VectorCopy(c.n, pl.normal);
    SetPlaneSignbits(&pl);
    // Bit i is set when component i is negative: (-0.6, -0.8, 0) gives 1 + 2 = 3, and a negative z
    // alone gives 4.
    EXPECT_EQ(pl.signbits, c.signbits);
  }
}

TEST(QMath, BoxOnPlaneSide) {
  cplane_t axial{};
  axial.normal[0] = 1;
  axial.dist = 10;
  axial.type = PLANE_X;
  // Side 1 is front, 2 is back and 3 is both. On this axial plane at x = 10 a box that only
  // touches stays on one side: 10..20 is in front and 0..10 is behind.
  const struct {
    float lo, hi;
    int side;
  } axialCases[] = {{10, 20, 1}, {0, 10, 2}, {5, 15, 3}, {11, 12, 1}, {-5, 9, 2}};
  for (const auto& c : axialCases) {
    const vec3_t mins = {c.lo, -1, -1}, maxs = {c.hi, 1, 1};
    EXPECT_EQ(BoxOnPlaneSide(mins, maxs, &axial), c.side) << c.lo << ".." << c.hi;
  }

  // The general path: a box touching from behind is on both sides, from the front on the front.
  cplane_t slanted{};
  VectorSet(slanted.normal, 0.6f, 0.8f, 0);
  slanted.dist = 14;
  slanted.type = PLANE_NON_AXIAL;
  SetPlaneSignbits(&slanted);
  // The same plane facing the other way: normal and distance are both negated, so front and back
  // swap.
  cplane_t flipped{};
  VectorSet(flipped.normal, -0.6f, -0.8f, 0);
  flipped.dist = -14;
  flipped.type = PLANE_NON_AXIAL;
  SetPlaneSignbits(&flipped);
  // The point (10, 10, 0) lies on the plane, as 6 + 8 = 14. The box from the origin to it reaches
  // 14 from behind and gives 3, while the box starting there and going outward gives 1. For the
  // flipped plane that second box spans -14 to -28 against a distance of -14, so it touches from
  // behind and gives 3.
  const struct {
    const cplane_t* plane;
    vec3_t mins, maxs;
    int side;
  } cases[] = {
      {&slanted, {0, 0, 0}, {10, 10, 0}, 3},  {&slanted, {10, 10, 0}, {20, 20, 0}, 1},
      {&slanted, {-9, -9, 0}, {0, 0, 0}, 2},  {&flipped, {10, 10, 0}, {20, 20, 0}, 3},
      {&flipped, {-20, -20, 0}, {0, 0, 0}, 1}, {&flipped, {30, 30, 0}, {40, 40, 0}, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(BoxOnPlaneSide(c.mins, c.maxs, c.plane), c.side) << c.mins[0];
}

TEST(QMath, BoundsAndNormalise) {
  vec3_t mins, maxs;
  // Empty bounds are inside out, so the first point added replaces both corners.
  ClearBounds(mins, maxs);
  ExpectVec(mins, 131072, 131072, 131072, "empty mins");
  ExpectVec(maxs, -131072, -131072, -131072, "empty maxs");
  const vec3_t p1 = {-3, 4, 0}, p2 = {1, -1, 2};
  AddPointToBounds(p1, mins, maxs);
  AddPointToBounds(p2, mins, maxs);
  ExpectVec(mins, -3, -1, 0, "mins");
  ExpectVec(maxs, 1, 4, 2, "maxs");
  // The radius takes the larger magnitude on each axis, here 3, 4 and 2, and 9 + 16 + 4 = 29.
  EXPECT_NEAR(RadiusFromBounds(mins, maxs), std::sqrt(29.0f), 1e-5);

  vec3_t v = {3, 0, 4};
  // The return value is the length before scaling.
  EXPECT_NEAR(VectorNormalize(v), 5, 1e-6);
  ExpectVec(v, 0.6f, 0, 0.8f, "normalised");
  vec3_t tiny = {0.00005f, 0, 0};
  VectorNormalize(tiny);
  EXPECT_EQ(tiny[0], 0.00005f);  // too short to normalise
}

TEST(QMath, ScalarHelpers) {
  const struct {
    int in, out;
  } clamps[] = {{200, 127}, {-200, -128}, {127, 127}, {-128, -128}, {5, 5}};
  for (const auto& c : clamps) EXPECT_EQ(ClampChar(c.in), c.out);

  // Each component is multiplied by 255 and truncated: 0.5 gives 127.5 and so 127. 2 gives 510,
  // whose low 8 bits are 254, and -0.004 gives -1, stored as 255. NaN and values far outside the
  // int range give 0.
  const struct {
    float r, g, b, a;
    uint8_t bytes[4];
  } colours[] = {
      {1, 0.5f, 0, 1, {255, 127, 0, 255}},
      {2, -0.004f, 0.999f, 0, {254, 255, 254, 0}},  // no clamping: truncated, low 8 bits
      {std::nanf(""), 1e30f, -1e30f, 0.25f, {0, 0, 0, 63}},
  };
  for (const auto& c : colours) {
    const uint32_t word = ColorBytes4(c.r, c.g, c.b, c.a);
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(bytes[i], c.bytes[i]) << c.r << " component " << i;
  }

  EXPECT_EQ(Y_fabs(-2.5f), 2.5f);
  for (const float x : {0.25f, 1.0f, 4.0f, 1000.0f}) {
    // The tolerance shrinks with the result, which allows a relative error of 0.2 percent at every
    // size.
    EXPECT_NEAR(Y_rsqrt(x), 1.0f / std::sqrt(x), 0.002f / std::sqrt(x)) << x;
  }
  // The sign bit makes the bit-pattern subtraction wrap; it must stay defined.
  EXPECT_TRUE(std::isfinite(Y_rsqrt(-0.0f)));
}

}  // namespace
