// Box and point traces against the room level: walls, the slanted ramp, solid starts, the
// surface epsilon, models moved and turned, the box hull, and frustum culling.
#include <algorithm>

#include "test_cm_fixture.h"

namespace {

const float kS = 1.0f / std::sqrt(2.0f);

struct TraceCase {
  const char* name;
  vec3_t start, end;
  float half;  // box half size; 0 for a point
  int handle;
  int mask;
  float fraction;
  int startsolid, allsolid;
  vec3_t normal;  // checked when the fraction is below 1 and not 0
  int contents, surfaceFlags;
};

class TraceTest : public CmTest {
 protected:
  void SetUp() override {
    CmTest::SetUp();
    LoadWorld("room", RoomLevel());
  }
};

TEST_F(TraceTest, RoomTable) {
  const TraceCase cases[] = {
      {"point onto the floor", {-100, 100, 100}, {-100, 100, -100}, 0, 0, 1, 99.875f / 200, 0, 0, {0, 0, 1}, 1, 0x10},
      {"point into +x wall", {0, 300, 100}, {600, 300, 100}, 0, 0, 1, 511.875f / 600, 0, 0, {-1, 0, 0}, 1, 0x10},
      {"point into +y wall", {-100, 0, 100}, {-100, 1000, 100}, 0, 0, 1, 511.875f / 1000, 0, 0, {0, -1, 0}, 1, 0x10},
      {"box into -x wall", {0, 300, 100}, {-600, 300, 100}, 16, 0, 1, 495.875f / 600, 0, 0, {1, 0, 0}, 1, 0x10},
      {"box into -y wall", {-300, 0, 50}, {-300, -1000, 50}, 16, 0, 1, 495.875f / 1000, 0, 0, {0, 1, 0}, 1, 0x10},
      {"box into ceiling", {-100, -100, 100}, {-100, -100, 600}, 16, 0, 1, 395.875f / 500, 0, 0, {0, 0, -1}, 1, 0x10},
      {"box into the ramp's slope", {0, 0, 50}, {400, 0, 50}, 16, 0, 1, (146 * kS - 0.125f) / (400 * kS), 0, 0,
       {-kS, 0, kS}, 1, 0x20},
      {"point leaves the floor it starts in", {-100, 0, -8}, {-100, 0, 100}, 0, 0, 1, 1, 1, 0, {}, 1, 0},
      {"point stays in the floor", {-100, 0, -8}, {-50, 0, -4}, 0, 0, 1, 0, 1, 1, {}, 1, 0},
      {"position test in the open", {-100, 0, 100}, {-100, 0, 100}, 16, 0, 1, 1, 0, 0, {}, 0, 0},
      {"position test in the floor", {-100, 0, 5}, {-100, 0, 5}, 16, 0, 1, 0, 1, 1, {}, 1, 0},
      {"position test above the ramp's slope", {200, 0, 200}, {200, 0, 200}, 8, 0, 1, 1, 0, 0, {}, 0, 0},
      {"position test under the ramp's slope", {300, 0, 50}, {300, 0, 50}, 8, 0, 1, 0, 1, 1, {}, 1, 0},
      {"ends exactly 0.125 above the floor", {-100, 0, 100}, {-100, 0, 0.125f}, 0, 0, 1, 1, 0, 0, {}, 0, 0},
      {"box slides 1/16 above the floor", {-300, 0, 16.0625f}, {-100, 0, 16.0625f}, 16, 0, 1, 1, 0, 0, {}, 0, 0},
      {"point passes just over the ramp's top edge", {300, 0, 301}, {500, 0, 201}, 0, 0, 1, 1, 0, 0, {}, 0, 0},
      {"mask without the floor's contents", {-100, 100, 100}, {-100, 100, -100}, 0, 0, 0x10000, 1, 0, 0, {}, 0, 0},
      {"door model", {0, -100, 64}, {0, -400, 64}, 0, 1, 0x10000, 99.875f / 300, 0, 0, {0, 1, 0}, 0x10000, 0},
      {"door model, wrong mask", {0, -100, 64}, {0, -400, 64}, 0, 1, 1, 1, 0, 0, {}, 0, 0},
      {"door model position test", {0, -250, 64}, {0, -250, 64}, 4, 1, -1, 0, 1, 1, {}, 0x10000, 0},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const vec3_t mins = {-c.half, -c.half, -c.half}, maxs = {c.half, c.half, c.half};
    trace_t tr;
    tr.entityNum = 99;
    CM_BoxTrace(&tr, c.start, c.end, c.half ? mins : nullptr, c.half ? maxs : nullptr, c.handle, c.mask);
    EXPECT_NEAR(tr.fraction, c.fraction, 1e-5f);
    EXPECT_EQ(tr.startsolid, c.startsolid);
    EXPECT_EQ(tr.allsolid, c.allsolid);
    EXPECT_EQ(tr.contents, c.contents);
    EXPECT_EQ(tr.entityNum, 0);
    EXPECT_TRUE(RecordsEmpty(tr));
    if (c.fraction > 0 && c.fraction < 1) {
      EXPECT_EQ(tr.surfaceFlags, c.surfaceFlags);
      for (int i = 0; i < 3; i++) EXPECT_NEAR(tr.plane.normal[i], c.normal[i], 1e-5f) << i;
    }
    for (int i = 0; i < 3; i++)
      EXPECT_NEAR(tr.endpos[i], c.start[i] + tr.fraction * (c.end[i] - c.start[i]), 1e-3f) << i;
    if (VectorCompare(c.start, c.end)) {
      EXPECT_TRUE(VectorCompare(tr.endpos, c.start));
    }
  }
}

// The 0.125 epsilon against the slanted face of the ramp, whose bounds the sweeps overlap.
TEST_F(TraceTest, SurfaceEpsilonOnTheSlope) {
  const vec3_t onFace = {256, 0, 128};
  const vec3_t n = {-kS, 0, kS};
  const vec3_t box = {4, 4, 4}, negBox = {-4, -4, -4};
  for (const bool isBox : {false, true}) {
    SCOPED_TRACE(isBox ? "box" : "point");
    // Distances along the normal measured from the face, or from where the box touches it.
    const float touch = isBox ? 8 * kS : 0;
    auto trace = [&](float endDistance) {
      vec3_t start, end;
      VectorMA(onFace, 100 + touch, n, start);
      VectorMA(onFace, endDistance + touch, n, end);
      trace_t tr;
      CM_BoxTrace(&tr, start, end, isBox ? negBox : nullptr, isBox ? box : nullptr, 0, 1);
      return tr;
    };
    const trace_t near = trace(0.1f);
    EXPECT_NEAR(near.fraction, 99.875f / 99.9f, 1e-4f);
    EXPECT_NEAR(near.plane.normal[0], -kS, 1e-5f);
    EXPECT_EQ(near.surfaceFlags, 0x20);
    // It stops short of the face: the end lies outside the brush.
    trace_t at;
    CM_BoxTrace(&at, near.endpos, near.endpos, isBox ? negBox : nullptr, isBox ? box : nullptr, 0, 1);
    EXPECT_FALSE(at.startsolid);
    EXPECT_EQ(trace(0.13f).fraction, 1);
    // Through the face: stops the same distance in front of it.
    const trace_t through = trace(-50);
    EXPECT_NEAR(through.fraction, 99.875f / 150, 1e-4f);
  }
}

// Wherever a sweep stops, the box there lies outside the solid it hit.
TEST_F(TraceTest, EndPositionsAreNeverInsideSolid) {
  const vec3_t mins = {-16, -16, -24}, maxs = {16, 16, 32};
  uint32_t seed = 12345;
  auto rnd = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
  };
  for (int i = 0; i < 500; i++) {
    const vec3_t start = {rnd(-490, 490), rnd(-490, 490), rnd(30, 470)};
    const vec3_t end = {rnd(-800, 800), rnd(-800, 800), rnd(-300, 800)};
    trace_t tr, at;
    CM_BoxTrace(&tr, start, end, mins, maxs, 0, 1);
    if (tr.startsolid) continue;  // started in the ramp
    CM_BoxTrace(&at, tr.endpos, tr.endpos, mins, maxs, 0, 1);
    EXPECT_FALSE(at.startsolid) << "trace " << i << " stopped at " << tr.endpos[0] << " " << tr.endpos[1] << " "
                                << tr.endpos[2];
  }
}

// Against an independent sweep of the box through every brush (slabs of the brush grown by
// the box), through a level of many brushes under a deep tree. The surface epsilon makes
// a brush count up to 0.125 larger, so sweeps that pass closer than that may touch.
using TracePillarsTest = CmTest;

TEST_F(TracePillarsTest, BoxTracesAgreeWithAnExactSweep) {
  std::vector<std::array<LevelVec, 2>> boxes;
  const std::string bytes = PillarLevel(16, &boxes).Bytes();
  CM_LoadLumps(cmg, reinterpret_cast<const byte*>(bytes.data()), static_cast<int>(bytes.size()), "maps/p.bsp");
  CM_InitBoxHull();
  cmg.numSubModels = 1;

  const float H = 16;
  // The first time the box touches a brush grown by grow, 2 for none; inside when it starts so.
  auto sweep = [&](const vec3_t s, const vec3_t e, double grow, bool* inside) {
    double first = 2;
    *inside = false;
    for (const auto& b : boxes) {
      double t0 = 0, t1 = 1;
      bool crosses = true;
      for (int a = 0; a < 3 && crosses; a++) {
        const double lo = b[0][a] - H - grow, hi = b[1][a] + H + grow, p = s[a], v = e[a] - s[a];
        if (v == 0) {
          crosses = p > lo && p < hi;
          continue;
        }
        double ta = (lo - p) / v, tb = (hi - p) / v;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        crosses = t0 < t1;
      }
      if (crosses) first = std::min(first, t0);
      if (crosses && t0 == 0) *inside = true;
    }
    return first;
  };

  uint32_t seed = 5;
  auto rnd = [&](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
  };
  const vec3_t mins = {-H, -H, -H}, maxs = {H, H, H};
  int hits = 0;
  for (int i = 0; i < 1000; i++) {
    vec3_t s, e, dir = {rnd(-1, 1), rnd(-1, 1), rnd(-0.5f, 0.5f)};
    VectorSet(s, rnd(-2000, 2000), rnd(-2000, 2000), rnd(20, 700));
    VectorNormalize(dir);
    VectorMA(s, rnd(64, 1024), dir, e);
    bool inside, insideGrown;
    const double exact = sweep(s, e, 0, &inside);
    const double grown = sweep(s, e, 0.126, &insideGrown);
    trace_t tr;
    CM_BoxTrace(&tr, s, e, mins, maxs, 0, 1);
    SCOPED_TRACE(i);
    if (inside) {
      EXPECT_TRUE(tr.startsolid);
      continue;
    }
    EXPECT_FALSE(tr.startsolid);
    if (grown > 1) {
      EXPECT_EQ(tr.fraction, 1);
      continue;
    }
    if (exact <= 1) {
      hits++;
      EXPECT_LT(tr.fraction, 1);
      EXPECT_LE(tr.fraction, exact + 1e-4);
    }
    if (tr.fraction < 1) {
      EXPECT_GE(tr.fraction, grown - 1e-4);
    }
  }
  EXPECT_GT(hits, 200);
}

TEST_F(TraceTest, BrushInTwoLeafsIsTestedOnce) {
  const vec3_t mins = {-1, -1, -1}, maxs = {1, 1, 1};
  const vec3_t start = {-100, 0, 50}, end = {100, 0, -10};  // crosses the split into the floor
  const int traces = c_traces, brushes = c_brush_traces;
  trace_t tr;
  CM_BoxTrace(&tr, start, end, mins, maxs, 0, 1);
  EXPECT_NEAR(tr.fraction, 48.875f / 60, 1e-5f);
  EXPECT_EQ(c_traces - traces, 1);
  EXPECT_EQ(c_brush_traces - brushes, 1);  // the floor, listed in both leafs
}

TEST_F(TraceTest, TurnedModelGivesWorldSpaceNormal) {
  const vec3_t origin = {0, 0, 0}, yaw90 = {0, 90, 0};
  const vec3_t start = {100, 0, 64}, end = {400, 0, 64};
  trace_t tr;
  CM_TransformedBoxTrace(&tr, start, end, nullptr, nullptr, 1, -1, origin, yaw90);
  EXPECT_NEAR(tr.fraction, 99.875f / 300, 1e-5f);
  EXPECT_NEAR(tr.plane.normal[0], -1, 1e-5f);
  EXPECT_NEAR(tr.plane.normal[1], 0, 1e-5f);
  EXPECT_NEAR(tr.endpos[0], 199.875f, 1e-3f);
  EXPECT_TRUE(RecordsEmpty(tr));

  // Moved but not turned: the model's offset only.
  const vec3_t moved = {0, 400, 0};
  const vec3_t s2 = {0, 300, 64}, e2 = {0, 0, 64};
  CM_TransformedBoxTrace(&tr, s2, e2, nullptr, nullptr, 1, -1, moved, vec3_origin);
  EXPECT_NEAR(tr.fraction, 99.875f / 300, 1e-5f);
  EXPECT_NEAR(tr.plane.normal[1], 1, 1e-5f);

  // The box hull ignores angles.
  const vec3_t bmins = {-10, -10, -10}, bmaxs = {10, 10, 10};
  const clipHandle_t box = CM_TempBoxModel(bmins, bmaxs);
  const vec3_t yaw45 = {0, 45, 0};
  const vec3_t s3 = {-50, 0, 0}, e3 = {50, 0, 0};
  CM_TransformedBoxTrace(&tr, s3, e3, nullptr, nullptr, box, -1, origin, yaw45);
  EXPECT_NEAR(tr.fraction, 39.875f / 100, 1e-5f);
  EXPECT_NEAR(tr.plane.normal[0], -1, 1e-5f);
  EXPECT_EQ(tr.contents, 0x100);
}

TEST_F(TraceTest, CullWorldBox) {
  cplane_t frustum[4] = {};
  const float normals[4][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int i = 0; i < 4; i++) {
    VectorCopy(normals[i], frustum[i].normal);
    frustum[i].dist = -100;
  }
  const float straddling[2][3] = {{-200, -200, -200}, {200, 200, 200}};
  const float inside[2][3] = {{-10, -10, -10}, {10, 10, 10}};
  const float behind3[2][3] = {{-10, 150, -10}, {10, 200, 10}};
  const float touching3[2][3] = {{-10, 100, -10}, {10, 200, 10}};  // on the plane counts as behind
  EXPECT_EQ(CM_CullWorldBox(frustum, straddling), 1);
  EXPECT_EQ(CM_CullWorldBox(frustum, inside), 1);
  EXPECT_EQ(CM_CullWorldBox(frustum, behind3), 0);
  EXPECT_EQ(CM_CullWorldBox(frustum, touching3), 0);
}

using TraceNoMapTest = CmTest;

TEST_F(TraceNoMapTest, TraceBeforeAnyMapIsADropError) {
  const vec3_t a = {0, 0, 0}, b = {1, 0, 0};
  trace_t tr;
  EXPECT_EQ(DropText([&] { CM_BoxTrace(&tr, a, b, nullptr, nullptr, 0, -1); }),
            "CM_ClipHandleToModel: bad handle 0 < 0 < 512");
}

// The box hull lives in the world's arrays: once they are cleared it is empty, not dangling.
TEST_F(TraceNoMapTest, BoxHullWithoutAWorldIsEmpty) {
  const vec3_t mins = {-8, -8, -8}, maxs = {8, 8, 8}, a = {-20, 0, 0}, b = {20, 0, 0};
  for (const bool loadFirst : {false, true}) {
    if (loadFirst) {
      LoadWorld("room", RoomLevel());
      CM_ClearMap();
    }
    EXPECT_EQ(CM_TempBoxModel(mins, maxs), BOX_MODEL_HANDLE);
    trace_t tr;
    CM_BoxTrace(&tr, a, b, nullptr, nullptr, BOX_MODEL_HANDLE, -1);
    EXPECT_EQ(tr.fraction, 1);
  }
}

}  // namespace
