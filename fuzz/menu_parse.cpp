// Fuzz target for the menu file parser and the menu scripts it stores: any text gives menus,
// warnings and script runs on a recording display context without a crash, an over-read,
// a pool overflow or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/menu_fake_dc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FakeDC fake;
  fake.files["ui/fuzz.menu"] = std::string(reinterpret_cast<const char*>(data), size);
  fake.ParseMenuFile("ui/fuzz.menu");
  if (parseDataCount != -1) __builtin_trap();
  if (menuCount > MAX_MENUS || UI_MemoryUsed() > MEM_POOL_SIZE + 15 || UI_StringPoolUsed() > STRING_POOL_SIZE)
    __builtin_trap();

  // Run what the menus would run: opening, every item's scripts, closing.
  for (int m = 0; m < menuCount; m++) {
    menuDef_t* menu = &Menus[m];
    if (menu->itemCount > MAX_MENUITEMS) __builtin_trap();
    if (menu->window.name) Menus_ActivateByName(menu->window.name);
    for (int i = 0; i < menu->itemCount; i++) {
      itemDef_t* item = menu->items[i];
      if (item->parent != menu) __builtin_trap();
      for (const char* script : {item->action, item->onFocus, item->mouseEnter, item->onAccept}) Item_RunScript(item, script);
      if (item->window.delayedScript) Item_RunScript(item, item->window.delayedScript);
      Item_Multi_Setting(item);
      Item_SetScreenCoords(item, 0, 0);
    }
    Menu_RunCloseScript(menu);
  }
  Menus_CloseAll();
  return 0;
}
