// Placeholder for keeping the skeletal instance registry across a renderer restart, which is
// not built yet: a restart starts with an empty registry. The skeletal model system deletes
// this file.
#include "renderer/tr_local.h"

void RestoreTholk2InfoArray() {}
void SaveTholk2InfoArray() {}
