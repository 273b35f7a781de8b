// The demo level as the server runs it with the test module: its two clusters see each other
// as its open room does (the mirror's view point in the +x half sees the player start in the
// -x half), and the door the level places is a solid brush entity.
#include "test_sv_level.h"

namespace {

class SvDemoLevel : public SvLevelTest {};

TEST_F(SvDemoLevel, BothHalvesOfTheRoomSeeEachOther) {
  Spawn("demo", DemoRoomLevel());
  const vec3_t mirror = {508, 0, 256}, start = {-256, 0, 50}, plusX = {256, 300, 100}, minusX = {-400, -300, 100};
  EXPECT_TRUE(SV_inPVS(mirror, start));
  EXPECT_TRUE(SV_inPVS(start, mirror));
  EXPECT_TRUE(SV_inPVS(plusX, minusX));
  EXPECT_TRUE(SV_inPVS(minusX, plusX));
}

TEST_F(SvDemoLevel, TheDoorIsPlacedAsASolidBrushEntity) {
  Spawn("demo", DemoRoomLevel());
  // A player's box moved from beside the door towards the -y wall stops at the door's +y face.
  const vec3_t mins = {-15, -15, -24}, maxs = {15, 15, 32};
  const vec3_t from = {0, -100, 30}, to = {0, -450, 30};
  trace_t tr;
  SV_Trace(&tr, from, mins, maxs, to, ENTITYNUM_NONE, 1 | 0x10000, 0, 0);
  EXPECT_LT(tr.fraction, 1.0f);
  EXPECT_NEAR(tr.endpos[1], -200 + 15, 0.2);
  ASSERT_NE(tr.entityNum, ENTITYNUM_WORLD);
  const gentity_t* door = SV_GentityNum(tr.entityNum);
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->bmodel, 1);
  EXPECT_EQ(door->s.modelindex, 1);
}

}  // namespace
