// The player in the demo room, moved by the test module through the server's box trace while
// the real client sends the moves: walked up the ramp, off its end and into the wall; kept out
// of the door; saved and loaded back where the game was saved.
#include <cmath>
#include <string>

#include "server/sv_local.h"
#include "test_cl_fixture.h"

namespace {

class GlPlayerMove : public ClTest {
 protected:
  void SetUp() override {
    ClTest::SetUp();
    Spawn("demo", DemoRoomLevel());
    ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
    for (int i = 0; i < 3; i++) ASSERT_EQ(EngineFrame(), -1);
  }
  static const playerState_t& Player() { return *SV_GentityNum(0)->client; }
  // Frames with the forward key held until done says so (at most n); false when it never did.
  bool WalkUntil(int n, const std::function<bool(const playerState_t&)>& done,
                 const std::function<void(const playerState_t&)>& each = nullptr) {
    Cbuf_AddText("+forward\n");
    bool reached = false;
    for (int i = 0; i < n && !reached; i++) {
      EXPECT_EQ(EngineFrame(), -1);
      if (each) each(Player());
      reached = done(Player());
    }
    Cbuf_AddText("-forward\n");
    EngineFrame();
    return reached;
  }
};

// The room's +x wall is at 512, the player's box 15 units around its origin and 24 below it,
// the ramp's slope z = x - 128 from x 128 to 384.
TEST_F(GlPlayerMove, TheRampIsWalkedUpItsEndFallenFromAndTheWallStopsThePlayer) {
  EXPECT_NEAR(Player().origin[0], -256, 0.01);
  EXPECT_NEAR(Player().origin[2], 24, 0.2) << "standing on the floor";

  ASSERT_TRUE(WalkUntil(100, [](const playerState_t& ps) { return ps.origin[0] > 250; }));
  // On the slope the lowest front edge of the box touches it.
  const playerState_t& ps = Player();
  EXPECT_NEAR(ps.origin[2] - 24, ps.origin[0] + 15 - 128, 1.0) << ps.origin[0];

  float highest = 0;
  bool fell = false;
  ASSERT_TRUE(WalkUntil(
      200, [](const playerState_t& p) { return p.origin[0] > 490 && p.velocity[2] == 0 && p.origin[2] < 30; },
      [&](const playerState_t& p) {
        highest = std::max(highest, p.origin[2]);
        fell = fell || p.velocity[2] < -100;
      }));
  EXPECT_GT(highest, 24 + 256 - 16) << "up to the ramp's end";
  EXPECT_TRUE(fell) << "off its end under gravity";

  // Holding forward against the wall moves the player no further.
  WalkUntil(20, [](const playerState_t&) { return false; });
  EXPECT_NEAR(Player().origin[0], 512 - 15, 0.5);
  EXPECT_NEAR(Player().origin[1], 0, 0.01);
  EXPECT_NEAR(Player().origin[2], 24, 0.2);
}

TEST_F(GlPlayerMove, TheDoorIsSolidAndTheWallsSlideThePlayerAlong) {
  // Towards the door (x -64..64, y -300..-200): the box never overlaps it, and sliding along it
  // and then along the -y wall ends in the room's corner.
  cl.viewAngles[YAW] = -44;
  int frames = 0;
  WalkUntil(
      300, [](const playerState_t&) { return false; },
      [&](const playerState_t& p) {
        frames++;
        const bool inDoor = std::fabs(p.origin[0]) < 64 + 15 && p.origin[1] < -200 + 15 && p.origin[1] > -300 - 15;
        EXPECT_FALSE(inDoor) << "frame " << frames << " at " << p.origin[0] << " " << p.origin[1];
      });
  EXPECT_NEAR(Player().origin[1], -512 + 15, 0.5);
  EXPECT_NEAR(Player().origin[0], 512 - 15, 0.5);
}

TEST_F(GlPlayerMove, ALoadedGameBringsThePlayerBackWithTheView) {
  cl.viewAngles[YAW] = 30;
  WalkUntil(6, [](const playerState_t&) { return false; });
  const playerState_t saved = Player();
  ASSERT_GT(saved.origin[0], -200) << "walked";
  ASSERT_NEAR(saved.viewangles[YAW], 30, 0.1);
  Cmd_RemoveCommand("save");
  Cmd_AddCommand("save", SV_SaveGame_f);
  Cmd_RemoveCommand("load");
  Cmd_AddCommand("load", SV_LoadGame_f);
  for (int i = 0; i < 20; i++) EngineFrame();  // the snapshots the save checks hold a living player
  Sys_TakeCapturedOutput();
  Cbuf_AddText("save walked\n");
  EngineFrame();
  char comment[64] = "", map[64] = "";
  ASSERT_NE(SG_GetSaveGameComment("walked", comment, map), 0) << Sys_TakeCapturedOutput();

  // Back at the start, looking elsewhere, then loaded.
  Spawn("demo", DemoRoomLevel());
  ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
  cl.viewAngles[YAW] = -120;
  EngineFrame();
  ASSERT_NEAR(Player().origin[0], -256, 0.2);
  Cbuf_AddText("load walked\n");
  EngineFrame();
  ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
  for (int i = 0; i < 3; i++) EngineFrame();
  for (int k = 0; k < 3; k++) EXPECT_NEAR(Player().origin[k], saved.origin[k], 0.01) << k;
  EXPECT_NEAR(Player().viewangles[YAW], 30, 0.1) << "the saved view, whatever the client's angles";
  EXPECT_EQ(Player().viewheight, saved.viewheight);
}

}  // namespace
