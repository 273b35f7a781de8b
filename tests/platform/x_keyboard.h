// Keys and the pointer sent through the X server's test extension: the server delivers them to
// the focused window as it would a player's keyboard and mouse, so they reach SDL the way real
// typing, moving and clicking do.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

class XKeyboard {
 public:
  // Connects to the display of that name, or to the one DISPLAY names.
  explicit XKeyboard(const char* displayName = nullptr);
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  // Whether the display is there and has the test extension.
  bool Ready() const { return ready_; }
  // A mapped top-level window with that title, waiting up to the seconds for one; 0 for none.
  unsigned long FindWindow(const std::string& title, double seconds);
  // Gives a window the keyboard focus, as a window manager would on a click.
  void Focus(unsigned long window);
  // Asks a window to close, as its close box does.
  void Close(unsigned long window);
  // A key (an X key symbol such as XK_BackSpace) pressed and released, with the modifiers
  // (key symbols too) held around it.
  void Tap(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {});
  // Text typed on the server's layout, shift held for the characters that need it.
  void Type(const std::string& text);

  // The pointer moved by so many pixels, as a mouse moves it, in steps of at most `step`.
  void MoveBy(int dx, int dy, int step = 10);
  // The pointer put on a point of the window, in its pixels from the top left.
  void MoveTo(unsigned long window, int x, int y);
  // A mouse button (1 the left) pressed and released where the pointer is.
  void Click(unsigned int button = 1);
  // What the window shows, as rows of red, green and blue bytes from the top; empty when the
  // window cannot be read.
  std::vector<uint8_t> Capture(unsigned long window, int* width, int* height);

 private:
  void Key(unsigned long keysym, bool down);

  struct _XDisplay* display_ = nullptr;
  bool ready_ = false;
};
