// The renderer's public face: GetRefAPI, the interface tables it exchanges, and the few calls
// its callers make beside them.
#pragma once

#include "core/core.h"
#include "shared/tr_public.h"

// The size of a video mode: -1 the custom size of "r_customwidth" and "r_customheight",
// 0-12 the built-in sizes; any other mode returns false and writes nothing.
bool R_GetModeInfo(int* width, int* height, int mode);

// While one lives, a picture in a format the readers refuse yields no pixels and its message
// as a warning instead of a drop error. Starts hold one: the renderer's own, and the client's
// start of the console and the menus on it. Each has a fallback for every picture it reads,
// and a drop there would only start it again, frame after frame.
struct startupPictures_t {
  startupPictures_t();
  ~startupPictures_t();
  startupPictures_t(const startupPictures_t&) = delete;
  startupPictures_t& operator=(const startupPictures_t&) = delete;
};
