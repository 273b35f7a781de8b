// The skeleton file loader: checks a fresh file, has the model cache adopt it and turns it
// into host order in place, bones and the compressed bones the frames use.
#include "skeletal/t2_file_check.h"
#include "skeletal/t2_loaders.h"
#include "skeletal/t2_local.h"

namespace {

void ConvertSkeleton(mdxaHeader_t* h) {
  h->name[sizeof(h->name) - 1] = 0;
  for (int i = 0; i < h->boneCount; i++) {
    // Turned first, because the bone is looked up through this offset.
    T2_LittleWords(const_cast<int32_t*>(MDXA_BoneOffsets(h)) + i, 1);
    mdxaSkelBone_t* bone = MDXA_Bone(h, i);
    bone->name[sizeof(bone->name) - 1] = 0;
    T2_LittleWords(&bone->flags, 2 + 24 + 1);  // flags, parent, both poses, childCount
    // childCount sizes this list, so it must already be in host order; it is the last of the 27
    // words above.
    T2_LittleWords(bone->children, bone->childCount);
  }
  // Without bones there is no pool index, yet largest would stay 0 and one entry of 7 shorts would
  // still be turned.
  if (h->boneCount == 0) return;
  // The pool's length comes from the highest index in use: a largest of 9 means 10 entries, 70
  // shorts. Bones and frames may share an entry, so the pool is turned once as a whole, not per
  // reference.
  int largest = 0;
  for (int f = 0; f < h->frameCount; f++)
    for (int b = 0; b < h->boneCount; b++) largest = std::max(largest, MDXA_PoolIndex(h, f, b));
  T2_LittleShorts(reinterpret_cast<uint8_t*>(h) + h->poolOffset, 7LL * (largest + 1));
}

bool CheckFile(const uint8_t* data, int length, char* why, int whySize, void*) {
  return T2_CheckMDXA(data, length, why, whySize);
}

}  // namespace

t2LoadResult_t R_LoadMDXA(void* buffer, int length, const char* fileName, int& inHostOrder) {
  t2LoadResult_t result{};
  const int fileSize = T2_CheckFileHeader("R_LoadMDXA", buffer, length, sizeof(mdxaHeader_t), MDXA_VERSION,
                                          fileName, inHostOrder, CheckFile, nullptr);
  if (fileSize < 0) return result;

  result.modelType = MOD_MDXA;
  result.dataSize = fileSize;
  qboolean cached = inHostOrder ? qtrue : qfalse;
  void* image = t2Models && t2Models->CacheImage
                    ? t2Models->CacheImage(fileSize, buffer, fileName, &cached, TAG_MODEL_GLA)
                    : buffer;
  mdxaHeader_t* h = static_cast<mdxaHeader_t*>(image);
  result.image = image;
  // An image already in host order must skip this: on a big-endian machine a second pass would
  // swap the words back.
  if (!cached) {
    inHostOrder = 1;
    T2_LittleWords(&h->ident, 2);
    T2_LittleWords(&h->frameCount, 6);
  }
  if (h->frameCount <= 0) {
    T2_Warning("R_LoadMDXA: %s has no frames\n", fileName);
    return result;
  }
  if (!cached) ConvertSkeleton(h);
  result.ok = true;
  return result;
}
