// The demo level through the real program and the real test module: five seconds of walking
// forward end at the wall ahead, and a game saved there, after a quit and a new start, loads
// the player back where the save was made, looking where they looked; a mistyped command gets
// the module's answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/level_builder.h"
#include "support/menu_builder.h"
#include "support/run_program.h"
#include "support/shader_builder.h"
#include "support/temp_tree.h"

namespace {

struct Where {
  float origin[3];
  float view[3];
};

// Every "player at" line the test module printed for "g_testwhere", in order.
std::vector<Where> Reports(const std::string& out) {
  std::vector<Where> found;
  for (size_t at = out.find("player at "); at != std::string::npos; at = out.find("player at ", at + 1)) {
    Where w{};
    if (sscanf(out.c_str() + at, "player at %f %f %f view %f %f %f", &w.origin[0], &w.origin[1], &w.origin[2],
               &w.view[0], &w.view[1], &w.view[2]) == 6)
      found.push_back(w);
  }
  return found;
}

class GlPlayerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    // Frames of at least 50 ms: a wait of 200 (the buffer runs twice a frame) is five seconds.
    tree.Write("base/default.cfg", "seta com_maxfps 20\n");
    tree.Write("base/maps/demo.bsp", DemoRoomLevel().Bytes());
    WriteMinimalShaderScript(tree, "base");
    WriteMenuSet(tree.Path("base"), QuietMenuSet());
    std::ifstream module(std::string(HALVEX_GAME_MODULE_DIR) + "/full/vdgameppc.so", std::ios::binary);
    std::stringstream bytes;
    bytes << module.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    tree.Write("Halvex/vdgameppc.so", bytes.str());
    tree.Mkdir("home");
  }
  RunResult Run(const std::vector<std::string>& commands) {
    std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                                     tree.Path("home")};
    args.insert(args.end(), commands.begin(), commands.end());
    return RunProgram(args);
  }

  const std::string program = HALVEX_PROGRAM;
  TempTree tree;
};

TEST_F(GlPlayerProgram, AWalkEndsAtTheWallAndALoadAfterANewStartBringsThePlayerBack) {
  // Forward for five seconds, then a turn to the left, and the game saved.
  tree.Write("base/walk.cfg",
             "+forward\nwait 200\n-forward\n+left\nwait 4\n-left\nwait 4\ng_testwhere\nsave walked\nwait 4\nquit\n");
  RunResult r = Run({"+map", "demo", "+wait", "20", "+g_testwhere", "+exec", "walk.cfg"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<Where> seen = Reports(r.out);
  ASSERT_EQ(seen.size(), 2u) << r.out;
  EXPECT_NEAR(seen[0].origin[0], -256, 0.01) << "the start";
  const Where walked = seen[1];
  EXPECT_NEAR(walked.origin[0], 512 - 15, 0.5) << "at the wall ahead, not through it";
  EXPECT_NEAR(walked.origin[1], 0, 0.01);
  EXPECT_NEAR(walked.origin[2], 24, 0.2) << "on the floor, after the ramp";
  EXPECT_GT(walked.view[1], 5) << "turned left";

  r = Run({"+load", "walked", "+wait", "20", "+g_testwhere", "+quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  seen = Reports(r.out);
  ASSERT_EQ(seen.size(), 1u) << r.out;
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(seen[0].origin[k], walked.origin[k], 0.01) << k;
    EXPECT_NEAR(seen[0].view[k], walked.view[k], 0.02) << k;
  }
}

}  // namespace

// A command nobody knows, typed in the level, goes to the game module, which says so.
TEST_F(GlPlayerProgram, AMistypedCommandInTheLevelIsAnswered) {
  const RunResult r = Run({"+map", "demo", "+wait", "20", "+foobarcmd", "1", "2", "+wait", "20", "+quit"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nUnknown command foobarcmd\n"), std::string::npos) << r.out;
}
