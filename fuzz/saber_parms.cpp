// Fuzz target for the saber files: the input is one saber file, loaded and joined, then asked
// for every key the menus read of its first word's saber and of a known name; the look-ups
// end with a value or their default, never a crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "menus/ui_local.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/menu_fake_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartQuietConsoleOnce();
  FakeEngine engine;
  FakeEngine::current = &engine;
  engine.files["ext_data/sabers/fuzz.sab"] = std::string(reinterpret_cast<const char*>(data), size);
  ui = engine.Table();
  try {
    UI_SaberLoadParms();
  } catch (int) {
    // an over-long text is a fatal error with a message
  }
  std::string first;
  for (size_t i = 0; i < size && first.size() < 32 && data[i] > ' '; i++) first += static_cast<char>(data[i]);
  for (const char* saber : {first.c_str(), "single_1"}) {
    char value[64];
    for (const char* key : {"name", "saberModel", "customSkin", "saberType"}) UI_SaberParseParm(saber, key, value, sizeof(value));
    const int blades = UI_SaberNumBladesForSaber(saber);
    if (blades < 1 || blades > MAX_BLADES) __builtin_trap();
    for (int b = 0; b < blades; b++) {
      UI_SaberShouldDrawBlade(saber, b);
      if (UI_SaberBladeLengthForSaber(saber, b) < 0 || UI_SaberBladeRadiusForSaber(saber, b) < 0) __builtin_trap();
    }
  }
  if (parseDataCount != -1) __builtin_trap();
  ui = uiimport_t{};
  FakeEngine::current = nullptr;
  Sys_TakeCapturedOutput();
  return 0;
}
