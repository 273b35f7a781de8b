// Curved-patch collision: building facets from control points, the plane table and windings,
// the size guards, and traces and position tests against patches.
#include "support/expect_fatal.h"
#include "test_cm_fixture.h"

namespace {

using Points = std::vector<LevelVec>;

// Hands the points over as an array of vec3_t, which needs LevelVec to be three packed floats. The
// sizes must match the points, w to a row and h rows, since no count is passed along.
patchCollide_s* Generate(int w, int h, const Points& p) {
  return CM_GeneratePatchCollide(w, h, reinterpret_cast<const vec3_t*>(p.data()));
}

// Lays the points out row by row with x growing along a row. The height comes from a plain
// function pointer, so only lambdas without captures can be given.
Points Grid(int w, int h, float (*z)(int c, int r), float step = 32) {
  Points p;
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) p.push_back({step * c, step * r, z(c, r)});
  return p;
}

using PatchBuildTest = CmTest;

TEST_F(PatchBuildTest, FlatPatchIsOneQuadrilateral) {
  const patchCollide_s* pc = Generate(3, 3, Grid(3, 3, [](int, int) { return 0.0f; }));
  // The curve is subdivided only where it bends, so a flat grid collapses to its four corners. The
  // corners span 0 to 64, and the bounds checked below are one unit wider on each side.
  ASSERT_EQ(pc->numFacets, 1);
  const facet_t& f = pc->facets[0];
  // Four edges, no bevel (every candidate equals an edge or the surface), the surface last.
  EXPECT_EQ(f.numBorders, 5);
  EXPECT_EQ(f.borderPlanes[4], f.surfacePlane);
  // The surface plane closes the border list and is marked as inward. Code that walks the borders
  // can rely on that last entry.
  EXPECT_EQ(f.borderInward[4], 1);
  EXPECT_FLOAT_EQ(pc->bounds[0][0], -1);
  EXPECT_FLOAT_EQ(pc->bounds[1][1], 65);
  EXPECT_FLOAT_EQ(pc->bounds[1][2], 1);
}

TEST_F(PatchBuildTest, BadParameters) {
  const Points nine = Grid(3, 3, [](int, int) { return 0.0f; });
  // Large enough for the biggest case, 131 by 3, so no case depends on the size check to keep
  // reads inside the array.
  const Points many(131 * 3, LevelVec{0, 0, 0});
  struct {
    int w, h;
    const Points* points;
    const char* prefix;
  } cases[] = {
      {2, 3, &nine, "CM_GeneratePatchFacets: bad parameters: (2, 3, "},
      {3, 2, &nine, "CM_GeneratePatchFacets: bad parameters: (3, 2, "},
      {3, 3, nullptr, "CM_GeneratePatchFacets: bad parameters: (3, 3, "},
      {3, 4, &many, "CM_GeneratePatchFacets: even sizes are invalid for quadratic meshes"},
      {131, 3, &many, "CM_GeneratePatchFacets: source is > CM_MAX_GRID_SIZE"},
  };
  for (const auto& c : cases) {
    const std::string text = DropText([&] {
      CM_GeneratePatchCollide(c.w, c.h, c.points ? reinterpret_cast<const vec3_t*>(c.points->data()) : nullptr);
    });
    // Searching backwards from position 0 is a test for a leading match. Only the start is
    // compared because the first three messages go on after the sizes.
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << text;
  }
}

TEST_F(PatchBuildTest, PlaneTable) {
  CM_ResetPatchPlanes();
  const float a[3] = {0, 0, 0}, b[3] = {0, 1, 0}, c[3] = {0, 0, 1};
  // The first two edges run along y and z, and this order of points gives a normal along -x.
  // Swapping the last two points turns it round, which CM_FindPlane treats as a different plane.
  const int first = CM_FindPlane(a, b, c);
  EXPECT_EQ(CM_FindPlane(a, b, c), first);
  EXPECT_NE(CM_FindPlane(a, c, b), first);  // facing the other way
  const float line[3] = {0, 2, 0};
  // Three points on a line span no plane, and -1 reports that instead of an entry with a useless
  // normal.
  EXPECT_EQ(CM_FindPlane(a, b, line), -1);

  const float flipped[4] = {1, 0, 0, 0};  // the first plane is x = 0 facing -x
  int wasFlipped = -1;
  // Unlike CM_FindPlane, this lookup accepts an entry that faces the other way and reports it
  // through the flag. The caller has to heed the flag, since the index alone does not tell the
  // side.
  EXPECT_EQ(CM_FindPlane2(flipped, &wasFlipped), first);
  EXPECT_EQ(wasFlipped, 1);
  // Slightly off in normal and distance but still within the tolerance, so it maps to the same
  // entry and is not flipped.
  const float nearly[4] = {-1, 0.0001f, 0, 0.02f};
  EXPECT_EQ(CM_FindPlane2(nearly, &wasFlipped), first);
  EXPECT_EQ(wasFlipped, 0);

  CM_ResetPatchPlanes();
  // The planes x = 0, 1, 2 and so on are a whole unit apart, too far to be merged. The table
  // therefore fills in order up to its last entry.
  for (int i = 0; i < MAX_PATCH_PLANES; i++) {
    const float p1[3] = {float(i), 0, 0}, p2[3] = {float(i), 1, 0}, p3[3] = {float(i), 0, 1};
    ASSERT_EQ(CM_FindPlane(p1, p2, p3), i);
  }
  const float p1[3] = {-5, 0, 0}, p2[3] = {-5, 1, 0}, p3[3] = {-5, 0, 1};
  EXPECT_EQ(DropText([&] { CM_FindPlane(p1, p2, p3); }), "MAX_PATCH_PLANES");
  // A plane the table does not hold, as it faces along z. Finding a known plane would need no room
  // and would not drop.
  const float other[4] = {0, 0, 1, 3};
  EXPECT_EQ(DropText([&] { CM_FindPlane2(other, &wasFlipped); }), "MAX_PATCH_PLANES reached (2048)");
}

TEST_F(PatchBuildTest, PlaneTableIsPerPatch) {
  const Points bumpy = Grid(5, 5, [](int c, int r) { return float((c * 7 + r * 3) % 5) * 20; });
  const Points curved = Grid(3, 3, [](int, int r) { return r == 1 ? 64.0f : 0.0f; });
  const int alone = Generate(3, 3, curved)->numPlanes;
  // A bumpy patch in between would leave many planes behind if the table were not reset for each
  // patch. The second count would then be larger than the first.
  Generate(5, 5, bumpy);
  const patchCollide_s* after = Generate(3, 3, curved);
  EXPECT_EQ(after->numPlanes, alone);
  EXPECT_EQ(CM_NumPatchPlanes(), alone);
}

TEST_F(PatchBuildTest, Windings) {
  const vec3_t up = {0, 0, 1};
  // The starting winding is a huge square in the plane, at height 10 here, which later cuts trim
  // down to the wanted shape.
  winding_t* w = BaseWindingForPlane(up, 10);
  ASSERT_EQ(w->numpoints, 4);
  vec3_t mins, maxs;
  WindingBounds(w, mins, maxs);
  EXPECT_FLOAT_EQ(mins[0], -65535);
  EXPECT_FLOAT_EQ(maxs[1], 65535);
  EXPECT_FLOAT_EQ(mins[2], 10);

  const vec3_t towardsMinusX = {-1, 0, 0};
  // The cut keeps what lies in front of the plane. For a normal along -x and distance -100 that is
  // -x > -100, so x < 100.
  ChopWindingInPlace(&w, towardsMinusX, -100, 0.1f);  // keeps x < 100
  ASSERT_NE(w, nullptr);
  WindingBounds(w, mins, maxs);
  EXPECT_FLOAT_EQ(maxs[0], 100);
  EXPECT_FLOAT_EQ(mins[0], -65535);
  winding_t* copy = CopyWinding(w);
  EXPECT_EQ(copy->numpoints, w->numpoints);
  FreeWinding(copy);

  const vec3_t plusX = {1, 0, 0};
  // Nothing remains, so the pointer is set to null and the test has no winding left to free.
  // Callers have to check for null after each cut.
  ChopWindingInPlace(&w, plusX, 200, 0.1f);  // nothing lies beyond x = 200
  EXPECT_EQ(w, nullptr);

  // Comparisons with NaN are false, so no component can win the search for the largest axis.
  const vec3_t nan = {NAN, NAN, NAN};
  EXPECT_EQ(DropText([&] { BaseWindingForPlane(nan, 0); }), "BaseWindingForPlane: no axis found");
}

TEST_F(PatchBuildTest, FreeingAFreedWindingIsFatal) {
  // A winding that carries the freed marker; the check comes before its block is handed back.
  winding_t stale{};
  // The cast is needed because the marker does not fit a positive int.
  stale.numpoints = static_cast<int>(0xDEADDEADu);
  EXPECT_FATAL(FreeWinding(&stale), "FreeWinding: freed a freed winding");
}

// A zigzag of 32 sharp segments wants far more than 129 columns: the builder stops at the
// grid's size and still makes facets, in either direction.
TEST_F(PatchBuildTest, SubdivisionStopsAtTheGridSize) {
  const Points zigX = Grid(65, 3, [](int c, int) { return c % 2 ? 1000.0f : 0.0f; }, 8);
  const patchCollide_s* a = Generate(65, 3, zigX);
  EXPECT_GT(a->numFacets, 0);
  // The last column lies at 64 * 8 = 512, plus the one unit of widening. Stopping the subdivision
  // early must not lose the far end of the patch.
  EXPECT_FLOAT_EQ(a->bounds[1][0], 513);
  Points zigY;
  for (const LevelVec& p : zigX) zigY.push_back({p[1], p[0], p[2]});
  // The same surface with rows and columns exchanged.
  Points swapped;
  for (int c = 0; c < 65; c++)
    for (int r = 0; r < 3; r++) swapped.push_back(zigY[r * 65 + c]);
  // Swapping x and y alone would turn the surface over. Exchanging rows and columns as well turns
  // it back, so both patches face the same way.
  const patchCollide_s* b = Generate(3, 65, swapped);
  EXPECT_GT(b->numFacets, 0);
  EXPECT_FLOAT_EQ(b->bounds[1][1], 513);
}

// Sharp ridges across the columns subdivide to the full 129 columns, while the straight
// rows fold to 17: 2,048 flat squares sharing few planes, more than the facet limit.
TEST_F(PatchBuildTest, TooManyFacets) {
  // The height depends on the column only, so the surface is straight along y.
  const Points ridges = Grid(65, 33, [](int c, int) { return c % 2 ? 1000.0f : 0.0f; }, 8);
  EXPECT_EQ(DropText([&] { Generate(65, 33, ridges); }), "MAX_FACETS");
}

TEST_F(PatchBuildTest, FacetBordersStayWithinTheirArrays) {
  int capped = 0;
  for (int seed = 1; seed <= 6; seed++) {
    uint32_t s = static_cast<uint32_t>(seed);
    Points p;
    for (int r = 0; r < 7; r++) {
      for (int c = 0; c < 7; c++) {
        // A fixed generator with 32-bit wraparound gives the same points on each run, so a failing
        // seed can be repeated.
        s = s * 1664525u + 1013904223u;
        // The shifts in x and y are 0 to 15, less than the spacing of 24, so neighbours keep their
        // order and the grid does not fold over itself. The heights run from 0 to 96.
        p.push_back({24.0f * c + (s >> 28), 24.0f * r + ((s >> 24) & 15), float((s >> 8) % 97)});
      }
    }
    const patchCollide_s* pc = Generate(7, 7, p);
    for (int i = 0; i < pc->numFacets; i++) {
      const facet_t& f = pc->facets[i];
      // Must hold before the next lines use numBorders as an index, so it ends the test instead of
      // letting it read past the array.
      ASSERT_LE(f.numBorders, MAX_FACET_BORDERS);
      EXPECT_EQ(f.borderPlanes[f.numBorders - 1], f.surfacePlane);
      for (int j = 0; j < f.numBorders; j++) {
        ASSERT_GE(f.borderPlanes[j], 0);
        ASSERT_LT(f.borderPlanes[j], pc->numPlanes);
      }
      if (f.numBorders == MAX_FACET_BORDERS) capped++;
    }
  }
  // The number is only recorded. It tells whether these seeds reach the limit at all, which the
  // checks above do not require.
  RecordProperty("facets at the border limit", capped);
}

// ---- traces against the patch level --------------------------------------------------------

class PatchTraceTest : public CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    LoadWorld("patch", PatchLevel());
  }
  // The facets' height: the ridge at z = 32 over y = 0 falls to 0 at y = +-64.
  static float FacetZ(float y) { return 32 - std::fabs(y) / 2; }

  // A half size of 0 passes null bounds and so traces a point. The trace goes against model 0 with
  // contents mask 1, which both the patch and the floor below it match.
  static trace_t Trace(const vec3_t start, const vec3_t end, float half) {
    const vec3_t mins = {-half, -half, -half}, maxs = {half, half, half};
    trace_t tr;
    CM_BoxTrace(&tr, start, end, half ? mins : nullptr, half ? maxs : nullptr, 0, 1);
    return tr;
  }
  // A trace that does not move is a position test, and allsolid is then the answer.
  static bool InSolid(const vec3_t p, float half) { return Trace(p, p, half).allsolid != 0; }
};

TEST_F(PatchTraceTest, DownwardTracesStopOnTheSurfaceWithoutGaps) {
  int traces = 0;
  for (float x = -60; x <= 60; x += 7.5f) {
    for (float y = -60; y <= 60; y += 2.5f) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const vec3_t start = {x, y, 100}, end = {x, y, -100};
      const trace_t tr = Trace(start, end, 0);
      ASSERT_LT(tr.fraction, 1);
      // A trace stops 0.125 from the plane, measured along the normal. The facets rise 1 in 2, so
      // the normal's z is about 0.894 and the vertical gap is 0.125 / 0.894, about 0.14.
      EXPECT_GE(tr.endpos[2], FacetZ(y) + 0.1f);
      EXPECT_LE(tr.endpos[2], FacetZ(y) + 0.2f);
      EXPECT_EQ(tr.surfaceFlags, 0x40);
      EXPECT_GT(tr.plane.normal[2], 0.8f);
      traces++;
    }
  }
  // 17 positions in x times 49 in y make 833 traces, so this guards against loops that end early.
  EXPECT_GT(traces, 500);
}

TEST_F(PatchTraceTest, BoxTracesStopOutsideTheSurface) {
  for (float x = -40; x <= 40; x += 20) {
    for (float y = -48; y <= 48; y += 4) {
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      const vec3_t start = {x, y, 100}, end = {x, y, -100};
      const trace_t tr = Trace(start, end, 4);
      ASSERT_LT(tr.fraction, 1);
      EXPECT_FALSE(InSolid(tr.endpos, 4));
      // Half a unit down is more than the gap left by the stop, so the box must touch the surface
      // there.
      vec3_t lower = {tr.endpos[0], tr.endpos[1], tr.endpos[2] - 0.5f};
      EXPECT_TRUE(InSolid(lower, 4));
      // The box rests on its uphill corner.
      const float uphill = FacetZ(std::fabs(y) > 4 ? std::fabs(y) - 4 : 0);
      EXPECT_GE(tr.endpos[2] - 4, uphill);
      EXPECT_LE(tr.endpos[2] - 4, uphill + 0.2f);
    }
  }
  // Sideways, up the slope.
  const vec3_t start = {0, -100, 12}, end = {0, 0, 12};
  const trace_t side = Trace(start, end, 2);
  ASSERT_LT(side.fraction, 1);
  // The near slope has a normal of about -0.447 in y, so the limit rules out a flat floor plane
  // and the far slope alike.
  EXPECT_LT(side.plane.normal[1], -0.3f);
}

TEST_F(PatchTraceTest, BackSidesAndParallelTracesPassThrough) {
  const float y = -32;  // facet z 16
  // Facets block only from the front. The first case starts 0.1 below the surface and moves about
  // 10 units straight away from it. The box starts with its top at 11, under the lowest facet
  // point above it, which is 14.5.
  struct {
    const char* name;
    vec3_t start, end;
    float half;
  } cases[] = {
      {"point from just behind the facet, moving away", {0, y, 15.9f}, {0, y + 4.47f, 15.9f - 8.94f}, 0},
      {"point from below through the back", {0, y, 5}, {0, y, 60}, 0},
      {"box from below through the back", {0, y, 8}, {0, y, 60}, 3},
      {"point parallel to the facet, one unit above", {0, -60, FacetZ(-60) + 1}, {0, -4, FacetZ(-4) + 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const trace_t tr = Trace(c.start, c.end, c.half);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_FALSE(tr.startsolid);
  }
}

TEST_F(PatchTraceTest, PositionTestsAndNoCurves) {
  const vec3_t ridge = {0, 0, 32}, above = {0, 0, 60}, start = {0, -32, 100}, end = {0, -32, -100};
  EXPECT_TRUE(InSolid(ridge, 4));
  EXPECT_EQ(Trace(ridge, ridge, 4).contents, 1);
  EXPECT_FALSE(InSolid(above, 4));
  EXPECT_NEAR(Trace(start, end, 0).endpos[2], FacetZ(-32) + 0.14f, 0.05f);

  SetCvar("cm_noCurves", "1");
  EXPECT_FALSE(InSolid(ridge, 4));
  const trace_t tr = Trace(start, end, 0);
  EXPECT_NEAR(tr.endpos[2], 0.125f, 1e-3f);  // the floor below
  // The patch carries the flag 0x40, so 0 confirms that the trace ended on the floor and not on
  // the curve.
  EXPECT_EQ(tr.surfaceFlags, 0);
}

// A closed 9x3 ring of radius R, 64 high, of four quadratic segments: the first and last
// columns meet. It faces outwards: columns run anticlockwise seen from above, rows upwards.
LevelBuilder RingLevel(float R) {
  // Even columns lie on the circle and odd ones are the control points at the square's corners.
  // The middle of a segment is at 0.75 R in both x and y, about 1.06 R from the centre, so the
  // ring is only roughly round.
  const float ring[9][2] = {{R, 0}, {R, R}, {0, R}, {-R, R}, {-R, 0}, {-R, -R}, {0, -R}, {R, -R}, {R, 0}};
  Points p;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 9; c++) p.push_back({ring[c][0], ring[c][1], 32.0f * r});
  LevelBuilder level;
  const int shader = level.AddShader("ring", 0, 1);
  const int patch = level.AddPatch(9, 3, p, shader);
  // The plane lies far below the ring, so traces stay in leaf 0, the one that lists the patch.
  level.AddNode(level.AddPlane(0, 0, 1, -100000), LevelBuilder::Leaf(0), LevelBuilder::Leaf(1));
  level.AddLeaf(0, 0, {}, {patch});
  level.AddLeaf(-1, -1, {});
  level.AddModel({-R, -R, 0}, {R, R, 64}, 0, 0, 0, 1);
  return level;
}

TEST_F(PatchBuildTest, ClosedCylinderIsSolidAllRound) {
  const float R = 64;
  LoadWorld("ring", RingLevel(R));

  // Points and boxes from every side, the seam at 0 degrees and the facet corners included.
  for (int deg = 0; deg < 360; deg += 5) {
    SCOPED_TRACE(deg);
    for (const float half : {0.0f, 4.0f}) {
      const float a = DEG2RAD(deg);
      const vec3_t start = {200 * std::cos(a), 200 * std::sin(a), 32};
      const vec3_t end = {0, 0, 32};
      const vec3_t mins = {-half, -half, -half}, maxs = {half, half, half};
      trace_t tr;
      CM_BoxTrace(&tr, start, end, half ? mins : nullptr, half ? maxs : nullptr, 0, 1);
      EXPECT_LT(tr.fraction, 1) << half;
      const float radius = std::sqrt(tr.endpos[0] * tr.endpos[0] + tr.endpos[1] * tr.endpos[1]);
      // Even a single chord across a quarter of the ring stays beyond 0.707 R, and the curve
      // bulges to 1.06 R. A box corner reaches 1.41 times its half size, which the 2 * half below
      // allows for.
      EXPECT_GT(radius, 0.7f * R + half) << half;
      EXPECT_LT(radius, 1.1f * R + 2 * half) << half;
    }
  }
}

// Point traces toward the ring's centre every 0.05 degrees with no offset, so that many run
// exactly through the facets' shared edges and corners: none may slip through.
TEST_F(PatchBuildTest, PointTracesFindNoGapAtSharedEdgesOrCorners) {
  const float R = 64;
  LoadWorld("ring", RingLevel(R));
  int missed = 0;
  std::string where;
  // 7200 steps of 0.05 degrees make one full turn.
  for (int step = 0; step < 7200; step++) {
    const double a = step * 0.05 * M_PI / 180;
    for (const float z : {8.0f, 32.0f, 56.0f}) {
      const vec3_t start = {static_cast<float>(200 * std::cos(a)),
                            static_cast<float>(200 * std::sin(a)), z};
      const vec3_t end = {0, 0, z};
      trace_t tr;
      CM_BoxTrace(&tr, start, end, nullptr, nullptr, 0, 1);
      const float radius = std::sqrt(tr.endpos[0] * tr.endpos[0] + tr.endpos[1] * tr.endpos[1]);
      if (tr.fraction >= 1 || radius < 0.7f * R || radius > 1.1f * R) {
        // Misses are counted in full but only the first ten are written down, which keeps the
        // message readable if a whole edge leaks.
        if (missed++ < 10) where += " " + std::to_string(step * 0.05) + "@" + std::to_string(z);
      }
    }
  }
  EXPECT_EQ(missed, 0) << "went through at" << where;
}

}  // namespace
