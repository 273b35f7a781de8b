// Run-length packing of savegame chunk data: the packer the writer offers every chunk to and
// the unpacker, bounded on both its input and its output, that the reader uses.
#include "server/sv_local.h"

namespace {

constexpr int kMaxBlock = 127;

// The end of the literal block that starts at i (i + 1 is either the end or a different byte).
int LiteralEnd(const byte* in, int n, int i) {
  int j = i + 1;
  while (j < n && j - i < kMaxBlock) {
    if (j + 2 < n && in[j] == in[j + 1] && in[j] == in[j + 2]) return j;
    j++;
  }
  // Cut off by the length limit in the middle of a stretch of equal bytes: leave the whole
  // stretch to the next block, where it can become a run.
  if (j - i == kMaxBlock && j < n && in[j] == in[j - 1]) {
    int k = j - 1;
    while (k > i + 1 && in[k - 1] == in[k]) k--;
    return k;
  }
  return j;
}

}  // namespace

int SG_PackRLE(const byte* in, int n, byte* out, int outSize) {
  if (!in || !out || n < 0 || outSize < 0) return -1;
  int o = 0;
  int i = 0;
  while (i < n) {
    if (i + 1 < n && in[i + 1] == in[i]) {
      int run = 2;
      while (i + run < n && run < kMaxBlock && in[i + run] == in[i]) run++;
      if (o + 2 > outSize) return -1;
      out[o++] = static_cast<byte>(static_cast<signed char>(run));
      out[o++] = in[i];
      i += run;
    } else {
      const int end = LiteralEnd(in, n, i);
      const int count = end - i;
      if (o + 1 + count > outSize) return -1;
      out[o++] = static_cast<byte>(static_cast<signed char>(-count));
      memcpy(out + o, in + i, static_cast<size_t>(count));
      o += count;
      i = end;
    }
  }
  return o;
}

int SG_UnpackRLE(const byte* in, int p, byte* out, int n) {
  if (!in || !out || p < 0 || n < 0) return 0;
  int i = 0;
  int o = 0;
  while (i < p) {
    const int c = static_cast<signed char>(in[i++]);
    if (c == 0) continue;
    if (c > 0) {
      if (i >= p || o + c > n) return 0;
      memset(out + o, in[i++], static_cast<size_t>(c));
      o += c;
    } else {
      const int count = -c;
      if (i + count > p || o + count > n) return 0;
      memcpy(out + o, in + i, static_cast<size_t>(count));
      i += count;
      o += count;
    }
  }
  return o == n ? 1 : 0;
}
