// The input layer's own records, shared by its files and its tests: the raw input records,
// the ring the input handler fills, the key table and the grab rule.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

// Record classes and codes. A code's IECODE_UP_PREFIX bit marks a release.
enum {
  IECLASS_RAWKEY = 1,       // code: the physical key (an SDL scancode)
  IECLASS_RAWMOUSE = 2,     // code: a button, or IECODE_NOBUTTON for motion only
  IECLASS_MOUSEWHEEL = 22,  // the extended mouse: wheel steps and the fourth button
};
enum {
  IECODE_UP_PREFIX = 0x8000,
  IECODE_LBUTTON = 0x68,
  IECODE_RBUTTON = 0x69,
  IECODE_MBUTTON = 0x6A,
  IECODE_NOBUTTON = 0xFF,
  NM_WHEEL_UP = 0x7A,
  NM_WHEEL_DOWN = 0x7B,
  NM_BUTTON_FOURTH = 0x7E,
};

// One raw input record as the handler sees it.
struct inputRecord_t {
  uint8_t ie_class;
  uint16_t code;
  int x, y;          // relative motion of a mouse record
  uint8_t chars[2];  // what the keyboard layout makes of a key press; 0 for nothing
};

#define IN_RING_SIZE 32  // a power of two; holds at most 31 records

// The handler is the ring's only writer and the engine thread its only reader.
struct inputRing_t {
  inputRecord_t imsgs[IN_RING_SIZE];
  std::atomic<unsigned> imsghigh{0};  // the slot the handler writes next
  std::atomic<unsigned> imsglow{0};   // the slot the engine thread reads next
  std::atomic<int> mx{0}, my{0};      // motion taken while the grab applies
  std::atomic<bool> in_dograb{true};  // written by the engine thread, read by the handler
  std::atomic<int> dropped{0};        // records a full ring refused
};

// The handler: copies the records the engine wants into the ring and takes the motion of
// the grabbed mouse. It may run on any thread and calls no engine function.
void IN_KeyboardHandler(const inputRecord_t* records, int count);
// The handler's copy into the ring; a full ring drops the record and counts it.
void IN_RingPut(const inputRecord_t& record);
// The engine thread's half: turns the ring's records, then the wheel steps of the window's
// messages, into system events, all with one time, and reports the drops.
void IN_DrainRing();

// The engine key of a physical key; 0 when it has none.
int IN_KeyForScancode(int scancode);
#define IN_NUM_SCANCODES 512

// Whether the mouse is kept from the desktop: always on a full-screen display, else not
// while the console is open or a level is loading.
bool IN_WantsGrab(bool fullscreen, int keyCatchers, int connectionState);

// Test seams: the ring itself, and whether the mouse is grabbed now.
inputRing_t& IN_Ring();
bool IN_MouseActive();
