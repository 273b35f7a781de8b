// Angle and matrix overrides of bones: the override matrix built from angles and the axis
// orientations the game names, and the setters by bone name and by list index.
#include "skeletal/t2_local.h"

namespace {

// The angle that orientation o draws from a for the yaw, pitch and roll of the pre and post
// modes; 180 is added where the axis is turned.
float Pick(const float* a, int o, const int (&source)[7], const bool (&turned)[7]) {
  // Also keeps the index inside the seven-entry tables, whose entry 0 is filler. An orientation
  // out of range gives a plain 0, without the half turn.
  if (o < 1 || o > 6) return 0;
  return a[source[o]] + (turned[o] ? 180.0f : 0.0f);
}
// Maps an orientation to a component of the input angles; values three apart share one. With
// angles 10, 20, 30, an up orientation of 5 picks component 1, and kYawTurned adds the half turn:
// 20 becomes 200.
constexpr int kSource[7] = {0, 2, 1, 0, 2, 1, 0};
// The half turn depends on the role as well as the orientation: value 3 is turned as left or
// forward, but not as up.
constexpr bool kYawTurned[7] = {false, false, false, false, true, true, false};
constexpr bool kPitchTurned[7] = {false, true, false, true, false, false, false};
constexpr bool kRollTurned[7] = {false, false, true, true, false, false, false};

void Axis(int o, float out[3]) {
  // An orientation that matches no case leaves the zero vector, which becomes a zero column in the
  // permutation below.
  out[0] = out[1] = out[2] = 0;
  switch (o) {
    case POSITIVE_X: out[0] = 1; break;
    case POSITIVE_Z: out[2] = 1; break;
    case POSITIVE_Y: out[1] = 1; break;
    case NEGATIVE_X: out[0] = -1; break;
    case NEGATIVE_Z: out[2] = -1; break;
    case NEGATIVE_Y: out[1] = -1; break;
    default: break;
  }
}

}  // namespace

// Builds the override in one of two forms. The pre and post modes share one calculation and differ
// here in nothing but the flag the caller stored; any other mode takes the second branch, which
// uses no base pose. The bone number must be valid for the first form, as it selects the skeleton
// record.
void T2_Generate_Matrix(const mdxaHeader_t* skeleton, std::vector<boneInfo_t>& list, int index,
                        const float* angles, int flags, Eorientations up, Eorientations left,
                        Eorientations forward) {
  boneInfo_t& bone = list[index];
  if (flags & (BFLAG_ANGLES_PRE | BFLAG_ANGLES_POST)) {
    vec3_t turned;  // pitch, yaw, roll
    turned[1] = Pick(angles, up, kSource, kYawTurned);
    turned[0] = Pick(angles, left, kSource, kPitchTurned);
    turned[2] = Pick(angles, forward, kSource, kRollTurned);
    mdxaBone_t rotation, temp;
    Create_Matrix(turned, &rotation);
    const mdxaSkelBone_t* record = MDXA_Bone(skeleton, bone.boneNumber);
    // The rotation is placed between the inverse base pose and the base pose, so it acts in the
    // bone's rest frame. With no rotation the two poses cancel out.
    Multiply_3x4Matrix(&temp, &rotation, &record->basePoseInverse);
    Multiply_3x4Matrix(&bone.overrideMatrix, &record->basePose, &temp);
  } else {
    vec3_t a = {angles[0], angles[1], angles[2]};
    // The angles are copied because this changes the first one: 10 becomes 190.
    if (left == POSITIVE_Y) a[0] += 180;
    // Cleared because the loops below fill just the 3x3 part; the translation column has to stay
    // zero.
    mdxaBone_t rotation, permutation{};
    Create_Matrix(a, &rotation);
    float columns[3][3];
    Axis(forward, columns[0]);
    Axis(left, columns[1]);
    Axis(up, columns[2]);
    // The axes become columns in the order forward, left, up. A forward of NEGATIVE_Y, for
    // example, puts -1 at row 1, column 0.
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) permutation.matrix[r][c] = columns[c][r];
    Multiply_3x4Matrix(&bone.overrideMatrix, &rotation, &permutation);
  }
  bone.renderMatrix = bone.overrideMatrix;
}

namespace {

// Must succeed before skeletonHeader is read by the helpers below.
bool Usable(CTholk2Info* model) { return model && T2_SetupModelPointers(model); }

// The index is a place in the bone list, not a bone number. The entry's own number is checked too,
// because it is used to look up the skeleton record.
bool UsedEntry(const CTholk2Info* model, int index) {
  return index >= 0 && index < static_cast<int>(model->boneList.size()) && model->boneList[index].boneNumber >= 0 &&
         model->boneList[index].boneNumber < model->skeletonHeader->boneCount;
}

bool SetAngles(CTholk2Info* model, int index, const vec3_t angles, int flags, Eorientations up,
               Eorientations left, Eorientations forward, int blendTime) {
  boneInfo_t& bone = model->boneList[index];
  // Clearing the whole mask first keeps a former angle mode from lingering beside the new one; the
  // other flags survive.
  bone.flags = (bone.flags & ~BFLAG_ANGLES_MASK) | flags;
  bone.boneBlendStart = T2API_GetTime(0);
  bone.boneBlendTime = blendTime;
  T2_Generate_Matrix(model->skeletonHeader, model->boneList, index, angles, flags, up, left, forward);
  return true;
}

// Leaves the blend fields alone, so a caller that wants a blend sets them itself.
void SetMatrix(boneInfo_t& bone, const mdxaBone_t& matrix, int flags) {
  bone.flags = (bone.flags & ~BFLAG_ANGLES_MASK) | flags;
  bone.overrideMatrix = matrix;
  bone.renderMatrix = matrix;
}

// Adding can grow the list and move its entries, so callers take a reference to the entry
// afterwards. A result of -1 means the bone was neither found nor added.
int FindOrAdd(CTholk2Info* model, const char* name) {
  const int found = T2_Find_Bone(model, model->boneList, name);
  return found != -1 ? found : T2_Add_Bone(model->skeletonHeader, model->boneList, name);
}

}  // namespace

qboolean T2API_SetBoneAngles(CTholk2Info* model, const char* boneName, const vec3_t angles, int flags,
                             Eorientations up, Eorientations left, Eorientations forward, qhandle_t*,
                             int blendTime, int) {
  // The null test must come before the flags are read. A model with an active ragdoll is refused
  // unchanged.
  if (!model || (model->flags & T2FLAG_RAG_ACTIVE) || !boneName || !angles || !Usable(model)) return qfalse;
  // Reset before the lookup, so it stays cleared even when the bone isn't found and the call
  // fails.
  model->skeletonStamp = 0;
  const int index = FindOrAdd(model, boneName);
  if (index == -1) return qfalse;
  return SetAngles(model, index, angles, flags, up, left, forward, blendTime) ? qtrue : qfalse;
}

qboolean T2API_SetBoneAnglesIndex(CTholk2Info* model, int boneIndex, const vec3_t angles, int flags,
                                  Eorientations up, Eorientations left, Eorientations forward, qhandle_t*,
                                  int blendTime, int) {
  if (!model || (model->flags & T2FLAG_RAG_ACTIVE) || !angles || !Usable(model)) return qfalse;
  model->skeletonStamp = 0;
  // Unlike the lookup by name, this adds no entry: the index must already refer to one in use.
  if (!UsedEntry(model, boneIndex)) return qfalse;
  return SetAngles(model, boneIndex, angles, flags, up, left, forward, blendTime) ? qtrue : qfalse;
}

qboolean T2API_SetBoneAnglesMatrix(CTholk2Info* model, const char* boneName, const mdxaBone_t& matrix,
                                   int flags, qhandle_t*, int, int) {
  if (!boneName || !Usable(model)) return qfalse;
  model->skeletonStamp = 0;
  const int index = FindOrAdd(model, boneName);
  if (index == -1) return qfalse;
  SetMatrix(model->boneList[index], matrix, flags);
  return qtrue;
}

qboolean T2API_SetBoneAnglesMatrixIndex(CTholk2Info* model, int boneIndex, const mdxaBone_t& matrix, int flags,
                                        qhandle_t*, int blendTime, int) {
  if (!Usable(model)) return qfalse;
  model->skeletonStamp = 0;
  if (!UsedEntry(model, boneIndex)) return qfalse;
  boneInfo_t& bone = model->boneList[boneIndex];
  SetMatrix(bone, matrix, flags);
  bone.boneBlendStart = T2API_GetTime(0);
  bone.boneBlendTime = blendTime;
  return qtrue;
}
