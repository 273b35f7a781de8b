// Fuzz target for the player model files the menus read: the input is parsed as a colour
// choice file and as an animation configuration; both end with their records filled within
// bounds, never a crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "menus/ui_local.h"
#include "platform/platform.h"
#include "support/console_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartQuietConsoleOnce();
  const std::string text(reinterpret_cast<const char*>(data), size);
  playerModelInfo_t model{};
  UI_ParsePlayerChoice(text.c_str(), &model);
  if (model.colorCount < 0 || model.colorCount > MAX_PLAYERCOLORS) __builtin_trap();
  for (int i = 0; i < model.colorCount; i++) {
    if (!memchr(model.colorShaders[i], 0, 64) || !memchr(model.colorScripts[i], 0, 128)) __builtin_trap();
  }
  std::vector<animation_t> anims(MAX_ANIMATIONS);
  UI_ParseAnimationText(text.c_str(), anims.data());
  for (const animation_t& a : anims) {
    if (a.frameLerp == 0) __builtin_trap();
  }
  if (parseDataCount != -1) __builtin_trap();
  Sys_TakeCapturedOutput();
  return 0;
}
