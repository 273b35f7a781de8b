// The model record that the registry image and the savegame chunk share (a model's stored
// block and its surface, bone and bolt lists), its writer, its bounded reader and the checks
// of the indexes it carries.
#pragma once

#include <cstddef>
#include <vector>

#include "skeletal/t2_local.h"

// A model record as read, before anything of it reaches an instance.
struct T2StoredModel {
  t2ModelBlock_t block;
  std::vector<surfaceInfo_t> surfaces;
  std::vector<boneInfo_t> bones;
  std::vector<boltInfo_t> bolts;
};

// Reads host-order words and records from a byte range, never beyond it: a count that does
// not fit in the bytes left fails before anything is allocated.
class T2RecordReader {
 public:
  T2RecordReader(const void* data, size_t length)
      : p_(static_cast<const unsigned char*>(data)), left_(data ? length : 0) {}
  bool Int(int32_t& out);
  bool Model(T2StoredModel& out);
  size_t Left() const { return left_; }

 private:
  bool Raw(void* out, size_t n);
  template <typename T>
  bool Records(std::vector<T>& out);
  const unsigned char* p_;
  size_t left_;
};

size_t T2_ModelRecordSize(const CTholk2Info& model);
// Writes one model record at out; returns where it ends.
unsigned char* T2_WriteModelRecord(const CTholk2Info& model, unsigned char* out);
unsigned char* T2_WriteInt(int32_t value, unsigned char* out);

// What is wrong with the indexes of record `index` of an instance's records that need no
// model file (bolt links, the new origin, generated-surface bolts); null when sound.
const char* T2_RecordError(const std::vector<T2StoredModel>& records, int index);
// What is wrong with a model's indexes against its mesh and skeleton; null when sound.
const char* T2_MeshIndexError(const t2ModelBlock_t& block, const std::vector<surfaceInfo_t>& surfaces,
                              const std::vector<boneInfo_t>& bones, const std::vector<boltInfo_t>& bolts,
                              const mdxmHeader_t* mesh, const mdxaHeader_t* skeleton);
// The mesh and skeleton a stored model names, as the model pointer setup finds them; false
// when either is missing (nothing is raised).
bool T2_LookUpModelFiles(const t2ModelBlock_t& block, const mdxmHeader_t** mesh, const mdxaHeader_t** skeleton);
// Whether the skeleton has every bone the mesh's surfaces name; why says which it lacks.
bool T2_SkeletonFitsMesh(const mdxmHeader_t* mesh, const mdxaHeader_t* skeleton, char* why, int whySize);
// Puts a record on an entry: its block and lists; every run-time field starts afresh.
void T2_ApplyRecord(CTholk2Info& entry, const T2StoredModel& record);
