// Placeholder for the input device, which is not built yet: it defines the start, the pump
// and the shutdown that the window, the main loop and Sys_Quit call, does nothing visible,
// and goes when input lands.
#include "platform/platform.h"

void IN_Init(void*) {}
void IN_Frame() {}
void IN_Shutdown() {}
void IN_Restart() {}
