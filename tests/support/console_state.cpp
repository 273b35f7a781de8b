// Starting the variables, the command buffer and the commands afresh between tests.
#include "support/console_state.h"

#include "core/common.h"
#include "core/core.h"

void ResetConsoleState() {
  com_developer = nullptr;
  com_logfile = nullptr;
  com_buildScript = nullptr;
  Cvar_Init();
  Com_InitZoneMemory();  // takes its own variable again
  Cbuf_Init();
  Cmd_Init();
}
