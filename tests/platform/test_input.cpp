// Tests of the input layer: the key table as data and the grab rule, and on a display, SDL
// events pushed into the window's queue coming out as the engine's events, the ring filled
// from another thread, the grab following the console and the window's own messages. The
// window must keep the keyboard focus, so these run while no other window opens.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "core/common.h"
#include "core/core.h"
#include "platform/glimp.h"
#include "platform/in_local.h"
#include "platform/x_keyboard.h"
#include "shared/q_keycodes.h"
#include "support/console_state.h"
#include "support/run_program.h"

namespace {

TEST(InputKeys, ScancodeTable) {
  const struct {
    SDL_Scancode scancode;
    int key;
  } rows[] = {
      {SDL_SCANCODE_GRAVE, 96},        {SDL_SCANCODE_1, 49},          {SDL_SCANCODE_9, 57},
      {SDL_SCANCODE_0, 48},            {SDL_SCANCODE_MINUS, 45},      {SDL_SCANCODE_EQUALS, 61},
      {SDL_SCANCODE_BACKSLASH, 92},    {SDL_SCANCODE_Q, 'q'},         {SDL_SCANCODE_P, 'p'},
      {SDL_SCANCODE_LEFTBRACKET, '['}, {SDL_SCANCODE_RIGHTBRACKET, ']'},
      {SDL_SCANCODE_A, 97},            {SDL_SCANCODE_L, 'l'},         {SDL_SCANCODE_SEMICOLON, ';'},
      {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_NONUSHASH, 92},  {SDL_SCANCODE_NONUSBACKSLASH, 60},
      {SDL_SCANCODE_Z, 'z'},           {SDL_SCANCODE_M, 'm'},         {SDL_SCANCODE_COMMA, 44},
      {SDL_SCANCODE_PERIOD, 46},
      {SDL_SCANCODE_SLASH, 47},  // the slash key is the slash, not a second backslash
      {SDL_SCANCODE_KP_0, 16},         {SDL_SCANCODE_KP_1, 17},       {SDL_SCANCODE_KP_5, 21},
      {SDL_SCANCODE_KP_9, 25},         {SDL_SCANCODE_KP_PERIOD, 14},  {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_KP_MINUS, 12},     {SDL_SCANCODE_KP_DIVIDE, 247}, {SDL_SCANCODE_KP_MULTIPLY, 215},
      {SDL_SCANCODE_KP_PLUS, 11},      {SDL_SCANCODE_NUMLOCKCLEAR, 5},
      {SDL_SCANCODE_SPACE, 32},        {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},
      {SDL_SCANCODE_RETURN, 10},       {SDL_SCANCODE_ESCAPE, 27},     {SDL_SCANCODE_DELETE, 127},
      {SDL_SCANCODE_INSERT, 143},      {SDL_SCANCODE_PAGEUP, 145},    {SDL_SCANCODE_PAGEDOWN, 158},
      {SDL_SCANCODE_HOME, 144},        {SDL_SCANCODE_END, 157},       {SDL_SCANCODE_UP, 170},
      {SDL_SCANCODE_DOWN, 171},        {SDL_SCANCODE_RIGHT, 173},     {SDL_SCANCODE_LEFT, 172},
      {SDL_SCANCODE_F1, 28},           {SDL_SCANCODE_F4, 31},         {SDL_SCANCODE_F5, 132},
      {SDL_SCANCODE_F8, 135},          {SDL_SCANCODE_F9, 149},        {SDL_SCANCODE_F10, 150},
      {SDL_SCANCODE_F11, 151},         {SDL_SCANCODE_F12, 152},       {SDL_SCANCODE_LSHIFT, 1},
      {SDL_SCANCODE_RSHIFT, 1},        {SDL_SCANCODE_CAPSLOCK, 4},    {SDL_SCANCODE_LCTRL, 2},
      {SDL_SCANCODE_RCTRL, 2},         {SDL_SCANCODE_LALT, 3},        {SDL_SCANCODE_RALT, 3},
      {SDL_SCANCODE_SCROLLLOCK, 6},    {SDL_SCANCODE_PRINTSCREEN, 15}, {SDL_SCANCODE_PAUSE, 7},
      {SDL_SCANCODE_LGUI, 0},          {SDL_SCANCODE_F13, 0},         {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IN_KeyForScancode(row.scancode), row.key) << SDL_GetScancodeName(row.scancode);
  }
  // Every letter and digit, and nothing outside the table's range.
  for (int i = 0; i < 26; i++) {
    EXPECT_EQ(IN_KeyForScancode(SDL_SCANCODE_A + i), 'a' + i);
  }
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(IN_KeyForScancode(SDL_SCANCODE_1 + i), '1' + i);
  }
  int mapped = 0;
  for (int sc = 0; sc < IN_NUM_SCANCODES; sc++) {
    mapped += IN_KeyForScancode(sc) != 0;
  }
  EXPECT_EQ(mapped, 103);  // the keys of a standard 105-key keyboard but the two GUI keys and menu
  EXPECT_EQ(IN_KeyForScancode(-1), 0);
  EXPECT_EQ(IN_KeyForScancode(IN_NUM_SCANCODES), 0);
}

TEST(InputGrab, Rule) {
  const struct {
    bool fullscreen;
    int catchers;
    int state;
    bool grab;
  } rows[] = {
      {true, CATCHER_CONSOLE, CONN_LOADING, true},  // full screen always keeps the mouse
      {false, 0, CONN_ACTIVE, true},
      {false, 0, CONN_DISCONNECTED, true},
      {false, CATCHER_MENUS, CONN_DISCONNECTED, true},
      {false, CATCHER_CONSOLE, CONN_ACTIVE, false},
      {false, CATCHER_CONSOLE | CATCHER_MENUS, CONN_DISCONNECTED, false},
      {false, 0, CONN_LOADING, false},
      {false, 0, CONN_PRIMED, false},
      {false, 0, CONN_CHALLENGING, false},
      {false, 0, CONN_CINEMATIC, false},
      {false, 0, CONN_UNINITIALISED, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IN_WantsGrab(row.fullscreen, row.catchers, row.state), row.grab)
        << row.fullscreen << " " << row.catchers << " " << row.state;
  }
}

TEST(InputLifecycle, ShutdownAndFrameWithoutInitDoNothing) {
  Sys_ClearEvents();
  IN_Shutdown();
  IN_Frame();
  EXPECT_EQ(Sys_GetEvent().evType, SYSEV_NONE);
  EXPECT_FALSE(IN_MouseActive());
}

struct Event {
  sysEventType_t type;
  int value, value2, time;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << "{" << e.type << " " << e.value << " " << e.value2 << " @" << e.time << "}";
}

constexpr sysEventType_t KEY = SYSEV_KEY;
constexpr sysEventType_t CHAR = SYSEV_CHAR;

// The ring alone, between a writer thread and the engine thread's drain.
class InputRing : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    Cvar_Set("developer", "1");
    Key_SetCatcher(0);
    Sys_ClearEvents();
    inputRing_t& ring = IN_Ring();
    ring.imsglow = ring.imsghigh.load();
    ring.dropped = 0;
  }
  void TearDown() override { Sys_ClearEvents(); }

  // One drain: the keys it queued, and the drop warnings it printed.
  std::vector<int> Drain(size_t* warnings) {
    std::vector<int> keys;
    std::string out = CapturePrints([&] {
      IN_DrainRing();
      for (sysEvent_t ev = Sys_GetEvent(); ev.evType != SYSEV_NONE; ev = Sys_GetEvent()) {
        if (ev.evType == SYSEV_KEY) {
          keys.push_back(ev.evValue);
        }
      }
    });
    *warnings += CountIn(out, "WARNING: dropped input event\n");
    return keys;
  }
};

inputRecord_t KeyPress(int i) {
  inputRecord_t press{};
  press.ie_class = IECLASS_RAWKEY;
  press.code = static_cast<uint16_t>(SDL_SCANCODE_A + i % 26);
  return press;
}

TEST_F(InputRing, FullRingDropsAndCountsWhatArrivesFromAnotherThread) {
  std::thread producer([] {
    for (int i = 0; i < 40; i++) {
      IN_RingPut(KeyPress(i));
    }
  });
  producer.join();
  size_t warnings = 0;
  std::vector<int> keys = Drain(&warnings);
  ASSERT_EQ(keys.size(), 31u);
  for (int i = 0; i < 31; i++) {
    EXPECT_EQ(keys[i], 'a' + i % 26);
  }
  EXPECT_EQ(warnings, 9u);
}

TEST_F(InputRing, KeepsOrderAgainstAConcurrentReader) {
  constexpr size_t kSent = 3000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (size_t i = 0; i < kSent; i++) {
      IN_RingPut(KeyPress(static_cast<int>(i)));
      if (i % 16 == 0) {
        std::this_thread::yield();
      }
    }
    done = true;
  });
  std::vector<int> received;
  size_t drops = 0;
  while (!done) {
    std::vector<int> keys = Drain(&drops);
    received.insert(received.end(), keys.begin(), keys.end());
  }
  producer.join();
  std::vector<int> keys = Drain(&drops);
  received.insert(received.end(), keys.begin(), keys.end());
  // Every record arrived or was counted, and in the order it was sent.
  EXPECT_EQ(received.size() + drops, kSent);
  size_t sent = 0;
  for (int key : received) {
    while (sent < kSent && 'a' + static_cast<int>(sent % 26) != key) {
      sent++;
    }
    ASSERT_LT(sent, kSent);
    sent++;
  }
}

class GlFocusInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleState();
    Cvar_Set("r_mode", "0");
    Cvar_Set("r_fullscreen", "0");
    // A level loading leaves the pointer free: only one test here takes it, since tests that
    // run at once on one display would wait for each other's pointer grab.
    cls.state = CONN_LOADING;
    cls.glConfig.isFullscreen = 0;
    Key_SetCatcher(0);
    Sys_SetFakeClock(true, 5000, 0);
    CapturePrints([] { GLimp_Init(); });
    window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
  }
  void TearDown() override {
    GLimp_ShutdownVideo();
    Sys_ClearEvents();
    Sys_SetFakeClock(false);
    Key_SetCatcher(0);
  }

  void PushWindow(Uint8 event, int data1 = 0, int data2 = 0) {
    SDL_Event ev{};
    ev.type = SDL_WINDOWEVENT;
    ev.window.windowID = SDL_GetWindowID(window);
    ev.window.event = event;
    ev.window.data1 = data1;
    ev.window.data2 = data2;
    SDL_PushEvent(&ev);
  }
  void PushKey(SDL_Scancode scancode, bool down, const char* text = nullptr) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.windowID = SDL_GetWindowID(window);
    ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    ev.key.keysym.scancode = scancode;
    SDL_PushEvent(&ev);
    if (text) {
      SDL_Event t{};
      t.type = SDL_TEXTINPUT;
      t.text.windowID = ev.key.windowID;
      SDL_strlcpy(t.text.text, text, sizeof(t.text.text));
      SDL_PushEvent(&t);
    }
  }
  void PushButton(Uint8 button, bool down) {
    SDL_Event ev{};
    ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    ev.button.windowID = SDL_GetWindowID(window);
    ev.button.button = button;
    ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&ev);
  }
  void PushMotion(int dx, int dy) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SDL_GetWindowID(window);
    ev.motion.xrel = dx;
    ev.motion.yrel = dy;
    SDL_PushEvent(&ev);
  }
  void PushWheel(int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.windowID = SDL_GetWindowID(window);
    ev.wheel.y = y;
    ev.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&ev);
  }

  // One pass of the main loop's input pump, and every event it queued.
  std::vector<Event> Frame() {
    IN_Frame();
    std::vector<Event> out;
    for (sysEvent_t ev = Sys_GetEvent(); ev.evType != SYSEV_NONE; ev = Sys_GetEvent()) {
      // The window system's own pointer motion is not what these tests drive.
      if (ev.evType != SYSEV_MOUSE || expectMotion) {
        out.push_back({ev.evType, ev.evValue, ev.evValue2, ev.evTime});
      }
    }
    return out;
  }

  SDL_Window* window = nullptr;
  bool expectMotion = false;
};

TEST_F(GlFocusInput, KeysAndTheirCharactersWhileTheConsoleIsOpen) {
  PushKey(SDL_SCANCODE_A, true, "a");
  PushKey(SDL_SCANCODE_A, false);
  EXPECT_EQ(Frame(), (std::vector<Event>{{KEY, 97, 1, 5000}, {KEY, 97, 0, 5000}}));

  Key_SetCatcher(CATCHER_CONSOLE);
  PushKey(SDL_SCANCODE_A, true, "A");
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_SLASH, true, "/");
  PushKey(SDL_SCANCODE_E, true, "\xC3\xA9");      // a Latin-1 letter from the layout
  PushKey(SDL_SCANCODE_R, true, "\xE2\x82\xAC");  // the euro sign has no one-byte form
  PushKey(SDL_SCANCODE_LSHIFT, true);
  EXPECT_EQ(Frame(), (std::vector<Event>{{CHAR, 'A', 0, 5000},
                                         {KEY, 97, 1, 5000},
                                         {KEY, 97, 0, 5000},
                                         {CHAR, '/', 0, 5000},
                                         {KEY, '/', 1, 5000},
                                         {CHAR, 0xE9, 0, 5000},
                                         {KEY, 'e', 1, 5000},
                                         {KEY, 'r', 1, 5000},
                                         {KEY, K_SHIFT, 1, 5000}}));
}

// Keys typed through the X server, as a player types them: the editing keys and control with
// a letter bring their control characters, each once and before its key, to the console and to
// a menu alike; with neither holding the keys there are no characters.
TEST_F(GlFocusInput, KeysTypedThroughTheXServerBringTheirControlCharacters) {
  XKeyboard x;
  ASSERT_TRUE(x.Ready()) << "no display with the X test extension";
  const unsigned long xwindow = x.FindWindow("Halvex", 10);
  ASSERT_NE(xwindow, 0u);
  x.Focus(xwindow);

  // What one typing sequence queued, up to the F12 sent after it, without the F12.
  auto typed = [&](const std::function<void()>& type) {
    type();
    x.Tap(XK_F12);
    std::vector<Event> events;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end &&
           (events.empty() || events.back() != Event{KEY, K_F12, 0, 5000})) {
      for (const Event& e : Frame()) {
        events.push_back(e);
      }
    }
    EXPECT_EQ(events.size() >= 2 ? events[events.size() - 2] : Event{},
              (Event{KEY, K_F12, 1, 5000}));
    events.resize(events.size() >= 2 ? events.size() - 2 : 0);
    return events;
  };
  auto keys = [](std::initializer_list<std::pair<sysEventType_t, int>> list) {
    std::vector<Event> out;
    for (const auto& [type, value] : list) {
      out.push_back({type, value < 0 ? -value : value, type == KEY && value > 0 ? 1 : 0, 5000});
    }
    return out;
  };
  // A key's press as its number, its release as minus its number.
  const struct {
    const char* what;
    std::function<void()> type;
    std::vector<Event> expected;
  } rows[] = {
      {"backspace", [&] { x.Tap(XK_BackSpace); }, keys({{CHAR, 8}, {KEY, K_BACKSPACE}, {KEY, -K_BACKSPACE}})},
      {"tab", [&] { x.Tap(XK_Tab); }, keys({{CHAR, 9}, {KEY, K_TAB}, {KEY, -K_TAB}})},
      {"return", [&] { x.Tap(XK_Return); }, keys({{CHAR, 13}, {KEY, K_ENTER}, {KEY, -K_ENTER}})},
      {"pad enter", [&] { x.Tap(XK_KP_Enter); }, keys({{CHAR, 13}, {KEY, K_KP_ENTER}, {KEY, -K_KP_ENTER}})},
      {"escape", [&] { x.Tap(XK_Escape); }, keys({{CHAR, 27}, {KEY, K_ESCAPE}, {KEY, -K_ESCAPE}})},
      {"ctrl+c", [&] { x.Tap(XK_c, {XK_Control_L}); },
       keys({{KEY, K_CTRL}, {CHAR, 3}, {KEY, 'c'}, {KEY, -'c'}, {KEY, -K_CTRL}})},
      {"ctrl+v", [&] { x.Tap(XK_v, {XK_Control_R}); },
       keys({{KEY, K_CTRL}, {CHAR, 22}, {KEY, 'v'}, {KEY, -'v'}, {KEY, -K_CTRL}})},
      {"ctrl+shift+a", [&] { x.Tap(XK_a, {XK_Control_L, XK_Shift_L}); },
       keys({{KEY, K_CTRL}, {KEY, K_SHIFT}, {CHAR, 1}, {KEY, 'a'}, {KEY, -'a'}, {KEY, -K_SHIFT}, {KEY, -K_CTRL}})},
      {"ctrl+z", [&] { x.Tap(XK_z, {XK_Control_L}); },
       keys({{KEY, K_CTRL}, {CHAR, 26}, {KEY, 'z'}, {KEY, -'z'}, {KEY, -K_CTRL}})},
      {"text", [&] { x.Type("bA "); },
       keys({{CHAR, 'b'}, {KEY, 'b'}, {KEY, -'b'}, {KEY, K_SHIFT}, {CHAR, 'A'}, {KEY, 'a'},
             {KEY, -'a'}, {KEY, -K_SHIFT}, {CHAR, ' '}, {KEY, K_SPACE}, {KEY, -K_SPACE}})},
  };
  for (int catcher : {CATCHER_CONSOLE, CATCHER_MENUS}) {
    Key_SetCatcher(catcher);
    for (const auto& row : rows) {
      EXPECT_EQ(typed(row.type), row.expected) << row.what << " with catcher " << catcher;
    }
  }
  Key_SetCatcher(0);
  EXPECT_EQ(typed([&] { x.Tap(XK_BackSpace); }), keys({{KEY, K_BACKSPACE}, {KEY, -K_BACKSPACE}}));
  EXPECT_EQ(typed([&] { x.Type("b"); }), keys({{KEY, 'b'}, {KEY, -'b'}}));
}

TEST_F(GlFocusInput, MouseButtonsAndTheWheelComeAfterTheRing) {
  Sys_SetFakeClock(true, 7000, 0);
  PushWheel(-1);
  PushButton(SDL_BUTTON_LEFT, true);
  PushButton(SDL_BUTTON_RIGHT, true);
  PushButton(SDL_BUTTON_MIDDLE, true);
  PushButton(SDL_BUTTON_X1, true);
  PushButton(SDL_BUTTON_X2, true);  // no key of its own
  PushButton(SDL_BUTTON_LEFT, false);
  PushWheel(2);
  PushWheel(0);
  EXPECT_EQ(Frame(), (std::vector<Event>{{KEY, K_MOUSE1, 1, 7000},
                                         {KEY, K_MOUSE2, 1, 7000},
                                         {KEY, K_MOUSE3, 1, 7000},
                                         {KEY, K_MOUSE4, 1, 7000},
                                         {KEY, K_MOUSE1, 0, 7000},
                                         {KEY, K_MWHEELDOWN, 1, 7000},
                                         {KEY, K_MWHEELDOWN, 0, 7000},
                                         {KEY, K_MWHEELUP, 1, 7000},
                                         {KEY, K_MWHEELUP, 0, 7000}}));
}

TEST_F(GlFocusInput, GrabbedMotionBecomesOneMouseEventAndFollowsTheConsole) {
  EXPECT_FALSE(IN_MouseActive());
  cls.state = CONN_ACTIVE;
  Frame();
  EXPECT_TRUE(IN_MouseActive());
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  Frame();  // whatever the window system moved so far
  expectMotion = true;
  PushMotion(3, 0);
  PushMotion(4, 0);
  std::vector<Event> events = Frame();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].type, SYSEV_MOUSE);
  EXPECT_EQ(events[0].value, 7);
  EXPECT_EQ(events[0].value2, 0);
  EXPECT_TRUE(Frame().empty());

  // The console frees the pointer and motion is the desktop's; closing it grabs again.
  Key_SetCatcher(CATCHER_CONSOLE);
  Frame();
  EXPECT_FALSE(IN_MouseActive());
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  PushMotion(5, 5);
  EXPECT_TRUE(Frame().empty());
  Key_SetCatcher(0);
  Frame();
  EXPECT_TRUE(IN_MouseActive());
  EXPECT_TRUE(SDL_GetRelativeMouseMode());

  cls.state = CONN_PRIMED;
  Frame();
  EXPECT_FALSE(IN_MouseActive());
  cls.state = CONN_ACTIVE;
  Frame();
  GLimp_Shutdown();
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
}

TEST_F(GlFocusInput, UnfocusedWindowTakesNoInputAndFreesThePointer) {
  cls.state = CONN_ACTIVE;
  Frame();
  ASSERT_TRUE(IN_MouseActive());
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  Frame();
  EXPECT_FALSE(IN_MouseActive());
  PushKey(SDL_SCANCODE_A, true);
  EXPECT_TRUE(Frame().empty());
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  Frame();
  EXPECT_TRUE(IN_MouseActive());
  PushKey(SDL_SCANCODE_A, true);
  EXPECT_EQ(Frame().size(), 1u);
}

// The video system outlives a window, and so does its queue: what the window a restart closed
// left waiting there is not the new window's.
TEST_F(GlFocusInput, ARestartLeavesTheOldWindowsEventsBehind) {
  Cvar_Set("vid_xpos", "40");
  PushKey(SDL_SCANCODE_A, true);
  PushWindow(SDL_WINDOWEVENT_MOVED, 100, 120);
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  GLimp_Shutdown();
  CapturePrints([] { GLimp_Init(); });
  window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  PushKey(SDL_SCANCODE_B, true);
  EXPECT_EQ(Frame(), (std::vector<Event>{{KEY, 'b', 1, 5000}}));
  EXPECT_EQ(Cvar_VariableIntegerValue("vid_xpos"), 40);
}

TEST_F(GlFocusInput, MovedWindowSavesItsPositionWhenWindowed) {
  PushWindow(SDL_WINDOWEVENT_MOVED, 100, 120);
  Frame();
  EXPECT_EQ(Cvar_VariableIntegerValue("vid_xpos"), 100);
  EXPECT_EQ(Cvar_VariableIntegerValue("vid_ypos"), 120);
  EXPECT_EQ(Cvar_Flags("in_joystick") & CVAR_ARCHIVE, CVAR_ARCHIVE);

  Cvar_Set("r_fullscreen", "1");
  PushWindow(SDL_WINDOWEVENT_MOVED, 7, 8);
  Frame();
  EXPECT_EQ(Cvar_VariableIntegerValue("vid_xpos"), 100);
}

// The close runs "quit" with its reason; the quit itself is the start-up tests' business, and a
// child that tears the display down on exit can wait on the driver's threads.
std::string quitArgs;
bool quitRan = false;
void RecordQuit() {
  quitRan = true;
  quitArgs = Cmd_Args();
}

TEST_F(GlFocusInput, ClosingTheWindowQuits) {
  quitRan = false;
  quitArgs.clear();
  Cmd_AddCommand("quit", RecordQuit);
  PushWindow(SDL_WINDOWEVENT_CLOSE);
  Frame();
  EXPECT_TRUE(quitRan);
  EXPECT_EQ(quitArgs, "Closed window");
  Cmd_RemoveCommand("quit");
}

}  // namespace
