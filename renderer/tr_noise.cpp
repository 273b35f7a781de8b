// Value noise for the noise and random wave functions and the normal deform: a random table,
// a permutation, and a four-dimensional lattice with linear interpolation.
#include <cmath>
#include <cstdlib>

#include "renderer/tr_local.h"
#include "renderer/tr_noise.h"

namespace {
constexpr int NOISE_SIZE = 256;
constexpr int NOISE_MASK = NOISE_SIZE - 1;

float s_noise_table[NOISE_SIZE];
int s_noise_perm[NOISE_SIZE];

int Val(int a) { return s_noise_perm[a & NOISE_MASK]; }
int Index(int x, int y, int z, int t) { return Val(x + Val(y + Val(z + Val(t)))); }
float Lerp(float a, float b, float w) { return a * (1.0f - w) + b * w; }
float Lattice(int x, int y, int z, int t) { return s_noise_table[Index(x, y, z, t)]; }
}  // namespace

void R_NoiseInit() {
  std::srand(1001);
  for (int i = 0; i < NOISE_SIZE; i++) {
    s_noise_table[i] = static_cast<float>(std::rand()) * 4.656613e-10f * 2.0f - 1.0f;
    s_noise_perm[i] = static_cast<int>(static_cast<float>(std::rand()) * 4.656613e-10f * 255.0f) & NOISE_MASK;
  }
  std::srand(static_cast<unsigned>(ri.get_com_frameTime ? ri.get_com_frameTime() : 0));
}

float GetNoiseTime(int t) { return 1.0f + s_noise_table[s_noise_perm[t & NOISE_MASK]]; }

float R_NoiseTableValue(int i) { return s_noise_table[i & NOISE_MASK]; }
int R_NoisePerm(int i) { return s_noise_perm[i & NOISE_MASK]; }

// Lattice coordinates far outside the int range wrap through a 64-bit floor, so a long uptime
// cannot make the conversion undefined; the lattice repeats every 256 anyway.
static int FloorIndex(float v, float* frac) {
  float f = std::floor(v);
  if (!std::isfinite(f)) {
    *frac = 0.0f;
    return 0;
  }
  *frac = v - f;
  double wrapped = std::fmod(static_cast<double>(f), 256.0);
  return static_cast<int>(wrapped);
}

float R_NoiseGet4f(float x, float y, float z, float t) {
  float fx, fy, fz, ft;
  int ix = FloorIndex(x, &fx), iy = FloorIndex(y, &fy), iz = FloorIndex(z, &fz), it = FloorIndex(t, &ft);
  float value[2];
  for (int k = 0; k < 2; k++) {
    float front = Lerp(Lerp(Lattice(ix, iy, iz, it + k), Lattice(ix + 1, iy, iz, it + k), fx),
                       Lerp(Lattice(ix, iy + 1, iz, it + k), Lattice(ix + 1, iy + 1, iz, it + k), fx), fy);
    float back = Lerp(Lerp(Lattice(ix, iy, iz + 1, it + k), Lattice(ix + 1, iy, iz + 1, it + k), fx),
                      Lerp(Lattice(ix, iy + 1, iz + 1, it + k), Lattice(ix + 1, iy + 1, iz + 1, it + k), fx), fy);
    value[k] = Lerp(front, back, fz);
  }
  return Lerp(value[0], value[1], ft);
}
