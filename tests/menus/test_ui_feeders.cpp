// The game's feeders and owner draws on the recording display context: rows, texts, icons and
// selections of every feeder number, the data pad's move pages and moves played on its
// character, and what each owner-draw number draws.
#include "menus/game_menu_test.h"

namespace {

// Each test starts with one player model that has three heads, one torso, one pair of legs and one
// colour, which gives feeders 16 to 20 their row counts.
class GameFeeders : public GameMenuTest {
 public:
  void SetUp() override {
    playerModelInfo_t& m = uiInfo.playerModels[0];
    Y_strncpyz(m.modelName, "vorn_tf", sizeof(m.modelName));
    m.headCount = 3;
    for (int i = 0; i < 3; i++) Y_strncpyz(m.headSkins[i], va("head_a%d", i + 1), 16);
    m.torsoCount = 1;
    Y_strncpyz(m.torsoSkins[0], "torso_a1", 16);
    m.legsCount = 1;
    Y_strncpyz(m.legsSkins[0], "lower_a1", 16);
    m.colorCount = 1;
    Y_strncpyz(m.colorShaders[0], "menu/art/red", 64);
    // Selecting row 0 of feeder 20 runs this script, so the cvar then reads 200.
    Y_strncpyz(m.colorScripts[0], "setcvar ui_char_color_red 200 ", 128);
    fake.dc.playerModelCount = 1;
  }
};

TEST_F(GameFeeders, RowsAndTextsOfEachFeeder) {
  // The feeder number is a float and must match exactly: 16.5 has no rows and no text. Row 2 of
  // feeder 17 is the third head, "head_a3", while rows 32 and -1 lie outside the list and give an
  // empty text.
  const struct {
    float feeder;
    int rows;
    int index;
    const char* text;
  } cases[] = {
      {16, 1, 0, "vorn_tf"}, {17, 3, 2, "head_a3"}, {17, 3, 32, ""}, {17, 3, -1, ""},
      {18, 1, 0, "torso_a1"}, {19, 1, 0, "lower_a1"}, {20, 1, 0, "menu/art/red"}, {22, 6, 4, "@MENUS_DUAL_SABERS"},
      {23, 0, 1, "german"}, {9, 0, 0, ""}, {5, 0, 0, ""}, {16.5f, 0, 0, ""},
  };
  for (const auto& c : cases) {
    // Starting at 7 shows that the -1 expected for an empty text was really written by the call.
    qhandle_t shader = 7;
    EXPECT_EQ(UI_FeederCount(c.feeder), c.rows) << c.feeder;
    EXPECT_STREQ(UI_FeederItemText(c.feeder, c.index, 0, &shader), c.text) << c.feeder << " " << c.index;
    if (std::string(c.text).empty()) {
      EXPECT_EQ(shader, -1) << c.feeder;
      EXPECT_EQ(UI_FeederItemImage(c.feeder, c.index), 0) << c.feeder;
    }
  }
  // Skins and colours show their icons.
  fake.calls.clear();
  qhandle_t shader = 0;
  // Rows count from 0 and skin names from 1, so row 1 asks for the icon of head_a2.
  UI_FeederItemText(17, 1, 0, &shader);
  EXPECT_TRUE(fake.Called("registerShaderNoMip models/players/vorn_tf/icon_head_a2.jpg"));
  EXPECT_GT(shader, 0);
  EXPECT_GT(UI_FeederItemImage(20, 0), 0);
  EXPECT_TRUE(fake.Called("registerShaderNoMip menu/art/red"));
  // Moves count the rows of the current page.
  for (const auto& [page, rows] : {std::pair{0, 12}, {1, 7}, {2, 7}, {4, 9}, {5, 12}, {7, 0}}) {
    // Feeder 21 has no fixed length: movesTitleIndex picks the page whose rows are counted, and
    // page 7 has none.
    uiInfo.movesTitleIndex = page;
    EXPECT_EQ(UI_FeederCount(21), rows) << page;
  }
  uiInfo.movesTitleIndex = 4;
  // Row 8 is the last of page 4's nine rows.
  EXPECT_STREQ(UI_FeederItemText(21, 8, 0, nullptr), "@MENUS_BOTH_ROLL_STAB");
  EXPECT_STREQ(datapadMoveData[4][8].desc, "@MENUS_BOTH_ROLL_STAB_DESC");
  EXPECT_STREQ(datapadMoveData[2][6].desc, "@MENUS_BOTH_ROLL_STAB2_DESC");
  EXPECT_STREQ(datapadMoveData[0][0].desc, "@MENUS_FORCE_JUMP1_DESC");
}

TEST_F(GameFeeders, SelectionsSetTheirChoices) {
  // The colour's script is run with a menu item, so the list box is needed for feeder 20, while
  // the other selections here pass null.
  Parse("menuDef { name characterMenu itemDef { name colorbox type ITEM_TYPE_LISTBOX feeder 20 } }");
  UI_FeederSelection(18, 0, nullptr);
  EXPECT_EQ(Cvar("ui_char_skin_torso"), "torso_a1");
  // Row 32 is no head, so the head skin cvar must end up empty and not hold a stale name.
  UI_FeederSelection(17, 32, nullptr);
  EXPECT_EQ(Cvar("ui_char_skin_head"), "");
  UI_FeederSelection(20, 0, Item("characterMenu", "colorbox"));
  EXPECT_EQ(Cvar("ui_char_color_red"), "200");
  UI_FeederSelection(23, 2, nullptr);
  EXPECT_EQ(uiInfo.languageCountIndex, 2);
  UI_FeederSelection(16, 0, nullptr);
  EXPECT_EQ(fake.dc.playerModelIndex, 0);
  UI_FeederSelection(12, 3, nullptr);  // no such feeder
}

TEST_F(GameFeeders, MovesPlayOnTheDatapadCharacter) {
  Parse("menuDef { name datapadMovesMenu itemDef { name character type ITEM_TYPE_MODEL "
        "asset_model models/players/vorn/model.glm } }");
  const int stance = GetIDForString(animTable, "BOTH_SABERDUAL_STANCE");
  const int spin = GetIDForString(animTable, "BOTH_SPINATTACK6");
  // The two lengths differ so that moveAnimTime tells which animation was started.
  fake.animLengths[stance] = 700;
  fake.animLengths[spin] = 900;
  // The handles 60 to 65 mark the six move sounds. Any of them may be played, so the test checks
  // the range and that exactly one sound started.
  for (int i = 0; i < 6; i++) fake.dc.assets.datapadmoveSaberSound[i] = 60 + i;
  fake.dc.realTime = 5000;
  fake.cvars["g_char_model"] = "vorn";
  fake.cvars["g_char_skin_head"] = "head_a1";
  fake.cvars["g_char_skin_torso"] = "torso_a1";
  fake.cvars["g_char_skin_legs"] = "lower_a1";
  // The recorded animation calls begin with the item's model instance and ":0", so this prefix
  // ties them to the data pad's character.
  const std::string model = std::to_string(Item("datapadMovesMenu", "character")->tholk2) + ":0";

  // Choosing a title switches the page and puts the character in that style's stance, which the
  // moves chosen afterwards start from.
  UI_FeederSelection(22, 4, nullptr);
  EXPECT_EQ(uiInfo.movesTitleIndex, 4);
  EXPECT_STREQ(fake.dc.movesBaseAnim, "BOTH_SABERDUAL_STANCE");
  EXPECT_TRUE(fake.Called("t2SetAnim " + model + " model_root " + std::to_string(stance) + " hold"));
  EXPECT_EQ(fake.dc.moveAnimTime, 700);  // the length alone

  fake.calls.clear();
  UI_FeederSelection(21, 2, nullptr);
  EXPECT_TRUE(fake.Called("t2SetAnim " + model + " model_root " + std::to_string(spin) + " hold"));
  // A move stores the time it ends: the clock's 5000 plus the 900 of the spin. The stance above
  // stored its bare 700.
  EXPECT_EQ(fake.dc.moveAnimTime, 5900);
  EXPECT_EQ(Cvar("ui_move_desc"), "@MENUS_DUAL_SABERS_TWIRL_DESC");
  // The skin name is put together from the model's folder and the three g_char_skin cvars,
  // separated by bars.
  EXPECT_TRUE(fake.Called("registerSkin models/players/vorn/|head_a1|torso_a1|lower_a1"));
  const std::vector<std::string> sounds = fake.Calls("startLocalSound");
  ASSERT_EQ(sounds.size(), 1u);
  const int sound = std::atoi(sounds[0].c_str() + std::strlen("startLocalSound "));
  EXPECT_GE(sound, 60);
  EXPECT_LE(sound, 65);

  fake.calls.clear();
  UI_FeederSelection(21, 9, nullptr);  // beyond the page's nine rows
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(GameFeeders, CrosshairChooserWrapsAround) {
  for (int i = 0; i < 9; i++) fake.dc.crosshairShader[i] = 300 + i;
  // The nine shaders are numbered 0 to 8, so 9 is one past the end, and drawing must bring it back
  // to 0 before using it.
  uiInfo.currentCrosshair = 9;
  const vec4_t white = {1, 1, 1, 1};
  UI_OwnerDraw(10, 20, 32, 32, 0, 0, 242, 0, 0, 0, 1, white, 0, 0, 0);
  EXPECT_TRUE(fake.Called("drawHandlePic 10 20 32 32 300"));
  EXPECT_EQ(uiInfo.currentCrosshair, 0);
  // The second mouse button steps backwards, from 0 round to 8, and Enter steps forwards, from 8
  // round to 0.
  UI_OwnerDrawHandleKey(242, 0, nullptr, K_MOUSE2);
  EXPECT_EQ(uiInfo.currentCrosshair, 8);
  EXPECT_EQ(Cvar("cg_drawCrosshair"), "8");
  UI_OwnerDrawHandleKey(242, 0, nullptr, K_ENTER);
  EXPECT_EQ(uiInfo.currentCrosshair, 0);
  // 241 is not the crosshair's number, so the same key changes nothing.
  UI_OwnerDrawHandleKey(241, 0, nullptr, K_ENTER);
  EXPECT_EQ(uiInfo.currentCrosshair, 0);
}

TEST_F(GameFeeders, VideoInformationFitsItsRectangle) {
  fake.dc.glconfig.vendor_string = "Mesa";
  fake.dc.glconfig.version_string = "2.1";
  fake.dc.glconfig.renderer_string = "llvmpipe";
  // The double space must not produce an empty word: GL_three is expected as the third word.
  fake.dc.glconfig.extensions_string = "GL_one  GL_two GL_three GL_four";
  fake.dc.glconfig.colorBits = 24;
  const vec4_t white = {1, 1, 1, 1};
  // At height 100 three extension names fit and GL_four is left out. At 59 none fit, yet the four
  // fixed lines are still drawn.
  for (const auto& [height, words] : {std::pair{100.0f, 3}, {59.0f, 0}}) {
    fake.calls.clear();
    UI_OwnerDraw(0, 0, 200, height, 10, 20, 249, 0, 0, 0, 1, white, 0, 0, 0);
    const std::vector<std::string> texts = fake.Calls("drawText");
    ASSERT_EQ(texts.size(), 4u + words) << height;
    EXPECT_NE(texts[0].find("drawText 10 20 1 1 1 1 1 [GL_VENDOR: Mesa] 200"), std::string::npos);
    EXPECT_NE(texts[1].find("[GL_VERSION: 2.1: llvmpipe]"), std::string::npos);
    EXPECT_NE(texts[3].find("drawText 10 65 1 1 1 1 1 [Color(24-bits) Z(0-bits) stencil(0-bits)]"), std::string::npos);
    if (words) {
      EXPECT_NE(texts[4].find("drawText 10 80 1 1 1 1 1 [GL_one]"), std::string::npos);
      EXPECT_NE(texts[6].find("drawText 10 112 1 1 1 1 1 [GL_three]"), std::string::npos);
    }
  }
}

TEST_F(GameFeeders, VersionLevelShotAndBindingPrompt) {
  const vec4_t white = {1, 1, 1, 1};
  UI_OwnerDraw(100, 50, 0, 0, 500, 10, 200, 0, 0, 0, 1, white, 0, 0, 4);
  // The text is right-aligned at 100 + 500 = 600, with 8 units a character: sixteen characters
  // start at 600 - 128 = 472.
  const std::string width = std::to_string(600 - 8 * static_cast<int>(std::strlen(HALVEX_VERSION)));
  EXPECT_TRUE(fake.Called("drawText " + width + " 60 1 1 1 1 1 [Halvex: v1.0.1.1] 0 3 4"));

  s_savegame.saveCount = 1;
  Y_strncpyz(s_savedata[0].saveMapName, "t1_sour", sizeof(s_savedata[0].saveMapName));
  fake.calls.clear();
  UI_OwnerDraw(10, 10, 160, 120, 0, 0, 236, 0, 0, 0, 1, white, 0, 0, 4);
  EXPECT_TRUE(fake.Called("registerShaderNoMip levelshots/t1_sour"));
  ASSERT_EQ(fake.Calls("drawHandlePic").size(), 1u);
  // The map's name goes directly under the picture, at 10 + 120 = 130, within the picture's width
  // of 160.
  EXPECT_TRUE(EngineCalled("text 10 130 [t1_sour] 4 160 1"));

  fake.calls.clear();
  UI_OwnerDraw(0, 0, 0, 0, 0, 0, 250, 0, 0, 0, 1, white, 0, 0, 0);
  EXPECT_TRUE(fake.Calls("drawText").empty());
  EXPECT_EQ(UI_OwnerDrawWidth(250, 1), 0);
  // The prompt is drawn only while a key is awaited. The flag is a global, so it is cleared again
  // below to keep it out of later draws.
  g_waitingForKey = qtrue;
  UI_OwnerDraw(0, 0, 0, 0, 0, 0, 250, 0, 0, 0, 1, white, 0, 0, 0);
  EXPECT_EQ(fake.Calls("drawText").size(), 1u);
  g_waitingForKey = qfalse;

  fake.calls.clear();
  // These numbers have no drawing of their own and must not even register a shader.
  for (int n : {199, 202, 230, 251}) UI_OwnerDraw(0, 0, 10, 10, 0, 0, n, 0, 0, 0, 1, white, 0, 0, 0);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(GameFeeders, DatapadOwnerDrawsAskTheClientGame) {
  const vec4_t white = {1, 1, 1, 1};
  UI_OwnerDraw(0, 0, 0, 0, 0, 0, 205, 0, 0, 0, 1, white, 0, 0, 0);
  EXPECT_TRUE(EngineCalled("datapad 0"));
  EXPECT_TRUE(EngineCalled("datapad 3"));
}

}  // namespace
