// Model items on the recording context: the staged view, model place and entity, the turning
// pose at two times, the narrow-view field of view, the data pad's chain of moves, the lip
// movement of the character preview and the model transition's eight steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "menus/ui_shared.h"
#include "support/menu_builder.h"
#include "support/menu_fake_dc.h"

namespace {

// Fixture over a recording display context: Load parses one menu and finds its item, PaintAt sets
// the clock and paints, and the tests then read what the fake recorded. Load has to run first,
// because item is null until then.
class ModelItem : public ::testing::Test {
 public:
  FakeDC fake;
  itemDef_t* item = nullptr;

  // One menu "m" with the model item "preview" of the given keyword lines, on a display twice
  // the menu screen's size.
  void Load(const std::vector<std::string>& lines) {
    MenuText text;
    text.Open("menuDef").Line("name m").Line("rect 0 0 640 480").Line("visible 1").Open("itemDef");
    text.Line("name preview").Line("type ITEM_TYPE_MODEL").Line("rect 100 50 200 100").Line("visible 1");
    // The caller's lines come after the defaults, so a repeated keyword replaces the default one;
    // the narrow and huge view tests pass their own rect this way.
    for (const std::string& line : lines) text.Line(line);
    text.Close().Close();
    fake.files["ui/model.menu"] = text.Text();
    fake.ParseMenuFile("ui/model.menu");
    item = Item("m", "preview");
    // On failure this returns from Load alone, not from the calling test, and shows what the
    // parser printed.
    ASSERT_NE(item, nullptr) << fake.printed;
    // With a scale of 2 the rect 100 50 200 100 covers pixels 200 100 400 200, so a missed
    // conversion from menu units to pixels shows up in the view checks.
    fake.dc.xscale = fake.dc.yscale = 2;
  }
  void PaintAt(int time) {
    fake.dc.realTime = time;
    // Only the recordings are emptied. The item's animation and dc.moveAnimTime live on from paint
    // to paint, which the tests of chained moves depend on.
    fake.entities.clear();
    fake.scenes.clear();
    fake.calls.clear();
    Item_Model_Paint(item);
  }
  int Anim(const char* name) { return GetIDForString(animTable, name); }
};

// The tolerance covers rounding in the divisions and sines behind the expected values. A failure
// is reported at a line of this helper, so the loop that calls it adds a SCOPED_TRACE.
void ExpectVec(const vec3_t got, float x, float y, float z) {
  EXPECT_NEAR(got[0], x, 1e-3f);
  EXPECT_NEAR(got[1], y, 1e-3f);
  EXPECT_NEAR(got[2], z, 1e-3f);
}

TEST_F(ModelItem, ACharacterStandsInItsOwnLitSceneWithThePlayersColour) {
  Load({"asset_model models/players/vorn/model.glm", "isCharacter 1"});
  ASSERT_TRUE(item->flags & ITF_MODEL_VALID);
  Item_Model(item)->t2skin = 77;
  fake.cvars["ui_char_color_red"] = "200";
  fake.cvars["ui_char_color_green"] = "100";
  fake.cvars["ui_char_color_blue"] = "50";
  PaintAt(1000);

  ASSERT_EQ(fake.scenes.size(), 1u);
  const refdef_t& view = fake.scenes[0];
  // The view is the item's rect drawn in by one menu unit on each side, then scaled: (100 + 1) x 2
  // = 202, (50 + 1) x 2 = 102, (200 - 2) x 2 = 396 and (100 - 2) x 2 = 196.
  EXPECT_EQ(view.x, 202);
  EXPECT_EQ(view.y, 102);
  EXPECT_EQ(view.width, 396);
  EXPECT_EQ(view.height, 196);
  EXPECT_EQ(view.fovX, 55);  // (int)(396 / 640 x 90)
  // The vertical angle follows from the horizontal one: 396 / tan(27.5 degrees) is about 761, and
  // twice the angle whose tangent is 196 / 761 is about 28.9 degrees.
  EXPECT_NEAR(view.fovY, std::atan2(196.0, 396 / std::tan(55 / 360.0 * M_PI)) * 360 / M_PI, 1e-3);
  EXPECT_EQ(view.viewFlags, VIEWFLAG_NO_WORLD);
  EXPECT_EQ(view.time, 1000);
  ExpectVec(view.viewAxis[0], 1, 0, 0);
  ExpectVec(view.viewAxis[2], 0, 0, 1);

  ASSERT_EQ(fake.entities.size(), 1u);
  const refEntity_t& ent = fake.entities[0];
  // The distance is half the height of the bounds over 0.268: (32 + 24) / 2 = 28, giving 104.48.
  // The z of -4 is minus the middle of -24 and 32, which puts the model's centre at height 0.
  ExpectVec(ent.origin, 28 / 0.268f, 0, -4);  // the default bounds (-16,-16,-24)-(16,16,32)
  ExpectVec(ent.lightOrigin, 28 / 0.268f, 0, -4);
  ExpectVec(ent.oldOrigin, 28 / 0.268f, 0, -4);
  ASSERT_NE(ent.skeletalInstance, nullptr);
  // A skeletal model is drawn through its instance, so the plain model handle stays 0; the crate
  // in the next test has it the other way round.
  EXPECT_EQ(ent.model, 0);
  EXPECT_EQ(ent.radius, 1000);
  EXPECT_EQ(ent.skin, 77);
  EXPECT_EQ(ent.renderFlags, 192);
  EXPECT_EQ(ent.color[0], 200);
  EXPECT_EQ(ent.color[1], 100);
  EXPECT_EQ(ent.color[2], 50);
  EXPECT_EQ(ent.color[3], 255);
  // The light first, then the entity and the scene.
  const std::vector<std::string> order = {"clearScene", "addLightToScene 0 0 0 500 1 1 1", "addRefEntityToScene 0",
                                          "renderScene"};
  EXPECT_EQ(fake.calls, order);
}

TEST_F(ModelItem, AnOrdinaryModelStandsByItsOwnBoundsAndGivenFieldOfView) {
  Load({"asset_model models/props/crate.md3", "model_fovx 40", "model_fovy 30"});
  EXPECT_FALSE(item->flags & ITF_MODEL_VALID);
  PaintAt(1000);
  ASSERT_EQ(fake.entities.size(), 1u);
  const refEntity_t& ent = fake.entities[0];
  EXPECT_EQ(ent.model, item->asset);
  EXPECT_EQ(ent.skeletalInstance, nullptr);
  // Same rule with other bounds: half of 30 + 10 is 20, and the middle of -10 and 30 is 10, so the
  // model goes down by 10.
  ExpectVec(ent.origin, 20 / 0.268f, 0, -10);  // the fake's bounds (-8,-4,-10)-(8,4,30)
  // Both angles are given, so neither is derived from the view's size, which would make fovX 55 as
  // in the test above.
  EXPECT_EQ(fake.scenes[0].fovX, 40);
  EXPECT_EQ(fake.scenes[0].fovY, 30);
}

// The yaw is model_angle plus time / model_rotation in whole degrees: 30 + 1000 / 10 = 130, and
// 1259 / 10 counts as 125, giving 155. Without a rotation the yaw stays at 30 whatever the time.
// For the saber, 1000 / 20 = 50 goes into the pitch, with a roll of 90.
TEST_F(ModelItem, TheModelTurnsOneDegreeForEachRotationStep) {
  struct Case {
    std::vector<std::string> lines;
    int time;
    vec3_t angles;
  };
  // A rotation of 10 turns one degree every 10 ms; a saber alone lies on its side.
  const Case cases[] = {
      {{"asset_model models/players/vorn/model.glm", "model_angle 30", "model_rotation 10"}, 1000, {0, 130, 0}},
      {{"asset_model models/players/vorn/model.glm", "model_angle 30", "model_rotation 10"}, 1259, {0, 155, 0}},
      {{"asset_model models/players/vorn/model.glm", "model_angle 30"}, 1259, {0, 30, 0}},
      {{"asset_model models/sabers/long.glm", "isSaber 1", "model_rotation 20"}, 1000, {50, 0, 90}},
  };
  for (const Case& c : cases) {
    Menu_Reset();
    Load(c.lines);
    PaintAt(c.time);
    ASSERT_EQ(fake.entities.size(), 1u);
    const refEntity_t& ent = fake.entities[0];
    vec3_t forward, right, up;
    AngleVectors(c.angles, forward, right, up);
    SCOPED_TRACE(c.time);
    ExpectVec(ent.axis[0], forward[0], forward[1], forward[2]);
    // The second axis of an entity points left while AngleVectors gives right, hence the minus
    // signs.
    ExpectVec(ent.axis[1], -right[0], -right[1], -right[2]);
    ExpectVec(ent.axis[2], up[0], up[1], up[2]);
  }
}

TEST_F(ModelItem, ASaberPreviewDrawsItsBladesWhereTheHiltStandsAndTurns) {
  Load({"asset_model models/sabers/long.glm", "isSaber2 1", "model_rotation 10"});
  // Being static, the list can be used by a lambda without captures; it also outlives the test, so
  // it is emptied before use.
  static std::vector<std::string> blades;
  blades.clear();
  fake.dc.drawSaberBlades = [](itemDef_t*, const vec3_t origin, float angle) {
    char text[96];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f %g", origin[0], origin[1], origin[2], angle);
    blades.push_back(text);
  };
  PaintAt(1500);
  // The blades get the place that the default bounds give, 28 / 0.268 = 104.48 and -4, and the
  // turn 1500 / 10 = 150 degrees.
  EXPECT_EQ(blades, std::vector<std::string>{"104.48 0.00 -4.00 150"});
}

TEST_F(ModelItem, TheCharacterPreviewDrawsTheBladesOfTheSabersItHolds) {
  Load({"asset_model models/players/vorn/model.glm", "isCharacter 1", "model_angle 30"});
  static int calls;
  calls = 0;
  fake.dc.drawSaberBlades = [](itemDef_t* it, const vec3_t, float angle) {
    calls++;
    EXPECT_TRUE(it->flags & ITF_ISCHARACTER);
    // No model_rotation is given, so the angle handed on is the plain model_angle.
    EXPECT_FLOAT_EQ(angle, 30);
  };
  PaintAt(1000);
  EXPECT_EQ(calls, 1);
  Menu_Reset();
  Load({"asset_model models/players/vorn/model.glm"});  // a model of neither kind holds none
  fake.dc.drawSaberBlades = [](itemDef_t*, const vec3_t, float) { calls++; };
  PaintAt(1000);
  EXPECT_EQ(calls, 1);
}

TEST_F(ModelItem, ANarrowViewStillHasAFieldOfViewOfOneDegree) {
  Load({"asset_model models/players/vorn/model.glm", "rect 100 50 4 100"});
  PaintAt(1000);
  ASSERT_EQ(fake.scenes.size(), 1u);
  EXPECT_EQ(fake.scenes[0].width, 4);  // (int)(4 / 640 x 90) is 0
  // At an fovX of 0 the division by tan(0) would make the distance infinite and fovY 0 as well, so
  // the lower limit on fovX matters for both angles.
  EXPECT_GE(fake.scenes[0].fovX, 1);
  EXPECT_GE(fake.scenes[0].fovY, 1);
  EXPECT_TRUE(std::isfinite(fake.scenes[0].fovY));
}

// A rectangle of huge numbers gives a view held to +-2^24 pixels, not the values a cast out of
// range makes (which the renderer's sums of them would overflow).
TEST_F(ModelItem, AHugeRectangleGivesAViewHeldInRange) {
  Load({"asset_model models/players/vorn/model.glm", "rect -1e38 1e38 1e38 -1e38"});
  PaintAt(1000);
  ASSERT_EQ(fake.scenes.size(), 1u);
  const refdef_t& view = fake.scenes[0];
  // Each field keeps its sign when it is limited, so the negative height stays negative.
  EXPECT_EQ(view.x, -(1 << 24));
  EXPECT_EQ(view.y, 1 << 24);
  EXPECT_EQ(view.width, 1 << 24);
  EXPECT_EQ(view.height, -(1 << 24));
  EXPECT_TRUE(std::isfinite(view.fovX) && std::isfinite(view.fovY)) << view.fovX << " " << view.fovY;
}

TEST_F(ModelItem, WithoutModelDataNothingIsStaged) {
  // Value-initialised, the item holds only null pointers and so no model data. The paint must
  // return before it makes any call, even clearScene.
  itemDef_t bare{};
  bare.type = ITEM_TYPE_MODEL;
  Item_Model_Paint(&bare);
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(ModelItem, AKnockdownGetsUpAndReturnsToTheStance) {
  Load({"asset_model models/players/vorn/model.glm"});
  fake.dc.assets.datapadmoveJumpSound = 41;
  // This length sets the next deadline: the get-up begins at 1001, and 1001 + 700 = 1701.
  fake.animLengths[Anim("BOTH_GETUP_BROLL_F")] = 700;
  fake.dc.movesBaseAnim = "BOTH_STAND1";
  Item_Model(item)->t2anim = Anim("BOTH_KNOCKDOWN2");
  fake.dc.moveAnimTime = 1000;

  PaintAt(1000);  // not yet due
  EXPECT_EQ(Item_Model(item)->t2anim, Anim("BOTH_KNOCKDOWN2"));
  EXPECT_EQ(fake.dc.moveAnimTime, 1000);

  PaintAt(1001);
  EXPECT_EQ(fake.calls[0], "startLocalSound 41 1");
  EXPECT_EQ(Item_Model(item)->t2anim, Anim("BOTH_GETUP_BROLL_F"));
  EXPECT_EQ(fake.Calls("t2SetAnim").at(0),
            "t2SetAnim 513:0 model_root " + std::to_string(Anim("BOTH_GETUP_BROLL_F")) + " hold");
  EXPECT_EQ(fake.dc.moveAnimTime, 1701);

  PaintAt(1702);
  EXPECT_EQ(Item_Model(item)->t2anim, Anim("BOTH_STAND1"));
  // Zero means that no move is pending, which is why the paint at 5000 sets no animation.
  EXPECT_EQ(fake.dc.moveAnimTime, 0);
  EXPECT_TRUE(fake.Calls("startLocalSound").empty());

  PaintAt(5000);  // the demonstration has ended
  EXPECT_TRUE(fake.Calls("t2SetAnim").empty());
}

TEST_F(ModelItem, AJumpOfNoLengthStillHangsInTheAirForHalfASecond) {
  Load({"asset_model models/players/vorn/model.glm"});
  Item_Model(item)->t2anim = Anim("BOTH_FORCEJUMP1");
  fake.dc.moveAnimTime = 10;
  PaintAt(2000);
  EXPECT_EQ(Item_Model(item)->t2anim, Anim("BOTH_FORCEINAIR1"));
  // No length is recorded for the hanging move, so 500 ms are used: 2000 + 500 = 2500. The landing
  // has its own length, 2501 + 300 = 2801.
  EXPECT_EQ(fake.dc.moveAnimTime, 2500);
  fake.animLengths[Anim("BOTH_FORCELAND1")] = 300;
  PaintAt(2501);
  EXPECT_EQ(Item_Model(item)->t2anim, Anim("BOTH_FORCELAND1"));
  EXPECT_EQ(fake.dc.moveAnimTime, 2801);
}

TEST_F(ModelItem, TheCharacterMovesItsLipsWithTheVoice) {
  Load({"asset_model models/players/vorn/model.glm", "isCharacter 1"});
  struct Case {
    int volume;
    const char* animation;  // null: no change
  };
  // A volume of 9 is held to the last face, FACE_TALK4, and -1 gives FACE_TALK0, while 0 and -2
  // leave the animation as it was.
  const Case cases[] = {{-1, "FACE_TALK0"}, {1, "FACE_TALK1"}, {3, "FACE_TALK3"}, {9, "FACE_TALK4"}, {0, nullptr},
                        {-2, nullptr}};
  for (const Case& c : cases) {
    // Put back for each case, so that a face left by the previous one cannot pass for this one's
    // result.
    Item_Model(item)->t2anim = Anim("BOTH_STAND1");
    fake.lipSync = c.volume;
    PaintAt(1000);
    SCOPED_TRACE(c.volume);
    if (!c.animation) {
      EXPECT_TRUE(fake.Calls("t2SetAnim").empty());
      EXPECT_EQ(Item_Model(item)->t2anim, Anim("BOTH_STAND1"));
      continue;
    }
    EXPECT_EQ(Item_Model(item)->t2anim, Anim(c.animation));
    EXPECT_EQ(fake.Calls("t2SetAnim"), std::vector<std::string>{"t2SetAnim 513:0 face " +
                                                                std::to_string(Anim(c.animation))});
  }
}

TEST_F(ModelItem, ATransitionEndsOnTheStepTheLastValueArrives) {
  Load({"asset_model models/players/vorn/model.glm"});
  modelDef_t* m = Item_Model(item);
  item->window.flags |= WINDOW_INTRANSITIONMODEL;
  // Steps are at least 10 ms apart: the calls at 5, 16 and 27 each take one, the call at 10 does
  // not.
  item->window.offsetTime = 10;
  item->window.nextTime = 0;
  // Maxs x needs two steps, mins z three (the third stops at the target), fov y one.
  VectorSet(m->t2maxs2, 4, 0, 0);
  VectorSet(m->t2maxsEffect, 2, 0, 0);
  VectorSet(m->t2mins2, 0, 0, -5);
  // The effect is a size without direction: mins z goes down from 0 by 2 at a time, to -2, -4 and
  // then -5 in place of -6.
  VectorSet(m->t2minsEffect, 0, 0, 2);
  m->fov_y2 = 30;
  m->fov_Effecty = 40;
  struct Step {
    int time;
    float maxsX, minsZ, fovY;
    bool running;
  };
  const Step steps[] = {{5, 2, -2, 30, true},    {10, 2, -2, 30, true},  // not later than the next time
                        {16, 4, -4, 30, true},   {27, 4, -5, 30, false}, {40, 4, -5, 30, false}};
  for (const Step& s : steps) {
    fake.dc.realTime = s.time;
    Item_Model_Transition(item);
    SCOPED_TRACE(s.time);
    EXPECT_EQ(m->t2maxs[0], s.maxsX);
    EXPECT_EQ(m->t2mins[2], s.minsZ);
    EXPECT_EQ(m->fov_y, s.fovY);
    // The flag falls in the same call that brings the slowest value to its target.
    EXPECT_EQ((item->window.flags & WINDOW_INTRANSITIONMODEL) != 0, s.running);
  }
}

TEST(ModelAxis, OnlyScalesOtherThanZeroAndOneScaleTheirAxis) {
  refEntity_t ent{};
  for (int i = 0; i < 3; i++) VectorSet(ent.axis[i], 1, 2, 3);
  // A scale of 0 counts as not set, so it leaves the axis alone rather than flattening it.
  VectorSet(ent.modelScale, 2, 1, 0);
  UI_ScaleModelAxis(&ent);
  ExpectVec(ent.axis[0], 2, 4, 6);
  ExpectVec(ent.axis[1], 1, 2, 3);
  ExpectVec(ent.axis[2], 1, 2, 3);
  EXPECT_EQ(ent.scaledAxes, 1);
  refEntity_t plain{};
  VectorSet(plain.modelScale, 1, 0, 1);
  UI_ScaleModelAxis(&plain);
  EXPECT_EQ(plain.scaledAxes, 0);
}

}  // namespace
