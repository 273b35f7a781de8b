// The test module's MD3 prop: a crate the client half turns in front of the player start, with
// a dynamic light beside it, when the variable cg_demoProp is set (the demo base sets it).
#pragma once

#include "g_character.h"

void CgPropStart(const gameimport_t* gi, cgTrap_t trap);
// Adds the crate to the scene being built, turned by the time in milliseconds.
void CgPropAdd(cgTrap_t trap, int time);
