// Placeholder for raw pictures, cinematic uploads, screenshots and screen dissolves, which
// are not built yet: nothing is drawn, uploaded or written. The images work deletes this file.
#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

void R_ScreenShot_f() {}
void R_ScreenShotPNG_f() {}
void R_ScreenShotTGA_f() {}
qboolean RE_InitDissolve(qboolean) { return qfalse; }

void R_FillImageSlots(rendererExport_t* re) {
  re->LoadImage = R_LoadImage;
  re->RegisterImages_LevelLoadEnd = RE_RegisterImages_LevelLoadEnd;
  R_PLACEHOLDER_SLOT(re, DrawStretchRaw);
  R_PLACEHOLDER_SLOT(re, UploadCinematic);
  R_PLACEHOLDER_SLOT(re, ProcessDissolve);
  R_PLACEHOLDER_SLOT(re, InitDissolve);
  R_PLACEHOLDER_SLOT(re, GetScreenShot);
  R_PLACEHOLDER_SLOT(re, TempRawImage_ReadFromFile);
  R_PLACEHOLDER_SLOT(re, TempRawImage_CleanUp);
}
