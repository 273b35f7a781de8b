// The menu system's public face: what the core and the client call of it.
#pragma once

#include "core/core.h"

// Offers the current console command to the menus; non-zero when they took it.
int UI_GameCommand();
