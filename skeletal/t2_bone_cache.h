// A model's evaluated skeleton: per-bone matrices made lazily under preparation stamps, the
// smoothed copy drawing uses, and the queries the ragdoll, IK and bolts read it through.
#pragma once

#include <vector>

#include "skeletal/t2_local.h"

struct cachedBone_t {
  int touchRender;  // the renderer stamp the bone was last drawn under
  mdxaBone_t boneMatrix;
  int parent;  // negative for a root; kept in the final bones only
  int touch;   // the preparation stamp of the last evaluation
};

struct boneAnimState_t {
  int nextFrame;
  int curFrame;
  float lerpWeight;  // weight of nextFrame
  float blendPos;    // frame position of the animation blended from
  int blendNextFrame;
  bool blending;
  float blendWeight;  // weight of the current animation against the blended-from one
};

class CBoneCache {
 public:
  explicit CBoneCache(const mdxaHeader_t* skeleton);
  ~CBoneCache();
  CBoneCache(const CBoneCache&) = delete;
  CBoneCache& operator=(const CBoneCache&) = delete;

  void EvalLow(int bone);
  // The matrix drawing skins with: smoothed when smoothing is on, else the final one.
  const mdxaBone_t& EvalForRender(int bone);

  const mdxaHeader_t* skeletonHeader;
  const mdxmHeader_t* meshModel = nullptr;
  std::vector<boneAnimState_t> animStates;
  cachedBone_t* finalBones;
  cachedBone_t* smoothBones;
  std::vector<const mdxaSkelBone_t*> skelBones;
  int boneCount;
  std::vector<boneInfo_t>* boneList = nullptr;
  mdxaBone_t rootMatrix = identityMatrix;
  int incomingTime = 0;
  int currentTouch = 3;
  int currentTouchRender = 0;
  int lastTouch = 2;
  int lastLastTouch = 1;
  bool smoothingActive = false;
  float smoothFactor = 0;

  // The evaluation switches, read once per preparation.
  bool unsquash = true;
  bool noLerp = false;
  bool noBlend = false;
};

// True while the renderer evaluates skeletons for drawing: the override matrices' renderer
// copies and the renderer stamps are used.
extern bool HackadelicOnClient;

void T2_TransformTholkBones(std::vector<boneInfo_t>& boneList, const mdxaBone_t& rootMatrix, CTholk2Info* model,
                            int time, bool smooth);
void T2_TransformBone(int bone, CBoneCache& cache);
const mdxaBone_t& EvalBoneCache(int bone, CBoneCache* cache);

// ---- Queries over a model's cache ------------------------------------------------------------
const mdxaHeader_t* T2_GetModA(const CTholk2Info& model);
const mdxaSkelBone_t* T2_GetBoneNameFromSkel(const CTholk2Info& model, int bone);
void T2_GetBoneBasepose(const CTholk2Info& model, int bone, const mdxaBone_t*& pose, const mdxaBone_t*& inverse);
bool T2_WasBoneRendered(const CTholk2Info& model, int bone);
int T2_GetBoneDependents(const CTholk2Info& model, int bone, int* out, int max);
void T2_GetBoneMatrixLow(CTholk2Info& model, int bone, const float* scale, mdxaBone_t& out,
                         const mdxaBone_t*& pose, const mdxaBone_t*& inverse);
int T2_GetParentBoneMatrixLow(CTholk2Info& model, int bone, const float* scale, mdxaBone_t& out,
                              const mdxaBone_t*& pose, const mdxaBone_t*& inverse);
void T2_RagGetBoneBasePoseMatrixLow(const CTholk2Info& model, int bone, const mdxaBone_t& in, mdxaBone_t& out,
                                    const float* scale);
void T2_RagGetAnimMatrix(CTholk2Info& model, int bone, mdxaBone_t& out, int frame);

// A renderer variable's value, or the fallback while the renderer has not registered it.
float T2_CvarValue(const char* name, float fallback);
// Multiplies the translation by the scale where a component is non-zero and makes each
// rotation row longer than 0.0001 unit length.
void T2_ScaleAndNormalise(mdxaBone_t& m, const float* scale);

// ---- The entity's placement (traces, ragdolls and bone queries read it) -----------------------
extern mdxaBone_t worldMatrix;
extern mdxaBone_t worldMatrixInv;
void T2_GenerateWorldMatrix(const vec3_t angles, const vec3_t origin);
void Inverse_Matrix(const mdxaBone_t* in, mdxaBone_t* out);
// Rotates a point by the matrix's rotation part only.
void TransformPoint(const vec3_t in, vec3_t out, const mdxaBone_t* matrix);
// Rotates and moves it; out must not be in.
void TransformAndTranslatePoint(const vec3_t in, vec3_t out, const mdxaBone_t* matrix);

// ---- Model hierarchy, root and bolt matrices, level of detail ----------------------------------
void T2_Sort_Models(CTholk2Info_v& instance, int* list, int* count);
void RootMatrix(CTholk2Info_v& instance, int time, const float* scale, mdxaBone_t& out);
void T2_ConstructTholkSkeleton(CTholk2Info_v& instance, int time, bool withRoot, const float* scale);
// Prepares one model of the sorted list: the first and unattached ones with the root matrix,
// the others with their parent's bolt.
void T2_PrepareListedModel(CTholk2Info_v& instance, int index, bool first, const mdxaBone_t& root, int time,
                           bool smooth, const float* scale);
bool T2_NeedsRecalc(CTholk2Info* model, int frameNum);
void T2_GetBoltMatrixLow(CTholk2Info& model, int bolt, const float* scale, mdxaBone_t& out);
void T2_ProcessSurfaceBolt2(CBoneCache& cache, const mdxmSurface_t* surface, int bolt,
                            const std::vector<boltInfo_t>& boltList, const surfaceInfo_t* override,
                            const mdxmHeader_t* mesh, mdxaBone_t& out);
// What the level of detail depends on of an entity; projectedRadius is the renderer's measure.
struct t2LodEntity_t {
  float radius;
  float modelScale[3];
  vec3_t origin;
  float (*ProjectRadius)(float radius, const vec3_t point);
};
int T2_ComputeLOD(const t2LodEntity_t& entity, const mdxmHeader_t* mesh, int lodBias);

// The matrices one surface's vertices are skinned with, by bone-reference position, each
// evaluated when a vertex first needs it: the final ones, or drawing's.
class T2SkinMatrices {
 public:
  T2SkinMatrices(CBoneCache& cache, const int32_t* boneRefs, bool forRender)
      : cache_(cache), refs_(boneRefs), forRender_(forRender) {}
  const mdxaBone_t& Get(int position) {
    if (!matrices_[position]) {
      const int bone = refs_[position];
      matrices_[position] = forRender_ ? &cache_.EvalForRender(bone) : &EvalBoneCache(bone, &cache_);
    }
    return *matrices_[position];
  }

 private:
  CBoneCache& cache_;
  const int32_t* refs_;
  bool forRender_;
  const mdxaBone_t* matrices_[MDXM_MAX_BONE_REFS] = {};
};

// Skins one vertex: the position over all its weights, the normal by the first bone's
// rotation alone (normal may be null).
void T2_SkinVertex(const mdxmVertex_t& v, T2SkinMatrices& matrices, float position[3], float normal[3]);
