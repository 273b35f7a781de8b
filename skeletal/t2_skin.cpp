// Vertex skinning: a mesh vertex placed by up to four weighted bone matrices of a cache, the
// last weight being what the others leave.
#include "skeletal/t2_bone_cache.h"

namespace {

void Transform(const mdxaBone_t& m, const float p[3], float out[3]) {
  for (int r = 0; r < 3; r++)
    out[r] = m.matrix[r][0] * p[0] + m.matrix[r][1] * p[1] + m.matrix[r][2] * p[2] + m.matrix[r][3];
}

}  // namespace

void T2_SkinVertex(const mdxmVertex_t& v, const int32_t* boneRefs, CBoneCache& cache, bool forRender,
                   float position[3], float normal[3]) {
  const int n = MDXM_WeightCount(v);
  float left = 1;
  position[0] = position[1] = position[2] = 0;
  for (int i = 0; i < n; i++) {
    const int bone = boneRefs[MDXM_WeightBoneRef(v, i)];
    const mdxaBone_t& m = forRender ? cache.EvalForRender(bone) : EvalBoneCache(bone, &cache);
    const float w = i == n - 1 ? left : MDXM_Weight(v, i);
    left -= w;
    float p[3];
    Transform(m, v.position, p);
    for (int k = 0; k < 3; k++) position[k] += w * p[k];
    if (i == 0 && normal) {
      for (int r = 0; r < 3; r++)
        normal[r] = m.matrix[r][0] * v.normal[0] + m.matrix[r][1] * v.normal[1] + m.matrix[r][2] * v.normal[2];
    }
  }
}
