// Placeholder for decal marks, which are not built yet: no mark fragment is ever found. The
// decal work deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

void R_FillMarkSlots(rendererExport_t* re) { R_PLACEHOLDER_SLOT(re, MarkFragments); }
