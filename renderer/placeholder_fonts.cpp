// Placeholder for the fonts and language glyph pages, which are not built yet: no font is
// ever registered. The fonts work deletes this file.
#include "renderer/tr_local.h"
#include "renderer/tr_placeholder_slot.h"

void R_InitFonts() {}
void R_ShutdownFonts() {}
void R_FontList_f() {}
void R_ReloadFonts_f() {}

void R_FillFontSlots(rendererExport_t* re) {
  R_PLACEHOLDER_SLOT(re, RegisterFont);
  R_PLACEHOLDER_SLOT(re, Font_HeightPixels);
  R_PLACEHOLDER_SLOT(re, Font_StrLenPixels);
  R_PLACEHOLDER_SLOT(re, Font_DrawString);
  R_PLACEHOLDER_SLOT(re, Font_StrLenChars);
  R_PLACEHOLDER_SLOT(re, Language_IsAsian);
  R_PLACEHOLDER_SLOT(re, Language_UsesSpaces);
  R_PLACEHOLDER_SLOT(re, AnyLanguage_ReadCharFromString);
}
