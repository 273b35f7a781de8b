// An X server of a test's own (Xvfb), for what the suite's shared server hides: this one resets
// when its last client leaves, as a bare X session does.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbServer {
 public:
  // Starts the server with one screen of that size and depth ("320x240x24") on the display
  // number, or on a free one it picks when the number is empty, and waits until it takes
  // connections. Display() is empty when it did not come up.
  explicit XvfbServer(const std::string& screen = "320x240x24", const std::string& number = "");
  ~XvfbServer();  // ends the server
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
