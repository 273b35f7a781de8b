// Placeholder for an MD3 entity's surfaces and the procedural entity kinds, which are not built
// yet: an MD3 entity adds nothing to the scene and sprites draw nothing. The entity-surfaces
// work deletes this file.
#include "renderer/tr_local.h"

void R_AddMD3Surfaces(trRefEntity_t*) {}
void RB_SurfaceEntity(void*) {}
