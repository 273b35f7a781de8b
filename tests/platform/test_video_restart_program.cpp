// The real program on the demo base restarting its video on an X server of the test's own,
// which resets when its last client leaves as a bare X session does: restarts in a row, a
// display that comes up late, and what the window shows through a restart, read back from the
// X server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/x_keyboard.h"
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

// One picture the window showed, as the test saw it.
struct Shown {
  int phase;
  double white, black;      // shares of pure white and pure black pixels
  std::array<int, 3> mean;  // red, green, blue
  bool menu;                // the main menu as it was before the restarts
};

const char* const kPhases[] = {"starting", "menu", "menu restarts", "level", "scene",
                               "level restarts", "done"};

std::string Describe(const std::vector<Shown>& shown) {
  std::string out;
  for (const Shown& s : shown) {
    char line[160];
    snprintf(line, sizeof(line), "%s: white %.3f black %.3f mean %d %d %d%s\n", kPhases[s.phase], s.white,
             s.black, s.mean[0], s.mean[1], s.mean[2], s.menu ? " (the menu)" : "");
    out += line;
  }
  return out;
}

// Every picture the window shows, each new one once, until told to stop; the main menu's
// first picture is kept to tell it again later.
void Watch(const std::string& display, const std::atomic<int>& phase, const std::atomic<bool>& stop,
           std::vector<Shown>* shown) {
  XKeyboard x(display.c_str());
  unsigned long window = 0;
  std::vector<uint8_t> last, menu;
  while (!stop.load()) {
    if (!window) {
      window = x.FindWindow("Halvex", 0);
      if (!window) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
    }
    int width = 0, height = 0;
    const int now = phase.load();
    std::vector<uint8_t> rgb = x.Capture(window, &width, &height);
    if (rgb.empty()) {  // the window closed: a restart
      window = 0;
      continue;
    }
    if (now == 1 && menu.empty()) menu = rgb;
    if (rgb == last) continue;
    Shown s{now, 0, 0, {0, 0, 0}, !menu.empty() && rgb == menu};
    long sum[3] = {0, 0, 0};
    const size_t pixels = rgb.size() / 3;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      for (int c = 0; c < 3; c++) sum[c] += rgb[i + c];
      s.white += rgb[i] >= 250 && rgb[i + 1] >= 250 && rgb[i + 2] >= 250;
      s.black += rgb[i] <= 5 && rgb[i + 1] <= 5 && rgb[i + 2] <= 5;
    }
    s.white /= pixels;
    s.black /= pixels;
    for (int c = 0; c < 3; c++) s.mean[c] = static_cast<int>(sum[c] / static_cast<long>(pixels));
    shown->push_back(s);
    last.swap(rgb);
  }
}

// A restart closes the window and opens a new one, which shows the splash until the menus or
// the level draw again: black, for a base without a splash picture, where it was a white window
// for a tenth of a second or more.
TEST_F(GlVideoRestartProgram, ARestartShowsBlackThenTheMenuOrTheLevelNeverWhite) {
  // The server reads back only what lies on its screen: the whole window must.
  XvfbServer server("640x480x24");
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  const std::string script =
      "wait 50\necho shots: menu\nwait 30\necho shots: menu restarts\n"
      "vid_restart\nwait 40\nvid_restart\nwait 40\nvid_restart\nwait 40\n"
      "echo shots: level\nwait 5\nmap demo\nwait 100\necho shots: scene\nwait 30\necho shots: level restarts\n"
      "vid_restart\nwait 60\nvid_restart\nwait 60\necho shots: done\nwait 5\nquit\n";
  std::atomic<int> phase{0};
  std::atomic<bool> stop{false};
  std::vector<Shown> shown;
  RunningProgram running(Args(server.Display(), script));
  std::thread watcher(Watch, server.Display(), std::cref(phase), std::cref(stop), &shown);
  const char* const markers[] = {"shots: menu\n", "shots: menu restarts", "shots: level", "shots: scene",
                                 "shots: level restarts", "shots: done"};
  bool reached = true;
  for (int i = 0; i < 6 && reached; i++) {
    reached = running.WaitForOutput(markers[i], 300);
    phase.store(i + 1);
  }
  stop.store(true);
  watcher.join();
  const RunResult r = running.Finish(60);
  ASSERT_TRUE(reached) << Tail(r.out);
  EXPECT_EQ(r.status, 0) << Tail(r.out);
  const std::string seen = Describe(shown);

  // At the menu a restart shows black, then the same menu again; in the level black, then
  // the scene, whose colours move a little from frame to frame.
  int menuAgain = 0, sceneAgain = 0;
  bool afterBlack = false;
  const Shown* scene = nullptr;
  for (const Shown& s : shown) {
    EXPECT_LT(s.white, 0.5) << seen;
    const bool black = s.black > 0.99;
    if (s.phase == 1 || s.phase == 2) {
      EXPECT_TRUE(black || s.menu) << seen;
    }
    if (s.phase == 4 && !scene) scene = &s;
    if (s.phase >= 5 && !black) {
      ASSERT_NE(scene, nullptr) << seen;
      for (int c = 0; c < 3; c++) EXPECT_NEAR(s.mean[c], scene->mean[c], 25) << seen;
    }
    if ((s.phase == 2 || s.phase >= 5) && black) afterBlack = true;
    if (s.phase == 2 && s.menu && afterBlack) menuAgain++, afterBlack = false;
    if (s.phase >= 5 && !black && afterBlack) sceneAgain++, afterBlack = false;
  }
  EXPECT_EQ(menuAgain, 3) << seen;
  EXPECT_EQ(sceneAgain, 2) << seen;
}

}  // namespace
