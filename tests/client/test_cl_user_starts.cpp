// The client's start of its users on Mesa under Xvfb, with files that start cannot read:
// pictures the console and the menus refuse are left out and the main menu opens without them;
// a start that raises an error all the same leaves its user off while the frames go on, until
// a video restart or a level load tries it again.
#include <functional>

#include "menus/ui_local.h"
#include "support/font_builder.h"
#include "support/image_builder.h"
#include "support/md3_builder.h"
#include "support/run_program.h"
#include "test_cl_fixture.h"

namespace {

class GlUserStarts : public ClTest {
 protected:
  void SetUp() override {
    ClTest::SetUp();
    WriteMenuSet(tree.Path(kBase), DemoMenuSet());
    tree.Write(kBase + "/fonts/demo.fontdat", GridFont(16).Bytes());
    tree.Write(kBase + "/fonts/demo.tga", GridPictureTga());
    Cvar_Set("r_mode", "3");
  }

  // The first frame's start raises an error; the frames after it run without one, the user
  // left off and said so. A video restart tries it again; once mended, a level load starts it.
  void ExpectLeftOffUntilTriedAgain(const char* user, bool rendererUp, const std::function<void()>& mend) {
    ASSERT_EQ(EngineFrame(), ERR_DROP);
    for (int i = 0; i < 4; i++) EXPECT_EQ(EngineFrame(), -1) << "frame " << i;
    const std::string out = Sys_TakeCapturedOutput();
    EXPECT_EQ(CountIn(out, std::string("WARNING: not starting ") + user + " again"), 1u) << out;
    EXPECT_FALSE(cls.uiStarted);
    EXPECT_EQ(cls.rendererStarted != 0, rendererUp);

    Cbuf_AddText("vid_restart\n");
    EXPECT_EQ(EngineFrame(), ERR_DROP) << "tried again";
    EXPECT_EQ(EngineFrame(), -1);

    mend();
    EnterLevel();
    EXPECT_TRUE(cls.rendererStarted && cls.uiStarted);
  }
  const std::string kBase = "baseroot/base";
};

TEST_F(GlUserStarts, PicturesTheConsoleAndTheMenusRefuseAreLeftOutAndTheMainMenuOpens) {
  const char* const pictures[] = {"gfx/2d/charsgrid_med.tga", "gfx/menus/demo_back.tga", "menu/art/unknownmap.tga"};
  for (const char* picture : pictures) tree.Write(kBase + "/" + picture, RefusedTga());
  ASSERT_EQ(EngineFrame(), -1);
  ASSERT_TRUE(cls.uiStarted);
  EXPECT_EQ(Menu_GetFocused(), Menus_FindByName("mainMenu"));
  const std::string out = Sys_TakeCapturedOutput();
  for (const char* picture : pictures) {
    EXPECT_NE(out.find(std::string("must be in bottom-to-top format\n( File: \"") + picture + "\" )"),
              std::string::npos)
        << out;
  }
}

// A model item whose model has a coarser level of detail but not its first: a drop error no
// fallback turns into a warning.
TEST_F(GlUserStarts, AMenuStartThatRaisesLeavesTheMenusOff) {
  MenuSet menus = DemoMenuSet();
  menus["ui/box.menu"] = MenuText()
                             .Open("menuDef")
                             .Line("name boxMenu")
                             .Open("itemDef")
                             .Line("type ITEM_TYPE_MODEL")
                             .Line("rect 0 0 100 100")
                             .Line("asset_model \"models/box.md3\"")
                             .Close()
                             .Close()
                             .Text();
  menus["ui/menus.txt"] = menus["ui/ingame.txt"] = MenuListFile({"ui/main.menu", "ui/box.menu"});
  WriteMenuSet(tree.Path(kBase), menus);
  const std::string model = SquareModel().Bytes();
  tree.Write(kBase + "/models/box_1.md3", model);
  ExpectLeftOffUntilTriedAgain("the menus", true, [&] { tree.Write(kBase + "/models/box.md3", model); });
}

// The console's shader with more texture modifiers than a stage holds (four): a drop error of
// the script, raised as the renderer's start registers it. The menus need the renderer: off too.
TEST_F(GlUserStarts, ARendererStartThatRaisesLeavesItAndTheMenusOff) {
  const std::string scroll = "\t\ttcMod scroll 0.1 0\n";
  const auto console = [&](int mods) {
    std::string stage;
    for (int i = 0; i < mods; i++) stage += scroll;
    tree.Write(kBase + "/shaders/console.shader", "console\n{\n\t{\n\t\tmap *white\n" + stage + "\t}\n}\n");
  };
  console(5);
  ExpectLeftOffUntilTriedAgain("the renderer", false, [&] { console(1); });
}

}  // namespace
