// Placeholder for the input device, which is not built yet: it defines the pump and the
// shutdown the main loop and Sys_Quit call, does nothing visible, and goes when input lands.
#include "platform/platform.h"

void IN_Frame() {}
void IN_Shutdown() {}
