// Catching the engine's thrown error levels in tests without tripping the recursion guard
// or the burst rule of Com_Error on the next error.
#pragma once

#include <functional>

// Runs fn and returns the level Com_Error threw, or -1 when fn returned normally. The
// error state is reset afterwards (no clean-up of Com_CatchError runs), so a test may
// raise any number of errors in a row.
int CatchComError(const std::function<void()>& fn);
