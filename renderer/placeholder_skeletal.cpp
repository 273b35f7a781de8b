// Placeholder for keeping the skeletal instance registry across a renderer restart and for
// skeletal surfaces, which are not built yet: a restart starts with an empty registry and
// skeletal models draw nothing. The skeletal model system deletes this file.
#include "renderer/tr_local.h"

void RestoreTholk2InfoArray() {}
void SaveTholk2InfoArray() {}
void R_AddTholkSurfaces(trRefEntity_t*) {}
void RB_SurfaceTholk(void*) {}
