// The shared model record: writing it, reading it within its bytes, and checking what it
// restores that later code uses as an index.
#include "skeletal/t2_records.h"

#include <cstring>
#include <type_traits>

// Flattens a model into bytes and restores it: the fixed block, then surfaces, bones and bolts,
// each list behind its count. Elements are copied as raw memory, so their types must be trivially
// copyable. The size function has to agree with the writer, which checks no bound, while the
// reader stops at the first part that does not fit. Restored indexes are checked in two stages,
// first against the records alone and then against the mesh and skeleton.
static_assert(std::is_trivially_copyable_v<t2ModelBlock_t> && std::is_trivially_copyable_v<boneInfo_t>);

bool T2RecordReader::Raw(void* out, size_t n) {
  if (n > left_) return false;
  if (n) std::memcpy(out, p_, n);
  p_ += n;
  left_ -= n;
  return true;
}

bool T2RecordReader::Int(int32_t& out) { return Raw(&out, sizeof(out)); }

template <typename T>
bool T2RecordReader::Records(std::vector<T>& out) {
  int32_t count = 0;
  // Dividing the bytes left avoids the overflow that count times size could have. With 100 bytes
  // left and 40-byte records, 100 / 40 is 2, so a count of 3 fails.
  if (!Int(count) || count < 0 || static_cast<size_t>(count) > left_ / sizeof(T)) return false;
  out.resize(static_cast<size_t>(count));
  return Raw(out.data(), sizeof(T) * out.size());
}

// The read order must match T2_WriteModelRecord. A failure part way leaves out partly filled, so
// its contents count only when this returns true.
bool T2RecordReader::Model(T2StoredModel& out) {
  if (!Raw(&out.block, sizeof(out.block))) return false;
  // The name becomes a path: it ends inside its field whatever the bytes said.
  out.block.fileName[sizeof(out.block.fileName) - 1] = 0;
  return Records(out.surfaces) && Records(out.bones) && Records(out.bolts);
}

size_t T2_ModelRecordSize(const CTholk2Info& model) {
  // The 12 stands for three 4-byte counts, one ahead of each list.
  return sizeof(t2ModelBlock_t) + 12 + sizeof(surfaceInfo_t) * model.surfaceList.size() +
         sizeof(boneInfo_t) * model.boneList.size() + sizeof(boltInfo_t) * model.boltList.size();
}

unsigned char* T2_WriteInt(int32_t value, unsigned char* out) {
  std::memcpy(out, &value, sizeof(value));
  return out + sizeof(value);
}

namespace {

template <typename T>
unsigned char* WriteList(const std::vector<T>& list, unsigned char* out) {
  out = T2_WriteInt(static_cast<int32_t>(list.size()), out);
  if (!list.empty()) std::memcpy(out, list.data(), sizeof(T) * list.size());
  return out + sizeof(T) * list.size();
}

bool FreeBolt(const boltInfo_t& b) { return b.boneNumber == -1 && b.surfaceNumber == -1; }

}  // namespace

unsigned char* T2_WriteModelRecord(const CTholk2Info& model, unsigned char* out) {
  // The cast narrows the copy to the stored base part, which keeps the run-time fields out of the
  // record.
  std::memcpy(out, static_cast<const t2ModelBlock_t*>(&model), sizeof(t2ModelBlock_t));
  out += sizeof(t2ModelBlock_t);
  out = WriteList(model.surfaceList, out);
  out = WriteList(model.boneList, out);
  return WriteList(model.boltList, out);
}

// Takes the whole set of records because a bolt link points into another one. The index itself
// must already be in range.
const char* T2_RecordError(const std::vector<T2StoredModel>& records, int index) {
  const T2StoredModel& r = records[index];
  if (r.block.modelIndex == -1) return nullptr;  // a free entry: nothing of it is used
  const int bolts = static_cast<int>(r.bolts.size());
  if (r.block.newOrigin != -1 && (r.block.newOrigin < 0 || r.block.newOrigin >= bolts)) return "new origin";
  if ((r.block.flags & T2FLAG_NEW_ORIGIN) && r.block.newOrigin == -1) return "new origin";
  if (r.block.boltLink != -1) {
    // The link packs two 10-bit numbers: 2053 is 2 * 1024 + 5, so parent 2 and bolt 5. The parent
    // must be tested before it indexes records.
    const int parent = (r.block.boltLink >> 10) & 0x3FF;
    const int bolt = r.block.boltLink & 0x3FF;
    if (r.block.boltLink < 0 || parent >= static_cast<int>(records.size()) ||
        bolt >= static_cast<int>(records[parent].bolts.size()))
      return "bolt link";
  }
  for (const boltInfo_t& b : r.bolts) {
    if (FreeBolt(b)) continue;
    if (b.surfaceType != 0 && b.surfaceType != T2_BOLT_ON_GENERATED) return "bolt";
    if (b.boneNumber < -1 || b.surfaceNumber < -1) return "bolt";
    // A generated bolt's surface number is a position in this record's surface list, not a mesh
    // surface, so it can be checked without the model file.
    if (b.surfaceType == T2_BOLT_ON_GENERATED &&
        (b.boneNumber != -1 || b.surfaceNumber >= static_cast<int>(r.surfaces.size())))
      return "bolt";
  }
  for (const boneInfo_t& b : r.bones)
    if (b.boneNumber < -1) return "bone number";
  if (r.block.rootSurface < 0) return "root surface";
  if (r.block.customSkin >= T2_MAX_CUSTOM_SKINS) return "custom skin";
  return nullptr;
}

const char* T2_MeshIndexError(const t2ModelBlock_t& block, const std::vector<surfaceInfo_t>& surfaces,
                              const std::vector<boneInfo_t>& bones, const std::vector<boltInfo_t>& bolts,
                              const mdxmHeader_t* mesh, const mdxaHeader_t* skeleton) {
  if (block.rootSurface < 0 || block.rootSurface >= mesh->surfaceCount) return "root surface";
  for (const surfaceInfo_t& s : surfaces) {
    if (s.surfaceNumber == -1) continue;
    if (s.surfaceNumber == T2_GENERATED_SURFACE) {
      // Its surface and triangle are taken as the game gave them and checked where used.
      if (s.genLod < 0 || s.genLod >= mesh->lodCount) return "generated surface";
    } else if (s.surfaceNumber < 0 || s.surfaceNumber >= mesh->surfaceCount) {
      return "surface number";
    }
  }
  for (const boneInfo_t& b : bones) {
    if (b.boneNumber != -1 && (b.boneNumber < 0 || b.boneNumber >= skeleton->boneCount)) return "bone number";
    // A timed animation's range lies within the frames, its ends one step beyond either side.
    if (b.flags & (BFLAG_ANIM | BFLAG_ANIM_LOOP)) {
      // With a frameCount of 20, -1 to 20 pass while -2 and 21 are refused.
      for (const int frame : {b.startFrame, b.endFrame})
        if (frame < -1 || frame > skeleton->frameCount) return "animation frame";
    }
  }
  for (const boltInfo_t& b : bolts) {
    if (FreeBolt(b)) continue;
    // Only upper bounds are tested here; values below -1 are caught by T2_RecordError.
    if (b.boneNumber >= skeleton->boneCount) return "bolt";
    if (b.boneNumber == -1 && b.surfaceType == 0 && b.surfaceNumber >= mesh->surfaceCount) return "bolt";
  }
  return nullptr;
}

void T2_ApplyRecord(CTholk2Info& entry, const T2StoredModel& record) {
  // Must come before the reset, which overwrites the cache pointer.
  RemoveBoneCache(entry.boneCache);
  entry = CTholk2Info{};
  static_cast<t2ModelBlock_t&>(entry) = record.block;
  entry.surfaceList = record.surfaces;
  entry.boneList = record.bones;
  entry.boltList = record.bolts;
}
