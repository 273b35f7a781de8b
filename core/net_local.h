// Shared by the loopback queues and the channel: their console variables.
#pragma once

#include "core/net.h"

struct cvar_s;
extern cvar_s* showpackets;
extern cvar_s* showdrop;
extern cvar_s* net_yport;

void NET_AllocLoopbacks();
void NET_FreeLoopbacks();
