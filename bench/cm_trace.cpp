// Box and point traces per second through a generated level of 2,305 brushes, against a
// general-purpose physics library's convex sweeps and ray tests over the same brushes as
// convex hulls, measured in the same run and printed as ratios; and the level's load time.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/collision/cm_local.h"
#include "support/level_builder.h"

#include "bench/bench_ratio.h"
#include "support/console_state.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"

namespace {

constexpr int kPillarSide = 48;  // 48 x 48 pillars and the floor
// Must stay a power of two, because the trace benchmarks wrap their index with & (kSegments - 1):
// index 4096 comes back to segment 0, and another count would leave some segments unused.
constexpr int kSegments = 4096;
constexpr float kBoxHalf = 16;  // 32-unit boxes

struct Segment {
  vec3_t start, end;
};

// Bullet keeps plain pointers to the shapes, the objects, the dispatcher and the broadphase it is
// given, so the owners here must live as long as world is in use.
struct Scene {
  std::string path = "maps/pillars.bsp";
  std::vector<std::array<LevelVec, 2>> boxes;
  std::vector<Segment> segments;

  // The peer's world, made of the same brushes.
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btCollisionWorld> world;
  std::vector<std::unique_ptr<btConvexHullShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::unique_ptr<btBoxShape> sweptBox;
};

// Built by whichever benchmark calls it first, before that benchmark's timed loop, so the set-up
// is not measured. All the trace benchmarks share the same segments, which makes their times
// comparable.
Scene& TheScene() {
  static Scene* scene = [] {
    auto* s = new Scene;
    Sys_CaptureOutput(true);
    ResetConsoleState();

    // Static so that the tree outlives this lambda: BM_CmLoadLevel loads the map again long after
    // the scene is built.
    static TempTree tree;
    // Writing the level also fills boxes with the corners of its brushes, from which the peer's
    // hulls are made below.
    tree.Write("baseroot/base/maps/pillars.bsp", PillarLevel(kPillarSide, &s->boxes).Bytes());
    StartTestFileSystem(tree);
    CM_LoadMap(s->path.c_str(), 0, nullptr, 0);

    // A fixed seed gives the same segments in every run. The top 24 bits of each draw fit a float
    // exactly and become a fraction from 0 up to but not including 1: 8388608 gives 0.5, so
    // rnd(64, 1024) returns 544.
    uint32_t seed = 99;
    auto rnd = [&](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
    };
    for (int i = 0; i < kSegments; i++) {
      Segment seg;
      VectorSet(seg.start, rnd(-2000, 2000), rnd(-2000, 2000), rnd(20, 700));
      vec3_t dir = {rnd(-1, 1), rnd(-1, 1), rnd(-0.5f, 0.5f)};
      // With unit length, the distance drawn next is the segment's real length, 64 to 1024 units.
      VectorNormalize(dir);
      VectorMA(seg.start, rnd(64, 1024), dir, seg.end);
      s->segments.push_back(seg);
    }

    s->config = std::make_unique<btDefaultCollisionConfiguration>();
    s->dispatcher = std::make_unique<btCollisionDispatcher>(s->config.get());
    s->broadphase = std::make_unique<btDbvtBroadphase>();
    s->world = std::make_unique<btCollisionWorld>(s->dispatcher.get(), s->broadphase.get(), s->config.get());
    for (const auto& box : s->boxes) {
      auto shape = std::make_unique<btConvexHullShape>();
      // Each bit of c picks the low or high corner on one axis: c = 5 (binary 101) takes x and z
      // from box[1] and y from box[0]. Passing false puts off the bounds update, which is then
      // done once after the eighth point.
      for (int c = 0; c < 8; c++)
        shape->addPoint(btVector3(box[c & 1][0], box[(c >> 1) & 1][1], box[(c >> 2) & 1][2]), false);
      shape->recalcLocalAabb();
      // Bullet pads convex shapes with a collision margin by default; zero keeps each hull to the
      // size of its brush, so both sides test the same solid.
      shape->setMargin(0);
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shape.get());
      s->world->addCollisionObject(object.get());
      // Moving the owner does not move the shape itself, so the pointer held by the collision
      // object stays valid.
      s->shapes.push_back(std::move(shape));
      s->objects.push_back(std::move(object));
    }
    s->world->updateAabbs();
    // Takes half extents, so 16 on each axis makes the same 32-unit cube as the mins and maxs in
    // BM_CmBoxTrace.
    s->sweptBox = std::make_unique<btBoxShape>(btVector3(kBoxHalf, kBoxHalf, kBoxHalf));
    s->sweptBox->setMargin(0);
    Sys_TakeCapturedOutput();
    return s;
  }();
  return *scene;
}

btVector3 Bt(const vec3_t v) { return btVector3(v[0], v[1], v[2]); }

void BM_CmPointTrace(benchmark::State& state) {
  Scene& s = TheScene();
  size_t i = 0, hits = 0;
  trace_t tr;
  for (auto _ : state) {
    const Segment& seg = s.segments[i++ & (kSegments - 1)];
    // Null mins and maxs ask for a trace with no extent, the counterpart of the peer's ray.
    CM_BoxTrace(&tr, seg.start, seg.end, nullptr, nullptr, 0, 1);
    hits += tr.fraction < 1;
  }
  state.SetItemsProcessed(state.iterations());
  // A check on the comparison as much as a result: a rate far from the peer's would mean that the
  // two are not doing the same work. Multiplying by 100.0 first keeps the division out of
  // integers.
  state.counters["hit%"] = 100.0 * hits / state.iterations();
}

void BM_PeerRayTest(benchmark::State& state) {
  Scene& s = TheScene();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Segment& seg = s.segments[i++ & (kSegments - 1)];
    // Made anew for each ray, since the callback holds the closest hit so far and an old one would
    // cut the next test short.
    btCollisionWorld::ClosestRayResultCallback cb(Bt(seg.start), Bt(seg.end));
    s.world->rayTest(Bt(seg.start), Bt(seg.end), cb);
    hits += cb.hasHit();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * hits / state.iterations();
}

void BM_CmBoxTrace(benchmark::State& state) {
  Scene& s = TheScene();
  const vec3_t mins = {-kBoxHalf, -kBoxHalf, -kBoxHalf}, maxs = {kBoxHalf, kBoxHalf, kBoxHalf};
  size_t i = 0, hits = 0;
  trace_t tr;
  for (auto _ : state) {
    const Segment& seg = s.segments[i++ & (kSegments - 1)];
    CM_BoxTrace(&tr, seg.start, seg.end, mins, maxs, 0, 1);
    hits += tr.fraction < 1;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * hits / state.iterations();
}

void BM_PeerBoxSweep(benchmark::State& state) {
  Scene& s = TheScene();
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Segment& seg = s.segments[i++ & (kSegments - 1)];
    btTransform from, to;
    // btTransform's default constructor leaves the rotation unset. Identity at both ends keeps the
    // box axis-aligned through the sweep.
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(Bt(seg.start));
    to.setOrigin(Bt(seg.end));
    btCollisionWorld::ClosestConvexResultCallback cb(from.getOrigin(), to.getOrigin());
    s.world->convexSweepTest(s.sweptBox.get(), from, to, cb);
    hits += cb.hasHit();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit%"] = 100.0 * hits / state.iterations();
}

void BM_CmLoadLevel(benchmark::State& state) {
  Scene& s = TheScene();
  for (auto _ : state) {
    // Every round clears and then reloads, so the loop ends with the map loaded: the counters
    // below can read cmg, and trace benchmarks that run later still have a level.
    CM_ClearMap();
    CM_LoadMap(s.path.c_str(), 0, nullptr, 0);
  }
  state.counters["brushes"] = cmg.numBrushes;
  state.counters["leafs"] = cmg.numLeafs;
  Sys_TakeCapturedOutput();
}

BENCHMARK(BM_CmPointTrace);
BENCHMARK(BM_PeerRayTest);
BENCHMARK(BM_CmBoxTrace);
BENCHMARK(BM_PeerBoxSweep);
BENCHMARK(BM_CmLoadLevel)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    // The peer's time goes on top, so 300 ns against 100 ns prints 3.00x. Ratio gives 0 when a
    // filter left either benchmark out, and then no line is printed.
    auto ratio = [&](const char* peer, const char* ours, const char* what) {
      if (const double r = t.Ratio(peer, ours))
        std::printf("%s: collision model is %.2fx the peer's speed\n", what, r);
    };
    ratio("BM_PeerRayTest", "BM_CmPointTrace", "point traces");
    ratio("BM_PeerBoxSweep", "BM_CmBoxTrace", "32-unit box traces");
  });
}
