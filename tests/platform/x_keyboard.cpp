// The test extension's keyboard: finding the game window and typing into it.
#include "platform/x_keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <unistd.h>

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

XKeyboard::XKeyboard() {
  display_ = XOpenDisplay(nullptr);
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
