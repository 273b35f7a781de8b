// Fuzz target for the game's menu files: the input is read as the menu list and as every menu
// file it names (asset blocks included); loading ends with menus or a clear error, never a
// crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cvar.h"
#include "menus/ui_local.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/menu_fake_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartQuietConsoleOnce();
  FakeEngine engine;
  FakeEngine::current = &engine;
  const std::string input(reinterpret_cast<const char*>(data), size);
  engine.anyFile = &input;
  const uiimport_t table = engine.Table();
  ui = table;
  uiInfo.uiDC = displayContextDef_t{};
  Init_Display(&uiInfo.uiDC);
  uiInfo.uiDC.readFile = ui.FS_ReadFile;
  uiInfo.uiDC.freeFile = ui.FS_FreeFile;
  uiInfo.uiDC.print = ui.Printf;
  UI_InitMemory();
  String_Init();
  try {
    UI_LoadMenus("ui/menus.txt", qtrue);
  } catch (int) {
  }
  if (parseDataCount != -1) __builtin_trap();
  if (menuCount > MAX_MENUS) __builtin_trap();
  Menu_Reset();
  Init_Display(nullptr);
  FakeEngine::current = nullptr;
  Sys_TakeCapturedOutput();
  return 0;
}
