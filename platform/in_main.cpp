// Keyboard and mouse over SDL2 events: the input handler and its ring, the engine thread's
// pump of the window's messages, the drain into system events, and the mouse grab.
#include <SDL.h>

#include <vector>

#include "client/client.h"
#include "core/core.h"
#include "platform/in_local.h"
#include "shared/q_keycodes.h"

namespace {

inputRing_t ring;

// Set before the handler may run and cleared after it may no longer, so it sees a stable window.
std::atomic<SDL_Window*> awindow{nullptr};
std::atomic<bool> windowActive{false};

bool mouseinitialized;
bool mouseactive;
std::vector<int> wheelSteps;  // from the window's messages, emitted after the ring

// ---- the ring: one writer (the handler), one reader (the engine thread) -------------------

}  // namespace

void IN_RingPut(const inputRecord_t& record) {
  unsigned high = ring.imsghigh.load(std::memory_order_relaxed);
  unsigned next = (high + 1) & (IN_RING_SIZE - 1);
  if (next == ring.imsglow.load(std::memory_order_acquire)) {
    ring.dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring.imsgs[high] = record;
  ring.imsghigh.store(next, std::memory_order_release);
}

namespace {

// Takes the next record written before the drain began (the slot end).
bool RingTake(unsigned end, inputRecord_t* record) {
  unsigned low = ring.imsglow.load(std::memory_order_relaxed);
  if (low == end) {
    return false;
  }
  *record = ring.imsgs[low];
  ring.imsglow.store((low + 1) & (IN_RING_SIZE - 1), std::memory_order_release);
  return true;
}

void RingClear() {
  ring.imsghigh.store(0, std::memory_order_relaxed);
  ring.imsglow.store(0, std::memory_order_relaxed);
  ring.mx.store(0);
  ring.my.store(0);
  ring.dropped.store(0);
}

// ---- turning SDL's events into raw records -----------------------------------------------

// The first character of UTF-8 text as one Latin-1 byte; 0 when it has none.
uint8_t Latin1Of(const char* text) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  unsigned cp;
  if (s[0] < 0x80) {
    cp = s[0];
  } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
    cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
  } else {
    return 0;
  }
  return cp <= 0xFF ? static_cast<uint8_t>(cp) : 0;
}

// The control character a key press stands for, which SDL's text events never carry: the
// editing keys, and control with a letter of the layout (1 to 26); 0 for none.
uint8_t ControlCharOf(const SDL_Keysym& keysym) {
  switch (keysym.sym) {
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return 13;
    case SDLK_ESCAPE:
      return 27;
    default:
      break;
  }
  if ((keysym.mod & KMOD_CTRL) && keysym.sym >= SDLK_a && keysym.sym <= SDLK_z) {
    return static_cast<uint8_t>(keysym.sym - SDLK_a + 1);
  }
  return 0;
}

// SDL reports the characters of a key press after the press itself; the record carries them,
// so the character can be queued before its key. A control character comes from the press
// alone, and text a layout might still attach to it is not taken a second time.
void CharsOfPress(const std::vector<SDL_Event>& events, size_t press, inputRecord_t* record) {
  record->chars[0] = ControlCharOf(events[press].key.keysym);
  if (record->chars[0]) {
    return;
  }
  for (size_t i = press + 1; i < events.size(); i++) {
    Uint32 type = events[i].type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP) {
      return;
    }
    if (type == SDL_TEXTINPUT) {
      record->chars[0] = Latin1Of(events[i].text.text);
      return;
    }
  }
}

bool RecordOf(const std::vector<SDL_Event>& events, size_t i, inputRecord_t* record) {
  const SDL_Event& ev = events[i];
  *record = inputRecord_t{};
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      record->ie_class = IECLASS_RAWKEY;
      record->code = static_cast<uint16_t>(ev.key.keysym.scancode & (IN_NUM_SCANCODES - 1));
      if (ev.type == SDL_KEYUP) {
        record->code |= IECODE_UP_PREFIX;
      } else {
        CharsOfPress(events, i, record);
      }
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint16_t up = ev.type == SDL_MOUSEBUTTONUP ? IECODE_UP_PREFIX : 0;
      record->ie_class = IECLASS_RAWMOUSE;
      switch (ev.button.button) {
        case SDL_BUTTON_LEFT:
          record->code = IECODE_LBUTTON | up;
          return true;
        case SDL_BUTTON_RIGHT:
          record->code = IECODE_RBUTTON | up;
          return true;
        case SDL_BUTTON_MIDDLE:
          record->code = IECODE_MBUTTON | up;
          return true;
        case SDL_BUTTON_X1:
          record->ie_class = IECLASS_MOUSEWHEEL;
          record->code = NM_BUTTON_FOURTH | up;
          return true;
        default:
          return false;
      }
    }
    case SDL_MOUSEMOTION:
      record->ie_class = IECLASS_RAWMOUSE;
      record->code = IECODE_NOBUTTON;
      record->x = ev.motion.xrel;
      record->y = ev.motion.yrel;
      return true;
    default:
      return false;
  }
}

// ---- the engine thread ---------------------------------------------------------------------

void WindowEvent(const SDL_WindowEvent& ev) {
  switch (ev.event) {
    case SDL_WINDOWEVENT_CLOSE:
      Cbuf_ExecuteText(EXEC_NOW, "quit Closed window\n");
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
      if (!Cvar_VariableIntegerValue("r_fullscreen")) {
        int x = ev.data1, y = ev.data2;
        if (ev.event == SDL_WINDOWEVENT_RESIZED) {
          SDL_GetWindowPosition(awindow.load(), &x, &y);
        }
        Cvar_SetValue("vid_xpos", static_cast<float>(x));
        Cvar_SetValue("vid_ypos", static_cast<float>(y));
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      windowActive.store(true, std::memory_order_release);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      windowActive.store(false, std::memory_order_release);
      break;
    default:
      break;
  }
}

void WheelEvent(const SDL_MouseWheelEvent& ev) {
  int y = ev.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.y : ev.y;
  if (y != 0) {
    wheelSteps.push_back(y > 0 ? K_MWHEELUP : K_MWHEELDOWN);
  }
}

// The window an event came to, 0 when it names none.
Uint32 WindowOf(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      return ev.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      return ev.key.windowID;
    case SDL_TEXTINPUT:
      return ev.text.windowID;
    case SDL_MOUSEMOTION:
      return ev.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      return ev.button.windowID;
    case SDL_MOUSEWHEEL:
      return ev.wheel.windowID;
    default:
      return 0;
  }
}

// Reads every waiting event: the window's own here, input through the handler. The video
// system outlives a window, so what its closing left queued (the old window's loss of focus
// among it) is not taken for the new one.
void PumpEvents() {
  SDL_PumpEvents();
  std::vector<SDL_Event> events;
  SDL_Event batch[64];
  int n;
  while ((n = SDL_PeepEvents(batch, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
    events.insert(events.end(), batch, batch + n);
  }

  // Each record reaches the handler in its place among the window's messages, so a change of
  // focus applies from where it happened.
  const Uint32 current = SDL_GetWindowID(awindow.load());
  for (size_t i = 0; i < events.size(); i++) {
    const SDL_Event& ev = events[i];
    inputRecord_t record;
    const Uint32 to = WindowOf(ev);
    if (to && to != current) {
      continue;
    }
    if (ev.type == SDL_QUIT) {
      Cbuf_ExecuteText(EXEC_NOW, "quit Closed window\n");
    } else if (ev.type == SDL_WINDOWEVENT) {
      WindowEvent(ev.window);
    } else if (ev.type == SDL_MOUSEWHEEL) {
      WheelEvent(ev.wheel);
    } else if (RecordOf(events, i, &record)) {
      IN_KeyboardHandler(&record, 1);
    }
  }
}

void QueueKey(int time, int key, bool down) { Sys_QueEvent(time, SYSEV_KEY, key, down, 0, nullptr); }

void DrainRecord(int time, const inputRecord_t& record) {
  bool down = !(record.code & IECODE_UP_PREFIX);
  int code = record.code & ~IECODE_UP_PREFIX;
  switch (record.ie_class) {
    case IECLASS_RAWMOUSE:
      if (code == IECODE_LBUTTON) {
        QueueKey(time, K_MOUSE1, down);
      } else if (code == IECODE_RBUTTON) {
        QueueKey(time, K_MOUSE2, down);
      } else if (code == IECODE_MBUTTON) {
        QueueKey(time, K_MOUSE3, down);
      }
      break;
    case IECLASS_MOUSEWHEEL:
      if (code == NM_WHEEL_UP || code == NM_WHEEL_DOWN) {
        int key = code == NM_WHEEL_UP ? K_MWHEELUP : K_MWHEELDOWN;
        QueueKey(time, key, true);
        QueueKey(time, key, false);
      } else if (code == NM_BUTTON_FOURTH) {
        QueueKey(time, K_MOUSE4, down);
      }
      break;
    case IECLASS_RAWKEY: {
      // Characters go to whoever edits text: the console's line, or a menu's edit field.
      if (down && (Key_GetCatcher() & (CATCHER_CONSOLE | CATCHER_MENUS)) && record.chars[0]) {
        int ch = record.chars[1] * 256 + record.chars[0];
        if (ch != 0 && ch <= 320) {
          Sys_QueEvent(time, SYSEV_CHAR, ch, 0, 0, nullptr);
        }
      }
      int key = IN_KeyForScancode(code);
      if (key) {
        QueueKey(time, key, down);
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void IN_DrainRing() {
  int time = Sys_Milliseconds();
  // Records that arrive meanwhile wait for the next frame: a writer faster than this loop
  // can neither keep it running nor flood the event queue.
  unsigned end = ring.imsghigh.load(std::memory_order_acquire);
  inputRecord_t record;
  while (RingTake(end, &record)) {
    DrainRecord(time, record);
  }
  for (int drops = ring.dropped.exchange(0); drops > 0; drops--) {
    Com_DPrintf("^3WARNING: dropped input event\n");
  }
  for (int key : wheelSteps) {
    QueueKey(time, key, true);
    QueueKey(time, key, false);
  }
  wheelSteps.clear();
}

namespace {

void SetGrab(bool grab) {
  if (grab && !mouseactive) {
    mouseactive = true;
    SDL_SetRelativeMouseMode(SDL_TRUE);  // hides the pointer and keeps it in the window
    ring.in_dograb.store(true);
  } else if (!grab && mouseactive) {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseactive = false;
    ring.in_dograb.store(false);
  }
}

}  // namespace

void IN_KeyboardHandler(const inputRecord_t* records, int count) {
  if (!awindow.load(std::memory_order_acquire) || !windowActive.load(std::memory_order_acquire)) {
    return;
  }
  bool grab = ring.in_dograb.load();
  for (int i = 0; i < count; i++) {
    const inputRecord_t& r = records[i];
    switch (r.ie_class) {
      case IECLASS_RAWKEY:
        IN_RingPut(r);
        break;
      case IECLASS_RAWMOUSE:
        if (r.code != IECODE_NOBUTTON) {
          IN_RingPut(r);
        }
        if (grab) {
          ring.mx.fetch_add(r.x);
          ring.my.fetch_add(r.y);
        }
        break;
      case IECLASS_MOUSEWHEEL:
        if (r.code != IECODE_NOBUTTON) {
          IN_RingPut(r);
        }
        break;
      default:
        break;
    }
  }
}

bool IN_WantsGrab(bool fullscreen, int keyCatchers, int connectionState) {
  if (fullscreen) {
    return true;
  }
  if (keyCatchers & CATCHER_CONSOLE) {
    return false;
  }
  return connectionState == CONN_DISCONNECTED || connectionState == CONN_ACTIVE;
}

void IN_Init(void* window) {
  Cvar_Get("in_joystick", "0", CVAR_ARCHIVE);
  RingClear();
  wheelSteps.clear();
  if (!window || (!SDL_WasInit(SDL_INIT_EVENTS) && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)) {
    Sys_Error("Couldn't install input handler");
  }
  SDL_Window* w = static_cast<SDL_Window*>(window);
  windowActive.store((SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0);
  awindow.store(w, std::memory_order_release);
  mouseinitialized = true;
}

void IN_Shutdown() {
  if (mouseactive) {
    SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseactive = false;
    ring.in_dograb.store(false);
  }
  awindow.store(nullptr, std::memory_order_release);
  windowActive.store(false);
  mouseinitialized = false;
}

void IN_Frame() {
  if (awindow.load()) {
    PumpEvents();
    IN_DrainRing();
  }
  if (!mouseinitialized) {
    return;
  }
  // Input reaches the game only through the active window, so only that window may keep the
  // pointer from the desktop.
  SetGrab(windowActive.load() &&
          IN_WantsGrab(cls.glConfig.isFullscreen != 0, Key_GetCatcher(), cls.state));
  int dx = ring.mx.exchange(0);
  int dy = ring.my.exchange(0);
  if (dx || dy) {
    Sys_QueEvent(0, SYSEV_MOUSE, dx, dy, 0, nullptr);
  }
}

void IN_Restart() {}

inputRing_t& IN_Ring() { return ring; }

bool IN_MouseActive() { return mouseactive; }
