// Animation frame timing: the two frames an animation override shows at a time and the
// weight between them, for looping, frozen, paused and backward animations.
#include <climits>
#include <cmath>

#include "skeletal/t2_local.h"

int T2_TruncToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

namespace {

void EndAnimation(boneInfo_t& bone) { bone.flags &= ~BFLAG_ANIM_MASK; }

}  // namespace

void T2_TimingModel(boneInfo_t& bone, int currentTime, int, int& currentFrame, int& newFrame, float& lerp) {
  const int64_t now = bone.pauseTime ? bone.pauseTime : currentTime;
  float ticks = static_cast<float>(now - bone.startTime) / 50.0f;
  if (ticks < 0) ticks = 0;
  const int start = bone.startFrame, end = bone.endFrame;
  const float speed = bone.animSpeed;
  const bool looping = bone.flags & BFLAG_ANIM_LOOP;
  const bool frozen = (bone.flags & (BFLAG_ANIM | BFLAG_ANIM_FREEZE)) == (BFLAG_ANIM | BFLAG_ANIM_FREEZE);

  if (start == end) {
    int frame = speed >= 0 ? end - 1 : end + 1;
    if (frame < 0) frame = 0;
    currentFrame = newFrame = frame;
    lerp = 0;
    return;
  }
  const float position = start + speed * ticks;
  const float length = static_cast<float>(end - start);

  if (speed > 0) {
    if (position <= end - 1) {
      currentFrame = T2_TruncToInt(position);
      lerp = position - currentFrame;
      newFrame = currentFrame + 1;
      if (newFrame >= end) newFrame = looping ? start : end - 1;
    } else if (looping && position < end) {
      currentFrame = T2_TruncToInt(position);
      lerp = position - currentFrame;
      newFrame = start;  // the last frame blends into the first
    } else if (looping) {
      const float wrapped = start + std::fmod(position - end, length);
      currentFrame = T2_TruncToInt(wrapped);
      lerp = wrapped - currentFrame;
      newFrame = wrapped >= end - 1 ? start : currentFrame + 1;
    } else if (frozen) {
      currentFrame = newFrame = end - 1;
      lerp = 0;
    } else {
      EndAnimation(bone);
    }
    return;
  }

  // Zero speed (which shows the start frame) and backward play before the end.
  if (!(speed < 0) || position >= end + 1) {
    const float up = std::ceil(position);
    currentFrame = T2_TruncToInt(up);
    lerp = up - position;
    if (currentFrame > start) {
      currentFrame = newFrame = start;
      lerp = 0;
      return;
    }
    newFrame = currentFrame - 1;
    if (newFrame < end + 1) newFrame = looping ? start : end + 1;
    return;
  }

  if (looping && position >= end) {
    currentFrame = end;
    lerp = (end + 1) - position;
    newFrame = start;
  } else if (looping) {
    const float wrapped = start + std::fmod(position - end, length);
    const float up = std::ceil(wrapped);
    currentFrame = T2_TruncToInt(up);
    lerp = up - wrapped;
    newFrame = currentFrame <= end + 1 ? start : currentFrame - 1;
  } else if (frozen) {
    currentFrame = newFrame = end + 1;
    lerp = 0;
  } else {
    EndAnimation(bone);
  }
}
