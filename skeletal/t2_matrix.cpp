// The 3x4 matrix helpers of the skeletal system: products read as 4x4 with the row 0 0 0 1
// below, and rotations built from angles.
#include "skeletal/t2_local.h"

void Multiply_3x4Matrix(mdxaBone_t* out, const mdxaBone_t* in2, const mdxaBone_t* in) {
  const float (*a)[4] = in2->matrix;
  const float (*b)[4] = in->matrix;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) {
      out->matrix[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + (c == 3 ? a[r][3] : 0.0f);
    }
  }
}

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
