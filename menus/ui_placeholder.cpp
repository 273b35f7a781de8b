// Placeholder for the menu pieces not built yet: the painter of model items, and the game's
// owner draws, feeders, script commands and player-model list. Each does nothing visible; the
// real code replaces this file.
#include "menus/ui_local.h"

void Item_Model_Paint(itemDef_t*) {}

int UI_FeederCount(float) { return 0; }
void UI_FeederSelection(float, int, itemDef_t*) {}
qhandle_t UI_FeederItemImage(float, int) { return 0; }
const char* UI_FeederItemText(float, int, int, qhandle_t* shader) {
  if (shader) *shader = -1;
  return "";
}
qboolean UI_OwnerDrawHandleKey(int, int, float*, int) { return qfalse; }
void UI_OwnerDraw(float, float, float, float, float, float, int, int, int, float, float, const float*, qhandle_t, int,
                  int) {}
int UI_OwnerDrawWidth(int, float) { return 0; }
// Reads the command word, as the real runner does, so the rest of the script goes on.
qboolean UI_RunMenuScript(const char** cursor) {
  const char* word;
  String_Parse(cursor, &word);
  return qtrue;
}
void UI_BuildPlayerModel_List(qboolean) {}
int UI_T2SetAnim(CTholk2Info*, const char*, int, qboolean) { return 0; }
