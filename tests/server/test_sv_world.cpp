// World sectors and entity clipping: the sector tree's shape, linking (bounds, packed box,
// clusters, areas, sectors), box queries, traces through world and entities with pass
// entities, masks and the skeletal refinement, and point contents.
#include "shared/q_miniheap.h"
#include "skeletal/skeletal.h"
#include "support/fake_model_registry.h"
#include "support/skeletal_builder.h"
#include "test_sv_fixture.h"

namespace {

constexpr int kMask = 1 | CONTENTS_BOX_MODEL;  // solid and bodies

// The tests share one pattern: StartWorld loads a level, Box fills and links an entity, or Ent
// gives the bare slot to be filled by hand and linked with SV_LinkEntity, and queries then read
// the result. A change to an entity's bounds or origin has no effect on its sectors until it is
// linked again.
class WorldTest : public SvTest {};

// Each sector is cut at the middle of its longer horizontal axis, down to depth 8; height plays no
// part.
TEST_F(WorldTest, SectorTreeSplitsTheLongerAxisFirst) {
  struct Case {
    const char* name;  // also the map's name
    LevelVec mins, maxs;
    int rootAxis;
    float rootDist;
    int childAxis;  // of children[0]
  };
  // With the widening, wide is 4098 by 2050: x is longer and its middle is 2048. The half is then
  // 2049 by 2050, so y comes next. Square is 2050 by 2050, and the tie goes to axis 1, at 1024;
  // its half is longer in x.
  const Case cases[] = {
      // the collision model widens model bounds by 1 on every side
      {"wide", {0, 0, -64}, {4096, 2048, 64}, 0, 2048, 1},
      {"square", {0, 0, -64}, {2048, 2048, 64}, 1, 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs its own tree, so the server is cleared before another map is started.
    ResetServer();
    StartWorld(c.name, BoundsLevel(c.mins, c.maxs));
    // A full binary tree of depth 8 has 2^9 - 1 = 511 sectors: 255 that split and 256 leaves.
    EXPECT_EQ(sv_numworldSectors, 511);
    const worldSector_t& root = sv_worldSectors[0];
    EXPECT_EQ(root.axis, c.rootAxis);
    EXPECT_FLOAT_EQ(root.dist, c.rootDist);
    // pre-order: the first child follows the root, the second follows the first's subtree
    EXPECT_EQ(root.children[0], &sv_worldSectors[1]);
    // The first child's subtree has 2^8 - 1 = 255 sectors, in slots 1 to 255, so the second child
    // comes at 256.
    EXPECT_EQ(root.children[1], &sv_worldSectors[256]);
    EXPECT_EQ(root.children[0]->axis, c.childAxis);
    // An axis of -1 marks a leaf. Going down the first children, slot number equals depth, so slot
    // 8 is the first leaf and slot 7 the last one that splits.
    EXPECT_EQ(sv_worldSectors[8].axis, -1);  // depth 8 along the first children
    EXPECT_EQ(sv_worldSectors[7].axis == -1, false);
  }
}

TEST_F(WorldTest, EntitiesLandInTheSectorTheyFitAndSectorListCountsThem) {
  StartWorld("sectors", BoundsLevel({0, 0, -64}, {4096, 2048, 64}));
  // An entity stays at the first sector whose plane it crosses. This one spans x 2032 to 2064,
  // across the root's plane at 2048; the other spans 2984 to 3016 and goes further down.
  gentity_t* straddler = Box(1, 2048, 500, 10, 16);
  gentity_t* high = Box(2, 3000, 500, 10, 16);
  EXPECT_EQ(straddler->linked, 1);
  EXPECT_EQ(SV_SvEntityForGentity(straddler)->worldSector, &sv_worldSectors[0]);
  const worldSector_t* highSector = SV_SvEntityForGentity(high)->worldSector;
  EXPECT_NE(highSector, &sv_worldSectors[0]);
  EXPECT_GE(highSector, &sv_worldSectors[1]);
  EXPECT_LT(highSector, &sv_worldSectors[256]);  // below children[0], the side above x 2048

  Sys_TakeCapturedOutput();
  SV_SectorList_f();
  const std::string out = Sys_TakeCapturedOutput();
  EXPECT_NE(out.find("sector 0: 1 entities\n"), std::string::npos);
  const int sectorIndex = static_cast<int>(highSector - sv_worldSectors);
  EXPECT_NE(out.find("sector " + std::to_string(sectorIndex) + ": 1 entities\n"), std::string::npos);
  // The listing goes on past the 511 sectors in use to the end of the array, where the counts are
  // 0.
  EXPECT_NE(out.find("sector 1023: 0 entities\n"), std::string::npos);

  SV_UnlinkEntity(straddler);
  EXPECT_EQ(straddler->linked, 0);
  // The straddler was the root's only entity, so unlinking it leaves the list empty.
  EXPECT_EQ(sv_worldSectors[0].entities, nullptr);
}

// Linking has two results here: the absolute bounds used by the sector and area queries, and the
// box packed into s.solid.
TEST_F(WorldTest, LinkComputesBoundsAndPackedSolid) {
  StartWorld("room", RoomLevel());
  struct Case {
    const char* name;
    vec3_t mins, maxs;
    int contents, bmodel, solid;
  };
  // The packed value holds the half width in the low byte, the depth below the origin in the next,
  // and the height plus 32 above them: 15, 24 and 32 + 32 = 64. Each part is held between 1 and
  // 255, so 300 + 32 becomes 255 and a half width of 0.5 becomes 1. Only solid or body contents
  // get a packed box, others get 0. A brush model gets 0xFFFFFF instead of a box.
  const Case cases[] = {
      {"player box", {-15, -15, -24}, {15, 15, 32}, 1, 0, (64 << 16) | (24 << 8) | 15},
      {"tall box", {-15, -15, -24}, {15, 15, 300}, 1, 0, (255 << 16) | (24 << 8) | 15},
      {"no contents", {-15, -15, -24}, {15, 15, 32}, 0, 0, 0},
      {"other contents", {-15, -15, -24}, {15, 15, 32}, 0x10000, 0, 0},
      {"box-model contents", {-15, -15, -24}, {15, 15, 32}, 0x100, 0, (64 << 16) | (24 << 8) | 15},
      {"tiny box", {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 1, 0, (32 << 16) | (1 << 8) | 1},
      {"brush model", {-15, -15, -24}, {15, 15, 32}, 1, 1, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gentity_t* e = Ent(3);
    e->inuse = 1;
    e->contents = c.contents;
    e->bmodel = c.bmodel;
    VectorCopy(c.mins, e->mins);
    VectorCopy(c.maxs, e->maxs);
    VectorSet(e->currentOrigin, -100, 50, 100);
    SV_LinkEntity(e);
    EXPECT_EQ(e->s.solid, c.solid);
    for (int i = 0; i < 3; i++) {
      // The bounds are widened by one unit on each side: at x -100 with -15 and 15 they become
      // -116 and -84.
      EXPECT_FLOAT_EQ(e->absmin[i], e->currentOrigin[i] + c.mins[i] - 1) << i;
      EXPECT_FLOAT_EQ(e->absmax[i], e->currentOrigin[i] + c.maxs[i] + 1) << i;
    }
  }
  // A turned brush model is bounded by its radius on every axis.
  gentity_t* door = Ent(4);
  door->inuse = 1;
  door->bmodel = 1;
  VectorSet(door->mins, -10, -20, -30);
  VectorSet(door->maxs, 10, 20, 30);
  VectorSet(door->currentOrigin, -100, 0, 100);
  VectorSet(door->currentAngles, 0, 45, 0);
  SV_LinkEntity(door);
  // The radius is the distance to the farthest corner, sqrt(100 + 400 + 900) or about 37.4. With
  // the extra unit, the x minimum is about -138.4 and the z maximum about 138.4, even though the
  // turn is about z alone.
  const float r = RadiusFromBounds(door->mins, door->maxs);
  EXPECT_FLOAT_EQ(door->absmin[0], -100 - r - 1);
  EXPECT_FLOAT_EQ(door->absmax[2], 100 + r + 1);
  EXPECT_EQ(door->linked, 1);
}

TEST_F(WorldTest, NotInUseIsNeverLinkedAndRelinkMoves) {
  StartWorld("room", RoomLevel());
  // The slot is never marked in use, so linking it must leave it out of every sector.
  gentity_t* e = Ent(2);
  VectorSet(e->maxs, 8, 8, 8);
  SV_LinkEntity(e);
  EXPECT_EQ(e->linked, 0);
  EXPECT_EQ(SV_SvEntityForGentity(e)->worldSector, nullptr);

  Box(2, -300, 0, 100, 8);
  const vec3_t qmins = {-310, -10, 90}, qmaxs = {-290, 10, 110};
  gentity_t* list[4];
  // The query covers the old place only, so it tells one entity there before the move and none
  // after.
  EXPECT_EQ(SV_AreaEntities(qmins, qmaxs, list, 4), 1);
  VectorSet(e->currentOrigin, 300, 0, 100);
  SV_LinkEntity(e);  // unlinks from the old sector first
  EXPECT_EQ(SV_AreaEntities(qmins, qmaxs, list, 4), 0);
  // Every sector's list is walked, since an entry left behind in the old sector would not show in
  // a query that checks bounds.
  int total = 0;
  for (const worldSector_t& s : sv_worldSectors)
    for (const svEntity_t* se = s.entities; se; se = se->nextEntityInWorldSector) total++;
  EXPECT_EQ(total, 1);
}

// An entity stores at most 16 cluster numbers. When it touches more, lastCluster marks where the
// rest end, so the four beyond the sixteenth are not forgotten.
TEST_F(WorldTest, ClustersKeepSixteenAndTheLastOne) {
  std::vector<int> clusters, areas;
  for (int k = 0; k < 20; k++) {
    clusters.push_back(k);
    areas.push_back(0);
  }
  StartWorld("strip", StripLevel(clusters, areas));
  gentity_t* e = Ent(1);
  e->inuse = 1;
  VectorSet(e->mins, 0, -8, -8);
  // With the widening of 1 the box spans x 0 to 2000, which covers all 20 leaves of the strip,
  // each 100 wide.
  VectorSet(e->maxs, 1998, 8, 8);
  VectorSet(e->currentOrigin, 1, 0, 0);
  SV_LinkEntity(e);
  const svEntity_t* se = SV_SvEntityForGentity(e);

  int leafs[128], lastLeaf = -1;
  // The same leaf query is made here with room for all results, and its order gives the clusters
  // the entity should hold.
  const int n = CM_BoxLeafnums(e->absmin, e->absmax, leafs, 128, &lastLeaf);
  ASSERT_EQ(n, 20);
  EXPECT_EQ(se->numClusters, 16);
  for (int i = 0; i < 16; i++) EXPECT_EQ(se->clusternums[i], CM_LeafCluster(leafs[i])) << i;
  EXPECT_EQ(se->lastCluster, CM_LeafCluster(lastLeaf));
  EXPECT_EQ(se->areanum, 0);
  // All leaves share area 0, so the second area stays unset at -1.
  EXPECT_EQ(se->areanum2, -1);

  // A box within one leaf: one cluster, and no last cluster.
  VectorSet(e->mins, -8, -8, -8);
  VectorSet(e->maxs, 8, 8, 8);
  VectorSet(e->currentOrigin, 550, 0, 0);
  // Linking again must replace everything the wide box left behind. At x 550 the box lies in the
  // leaf from 500 to 600, which has cluster 5.
  SV_LinkEntity(e);
  EXPECT_EQ(se->numClusters, 1);
  EXPECT_EQ(se->clusternums[0], 5);
  EXPECT_EQ(se->lastCluster, 0);
}

// An entity has two area fields. With three areas the middle one is overwritten by the last, and
// the developer message about it appears only while the level is loading.
TEST_F(WorldTest, ThreeAreasKeepTheFirstAndTheLastAndWarnOnlyWhileLoading) {
  StartWorld("strip", StripLevel({0, 1, 2}, {0, 1, 2}));
  Developer(true);
  gentity_t* e = Ent(7);
  e->inuse = 1;
  VectorSet(e->mins, -140, -8, -8);
  VectorSet(e->maxs, 140, 8, 8);
  VectorSet(e->currentOrigin, 150, 0, 0);

  int leafs[8];
  // These are the bounds linking will work out: 150 - 140 - 1 = 9 and 150 + 140 + 1 = 291 in x,
  // and 8 + 1 = 9 either way in y and z.
  vec3_t absmin = {9, -9, -9}, absmax = {291, 9, 9};
  ASSERT_EQ(CM_BoxLeafnums(absmin, absmax, leafs, 8, nullptr), 3);
  const int firstArea = CM_LeafArea(leafs[0]), lastArea = CM_LeafArea(leafs[2]);

  for (serverState_t state : {SERVER_GAME, SERVER_LOADING}) {
    sv.state = state;
    Sys_TakeCapturedOutput();
    SV_LinkEntity(e);
    const std::string out = Sys_TakeCapturedOutput();
    const svEntity_t* se = SV_SvEntityForGentity(e);
    EXPECT_EQ(se->areanum, firstArea);
    EXPECT_EQ(se->areanum2, lastArea);
    // Comparing the search result with the state checks both sides at once: the text must be there
    // while loading and must be absent in the running game.
    EXPECT_EQ(out.find("Object 7 touching 3 areas at 9.000000 -9.000000 -9.000000\n") != std::string::npos,
              state == SERVER_LOADING)
        << out;
  }
}

TEST_F(WorldTest, AreaEntitiesFindsOverlapsAndStopsAtTheMaximum) {
  StartWorld("room", RoomLevel());
  Developer(true);
  Box(1, -300, -300, 100, 8);
  Box(2, -280, -300, 100, 8);
  Box(3, 300, 300, 100, 8);
  Box(4, -300, 300, 100, 8);
  const vec3_t mins = {-320, -320, 80}, maxs = {-260, -280, 120};
  gentity_t* list[8];
  ASSERT_EQ(SV_AreaEntities(mins, maxs, list, 8), 2);
  // The order follows the sector lists and is not promised, so either one is accepted.
  EXPECT_TRUE((list[0] == Ent(1) && list[1] == Ent(2)) || (list[0] == Ent(2) && list[1] == Ent(1)));
  // A box touching only the widened edge still overlaps: bounds are widened by 1.
  const vec3_t edge = {-291.5f, -300, 100};
  // Entity 1 really ends at x -292 and its widened bounds at -291, so a point at -291.5 counts as
  // overlapping. Entity 2 begins at -289 and is missed.
  EXPECT_EQ(SV_AreaEntities(edge, edge, list, 8), 1);

  const vec3_t all0 = {-1000, -1000, -1000}, all1 = {1000, 1000, 1000};
  Sys_TakeCapturedOutput();
  // Four entities lie in the box but the list has room for three: the search stops there and
  // returns 3 instead of writing past the end.
  EXPECT_EQ(SV_AreaEntities(all0, all1, list, 3), 3);
  EXPECT_NE(Sys_TakeCapturedOutput().find("SV_AreaEntities: reached maxcount (3)\n"), std::string::npos);
}

// ---- traces ----------------------------------------------------------------------------------

TEST_F(WorldTest, TraceThroughWorldAndEntities) {
  StartWorld("room", RoomLevel());
  // A box entity is traced as the temporary box model, whose contents are 0x100; the
  // entity's own contents decide whether it is tried at all.
  Box(1, -300, 0, 64, 16);
  Box(2, -75, 0, -6, 4);               // inside the floor
  Box(3, -200, 200, 64, 16, 0x10000);  // contents the default mask leaves out
  struct Case {
    const char* name;
    vec3_t start, end;
    int mask;
    float fraction;
    int entityNum, startsolid, allsolid;
  };
  // A trace stops 0.125 short of a surface. The floor is 100 below the start, giving 99.875 of
  // 200. Entity 1's face is at -300 + 16 = -284, 184 from the start, giving 183.875 of 600. Entity
  // 3's is at -184, giving 83.875 of 300. A trace that starts inside an entity and leaves it keeps
  // fraction 1 but still names the entity with startsolid; one that never leaves has fraction 0
  // and allsolid.
  const Case cases[] = {
      {"misses everything", {-100, -100, 100}, {-100, -200, 100}, kMask, 1, ENTITYNUM_NONE, 0, 0},
      {"stops on the floor", {-100, -100, 100}, {-100, -100, -100}, kMask, 99.875f / 200, ENTITYNUM_WORLD, 0, 0},
      // the entity stop is relative to the whole segment, not to the part the world left
      {"entity before the wall", {-100, 0, 64}, {-700, 0, 64}, kMask, 183.875f / 600, 1, 0, 0},
      {"entity of another mask is passed", {-100, 200, 64}, {-400, 200, 64}, kMask, 1, ENTITYNUM_NONE, 0, 0},
      {"entity of the traced mask", {-100, 200, 64}, {-400, 200, 64}, 0x10100, 83.875f / 300, 3, 0, 0},
      {"starts inside an entity", {-300, 0, 64}, {-300, 100, 64}, kMask, 1, 1, 1, 0},
      {"stays inside an entity", {-300, 0, 64}, {-302, 2, 64}, kMask, 0, 1, 1, 1},
      // fraction 0 in the world is final: entity 2 on the path is never looked at
      {"world start solid", {-100, 0, -8}, {-50, 0, -4}, kMask, 0, ENTITYNUM_WORLD, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trace_t tr;
    SV_Trace(&tr, c.start, nullptr, nullptr, c.end, ENTITYNUM_NONE, c.mask);
    EXPECT_NEAR(tr.fraction, c.fraction, 1e-4f);
    EXPECT_EQ(tr.entityNum, c.entityNum);
    EXPECT_EQ(tr.startsolid, c.startsolid);
    EXPECT_EQ(tr.allsolid, c.allsolid);
    // These traces ask for no skeletal test, so the collision records must come back unused.
    EXPECT_TRUE(RecordsEmpty(tr));
  }
  // A box trace meets the entity earlier by its own half size.
  const vec3_t mins = {-8, -8, -8}, maxs = {8, 8, 8};
  const vec3_t start = {-100, 0, 64}, end = {-700, 0, 64};
  trace_t tr;
  SV_Trace(&tr, start, mins, maxs, end, ENTITYNUM_NONE, kMask);
  // The entity's face is 184 away; the moving box's half size of 8 and the gap of 0.125 leave
  // 175.875.
  EXPECT_NEAR(tr.fraction, 175.875f / 600, 1e-4f);
  EXPECT_EQ(tr.entityNum, 1);
  EXPECT_NEAR(tr.endpos[0], -100 - 175.875f, 1e-2f);
  EXPECT_FLOAT_EQ(tr.plane.normal[0], 1);
}

// The pass entity is skipped together with its owner, the entities it owns, and the entities with
// the same owner. Ownership is followed for one step only.
TEST_F(WorldTest, PassEntitySkipsItselfItsOwnerAndTheirChildren) {
  StartWorld("room", RoomLevel());
  // Entities on a line, nearest first: 5 the pass entity, 6 owned by 5, 7 the owner of 5,
  // 8 owned by 7, 9 unrelated.
  for (int n = 5; n <= 9; n++) Box(n, -150.0f - 50 * (n - 5), 0, 64, 8);
  Ent(6)->owner = Ent(5);
  Ent(5)->owner = Ent(7);
  Ent(8)->owner = Ent(7);
  struct Case {
    int pass, hit;
  };
  // Passing 5 skips 5, 6, 7 and 8, so 9 is hit. Passing 6 skips 6 and its owner 5, but 7 is the
  // owner's owner and is hit. Passing 7 skips 7, 5 and 8, and hits 6. Passing 8 skips 8, its owner
  // 7 and 5, which shares that owner, and hits 6. Entity 9 has no ties, so the nearest, 5, is hit.
  const Case cases[] = {
      {ENTITYNUM_NONE, 5}, {5, 9}, {9, 5}, {6, 7}, {7, 6}, {8, 6},
      // numbers that name no entity pass nothing
      {64, 5}, {5000, 5}, {-7, 5},
  };
  const vec3_t start = {-100, 0, 64}, end = {-500, 0, 64};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    trace_t tr;
    SV_Trace(&tr, start, nullptr, nullptr, end, c.pass, kMask);
    EXPECT_EQ(tr.entityNum, c.hit);
  }
}

// Whatever sectors the entities fall into, a trace finds the same nearest entity as trying
// every entity in turn.
TEST_F(WorldTest, SectorTreeMissesNoEntityOnTheWay) {
  StartWorld("room", RoomLevel(), 201);
  // A fixed seed makes a failure repeatable from one run to the next.
  uint32_t seed = 2024;
  // A linear congruential generator: unsigned arithmetic wraps by definition, and the upper 24 of
  // the 32 bits are divided by 2^24, which gives a factor from 0 up to but not including 1.
  auto rnd = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
  };
  for (int i = 1; i <= 200; i++) Box(i, rnd(-480, 480), rnd(-480, 480), rnd(20, 480), rnd(2, 40), 1);
  const vec3_t mins = {-4, -4, -4}, maxs = {4, 4, 4};
  int entityHits = 0;
  for (int n = 0; n < 500; n++) {
    const vec3_t start = {rnd(-500, 500), rnd(-500, 500), rnd(10, 500)};
    const vec3_t end = {rnd(-500, 500), rnd(-500, 500), rnd(10, 500)};
    trace_t tr;
    SV_Trace(&tr, start, mins, maxs, end, ENTITYNUM_NONE, kMask);
    // A start inside something has its own rules for fraction and entity, which the simple search
    // below does not model.
    if (tr.startsolid) continue;

    trace_t world;
    // The search repeats the two stages of a trace: first the world, then each entity along the
    // part of the path the world left open.
    CM_BoxTrace(&world, start, end, mins, maxs, 0, kMask);
    float best = 1;
    int bestEnt = world.fraction < 1 ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
    for (int i = 1; i <= 200; i++) {
      gentity_t* e = Ent(i);
      trace_t et;
      CM_TransformedBoxTrace(&et, start, world.endpos, mins, maxs, SV_ClipHandleForEntity(e), kMask,
                             e->currentOrigin, vec3_origin);
      // Only a strictly smaller fraction replaces the best one, so an entity that is merely level
      // with the end of the path is no hit.
      if (et.fraction < best) {
        best = et.fraction;
        bestEnt = i;
      }
    }
    SCOPED_TRACE(n);
    EXPECT_EQ(tr.entityNum, bestEnt);
    // The entity fraction refers to the shortened path, so it is scaled back: a world fraction of
    // 0.5 and an entity fraction of 0.4 give 0.2 of the whole segment.
    EXPECT_NEAR(tr.fraction, best * world.fraction, 1e-5f);
    // The two special numbers lie above every real entity number, so this adds 1 only for a hit on
    // an entity.
    entityHits += bestEnt < ENTITYNUM_WORLD;
  }
  EXPECT_GT(entityHits, 50);  // the sample really meets entities
}

// ---- the skeletal refinement, through a stand-in renderer table -----------------------------------

struct SkeletalFake {
  // Set by the test to choose whether the fake reports a hit; the members below are filled by the
  // fake with the arguments of its last call.
  bool addRecord = false;
  int calls = 0;
  vec3_t angles, position;
  int time, entNum, type, lod;
  float radius;
  CMiniHeap* heap;
};
// This is a global because the renderer table takes plain functions, which cannot carry state of
// their own.
SkeletalFake skel;

// Handle 77 holds one model, 78 none; any other names nothing.
class FakeInstances final : public ITholk2InfoArray {
 public:
  int New() override { return 0; }
  void Delete(int) override {}
  bool IsValid(int handle) const override { return handle == 77 || handle == 78; }
  // Handle 78 is valid but has an empty list, which is a different case from a handle that is not
  // valid at all.
  std::vector<CTholk2Info>& Get(int handle) override { return handle == 77 ? one : none; }
  const std::vector<CTholk2Info>& Get(int handle) const override { return handle == 77 ? one : none; }

 private:
  // One default-made model is enough, as the fake collision routine ignores the models it is
  // given.
  std::vector<CTholk2Info> one = std::vector<CTholk2Info>(1), none;
};
FakeInstances fakeInstances;
void FakeCollisionDetect(CCollisionRecord* records, CTholk2Info_v&, const vec3_t angles,
                         const vec3_t position, int time, int entNum, vec3_t, vec3_t, vec3_t,
                         CMiniHeap* heap, ET2_Collision type, int lod, float radius) {
  skel.calls++;
  VectorCopy(angles, skel.angles);
  VectorCopy(position, skel.position);
  skel.time = time;
  skel.entNum = entNum;
  skel.type = type;
  skel.lod = lod;
  skel.radius = radius;
  skel.heap = heap;
  if (!skel.addRecord) return;
  for (int i = 0; i < MAX_TRACE_COLLISION_RECORDS; i++) {
    // An entity number of -1 marks a free record, so the caller has to set all of them to -1
    // before the call or the hit would find no place.
    if (records[i].entityNumber != -1) continue;
    records[i].entityNumber = entNum;
    records[i].distance = 10;
    // A unit vector that differs from the box's own face normal along x, so the plane check can
    // tell which of the two was used.
    VectorSet(records[i].normal, 0, 0.6f, 0.8f);
    return;
  }
}

TEST_F(WorldTest, SkeletalModelsDecideWhetherABoxHitCounts) {
  StartWorld("room", RoomLevel());
  // The renderer table's entries are replaced, so SV_Trace runs its own code unchanged but reaches
  // the fakes.
  re.TheTholk2InfoArray = []() -> ITholk2InfoArray* { return &fakeInstances; };
  re.CollisionDetect = FakeCollisionDetect;
  sv.time = 4321;
  gentity_t* body = Box(1, -300, 0, 64, 16);
  VectorSet(body->currentAngles, 0, 30, 0);
  const vec3_t start = {-100, 0, 64}, end = {-500, 0, 64};
  const vec3_t mins = {-2, -2, -2}, maxs = {2, 2, 2};

  struct Case {
    const char* name;
    int type, tholk2, contents;
    bool addRecord;
    int calls, entityNum;
  };
  // The models are asked only if a mode is given, the handle is valid, its list is not empty and
  // the contents allow it; otherwise the box hit stands. When they are asked and report nothing,
  // the box hit is taken back and the trace goes on as if the entity were not there.
  const Case cases[] = {
      {"type 0: box only", 0, 77, 1, false, 0, 1},
      {"models missed", 1, 77, 1, false, 1, ENTITYNUM_NONE},
      {"models hit", 1, 77, 1, true, 1, 1},
      {"no instance", 1, 0, 1, false, 0, 1},
      {"instance not valid", 1, 12, 1, false, 0, 1},
      {"instance without models", 1, 78, 1, false, 0, 1},
      {"contents forbid skeletal tests", 1, 77, 1 | CONTENTS_NO_SKELETAL_TRACE, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the whole record keeps the call count and arguments of one case out of the next.
    skel = SkeletalFake{};
    skel.addRecord = c.addRecord;
    body->tholk2 = c.tholk2;
    body->contents = c.contents;
    trace_t tr;
    SV_Trace(&tr, start, mins, maxs, end, ENTITYNUM_NONE, kMask, c.type, 2);
    EXPECT_EQ(skel.calls, c.calls);
    EXPECT_EQ(tr.entityNum, c.entityNum);
    if (c.entityNum == ENTITYNUM_NONE) {
      // Nothing else stands on the path, so taking back the box hit must also restore the full
      // length.
      EXPECT_FLOAT_EQ(tr.fraction, 1);
    }
    if (c.addRecord) {
      EXPECT_EQ(tr.collisionRecords[0].entityNumber, 1);
      EXPECT_FLOAT_EQ(tr.plane.normal[1], 0.6f);
      EXPECT_FLOAT_EQ(tr.plane.normal[2], 0.8f);
    }
    if (c.calls) {
      // The arguments prove what SV_Trace passes on: the server's time, the entity's number,
      // angles and origin, the caller's mode and detail level, and the shared scratch heap. The
      // radius of 2 matches the half size of the traced box.
      EXPECT_EQ(skel.time, 4321);
      EXPECT_EQ(skel.entNum, 1);
      EXPECT_EQ(skel.type, 1);
      EXPECT_EQ(skel.lod, 2);
      EXPECT_FLOAT_EQ(skel.radius, 2);
      EXPECT_EQ(skel.heap, T2VertSpaceServer);
      EXPECT_FLOAT_EQ(skel.angles[1], 30);
      EXPECT_FLOAT_EQ(skel.position[0], -300);
    }
  }

  // A player's model is posed by its player state: yaw only, at the state's origin.
  playerState_t ps{};
  // The entity itself still has yaw 30 and x -300, so the values 90 and -301 seen by the fake can
  // only have come from the player state.
  ps.legsYaw = 90;
  VectorSet(ps.origin, -301, 1, 65);
  body->client = &ps;
  body->tholk2 = 77;
  body->contents = 1;
  skel = SkeletalFake{};
  skel.addRecord = true;
  trace_t tr;
  SV_Trace(&tr, start, mins, maxs, end, ENTITYNUM_NONE, kMask, 1, 0);
  EXPECT_EQ(skel.calls, 1);
  EXPECT_FLOAT_EQ(skel.angles[0], 0);
  EXPECT_FLOAT_EQ(skel.angles[1], 90);
  EXPECT_FLOAT_EQ(skel.angles[2], 0);
  EXPECT_FLOAT_EQ(skel.position[0], -301);
  // The player state is a local variable, so the entity must not keep pointing at it after the
  // test.
  body->client = nullptr;
}

// ---- the skeletal refinement, through the skeletal system itself ----------------------------

TEST_F(WorldTest, TracesMeetThePosedFigureRatherThanItsBox) {
  StartWorld("room", RoomLevel());
  FakeModelRegistry models;
  InstallSkeletalFiles(models, "models/test/figure", FigureSkeleton().Bytes(), FigureMesh().Bytes());
  T2_FillExports(&re);
  // The block and the heap are static because the function handed over below captures nothing and
  // can only name objects that outlive the call.
  static std::vector<char> block(256 * 1024);
  static CMiniHeap heap(block.data(), static_cast<int>(block.size()));
  T2_SetTransformHeap([] { return &heap; });
  CTholk2Info_v figure;
  ASSERT_EQ(re.InitTholk2Model(figure, "models/test/figure.glm", 0, 0, 0, 0, 0), 0);

  // Turned a quarter left at (-300, 200, 0): its torso's front faces +x at x -296, between
  // y 194 and 206 and up to z 40; the right arm is held out toward +y at z 36..42.
  gentity_t* body = Box(1, -300, 200, 0, 32);
  // The box is raised to z 48 so that it covers the whole figure; bounds are worked out when
  // linking, hence the second link.
  body->maxs[2] = 48;
  VectorSet(body->currentAngles, 0, 90, 0);
  SV_LinkEntity(body);
  body->tholk2 = figure.Handle();

  struct Case {
    const char* name;
    float y, half;
    int entityNum;
  };
  // All rays run at z 30, below the arm. At y 200 the ray meets the torso. At y 210 it is 4 units
  // past the torso's side at 206, inside the box but clear of the figure. With a half size of 5
  // the traced box reaches from 205 to 215 and touches the torso again.
  const Case cases[] = {
      {"through the torso", 200, 0, 1},
      {"between the torso and the arm", 210, 0, ENTITYNUM_NONE},
      {"a box reaching the torso's side", 210, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vec3_t start = {-250, c.y, 30}, end = {-350, c.y, 30};
    const vec3_t mins = {-c.half, -c.half, -c.half}, maxs = {c.half, c.half, c.half};
    trace_t tr;
    SV_Trace(&tr, start, mins, maxs, end, ENTITYNUM_NONE, kMask, T2_COLLIDE_ALL, 0);
    EXPECT_EQ(tr.entityNum, c.entityNum);
    // The posed transforms live on this heap for one trace only, so it must be empty after a hit
    // and after a miss alike.
    EXPECT_EQ(heap.Used(), 0);
    if (c.entityNum == ENTITYNUM_NONE) {
      EXPECT_FLOAT_EQ(tr.fraction, 1);
      EXPECT_EQ(tr.collisionRecords[0].entityNumber, -1);
      continue;
    }
    EXPECT_EQ(tr.collisionRecords[0].entityNumber, 1);
    EXPECT_EQ(tr.collisionRecords[0].surfaceIndex, 0);
    // Exact positions are checked for the thin ray alone. It passes through the whole torso and so
    // leaves two records, 8 units apart.
    if (c.half == 0) {
      // Front and back, nearest first; the plane is the front's.
      EXPECT_NEAR(tr.collisionRecords[0].position[0], -296, 1e-3);
      EXPECT_EQ(tr.collisionRecords[1].entityNumber, 1);
      EXPECT_NEAR(tr.collisionRecords[1].position[0], -304, 1e-3);
      EXPECT_NEAR(tr.plane.normal[0], 1, 1e-5);
    }
  }

  // Mode 0 keeps the box.
  const vec3_t start = {-250, 210, 30}, end = {-350, 210, 30};
  trace_t tr;
  SV_Trace(&tr, start, nullptr, nullptr, end, ENTITYNUM_NONE, kMask, T2_NO_COLLISION, 0);
  // The same path at y 210 missed the figure above; without the skeletal test it stops at the box,
  // which reaches to y 232.
  EXPECT_EQ(tr.entityNum, 1);
  EXPECT_EQ(tr.collisionRecords[0].entityNumber, -1);

  // The model is released first, while the skeletal system still has its heap, and then the heap
  // function is taken away so that it does not stay in force for other tests.
  re.CleanTholk2Models(figure);
  T2_SetTransformHeap(nullptr);
}

TEST_F(WorldTest, PointContentsAddsEntitiesExceptThePassEntity) {
  StartWorld("room", RoomLevel());
  // The door model as a brush entity (contents 0x10000), and a box entity inside it.
  gentity_t* door = Ent(2);
  door->inuse = 1;
  door->bmodel = 1;
  // Index 1 picks the level's first inline brush model, so the door is tested by its brushes and
  // not by a box.
  door->s.modelindex = 1;
  door->contents = 0x10000;
  VectorSet(door->mins, -64, -300, 0);
  VectorSet(door->maxs, 64, -200, 128);
  SV_LinkEntity(door);
  Box(1, 0, -250, 64, 8);
  const vec3_t inDoor = {0, -250, 64}, inFloor = {0, -250, -4}, away = {-100, 100, 4};
  // Contents are combined from everything at the point. The box entity adds CONTENTS_BOX_MODEL,
  // the contents of the temporary box model, rather than its own.
  EXPECT_EQ(SV_PointContents(inDoor, ENTITYNUM_NONE), 0x10000 | CONTENTS_BOX_MODEL);
  EXPECT_EQ(SV_PointContents(inDoor, 1), 0x10000);
  EXPECT_EQ(SV_PointContents(inDoor, 2), CONTENTS_BOX_MODEL);
  // At z -4 the point is below both entities, so only the world's solid floor is left.
  EXPECT_EQ(SV_PointContents(inFloor, ENTITYNUM_NONE), 1);
  EXPECT_EQ(SV_PointContents(away, ENTITYNUM_NONE), 0);
}

TEST_F(WorldTest, UnlinkWarnsWhenTheSectorLostTheEntity) {
  StartWorld("room", RoomLevel());
  gentity_t* e = Box(1, -300, 0, 64, 8);
  svEntity_t* se = SV_SvEntityForGentity(e);
  se->worldSector->entities = nullptr;  // the list no longer holds it
  Sys_TakeCapturedOutput();
  SV_UnlinkEntity(e);
  EXPECT_NE(Sys_TakeCapturedOutput().find("WARNING: SV_UnlinkEntity: not found in worldSector\n"),
            std::string::npos);
  // Even when the list does not hold it, the entity ends up fully unlinked, so a later link starts
  // from a clean state.
  EXPECT_EQ(se->worldSector, nullptr);
  EXPECT_EQ(e->linked, 0);
}

TEST_F(WorldTest, BadEntityNumbersAreDropErrors) {
  StartWorld("room", RoomLevel());
  gentity_t* e = Ent(1);
  e->inuse = 1;
  // Valid numbers end at MAX_GENTITIES - 1, so this is the first one past the array; it has to be
  // caught before it is used as an index. A null entity gives the same error.
  e->s.number = MAX_GENTITIES;
  EXPECT_EQ(DropText([&] { SV_LinkEntity(e); }), "SV_SvEntityForGentity: bad gEnt");
  EXPECT_EQ(DropText([] { SV_SvEntityForGentity(nullptr); }), "SV_SvEntityForGentity: bad gEnt");
  // The slot gets its proper number back, so that whatever uses the entity afterwards does not run
  // into the same error.
  e->s.number = 1;
}

}  // namespace
