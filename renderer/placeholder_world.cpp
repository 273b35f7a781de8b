// Placeholder for the world, the scene front end, lighting and decal marks, which are not
// built yet: no world loads and no scene is drawn. The world and scene work deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

void R_InitNextFrame() { backEndData->commands.used = 0; }
void RE_ClearScene() {}

void R_TransformDlights(int, dlight_t*, orientationr_t*) {}

static void RE_GetBModelVertsPlaceholder(int, vec3_t* vec, vec3_t) {
  for (int i = 0; i < 4; i++) VectorClear(vec[i]);
}

void R_FillWorldSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, LoadWorld);
  R_PLACEHOLDER_SLOT(re, SetWorldVisData);
  re->ClearScene = RE_ClearScene;
  R_PLACEHOLDER_SLOT(re, AddRefEntityToScene);
  R_PLACEHOLDER_SLOT(re, AddPolyToScene);
  R_PLACEHOLDER_SLOT(re, AddLightToScene);
  R_PLACEHOLDER_SLOT(re, RenderScene);
  R_PLACEHOLDER_SLOT(re, GetLighting);
  R_PLACEHOLDER_SLOT(re, MarkFragments);
  re->GetBModelVerts = RE_GetBModelVertsPlaceholder;
  R_PLACEHOLDER_SLOT(re, inPVS);
}
