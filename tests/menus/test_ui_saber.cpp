// Saber files: loading and joining, the property look-ups with their defaults and clamps, the
// colour and type names, the style rules of the previews, attaching sabers to the character,
// and the blades drawn as glow and line entities.
#include <cmath>

#include "menus/game_menu_test.h"

namespace {

// Several rows leave something out or go past a limit on purpose: "negative" and "tiny" have no
// type, and "many" and "none" lie outside the range of blade counts.
const std::vector<SaberDef> kSabers = {
    {"single_1", {{"name", "Plain Hilt"}, {"saberType", "SABER_SINGLE"}, {"saberModel", "models/sabers/one.glm"}}},
    {"long", {{"saberType", "SABER_SINGLE"}, {"saberLength", "32"}, {"saberLength2", "48"}, {"numBlades", "3"},
              {"saberRadius", "-2"}}},
    {"negative", {{"saberLength", "-5"}}},
    {"tiny", {{"saberLength", "0.25"}}},
    {"styled", {{"numBlades", "4"}, {"bladeStyle2Start", "2"}, {"noBlade2", "1"}, {"noBlade", "0"}}},
    {"many", {{"numBlades", "12"}}},
    {"none", {{"numBlades", "0"}}},
    {"staff_1", {{"saberType", "SABER_STAFF"}, {"saberModel", "models/sabers/staff.glm"}, {"customSkin", "staff.skin"}}},
    {"dual_1", {{"saberType", "SABER_DAGGER"}, {"saberModel", "models/sabers/dagger.glm"}}},
    {"sword", {{"saberType", "SABER_DRAV_SWORD"}, {"saberModel", "models/sabers/sword.glm"}}},
};

class GameSaber : public GameMenuTest {
 public:
  void Load(const std::vector<SaberDef>& sabers = kSabers) {
    engine.files["ext_data/sabers/a.sab"] = SaberFileText(sabers);
    UI_SaberLoadParms();
  }
  // A failed look-up returns a dash and whatever the buffer holds. "-unchanged" thus shows both
  // that nothing was found and that the caller's buffer was not written to.
  std::string Parm(const char* saber, const char* key) {
    char v[64] = "unchanged";
    return UI_SaberParseParm(saber, key, v, sizeof(v)) ? v : std::string("-") + v;
  }
};

TEST_F(GameSaber, FilesJoinIntoOneTextWithoutComments) {
  engine.files["ext_data/sabers/a.sab"] = SaberFileText({kSabers[0]});
  // The comment at the end must be stripped before the files are joined, or it would remain in the
  // common text.
  engine.files["ext_data/sabers/b.sab"] = "second { saberLength 20 } // the second file";
  engine.files["ext_data/sabers/readme.txt"] = "not a saber file";
  UI_SaberLoadParms();
  EXPECT_TRUE(ui_saber_parms_parsed);
  EXPECT_EQ(std::string(SaberParms).find("//"), std::string::npos);
  // The second file's group still begins apart from the first's closing brace.
  EXPECT_NE(std::string(SaberParms).find("} second"), std::string::npos);
  EXPECT_EQ(Parm("second", "saberLength"), "20");
  EXPECT_EQ(Parm("single_1", "name"), "Plain Hilt");
  // Loading the saber text also registers the blade shaders.
  EXPECT_EQ(engine.handles.count("shader gfx/effects/sabers/purple_line"), 1u);
}

TEST_F(GameSaber, TooMuchSaberTextIsFatalNamingTheFile) {
  // This text is 12 characters short of SABER_PARMS_SIZE, so the first file fits by itself. The 20
  // characters of the second do not, and the error has to name that one.
  engine.files["ext_data/sabers/a.sab"] = "a { x " + std::string(SABER_PARMS_SIZE - 20, 'y') + " }";
  engine.files["ext_data/sabers/b.sab"] = "b { saberLength 20 }";
  int level = -1;
  try {
    UI_SaberLoadParms();
  } catch (int l) {
    level = l;
  }
  EXPECT_EQ(level, ERR_FATAL);
  EXPECT_NE(engine.error.find("b.sab"), std::string::npos);
}

TEST_F(GameSaber, LookUpsGiveTheirDefaultsAndClamps) {
  Load();
  EXPECT_EQ(Parm("single_1", "saberModel"), "models/sabers/one.glm");
  EXPECT_EQ(Parm("single_1", "missingKey"), "-unchanged");
  EXPECT_EQ(Parm("nobody", "name"), "-unchanged");
  EXPECT_EQ(Parm("", "name"), "-unchanged");
  EXPECT_EQ(Parm("SINGLE_1", "NAME"), "Plain Hilt");  // names and keys ignore case

  const struct {
    const char* saber;
    int blades;
  } counts[] = {{"none", 1}, {"many", 8}, {"long", 3}, {"nobody", 1}};
  // Blade counts are held between 1 and 8: 0 becomes 1 and 12 becomes 8. An unknown saber has one
  // blade.
  for (const auto& c : counts) EXPECT_EQ(UI_SaberNumBladesForSaber(c.saber), c.blades) << c.saber;

  EXPECT_FLOAT_EQ(UI_SaberBladeLengthForSaber("long", 0), 32);
  EXPECT_FLOAT_EQ(UI_SaberBladeLengthForSaber("long", 1), 48);
  // The saber gives no length of its own for its third blade, so that one falls back to
  // saberLength, 32. The second has saberLength2.
  EXPECT_FLOAT_EQ(UI_SaberBladeLengthForSaber("long", 2), 32);
  // An unknown saber gets the default length of 40, and a saber without a radius the default of 3.
  // Negative values of either are raised to 0.
  EXPECT_FLOAT_EQ(UI_SaberBladeLengthForSaber("nobody", 0), 40);
  EXPECT_FLOAT_EQ(UI_SaberBladeLengthForSaber("negative", 0), 0);
  EXPECT_FLOAT_EQ(UI_SaberBladeRadiusForSaber("long", 0), 0);
  EXPECT_FLOAT_EQ(UI_SaberBladeRadiusForSaber("single_1", 0), 3);

  EXPECT_TRUE(UI_SaberShouldDrawBlade("styled", 0));
  EXPECT_TRUE(UI_SaberShouldDrawBlade("styled", 1));
  // bladeStyle2Start is 2, so blades 0 and 1 follow noBlade, which is 0, and blades 2 and 3 follow
  // noBlade2, which is 1 and hides them.
  EXPECT_FALSE(UI_SaberShouldDrawBlade("styled", 2));
  EXPECT_FALSE(UI_SaberShouldDrawBlade("styled", 3));
  EXPECT_TRUE(UI_SaberShouldDrawBlade("", 5));
}

TEST_F(GameSaber, BrokenGroupsEndTheSearchWithTheirMessage) {
  const struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"target saberLength 3", "required string '{' missing"},
      {"target", "unexpected EOF"},
      {"target { name x\n", "ERROR: unexpected EOF while parsing 'target'"},
      {"other { a { b } } target { saberLength 7 }", nullptr},  // nested braces are skipped whole
      {"target { saberLength 7 } target { saberLength 9 }", nullptr},  // the first group counts
  };
  for (const auto& c : cases) {
    char v[16] = "";
    bool found = false;
    const std::string out = CapturePrints([&] { found = UI_SaberParseParmIn(c.text, "target", "saberLength", v, sizeof(v)); });
    // Rows without a message must succeed and give 7. In the two-group row, 9 would mean that the
    // later group had won.
    if (c.printed) {
      EXPECT_FALSE(found) << c.text;
      EXPECT_NE(out.find(c.printed), std::string::npos) << c.text << " printed " << out;
    } else {
      EXPECT_TRUE(found) << c.text;
      EXPECT_STREQ(v, "7") << c.text;
    }
  }
}

TEST_F(GameSaber, ColourAndTypeNames) {
  const struct {
    const char* name;
    int color;
  } colors[] = {{"red", 0}, {"Orange", 1}, {"YELLOW", 2}, {"green", 3}, {"blue", 4}, {"purple", 5}, {"pink", 4}};
  // A name that is not known, such as pink, falls back to 4, the same as blue.
  for (const auto& c : colors) EXPECT_EQ(TranslateSaberColor(c.name), c.color) << c.name;
  // The fixed seed gives the same sequence in each run.
  std::srand(7);
  for (int i = 0; i < 500; i++) {
    const int c = TranslateSaberColor("Random");
    // A random colour is drawn from 1 to 5, so it never gives red, which is 0.
    ASSERT_GE(c, 1);
    ASSERT_LE(c, 5);
  }
  EXPECT_EQ(TranslateSaberType("saber_trident"), SABER_TRIDENT);
  EXPECT_EQ(TranslateSaberType("SABER_DRAV_SWORD"), SABER_DRAV_SWORD);
  // An unknown type name is taken for a single saber.
  EXPECT_EQ(TranslateSaberType("SABER_SPOON"), SABER_SINGLE);
}

TEST_F(GameSaber, TheStyleDecidesWhichSaberThePreviewShows) {
  Load();
  const struct {
    int style;
    const char* chosen;
    const char* shown;
  } cases[] = {
      {1, "staff_1", "single_1"}, {4, "long", "long"},    {4, "negative", "single_1"},  // no type
      {5, "long", "dual_1"},      {5, "staff_1", "staff_1"}, {5, "negative", "dual_1"},
      {0, "staff_1", "staff_1"},  {6, "negative", "negative"},
  };
  // Styles 1 and 4 replace a second saber that is not of the single type with single_1. Style 5
  // turns away a single saber and shows dual_1, but keeps the staff. Under 0 and 6 the choice
  // stands. A saber without a type is replaced in both groups, so here a missing type does not
  // count as single.
  for (const auto& c : cases) {
    uiInfo.movesTitleIndex = c.style;
    fake.cvars["g_saber2"] = c.chosen;
    char name[MAX_QPATH];
    // The argument 1 asks for the second saber, which is read from g_saber2.
    UI_GetSaberForMenu(name, 1);
    EXPECT_STREQ(name, c.shown) << c.style << " " << c.chosen;
  }
}

TEST_F(GameSaber, DualStyleAttachesTwoSabersToTheHands) {
  Load();
  int handle = 0;
  ASSERT_EQ(fake.dc.t2InitModel(handle, "models/players/vorn/model.glm", 0, 0, 0, 0, 0), 0);
  // The position in this list is the bolt's index: the right hand is 0 and the left is 1, as the
  // attach calls below show.
  fake.boltNames["models/players/vorn/model.glm"] = {"*r_hand", "*l_hand"};
  itemDef_t item{};
  item.tholk2 = handle;
  uiInfo.movesTitleIndex = 4;
  fake.cvars["g_saber"] = "single_1";
  fake.cvars["g_saber2"] = "staff_1";  // not single: shown as single_1
  UI_SaberAttachToChar(&item);
  // Model 0 is the body, and the two sabers follow it as models 1 and 2.
  ASSERT_EQ(fake.instances[handle].size(), 3u);
  EXPECT_EQ(fake.instances[handle][1], "models/sabers/one.glm");
  EXPECT_EQ(fake.instances[handle][2], "models/sabers/one.glm");
  const std::string inst = std::to_string(handle);
  EXPECT_TRUE(fake.Called("t2AttachModel " + inst + ":1 " + inst + ":0 0 0"));
  EXPECT_TRUE(fake.Called("t2AttachModel " + inst + ":2 " + inst + ":0 1 0"));
  EXPECT_TRUE(fake.Called("t2SetSkin " + inst + ":1 -1"));

  // Attaching again removes the two sabers first; one style shows one saber with its skin.
  uiInfo.movesTitleIndex = 5;
  fake.cvars["g_saber"] = "staff_1";
  // The record is emptied so that the calls checked below can only come from the second
  // attachment.
  fake.calls.clear();
  UI_SaberAttachToChar(&item);
  EXPECT_TRUE(fake.Called("t2RemoveModel " + inst + ":2"));
  EXPECT_TRUE(fake.Called("t2RemoveModel " + inst + ":1"));
  EXPECT_TRUE(fake.Called("registerSkin staff.skin"));
}

class GameSaberBlades : public GameSaber {
 public:
  itemDef_t item{};
  // Gives the item a fresh instance with one model. Bolts are registered under the model's path,
  // so every copy of that model has the same tags.
  void SaberItem(int flags, const char* model, std::vector<std::string> bolts) {
    item.flags = flags;
    item.tholk2 = 0;
    fake.dc.t2InitModel(item.tholk2, model, 0, 0, 0, 0, 0);
    fake.boltNames[model] = std::move(bolts);
  }
};

TEST_F(GameSaberBlades, EachBladeIsAGlowAndALine) {
  Load({{"long", {{"saberType", "SABER_SINGLE"}, {"saberLength", "32"}, {"saberLength2", "48"}, {"numBlades", "2"}}}});
  SaberItem(ITF_ISSABER, "models/sabers/long.glm", {"*blade1", "*blade2"});
  fake.cvars["ui_saber"] = "long";
  fake.cvars["ui_saber_color"] = "green";
  std::srand(3);
  const vec3_t origin = {100, 0, -4};
  UI_SaberDrawBlades(&item, origin, 30);
  // Each blade adds its glow and then its line, so the second blade's glow is entity 2.
  ASSERT_EQ(fake.entities.size(), 4u);
  const refEntity_t& glow = fake.entities[0];
  const refEntity_t& line = fake.entities[1];
  EXPECT_EQ(glow.reType, REFENT_BLADE_GLOW);
  EXPECT_EQ(line.reType, REFENT_LINE);
  // For a glow entity, rotation carries the blade's length.
  EXPECT_FLOAT_EQ(glow.rotation, 32);
  EXPECT_FLOAT_EQ(fake.entities[2].rotation, 48);
  EXPECT_EQ(glow.shader, engine.handles["shader gfx/effects/sabers/green_glow"]);
  EXPECT_EQ(line.shader, engine.handles["shader gfx/effects/sabers/green_line"]);
  // The blade runs along -x of its tag from the tag's place; the line ends a length out.
  EXPECT_FLOAT_EQ(glow.origin[0], 100);
  EXPECT_FLOAT_EQ(glow.axis[0][0], -1);
  // The line's far end is one blade length along -x, at 100 - 32 = 68. Its other end lies one unit
  // behind the tag, at 101.
  EXPECT_FLOAT_EQ(line.origin[0], 100 - 32);
  EXPECT_FLOAT_EQ(line.oldOrigin[0], 101);
  // The radius jitters within 7.5 % of the blade's radius of 3.
  EXPECT_NEAR(glow.radius, 3 - 0.225f, 0.225f + 1e-4f);
  // The line has a base radius of 1 but the same jitter of up to 0.225, so it stays between 0.775
  // and 1.225. The glow only shrinks, from 3 down to 2.55.
  EXPECT_NEAR(line.radius, 1, 0.225f + 1e-4f);
  // A saber item turns about its own axis.
  EXPECT_TRUE(fake.Called("t2GetBoltMatrix " + std::to_string(item.tholk2) + ":0 0 30 0 90"));
}

TEST_F(GameSaberBlades, ShortSwordAndSwitchedOffBladesDrawNothing) {
  Load();
  SaberItem(ITF_ISSABER2, "models/sabers/sword.glm", {"*blade1"});
  // The sword is stopped by its type although it names no length. The other saber has a positive
  // length, but 0.25 is too short to draw.
  for (const char* saber : {"sword", "tiny"}) {
    fake.entities.clear();
    fake.cvars["ui_saber2"] = saber;
    UI_SaberDrawBlades(&item, vec3_origin, 0);
    EXPECT_TRUE(fake.entities.empty()) << saber;
  }
  item.flags = 0;  // an item that is neither saber nor character
  // This saber would have blades to draw, so it is the missing item flag that keeps the list
  // empty.
  fake.cvars["ui_saber2"] = "long";
  UI_SaberDrawBlades(&item, vec3_origin, 0);
  EXPECT_TRUE(fake.entities.empty());
}

TEST_F(GameSaberBlades, ABladeWithoutItsTagBorrowsTheFlashAndIsMoved) {
  Load({{"staff", {{"saberType", "SABER_STAFF"}, {"numBlades", "2"}}}});
  // The model has neither *blade1 nor *blade2, so both blades must start from the one *flash tag.
  SaberItem(ITF_ISSABER, "models/sabers/staff.glm", {"*flash"});
  fake.cvars["ui_saber"] = "staff";
  fake.dc.xscale = 2;
  UI_SaberDrawBlades(&item, vec3_origin, 0);
  ASSERT_EQ(fake.entities.size(), 4u);
  // Blade 0 stands as the tag does; blade 1 points the other way from 16 scaled units out.
  EXPECT_FLOAT_EQ(fake.entities[0].axis[0][0], -1);
  EXPECT_FLOAT_EQ(fake.entities[2].axis[0][0], 1);
  // The offset grows with the horizontal screen scale: 16 * 2 = 32.
  EXPECT_FLOAT_EQ(fake.entities[2].origin[0], 32);
}

TEST_F(GameSaberBlades, ImprovisedPlacesFollowTheTypeTable) {
  const struct {
    int type, blade;
    float base[3], dir[3];
  } cases[] = {
      {SABER_BROAD, 1, {0, 2, 0}, {-1, 0, 0}},
      {SABER_PRONG, 0, {0, -6, 0}, {-1, 0, 0}},
      {SABER_CLAW, 1, {-4, 4, 4}, {-1, 0, 0}},
      {SABER_TRIDENT, 3, {64, 0, 0}, {1, 0, 0}},
      {SABER_STAR, 3, {16, 0, 0}, {1, 0, 0}},
      {SABER_LANCE, 0, {0, 0, 0}, {-1, 0, 0}},
  };
  for (const auto& c : cases) {
    // The function changes these vectors in place, so each round needs a fresh set. The blade
    // starts at the origin along -x, with a and b as the two directions across it.
    vec3_t base = {0, 0, 0}, dir = {-1, 0, 0}, a = {0, 1, 0}, b = {0, 0, 1};
    UI_SaberImproviseBlade(c.type, c.blade, 2, base, dir, a, b);
    for (int i = 0; i < 3; i++) {
      // The expected places include the scale of 2 passed above: the trident's 64 is 32 units, and
      // the star's 16 is 8. Rotations are not exact in floating point, hence the tolerance.
      EXPECT_NEAR(base[i], c.base[i], 1e-5) << c.type << " " << c.blade << " " << i;
      EXPECT_NEAR(dir[i], c.dir[i], 1e-5) << c.type << " " << c.blade << " " << i;
    }
  }
}

TEST_F(GameSaberBlades, TheCharacterHoldsItsSabersInTheirOwnColours) {
  Load();
  SaberItem(ITF_ISCHARACTER, "models/players/vorn/model.glm", {});
  // Adding to an existing instance makes the two sabers models 1 and 2 behind the body, the
  // arrangement that attaching them also produces.
  fake.dc.t2InitModel(item.tholk2, "models/sabers/one.glm", 0, 0, 0, 0, 0);
  fake.dc.t2InitModel(item.tholk2, "models/sabers/one.glm", 0, 0, 0, 0, 0);
  fake.boltNames["models/sabers/one.glm"] = {"*blade1"};
  uiInfo.movesTitleIndex = 4;
  fake.cvars["g_saber"] = fake.cvars["g_saber2"] = "single_1";
  fake.cvars["ui_saber_color"] = "red";
  fake.cvars["ui_saber2_color"] = "blue";
  UI_SaberDrawBlades(&item, vec3_origin, 45);
  // Two sabers with one blade each give four entities. Entities 0 and 1 belong to the first saber
  // and 2 and 3 to the second, so each pair must take the colour of its own cvar.
  ASSERT_EQ(fake.entities.size(), 4u);
  EXPECT_EQ(fake.entities[0].shader, engine.handles["shader gfx/effects/sabers/red_glow"]);
  EXPECT_EQ(fake.entities[2].shader, engine.handles["shader gfx/effects/sabers/blue_glow"]);
  // In the character's hands the blades turn with the character.
  EXPECT_TRUE(fake.Called("t2GetBoltMatrix " + std::to_string(item.tholk2) + ":1 0 0 45 0"));
}

}  // namespace
