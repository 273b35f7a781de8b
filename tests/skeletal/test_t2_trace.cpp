// Traces against a posed figure: rays and thick rays through and beside its triangles, the
// hit records they fill, surface switches, the trace modes, a second model, and the heap the
// vertices are transformed into.
#include <algorithm>
#include <cmath>

#include "test_t2_trace_fixture.h"

namespace {

// The torso's face toward world +x lies at x 104 (y -6..6, z 0..40); its back at x 96. The
// right arm reaches from y 6 to 30 at z 36..42 held out.
TEST_F(T2TraceTest, RaysHitTheTrianglesTheyCrossAndMissTheRest) {
  struct Case {
    const char* name;
    vec3_t start, end;
    float radius;
    int hits;
    int surface, poly, flags;
    float distance;
    vec3_t position;
  };
  const Case cases[] = {
      {"through the torso's front", {120, 0, 30}, {100, 0, 30}, 0, 1, 0, 8, 0, 16, {104, 0, 30}},
      {"ending on the triangle", {120, 0, 30}, {104, 0, 30}, 0, 1, 0, 8, 0, 16, {104, 0, 30}},
      {"stopping short of it", {120, 0, 30}, {104.5f, 0, 30}, 0, 0, 0, 0, 0, 0, {}},
      {"out through it from inside", {100, 0, 30}, {120, 0, 30}, 0, 1, 0, 8, 1, 4, {104, 0, 30}},
      {"through front and back", {120, 0, 30}, {80, 0, 30}, 0, 2, 0, 8, 0, 16, {104, 0, 30}},
      {"above the head", {120, 0, 45}, {100, 0, 45}, 0, 0, 0, 0, 0, 0, {}},
      {"beside the torso, below the arm", {120, 10, 30}, {100, 10, 30}, 0, 0, 0, 0, 0, 0, {}},
      {"through the right arm", {120, 20, 39}, {100, 20, 39}, 0, 1, 2, -1, 0, 17, {103, 20, 39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Records r = Trace(c.start, c.end, c.radius);
    ASSERT_EQ(Filled(r), c.hits);
    if (!c.hits) continue;
    EXPECT_EQ(r[0].entityNumber, 7);
    EXPECT_EQ(r[0].modelIndex, 0);
    EXPECT_EQ(r[0].surfaceIndex, c.surface);
    if (c.poly >= 0) {
      EXPECT_EQ(r[0].polyIndex, c.poly);
    }
    EXPECT_EQ(r[0].flags, c.flags);
    EXPECT_NEAR(r[0].distance, c.distance, 1e-3);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(r[0].position[k], c.position[k], 1e-3) << k;
    // The face looks toward world +x whichever way the ray crosses it.
    EXPECT_NEAR(r[0].normal[0], 1, 1e-5);
    EXPECT_NEAR(r[0].normal[1], 0, 1e-5);
    EXPECT_NEAR(r[0].normal[2], 0, 1e-5);
    EXPECT_EQ(r[0].material, 0);
    EXPECT_EQ(r[0].location, 0);
  }
}

TEST_F(T2TraceTest, ARayRecordsWhereOnTheTriangleItHit) {
  // Triangle 8's corners are, in the world, (104, 6, 0), (104, 6, 40) and (104, -6, 40).
  const vec3_t start = {120, 0, 30}, end = {100, 0, 30};
  Records r = Trace(start, end);
  ASSERT_EQ(Filled(r), 1);
  EXPECT_NEAR(r[0].baryI, 0.25f, 1e-5);
  EXPECT_NEAR(r[0].baryJ, 0.25f, 1e-5);

  const vec3_t nearCorner = {120, 5, 2}, nearCornerEnd = {100, 5, 2};
  r = Trace(nearCorner, nearCornerEnd);
  ASSERT_EQ(Filled(r), 1);
  ASSERT_EQ(r[0].polyIndex, 9);  // below the diagonal: corners (104, 6, 0), (104, -6, 40), (104, -6, 0)
  EXPECT_NEAR(r[0].baryI, 11.0f / 12.0f, 1e-4);
  EXPECT_NEAR(r[0].baryJ, 0.05f, 1e-4);
}

TEST_F(T2TraceTest, AThickRayHitsWhatPassesWithinItsRadius) {
  const vec3_t start = {120, 0, 45}, end = {80, 0, 45};
  EXPECT_EQ(Filled(Trace(start, end, 0)), 0);
  EXPECT_EQ(Filled(Trace(start, end, 4)), 0);  // the shoulders are 5 below
  Records r = Trace(start, end, 5.5f);
  // The top (triangles 2, 3), the front (8, 9) and the back (10, 11): the sides at y -6 and 6
  // and the arms beyond them lie outside the square.
  ASSERT_EQ(Filled(r), 6);
  std::vector<int> polys;
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    polys.push_back(r[i].polyIndex);
    EXPECT_EQ(r[i].surfaceIndex, 0);
    EXPECT_EQ(r[i].flags, 1);
    EXPECT_EQ(r[i].baryI, 0);
    EXPECT_EQ(r[i].baryJ, 0);
    if (i) {
      EXPECT_LE(r[i - 1].distance, r[i].distance);
    }
  }
  std::sort(polys.begin(), polys.end());
  EXPECT_EQ(polys, (std::vector<int>{2, 3, 8, 9, 10, 11}));
  EXPECT_NEAR(r[0].distance, 16, 1e-3);  // the front, where the ray meets its plane
  EXPECT_NEAR(r[5].distance, 24, 1e-3);

  // Wide enough for the sides, which lie along the ray: their hits stay on the figure.
  r = Trace(start, end, 6.5f);
  ASSERT_GT(Filled(r), 6);
  for (int i = 0; i < Filled(r); i++) EXPECT_LT(r[i].distance, 60) << r[i].polyIndex;

  // Widened enough for the whole figure, it fills every record and stops there.
  EXPECT_EQ(Filled(Trace(start, end, 100)), MAX_TRACE_COLLISION_RECORDS);
}

TEST_F(T2TraceTest, AThickRayOfNoLengthHitsNothing) {
  const vec3_t inside = {100, 0, 30};
  EXPECT_EQ(Filled(Trace(inside, inside, 50)), 0);
  const vec3_t barely = {100, 0, 30.0001f};
  EXPECT_EQ(Filled(Trace(inside, barely, 50)), 0);
}

TEST_F(T2TraceTest, FirstHitModeStopsAtTheFirstTriangleWalkedNotTheNearest) {
  // From behind, the back face (triangles 10 and 11) is nearer, but triangle 8 is walked first.
  const vec3_t start = {80, 0, 30}, end = {120, 0, 30};
  Records r = Trace(start, end, 0, T2_COLLIDE_ALL);
  ASSERT_EQ(Filled(r), 2);
  EXPECT_NEAR(r[0].distance, 16, 1e-3);
  EXPECT_NEAR(r[1].distance, 24, 1e-3);
  r = Trace(start, end, 0, T2_COLLIDE_FIRST);
  ASSERT_EQ(Filled(r), 1);
  EXPECT_EQ(r[0].polyIndex, 8);
  EXPECT_NEAR(r[0].distance, 24, 1e-3);
  // A thick first hit leaves its distance, position and weights as the caller had them.
  r = Trace(start, end, 2, T2_COLLIDE_FIRST);
  ASSERT_EQ(Filled(r), 1);
  EXPECT_EQ(r[0].distance, COLLISION_RECORD_EMPTY_DISTANCE);
}

TEST_F(T2TraceTest, SwitchedOffSurfacesAndTheirChildren) {
  const vec3_t torsoStart = {120, 0, 30}, torsoEnd = {100, 0, 30};
  const vec3_t armStart = {120, 20, 39}, armEnd = {100, 20, 39};
  CTholk2Info* model = &(*figure)[0];
  struct Case {
    int torsoFlags;
    int torsoHits, armHits;
  };
  for (const Case c : {Case{SURFF_OFF, 0, 1}, Case{SURFF_NODESCENDANTS, 0, 0}, Case{0, 1, 1}}) {
    SCOPED_TRACE(c.torsoFlags);
    ASSERT_TRUE(T2API_SetSurfaceOnOff(model, "torso", c.torsoFlags));
    EXPECT_EQ(Filled(Trace(torsoStart, torsoEnd)), c.torsoHits);
    EXPECT_EQ(Filled(Trace(armStart, armEnd)), c.armHits);
  }
  // A model that takes no part in collisions is passed over.
  ASSERT_TRUE(T2API_SetTholk2ModelFlags(model, T2FLAG_NO_COLLISION));
  EXPECT_EQ(Filled(Trace(torsoStart, torsoEnd)), 0);
}

TEST_F(T2TraceTest, TheHitFollowsThePose) {
  // At y 8, z 20 the right arm hangs only when it is turned down.
  const vec3_t start = {120, 8, 20}, end = {100, 8, 20};
  Pose(*figure, 0);
  EXPECT_EQ(Filled(Trace(start, end)), 0);
  Pose(*figure, 1);
  const Records r = Trace(start, end);
  ASSERT_EQ(Filled(r), 1);
  EXPECT_EQ(r[0].surfaceIndex, 2);
  EXPECT_NEAR(r[0].position[0], 103, 1e-3);  // the arm is 6 deep, its face 3 in front of the joint
  // Scaled twice as high, the hanging arm's front is found at the same x but twice the height.
  Records scaled{};
  vec3_t s = {120, 8, 40}, e = {100, 8, 40}, scale = {1, 1, 2};
  T2API_CollisionDetect(scaled.data(), *figure, angles, origin, 0, 7, s, e, scale, nullptr, T2_COLLIDE_ALL, 0, 0);
  ASSERT_EQ(Filled(scaled), 1);
  EXPECT_EQ(scaled[0].surfaceIndex, 2);
}

TEST_F(T2TraceTest, EveryModelIsTracedWhateverTheMarkVariableSays) {
  CTholk2Info_v& two = Figure();
  ASSERT_EQ(T2API_InitTholk2Model(two, "models/test/figure.glm", 1, 0, 0, 0, 0), 1);
  Cvar_Set("cg_t2MarksAllModels", "0");
  const vec3_t start = {120, 0, 30}, end = {100, 0, 30};
  const Records r = Trace(start, end, 0, T2_COLLIDE_ALL, &two);
  ASSERT_EQ(Filled(r), 2);
  EXPECT_EQ(r[0].modelIndex + r[1].modelIndex, 1);
  EXPECT_FLOAT_EQ(r[0].distance, r[1].distance);
}

TEST_F(T2TraceTest, RecordsTheCallerFilledStayAndAreSortedWithTheHits) {
  Records r{};
  r[0].entityNumber = 3;
  r[0].distance = 20;
  r[1].entityNumber = 4;
  r[1].distance = 1;
  vec3_t start = {80, 0, 30}, end = {120, 0, 30}, scale = {1, 1, 1};
  T2API_CollisionDetect(r.data(), *figure, angles, origin, 0, 7, start, end, scale, nullptr, T2_COLLIDE_ALL, 0, 0);
  ASSERT_EQ(Filled(r), 4);
  const int order[] = {4, 7, 3, 7};
  for (int i = 0; i < 4; i++) EXPECT_EQ(r[i].entityNumber, order[i]) << i;
  EXPECT_EQ(r[4].distance, COLLISION_RECORD_EMPTY_DISTANCE);
}

TEST_F(T2TraceTest, TheHeapIsEmptyAfterwardsAndTooSmallAHeapIsADropError) {
  ASSERT_NE(heap->MiniHeapAlloc(100), nullptr);
  vec3_t start = {120, 0, 30}, end = {100, 0, 30}, scale = {1, 1, 1};
  T2API_CollisionDetect(nullptr, *figure, angles, origin, 0, 7, start, end, scale, nullptr, T2_COLLIDE_ALL, 0, 0);
  EXPECT_EQ(heap->Used(), 100);  // no records: nothing was done
  Trace(start, end);
  EXPECT_EQ(heap->Used(), 0);

  // The pointer array holds machine pointers and every block keeps them aligned: the chain's
  // tag surface has 3 vertices, 60 bytes, and its switched-off arm none.
  CTholk2Info_v& chain = ChainInstance();
  T2_ConstructTholkSkeleton(chain, 1000, true, scale);
  T2_TransformModel(chain, 1000, scale, heap.get(), 0, false, nullptr);
  auto** verts = static_cast<float**>(chain[0].transformedVerts);
  ASSERT_NE(verts, nullptr);
  EXPECT_EQ(reinterpret_cast<char*>(verts), block.data());
  const bool transformed[4] = {true, true, false, true};
  for (int s = 0; s < 4; s++) {
    SCOPED_TRACE(s);
    ASSERT_EQ(verts[s] != nullptr, transformed[s]);
    if (!verts[s]) continue;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(verts[s]) % 8, 0u);
    EXPECT_GE(reinterpret_cast<char*>(verts[s]), reinterpret_cast<char*>(verts + 4));
  }
  EXPECT_EQ(heap->Used(), 4 * 8 + 120 + 64 + 64);
  heap->ResetHeap();

  // Room for the pointers and the torso, not for an arm.
  CMiniHeap small(block.data(), 3 * 8 + 8 * 20 + 8);
  activeHeap = &small;
  EXPECT_EQ(CatchComError([&] { Trace(start, end); }), ERR_DROP);
  EXPECT_STREQ(com_errorMessage,
               "Ran out of transform space for Tholk2 Models. Adjust T2_MINIHEAP_SIZE in sv_init.\n");
  EXPECT_EQ(small.Used(), 0);
}

// The deepest hierarchies the loaders take are walked by the recursive transforms, traces and
// bone evaluation within the stack.
TEST_F(T2TraceTest, TheDeepestHierarchiesTheLoadersTakeAreWalked) {
  const int deepest = T2_MAX_HIERARCHY_DEPTH;
  InstallSkeletalFiles(registry, "models/test/deep", Chain3Skeleton().Bytes(),
                       ChainedSurfacesMesh("models/test/chain3", 3, deepest).Bytes());
  CTholk2Info_v& surfaces = Instance();
  ASSERT_EQ(T2API_InitTholk2Model(surfaces, "models/test/deep.glm", 0, 0, 0, 0, 0), 0);
  // The last link's triangle stands in the world at x 100, y -10..0, z 0..10.
  const vec3_t start = {120, -2, 2}, end = {80, -2, 2};
  const Records r = Trace(start, end, 0, T2_COLLIDE_ALL, &surfaces);
  ASSERT_EQ(Filled(r), 1);
  EXPECT_EQ(r[0].surfaceIndex, deepest - 1);
  EXPECT_NEAR(r[0].position[0], 100, 1e-3);

  InstallSkeletalFiles(registry, "models/test/deepbones", GeneratedSkeleton(deepest, 1).Bytes(),
                       ChainedSurfacesMesh("models/test/deepbones", deepest, 1).Bytes());
  CTholk2Info_v& bones = Instance();
  ASSERT_EQ(T2API_InitTholk2Model(bones, "models/test/deepbones.glm", 0, 0, 0, 0, 0), 0);
  const std::string tip = "bone" + std::to_string(deepest - 1);
  ASSERT_EQ(T2API_AddBolt(&bones[0], tip.c_str()), 0);
  mdxaBone_t m;
  const vec3_t scale = {1, 1, 1};
  ASSERT_TRUE(T2API_GetBoltMatrix(bones, 0, 0, &m, angles, origin, 0, nullptr, scale));
  for (int row = 0; row < 3; row++) EXPECT_TRUE(std::isfinite(m.matrix[row][3]));
}

}  // namespace
