// Questions asked of a model's evaluated skeleton by bolts, ragdolls and IK: its skeleton,
// base poses, which bones were drawn, a bone's dependents and its matrix in world space.
#include "skeletal/t2_bone_cache.h"

namespace {

// Holds only after a first preparation has made the cache. The queries below use it before they
// index any of the cache's arrays.
bool HasBone(const CTholk2Info& model, int bone) {
  return model.boneCache && bone >= 0 && bone < model.boneCache->boneCount;
}

// Writes the direct children first and then the descendants of each child in turn. Children 2 and
// 3, with 5 below 2, come out as 2, 3, 5; with room for two only 2 and 3 are written.
int Dependents(const CBoneCache& cache, int bone, int* out, int max) {
  const mdxaSkelBone_t& skel = *cache.skelBones[bone];
  int n = 0;
  for (int c = 0; c < skel.childCount && n < max; c++) out[n++] = skel.children[c];
  // Fixed before the recursion, since n grows with it and the loop must cover the direct children
  // only.
  const int direct = n;
  for (int c = 0; c < direct && n < max; c++) n += Dependents(cache, out[c], out + n, max - n);
  return n;
}

}  // namespace

const mdxaHeader_t* T2_GetModA(const CTholk2Info& model) {
  return model.boneCache ? model.boneCache->skeletonHeader : nullptr;
}

const mdxaSkelBone_t* T2_GetBoneNameFromSkel(const CTholk2Info& model, int bone) {
  return HasBone(model, bone) ? model.boneCache->skelBones[bone] : nullptr;
}

// An unknown bone gets the identity for both, so the pointers can be read without a check.
// Otherwise they lead into the skeleton's data and are not the caller's to free.
void T2_GetBoneBasepose(const CTholk2Info& model, int bone, const mdxaBone_t*& pose, const mdxaBone_t*& inverse) {
  if (!HasBone(model, bone)) {
    pose = inverse = &identityMatrix;
    return;
  }
  pose = &model.boneCache->skelBones[bone]->basePose;
  inverse = &model.boneCache->skelBones[bone]->basePoseInverse;
}

bool T2_WasBoneRendered(const CTholk2Info& model, int bone) {
  return HasBone(model, bone) &&
         model.boneCache->finalBones[bone].touchRender == model.boneCache->currentTouchRender;
}

// The result is the number of entries written, which may be less than the number of dependents
// when max is small.
int T2_GetBoneDependents(const CTholk2Info& model, int bone, int* out, int max) {
  if (!HasBone(model, bone) || !out || max <= 0) return 0;
  return Dependents(*model.boneCache, bone, out, max);
}

// The cache must have been prepared for the wanted time, because the bone is evaluated from that
// preparation.
void T2_GetBoneMatrixLow(CTholk2Info& model, int bone, const float* scale, mdxaBone_t& out,
                         const mdxaBone_t*& pose, const mdxaBone_t*& inverse) {
  if (!HasBone(model, bone)) {
    out = identityMatrix;
    pose = inverse = &identityMatrix;
    return;
  }
  CBoneCache& cache = *model.boneCache;
  const mdxaSkelBone_t& skel = *cache.skelBones[bone];
  mdxaBone_t m;
  Multiply_3x4Matrix(&m, &EvalBoneCache(bone, &cache), &skel.basePose);
  // Scaling comes before the world matrix: it acts on the translation within the model and must
  // not multiply the entity's place in the world.
  T2_ScaleAndNormalise(m, scale);
  Multiply_3x4Matrix(&out, &worldMatrix, &m);
  pose = &skel.basePose;
  inverse = &skel.basePoseInverse;
}

// Returns the parent's number, or -1 for a bone without one, with identity matrices. Without a
// cache the outputs are left untouched, so the result has to be checked before they are read.
int T2_GetParentBoneMatrixLow(CTholk2Info& model, int bone, const float* scale, mdxaBone_t& out,
                              const mdxaBone_t*& pose, const mdxaBone_t*& inverse) {
  if (!model.boneCache) return -1;
  const int parent = HasBone(model, bone) ? model.boneCache->finalBones[bone].parent : -1;
  if (bone == 0 || parent < 0 || parent >= model.boneCache->boneCount) {
    out = identityMatrix;
    pose = inverse = &identityMatrix;
    return -1;
  }
  T2_GetBoneMatrixLow(model, parent, scale, out, pose, inverse);
  return parent;
}

// Works on the matrix handed in, not on the cached one, and stays in the model's space.
void T2_RagGetBoneBasePoseMatrixLow(const CTholk2Info& model, int bone, const mdxaBone_t& in, mdxaBone_t& out,
                                    const float* scale) {
  if (!HasBone(model, bone)) {
    out = in;
    return;
  }
  Multiply_3x4Matrix(&out, &in, &model.boneCache->skelBones[bone]->basePose);
  T2_ScaleAndNormalise(out, scale);
}

// Gives the bone's matrix from one animation frame alone, with no overrides or blending. The
// result is kept in the bone's list entry under its frame number, so asking for the same frame
// again costs a lookup. A bone without an entry gets one.
void T2_RagGetAnimMatrix(CTholk2Info& model, int bone, mdxaBone_t& out, int frame) {
  if (!HasBone(model, bone)) {
    out = identityMatrix;
    return;
  }
  CBoneCache& cache = *model.boneCache;
  if (frame < 0 || frame >= cache.skeletonHeader->frameCount) frame = 0;
  std::vector<boneInfo_t>& list = model.boneList;
  int index = T2_Find_Bone_In_List(list, bone);
  if (index < 0) {
    index = T2_Add_Bone(cache.skeletonHeader, list, cache.skelBones[bone]->name);
    if (index < 0) {
      out = identityMatrix;
      return;
    }
    list[index].animMatrixFrame = -1;  // a fresh entry holds no matrix yet
  }
  if (list[index].animMatrixFrame != frame) {
    const int parent = cache.finalBones[bone].parent;
    mdxaBone_t onto = cache.rootMatrix;
    if (bone != 0 && parent >= 0) T2_RagGetAnimMatrix(model, parent, onto, frame);  // may grow the list
    mdxaBone_t local;
    UnCompressBone(local.matrix, bone, cache.skeletonHeader, frame);
    // The list is indexed anew here, because the recursion may have moved its storage and a
    // reference taken earlier would dangle.
    Multiply_3x4Matrix(&list[index].animMatrixCache, &onto, &local);
    list[index].animMatrixFrame = frame;
  }
  out = list[index].animMatrixCache;
}
