// Point and box queries of the world's tree, the point-leaf cache, visibility rows and the
// flooding of areas through area portals.
#include "test_cm_fixture.h"

namespace {

// Five leafs along x, split at x = 100, 200, 300, 400; leaf i has cluster i and the areas
// 0, 2, 4, 6, 9 (ten areas in all). Leaf 4 (cluster 4) holds a brush.
LevelBuilder StripLevel() {
  LevelBuilder b;
  const int shader = b.AddShader("strip", 0, 1);
  const int brush = b.AddBoxBrush({420, -10, -10}, {440, 10, 10}, shader);
  const int p100 = b.AddPlane(1, 0, 0, 100), p200 = b.AddPlane(1, 0, 0, 200);
  const int p300 = b.AddPlane(1, 0, 0, 300), p400 = b.AddPlane(1, 0, 0, 400);
  b.AddNode(p100, 1, LevelBuilder::Leaf(0));
  b.AddNode(p200, 2, LevelBuilder::Leaf(1));
  b.AddNode(p300, 3, LevelBuilder::Leaf(2));
  b.AddNode(p400, LevelBuilder::Leaf(4), LevelBuilder::Leaf(3));
  const int areas[5] = {0, 2, 4, 6, 9};
  for (int i = 0; i < 5; i++) b.AddLeaf(i, areas[i], i == 4 ? std::vector<int>{brush} : std::vector<int>{});
  b.AddModel({0, -10, -10}, {500, 10, 10}, 0, 0);
  return b;
}

using LeafQueryTest = CmTest;

TEST_F(LeafQueryTest, PointLeafAndContents) {
  LoadWorld("room", RoomLevel());
  const vec3_t onSplit = {0, 0, 100}, west = {-0.01f, 0, 100};
  EXPECT_EQ(CM_PointLeafnum(onSplit), 0);  // on the plane: front
  EXPECT_EQ(CM_PointLeafnum(west), 1);
  EXPECT_EQ(CM_LeafCluster(1), 1);
  EXPECT_EQ(CM_LeafArea(0), 0);

  struct { vec3_t p; int contents; } cases[] = {
      {{100, 100, 0}, 1},       // on the floor's face: inside
      {{100, 100, 0.01f}, 0},   // just above
      {{300, 0, 100}, 1},       // under the ramp's slope (z <= x - 128)
      {{200, 0, 100}, 0},       // above it
      {{-520, 0, 100}, 1},      // in the -x wall, from the other leaf
      {{0, -250, 64}, 0},       // the door is a model of its own
  };
  for (const auto& c : cases) EXPECT_EQ(CM_PointContents(c.p, 0), c.contents) << c.p[0] << " " << c.p[2];
  const vec3_t inDoor = {0, -250, 64};
  EXPECT_EQ(CM_PointContents(inDoor, 1), 0x10000);

  // The door turned by 90 degrees of yaw at the origin covers x 200..300, y -64..64.
  const vec3_t origin = {0, 0, 0}, yaw90 = {0, 90, 0};
  const vec3_t turned = {250, 0, 64};
  EXPECT_EQ(CM_TransformedPointContents(turned, 1, origin, yaw90), 0x10000);
  EXPECT_EQ(CM_TransformedPointContents(inDoor, 1, origin, yaw90), 0);
  EXPECT_EQ(CM_TransformedPointContents(inDoor, 1, origin, vec3_origin), 0x10000);

  const char* const bad[] = {"CM_LeafCluster: bad number", "CM_LeafArea: bad number"};
  for (int leaf : {-1, 2}) {
    EXPECT_EQ(DropText([=] { CM_LeafCluster(leaf); }), bad[0]);
    EXPECT_EQ(DropText([=] { CM_LeafArea(leaf); }), bad[1]);
  }
}

TEST_F(LeafQueryTest, NoMapAnswersWithoutWalking) {
  const vec3_t p = {1, 2, 3};
  EXPECT_EQ(CM_PointLeafnum(p), 0);
  EXPECT_EQ(CM_PointContents(p, 0), 0);
  int list[4];
  int last = -5;
  EXPECT_EQ(CM_BoxLeafnums(p, p, list, 4, &last), 0);
  EXPECT_EQ(last, 0);
}

TEST_F(LeafQueryTest, PointLeafCacheReplacesTheOldestEntry) {
  LoadWorld("room", RoomLevel());
  vec3_t points[18];
  for (int i = 0; i < 18; i++) VectorSet(points[i], -400.0f + 40 * i, 10, 10);
  auto walks = [&](int i) {
    const int before = c_pointcontents;
    CM_PointContents(points[i], 0);
    return c_pointcontents - before;
  };
  for (int i = 0; i < 16; i++) EXPECT_EQ(walks(i), 1) << i;
  for (int i = 0; i < 16; i++) EXPECT_EQ(walks(i), 0) << i;
  EXPECT_EQ(walks(16), 1);  // replaces entry 0
  EXPECT_EQ(walks(1), 0);
  EXPECT_EQ(walks(0), 1);   // walked anew, replacing entry 1
  EXPECT_EQ(walks(1), 1);   // replacing entry 2
  EXPECT_EQ(walks(3), 0);
  EXPECT_EQ(walks(2), 1);
  CM_CleanLeafCache();
  EXPECT_EQ(walks(3), 1);
}

TEST_F(LeafQueryTest, BoxLeafListing) {
  LoadWorld("strip", StripLevel());
  const vec3_t mins = {50, -1, -1}, maxs = {450, 1, 1};
  int list[8];
  int last = -1;
  ASSERT_EQ(CM_BoxLeafnums(mins, maxs, list, 8, &last), 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(list[i], 4 - i);  // front children first
  EXPECT_EQ(last, 0);

  // Room for two of five: the first two are kept, the last clustered leaf still reported.
  leafList_s ll{};
  VectorCopy(mins, ll.bounds[0]);
  VectorCopy(maxs, ll.bounds[1]);
  ll.maxcount = 2;
  ll.list = list;
  ll.storeLeafs = CM_StoreLeafs;
  CM_BoxLeafnums_r(&ll, 0);
  EXPECT_EQ(ll.count, 2);
  EXPECT_TRUE(ll.overflowed);
  EXPECT_EQ(ll.lastLeaf, 0);
  EXPECT_EQ(CM_BoxLeafnums(mins, maxs, list, 2, &last), 2);
  EXPECT_EQ(last, 0);

  const int before = cmg.checkcount;
  CM_BoxLeafnums(mins, maxs, list, 8, nullptr);
  EXPECT_EQ(cmg.checkcount, before + 1);
}

TEST_F(LeafQueryTest, VisibilityRows) {
  LoadWorld("room", RoomLevel());
  EXPECT_EQ(cmg.vised, 1);
  EXPECT_EQ(CM_ClusterPVS(0)[0], 0x01);
  EXPECT_EQ(CM_ClusterPVS(1)[0], 0x03);
  EXPECT_EQ(CM_ClusterPVS(-1), CM_ClusterPVS(0));
  EXPECT_EQ(CM_ClusterPVS(2), CM_ClusterPVS(0));

  // Leaf clusters beyond the visibility's count mean no cluster.
  LevelBuilder level = RoomLevel();
  level.SetVisibility(1, 1, {0x01});
  LoadWorld("onecluster", level);
  EXPECT_EQ(CM_LeafCluster(0), 0);
  EXPECT_EQ(CM_LeafCluster(1), -1);
}

TEST_F(LeafQueryTest, PortalsCountOpeningsAndFlood) {
  LoadWorld("room", RoomLevel());
  EXPECT_FALSE(CM_AreasConnected(0, 1));
  EXPECT_TRUE(CM_AreasConnected(1, 1));
  CM_AdjustAreaPortalState(0, 1, 1);
  CM_AdjustAreaPortalState(1, 0, 1);
  CM_AdjustAreaPortalState(0, 1, 0);
  EXPECT_TRUE(CM_AreasConnected(0, 1));
  CM_AdjustAreaPortalState(0, 1, 0);
  EXPECT_FALSE(CM_AreasConnected(0, 1));
  EXPECT_EQ(DropText([] { CM_AdjustAreaPortalState(0, 1, 0); }),
            "CM_AdjustAreaPortalState: negative reference count");

  CM_AdjustAreaPortalState(-1, 1, 1);  // ignored
  EXPECT_EQ(DropText([] { CM_AdjustAreaPortalState(0, 2, 1); }), "CM_ChangeAreaPortalState: bad area number");
  EXPECT_FALSE(CM_AreasConnected(-1, 0));
  EXPECT_EQ(DropText([] { CM_AreasConnected(0, 2); }), "area >= cmg.numAreas");

  // Counts that point one way only cannot come from portals: flooding refuses them.
  const int oneWay[4] = {0, 0, 1, 0};
  EXPECT_EQ(DropText([&] { CM_SetPortalState(oneWay); }), "FloodArea_r: reflooded");
}

TEST_F(LeafQueryTest, AreaBitsAndSnapshotMask) {
  LoadWorld("strip", StripLevel());
  CM_AdjustAreaPortalState(2, 9, 1);
  byte bits[MAX_MAP_AREA_BYTES] = {};
  EXPECT_EQ(CM_WriteAreaBits(bits, 2), 2);
  EXPECT_EQ(bits[0], 0x04);
  EXPECT_EQ(bits[1], 0x02);
  EXPECT_EQ(bits[2], 0);

  const vec3_t inLeaf1 = {150, 0, 0};  // area 2
  CM_SnapPVS(inLeaf1, bits);
  EXPECT_EQ(bits[0], static_cast<byte>(~0x04));
  EXPECT_EQ(bits[1], static_cast<byte>(~0x02));
  for (int i = 2; i < MAX_MAP_AREA_BYTES; i++) EXPECT_EQ(bits[i], 0xFF) << i;

  SetCvar("cm_noAreas", "1");
  EXPECT_EQ(CM_AreasConnected(-1, 5), 1);
  std::memset(bits, 0, sizeof(bits));
  EXPECT_EQ(CM_WriteAreaBits(bits, 0), 2);
  EXPECT_EQ(bits[0], 0xFF);
  EXPECT_EQ(bits[1], 0xFF);
  EXPECT_EQ(bits[2], 0);
  CM_SnapPVS(inLeaf1, bits);
  EXPECT_EQ(bits[0], 0);
  EXPECT_EQ(bits[1], 0);
  EXPECT_EQ(bits[2], 0xFF);
}

}  // namespace
