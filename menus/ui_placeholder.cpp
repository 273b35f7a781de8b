// Placeholder for the menu piece not built yet: the painter of model items. It does nothing
// visible; the real code replaces this file.
#include "menus/ui_local.h"

void Item_Model_Paint(itemDef_t*) {}
