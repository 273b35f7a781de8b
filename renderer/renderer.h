// The renderer's public face: GetRefAPI and the interface tables it exchanges.
#pragma once

#include "core/core.h"
#include "shared/tr_public.h"

// The size of a video mode: -1 the custom size of "r_customwidth" and "r_customheight",
// 0-12 the built-in sizes; any other mode returns false and writes nothing.
bool R_GetModeInfo(int* width, int* height, int mode);
