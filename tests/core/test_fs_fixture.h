// Shared fixture of the file-system tests: base, home and CD roots in a temporary tree,
// the engine's variables and commands started fresh, output captured, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "support/console_state.h"
#include "support/errors.h"
#include "support/temp_tree.h"
#include "support/zip_writer.h"
#include "support/expect_fatal.h"

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sys_CaptureOutput(true);
    if (FS_Initialized()) FS_Shutdown();
    Com_ResetErrorState();
    ResetConsoleState();
    tree.Mkdir("baseroot/base");
    tree.Mkdir("homeroot");
    tree.Mkdir("cdroot/base");
    Cvar_Set("fs_basepath", Base().c_str());
    Cvar_Set("fs_homepath", Home().c_str());
    Cvar_Set("fs_cdpath", "");
    Cvar_Set("fs_game", "");
    Cvar_Set("fs_basegame", "");
    Cvar_Set("fs_dirbeforepak", "0");
    Cvar_Set("fs_debug", "0");
  }
  void TearDown() override {
    if (FS_Initialized()) FS_Shutdown();
    Sys_CaptureOutput(false);
    Com_ResetErrorState();
  }

  std::string Base() const { return tree.Path("baseroot"); }
  std::string Home() const { return tree.Path("homeroot"); }
  std::string Cd() const { return tree.Path("cdroot"); }

  // Starts the file system over the roots as the variables stand.
  void Start() {
    FS_Startup("base");
    Sys_TakeCapturedOutput();
  }
  void Restart() {
    FS_Shutdown();
    Start();
  }

  // Whole file through FS_ReadFile; "<missing>" when it is not found.
  static std::string ReadAll(const char* qpath) {
    void* buf = nullptr;
    const int len = FS_ReadFile(qpath, &buf);
    if (len < 0) {
      EXPECT_EQ(buf, nullptr);
      return "<missing>";
    }
    std::string s(static_cast<const char*>(buf), static_cast<size_t>(len));
    EXPECT_EQ(static_cast<const char*>(buf)[len], 0) << "terminator after " << qpath;
    FS_FreeFile(buf);
    return s;
  }

  // Runs a console command and returns what it printed.
  static std::string Run(const char* command) {
    Sys_TakeCapturedOutput();
    Cmd_ExecuteString(command);
    return Sys_TakeCapturedOutput();
  }

  // The number of open handles, read from the "path" listing.
  static int OpenHandles() {
    const std::string out = Run("path");
    int n = 0;
    for (size_t p = out.find("handle "); p != std::string::npos; p = out.find("handle ", p + 1)) n++;
    return n;
  }

  TempTree tree;
};

