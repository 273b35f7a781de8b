// Placeholder for portal and mirror views, which are not built yet: no view is rendered
// through a portal or mirror surface. The portal work deletes this file.
#include "renderer/tr_local.h"

bool R_MirrorViewBySurface(drawSurf_t*, int) { return false; }
