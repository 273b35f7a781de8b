// Entity clipping with 256 moving entities in the room level: relinking them all per frame,
// and box traces through world and entities with the sector tree against the same traces
// clipped against every entity without it, measured in one run and printed as a ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/sv_local.h"
#include "support/level_builder.h"

#include "bench/bench_ratio.h"
#include "support/console_state.h"
#include "support/temp_tree.h"
#include "support/test_fs.h"

namespace {

// TheScene loads the level, links the entities and draws the trace segments once, and all three
// benchmarks share the result. BM_SvTrace and BM_PeerAllEntitiesTrace walk the same segments with
// the same box and mask, one through SV_Trace and the other through BruteForceTrace, which lets
// main divide their times. BM_SvLinkFrame shifts the same entities to and fro. The server reaches
// the records through the global ge, so they have to stay in place for the whole run.
constexpr int kEntities = 256;
constexpr int kSegments = 1024;
constexpr int kMask = 1 | CONTENTS_BOX_MODEL;

// The server steps through entities by entitySize, which must be the size of this whole record and
// not of gentity_t alone.
struct Record {
  gentity_t g;
  int moduleOwn[8];
};

struct Segment {
  vec3_t start, end;
};

struct Scene {
  // One slot more than there are entities: numbers run from 1 to 256 so that index and entity
  // number agree, and slot 0 is never linked.
  Record records[kEntities + 1] = {};
  gameexport_t exports = {};
  std::vector<Segment> segments;
};

uint32_t seed = 7;
// The upper 24 bits of the seed, as many as a float holds exactly, divided by 2^24 give a fraction
// from 0 to just under 1. Half of the range -480 to 480 gives 0. The fixed starting seed repeats
// the same sequence in every run.
float Rnd(float lo, float hi) {
  seed = seed * 1664525u + 1013904223u;
  return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
}

Scene& TheScene() {
  static Scene* scene = [] {
    // Never freed, because ge and the linked entities point into it until the program ends.
    auto* s = new Scene;
    Sys_CaptureOutput(true);
    ResetConsoleState();
    // Static so that the directory outlives this initializer, as the file system started on it
    // does.
    static TempTree tree;
    tree.Write("baseroot/base/maps/room.bsp", RoomLevel().Bytes());
    StartTestFileSystem(tree);
    CM_LoadMap("maps/room.bsp", 0, nullptr, 0);
    SV_ClearWorld();

    s->exports.apiVersion = GAME_API_VERSION;
    s->exports.entities = &s->records[0].g;
    s->exports.entitySize = sizeof(Record);
    s->exports.numEntities = kEntities + 1;
    ge = &s->exports;
    for (int i = 1; i <= kEntities; i++) {
      gentity_t* e = &s->records[i].g;
      e->s.number = i;
      e->inuse = 1;
      e->contents = CONTENTS_BOX_MODEL;
      VectorSet(e->mins, -15, -15, -24);
      VectorSet(e->maxs, 15, 15, 32);
      VectorSet(e->currentOrigin, Rnd(-480, 480), Rnd(-480, 480), Rnd(30, 400));
      SV_LinkEntity(e);
    }
    for (int i = 0; i < kSegments; i++) {
      Segment seg;
      VectorSet(seg.start, Rnd(-480, -100), Rnd(-480, 480), Rnd(30, 400));
      // Each end lies 50 to 300 units further along x than its start, so no segment has zero
      // length.
      VectorSet(seg.end, seg.start[0] + Rnd(50, 300), seg.start[1] + Rnd(-150, 150), seg.start[2] + Rnd(-50, 50));
      s->segments.push_back(seg);
    }
    Sys_TakeCapturedOutput();
    return s;
  }();
  return *scene;
}

const vec3_t kBoxMins = {-8, -8, -8}, kBoxMaxs = {8, 8, 8};

// The same answer without the sector tree: every entity of the mask is tried.
void BruteForceTrace(Scene& s, trace_t* out, const Segment& seg) {
  CM_BoxTrace(out, seg.start, seg.end, kBoxMins, kBoxMaxs, 0, kMask);
  out->entityNum = out->fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
  // A move the world stops at its start can't be shortened by an entity.
  if (out->fraction == 0) return;
  vec3_t end;
  VectorCopy(out->endpos, end);
  const float worldFraction = out->fraction;
  // The entity traces run only to the point where the world stopped the box, so their fractions
  // measure that shorter path and the search for the nearest starts again at 1.
  out->fraction = 1;
  for (int i = 1; i <= kEntities; i++) {
    gentity_t* e = &s.records[i].g;
    if (!(e->contents & kMask)) continue;
    trace_t tr;
    CM_TransformedBoxTrace(&tr, seg.start, end, kBoxMins, kBoxMaxs, SV_ClipHandleForEntity(e), kMask,
                           e->currentOrigin, vec3_origin);
    // The strict comparison keeps the lower entity number when two are hit at the same distance.
    if (tr.fraction < out->fraction) {
      tr.entityNum = i;
      *out = tr;
    }
  }
  // Turns the fraction back into one of the full segment: a world hit at 0.8 and an entity halfway
  // to it give 0.4. Without an entity hit, 1 * 0.8 restores the world's.
  out->fraction *= worldFraction;
}

void BM_SvTrace(benchmark::State& state) {
  Scene& s = TheScene();
  size_t i = 0;
  int entityHits = 0;
  for (auto _ : state) {
    trace_t tr;
    SV_Trace(&tr, s.segments[i].start, kBoxMins, kBoxMaxs, s.segments[i].end, ENTITYNUM_NONE, kMask);
    // Counts only hits on entities; the numbers for the world and for nothing are left out.
    entityHits += tr.fraction < 1 && tr.entityNum < ENTITYNUM_WORLD;
    benchmark::DoNotOptimize(tr.fraction);
    i = (i + 1) % s.segments.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["entity hit%"] = 100.0 * entityHits / state.iterations();
}

void BM_PeerAllEntitiesTrace(benchmark::State& state) {
  Scene& s = TheScene();
  size_t i = 0;
  int entityHits = 0;
  for (auto _ : state) {
    trace_t tr;
    BruteForceTrace(s, &tr, s.segments[i]);
    entityHits += tr.fraction < 1 && tr.entityNum < ENTITYNUM_WORLD;
    benchmark::DoNotOptimize(tr.fraction);
    i = (i + 1) % s.segments.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["entity hit%"] = 100.0 * entityHits / state.iterations();
}

// One frame of a level where every entity moves and is linked again.
void BM_SvLinkFrame(benchmark::State& state) {
  Scene& s = TheScene();
  float step = 4;
  for (auto _ : state) {
    for (int i = 1; i <= kEntities; i++) {
      gentity_t* e = &s.records[i].g;
      e->currentOrigin[0] += step;
      SV_LinkEntity(e);
    }
    // Reversing the step brings the entities back on every second pass, so they don't wander out
    // of the room however many passes run.
    step = -step;
  }
  state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_SvTrace);
BENCHMARK(BM_PeerAllEntitiesTrace);
BENCHMARK(BM_SvLinkFrame);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    // The slower method's time is on top, so a figure above 1 means the tree is faster; a ratio of
    // 0 prints nothing.
    if (const double r = t.Ratio("BM_PeerAllEntitiesTrace", "BM_SvTrace"))
      std::printf("box traces with %d entities: the sector tree is %.2fx the speed of trying every entity\n",
                  kEntities, r);
  });
}
