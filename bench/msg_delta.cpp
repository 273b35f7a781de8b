// Delta coding of a generated stream of player states and user commands: messages per
// second written and read, and bytes per message against the raw record size, each beside
// its peer, the same fields copied whole into a plain bit buffer and back.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/core.h"
#include "core/msg.h"

namespace {

// Generates repeatable streams of player states and user commands, then times writing and reading
// them through the delta coder and through a plain bit packer. Each record is coded against the
// one before it, so the timed loops start at index 1 and handle 1023 messages per iteration. The
// readers work on messages encoded before timing starts, and must be given the same previous
// record that the writer used. The plain versions pack the same fields at full width, without
// comparing anything, and main prints the time of each delta benchmark over that of its plain
// partner.
constexpr int kStates = 1024;

// A xorshift generator that advances the caller's state in place. The seed must not be zero, since
// zero would stay zero for ever. Fixed seeds give the same records on every run, which keeps
// results comparable; adding or removing a draw changes everything generated after it.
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
        // Steps are whole eighths, from -12.5 to 12.375: a draw of 150 gives (150 - 100) * 0.125 =
        // 6.25.
        ps.origin[k] += (float)((int)(Next(x) % 200) - 100) * 0.125f;
        ps.velocity[k] = (float)((int)(Next(x) % 640) - 320);
      }
      ps.viewangles[1] = (float)(Next(x) % 36000) / 100.0f;
      // The first draw decides whether the field changes, here one frame in eight on average, and
      // a second picks the value.
      if (Next(x) % 8 == 0) ps.legsAnim = (int)(Next(x) % 900);
      if (Next(x) % 16 == 0) ps.stats[0] = (int)(Next(x) % 100);
      if (Next(x) % 32 == 0) ps.ammo[Next(x) % MAX_AMMO] = (int)(Next(x) % 300);
      if (Next(x) % 4 == 0) ps.eventSequence++;
      // ps carries over to the next frame, so fields not touched there stay equal to the previous
      // record, which is what a delta coder can exploit.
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
      // Angles stay within 0 to 65535, so the 16 bits the plain packer gives them lose nothing.
      cmd.angles[0] = (int)(Next(x) & 0xFFFF);
      cmd.angles[1] = (int)(Next(x) & 0xFFFF);
      // On about a quarter of the frames the move is chosen again: 0 for one draw in three,
      // otherwise 127.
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
    // The first state has no predecessor and is coded against null.
    MSG_WriteDeltaPlayerstate(&msg, i ? &states[(size_t)i - 1] : nullptr, &states[(size_t)i]);
    // buf is reused for every message, so the bytes written so far are copied out before the next
    // one overwrites them.
    out.emplace_back(buf, buf + msg.cursize);
  }
  return out;
}

std::vector<std::vector<byte>> EncodedUsercmds() {
  const auto& cmds = Usercmds();
  std::vector<std::vector<byte>> out;
  byte buf[256];
  // The first command is coded against an all-zero command, where the player states pass null.
  usercmd_t zero{};
  for (int i = 0; i < kStates; i++) {
    msg_t msg;
    MSG_Init(&msg, buf, sizeof(buf));
    MSG_WriteDeltaUsercmd(&msg, i ? &cmds[(size_t)i - 1] : &zero, &cmds[(size_t)i]);
    out.emplace_back(buf, buf + msg.cursize);
  }
  return out;
}

// The average size covers all the messages, including the first, which has no real predecessor. An
// average of 30 bytes for a 300-byte record would give a size_ratio of 0.10.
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
  // Encodes the whole stream again, outside the timed loop, just to measure its size.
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
      // A freshly initialised message counts as empty, so the reader has to be told that the
      // buffer is already full of data.
      msg.cursize = msg.maxsize;
      // The base must be state i - 1, the one this message was written against; any other would
      // give wrong values for the fields left out as unchanged.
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

// ---- the peer: every coded field copied at its full width, no delta, no tests ------------

// Little-endian bits packed into 32-bit words, the least a bit stream can do.
struct PlainBits {
  // Next word to write or read in the caller's buffer. It moves forward with no bounds check, so
  // the caller must provide enough room, and a new PlainBits is needed to start again.
  uint32_t* words;
  // Bits not yet stored or consumed, lowest first. Between calls fewer than 32 are pending, so
  // adding a whole word reaches 63 at most and fits.
  uint64_t acc = 0;
  int pending = 0;
  void Put(uint32_t value, int bits) {
    // A width of 32 skips the mask because shifting a 32-bit one by 32 is undefined. Put(5, 3)
    // followed by Put(1, 16) leaves acc = 5 + (1 << 3) = 13 with 19 bits pending.
    acc |= (uint64_t)(bits == 32 ? value : value & ((1u << bits) - 1)) << pending;
    pending += bits;
    if (pending >= 32) {
      *words++ = (uint32_t)acc;
      acc >>= 32;
      pending -= 32;
    }
  }
  uint32_t Get(int bits) {
    // Loads one more word only when the pending bits run short. With 16 left, Get(32) places the
    // new word above them, returns the low 32 and again leaves 16. Widths must be asked for in the
    // order they were put.
    if (pending < bits) {
      acc |= (uint64_t)*words++ << pending;
      pending += 32;
    }
    const uint32_t value = bits == 32 ? (uint32_t)acc : (uint32_t)acc & ((1u << bits) - 1);
    acc >>= bits;
    pending -= bits;
    return value;
  }
  void Flush() {
    // Without this the last bits, up to 31 of them, would never reach the buffer. When the stream
    // ends exactly on a word there is nothing to store.
    if (pending > 0) *words++ = (uint32_t)acc;
  }
};

// The player state's arrays as the delta coder sends them: where, how many, how wide.
struct PlainArray {
  // In bytes from the start of playerState_t; the elements there are accessed as ints.
  size_t offset;
  int count;
  int bits;
};
constexpr PlainArray kArrays[] = {
    {offsetof(playerState_t, stats), MAX_STATS, 32},
    {offsetof(playerState_t, persistant), MAX_PERSISTANT, 16},
    {offsetof(playerState_t, ammo), MAX_AMMO, 16},
    {offsetof(playerState_t, powerups), MAX_POWERUPS, 32},
    {offsetof(playerState_t, inventory), MAX_INVENTORY, 16},
};

// A negative width marks a signed field and zero means the full 32 bits: -16 gives 16, 0 gives 32.
int FieldBits(const netField_t& field) { return field.bits ? (field.bits < 0 ? -field.bits : field.bits) : 32; }

// Field order and widths come from the same two tables that PlainReadPlayerstate walks, so both
// sides stay in step when a table changes.
void PlainWritePlayerstate(PlainBits& out, const playerState_t& ps) {
  const byte* base = (const byte*)&ps;
  for (const netField_t& field : playerStateFields) {
    uint32_t word;
    // Copies the raw four bytes, so floats and ints take the same path without a conversion.
    memcpy(&word, base + field.offset, sizeof(word));
    out.Put(word, FieldBits(field));
  }
  for (const PlainArray& a : kArrays) {
    const int* values = (const int*)(base + a.offset);
    for (int i = 0; i < a.count; i++) out.Put((uint32_t)values[i], a.bits);
  }
  out.Flush();
}

void PlainReadPlayerstate(PlainBits& in, playerState_t* ps) {
  byte* base = (byte*)ps;
  for (const netField_t& field : playerStateFields) {
    const int bits = FieldBits(field);
    uint32_t word = in.Get(bits);
    // Fills the upper bits when a signed field's top bit is set: for 16 bits, 0xFFFE becomes
    // 0xFFFFFFFE, which is -2. The width test keeps the shift below 32.
    if (field.bits < 0 && bits < 32 && (word & (1u << (bits - 1)))) word |= ~0u << bits;  // sign
    memcpy(base + field.offset, &word, sizeof(word));
  }
  for (const PlainArray& a : kArrays) {
    int* values = (int*)(base + a.offset);
    for (int i = 0; i < a.count; i++) values[i] = (int)in.Get(a.bits);
  }
}

// Written out by hand, not from a table, so a change of order or width here must be repeated in
// PlainReadUsercmd. Apart from the angles it takes 88 bits, and the callers provide eight words,
// or 256 bits.
void PlainWriteUsercmd(PlainBits& out, const usercmd_t& cmd) {
  out.Put((uint32_t)cmd.serverTime, 32);
  for (int a : cmd.angles) out.Put((uint32_t)a, 16);
  out.Put((uint32_t)(byte)cmd.forwardMove, 8);
  out.Put((uint32_t)(byte)cmd.rightMove, 8);
  out.Put((uint32_t)(byte)cmd.upMove, 8);
  out.Put((uint32_t)cmd.buttons, 16);
  out.Put(cmd.weapon, 8);
  out.Put(cmd.commandCode, 8);
  out.Flush();
}

void PlainReadUsercmd(PlainBits& in, usercmd_t* cmd) {
  cmd->serverTime = (int)in.Get(32);
  for (int& a : cmd->angles) a = (int)in.Get(16);
  // The cast restores the sign: -127 travels as 0x81 and comes back as -127.
  cmd->forwardMove = (signed char)in.Get(8);
  cmd->rightMove = (signed char)in.Get(8);
  cmd->upMove = (signed char)in.Get(8);
  cmd->buttons = (int)in.Get(16);
  cmd->weapon = (byte)in.Get(8);
  cmd->commandCode = (byte)in.Get(8);
}

// The record's own size in words, plus two spare. Packing makes no field wider than the 32 bits it
// is read from, so the stream fits as long as the tables name each field once.
constexpr size_t kPlainWords = sizeof(playerState_t) / 4 + 2;

void BM_PlainWritePlayerstate(benchmark::State& state) {
  const auto& states = PlayerStates();
  uint32_t words[kPlainWords];
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      // Starting a new packer for each message writes from the beginning of words again.
      PlainBits out{words};
      PlainWritePlayerstate(out, states[(size_t)i]);
      // Together these two calls make the compiler treat the buffer as used; otherwise it could
      // drop stores that nothing reads.
      benchmark::DoNotOptimize(words);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * (kStates - 1));
}
BENCHMARK(BM_PlainWritePlayerstate);

void BM_PlainReadPlayerstate(benchmark::State& state) {
  const auto& states = PlayerStates();
  // Every state gets a buffer of its own, filled before the loop, so only unpacking is timed.
  std::vector<std::vector<uint32_t>> encoded((size_t)kStates, std::vector<uint32_t>(kPlainWords));
  for (int i = 0; i < kStates; i++) {
    PlainBits out{encoded[(size_t)i].data()};
    PlainWritePlayerstate(out, states[(size_t)i]);
  }
  playerState_t ps{};
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      PlainBits in{encoded[(size_t)i].data()};
      PlainReadPlayerstate(in, &ps);
      benchmark::DoNotOptimize(ps);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * (kStates - 1));
}
BENCHMARK(BM_PlainReadPlayerstate);

void BM_PlainWriteUsercmd(benchmark::State& state) {
  const auto& cmds = Usercmds();
  uint32_t words[8];
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      PlainBits out{words};
      PlainWriteUsercmd(out, cmds[(size_t)i]);
      benchmark::DoNotOptimize(words);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * (kStates - 1));
}
BENCHMARK(BM_PlainWriteUsercmd);

void BM_PlainReadUsercmd(benchmark::State& state) {
  const auto& cmds = Usercmds();
  std::vector<std::vector<uint32_t>> encoded((size_t)kStates, std::vector<uint32_t>(8));
  for (int i = 0; i < kStates; i++) {
    PlainBits out{encoded[(size_t)i].data()};
    PlainWriteUsercmd(out, cmds[(size_t)i]);
  }
  usercmd_t cmd{};
  for (auto _ : state) {
    for (int i = 1; i < kStates; i++) {
      PlainBits in{encoded[(size_t)i].data()};
      PlainReadUsercmd(in, &cmd);
      benchmark::DoNotOptimize(cmd);
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * (kStates - 1));
}
BENCHMARK(BM_PlainReadUsercmd);

}  // namespace

int main(int argc, char** argv) {
  return RunBenchmarksWithRatios(argc, argv, [](const BenchTimes& t) {
    // Each row holds the delta benchmark, its plain partner and the label to print; the first two
    // must match registered names.
    const char* pairs[][3] = {
        {"BM_WriteDeltaPlayerstate", "BM_PlainWritePlayerstate", "player state write"},
        {"BM_ReadDeltaPlayerstate", "BM_PlainReadPlayerstate", "player state read"},
        {"BM_WriteDeltaUsercmd", "BM_PlainWriteUsercmd", "user command write"},
        {"BM_ReadDeltaUsercmd", "BM_PlainReadUsercmd", "user command read"},
    };
    for (const auto& p : pairs) {
      // A pair whose ratio is zero is left out of the report.
      if (const double r = t.Ratio(p[0], p[1]))
        printf("delta / plain bit copy time ratio, %s: %.2f (the delta coder takes %.2fx the time of copying the same fields whole)\n",
               p[2], r, r);
    }
  });
}
