// The player's view on Mesa under Xvfb: the test module's client half renders the demo room
// through the client game's traps each frame, and a frame read back shows its walls and floor.
#include <vector>

#include "tests/client/test_cl_fixture.h"
#include "tests/client/test_cl_pixels.h"

namespace {

class GlClientView : public ClTest {};

TEST_F(GlClientView, TheDemoRoomIsDrawnFromThePlayersEyes) {
  Cvar_Set("r_clear", "4");  // what no surface covers is blue
  Spawn("demo", DemoRoomLevel());
  ASSERT_EQ(RunUntilActive(), CONN_ACTIVE);
  for (int i = 0; i < 3; i++) ASSERT_EQ(EngineFrame(), -1);
  ASSERT_GT(glConfig.vidWidth, 0);

  // Standing inside the closed room, the eye sees a surface in every direction: the floor in
  // the lower half, the far wall and the ramp ahead, the ceiling above.
  const Rgb blue{0, 0, 255};
  const float points[][2] = {{0.5f, 0.1f}, {0.5f, 0.5f}, {0.5f, 0.9f}, {0.1f, 0.3f}, {0.9f, 0.3f}, {0.2f, 0.7f}};
  std::vector<Rgb> seen;
  for (const auto& p : points) {
    seen.push_back(Presented(p[0], p[1]));
    EXPECT_FALSE(seen.back() == blue) << "nothing drawn at " << p[0] << ", " << p[1];
  }

  // Without the world the same view is the clear colour alone.
  Cvar_Set("r_drawworld", "0");
  for (int i = 0; i < 2; i++) ASSERT_EQ(EngineFrame(), -1);
  for (const auto& p : points) EXPECT_TRUE(Presented(p[0], p[1]) == blue) << p[0] << ", " << p[1];
  Cvar_Set("r_drawworld", "1");
}

}  // namespace
