// The registry image "t2infoarray": every instance written into one block for the persistent
// store when the renderer restarts, and the registry rebuilt from it at the next start.
#include <array>
#include <vector>

#include "skeletal/t2_records.h"

namespace {

const char* const kImageName = "t2infoarray";

}  // namespace

size_t T2_RegistryImageSize(const Tholk2InfoArray& registry) {
  size_t size = 4 + 4 * registry.FreeSlots().size() + 4 * T2_MAX_INSTANCES;
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) {
    size += 4;
    for (const CTholk2Info& model : registry.Slot(slot)) size += T2_ModelRecordSize(model);
  }
  return size;
}

void T2_WriteRegistryImage(const Tholk2InfoArray& registry, unsigned char* out) {
  out = T2_WriteInt(static_cast<int32_t>(registry.FreeSlots().size()), out);
  for (int slot : registry.FreeSlots()) out = T2_WriteInt(slot, out);
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) out = T2_WriteInt(registry.SlotId(slot), out);
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) {
    const std::vector<CTholk2Info>& models = registry.Slot(slot);
    out = T2_WriteInt(static_cast<int32_t>(models.size()), out);
    for (const CTholk2Info& model : models) out = T2_WriteModelRecord(model, out);
  }
}

const char* T2_ReadRegistryImage(Tholk2InfoArray& registry, const void* data, size_t length) {
  T2RecordReader reader(data, length);
  int32_t freeCount = 0;
  if (!reader.Int(freeCount) || freeCount < 0 || freeCount > T2_MAX_INSTANCES) return "its free-slot count is wrong";
  std::list<int> freeSlots;
  std::array<bool, T2_MAX_INSTANCES> isFree{};
  for (int i = 0; i < freeCount; i++) {
    int32_t slot = -1;
    if (!reader.Int(slot)) return "it is truncated";
    if (slot < 0 || slot >= T2_MAX_INSTANCES || isFree[slot]) return "a free slot number is wrong";
    isFree[slot] = true;
    freeSlots.push_back(slot);
  }
  std::array<int32_t, T2_MAX_INSTANCES> ids{};
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) {
    // An id names its own slot, and 0 is never a handle.
    if (!reader.Int(ids[slot])) return "it is truncated";
    if (ids[slot] <= 0 || (ids[slot] & (T2_MAX_INSTANCES - 1)) != slot) return "a slot id is wrong";
  }
  std::vector<std::vector<T2StoredModel>> slots(T2_MAX_INSTANCES);
  constexpr size_t kSmallestRecord = sizeof(t2ModelBlock_t) + 12;
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) {
    int32_t count = 0;
    if (!reader.Int(count)) return "it is truncated";
    if (count < 0 || static_cast<size_t>(count) > reader.Left() / kSmallestRecord) return "a model count is wrong";
    // A free slot is handed out as it stands: it holds nothing.
    if (count && isFree[slot]) return "a free slot holds models";
    slots[slot].resize(static_cast<size_t>(count));
    for (T2StoredModel& record : slots[slot])
      if (!reader.Model(record)) return "a model record is truncated";
    for (int i = 0; i < count; i++)
      if (const char* what = T2_RecordError(slots[slot], i)) return what;
  }
  if (reader.Left()) return "it holds more than its records";

  registry.SetSlotIds(ids.data(), freeSlots);
  for (int slot = 0; slot < T2_MAX_INSTANCES; slot++) {
    std::vector<CTholk2Info>& models = registry.Slot(slot);
    for (CTholk2Info& model : models) RemoveBoneCache(model.boneCache);
    models.clear();
    models.resize(slots[slot].size());
    for (size_t i = 0; i < models.size(); i++) {
      T2_ApplyRecord(models[i], slots[slot][i]);
      models[i].restoredUnchecked = models[i].modelIndex != -1;
    }
  }
  return nullptr;
}

// The image's block is the import table's zone's, as is the store that holds it.
void SaveTholk2InfoArray() {
  if (!t2Imports || !t2Imports->PD_Store || !t2Imports->Malloc || !t2Imports->Free) return;
  const Tholk2InfoArray& registry = *static_cast<Tholk2InfoArray*>(TheTholk2InfoArray());
  const size_t size = T2_RegistryImageSize(registry);
  void* block = t2Imports->Malloc(static_cast<int>(size), TAG_THOLK2, qfalse, 4);
  T2_WriteRegistryImage(registry, static_cast<unsigned char*>(block));
  if (!t2Imports->PD_Store(kImageName, block, static_cast<unsigned int>(size))) {
    Com_Printf("^1ERROR: Failed to store persistent renderer data.\n");
    t2Imports->Free(block);
  }
}

void RestoreTholk2InfoArray() {
  const bool existed = T2_RegistryExists();
  Tholk2InfoArray& registry = *static_cast<Tholk2InfoArray*>(TheTholk2InfoArray());
  if (!t2Imports || !t2Imports->PD_Load || !t2Imports->Free) return;
  unsigned int length = 0;
  void* image = t2Imports->PD_Load(kImageName, &length);
  if (!image) return;
  // A registry that lived through the restart is newer than its image; the image is taken
  // anyway so that it holds no store entry.
  if (!existed) {
    if (const char* what = T2_ReadRegistryImage(registry, image, length))
      T2_Warning("The skeletal registry image is damaged (%s); instances start afresh.\n", what);
  }
  t2Imports->Free(image);
}
