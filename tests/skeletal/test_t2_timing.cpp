// Frame timing of animation overrides: forward, looping, frozen, ending, paused, future and
// backward animations.
#include <climits>
#include <cmath>

#include "test_t2_fixture.h"

namespace {

// One call of T2_TimingModel and what it must give. A range leaves out its end frame: frozen at
// its end, 10 to 20 shows 19, and 20 down to 10 shows 11.
struct TimingCase {
  const char* what;
  int start, end;
  float speed;
  int flags;
  // A pauseTime other than 0 stands in for now, so a bone paused at 100 shows the same frame at
  // 5000; 0 means running.
  int startTime, pauseTime, now;
  int current, next;
  float lerp;
  bool ends = false;  // the animation flags are cleared and the results left alone
};

// Results the timing leaves alone keep -7; flags other than the animation's stay.
void ExpectTiming(const TimingCase& c) {
  boneInfo_t bone{};
  bone.startFrame = c.start;
  bone.endFrame = c.end;
  bone.animSpeed = c.speed;
  // The extra flag does not belong to the animation, so the last check can tell clearing the
  // animation's flags from clearing them all.
  bone.flags = c.flags | BFLAG_ANGLES_POST;
  bone.startTime = c.startTime;
  bone.pauseTime = c.pauseTime;
  // No case expects -7 as a computed frame or weight, so finding it afterwards shows that the
  // output was not written.
  int current = -7, next = -7;
  float lerp = -7;
  T2_TimingModel(bone, c.now, 100, current, next, lerp);
  EXPECT_EQ(current, c.current) << c.what;
  EXPECT_EQ(next, c.next) << c.what;
  EXPECT_NEAR(lerp, c.lerp, 1e-5f) << c.what;
  EXPECT_EQ(bone.flags, c.ends ? BFLAG_ANGLES_POST : c.flags | BFLAG_ANGLES_POST) << c.what;
}

TEST(T2TimingTest, FramesAndWeights) {
  const int anim = BFLAG_ANIM, loop = BFLAG_ANIM | BFLAG_ANIM_LOOP, freeze = BFLAG_ANIM | BFLAG_ANIM_FREEZE;
  // At speed 1 a frame lasts 50 units of time. At 125, a start of 10 gives 10 + 2.5, so frame 12
  // blends halfway into 13; at 600, 12 frames have passed in a range of 10 and a loop shows 10 +
  // 2. Backward from 20, 125 gives 20 - 2.5: frame 18 blends into 17.
  const TimingCase cases[] = {
      {"forward", 10, 20, 1, anim, 0, 0, 100, 12, 13, 0},
      {"forward with fraction", 10, 20, 1, anim, 0, 0, 125, 12, 13, 0.5f},
      {"last frame loops to the first", 10, 20, 1, loop, 0, 0, 475, 19, 10, 0.5f},
      {"last frame frozen", 10, 20, 1, freeze, 0, 0, 475, 19, 19, 0},
      {"last frame ends", 10, 20, 1, anim, 0, 0, 475, -7, -7, -7, true},
      {"loop wraps", 10, 20, 1, loop, 0, 0, 600, 12, 13, 0},
      {"paused holds its frame", 10, 20, 1, anim, 0, 100, 5000, 12, 13, 0},
      {"future start shows the start", 10, 20, 1, anim, 1000, 0, 100, 10, 11, 0},
      {"empty range", 0, 0, 1, anim, 0, 0, 300, 0, 0, 0},
      {"empty range backward", 5, 5, -1, anim, 0, 0, 300, 6, 6, 0},
      {"backward", 20, 10, -1, anim, 0, 0, 100, 18, 17, 0},
      {"backward with fraction", 20, 10, -1, anim, 0, 0, 125, 18, 17, 0.5f},
      {"backward frozen", 20, 10, -1, freeze, 0, 0, 1000, 11, 11, 0},
      {"backward ends", 20, 10, -1, anim, 0, 0, 1000, -7, -7, -7, true},
      {"backward loop at its end", 20, 10, -1, loop, 0, 0, 475, 10, 20, 0.5f},
      {"backward loop wraps", 20, 10, -1, loop, 0, 0, 600, 18, 17, 0},
      // At zero speed the next frame carries no weight: the start frame is what shows.
      {"zero speed shows the start", 10, 20, 0, anim, 0, 0, 5000, 10, 21, 0},
  };
  for (const TimingCase& c : cases) ExpectTiming(c);
}

TEST(T2TimingTest, BrokenSpeedsGiveFramesNotUndefinedValues) {
  for (float speed : {1e30f, -1e30f, std::nanf(""), 1e-30f}) {
    boneInfo_t bone{};
    bone.startFrame = 0;
    bone.endFrame = 10;
    bone.animSpeed = speed;
    bone.flags = BFLAG_ANIM | BFLAG_ANIM_LOOP;
    // The time passed is 4000000000, more than an int holds, so the two times cannot be subtracted
    // as plain ints.
    bone.startTime = -2000000000;
    int current = 0, next = 0;
    float lerp = 0;
    T2_TimingModel(bone, 2000000000, 10, current, next, lerp);
    // The exact frame is left open for such speeds; it must only stay within one frame of the
    // range's end.
    EXPECT_LE(std::abs(current), 11) << speed;
  }
}

// Ranges a damaged savegame restores at the ends of the ints: the frames either side of them
// are worked without wrapping around.
TEST(T2TimingTest, RangesAtTheEndsOfTheIntsDoNotWrap) {
  const int anim = BFLAG_ANIM, loop = BFLAG_ANIM | BFLAG_ANIM_LOOP, freeze = BFLAG_ANIM | BFLAG_ANIM_FREEZE;
  // Forward playing freezes one before the end and backward one after it, but no int lies below
  // INT_MIN or above INT_MAX, so there the end itself is shown. The span from INT_MIN to INT_MAX
  // is 4294967295 frames, which does not fit an int either.
  const TimingCase cases[] = {
      {"forward past an end at the lowest int", 0, INT_MIN, 1, anim, 0, 0, 100, -7, -7, -7, true},
      {"frozen before an end at the lowest int", 0, INT_MIN, 1, freeze, 0, 0, 100, INT_MIN, INT_MIN, 0},
      {"looping past an end at the lowest int", 0, INT_MIN, 1, loop, 0, 0, 100, 0, 0, 0},
      {"backward past an end at the highest int", 0, INT_MAX, -1, anim, 0, 0, 100, -7, -7, -7, true},
      {"backward frozen past it", 0, INT_MAX, -1, freeze, 0, 0, 100, INT_MAX, INT_MAX, 0},
      {"forward onto the highest int", INT_MAX - 1, INT_MAX, 1, anim, 0, 0, 100, INT_MAX, INT_MAX - 1, 0},
      {"the whole range of the ints", INT_MIN, INT_MAX, 1, loop, 0, 0, 100, INT_MIN, INT_MIN + 1, 0},
      {"empty range at the lowest int", INT_MIN, INT_MIN, 1, anim, 0, 0, 100, 0, 0, 0},
      {"empty range backward at the highest int", INT_MAX, INT_MAX, -1, anim, 0, 0, 100, INT_MAX, INT_MAX, 0},
  };
  for (const TimingCase& c : cases) ExpectTiming(c);
}

}  // namespace
