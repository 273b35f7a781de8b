// The client's share of a frame: one client frame plus one server frame with the test game
// module moving 256 entities in the demo room, against the server's part of the same frames,
// and the parsing of a snapshot message with 256 entity references, in snapshots a second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_engine.h"
#include "bench_ratio.h"
#include "client/cl_local.h"
#include "core/cmd.h"
#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/sv_local.h"
#include "support/console_state.h"
#include "support/level_builder.h"
#include "support/menu_builder.h"
#include "support/shader_builder.h"
#include "support/temp_tree.h"

namespace {

constexpr int kMovers = 256;

// The engine, the client and the demo room with its movers, once for the program.
void StartEngine() {
  static const bool done = [] {
    // The client's frame starts the renderer and the menus, which need a shader script and
    // a menu set to start.
    const TempTree& tree = StartBenchEngine("demo");
    WriteMinimalShaderScript(tree, "base");
    WriteMenuSet(tree.Path("base"), QuietMenuSet());
    com_cl_running = Cvar_Get("cl_running", "0", CVAR_ROM);
    com_timescale = Cvar_Get("timescale", "1", CVAR_CHEAT);
    CL_Init();
    Cvar_Set("g_testEntities", va("%i", kMovers + 1));
    Cvar_Set("g_testMove", "400");
    SV_SpawnServer("demo", RELOAD_NONE, qfalse);
    Sys_TakeCapturedOutput();
    return true;
  }();
  (void)done;
}

using Clock = std::chrono::steady_clock;

// The event loop's packet half, each side's packets to its own handler; the seconds the
// server's took are added to serverTime.
void DeliverPackets(double* serverTime) {
  static byte data[COM_EVENT_MSG_SIZE];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  netadr_t from;
  while (NET_GetLoopPacket(NS_CLIENT, &from, &msg)) CL_PacketEvent(from, &msg);
  const auto start = Clock::now();
  while (NET_GetLoopPacket(NS_SERVER, &from, &msg)) SV_PacketEvent(from, &msg);
  *serverTime += std::chrono::duration<double>(Clock::now() - start).count();
}

// One frame of the engine's loop: packets, the server's frame, packets, the client's frame.
// Returns the seconds the server's part took.
double Frame() {
  const int msec = 1000 / sv_fps->integer;
  com_frameTime += msec;
  double serverTime = 0;
  DeliverPackets(&serverTime);
  const auto start = Clock::now();
  SV_Frame(msec, 0);
  serverTime += std::chrono::duration<double>(Clock::now() - start).count();
  DeliverPackets(&serverTime);
  CL_Frame(msec, 0);
  Sys_TakeCapturedOutput();
  return serverTime;
}

bool EnterLevel(benchmark::State& state) {
  StartEngine();
  for (int i = 0; i < 100 && cls.state != CONN_ACTIVE; i++) Frame();
  if (cls.state != CONN_ACTIVE) {
    state.SkipWithError("the client did not enter the level");
    return false;
  }
  return true;
}

void BM_ClientAndServerFrame(benchmark::State& state) {
  if (!EnterLevel(state)) return;
  for (auto _ : state) Frame();
  state.counters["entities"] = cl.frame.numEntities;
}

// The peer: the same frames, with the client in the level, timing only the server's part
// (its frame and its packets), so that the client stays connected and keeps acknowledging.
void BM_ServerFrameAlone(benchmark::State& state) {
  if (!EnterLevel(state)) return;
  for (auto _ : state) state.SetIterationTime(Frame());
}

void BM_ParseSnapshot(benchmark::State& state) {
  if (!EnterLevel(state)) return;
  int count = 0;
  entityState_t* ring = SV_SnapshotEntityRing(&count);
  static byte data[MAX_MSGLEN];
  msg_t msg;
  MSG_Init(&msg, data, sizeof(data));
  const int messageNum = cl.frame.messageNum + 1;
  MSG_WriteByte(&msg, svc_snapshot);
  MSG_WriteLong(&msg, clc.reliableSequence);
  MSG_WriteLong(&msg, cl.frame.serverTime);
  MSG_WriteLong(&msg, messageNum);
  MSG_WriteByte(&msg, 0);
  MSG_WriteLong(&msg, cl.cmdNumber);
  MSG_WriteByte(&msg, 0);
  MSG_WriteByte(&msg, 1);
  MSG_WriteByte(&msg, 0);
  MSG_WriteDeltaPlayerstate(&msg, nullptr, &cl.frame.ps);
  for (int i = 0; i < kMovers && i < count; i++) MSG_WriteEntity(&msg, &ring[i], ring[i].number);
  MSG_WriteBits(&msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
  const int size = msg.cursize;
  for (auto _ : state) {
    MSG_BeginReading(&msg);
    msg.cursize = size;
    CL_ParseServerMessage(&msg);
  }
  state.counters["snapshots/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["entities"] = cl.frame.numEntities;
}

BENCHMARK(BM_ClientAndServerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerFrameAlone)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& times) {
    const double ratio = times.Ratio("BM_ClientAndServerFrame", "BM_ServerFrameAlone");
    std::printf("client and server frame / server frame alone: %.2f (the client's share %.0f%%)\n", ratio,
                ratio > 0 ? 100.0 * (ratio - 1) / ratio : 0.0);
  });
}
