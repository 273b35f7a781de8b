// Vertex skinning: a mesh vertex placed by up to four weighted bone matrices of a cache, the
// last weight being what the others leave.
#include "skeletal/t2_bone_cache.h"

void T2_SkinVertex(const mdxmVertex_t& v, T2SkinMatrices& matrices, float position[3], float normal[3]) {
  const int n = MDXM_WeightCount(v);
  const float* p = v.position;
  // Sums kept apart from the output, which may be the batch the compiler cannot see past.
  float x = 0, y = 0, z = 0, left = 1;
  for (int i = 0; i < n; i++) {
    const mdxaBone_t& m = matrices.Get(MDXM_WeightBoneRef(v, i));
    const float w = i == n - 1 ? left : MDXM_Weight(v, i);
    left -= w;
    x += w * (m.matrix[0][0] * p[0] + m.matrix[0][1] * p[1] + m.matrix[0][2] * p[2] + m.matrix[0][3]);
    y += w * (m.matrix[1][0] * p[0] + m.matrix[1][1] * p[1] + m.matrix[1][2] * p[2] + m.matrix[1][3]);
    z += w * (m.matrix[2][0] * p[0] + m.matrix[2][1] * p[1] + m.matrix[2][2] * p[2] + m.matrix[2][3]);
    if (i == 0 && normal) {
      const float* nv = v.normal;
      for (int r = 0; r < 3; r++) normal[r] = m.matrix[r][0] * nv[0] + m.matrix[r][1] * nv[1] + m.matrix[r][2] * nv[2];
    }
  }
  position[0] = x;
  position[1] = y;
  position[2] = z;
}
