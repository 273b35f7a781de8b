// Bone override lists and the animation entry points: finding and adding entries, starting,
// blending, querying, pausing and stopping animations, and the frame clamps.
#include <cmath>

#include "skeletal/t2_local.h"

namespace {

bool InRange(const std::vector<boneInfo_t>& list, int index) {
  return index >= 0 && index < static_cast<int>(list.size());
}

const char* BoneName(const mdxaHeader_t* skeleton, int bone) { return MDXA_Bone(skeleton, bone)->name; }

// Frees an entry whose flags have all been cleared.
void FreeIfUnused(boneInfo_t& bone) {
  // The slot stays in the list under the number -1, so the indices of other entries hold and
  // T2_Add_Bone can reuse it. An entry with any flag left is still in use and is kept.
  if (!bone.flags) bone.boneNumber = -1;
}

bool HasAnimation(const boneInfo_t& bone) { return bone.flags & (BFLAG_ANIM | BFLAG_ANIM_LOOP); }

int FrameCount(const CTholk2Info* model) { return model->skeletonHeader->frameCount; }

// Moves the start back so that the animation stands at setFrame now, at 50 time units per frame
// for speed 1. At time 10000 with setFrame 20 and startFrame 10 it is 9500 for speed 1 and 9750
// for speed 2. A setFrame of -1 means no wish, and the animation begins now.
int StartTimeFor(int time, float setFrame, int startFrame, float animSpeed) {
  // A speed of 0 would put the start at infinity: the animation starts now instead.
  if (setFrame == -1.0f || animSpeed == 0) return time;
  return T2_TruncToInt(time - (setFrame - startFrame) * 50.0 / animSpeed);
}

}  // namespace

// The result is a position in the override list, not the bone's number in the skeleton. Names are
// compared without regard to case.
int T2_Find_Bone(const CTholk2Info* model, const std::vector<boneInfo_t>& list, const char* name) {
  const mdxaHeader_t* skeleton = model->skeletonHeader;
  if (!skeleton) return -1;
  for (size_t i = 0; i < list.size(); i++) {
    const int bone = list[i].boneNumber;
    // Skips free slots, and numbers the current skeleton doesn't have, which would read past its
    // bones.
    if (bone < 0 || bone >= skeleton->boneCount) continue;
    if (!Y_stricmp(BoneName(skeleton, bone), name)) return static_cast<int>(i);
  }
  return -1;
}

int T2_Find_Bone_Rag(const CTholk2Info* model, const std::vector<boneInfo_t>& list, const char* name) {
  return T2_Find_Bone(model, list, name);
}

// Compares numbers only and needs no skeleton, which suits the bone evaluation that runs it for
// each bone.
int T2_Find_Bone_In_List(const std::vector<boneInfo_t>& list, int boneNumber) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].boneNumber == boneNumber) return static_cast<int>(i);
  return -1;
}

// Gives -1 when the skeleton has no bone of that name, and otherwise a list index. Adding may move
// the list's storage, so references to entries taken before the call must not be used after it.
int T2_Add_Bone(const mdxaHeader_t* skeleton, std::vector<boneInfo_t>& list, const char* name) {
  int bone = -1;
  for (int b = 0; b < skeleton->boneCount && bone < 0; b++)
    if (!Y_stricmp(BoneName(skeleton, b), name)) bone = b;
  if (bone < 0) return -1;
  for (size_t i = 0; i < list.size(); i++) {
    boneInfo_t& entry = list[i];
    if (entry.boneNumber == -1) {
      entry.boneNumber = bone;
      // Only the number and the flags are renewed. The other fields keep what the slot's last user
      // left, so a caller that starts an animation has to set them.
      entry.flags = 0;
      return static_cast<int>(i);
    }
    if (entry.boneNumber >= 0 && entry.boneNumber < skeleton->boneCount &&
        !Y_stricmp(BoneName(skeleton, entry.boneNumber), name))
      return static_cast<int>(i);
  }
  boneInfo_t added{};
  added.boneNumber = bone;
  list.push_back(added);
  return static_cast<int>(list.size()) - 1;
}

int T2_Get_Bone_Index(CTholk2Info* model, const char* name, bool add) {
  return add ? T2_Add_Bone(model->skeletonHeader, model->boneList, name)
             : T2_Find_Bone(model, model->boneList, name);
}

void T2_Init_Bone_List(std::vector<boneInfo_t>& list) { list.clear(); }

// Output pointers may be null. An index outside the list, a free slot or an entry without an
// animation gives false and the defaults: frames 0 to 1, speed 0.
bool T2_Get_Bone_Anim_Index(std::vector<boneInfo_t>& list, int index, int currentTime, float* currentFrame,
                            int* startFrame, int* endFrame, int* flags, float* animSpeed, int numFrames) {
  if (InRange(list, index) && list[index].boneNumber >= 0 && HasAnimation(list[index])) {
    boneInfo_t& bone = list[index];
    int current = 0, next = 0;
    float lerp = 0;
    T2_TimingModel(bone, currentTime, numFrames, current, next, lerp);
    // The whole frame and the share of the way to the next one are joined: frame 12 with a lerp of
    // 0.25 reads 12.25.
    if (currentFrame) *currentFrame = current + lerp;
    if (startFrame) *startFrame = bone.startFrame;
    if (endFrame) *endFrame = bone.endFrame;
    if (flags) *flags = bone.flags;
    if (animSpeed) *animSpeed = bone.animSpeed;
    return true;
  }
  if (startFrame) *startFrame = 0;
  if (endFrame) *endFrame = 1;
  if (currentFrame) *currentFrame = 0;
  if (flags) *flags = 0;
  if (animSpeed) *animSpeed = 0;
  return false;
}

// Starts an animation on an existing entry. When a blend is asked for, the frame playing now is
// saved as its source before the new range is written.
bool T2_Set_Bone_Anim_Index(std::vector<boneInfo_t>& list, int index, int startFrame, int endFrame, int flags,
                            float animSpeed, int currentTime, float setFrame, int blendTime, int numFrames) {
  // The lookup is repeated until the variable exists and the pointer is then kept, so later
  // changes of its value are seen without another search.
  static cvar_t* multiplier = nullptr;
  if (!multiplier) multiplier = Cvar_FindVar("r_tholk2blendmultiplier");
  if (multiplier && multiplier->value != 1.0f) {
    // A multiplier of 0 or less switches blending off. Others stretch or shorten the blend,
    // rounded up: 101 at 0.5 becomes 51.
    if (multiplier->value <= 0) flags &= ~BFLAG_ANIM_BLEND;
    else blendTime = T2_TruncToInt(std::ceil(blendTime * static_cast<double>(multiplier->value)));
  }
  if (!InRange(list, index) || list[index].boneNumber < 0) return false;
  boneInfo_t& bone = list[index];

  if (!(flags & BFLAG_ANIM_BLEND)) {
    bone.blendLerpFrame = 0;
    bone.blendFrame = 0;
    bone.blendStart = 0;
    bone.blendTime = 0;
  } else {
    float frame = 0, speed = 0;
    int oldStart = 0, oldEnd = 0, oldFlags = 0;
    // Must run while the entry still holds the old start, end and speed, since the frame now
    // showing is worked out from them.
    if (!T2_Get_Bone_Anim_Index(list, index, currentTime, &frame, &oldStart, &oldEnd, &oldFlags, &speed,
                                numFrames)) {
      bone.blendLerpFrame = 0;
      bone.blendFrame = 0;
      bone.blendTime = 0;
      // With nothing playing there is no pose to blend from, so the flag goes and the new
      // animation shows at once.
      flags &= ~BFLAG_ANIM_BLEND;
    } else if (bone.blendStart == currentTime) {
      bone.blendTime = blendTime;  // a second start in the same instant keeps the first source
    } else {
      if (speed < 0) {
        // Playing backwards, the blend starts from a whole frame: 12.4 gives 12 for both the
        // position and the frame beside it.
        bone.blendFrame = std::floor(frame);
        bone.blendLerpFrame = T2_TruncToInt(bone.blendFrame);
      } else {
        // Playing forwards, 12.4 is kept and 13 is the frame beside it.
        bone.blendFrame = frame;
        bone.blendLerpFrame = T2_TruncToInt(frame + 1);
        // The end frame is exclusive, so a source that reaches it goes back to the old start in a
        // loop and to the last frame otherwise. For a range of 5 to 13, a neighbour of 13 becomes
        // 5 or 12.
        const int past = (oldFlags & BFLAG_ANIM_LOOP) ? oldStart : oldEnd - 1;
        if (bone.blendFrame >= oldEnd) bone.blendFrame = static_cast<float>(past);
        if (bone.blendLerpFrame >= oldEnd) bone.blendLerpFrame = past;
      }
      bone.blendTime = blendTime;
      bone.blendStart = currentTime;
    }
  }
  bone.endFrame = endFrame;
  bone.startFrame = startFrame;
  bone.animSpeed = animSpeed;
  // A new start also ends a pause.
  bone.pauseTime = 0;
  bone.startTime = StartTimeFor(currentTime, setFrame, startFrame, animSpeed);
  // Replaces only the animation bits, so an angle override or ragdoll on the same bone carries on.
  bone.flags = (bone.flags & ~BFLAG_ANIM_MASK) | flags;
  return true;
}

// The flags, speed, times and blend passed in are unnamed and ignored. The entry gets a frozen
// animation of speed 1 with its blend cleared, and is added to the list if the bone has none.
bool T2_Set_Bone_Anim_No_BS(CTholk2Info& model, const mdxaHeader_t* skeleton, std::vector<boneInfo_t>& list,
                            const char* name, int startFrame, int endFrame, int, float, int, float, int) {
  int index = T2_Find_Bone(&model, list, name);
  const bool existing = index != -1;
  if (!existing) index = T2_Add_Bone(skeleton, list, name);
  if (index == -1) return false;
  boneInfo_t& bone = list[index];
  bone.blendLerpFrame = 0;
  bone.blendFrame = 0;
  bone.blendTime = 0;
  if (existing) bone.blendStart = 0;
  bone.endFrame = endFrame;
  bone.startFrame = startFrame;
  bone.animSpeed = 1.0f;
  bone.pauseTime = 0;
  bone.flags = (bone.flags & ~BFLAG_ANIM_MASK) | BFLAG_ANIM | BFLAG_ANIM_FREEZE;
  return true;
}

namespace {

// The clamps of the setters: out-of-range frames are corrected, not refused.
void ClampFrames(int numFrames, int& startFrame, int& endFrame, float& setFrame) {
  // The start is an index and must be below the frame count, while the end is exclusive and may
  // equal it. With 100 frames a start of 100 becomes 0, an end of 100 stays and an end of 101
  // becomes 1.
  if (startFrame < 0 || startFrame >= numFrames) startFrame = 0;
  if (endFrame < 1 || endFrame > numFrames) endFrame = 1;
  // -1 passes through, as it means that no frame was asked for. NaN needs its own test because it
  // fails both comparisons.
  if (setFrame != -1.0f && (setFrame < 0 || setFrame >= numFrames || std::isnan(setFrame))) setFrame = 0;
}

// An active ragdoll owns the bones, so new animations are refused meanwhile. The pointers are set
// up last, and callers may read the skeleton header only after this has succeeded.
bool UsableForAnimation(CTholk2Info* model) {
  return model && !(model->flags & T2FLAG_RAG_ACTIVE) && T2_SetupModelPointers(model);
}

}  // namespace

// The time argument is unnamed and not used; the start is reckoned from T2API_GetTime. A bone
// already in the list goes through T2_Set_Bone_Anim_Index, which can blend, and another one gets
// an entry here.
qboolean T2API_SetBoneAnim(CTholk2Info* model, const char* boneName, int startFrame, int endFrame, int flags,
                           float animSpeed, int, float setFrame, int blendTime) {
  if (!boneName || !UsableForAnimation(model)) return qfalse;
  const int numFrames = FrameCount(model);
  ClampFrames(numFrames, startFrame, endFrame, setFrame);
  model->skeletonStamp = 0;
  const int time = T2API_GetTime(0);
  const int found = T2_Find_Bone(model, model->boneList, boneName);
  if (found != -1)
    return T2_Set_Bone_Anim_Index(model->boneList, found, startFrame, endFrame, flags, animSpeed, time, setFrame,
                                  blendTime, numFrames)
               ? qtrue
               : qfalse;
  const int index = T2_Add_Bone(model->skeletonHeader, model->boneList, boneName);
  if (index == -1) return qfalse;
  boneInfo_t& bone = model->boneList[index];
  // Clears by hand what a reused slot may still hold from its last user.
  bone.blendLerpFrame = 0;
  bone.blendFrame = 0;
  bone.blendTime = 0;
  bone.startFrame = startFrame;
  bone.endFrame = endFrame;
  bone.animSpeed = animSpeed;
  bone.pauseTime = 0;
  bone.startTime = StartTimeFor(time, setFrame, startFrame, animSpeed);
  // A bone just added has no earlier animation of its own, so the blend flag is dropped.
  bone.flags = (bone.flags & ~BFLAG_ANIM_MASK) | (flags & ~BFLAG_ANIM_BLEND);
  return qtrue;
}

// The index is one into the override list. Unlike the version by name it adds nothing, and a free
// slot or an index outside the list is refused.
qboolean T2API_SetBoneAnimIndex(CTholk2Info* model, int boneIndex, int startFrame, int endFrame, int flags,
                                float animSpeed, int, float setFrame, int blendTime) {
  if (!UsableForAnimation(model)) return qfalse;
  const int numFrames = FrameCount(model);
  ClampFrames(numFrames, startFrame, endFrame, setFrame);
  model->skeletonStamp = 0;
  return T2_Set_Bone_Anim_Index(model->boneList, boneIndex, startFrame, endFrame, flags, animSpeed,
                                T2API_GetTime(0), setFrame, blendTime, numFrames)
             ? qtrue
             : qfalse;
}

qboolean T2API_GetBoneAnim(CTholk2Info* model, const char* boneName, int, float* currentFrame, int* startFrame,
                           int* endFrame, int* flags, float* animSpeed, qhandle_t*) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return qfalse;
  const int index = T2_Find_Bone(model, model->boneList, boneName);
  // The outputs stay as they were when the bone isn't listed. A listed bone without an animation
  // also gives qfalse, but gets the defaults written.
  if (index == -1) return qfalse;
  return T2_Get_Bone_Anim_Index(model->boneList, index, T2API_GetTime(0), currentFrame, startFrame, endFrame,
                                flags, animSpeed, FrameCount(model))
             ? qtrue
             : qfalse;
}

// Differs from the version by name when it fails: the defaults are written in each case, even for
// a null model, and the speed is 1 where the helper's default is 0.
qboolean T2API_GetBoneAnimIndex(CTholk2Info* model, int boneIndex, int, float* currentFrame, int* startFrame,
                                int* endFrame, int* flags, float* animSpeed, qhandle_t*) {
  if (model && T2_SetupModelPointers(model) && InRange(model->boneList, boneIndex) &&
      HasAnimation(model->boneList[boneIndex]) &&
      T2_Get_Bone_Anim_Index(model->boneList, boneIndex, T2API_GetTime(0), currentFrame, startFrame, endFrame,
                             flags, animSpeed, FrameCount(model)))
    return qtrue;
  if (endFrame) *endFrame = 1;
  if (startFrame) *startFrame = 0;
  if (flags) *flags = 0;
  if (currentFrame) *currentFrame = 0;
  if (animSpeed) *animSpeed = 1.0f;
  return qfalse;
}

namespace {

// Leaves the outputs alone on failure. A search that found nothing arrives here as -1 and is
// turned away by the range check, so callers pass its result straight on.
qboolean AnimRange(CTholk2Info* model, int index, int* startFrame, int* endFrame) {
  if (!InRange(model->boneList, index) || !HasAnimation(model->boneList[index])) return qfalse;
  if (startFrame) *startFrame = model->boneList[index].startFrame;
  if (endFrame) *endFrame = model->boneList[index].endFrame;
  return qtrue;
}

}  // namespace

qboolean T2API_GetAnimRange(CTholk2Info* model, const char* boneName, int* startFrame, int* endFrame) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return qfalse;
  return AnimRange(model, T2_Find_Bone(model, model->boneList, boneName), startFrame, endFrame);
}

qboolean T2API_GetAnimRangeIndex(CTholk2Info* model, int boneIndex, int* startFrame, int* endFrame) {
  if (!model || !T2_SetupModelPointers(model)) return qfalse;
  return AnimRange(model, boneIndex, startFrame, endFrame);
}

namespace {

// Resumes a paused animation from the frame it was paused at.
bool Resume(CTholk2Info* model, int index, int time) {
  std::vector<boneInfo_t>& list = model->boneList;
  float frame = 0;
  // Has to be read while the pause still stands, since starting the animation again clears the
  // pause time the frame depends on.
  if (!T2_Get_Bone_Anim_Index(list, index, time, &frame, nullptr, nullptr, nullptr, nullptr, FrameCount(model)))
    return false;
  const boneInfo_t& bone = list[index];
  // Starts the same range again with the held frame as setFrame, which moves the start time
  // forward by the length of the pause. Held at frame 20 of a range from 10 at speed 1 and resumed
  // at 10000, it gets the start 9500. The blend time of 0 leaves nothing to fade.
  T2_Set_Bone_Anim_Index(list, index, bone.startFrame, bone.endFrame, bone.flags, bone.animSpeed, time, frame, 0,
                         FrameCount(model));
  list[index].pauseTime = 0;
  return true;
}

}  // namespace

// Works as a switch: the first call pauses and the next one resumes. The time argument is ignored.
qboolean T2API_PauseBoneAnim(CTholk2Info* model, const char* boneName, int) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return qfalse;
  const int index = T2_Find_Bone(model, model->boneList, boneName);
  if (index == -1) return qfalse;
  const int time = T2API_GetTime(0);
  // A pause time of 0 means running, so the field serves both as the flag and as the moment to
  // hold.
  if (!model->boneList[index].pauseTime) {
    model->boneList[index].pauseTime = time;
    return qtrue;
  }
  return Resume(model, index, time) ? qtrue : qfalse;
}

qboolean T2API_PauseBoneAnimIndex(CTholk2Info* model, int boneIndex, int) {
  if (!model || !T2_SetupModelPointers(model) || !InRange(model->boneList, boneIndex)) return qfalse;
  boneInfo_t& bone = model->boneList[boneIndex];
  const int time = T2API_GetTime(0);
  if (!bone.pauseTime) {
    bone.pauseTime = time;
    return qtrue;
  }
  // Only an entry in use with an animation can be resumed; for others the pause time stays as it
  // is.
  if (bone.boneNumber < 0 || !HasAnimation(bone)) return qfalse;
  return Resume(model, boneIndex, time) ? qtrue : qfalse;
}

qboolean T2API_IsPaused(CTholk2Info* model, const char* boneName) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return qfalse;
  const int index = T2_Find_Bone(model, model->boneList, boneName);
  return index != -1 && model->boneList[index].pauseTime ? qtrue : qfalse;
}

namespace {

// The entry is given up only if no angle or ragdoll flag is left on it. The result is a constant
// true, so that callers can join it to their own checks.
bool StopAnimation(boneInfo_t& bone) {
  bone.flags &= ~BFLAG_ANIM_MASK;
  FreeIfUnused(bone);
  return true;
}

// The counterpart for angle overrides: a bone that is still animated keeps its entry and plays on
// without the override.
bool StopAngles(CTholk2Info* model, boneInfo_t& bone) {
  bone.flags &= ~BFLAG_ANGLES_MASK;
  FreeIfUnused(bone);
  model->skeletonStamp = 0;
  return true;
}

}  // namespace

qboolean T2API_StopBoneAnim(CTholk2Info* model, const char* boneName) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return qfalse;
  const int index = T2_Find_Bone(model, model->boneList, boneName);
  return index != -1 && StopAnimation(model->boneList[index]) ? qtrue : qfalse;
}

// A free slot counts as a failure here, since there is nothing to stop.
qboolean T2API_StopBoneAnimIndex(CTholk2Info* model, int boneIndex) {
  if (!model || !T2_SetupModelPointers(model) || !InRange(model->boneList, boneIndex) ||
      model->boneList[boneIndex].boneNumber < 0)
    return qfalse;
  return StopAnimation(model->boneList[boneIndex]) ? qtrue : qfalse;
}

qboolean T2API_StopBoneAngles(CTholk2Info* model, const char* boneName) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return qfalse;
  const int index = T2_Find_Bone(model, model->boneList, boneName);
  return index != -1 && StopAngles(model, model->boneList[index]) ? qtrue : qfalse;
}

qboolean T2API_StopBoneAnglesIndex(CTholk2Info* model, int boneIndex) {
  if (!model || !T2_SetupModelPointers(model) || !InRange(model->boneList, boneIndex) ||
      model->boneList[boneIndex].boneNumber < 0)
    return qfalse;
  return StopAngles(model, model->boneList[boneIndex]) ? qtrue : qfalse;
}

// Takes the entry out only if it has no flags left. qtrue means that the bone was listed, not that
// it was freed, so animations and overrides have to be stopped first.
qboolean T2API_RemoveBone(CTholk2Info* model, const char* boneName) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return qfalse;
  const int index = T2_Find_Bone(model, model->boneList, boneName);
  if (index == -1) return qfalse;
  FreeIfUnused(model->boneList[index]);
  return qtrue;
}

// Returns the list index that the functions ending in Index expect, or -1. With addIfNotFound, a
// bone the skeleton knows gets an entry without flags, which has no effect on the pose until
// something is set on it.
int T2API_GetBoneIndex(CTholk2Info* model, const char* boneName, qboolean addIfNotFound) {
  if (!model || !boneName || !T2_SetupModelPointers(model)) return -1;
  return T2_Get_Bone_Index(model, boneName, addIfNotFound != qfalse);
}

qboolean T2API_SetAnimIndex(CTholk2Info* model, int index) {
  if (!model) return qfalse;
  // Setting the same index again must not disturb running animations, so it returns before
  // anything is cleared.
  if (model->animIndexOffset == index) return qtrue;
  model->animIndexOffset = index;
  model->skeletonSize = 0;  // the new skeleton's size becomes the reference
  // Frame ranges and angles were set for the old skeleton, so they are switched off. The entries
  // themselves stay with their numbers, and indices held by callers still lead to them.
  for (boneInfo_t& bone : model->boneList) bone.flags &= ~(BFLAG_ANIM_MASK | BFLAG_ANGLES_MASK);
  return qtrue;
}

int T2API_GetAnimIndex(CTholk2Info* model) { return model ? model->animIndexOffset : 0; }
