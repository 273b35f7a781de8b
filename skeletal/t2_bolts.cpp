// Bolts on bones and surfaces with their use counts, and the entry points that add and
// remove them.
#include "skeletal/t2_local.h"

namespace {

// Both numbers at -1 mark a slot as free. Slots are recycled, not erased, because callers hold
// bolts by their index in the list.
bool Free(const boltInfo_t& bolt) { return bolt.boneNumber == -1 && bolt.surfaceNumber == -1; }

int FirstFree(const std::vector<boltInfo_t>& bolts) {
  for (size_t i = 0; i < bolts.size(); i++)
    if (Free(bolts[i])) return static_cast<int>(i);
  return -1;
}

// The new bolt starts with a use count of 1, for the caller that asked for it.
int Append(std::vector<boltInfo_t>& bolts, int bone, int surface, int type) {
  bolts.push_back(boltInfo_t{bone, surface, type, 1});
  return static_cast<int>(bolts.size()) - 1;
}

}  // namespace

// Surface names are tried before bone names, so a name shared by both gives a surface bolt. A
// repeated request returns the existing index and raises its count. A name found in neither the
// mesh nor the skeleton gives -1.
int T2_Add_Bolt(CTholk2Info* model, std::vector<boltInfo_t>& bolts, std::vector<surfaceInfo_t>&,
                const char* name) {
  uint32_t flags;
  const int surface = T2_IsSurfaceLegal(model->meshHeader, name, &flags);
  if (surface != -1) {
    for (size_t i = 0; i < bolts.size(); i++) {
      if (bolts[i].surfaceNumber == surface) {
        bolts[i].boltUsed++;
        return static_cast<int>(i);
      }
    }
    const int free = FirstFree(bolts);
    if (free == -1) return Append(bolts, -1, surface, 0);
    // The slot's bone number is already -1, or it would not count as free, so only the surface
    // side is filled in.
    bolts[free].surfaceNumber = surface;
    bolts[free].surfaceType = 0;
    bolts[free].boltUsed = 1;
    return free;
  }

  const mdxaHeader_t* skeleton = model->skeletonHeader;
  int bone = -1;
  for (int b = 0; b < skeleton->boneCount && bone < 0; b++)
    if (!Y_stricmp(MDXA_Bone(skeleton, b)->name, name)) bone = b;
  if (bone < 0) return -1;
  for (size_t i = 0; i < bolts.size(); i++) {
    if (bolts[i].boneNumber == bone) {
      bolts[i].boltUsed++;
      return static_cast<int>(i);
    }
  }
  const int free = FirstFree(bolts);
  if (free == -1) return Append(bolts, bone, -1, 0);
  bolts[free].boneNumber = bone;
  bolts[free].surfaceType = 0;
  bolts[free].boltUsed = 1;
  return free;
}

// The surface is named by its position in the surface list, not by a name, and the bolt's type
// records that. A position outside the list gives -1.
int T2_Add_Bolt_Surf_Num(CTholk2Info*, std::vector<boltInfo_t>& bolts, std::vector<surfaceInfo_t>& surfaces,
                         int surfaceListIndex) {
  if (surfaceListIndex < 0 || surfaceListIndex >= static_cast<int>(surfaces.size())) return -1;
  for (size_t i = 0; i < bolts.size(); i++) {
    if (bolts[i].surfaceNumber == surfaceListIndex) {
      bolts[i].boltUsed++;
      return static_cast<int>(i);
    }
  }
  const int free = FirstFree(bolts);
  if (free == -1) return Append(bolts, -1, surfaceListIndex, T2_BOLT_ON_GENERATED);
  bolts[free] = boltInfo_t{-1, surfaceListIndex, T2_BOLT_ON_GENERATED, 1};
  return free;
}

// Drops one use, and the slot is freed when none is left: a bolt added twice has a count of 2, so
// the first removal leaves it in place and the second frees it. The vector does not shrink, which
// keeps the other indices valid.
bool T2_Remove_Bolt(std::vector<boltInfo_t>& bolts, int index) {
  if (index < 0 || index >= static_cast<int>(bolts.size())) return false;
  boltInfo_t& bolt = bolts[index];
  if (--bolt.boltUsed <= 0) {
    bolt.boneNumber = -1;
    bolt.surfaceNumber = -1;
  }
  return true;
}

void T2_Init_Bolt_List(std::vector<boltInfo_t>& bolts) { bolts.clear(); }

// Gives -1 for a null model or name and when the model's pointers can't be set up. The setup has
// to come first, since the search reads the mesh and skeleton headers.
int T2API_AddBolt(CTholk2Info* model, const char* boneOrSurfaceName) {
  if (!model || !boneOrSurfaceName || !T2_SetupModelPointers(model)) return -1;
  return T2_Add_Bolt(model, model->boltList, model->surfaceList, boneOrSurfaceName);
}

int T2API_AddBoltSurfNum(CTholk2Info* model, int surfaceListIndex) {
  if (!model || !T2_SetupModelPointers(model)) return -1;
  return T2_Add_Bolt_Surf_Num(model, model->boltList, model->surfaceList, surfaceListIndex);
}

qboolean T2API_RemoveBolt(CTholk2Info* model, int boltIndex) {
  if (!model || !T2_SetupModelPointers(model)) return qfalse;
  return T2_Remove_Bolt(model->boltList, boltIndex) ? qtrue : qfalse;
}
