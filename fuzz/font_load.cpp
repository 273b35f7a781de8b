// Fuzz target: a hostile ".fontdat" file and Thai tables registered in any language, then
// arbitrary text read, counted, measured and drawn with the font; bad input must give no font
// or the drop error of a bad Thai table, never a crash, an over-read or a hang.
#include <algorithm>
#include <cstdint>
#include <string>

#include "renderer/tr_font.h"
#include "support/console_state.h"
#include "support/fake_refimport.h"
#include "support/font_builder.h"

namespace {

const char* const kLanguages[8] = {"english", "russian", "polish", "korean", "taiwanese", "japanese", "chinese", "thai"};

int pictures;
qhandle_t Register(const char*) { return 7; }
void SetColor(const float*) {}
void Picture(float, float, float, float, float, float, float, float, qhandle_t) { pictures++; }

// The next count bytes of the input, zero-padded where it ends.
std::string Take(const uint8_t*& p, const uint8_t* end, size_t count) {
  const size_t have = std::min(count, static_cast<size_t>(end - p));
  std::string bytes(reinterpret_cast<const char*>(p), have);
  p += have;
  bytes.resize(count, '\0');
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = [] {
    StartQuietConsoleOnce();
    return true;
  }();
  (void)started;
  if (size < 3) return 0;
  fakeri::Reset();
  ri = fakeri::Table();
  se_language = Cvar_Get("se_language", "english", 0);
  fontDraw = {Register, SetColor, Picture};
  R_InitFonts();

  const uint8_t* p = data + 3;
  const uint8_t* end = data + size;
  const bool anyLength = data[0] & 8;
  const std::string fontdat = anyLength ? Take(p, end, static_cast<size_t>(end - p)) : Take(p, end, FONTDAT_SIZE);
  fakeri::Files()["fonts/fuzz.fontdat"] = fontdat;
  fakeri::Files()["fonts/russian.fontdat"] = fontdat;
  fakeri::Files()["fonts/polish.fontdat"] = fontdat;
  fakeri::Files()["fonts/tha_codes.dat"] = Take(p, end, 4u * data[1]);
  fakeri::Files()["fonts/tha_widths.dat"] = Take(p, end, 4u * data[2]);
  const std::string text(reinterpret_cast<const char*>(p), static_cast<size_t>(end - p));

  Cvar_Set("se_language", kLanguages[data[0] & 7]);
  try {
    const int font = RE_RegisterFont("fuzz");
    for (const char* s = text.c_str(); *s;) {
      int length = 0;
      qboolean punctuation;
      AnyLanguage_ReadCharFromString(s, &length, &punctuation);
      if (length < 1 || length > 3) __builtin_trap();
      s += length;
    }
    RE_Font_StrLenChars(text.c_str());
    for (float scale : {1.0f, 0.5f}) {
      RE_Font_StrLenPixels(text.c_str(), font, scale);
      RE_Font_HeightPixels(font, scale);
      RE_Font_DrawString(0, 0, text.c_str(), nullptr, font | static_cast<int>(FONTSTYLE_SHADOW), -1, scale);
      RE_Font_DrawString(0, 0, text.c_str(), nullptr, font, 64, scale);
    }
  } catch (const RefError& e) {
    if (e.level != ERR_DROP) __builtin_trap();
  }
  R_ShutdownFonts();
  fakeri::FreeAll();
  fakeri::ForgetRecorded();
  return 0;
}
