// The demo level's mirror through the real program on the demo base: standing before it at
// several distances, facing it, the top of the screen shows the sky the mirror faces, read
// back from the program's own screenshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/screenshot_tga.h"
#include "support/temp_tree.h"

namespace {

class GlMirrorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
    tree.Mkdir("home");
  }

  const std::string program = HALVEX_PROGRAM;
  TempTree tree;
};

// The room's walls are 512 high and the view 90 degrees across at 4:3, so from closer than
// about 615 units the top rows are the mirror's, reflecting the open ceiling; the view that
// faces no sky of its own there is the case that went white. No text is on the screen
// ("con_notifytime 0"), as in play once the console's last lines have gone: then nothing flat
// is drawn after the level, whose last batch leaves its culling for the next frame's mirror.
TEST_F(GlMirrorProgram, TheMirrorShowsTheSkyAtTheTopOfTheScreenFromNearAndFar) {
  struct Stand {
    const char* name;
    int x, y;  // on the floor, facing the mirror on the +x wall at x = 512
  };
  const std::vector<Stand> stands = {
      {"d250", 262, 300}, {"d412", 100, 300}, {"d600", -88, 300}, {"spawn", -256, 0}};
  std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                                   tree.Path("home"), "+set", "developer", "0", "+set", "con_notifytime", "0",
                                   "+map", "demo", "+wait", "40"};
  for (const Stand& s : stands) {
    // A hundred waits are some fifty frames: the mirror's white layer, a tenth each frame,
    // would have whitened any pixel its view left undrawn.
    for (const std::string& a : {std::string("+g_testplace"), std::to_string(s.x), std::to_string(s.y),
                                 std::string("24"), std::string("0"), std::string("0"), std::string("+wait"),
                                 std::string("100"), std::string("+screenshot_tga"), std::string(s.name)}) {
      args.push_back(a);
    }
  }
  args.push_back("+quit");
  const RunResult r = RunProgram(args);
  ASSERT_EQ(r.status, 0) << r.out;

  for (const Stand& s : stands) {
    SCOPED_TRACE(s.name);
    ScreenshotTga shot;
    ASSERT_TRUE(shot.Read(tree.Path(std::string("home/base/screenshots/") + s.name + ".tga"))) << r.out;
    for (int row : {1, 8, 16}) {
      // Left of the middle the top rows are the +y wall, seen near at y = 300.
      for (int x : {shot.width / 2, shot.width * 5 / 8, shot.width * 3 / 4}) {
        const ScreenshotTga::Rgb p = shot.At(x, row);
        // The sky's blue, never the mirror's white.
        EXPECT_GT(p.b, p.r + 80) << "row " << row << " x " << x << ": " << p.r << " " << p.g << " " << p.b;
        EXPECT_LT(p.r, 150) << "row " << row << " x " << x;
      }
    }
  }
}

}  // namespace
