// Compressed bones of the skeleton files, the 24-byte matrix packing pair, the fixed matrices
// and the built-in one-bone skeleton.
#include <cmath>
#include <cstring>

#include "skeletal/t2_local.h"

// Despite its name this is a quarter turn about z, not a unit matrix: it takes (1, 0, 0) to (0, 1,
// 0).
const mdxaBone_t identityMatrix = {{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}}};

// Several indexes share a value, for example 6 and 7 both give 6, so the mapping cannot be
// reversed. Valid indexes are 0 to 71.
const int OldToNewRemapTable[72] = {
    0,  1,  2,  3,  4,  5,  6,  6,  7,  8,  9,  10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 29, 34, 35, 35, 30, 31, 31, 32, 33, 33, 32, 33, 33, 34, 35, 35,
    36, 37, 38, 39, 40, 41, 42, 42, 43, 44, 44, 43, 44, 44, 45, 46, 46, 45, 46, 46, 47, 48, 48, 52};

namespace {

// Copies instead of casting, so p may be at an odd address; the bytes are taken in host order.
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

// Expands a packed bone of seven 16-bit values: the quaternion w, x, y, z, then the translation.
// The quaternion is not normalised here, so the matrix is a pure rotation only if the stored one
// has unit length.
void MC_UnCompressQuat(float mat[3][4], const void* packedBone) {
  const uint8_t* p = static_cast<const uint8_t*>(packedBone);
  uint16_t u[7];
  for (int i = 0; i < 7; i++) u[i] = ReadU16(p + 2 * i);
  // Maps 0..65535 onto about -2..2: 49149 gives 1 and 32766 gives 0.
  const float w = u[0] / 16383.0f - 2.0f;
  const float x = u[1] / 16383.0f - 2.0f;
  const float y = u[2] / 16383.0f - 2.0f;
  const float z = u[3] / 16383.0f - 2.0f;
  mat[0][0] = 1 - 2 * (y * y + z * z);
  mat[0][1] = 2 * (x * y - w * z);
  mat[0][2] = 2 * (x * z + w * y);
  mat[1][0] = 2 * (x * y + w * z);
  mat[1][1] = 1 - 2 * (x * x + z * z);
  mat[1][2] = 2 * (y * z - w * x);
  mat[2][0] = 2 * (x * z - w * y);
  mat[2][1] = 2 * (y * z + w * x);
  mat[2][2] = 1 - 2 * (x * x + y * y);
  // Steps of 1/64 from -512 to just under 512, with 32768 as zero.
  mat[0][3] = u[4] / 64.0f - 512.0f;
  mat[1][3] = u[5] / 64.0f - 512.0f;
  mat[2][3] = u[6] / 64.0f - 512.0f;
}

void UnCompressBone(float mat[3][4], int bone, const mdxaHeader_t* skeleton, int frame) {
  // Frames share poses through the pool, so a frame and bone lead to an index first; the byte
  // offset is then worked out in 64 bits.
  const int index = MDXA_PoolIndex(skeleton, frame, bone);
  MC_UnCompressQuat(mat, reinterpret_cast<const uint8_t*>(skeleton) + skeleton->poolOffset +
                             static_cast<int64_t>(MDXA_PACKED_BONE_SIZE) * index);
}

namespace {

// A matrix element of 1 is 32766 steps, which leaves a little headroom within 16 bits.
const float kRotationStep = 1.0f / 32766.0f;

// Drops the fraction toward zero and shifts zero to 32768, so 96 becomes 32864 and -0.5 becomes
// 32768. Values out of range are clamped before the cast, which would be undefined for them.
uint16_t Pack(float v) {
  const double shifted = std::trunc(static_cast<double>(v)) + 32768.0;
  if (!(shifted >= 0)) return 0;  // NaN too
  if (shifted > 65535) return 65535;
  return static_cast<uint16_t>(shifted);
}

}  // namespace

// Writes 24 bytes: three translations in 1/64 units, then the nine rotation elements row by row. A
// translation of 1.5 is stored as 32864, while 600 is clamped to just under 512.
void MC_Compress(const float mat[3][4], void* packed) {
  uint16_t out[12];
  for (int r = 0; r < 3; r++) out[r] = Pack(mat[r][3] * 64.0f);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) out[3 + 3 * r + c] = Pack(mat[r][c] / kRotationStep);
  std::memcpy(packed, out, sizeof(out));
}

// Reverses MC_Compress, reading the same order: 32864 gives 96 / 64 = 1.5. What Pack cut off, less
// than one step per element, stays lost.
void MC_UnCompress(float mat[3][4], const void* packed) {
  uint16_t in[12];
  std::memcpy(in, packed, sizeof(in));
  for (int r = 0; r < 3; r++) mat[r][3] = (static_cast<int>(in[r]) - 32768) * (1.0f / 64.0f);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) mat[r][c] = (static_cast<int>(in[3 + 3 * r + c]) - 32768) * kRotationStep;
}

namespace {

// One root bone with identity poses at 104, one frame naming pool entry 0 at 276, and that
// entry (the identity rotation, no translation) at 280 after a byte of padding.
struct DefaultSkeleton {
  // Starts zeroed, and the rest relies on it: the child count at 272 and the three-byte frame
  // index at 276 are never written.
  uint8_t bytes[T2_DEFAULT_GLA_SIZE] = {};
  DefaultSkeleton() {
    auto put32 = [this](int at, int32_t v) { std::memcpy(bytes + at, &v, 4); };
    auto putf = [this](int at, float v) { std::memcpy(bytes + at, &v, 4); };
    auto put16 = [this](int at, uint16_t v) { std::memcpy(bytes + at, &v, 2); };
    std::memcpy(bytes, "2LGA", 4);
    put32(4, MDXA_VERSION);
    std::memcpy(bytes + 8, "*default", 8);
    putf(72, 1.0f);
    put32(76, 1);    // frames
    put32(80, 276);  // frame table
    put32(84, 1);    // bones
    put32(88, 280);  // pool
    put32(92, 104);  // skeleton
    put32(96, T2_DEFAULT_GLA_SIZE);
    // Bone offsets count from the end of the 100-byte header, as T2_CheckMDXA reads them.
    put32(100, 4);  // bone 0 at 100 + 4
    std::memcpy(bytes + 104, "model_root", 10);
    put32(104 + 68, -1);  // no parent
    for (int pose = 0; pose < 2; pose++)
      for (int r = 0; r < 3; r++) putf(104 + 72 + 48 * pose + 16 * r + 4 * r, 1.0f);
    // frame 0, bone 0: pool index 0 (already zero); the pool entry:
    const uint16_t identity[7] = {49149, 32766, 32766, 32766, 32768, 32768, 32768};
    // MC_UnCompressQuat turns these into w = 49149 / 16383 - 2 = 1, x = y = z = 0 and a zero
    // translation.
    for (int i = 0; i < 7; i++) put16(280 + 2 * i, identity[i]);
  }
};

}  // namespace

// The image is built on the first call and lasts for the rest of the program; callers share it and
// must not free it.
const uint8_t* T2_DefaultSkeletonFile() {
  static const DefaultSkeleton image;
  return image.bytes;
}
