// The instance registry (512 slots named by generation handles), the two animation time
// bases, the model registry's services and the model pointer setup every entry point runs.
#include <cstdarg>
#include <cstdio>

#include "skeletal/t2_file_check.h"
#include "skeletal/t2_local.h"
#include "skeletal/t2_records.h"

// Hands out handles to model lists and binds each model to its loaded mesh and skeleton. A handle
// carries the slot in its low nine bits and a generation above them, so deleting an instance makes
// old handles fail the comparison in IsValid. Pointer setup goes through the registered model
// services on each call, compares file sizes with the last successful setup, and marks a model
// valid only once both files are accepted. Copies share gore sets by reference count but start
// without a bone cache.
const t2ModelRegistry_t* t2Models = nullptr;
const rendererImport_t* t2Imports = nullptr;
int T2TimeBases[2] = {0, 0};

void T2_SetModelRegistry(const t2ModelRegistry_t* registry) { t2Models = registry; }
void T2_SetRendererImports(const rendererImport_t* imports) { t2Imports = imports; }

// The message is cut to the buffer size, then printed through %s so that a percent sign in it is
// not taken as a format.
void T2_Warning(const char* fmt, ...) {
  char text[MAXPRINTMSG];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  Com_Printf("^3%s", text);
}

Tholk2InfoArray::Tholk2InfoArray() {
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) {
    // Starting at slot + 512 keeps 0 free to mean no instance: slot 0 first gives handle 512.
    mIds[slot] = slot + T2_MAX_INSTANCES;
    mFreeSlots.push_back(slot);
  }
}

int Tholk2InfoArray::New() {
  // The error must not return, since front() on an empty list is undefined.
  if (mFreeSlots.empty()) Com_Error(ERR_FATAL, "Out of tholk2 info slots");
  const int slot = mFreeSlots.front();
  mFreeSlots.pop_front();
  return mIds[slot];
}

// A stale or zero handle is ignored, so a second delete of the same handle does nothing.
void Tholk2InfoArray::Delete(int handle) {
  if (!IsValid(handle)) return;
  const int slot = handle & (T2_MAX_INSTANCES - 1);
  for (CTholk2Info& model : mInfos[slot]) {
    RemoveBoneCache(model.boneCache);
    model.boneCache = nullptr;
  }
  mInfos[slot].clear();
  // Moves the slot to its next generation: handle 517 is slot 5, whose id becomes 1029, so 517 no
  // longer matches.
  mIds[slot] += T2_MAX_INSTANCES;
  mFreeSlots.push_front(slot);
}

bool Tholk2InfoArray::IsValid(int handle) const {
  // The mask brings whatever int is passed into 0 to 511, so the array access stays in range
  // before the handle is known to be good.
  return handle != 0 && mIds[handle & (T2_MAX_INSTANCES - 1)] == handle;
}

// Makes no validity check: a stale handle reaches whatever the slot holds now, so test IsValid
// first.
std::vector<CTholk2Info>& Tholk2InfoArray::Get(int handle) { return mInfos[handle & (T2_MAX_INSTANCES - 1)]; }
const std::vector<CTholk2Info>& Tholk2InfoArray::Get(int handle) const {
  return mInfos[handle & (T2_MAX_INSTANCES - 1)];
}

// Expects one id for each of the 512 slots, and leaves the model lists as they are.
void Tholk2InfoArray::SetSlotIds(const int32_t* ids, const std::list<int>& freeSlots) {
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) mIds[slot] = ids[slot];
  mFreeSlots = freeSlots;
}

namespace {
Tholk2InfoArray* theRegistry = nullptr;  // lives to the end of the process once made
}  // namespace

ITholk2InfoArray* TheTholk2InfoArray() {
  if (!theRegistry) theRegistry = new Tholk2InfoArray;
  return theRegistry;
}

bool T2_RegistryExists() { return theRegistry != nullptr; }

void T2API_SetTime(int time, int index) {
  if (index == 0 || index == 1) T2TimeBases[index] = time;
  // Runs whichever index was passed. Clearing base 1 sends T2API_GetTime back to base 0.
  if (Com_TimeDiff(T2TimeBases[1], T2TimeBases[0]) > 200) T2TimeBases[1] = 0;
}

// The argument is ignored; a zero in base 1 means it is not in use.
int T2API_GetTime(int) { return T2TimeBases[1] ? T2TimeBases[1] : T2TimeBases[0]; }

namespace {

// Zeroing the sizes also forgets the old files, so the next setup accepts a different size. The
// false result lets callers return this directly.
bool ClearPointers(CTholk2Info* model) {
  model->meshHeader = nullptr;
  model->meshSize = 0;
  model->skeletonHeader = nullptr;
  model->skeletonSize = 0;
  return false;
}

// The registered mesh of a file and the skeleton it names with the offset; null for either
// that is missing.
void LookUp(const char* fileName, int animIndexOffset, qhandle_t* handle, mdxmHeader_t** mesh,
            mdxaHeader_t** skeleton) {
  *handle = t2Models->RegisterModel(fileName);
  *mesh = t2Models->GetMesh ? t2Models->GetMesh(*handle) : nullptr;
  *skeleton = nullptr;
  if (!*mesh) return;
  // The offset is the game's: a sum beyond the handles names no skeleton.
  const int64_t skeletonHandle = static_cast<int64_t>((*mesh)->skeletonHandle) + animIndexOffset;
  if (t2Models->GetSkeleton && skeletonHandle == static_cast<int>(skeletonHandle))
    *skeleton = t2Models->GetSkeleton(static_cast<int>(skeletonHandle));
}

}  // namespace

bool T2_SkeletonFitsMesh(const mdxmHeader_t* mesh, const mdxaHeader_t* skeleton, char* why, int whySize) {
  // The loader checked the mesh's bones against its own skeleton only.
  const mdxaHeader_t* own = t2Models->GetSkeleton ? t2Models->GetSkeleton(mesh->skeletonHandle) : nullptr;
  // A skeleton with at least as many bones as the mesh's own needs no scan: if its own has 72, one
  // of 80 passes here and one of 53 is checked surface by surface.
  if (skeleton == own || (own && skeleton->boneCount >= own->boneCount)) return true;
  return T2_CheckMeshBoneRefs(mesh, skeleton->boneCount, why, whySize);
}

bool T2_SetupModelPointers(CTholk2Info* model) {
  if (!model) return false;
  // Lowered first so that each early return or raised error before the end leaves the model marked
  // unusable.
  model->pointersValid = false;
  if (model->modelIndex == -1 || !t2Models || !t2Models->RegisterModel) return ClearPointers(model);
  model->fileName[sizeof(model->fileName) - 1] = 0;
  mdxmHeader_t* mesh;
  mdxaHeader_t* skeleton;
  LookUp(model->fileName, model->animIndexOffset, &model->modelHandle, &mesh, &skeleton);
  if (!mesh) return ClearPointers(model);
  model->meshHeader = mesh;
  // A size of zero means no earlier setup to compare with. A changed size is an error because
  // state built on the old file may no longer fit.
  if (model->meshSize && model->meshSize != mesh->fileSize)
    Com_Error(ERR_DROP, "Tholk2 model was reloaded and has changed, map must be restarted.\n");
  model->meshSize = mesh->fileSize;
  if (!skeleton) Com_Error(ERR_DROP, "Tholk2 Model has no mdxa (gla) %s", model->fileName);
  // The animation index offset may choose a skeleton that lacks bones the mesh is skinned to.
  char why[128];
  if (!T2_SkeletonFitsMesh(mesh, skeleton, why, sizeof(why))) {
    // Remembers the refused skeleton so the warning appears once for it, not on each setup call.
    if (model->refusedSkeleton != skeleton)
      T2_Warning("Tholk2 model %s cannot use skeleton %s: %s\n", model->fileName, skeleton->name, why);
    model->refusedSkeleton = skeleton;
    return ClearPointers(model);
  }
  model->refusedSkeleton = nullptr;
  model->skeletonHeader = skeleton;
  if (model->skeletonSize && model->skeletonSize != skeleton->fileSize)
    Com_Error(ERR_DROP, "Tholk2 model was reloaded and has changed, map must be restarted.\n");
  model->skeletonSize = skeleton->fileSize;
  model->pointersValid = true;
  if (model->restoredUnchecked) {
    // Restored lists name bones and surfaces of the file as it was when they were stored.
    model->restoredUnchecked = false;
    if (const char* what = T2_MeshIndexError(*model, model->surfaceList, model->boneList, model->boltList,
                                             mesh, skeleton))
      Com_Error(ERR_DROP, "Tholk2 model %s was restored with its %s out of range", model->fileName, what);
  }
  return true;
}

bool T2_LookUpModelFiles(const t2ModelBlock_t& block, const mdxmHeader_t** mesh, const mdxaHeader_t** skeleton) {
  *mesh = nullptr;
  *skeleton = nullptr;
  if (block.modelIndex == -1 || !block.fileName[0] || !t2Models || !t2Models->RegisterModel) return false;
  char fileName[sizeof(block.fileName)];
  Y_strncpyz(fileName, block.fileName, sizeof(fileName));
  qhandle_t handle;
  mdxmHeader_t* m;
  mdxaHeader_t* s;
  LookUp(fileName, block.animIndexOffset, &handle, &m, &s);
  *mesh = m;
  *skeleton = s;
  // On false the mesh may still be set, when just its skeleton is missing.
  return m && s;
}

bool T2_TestModelPointers(CTholk2Info* model) { return T2_SetupModelPointers(model); }

bool T2_SetupModelPointers(CTholk2Info_v& instance) {
  bool any = false;
  if (!instance.IsValid()) return false;
  // The call stands left of the || so that later models are set up even after one has succeeded.
  for (CTholk2Info& model : instance.Array()) any = T2_SetupModelPointers(&model) || any;
  return any;
}

void T2_CopyModelEntries(const std::vector<CTholk2Info>& from, std::vector<CTholk2Info>& to) {
  to = from;
  for (CTholk2Info& model : to) {
    // The plain copy duplicated these pointers; keeping the cache would let two entries release
    // the same one.
    model.boneCache = nullptr;
    model.transformedVerts = nullptr;
    model.skeletonStamp = 0;
    model.meshStamp = 0;
    if (model.goreSetTag) {
      if (CGoreSet* set = FindGoreSet(model.goreSetTag)) set->mRefCount++;
    }
  }
}

void CTholk2Info_v::DeepCopy(const CTholk2Info_v& from) {
  // Copying an instance onto itself would free what it copies; an invalid target names a
  // slot that may be someone else's.
  if (from.mItem == mItem || !IsValid() || !from.IsValid()) return;
  std::vector<CTholk2Info>& mine = Array();
  // What the target holds is released first, because the copy overwrites its cache pointers and
  // gore tags.
  for (CTholk2Info& model : mine) {
    T2_ReleaseGore(model);
    RemoveBoneCache(model.boneCache);
    model.boneCache = nullptr;
  }
  T2_CopyModelEntries(from.Array(), mine);
}
