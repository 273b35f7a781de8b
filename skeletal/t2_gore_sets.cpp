// Gore sets by tag (each model with marks refers to one, instance copies share it by its
// reference count) and the gore records their marks point at, tagged in blocks of 256 per add.
#include <map>
#include <memory>

#include "skeletal/t2_local.h"

namespace {

// Never destroyed: a set's destructor frees zone blocks, which must not run after the zone
// itself has gone at exit.
std::map<int, std::unique_ptr<CGoreSet>>& GoreSets() {
  static auto* sets = new std::map<int, std::unique_ptr<CGoreSet>>;
  return *sets;
}
std::map<int, GoreTextureCoordinates>& GoreRecords() {
  static auto* records = new std::map<int, GoreTextureCoordinates>;
  return *records;
}
int CurrentGoreSet = 1;
int CurrentTagUpper = 256;
int CurrentTag = 257;

// The oldest adds are dropped whole once this many records are held.
constexpr size_t kMaxGoreRecords = 500;

void FreePieces(GoreTextureCoordinates& record) {
  for (int32_t*& piece : record.tex) {
    if (piece) Z_Free(piece);
    piece = nullptr;
  }
}

}  // namespace

CGoreSet::~CGoreSet() {
  for (const auto& [surface, mark] : mGoreRecords) DeleteGoreRecord(mark.tag);
  mGoreRecords.clear();
}

CGoreSet* FindGoreSet(int tag) {
  const auto it = GoreSets().find(tag);
  return it == GoreSets().end() ? nullptr : it->second.get();
}

CGoreSet* NewGoreSet() {
  const int tag = CurrentGoreSet++;
  std::unique_ptr<CGoreSet>& slot = GoreSets()[tag];
  slot = std::make_unique<CGoreSet>(tag);
  return slot.get();
}

void DeleteGoreSet(int tag) {
  const auto it = GoreSets().find(tag);
  if (it == GoreSets().end()) return;
  if (it->second->mRefCount < 2) GoreSets().erase(it);
  else it->second->mRefCount--;
}

GoreTextureCoordinates* FindGoreRecord(int tag) {
  const auto it = GoreRecords().find(tag);
  return it == GoreRecords().end() ? nullptr : &it->second;
}

void DeleteGoreRecord(int tag) {
  const auto it = GoreRecords().find(tag);
  if (it == GoreRecords().end()) return;
  FreePieces(it->second);
  GoreRecords().erase(it);
}

int AllocGoreRecord() {
  auto& records = GoreRecords();
  while (records.size() > kMaxGoreRecords) {
    const int block = records.begin()->first & ~255;
    while (!records.empty() && (records.begin()->first & ~255) == block) {
      FreePieces(records.begin()->second);
      records.erase(records.begin());
    }
  }
  const int tag = CurrentTag++;
  FreePieces(records[tag]);  // a tag wrapped round onto a live record
  return tag;
}

std::map<std::pair<int, int>, int>& GoreTagsTemp() {
  static auto* tags = new std::map<std::pair<int, int>, int>;
  return *tags;
}

void ResetGoreTag() {
  GoreTagsTemp().clear();
  CurrentTag = CurrentTagUpper;
  CurrentTagUpper += 256;
}

int T2_GoreRecordCount() { return static_cast<int>(GoreRecords().size()); }
