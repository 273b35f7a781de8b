// The test extension's keyboard: finding the game window and typing into it.
#include "platform/x_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// A focus request for a window that went away must not end the test process.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

unsigned long FindIn(Display* d, Window parent, const std::string& title) {
  Window root, up, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) {
    return 0;
  }
  unsigned long found = 0;
  for (unsigned int i = 0; i < count && !found; i++) {
    XWindowAttributes a;
    char* name = nullptr;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        XFetchName(d, children[i], &name) && name && title == name) {
      found = children[i];
    }
    if (name) {
      XFree(name);
    }
    if (!found) {
      found = FindIn(d, children[i], title);
    }
  }
  if (children) {
    XFree(children);
  }
  return found;
}

}  // namespace

XKeyboard::XKeyboard(const char* displayName) {
  display_ = XOpenDisplay(displayName);
  if (!display_) {
    return;
  }
  XSetErrorHandler(IgnoreXError);
  int event, error, major, minor;
  ready_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
}

XKeyboard::~XKeyboard() {
  if (display_) {
    XCloseDisplay(display_);
  }
}

unsigned long XKeyboard::FindWindow(const std::string& title, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    unsigned long w = FindIn(display_, DefaultRootWindow(display_), title);
    if (w || std::chrono::steady_clock::now() >= end) {
      return w;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void XKeyboard::Focus(unsigned long window) {
  XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
  XSync(display_, False);
}

void XKeyboard::Close(unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &e);
  XSync(display_, False);
}

void XKeyboard::Key(unsigned long keysym, bool down) {
  KeyCode code = XKeysymToKeycode(display_, keysym);
  if (!code) {
    return;
  }
  XTestFakeKeyEvent(display_, code, down, CurrentTime);
  XSync(display_, False);
  // A release and a press of one key with the same server time would read as the key's
  // auto-repeat; and the game takes at most 31 records a frame, so a slow frame (a sanitizer
  // build drawing in software) must not find a whole line's keys waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void XKeyboard::Tap(unsigned long keysym, std::initializer_list<unsigned long> modifiers) {
  for (unsigned long m : modifiers) {
    Key(m, true);
  }
  Key(keysym, true);
  Key(keysym, false);
  for (auto m = modifiers.end(); m != modifiers.begin();) {
    Key(*--m, false);
  }
}

void XKeyboard::Type(const std::string& text) {
  for (unsigned char c : text) {
    const KeySym sym = c;  // Latin-1 characters are their own key symbols
    const KeyCode code = XKeysymToKeycode(display_, sym);
    const bool shifted = code && XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
    if (shifted) {
      Tap(sym, {XK_Shift_L});
    } else {
      Tap(sym);
    }
  }
}

void XKeyboard::MoveBy(int dx, int dy, int step) {
  // A mouse reports a long move as many short ones; the pauses let each reach its own frame.
  // No two steps in a row are alike: SDL drops a raw motion equal to the last at the same
  // server time as a copy.
  for (int n = 0; dx || dy; n++) {
    const int limit = n % 2 ? std::max(step - 1, 1) : step;
    const int sx = std::clamp(dx, -limit, limit), sy = std::clamp(dy, -limit, limit);
    XTestFakeRelativeMotionEvent(display_, sx, sy, CurrentTime);
    XSync(display_, False);
    dx -= sx;
    dy -= sy;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

void XKeyboard::MoveTo(unsigned long window, int x, int y) {
  int rx = x, ry = y;
  Window child;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), rx, ry, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

void XKeyboard::Click(unsigned int button) {
  for (bool down : {true, false}) {
    XTestFakeButtonEvent(display_, button, down, CurrentTime);
    XSync(display_, False);
    // A press and its release in one frame would still count; in two it is what a hand does.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
}

std::vector<uint8_t> XKeyboard::Capture(unsigned long window, int* width, int* height) {
  XWindowAttributes a;
  std::vector<uint8_t> rgb;
  if (!XGetWindowAttributes(display_, window, &a)) return rgb;
  XImage* image = XGetImage(display_, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
  if (!image) return rgb;
  if (!image->red_mask || !image->green_mask || !image->blue_mask) {
    XDestroyImage(image);
    return rgb;
  }
  *width = a.width;
  *height = a.height;
  rgb.reserve(static_cast<size_t>(a.width) * a.height * 3);
  for (int y = 0; y < a.height; y++) {
    for (int x = 0; x < a.width; x++) {
      const unsigned long p = XGetPixel(image, x, y);
      rgb.push_back(static_cast<uint8_t>((p & image->red_mask) >> __builtin_ctzl(image->red_mask)));
      rgb.push_back(static_cast<uint8_t>((p & image->green_mask) >> __builtin_ctzl(image->green_mask)));
      rgb.push_back(static_cast<uint8_t>((p & image->blue_mask) >> __builtin_ctzl(image->blue_mask)));
    }
  }
  XDestroyImage(image);
  return rgb;
}
