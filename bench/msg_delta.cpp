// Delta coding of a generated stream of player states and user commands: messages per
// second written and read, and bytes per message against the raw record size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/core.h"

namespace {

constexpr int kStates = 1024;

uint32_t Next(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// A player running about: time, position and view change every frame, the rest rarely.
const std::vector<playerState_t>& PlayerStates() {
  static std::vector<playerState_t> states = [] {
    std::vector<playerState_t> v(kStates);
    uint32_t x = 0xC0FFEEu;
    playerState_t ps{};
    ps.stats[0] = 100;
    ps.gravity = 800;
    ps.speed = 250;
    for (int i = 0; i < kStates; i++) {
      ps.commandTime += 50;
      for (int k = 0; k < 3; k++) {
        ps.origin[k] += (float)((int)(Next(x) % 200) - 100) * 0.125f;
        ps.velocity[k] = (float)((int)(Next(x) % 640) - 320);
      }
      ps.viewangles[1] = (float)(Next(x) % 36000) / 100.0f;
      if (Next(x) % 8 == 0) ps.legsAnim = (int)(Next(x) % 900);
      if (Next(x) % 16 == 0) ps.stats[0] = (int)(Next(x) % 100);
      if (Next(x) % 32 == 0) ps.ammo[Next(x) % MAX_AMMO] = (int)(Next(x) % 300);
      if (Next(x) % 4 == 0) ps.eventSequence++;
      v[(size_t)i] = ps;
    }
    return v;
  }();
  return states;
}

const std::vector<usercmd_t>& Usercmds() {
  static std::vector<usercmd_t> cmds = [] {
    std::vector<usercmd_t> v(kStates);
    uint32_t x = 0xBEEFu;
    usercmd_t cmd{};
    for (int i = 0; i < kStates; i++) {
      cmd.serverTime += 16;
      cmd.angles[0] = (int)(Next(x) & 0xFFFF);
      cmd.angles[1] = (int)(Next(x) & 0xFFFF);
      if (Next(x) % 4 == 0) cmd.forwardMove = (signed char)(Next(x) % 3 == 0 ? 0 : 127);
      if (Next(x) % 8 == 0) cmd.buttons = (int)(Next(x) & 0x3);
      if (Next(x) % 64 == 0) cmd.weapon = (byte)(Next(x) % 16);
      v[(size_t)i] = cmd;
    }
    return v;
  }();
  return cmds;
}

// Every state against the one before it, each in a message of its own.
std::vector<std::vector<byte>> EncodedPlayerStates() {
  const auto& states = PlayerStates();
  std::vector<std::vector<byte>> out;
  byte buf[MAX_MSGLEN];
  for (int i = 0; i < kStates; i++) {
    msg_t msg;
    MSG_Init(&msg, buf, sizeof(buf));
    MSG_WriteDeltaPlayerstate(&msg, i ? &states[(size_t)i - 1] : nullptr, &states[(size_t)i]);
    out.emplace_back(buf, buf + msg.cursize);
  }
  return out;
}

std::vector<std::vector<byte>> EncodedUsercmds() {
  const auto& cmds = Usercmds();
  std::vector<std::vector<byte>> out;
  byte buf[256];
  usercmd_t zero{};
  for (int i = 0; i < kStates; i++) {
    msg_t msg;
    MSG_Init(&msg, buf, sizeof(buf));
    MSG_WriteDeltaUsercmd(&msg, i ? &cmds[(size_t)i - 1] : &zero, &cmds[(size_t)i]);
    out.emplace_back(buf, buf + msg.cursize);
  }
  return out;
}

void SetSizeCounters(benchmark::State& state, const std::vector<std::vector<byte>>& encoded, size_t raw) {
  size_t total = 0;
  for (const auto& m : encoded) total += m.size();
  double perMessage = (double)total / (double)encoded.size();
  state.counters["bytes_per_msg"] = perMessage;
  state.counters["raw_record_bytes"] = (double)raw;
  state.counters["size_ratio"] = perMessage / (double)raw;
  state.SetItemsProcessed(state.iterations() * (int64_t)(encoded.size() - 1));  // the first is not timed
}

void BM_WriteDeltaPlayerstate(benchmark::State& state) {
  const auto& states = PlayerStates();
  byte buf[MAX_MSGLEN];
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      msg_t msg;
      MSG_Init(&msg, buf, sizeof(buf));
      MSG_WriteDeltaPlayerstate(&msg, &states[(size_t)i - 1], &states[(size_t)i]);
      benchmark::DoNotOptimize(msg.cursize);
    }
  }
  SetSizeCounters(state, EncodedPlayerStates(), sizeof(playerState_t));
}
BENCHMARK(BM_WriteDeltaPlayerstate);

void BM_ReadDeltaPlayerstate(benchmark::State& state) {
  const auto& states = PlayerStates();
  auto encoded = EncodedPlayerStates();
  playerState_t out;
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      msg_t msg;
      MSG_Init(&msg, encoded[(size_t)i].data(), (int)encoded[(size_t)i].size());
      msg.cursize = msg.maxsize;
      MSG_ReadDeltaPlayerstate(&msg, &states[(size_t)i - 1], &out);
      benchmark::DoNotOptimize(out.commandTime);
    }
  }
  SetSizeCounters(state, encoded, sizeof(playerState_t));
}
BENCHMARK(BM_ReadDeltaPlayerstate);

void BM_WriteDeltaUsercmd(benchmark::State& state) {
  const auto& cmds = Usercmds();
  byte buf[256];
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      msg_t msg;
      MSG_Init(&msg, buf, sizeof(buf));
      MSG_WriteDeltaUsercmd(&msg, &cmds[(size_t)i - 1], &cmds[(size_t)i]);
      benchmark::DoNotOptimize(msg.cursize);
    }
  }
  SetSizeCounters(state, EncodedUsercmds(), sizeof(usercmd_t));
}
BENCHMARK(BM_WriteDeltaUsercmd);

void BM_ReadDeltaUsercmd(benchmark::State& state) {
  const auto& cmds = Usercmds();
  auto encoded = EncodedUsercmds();
  usercmd_t out;
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      msg_t msg;
      MSG_Init(&msg, encoded[(size_t)i].data(), (int)encoded[(size_t)i].size());
      msg.cursize = msg.maxsize;
      MSG_ReadDeltaUsercmd(&msg, &cmds[(size_t)i - 1], &out);
      benchmark::DoNotOptimize(out.serverTime);
    }
  }
  SetSizeCounters(state, encoded, sizeof(usercmd_t));
}
BENCHMARK(BM_ReadDeltaUsercmd);

}  // namespace

BENCHMARK_MAIN();
