// Placeholder for the procedural entity kinds (sprites, beams, bolts and the rest), which are
// not built yet: they draw nothing. The entity-surfaces work deletes this file.
#include "renderer/tr_local.h"

void RB_SurfaceEntity(void*) {}
