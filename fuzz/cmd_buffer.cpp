// Fuzz target for configuration-script text: the command buffer's splitting, the tokenizer,
// the variable commands with range validation, completion of the text as a console line
// and the wildcard filter. Any text runs without a crash, an over-read or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/core.h"
#include "platform/platform.h"
#include "support/console_state.h"

namespace {

void StartOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  Sys_CaptureOutput(true);
  ResetConsoleState();
  // No file system here; and a variable that runs itself stops only at the buffer's limit,
  // far too slowly for a fuzzing run.
  Cmd_RemoveCommand("exec");
  Cmd_RemoveCommand("execq");
  Cmd_RemoveCommand("vstr");
  cvar_t* ranged = Cvar_Get("fz_range", "1", 0);
  Cvar_CheckRange(ranged, -2.5f, 40.0f, qtrue);
  Cvar_Get("fz_latch", "1", CVAR_LATCH);
  Cvar_Get("fz_rom", "1", CVAR_ROM);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    RunCommandText(text);
    Cmd_TokenizeStringIgnoreQuotes(text.c_str());
    Cmd_ArgsFrom(1);

    field_t field{};
    Y_strncpyz(field.buffer, text.c_str(), sizeof(field.buffer));
    Field_AutoComplete(&field);
    if (strlen(field.buffer) >= sizeof(field.buffer)) __builtin_trap();

    const size_t half = size / 2;
    const std::string filter = text.substr(0, half).c_str();
    const std::string name = text.substr(half).c_str();
    Com_Filter(filter.c_str(), name.c_str(), static_cast<int>(size & 1));
    Com_FilterPath(filter.c_str(), name.c_str(), 0);
    Info_Print(text.c_str());
  } catch (int) {
    // Drop errors unwind to here as they would to the frame loop.
  }
  Cmd_ExecuteString("cvar_restart");  // the registry must not fill up over a long run
  Sys_TakeCapturedOutput();
  return 0;
}
