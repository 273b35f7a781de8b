// The 3x4 matrix helpers of the skeletal system: products read as 4x4 with the row 0 0 0 1
// below, rotations built from angles, rigid inverses and the current entity's placement.
#include <cmath>

#include "skeletal/t2_bone_cache.h"

// Builds, multiplies and inverts bone matrices, with the rotation in columns 0 to 2 and the
// translation in column 3. T2_GenerateWorldMatrix sets this shared pair together, deriving the
// inverse from the placement.
mdxaBone_t worldMatrix = identityMatrix;
mdxaBone_t worldMatrixInv = identityMatrix;

// The product applies in first, then in2. out must be neither input, since both are still read
// while it is written.
void Multiply_3x4Matrix(mdxaBone_t* out, const mdxaBone_t* in2, const mdxaBone_t* in) {
  const float (*a)[4] = in2->matrix;
  const float (*b)[4] = in->matrix;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) {
      out->matrix[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + (c == 3 ? a[r][3] : 0.0f);
    }
  }
}

// right is negated, so column 1 points left; zero angles give the identity.
void Create_Matrix(const float* angles, mdxaBone_t* matrix) {
  vec3_t forward, right, up;
  AngleVectors(angles, forward, right, up);
  for (int r = 0; r < 3; r++) {
    matrix->matrix[r][0] = forward[r];
    matrix->matrix[r][1] = -right[r];
    matrix->matrix[r][2] = up[r];
    matrix->matrix[r][3] = 0;
  }
}

// The transpose inverts the rotation only while its rows are perpendicular and of unit length. out
// must not be in.
void Inverse_Matrix(const mdxaBone_t* in, mdxaBone_t* out) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out->matrix[r][c] = in->matrix[c][r];
  for (int r = 0; r < 3; r++) {
    out->matrix[r][3] = -(out->matrix[r][0] * in->matrix[0][3] + out->matrix[r][1] * in->matrix[1][3] +
                          out->matrix[r][2] * in->matrix[2][3]);
  }
}

// Leaves the translation out, as directions need. in and out must be different arrays.
void TransformPoint(const vec3_t in, vec3_t out, const mdxaBone_t* matrix) {
  for (int r = 0; r < 3; r++)
    out[r] = matrix->matrix[r][0] * in[0] + matrix->matrix[r][1] * in[1] + matrix->matrix[r][2] * in[2];
}

void TransformAndTranslatePoint(const vec3_t in, vec3_t out, const mdxaBone_t* matrix) {
  TransformPoint(in, out, matrix);
  for (int r = 0; r < 3; r++) out[r] += matrix->matrix[r][3];
}

void T2_GenerateWorldMatrix(const vec3_t angles, const vec3_t origin) {
  Create_Matrix(angles, &worldMatrix);
  // Create_Matrix zeroes column 3, so the origin goes in after it and before the inverse is taken.
  for (int r = 0; r < 3; r++) worldMatrix.matrix[r][3] = origin[r];
  Inverse_Matrix(&worldMatrix, &worldMatrixInv);
}

// A row 2 0 0 becomes 1 0 0, while its translation is scaled but not divided. A scale of 0 leaves
// that axis alone, and a row of almost no length is not divided.
void T2_ScaleAndNormalise(mdxaBone_t& m, const float* scale) {
  for (int r = 0; r < 3; r++) {
    if (scale && scale[r] != 0) m.matrix[r][3] *= scale[r];
    const float l = std::sqrt(m.matrix[r][0] * m.matrix[r][0] + m.matrix[r][1] * m.matrix[r][1] +
                              m.matrix[r][2] * m.matrix[r][2]);
    if (l > 0.0001f) {
      for (int c = 0; c < 3; c++) m.matrix[r][c] /= l;
    }
  }
}
