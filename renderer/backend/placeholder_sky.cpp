// Placeholder for the sky, which is not built yet: sky batches draw nothing. The sky work
// deletes this file.
#include "renderer/tr_local.h"

void RB_StageIteratorSky() {}
