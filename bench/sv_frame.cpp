// The server frame: whole frames of the room level with the test game module moving 256
// entities and a client connected over loopback, and the building and writing of one
// snapshot against the number of entities in the level (64, 256, 1,024).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "bench_engine.h"
#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/sv_local.h"
#include "support/level_builder.h"
#include "support/loopback_client.h"
#include "support/console_state.h"
#include "support/temp_tree.h"

namespace {

// The two benchmarks set the server up differently. BM_ServerFrame spawns the level, brings a
// loopback client into it by exchanging packets, and times whole rounds of move, frame and
// receipt. BM_SnapshotBuild fills ge, sv and svs by hand and times SV_SendClientSnapshot alone.
// Both rely on StartEngine and clear the server state when done, because they share those globals
// within one process.
constexpr int kMovers = 256;

// Private data follows the shared gentity_t, so entities lie sizeof(Record) apart, the step passed
// on as entitySize.
struct Record {
  gentity_t g;
  int moduleOwn[8];
};

// Variables, zone, file system and loopback queues once for the whole program, over a
// base directory holding the room level.
void StartEngine() {
  // The library may call a benchmark function several times; the static's initializer still runs
  // only once.
  static const bool done = [] {
    StartBenchEngine("room");
    return true;
  }();
  (void)done;
}

void BM_ServerFrame(benchmark::State& state) {
  StartEngine();
  Cvar_Set("g_testEntities", va("%i", kMovers + 1));
  Cvar_Set("g_testMove", "400");
  SV_SpawnServer("room", RELOAD_NONE, qfalse);
  LoopbackClient client;
  client.Connect();
  LoopbackClient::DeliverToServer();
  client.Receive();
  // Two rounds of move and reply must take the client to CLIENT_ACTIVE. If they don't, the error
  // below makes the timed loop run no passes.
  for (int i = 0; i < 2; i++) {
    client.SendMove(sv.time);
    LoopbackClient::DeliverToServer();
    client.Receive();
  }
  if (svs.clients->state != CLIENT_ACTIVE) state.SkipWithError("the client did not enter the level");

  size_t visible = 0;
  for (auto _ : state) {
    client.SendMove(sv.time);
    LoopbackClient::DeliverToServer();
    // Advances by one server frame's time in milliseconds; an sv_fps of 20 would give 50.
    SV_Frame(1000 / sv_fps->integer, 0);
    client.Receive();
    if (!client.snapshots.empty()) visible += client.snapshots.back().Present().size();
    // Emptied every pass so that the list doesn't grow and only new snapshots are counted.
    client.snapshots.clear();
    Sys_TakeCapturedOutput();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["visible"] = static_cast<double>(visible) / static_cast<double>(state.iterations());
  SV_Shutdown("bench over");
  // Packets still queued after the shutdown would otherwise be met by the next run.
  LoopbackClient::DrainQueues();
  Sys_TakeCapturedOutput();
}

// Entities spread over the room, the player in its middle; only the snapshot is measured.
void BM_SnapshotBuild(benchmark::State& state) {
  StartEngine();
  const int count = static_cast<int>(state.range(0));
  static Record records[MAX_GENTITIES];
  // The array is static and keeps its contents between runs, so a run with fewer entities must not
  // find those of a larger one.
  memset(records, 0, sizeof(records));
  int checksum = 0;
  CM_LoadMap("maps/room.bsp", 0, &checksum, 0);
  SV_ClearWorld();
  gameexport_t exports{};
  exports.apiVersion = GAME_API_VERSION;
  exports.entities = &records[0].g;
  exports.entitySize = sizeof(Record);
  exports.numEntities = count;
  ge = &exports;
  cgvm = nullptr;
  sv.state = SERVER_GAME;
  playerState_t ps{};
  VectorSet(ps.origin, 100, 0, 32);
  for (int i = 0; i < count; i++) {
    gentity_t* e = &records[i].g;
    e->s.number = i;
    e->inuse = 1;
    e->contents = CONTENTS_BOX_MODEL;
    VectorSet(e->mins, -8, -8, -8);
    VectorSet(e->maxs, 8, 8, 8);
    // A grid of 32 columns 30 units apart: entity 33 stands at -450, -450, and 1024 entities fill
    // 32 rows.
    VectorSet(e->currentOrigin, -480.0f + 30 * (i % 32), -480.0f + 30 * ((i / 32) % 32), 64);
    VectorCopy(e->currentOrigin, e->s.origin);
    SV_LinkEntity(e);
  }
  // Entity 0 becomes the player. It was linked at its grid place, so it has to be linked again
  // after moving to the player's origin.
  records[0].g.client = &ps;
  VectorCopy(ps.origin, records[0].g.currentOrigin);
  SV_LinkEntity(&records[0].g);

  svs.snapshotEntities = static_cast<entityState_t*>(
      Z_Malloc(static_cast<int>(sizeof(entityState_t)) * NUM_SNAPSHOT_ENTITIES, TAG_CLIENTS, qtrue));
  svs.numSnapshotEntities = NUM_SNAPSHOT_ENTITIES;
  static client_t cl;
  memset(&cl, 0, sizeof(cl));
  netadr_t loop{};
  loop.type = NA_LOOPBACK;
  Netchan_Setup(NS_SERVER, &cl.netchan, loop, 0x2345);
  cl.state = CLIENT_ACTIVE;
  cl.gentity = &records[0].g;
  svs.clients = &cl;

  size_t sent = 0;
  for (auto _ : state) {
    // Acts as if the client had acknowledged the last snapshot; a fixed number would fall further
    // behind with every send.
    cl.deltaMessage = cl.netchan.outgoingSequence - 1;  // delta against the previous one
    SV_SendClientSnapshot(&cl);
    // Sending has advanced the sequence, so the frame just built is at one less, masked into the
    // ring of PACKET_BACKUP frames.
    sent += cl.frames[(cl.netchan.outgoingSequence - 1) & (PACKET_BACKUP - 1)].numEntities;
    state.PauseTiming();
    LoopbackClient::DrainQueues();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["sent"] = static_cast<double>(sent) / static_cast<double>(state.iterations());

  Z_Free(svs.snapshotEntities);
  svs = serverPersistent_t{};
  // exports and ps are locals of this function, so ge must not keep pointing at them after it
  // returns.
  ge = nullptr;
  memset(&sv, 0, sizeof(sv));
  CM_ClearMap();
}

BENCHMARK(BM_ServerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotBuild)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
