// Placeholder for the world, its walk, entity lighting and decal marks, which are not built
// yet: no world loads and no world surface is drawn. The world work deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

void R_TransformDlights(int, dlight_t*, orientationr_t*) {}
void R_AddWorldSurfaces() {}
void R_AddBrushModelSurfaces(trRefEntity_t*) {}
void R_SetupEntityLighting(const trRefdef_t*, trRefEntity_t*) {}
qhandle_t R_RegisterBspInstance(const char*) { return 0; }
void R_BrushModelBounds(const struct model_s*, vec3_t mins, vec3_t maxs) {
  VectorClear(mins);
  VectorClear(maxs);
}

static void RE_GetBModelVertsPlaceholder(int, vec3_t* vec, vec3_t) {
  for (int i = 0; i < 4; i++) VectorClear(vec[i]);
}

void R_FillWorldSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, LoadWorld);
  R_PLACEHOLDER_SLOT(re, SetWorldVisData);
  R_PLACEHOLDER_SLOT(re, GetLighting);
  R_PLACEHOLDER_SLOT(re, MarkFragments);
  re->GetBModelVerts = RE_GetBModelVertsPlaceholder;
  R_PLACEHOLDER_SLOT(re, inPVS);
}
