// The instance registry (512 slots named by generation handles), the two animation time
// bases, the model registry's services and the model pointer setup every entry point runs.
#include <cstdarg>
#include <cstdio>

#include "skeletal/t2_local.h"

const t2ModelRegistry_t* t2Models = nullptr;
int T2TimeBases[2] = {0, 0};

void T2_SetModelRegistry(const t2ModelRegistry_t* registry) { t2Models = registry; }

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
    mIds[slot] = slot + T2_MAX_INSTANCES;
    mFreeSlots.push_back(slot);
  }
}

int Tholk2InfoArray::New() {
  if (mFreeSlots.empty()) Com_Error(ERR_FATAL, "Out of tholk2 info slots");
  const int slot = mFreeSlots.front();
  mFreeSlots.pop_front();
  return mIds[slot];
}

void Tholk2InfoArray::Delete(int handle) {
  if (!IsValid(handle)) return;
  const int slot = handle & (T2_MAX_INSTANCES - 1);
  for (CTholk2Info& model : mInfos[slot]) {
    RemoveBoneCache(model.boneCache);
    model.boneCache = nullptr;
  }
  mInfos[slot].clear();
  mIds[slot] += T2_MAX_INSTANCES;
  mFreeSlots.push_front(slot);
}

bool Tholk2InfoArray::IsValid(int handle) const {
  return handle != 0 && mIds[handle & (T2_MAX_INSTANCES - 1)] == handle;
}

std::vector<CTholk2Info>& Tholk2InfoArray::Get(int handle) { return mInfos[handle & (T2_MAX_INSTANCES - 1)]; }
const std::vector<CTholk2Info>& Tholk2InfoArray::Get(int handle) const {
  return mInfos[handle & (T2_MAX_INSTANCES - 1)];
}

ITholk2InfoArray* TheTholk2InfoArray() {
  static Tholk2InfoArray* registry = new Tholk2InfoArray;  // lives to the end of the process
  return registry;
}

void T2API_SetTime(int time, int index) {
  if (index == 0 || index == 1) T2TimeBases[index] = time;
  if (T2TimeBases[1] > T2TimeBases[0] + 200) T2TimeBases[1] = 0;
}

int T2API_GetTime(int) { return T2TimeBases[1] ? T2TimeBases[1] : T2TimeBases[0]; }

namespace {

bool ClearPointers(CTholk2Info* model) {
  model->meshHeader = nullptr;
  model->meshSize = 0;
  model->skeletonHeader = nullptr;
  model->skeletonSize = 0;
  return false;
}

}  // namespace

bool T2_SetupModelPointers(CTholk2Info* model) {
  if (!model) return false;
  model->pointersValid = false;
  if (model->modelIndex == -1 || !t2Models || !t2Models->RegisterModel) return ClearPointers(model);
  model->fileName[sizeof(model->fileName) - 1] = 0;
  model->modelHandle = t2Models->RegisterModel(model->fileName);
  mdxmHeader_t* mesh = t2Models->GetMesh ? t2Models->GetMesh(model->modelHandle) : nullptr;
  if (!mesh) return ClearPointers(model);
  model->meshHeader = mesh;
  if (model->meshSize && model->meshSize != mesh->fileSize)
    Com_Error(ERR_DROP, "Tholk2 model was reloaded and has changed, map must be restarted.\n");
  model->meshSize = mesh->fileSize;

  // The offset is the game's: a sum beyond the handles names no skeleton.
  const int64_t skeletonHandle = static_cast<int64_t>(mesh->skeletonHandle) + model->animIndexOffset;
  mdxaHeader_t* skeleton = t2Models->GetSkeleton && skeletonHandle == static_cast<int>(skeletonHandle)
                               ? t2Models->GetSkeleton(static_cast<int>(skeletonHandle))
                               : nullptr;
  if (!skeleton) Com_Error(ERR_DROP, "Tholk2 Model has no mdxa (gla) %s", model->fileName);
  model->skeletonHeader = skeleton;
  if (model->skeletonSize && model->skeletonSize != skeleton->fileSize)
    Com_Error(ERR_DROP, "Tholk2 model was reloaded and has changed, map must be restarted.\n");
  model->skeletonSize = skeleton->fileSize;
  model->pointersValid = true;
  return true;
}

bool T2_TestModelPointers(CTholk2Info* model) { return T2_SetupModelPointers(model); }

bool T2_SetupModelPointers(CTholk2Info_v& instance) {
  bool any = false;
  if (!instance.IsValid()) return false;
  for (CTholk2Info& model : instance.Array()) any = T2_SetupModelPointers(&model) || any;
  return any;
}

void T2_CopyModelEntries(const std::vector<CTholk2Info>& from, std::vector<CTholk2Info>& to) {
  to = from;
  for (CTholk2Info& model : to) {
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
  for (CTholk2Info& model : mine) {
    RemoveBoneCache(model.boneCache);
    model.boneCache = nullptr;
  }
  T2_CopyModelEntries(from.Array(), mine);
}
