// The test module's weather calls: zones and queries through the server's forwarders, and
// weather commands through the client game's trap, each exactly as a game would make them.
#include "g_weather.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shared/cg_public.h"

namespace {

// Turns console words into weather calls for the two halves of the module. The server half parses
// numbers, calls the import table and writes a one-line answer into the caller's buffer; the
// client half passes its arguments on through the trap as text. Both return false for a command
// that isn't theirs, so the caller can try its other commands.
float Arg(const gameimport_t& gi, int i) { return static_cast<float>(atof(gi.argv(i))); }

}  // namespace

bool GWeatherCommand(const gameimport_t& gi, char* line, size_t size) {
  if (gi.argc() < 1 || strcmp(gi.argv(0), "g_testweather") != 0) return false;
  const char* what = gi.argc() > 1 ? gi.argv(1) : "";
  line[0] = 0;
  // The count includes the command and the subcommand: 2 words and 6 numbers make 8. Any other
  // count falls through to the usage line, still handled.
  if (strcmp(what, "zone") == 0 && gi.argc() == 8) {
    vec3_t mins = {Arg(gi, 2), Arg(gi, 3), Arg(gi, 4)}, maxs = {Arg(gi, 5), Arg(gi, 6), Arg(gi, 7)};
    gi.WE_AddWeatherZone(mins, maxs);
    snprintf(line, size, "weather zone");
  } else if (strcmp(what, "query") == 0 && gi.argc() == 5) {
    vec3_t p = {Arg(gi, 2), Arg(gi, 3), Arg(gi, 4)};
    vec3_t wind = {0, 0, 0};
    // Fills wind, so it has to run before the line is formatted.
    gi.WE_GetWindVector(wind, p);
    snprintf(line, size, "weather outside=%d pain=%g shake=%d gusting=%d wind=%.2f %.2f %.2f fizz=%.3f",
             gi.WE_IsOutside(p) ? 1 : 0, gi.WE_IsOutsideCausingPain(p), gi.WE_IsShaking(p) ? 1 : 0,
             gi.WE_GetWindGusting(p) ? 1 : 0, wind[0], wind[1], wind[2], gi.WE_GetChanceOfSaberFizz());
  } else {
    snprintf(line, size, "weather usage");
  }
  return true;
}

bool CgWeatherCommand(cgTrap_t trap) {
  char word[MAX_STRING_CHARS];
  trap(CG_ARGV, 0, reinterpret_cast<intptr_t>(word), sizeof(word), 0, 0);
  if (strcmp(word, "cg_testweather") != 0) return false;
  char command[MAX_STRING_CHARS];
  trap(CG_ARGS, reinterpret_cast<intptr_t>(command), sizeof(command), 0, 0, 0);
  trap(CG_R_WORLD_EFFECT, reinterpret_cast<intptr_t>(command), 0, 0, 0, 0);
  return true;
}
