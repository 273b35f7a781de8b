// Placeholder for the renderer's images, raw pictures and screenshots, which are not built yet:
// no texture is ever made (the picture files are read by tr_image_load.cpp). The images work
// deletes this file.
#include <cctype>

#include "renderer/tr_image_files.h"
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

namespace {
GLuint nextTextureNumber = 1024;
}

// Not a placeholder: the shader registry's hash needs it now; it moves with the image map.
int generateHashValue(const char* fname) {
  long hash = 0;
  for (int i = 0; fname[i] && fname[i] != '.'; i++) {
    char letter = static_cast<char>(tolower(static_cast<unsigned char>(fname[i])));
    if (letter == '\\') letter = '/';
    hash += static_cast<long>(letter) * (i + 119);
  }
  return static_cast<int>(hash & 1023);
}


void R_InitImages() {
  R_SetColorMappings();
  // The built-in images, of which only the glow's rectangle textures exist so far.
  R_CreateGlowRectTextures();
}

void R_DeleteTextures() {
  nextTextureNumber = 1024;
  glState.currentTextures[0] = glState.currentTextures[1] = 0;
}

GLuint R_NextTextureNumber() { return nextTextureNumber++; }
void GL_TextureMode(const char*) {}
int R_SumOfUsedImages(qboolean) { return 0; }
image_t* R_FindImageFile(const char*, qboolean, qboolean, qboolean, int) { return nullptr; }
image_t* R_FirstImage() { return nullptr; }
void R_ImageList_f() {}
void RE_RegisterImages_Info_f() {}
void R_ScreenShot_f() {}
void R_ScreenShotPNG_f() {}
void R_ScreenShotTGA_f() {}

void R_FillImageSlots(rendererExport_t* re) {
  re->LoadImage = R_LoadImage;
  R_PLACEHOLDER_SLOT(re, RegisterImages_LevelLoadEnd);
  R_PLACEHOLDER_SLOT(re, DrawStretchRaw);
  R_PLACEHOLDER_SLOT(re, UploadCinematic);
  R_PLACEHOLDER_SLOT(re, ProcessDissolve);
  R_PLACEHOLDER_SLOT(re, InitDissolve);
  R_PLACEHOLDER_SLOT(re, GetScreenShot);
  R_PLACEHOLDER_SLOT(re, TempRawImage_ReadFromFile);
  R_PLACEHOLDER_SLOT(re, TempRawImage_CleanUp);
}
