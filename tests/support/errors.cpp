// Catching thrown error levels in tests; leans on the core's error state reset.
#include "support/errors.h"

#include "core/com_print.h"

int CatchComError(const std::function<void()>& fn) {
  int level = -1;
  try {
    fn();
  } catch (int thrown) {
    level = thrown;
  }
  Com_ResetErrorState();
  return level;
}
