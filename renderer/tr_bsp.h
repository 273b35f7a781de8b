// What the level loader's files share: the checked view of a level image's lumps and the
// steps each file supplies.
#pragma once

#include <cstring>

#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"
#include "renderer/tr_world.h"

// A level image with its header checked: every lump lies inside the file.
struct LevelSource {
  LevelSource(const byte* data, int length, const char* worldName);

  // The lump's record count; a length that is not whole records is a drop error.
  int Count(int lump, int recordSize) const;
  // first .. first + count - 1 must lie in 0 .. total - 1.
  void CheckRange(int64_t first, int64_t count, int64_t total, const char* what, int index) const;
  // File records may sit at any alignment, so they are copied out rather than cast.
  template <class T>
  void Read(int lump, int64_t index, T* out) const {
    std::memcpy(out, image + lumps[lump].fileofs + index * static_cast<int64_t>(sizeof(T)), sizeof(T));
  }
  template <class T>
  T* Alloc(int64_t count, memtag_t tag = TAG_HUNKALLOC, bool zero = true) const {
    if (count < 0) count = 0;
    return static_cast<T*>(AllocBytes(count * static_cast<int64_t>(sizeof(T)), tag, zero));
  }
  void* AllocBytes(int64_t bytes, memtag_t tag, bool zero) const;

  const byte* image;
  const char* name;  // the world's name, for messages
  lump_t lumps[BSP_HEADER_LUMPS];
};

// The lightmap set of fog shaders.
extern const int fogLightmaps[MAX_LIGHTMAP_STYLES];

void R_LoadLightmaps(LevelSource& src, world_t* w);
void R_LoadSurfaces(LevelSource& src, world_t* w, int instance);
void R_LoadLightGrid(LevelSource& src, world_t* w);
void R_LoadLightGridArray(LevelSource& src, world_t* w);
