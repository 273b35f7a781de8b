// The millisecond clock: a monotonic clock counted from the start of the second in
// which it was first read, and the fake clock that tests advance by hand.
#include <ctime>

#include "platform/platform.h"

static int64_t sys_timeBase;  // whole second of the first read; 0 means not yet set
static bool sys_timeBaseSet;

static bool fakeClock;
static int64_t fakeTime;
static int fakeStep;

int Sys_Milliseconds() {
  if (fakeClock) {
    int64_t now = fakeTime;
    fakeTime += fakeStep;
    return static_cast<int32_t>(static_cast<uint32_t>(now));
  }
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (!sys_timeBaseSet) {
    sys_timeBase = ts.tv_sec;
    sys_timeBaseSet = true;
  }
  return Sys_ClockToMilliseconds(ts.tv_sec, ts.tv_nsec, sys_timeBase);
}

int Sys_ClockToMilliseconds(int64_t seconds, int64_t nanoseconds, int64_t baseSecond) {
  int64_t msec = (seconds - baseSecond) * 1000 + nanoseconds / 1000000;
  // The count is a 32-bit value that wraps after about 24.8 days; wrap it in unsigned
  // arithmetic rather than overflow a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(msec)));
}

void Sys_SetFakeClock(bool enabled, int startMsec, int stepPerRead) {
  fakeClock = enabled;
  fakeTime = startMsec;
  fakeStep = stepPerRead;
}

void Sys_AdvanceFakeClock(int msec) { fakeTime += msec; }
