// Player models from builder folders: which folders are listed with their skins, icons and
// colours, names too long for their records, the precache, the animation files and sets, the
// animation call of model items, and the choices applied to the preview items.
#include "menus/game_menu_test.h"

namespace {

// Each entry is a shader followed by the words of the script that choosing the colour runs.
const std::vector<PlayerColor> kColors = {{"menu/art/red", {"setcvar", "ui_char_color_red", "255"}},
                                          {"menu/art/blue", {"setcvar", "ui_char_color_blue", "255"}}};

class GamePlayerModels : public GameMenuTest {
 public:
  // Precaching is off by default, so a build leaves no model calls in the fake's record unless a
  // test asks for them.
  void SetUp() override { fake.cvars["ui_PrecacheModels"] = "0"; }
  void Add(const PlayerModelDir& dir) { AddPlayerModel(engine.files, dir); }
  // The build reports problems by printing, so the captured text is returned for tests that look
  // for warnings.
  std::string Build(qboolean inGame = qfalse) {
    return CapturePrints([&] { UI_BuildPlayerModel_List(inGame); });
  }
  const playerModelInfo_t& Model(int i) const { return uiInfo.playerModels[i]; }
};

TEST_F(GamePlayerModels, AFolderCountsWithAllThreeSkinKindsAndTheirIcons) {
  // Five folders are added and two count. The skin "extra" belongs to none of the three kinds and
  // is passed over without harm to its folder. The next three each lack one thing: the icon of
  // lower_a1, the choice file, and a torso skin.
  Add({"vorn_tf", {"head_a1", "torso_a1", "lower_a1", "extra"}, kColors});
  Add({"noleg_icon", {"head_a1", "torso_a1", "lower_a1"}, kColors, true, {"lower_a1"}});
  Add({"no_choice", {"head_a1", "torso_a1", "lower_a1"}, kColors, false});
  Add({"no_torso", {"head_a1", "lower_a1"}, kColors});
  // The kind of a skin is recognised whatever its case, but the name is stored as the file spells
  // it. Icons may be png files.
  Add({"png_icons", {"HEAD_b", "torso_b", "lower_b"}, kColors, true, {}, "png"});
  Build();
  ASSERT_EQ(fake.dc.playerModelCount, 2);
  const playerModelInfo_t& m = Model(1);  // folders come in name order: png_icons, vorn_tf
  EXPECT_STREQ(m.modelName, "vorn_tf");
  EXPECT_EQ(m.headCount, 1);
  EXPECT_EQ(m.torsoCount, 1);
  EXPECT_EQ(m.legsCount, 1);
  EXPECT_STREQ(m.legsSkins[0], "lower_a1");
  ASSERT_EQ(m.colorCount, 2);
  EXPECT_STREQ(m.colorShaders[1], "menu/art/blue");
  // Unlike menu scripts, these words are stored without quotes, though each is still followed by a
  // space.
  EXPECT_STREQ(m.colorScripts[0], "setcvar ui_char_color_red 255 ");
  EXPECT_STREQ(Model(0).headSkins[0], "HEAD_b");
  // The record after the last listed model stays blank, so the refused folders left nothing
  // behind.
  EXPECT_STREQ(Model(2).modelName, "");
  EXPECT_EQ(fake.dc.playerModelIndex, 0);
}

TEST_F(GamePlayerModels, BrokenChoiceFilesAndLongNames) {
  Add({"bare", {"head_a1", "torso_a1", "lower_a1"}, {}});
  // A name of 64 characters is the shortest that no longer fits, since 63 and the terminator fill
  // the record.
  Add({std::string(64, 'd'), {"head_a1", "torso_a1", "lower_a1"}, kColors});
  // "head_" and 11 more characters make 16, one above the limit of 15. Only this skin is dropped:
  // the folder still counts with its other head, so headCount is 1.
  Add({"longskin", {"head_a1", "torso_a1", "lower_a1", "head_" + std::string(11, 'x')}, kColors});
  // The first colour group is complete and the text breaks off inside the second. One colour is
  // therefore kept although the file is reported as broken.
  engine.files["models/players/unclosed/PlayerChoice.txt"] = "menu/art/red { setcvar a 1 }\nmenu/art/blue { setcvar";
  // The choice file was written by hand above, so the helper is told not to make one of its own.
  AddPlayerModel(engine.files, {"unclosed", {"head_a1", "torso_a1", "lower_a1"}, {}, false});
  const std::string printed = Build();
  EXPECT_NE(printed.find("UI_BuildPlayerModel_List: Errors parsing 'models/players/bare/PlayerChoice.txt'"),
            std::string::npos);
  EXPECT_NE(printed.find("Errors parsing 'models/players/unclosed/PlayerChoice.txt'"), std::string::npos);
  // An over-long folder or skin name is left out with a warning; the program goes on.
  EXPECT_NE(printed.find("is longer than 63 characters"), std::string::npos);
  EXPECT_NE(printed.find("is longer than 15 characters"), std::string::npos);
  ASSERT_EQ(fake.dc.playerModelCount, 3);
  EXPECT_STREQ(Model(0).modelName, "bare");
  // A choice file without any colour is reported, but the folder stays in the list with none.
  EXPECT_EQ(Model(0).colorCount, 0);
  EXPECT_STREQ(Model(1).modelName, "longskin");
  EXPECT_EQ(Model(1).headCount, 1);
  EXPECT_STREQ(Model(2).modelName, "unclosed");
  EXPECT_EQ(Model(2).colorCount, 1);
}

TEST_F(GamePlayerModels, AtMostThirtyTwoAndPrecachedOutsideAGame) {
  // Folders m00 to m32 are one more than the list holds.
  for (int i = 0; i < 33; i++) Add({va("m%02d", i), {"head_a", "torso_a", "lower_a"}, kColors});
  fake.cvars["ui_PrecacheModels"] = "1";
  // The precache is skipped during a game even though the cvar asks for it.
  Build(qtrue);
  EXPECT_EQ(fake.dc.playerModelCount, MAX_PLAYERMODELS);
  EXPECT_TRUE(fake.Calls("t2InitModel").empty());
  Build(qfalse);
  // Each listed model is loaded once and freed again, so no instance remains. The count is 32 and
  // not 33 because the folder beyond the limit is not loaded either. The list is also rebuilt from
  // its start, not added to the one from the first build.
  EXPECT_EQ(fake.Calls("t2InitModel").size(), 32u);
  EXPECT_EQ(fake.Calls("t2FreeInstance").size(), 32u);
  EXPECT_TRUE(fake.instances.empty());
  EXPECT_TRUE(fake.Called("t2InitModel models/players/m00/model.glm"));
}

TEST_F(GamePlayerModels, AnimationLinesGiveFramesAndFrameTimes) {
  // The numbers after each name are the first frame, the frame count, the loop value and the
  // frames per second.
  const std::string text = AnimationCfgText({{"BOTH_WALK1", 10, 20, 0, 30},
                                             {"BOTH_RUN1", 30, 8, -1, -30},
                                             {"BOTH_STAND1", 5, 2, -1, 0},
                                             {"BOTH_STAND2", 5, 2, -1, 0.01f},
                                             {"BOTH_STAND3", 70000, 2, 300, 1e6f}}) +
                           "NOT_AN_ANIM 1 2 3 4 BOTH_STAND4\nBOTH_STAND5 1 2\n";
  // The parser fills a table indexed by animation id, so the array must have room for
  // MAX_ANIMATIONS entries whatever the text contains.
  std::vector<animation_t> anims(MAX_ANIMATIONS);
  UI_ParseAnimationText(text.c_str(), anims.data());
  auto a = [&](const char* name) { return anims[GetIDForString(animTable, name)]; };
  EXPECT_EQ(a("BOTH_WALK1").firstFrame, 10);
  EXPECT_EQ(a("BOTH_WALK1").numFrames, 20);
  // The frame time is 1000 divided by the rate, rounded away from zero: 1000 / 30 = 33.3 gives 34,
  // and a rate of -30 gives -34. The sign is kept.
  EXPECT_EQ(a("BOTH_WALK1").frameLerp, 34);
  EXPECT_EQ(a("BOTH_RUN1").frameLerp, -34);
  EXPECT_EQ(a("BOTH_RUN1").loopFrames, -1);
  // A rate of 0 would divide by zero. It is treated like one frame a second, hence 1000.
  EXPECT_EQ(a("BOTH_STAND1").frameLerp, 1000);
  // Rates that would overflow or empty the frame time stay in 1..32767.
  EXPECT_EQ(a("BOTH_STAND2").frameLerp, 32767);
  // 1000 / 1e6 is far below one millisecond and comes out as 1. At the other end, 1000 / 0.01 =
  // 100000 is held at 32767.
  EXPECT_EQ(a("BOTH_STAND3").frameLerp, 1);
  EXPECT_EQ(a("BOTH_STAND3").firstFrame, 32767);
  // An unknown name skips its whole line; a line short of numbers ends the file.
  EXPECT_EQ(a("BOTH_STAND4").numFrames, 0);
  EXPECT_EQ(a("BOTH_STAND5").numFrames, 0);
  // Entries that no line fills keep their defaults: no frames, a frame time of 100 and a loop
  // value of -1.
  EXPECT_EQ(a("BOTH_STAND4").frameLerp, 100);
  EXPECT_EQ(a("BOTH_DEATH1").loopFrames, -1);
}

// SetUp points this at the running test's animation text, so a test can replace the text or copy
// it to other folders.
std::string* animationText;
const char* skeleton = "models/players/_humanoid/_humanoid.gla";

class GameAnimSets : public GamePlayerModels {
 public:
  void SetUp() override {
    // The base set-up comes first so that precaching is off before any model is loaded.
    GamePlayerModels::SetUp();
    animationText = &engine.animationFiles["models/players/_humanoid/animation.cfg"];
    *animationText = AnimationCfgText({{"BOTH_WALK1", 10, 10, 0, 20}, {"BOTH_DEATH1", 40, 12, -1, 10}});
    // The lambda captures nothing, so it reaches the files through FakeEngine::current and not
    // through the fixture.
    re.GetAnimationCFG = [](const char* path, char* dest, int size) {
      auto it = FakeEngine::current->animationFiles.find(path);
      if (it == FakeEngine::current->animationFiles.end()) return 0;
      Y_strncpyz(dest, it->second.c_str(), size);
      // The full length is returned even when Y_strncpyz had to cut the copy, so a caller can tell
      // that the text did not fit. A missing file gives 0.
      return static_cast<int>(it->second.size());
    };
    // Every model reports the same skeleton, so the tests are free to use any model name.
    re.GetGLAName = [](CTholk2Info*) { return skeleton; };
    fake.dc.t2InitModel(handle, "models/players/vorn/model.glm", 0, 0, 0, 0, 0);
    model = fake.dc.t2GetModel(handle, 0);
  }
  int handle = 0;
  CTholk2Info* model = nullptr;
};

TEST_F(GameAnimSets, SetAnimStartsTheBoneAndReturnsTheLength) {
  fake.dc.realTime = 1234;
  const std::string m = std::to_string(handle) + ":0";
  const int walk = GetIDForString(animTable, "BOTH_WALK1"), death = GetIDForString(animTable, "BOTH_DEATH1");
  // The length returned is two frames short of the whole, times the frame time. For the walk, 1000
  // / 20 = 50 and (10 - 2) * 50 = 400; for the death, 1000 / 10 = 100 and (12 - 2) * 100 = 1000.
  EXPECT_EQ(UI_T2SetAnim(model, "model_root", walk, qfalse), 400);
  // The bone call gets the first frame and the one after the last, 10 and 10 + 10 = 20. The speed
  // is 50 divided by the frame time, so 50 / 50 = 1 here and 50 / 100 = 0.5 for the death. 1234 is
  // the real time set above.
  EXPECT_TRUE(fake.Called("t2SetBoneAnim " + m + " model_root 10 20 0x90 1 1234 -1 150"));
  EXPECT_EQ(UI_T2SetAnim(model, "model_root", death, qtrue), 1000);
  EXPECT_TRUE(fake.Called("t2SetBoneAnim " + m + " model_root 40 52 0xC8 0.5 1234 -1 150"));
  UI_T2SetAnim(model, "face", death, qfalse);
  EXPECT_TRUE(fake.Called("t2SetBoneAnim " + m + " face 40 52 0x88 0.5 1234 -1 150"));
  // The file has no line for BOTH_RUN1, so that entry has no frames and the length is 0.
  // MAX_ANIMATIONS, one past the last valid id, is refused with the same result.
  EXPECT_EQ(UI_T2SetAnim(model, "model_root", GetIDForString(animTable, "BOTH_RUN1"), qfalse), 0);
  EXPECT_EQ(UI_T2SetAnim(model, "model_root", MAX_ANIMATIONS, qfalse), 0);
  // The file is parsed once and later calls find the existing set again.
  EXPECT_EQ(ui_numKnownAnimFileSets, 1);
}

TEST_F(GameAnimSets, SkeletonsOfOneFolderShareASetAndAFifthFolderIsFatal) {
  int a, b;
  EXPECT_EQ(UI_ParseAnimFileSet("models/players/_humanoid/one.gla", &a), 1);
  // Sets are kept by folder, compared without regard to case. The skeleton's own file name plays
  // no part.
  EXPECT_EQ(UI_ParseAnimFileSet("models/players/_HUMANOID/two.gla", &b), 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(UI_ParseAnimFileSet("models/players/missing/x.gla", &b), 0);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(UI_ParseAnimFileSet(("models/" + std::string(60, 'n') + "/x.gla").c_str(), &b), 0);
  // With _humanoid these three fill the four places. The failed attempts above used none up, or
  // one of these would not fit.
  for (const char* dir : {"b", "c", "d"}) {
    engine.animationFiles[va("models/%s/animation.cfg", dir)] = *animationText;
    EXPECT_EQ(UI_ParseAnimFileSet(va("models/%s/s.gla", dir), &b), 1);
  }
  engine.animationFiles["models/e/animation.cfg"] = *animationText;
  // The fake engine throws the error level as an int. Starting from -1 makes the test fail if
  // nothing is thrown.
  int level = -1;
  try {
    CapturePrints([&] { UI_ParseAnimFileSet("models/e/s.gla", &b); });
  } catch (int l) {
    level = l;
  }
  EXPECT_EQ(level, ERR_FATAL);
  EXPECT_EQ(engine.error, "UI_ParseAnimFileSet: 4 == MAX_ANIM_FILES == 4");
}

// The text is nothing but spaces, so it contains no line that could raise an error and only its
// length is left to do so.
TEST_F(GameAnimSets, AnAnimationFileTooLongIsFatal) {
  *animationText = std::string(79999, ' ');
  int set, level = -1;
  try {
    UI_ParseAnimFileSet(skeleton, &set);
  } catch (int l) {
    level = l;
  }
  EXPECT_EQ(level, ERR_FATAL);
  EXPECT_NE(engine.error.find("too long"), std::string::npos);
}

TEST_F(GamePlayerModels, TheChoicesGoToThePreview) {
  Add({"vorn_tf", {"head_a1", "torso_a1", "lower_a1"}, kColors});
  Build();
  // The preview code finds its items by the names "character" and "saber", and both must be model
  // items.
  Parse("menuDef { name characterMenu visible 1 itemDef { name character type ITEM_TYPE_MODEL } "
        "itemDef { name saber type ITEM_TYPE_MODEL } }");
  // The commands work on the menu that has the focus, so the menu must be active before any of
  // them runs.
  Menus_ActivateByName("characterMenu");
  fake.cvars["ui_char_model"] = "vorn_tf";
  fake.cvars["ui_char_anim"] = "BOTH_STAND1";
  Run("characterchanged");
  EXPECT_TRUE(fake.Called("t2InitModel models/players/vorn_tf/model.glm"));
  EXPECT_EQ(Cvar("ui_char_skin_head"), "head_a1");
  // The colour's script was run and not merely stored: its setcvar command wrote this value.
  EXPECT_EQ(Cvar("ui_char_color_red"), "255");
  EXPECT_TRUE(fake.Called("registerSkin models/players/vorn_tf/|head_a1|torso_a1|lower_a1"));
  EXPECT_EQ(Item_Model(Item("characterMenu", "character"))->t2anim, GetIDForString(animTable, "BOTH_STAND1"));

  fake.cvars["g_char_model"] = "VORN_TF";
  // The index starts out wrong on purpose, so the 0 below can only come from a search for
  // g_char_model. That search ignores case, while ui_char_model receives the name as it was
  // spelled.
  fake.dc.playerModelIndex = 5;
  Run("getcharcvars");
  EXPECT_EQ(fake.dc.playerModelIndex, 0);
  EXPECT_EQ(Cvar("ui_char_model"), "VORN_TF");

  engine.files["ext_data/sabers/s.sab"] = SaberFileText({{"single_2", {{"saberModel", "models/sabers/two.glm"},
                                                                       {"customSkin", "models/sabers/two.skin"}}}});
  // The saber text has to be loaded before saber_hilt can look up the model and skin of the saber
  // named in ui_saber.
  UI_SaberLoadParms();
  fake.cvars["ui_saber"] = "single_2";
  Run("saber_hilt");
  EXPECT_TRUE(fake.Called("t2InitModel models/sabers/two.glm"));
  EXPECT_TRUE(fake.Called("registerSkin models/sabers/two.skin"));
}

TEST_F(GamePlayerModels, APreviewMenuWithoutItsItemsDropsTheGame) {
  Parse("menuDef { name bare visible 1 }");
  Menus_ActivateByName("bare");
  for (const char* command : {"character", "char_skin", "saber2_hilt"}) {
    // The level is reset in each round so that an error from one command cannot stand in for the
    // next.
    int level = -1;
    try {
      Run(command);
    } catch (int l) {
      level = l;
    }
    EXPECT_EQ(level, ERR_DROP) << command;
  }
  // The engine keeps the latest message, so this is the one from saber2_hilt, the last command of
  // the list.
  EXPECT_EQ(engine.error, "UI_UpdateSaberHilt: Could not find item (saber2) in menu (bare)");
  Menus_CloseAll();
  Run("character");  // no menu has the focus: nothing to do
}

}  // namespace
