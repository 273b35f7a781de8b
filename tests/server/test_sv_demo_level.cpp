// The demo level as the server runs it with the test module: its two clusters see each other
// as its open room does (the mirror's view point in the +x half sees the player start in the
// -x half).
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

}  // namespace
