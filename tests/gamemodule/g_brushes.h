// The test module's brush entities: every entity of the level's text that names one of the
// level's inline models ("model" "*1") stands where the model was built, solid, and its client
// half draws it from the snapshots (the demo room's door).
#pragma once

#include "g_character.h"

// The entity type of a brush entity in the snapshots.
constexpr int kEntityTypeBrushModel = 4;

// Spawns the brush entities into entities[first..max-1] (a record every stride bytes) and
// links them; returns the number of the first entity left unused.
int GBrushesSpawn(const gameimport_t& gi, const char* entityText, gentity_t* entities, int stride, int first,
                  int max);
// Adds the brush entities of the snapshot to the scene being built.
void CgBrushesAdd(cgTrap_t trap, const snapshot_t& snapshot);
