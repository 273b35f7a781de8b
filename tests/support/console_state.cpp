// Starting the variables, the command buffer and the commands afresh between tests, and
// catching what a piece of code prints.
#include "support/console_state.h"

#include "core/common.h"
#include "core/core.h"
#include "platform/platform.h"

void ResetConsoleState() {
  com_developer = nullptr;
  com_logfile = nullptr;
  com_buildScript = nullptr;
  Cvar_Init();
  Com_InitZoneMemory();  // takes its own variable again
  Cbuf_Init();
  Cmd_Init();
}

std::string CapturePrints(const std::function<void()>& fn) {
  Sys_CaptureOutput(true);
  fn();
  std::string out = Sys_TakeCapturedOutput();
  Sys_CaptureOutput(false);
  return out;
}
