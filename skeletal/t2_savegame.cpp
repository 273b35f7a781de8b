// One instance in a savegame: the "THK2" chunk written through the renderer's savegame
// append, and read back whole or not at all. Leans on the shared model record.
#include <vector>

#include "skeletal/t2_records.h"

namespace {

void ReleaseEntry(CTholk2Info& model) {
  T2_ReleaseGore(model);
  RemoveBoneCache(model.boneCache);
  model.boneCache = nullptr;
}

// Reads and checks a whole payload; null when it can be applied, else what is wrong.
const char* ParseChunk(const void* data, int length, std::vector<T2StoredModel>& records) {
  if (!data || length < 4) return "the payload is truncated";
  T2RecordReader reader(data, static_cast<size_t>(length));
  int32_t count = 0;
  reader.Int(count);
  constexpr size_t kSmallestRecord = sizeof(t2ModelBlock_t) + 12;
  if (count < 0 || static_cast<size_t>(count) > reader.Left() / kSmallestRecord) return "its model count is wrong";
  records.resize(static_cast<size_t>(count));
  for (T2StoredModel& record : records)
    if (!reader.Model(record)) return "a model record is truncated";
  if (reader.Left()) return "it holds more than its records";
  for (int i = 0; i < count; i++) {
    // Tags name gore sets of the process that saved.
    records[i].block.goreSetTag = 0;
    if (const char* what = T2_RecordError(records, i)) return what;
    const mdxmHeader_t* mesh;
    const mdxaHeader_t* skeleton;
    // A model whose file is gone stays unset-up, as the load leaves it.
    if (!T2_LookUpModelFiles(records[i].block, &mesh, &skeleton)) {
      if (mesh) return "a model has no skeleton";
      continue;
    }
    char why[128];
    if (!T2_SkeletonFitsMesh(mesh, skeleton, why, sizeof(why))) return "a model's skeleton lacks bones of its mesh";
    const T2StoredModel& r = records[i];
    if (const char* what = T2_MeshIndexError(r.block, r.surfaces, r.bones, r.bolts, mesh, skeleton)) return what;
  }
  return nullptr;
}

}  // namespace

const char* T2_CheckTholk2Chunk(const void* data, int length) {
  std::vector<T2StoredModel> records;
  return ParseChunk(data, length, records);
}

void T2_SaveTholk2Models(CTholk2Info_v& instance) {
  if (!t2Imports || !t2Imports->SG_Append) return;
  if (!instance.IsValid() || instance.Array().empty()) {
    const int32_t none = 0;
    t2Imports->SG_Append(T2_CHUNK_ID, &none, sizeof(none));
    return;
  }
  const std::vector<CTholk2Info>& models = instance.Array();
  size_t size = 4;
  for (const CTholk2Info& model : models) size += T2_ModelRecordSize(model);
  unsigned char* block = static_cast<unsigned char*>(Z_Malloc(static_cast<int>(size), TAG_THOLK2, qfalse));
  unsigned char* out = T2_WriteInt(static_cast<int32_t>(models.size()), block);
  for (const CTholk2Info& model : models) out = T2_WriteModelRecord(model, out);
  t2Imports->SG_Append(T2_CHUNK_ID, block, static_cast<int>(size));
  Z_Free(block);
}

void T2_LoadTholk2Model(CTholk2Info_v& instance, const char* buffer, int length) {
  std::vector<T2StoredModel> records;
  if (const char* what = ParseChunk(buffer, length, records))
    Com_Error(ERR_DROP, "T2_LoadTholk2Model: the THK2 chunk is damaged: %s", what);

  if (records.empty()) {
    if (instance.IsValid()) {
      for (CTholk2Info& model : instance.Array()) ReleaseEntry(model);
      instance.Array().clear();
    }
    return;
  }
  // A stale handle's low bits may name another instance's slot now.
  if (!instance.IsValid()) instance.Alloc();
  std::vector<CTholk2Info>& models = instance.Array();
  for (size_t i = records.size(); i < models.size(); i++) ReleaseEntry(models[i]);
  models.resize(records.size());
  for (size_t i = 0; i < records.size(); i++) {
    CTholk2Info& entry = models[i];
    T2_ReleaseGore(entry);
    T2_ApplyRecord(entry, records[i]);
    if (entry.modelIndex != -1 && entry.fileName[0]) {
      entry.modelIndex = static_cast<int32_t>(i);
      T2_SetupModelPointers(&entry);
    }
  }
}

void T2API_SaveTholk2Models(CTholk2Info_v& instance) { T2_SaveTholk2Models(instance); }

void T2API_LoadTholk2Models(CTholk2Info_v& instance, char* buffer, int length) {
  T2_LoadTholk2Model(instance, buffer, length);
}
