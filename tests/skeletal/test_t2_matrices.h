// Matrices the skeletal tests compute on their own, to hold the evaluation's results against:
// 3x4 products, rotations about a joint and the model's quarter turn.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "shared/t2_public.h"

struct TestMatrix {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
};

inline TestMatrix operator*(const TestMatrix& a, const TestMatrix& b) {
  TestMatrix out;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++)
      out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + (c == 3 ? a.m[r][3] : 0);
  return out;
}

// a × wa + b × (1 − wa), entry by entry.
inline TestMatrix Mix(const TestMatrix& a, double wa, const TestMatrix& b) {
  TestMatrix out;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) out.m[r][c] = wa * a.m[r][c] + (1 - wa) * b.m[r][c];
  return out;
}

inline TestMatrix Translation(double x, double y, double z) {
  TestMatrix t;
  t.m[0][3] = x;
  t.m[1][3] = y;
  t.m[2][3] = z;
  return t;
}

// A turn of the given degrees about an axis (0 x, 1 y, 2 z) through a joint.
inline TestMatrix Turn(int axis, double degrees, double jx = 0, double jy = 0, double jz = 0) {
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  TestMatrix r;
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  r.m[i][i] = c;
  r.m[i][j] = -s;
  r.m[j][i] = s;
  r.m[j][j] = c;
  return Translation(jx, jy, jz) * r * Translation(-jx, -jy, -jz);
}

// The matrix every model without a new origin is placed by: a quarter turn about Z.
inline TestMatrix QuarterTurn() { return Turn(2, 90); }

inline TestMatrix FromBone(const mdxaBone_t& b) {
  TestMatrix t;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) t.m[r][c] = b.matrix[r][c];
  return t;
}

inline mdxaBone_t ToBone(const TestMatrix& t) {
  mdxaBone_t b;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) b.matrix[r][c] = static_cast<float>(t.m[r][c]);
  return b;
}

inline void Apply(const TestMatrix& t, const double p[3], double out[3]) {
  for (int r = 0; r < 3; r++) out[r] = t.m[r][0] * p[0] + t.m[r][1] * p[1] + t.m[r][2] * p[2] + t.m[r][3];
}

inline ::testing::AssertionResult SameMatrix(const mdxaBone_t& got, const TestMatrix& want, double tolerance = 2e-4) {
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) {
      if (std::abs(got.matrix[r][c] - want.m[r][c]) > tolerance) {
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "entry " << r << "," << c << ": got " << got.matrix[r][c] << ", want " << want.m[r][c] << "\n";
        for (int rr = 0; rr < 3; rr++) {
          failure << "  got [";
          for (int cc = 0; cc < 4; cc++) failure << " " << got.matrix[rr][cc];
          failure << " ]  want [";
          for (int cc = 0; cc < 4; cc++) failure << " " << want.m[rr][cc];
          failure << " ]\n";
        }
        return failure;
      }
    }
  }
  return ::testing::AssertionSuccess();
}
