// Fuzz target for painting and text layout: any menu file, once parsed, paints its menus over
// several frames (focused, hovered, fading, wrapped, in transition) on a recording display
// context without a crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/menu_fake_dc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeDC fake;
  fake.files["ui/fuzz.menu"] = std::string(reinterpret_cast<const char*>(data), size);
  fake.ParseMenuFile("ui/fuzz.menu");
  fake.cvars["se_language"] = "english";
  for (int m = 0; m < menuCount; m++) {
    menuDef_t* menu = &Menus[m];
    menu->window.flags |= WINDOW_VISIBLE;
    for (int i = 0; i < menu->itemCount; i++) {
      itemDef_t* item = menu->items[i];
      // Every item shown once as hovered and focused, every other one fading.
      item->window.flags |= WINDOW_MOUSEOVER | (i & 1 ? WINDOW_HASFOCUS | WINDOW_FADINGOUT : WINDOW_FADINGIN);
      item->cursorPos = i % 3;
    }
  }
  for (int frame = 0; frame < 4; frame++) {
    fake.dc.realTime = 1000 + frame * 37;
    if (frame == 2) fake.cvars["se_language"] = "german";
    fake.calls.clear();
    Menu_PaintAll();
  }
  return 0;
}
