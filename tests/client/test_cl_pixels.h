// Reading back what the client presented, for the client's tests on Mesa under Xvfb.
#pragma once

#include <GL/gl.h>

#include "platform/glimp.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// The frame last drawn, which Mesa keeps in the back buffer after presenting it, at a point
// given as fractions of the window from the bottom left.
inline Rgb Presented(float fx, float fy) {
  unsigned char p[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(static_cast<int>(fx * glConfig.vidWidth), static_cast<int>(fy * glConfig.vidHeight), 1, 1, GL_RGBA,
               GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2]};
}

// The same at a point of the menus' 640 x 480 screen, whose origin is the top left.
inline Rgb PresentedOnMenuScreen(float x, float y) { return Presented(x / 640, 1 - y / 480); }
