// The real program on the demo base with files its start cannot read: pictures the console and
// the menus refuse are left out and the main menu shows without them; a menu whose start raises
// an error all the same is not started again frame after frame; a level's own bad picture still
// ends that level. In each the command line runs to its end and the program quits with status 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/menu_builder.h"
#include "support/run_program.h"
#include "support/screenshot_tga.h"
#include "support/temp_tree.h"

namespace {

// The line of the banner a caught drop error prints.
const char* const kDropBanner = "\nERROR: ";

class GlStartProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(access(program.c_str(), X_OK), 0) << "build the halvex program first: " << program;
    ASSERT_EQ(LayOutDemoBase(tree.Root(), HALVEX_DEMO_BASE, HALVEX_GAME_MODULE_DIR), "");
    tree.Mkdir("home");
  }
  RunResult Run(const std::vector<std::string>& commands) {
    std::vector<std::string> args = {program, "+set", "fs_basepath", tree.Root(), "+set", "fs_homepath",
                                     tree.Path("home"), "+set", "developer", "0", "+set", "r_mode", "0"};
    args.insert(args.end(), commands.begin(), commands.end());
    args.push_back("+quit");
    return RunProgram(args);
  }

  const std::string program = HALVEX_PROGRAM;
  TempTree tree;
};

TEST_F(GlStartProgram, RefusedMenuAndConsolePicturesAreLeftOutAndTheMainMenuShows) {
  // The main menu's background, the console's font and the loading screen.
  const std::vector<std::string> pictures = {"gfx/menus/demo_back.tga", "gfx/2d/charsgrid_med.tga",
                                             "menu/art/unknownmap.tga"};
  for (const std::string& picture : pictures) tree.Write("base/" + picture, RefusedTga());
  const RunResult r = Run({"+wait", "20", "+screenshot_tga", "menu", "+wait", "5", "+echo", "the menu was shot",
                           "+map", "demo", "+wait", "40", "+clientinfo"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(CountIn(r.out, kDropBanner), 0u) << r.out;
  // Read and refused at the first start and again at the level's.
  for (const std::string& picture : pictures) {
    EXPECT_EQ(CountIn(r.out, "must be in bottom-to-top format\n( File: \"" + picture + "\" )"), 2u) << picture;
  }
  EXPECT_EQ(CountIn(r.out, "the menu was shot"), 1u) << r.out;
  EXPECT_EQ(CountIn(r.out, "state: 7"), 1u) << "the level loads past its loading screen\n" << r.out;

  // The "Start" button in its blue, left of its text (the menus' screen is 640 x 480).
  ScreenshotTga shot;
  ASSERT_TRUE(shot.Read(tree.Path("home/base/screenshots/menu.tga"))) << r.out;
  const ScreenshotTga::Rgb p = shot.At(250 * shot.width / 640, 330 * shot.height / 480);
  EXPECT_LT(std::abs(p.r - 51) + std::abs(p.g - 76) + std::abs(p.b - 153), 30) << p.r << " " << p.g << " " << p.b;
}

// A model item whose model has a coarser level of detail but not its first: loading it is a
// drop error, which no fallback turns into a warning.
TEST_F(GlStartProgram, AMenuStartThatRaisesIsTriedAgainOnlyByAVideoRestartOrALevel) {
  tree.Write("base/models/demo/box_1.md3", tree.Read("base/models/demo/crate.md3"));
  tree.Write("base/ui/box.menu", MenuText()
                                     .Open("menuDef")
                                     .Line("name boxMenu")
                                     .Open("itemDef")
                                     .Line("type ITEM_TYPE_MODEL")
                                     .Line("rect 0 0 100 100")
                                     .Line("asset_model \"models/demo/box.md3\"")
                                     .Close()
                                     .Close()
                                     .Text());
  // The main menus only: those of a level load start well.
  tree.Write("base/ui/menus.txt", MenuListFile({"ui/main.menu", "ui/box.menu"}));
  const RunResult r = Run({"+wait", "20", "+echo", "twenty frames ran", "+vid_restart", "+wait", "20", "+map",
                           "demo", "+wait", "40", "+clientinfo"});
  ASSERT_EQ(r.status, 0) << r.out;
  // Once at the start, once more at the restart, and not at all in the frames between.
  EXPECT_EQ(CountIn(r.out, "R_LoadMD3: models/demo/box.md3 has LOD 1 but is missing LOD 0"), 2u) << r.out;
  EXPECT_EQ(CountIn(r.out, kDropBanner), 2u) << r.out;
  EXPECT_EQ(CountIn(r.out, "not starting the menus again until vid_restart or a level load"), 2u) << r.out;
  EXPECT_EQ(CountIn(r.out, "twenty frames ran"), 1u) << r.out;
  EXPECT_EQ(CountIn(r.out, "state: 7"), 1u) << r.out;
}

// The level's pictures have no fallback of the start's: a bad one ends the level, not the game.
TEST_F(GlStartProgram, ALevelsRefusedPictureStillEndsThatLevel) {
  tree.Write("base/gfx/demo/ground.tga", RefusedTga());
  const RunResult r = Run({"+wait", "10", "+map", "demo", "+wait", "40", "+clientinfo"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(CountIn(r.out, kDropBanner), 1u) << r.out;
  EXPECT_EQ(CountIn(r.out, "( File: \"gfx/demo/ground.tga\" )"), 1u) << r.out;
  EXPECT_EQ(CountIn(r.out, "state: 1"), 1u) << "back at the main menu\n" << r.out;
}

}  // namespace
