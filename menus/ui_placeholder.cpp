// Placeholder for the menu system, which is not built yet: it defines the entry points the other
// subsystems call, does nothing visible, and is deleted when the real subsystem lands.
#include "menus/menus.h"

int UI_GameCommand() { return 0; }
