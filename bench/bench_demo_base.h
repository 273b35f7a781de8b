// The demo's base for the benchmarks that run the real program on it: written once by the
// demo's own generator into a directory of its own, with the test game module beside it.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/run_program.h"

// The directory written, once it is.
inline std::string& DemoRootWritten() {
  static std::string written;
  return written;
}

// The directory holding base/ (with the game module) and home/; written at the first call.
inline const std::string& DemoRoot() {
  static const std::string root = [] {
    char templ[] = "/tmp/halvex-bench-demo-XXXXXX";
    if (!mkdtemp(templ)) abort();
    const std::string r = templ;
    std::filesystem::create_directories(r + "/home");
    const RunResult made = RunProgram({HALVEX_DEMO_BASE, r + "/base"});
    if (made.status != 0) {
      fprintf(stderr, "the demo base could not be written:\n%s\n", made.out.c_str());
      abort();
    }
    std::filesystem::copy_file(std::string(HALVEX_GAME_MODULE_DIR) + "/full/vdgameppc.so",
                               r + "/base/vdgameppc.so");
    DemoRootWritten() = r;
    return r;
  }();
  return root;
}

// Removes what DemoRoot wrote, if it was called.
inline void RemoveDemoRoot() {
  std::error_code ec;
  if (!DemoRootWritten().empty()) std::filesystem::remove_all(DemoRootWritten(), ec);
}
