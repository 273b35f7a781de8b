// The real program on the demo base restarting its video on an X server of the test's own,
// which resets when its last client leaves as a bare X session does: restarts in a row, and a
// display that comes up late.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"
#include "support/xvfb_server.h"

namespace {

// The sanitizer build draws in software many times slower; its count keeps the test near a
// minute as well.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kRestarts = 50;
#else
constexpr size_t kRestarts = 250;
#endif

// The end of a long output, where a failure shows.
std::string Tail(const std::string& text) {
  return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
}

class GlVideoRestartProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
    tree.Mkdir("home");
  }

  // The program on the demo base in the smallest window, on that display, running the script
  // from the base.
  std::vector<std::string> Args(const std::string& display, const std::string& script) {
    tree.Write("base/test.cfg", script);
    return {"/usr/bin/env", "DISPLAY=" + display, program,
            "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath", tree.Path("home"),
            "+set", "developer", "0", "+set", "r_mode", "0", "+exec", "test.cfg"};
  }

  const std::string program = HALVEX_PROGRAM;
  TempTree tree;
};

// The program is the server's only client: a restart that let go of the display would find the
// server resetting and the video system refused ("x11 not available"), which ended the game.
TEST_F(GlVideoRestartProgram, HundredsOfRestartsInARowOnAServerThatResets) {
  XvfbServer server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  // Two frames apart: a second restart in the frame after the first would come before the
  // renderer started again and add nothing.
  std::string script = "wait 2\n";
  for (size_t i = 0; i < kRestarts; i++) script += "vid_restart\nwait 2\n";
  script += "echo restarts: done\nquit\n";
  const RunResult r = RunningProgram(Args(server.Display(), script)).Finish(600);
  EXPECT_EQ(r.status, 0) << Tail(r.out);
  EXPECT_EQ(r.out.find("could not load OpenGL subsystem"), std::string::npos) << Tail(r.out);
  EXPECT_NE(r.out.find("restarts: done"), std::string::npos) << Tail(r.out);
  EXPECT_EQ(CountIn(r.out, "Initializing OpenGL display"), kRestarts + 1) << Tail(r.out);
  // Kept across the restarts, the display never needed a second try.
  EXPECT_EQ(CountIn(r.out, "trying the display again"), 0u) << Tail(r.out);
}

// A display number no server holds now, away from the low ones the suite's servers take.
std::string FreeDisplayNumber() {
  for (int n = 500 + getpid() % 20000;; n++) {
    struct stat st;
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (stat(lock.c_str(), &st) != 0 && stat(socket.c_str(), &st) != 0) return std::to_string(n);
  }
}

// A game started with its session may find the display not taking connections yet: the start
// tries again for a while before it gives up.
TEST_F(GlVideoRestartProgram, AStartWaitsForADisplayThatComesUpLate) {
  const std::string number = FreeDisplayNumber();
  RunningProgram running(Args(":" + number, "wait 5\necho video test: up\nquit\n"));
  ASSERT_TRUE(running.WaitForOutput("...trying the display again", 120)) << running.Output();
  XvfbServer server("320x240x24", number);
  ASSERT_EQ(server.Display(), ":" + number) << "Xvfb did not start";
  const RunResult r = running.Finish(120);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("video test: up"), std::string::npos) << r.out;
}

}  // namespace
