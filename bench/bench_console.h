// A fresh, quiet console for benchmark programs that need only the variables, started once.
#pragma once

#include "platform/platform.h"
#include "support/console_state.h"

inline void StartBenchConsole() {
  static const bool done = [] {
    Sys_CaptureOutput(true);
    ResetConsoleState();
    return true;
  }();
  (void)done;
}
