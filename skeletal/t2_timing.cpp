// Animation frame timing: the two frames an animation override shows at a time and the
// weight between them, for looping, frozen, paused and backward animations.
#include <algorithm>
#include <climits>
#include <cmath>

#include "skeletal/t2_local.h"

// Turns elapsed time into two frame numbers and a weight, lerp, which is newFrame's share of the
// blend. T2_TimingModel counts time in ticks of 50, moves from startFrame by animSpeed frames per
// tick, then picks a case by direction and by the loop and freeze flags. Float positions become
// ints through T2_TruncToInt, which saturates and maps NaN to 0, since an out-of-range cast is
// undefined. An animation that has run out loses its flags and leaves all three outputs unwritten,
// so the caller must have set them beforehand.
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
  // A nonzero pauseTime replaces the clock, so the position stands still; zero means not paused.
  const int now = bone.pauseTime ? bone.pauseTime : currentTime;
  float ticks = static_cast<float>(Com_TimeDiff(now, bone.startTime)) / 50.0f;
  // A start time still ahead of the clock holds the start frame.
  if (ticks < 0) ticks = 0;
  // Frames are worked in 64 bits: a damaged savegame's range may lie at the ends of the ints.
  const int64_t start = bone.startFrame, end = bone.endFrame;
  const float speed = bone.animSpeed;
  const bool looping = bone.flags & BFLAG_ANIM_LOOP;
  const bool frozen = (bone.flags & (BFLAG_ANIM | BFLAG_ANIM_FREEZE)) == (BFLAG_ANIM | BFLAG_ANIM_FREEZE);

  // Must come before the wrapping below, where fmod by a length of 0 gives NaN. A range of 5 to 5
  // shows frame 4 forward and 6 backward.
  if (start == end) {
    const int64_t frame = speed >= 0 ? end - 1 : end + 1;
    currentFrame = newFrame = Com_ClampToInt(std::max<int64_t>(frame, 0));
    lerp = 0;
    return;
  }
  const float position = static_cast<float>(start) + speed * ticks;
  const float length = static_cast<float>(end - start);
  const float last = static_cast<float>(end - 1), first = static_cast<float>(end + 1);

  if (speed > 0) {
    if (position <= last) {
      currentFrame = T2_TruncToInt(position);
      lerp = position - static_cast<float>(currentFrame);
      const int64_t next = static_cast<int64_t>(currentFrame) + 1;
      // For frames 10 to 20, position 18.5 blends 18 into 19; position 19 pairs with 10 when
      // looping and with itself otherwise.
      newFrame = Com_ClampToInt(next < end ? next : looping ? start : end - 1);
    } else if (looping && position < static_cast<float>(end)) {
      currentFrame = T2_TruncToInt(position);
      lerp = position - static_cast<float>(currentFrame);
      newFrame = Com_ClampToInt(start);  // the last frame blends into the first
    } else if (looping) {
      // With frames 10 to 20, position 23.5 wraps to 10 + fmod(3.5, 10) = 13.5, so 13 and 14 are
      // shown half and half.
      const float wrapped = static_cast<float>(start) + std::fmod(position - static_cast<float>(end), length);
      currentFrame = T2_TruncToInt(wrapped);
      lerp = wrapped - static_cast<float>(currentFrame);
      newFrame = Com_ClampToInt(wrapped >= last ? start : static_cast<int64_t>(currentFrame) + 1);
    } else if (frozen) {
      currentFrame = newFrame = Com_ClampToInt(end - 1);
      lerp = 0;
    } else {
      EndAnimation(bone);
    }
    return;
  }

  // Zero speed (which shows the start frame) and backward play before the end.
  if (!(speed < 0) || position >= first) {
    const float up = std::ceil(position);
    currentFrame = T2_TruncToInt(up);
    lerp = up - position;
    // Large frame numbers can round upwards as floats: 16777219 becomes 16777220, which would lie
    // outside the range.
    if (currentFrame > start) {
      currentFrame = newFrame = Com_ClampToInt(start);
      lerp = 0;
      return;
    }
    const int64_t next = static_cast<int64_t>(currentFrame) - 1;
    newFrame = Com_ClampToInt(next >= end + 1 ? next : looping ? start : end + 1);
    return;
  }

  if (looping && position >= static_cast<float>(end)) {
    currentFrame = Com_ClampToInt(end);
    lerp = first - position;
    newFrame = Com_ClampToInt(start);
  } else if (looping) {
    // Both fmod arguments are negative here: from 20 down to 10, position 7 gives 20 + fmod(-3,
    // -10) = 17.
    const float wrapped = static_cast<float>(start) + std::fmod(position - static_cast<float>(end), length);
    const float up = std::ceil(wrapped);
    currentFrame = T2_TruncToInt(up);
    lerp = up - wrapped;
    newFrame = Com_ClampToInt(currentFrame <= end + 1 ? start : static_cast<int64_t>(currentFrame) - 1);
  } else if (frozen) {
    currentFrame = newFrame = Com_ClampToInt(end + 1);
    lerp = 0;
  } else {
    EndAnimation(bone);
  }
}
