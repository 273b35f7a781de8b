// Fuzz target for "bind" lines in configuration text: whatever the text binds, the bindings
// written back into a configuration file read back the same on the next start ("bind" refuses
// one whose line would be too long). Only a binding that holds a quote or a line break may be
// missing, and then alone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "core/common.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/test_fs.h"

namespace {

std::unique_ptr<TempTree> tree;

void StartOnce() {
  static const bool done = [] {
    Sys_CaptureOutput(true);
    tree = std::make_unique<TempTree>();
    ResetConsoleState();
    StartTestFileSystem(*tree);
    // Only the key commands: no text may reach other files or commands.
    for (const char* name : {"exec", "execq", "vstr"}) Cmd_RemoveCommand(name);
    CL_InitKeyCommands();
    return true;
  }();
  (void)done;
}

std::vector<std::string> Bindings() {
  std::vector<std::string> out(MAX_KEYS);
  for (int i = 0; i < MAX_KEYS; i++) {
    const char* b = Key_GetBinding(i);
    out[i] = b ? b : "";
  }
  return out;
}

// A quote or a line break cannot stand inside a written binding; such a one is left out.
bool Unwritable(const std::string& binding) { return binding.find_first_of("\"\n\r") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  StartOnce();
  const std::string text(reinterpret_cast<const char*>(data), size);
  Key_ResetState();
  try {
    RunCommandText(text);
    Cbuf_Init();
    const std::vector<std::string> before = Bindings();

    const fileHandle_t f = FS_FOpenFileWrite("fz_keys.cfg");
    if (!f) __builtin_trap();
    Key_WriteBindings(f);
    FS_FCloseFile(f);
    Key_ResetState();
    void* written = nullptr;
    const int length = FS_ReadFile("fz_keys.cfg", &written);
    if (length < 0) __builtin_trap();
    Cbuf_AddText(static_cast<const char*>(written));
    FS_FreeFile(written);
    Cbuf_Execute();

    const std::vector<std::string> after = Bindings();
    for (int i = 0; i < MAX_KEYS; i++) {
      if (after[i] == before[i]) continue;
      // Bindings live under state indices; an empty one is the same as none.
      if (after[i].empty() && before[i].empty()) continue;
      if (after[i].empty() && Unwritable(before[i])) continue;
      __builtin_trap();
    }
  } catch (int) {
    // Drop errors unwind to here as they would to the frame loop.
  }
  Key_ResetState();
  Sys_TakeCapturedOutput();
  return 0;
}
