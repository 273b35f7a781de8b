// The test module's weather calls, for the tests that drive the renderer's weather through
// the game: its server half's forwarders and its client half's weather-command trap.
#pragma once

#include <cstddef>

#include "g_character.h"

// "g_testweather zone x0 y0 z0 x1 y1 z1" adds a weather zone; "g_testweather query x y z"
// writes what the weather says of the point into line. False for another command.
bool GWeatherCommand(const gameimport_t& gi, char* line, size_t size);
// "cg_testweather <weather command>" hands the rest of the line to the renderer. False for
// another command.
bool CgWeatherCommand(cgTrap_t trap);
