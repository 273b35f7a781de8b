// The model-file cache that outlives a level, with its shader-request replay, and the media
// levels that decide what a level end may purge.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "renderer/tr_model.h"
#include "renderer/tr_shader.h"

// Set when a level load begins and read when it ends, to decide whether the dissolve is started.
qboolean gbAllowScreenDissolve = qtrue;
// Goes up when the map name changes. Cached images carry the number they were last registered
// under, and the purge compares the two.
int giRegisterMedia_CurrentLevel = 0;

namespace {

// A null diskImage marks an entry that was looked up but has no image yet. The requests hold
// offsets into the image rather than pointers.
struct CachedModel {
  void* diskImage = nullptr;
  int allocSize = 0;
  std::vector<std::pair<int, int>> shaderRequests;  // name offset, handle-slot offset
  int mediaLevel = 0;
};

// Created on the first R_ModelInit; the images are zone memory.
std::map<std::string, CachedModel>* cachedModels = nullptr;
char prevMapName[MAX_QPATH];

// Names that differ only in case share one image. An overlong name is cut, so two with the same
// beginning would share one too.
std::string Key(const char* name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (key.size() >= MAX_QPATH) key.resize(MAX_QPATH - 1);
  return key;
}

// Looking a name up creates an empty entry, so callers must test diskImage. The reference stays
// good while others are added, as std::map does not move its elements.
CachedModel& Entry(const char* name) {
  if (!cachedModels) cachedModels = new std::map<std::string, CachedModel>;
  return (*cachedModels)[Key(name)];
}

// Shader indexes kept from an earlier registration may no longer fit, so each name in the image is
// looked up again and its slot overwritten. A shader that fell back to the default is stored as 0.
void ReplayShaderRequests(CachedModel& entry) {
  auto* image = static_cast<char*>(entry.diskImage);
  for (const auto& [nameAt, slotAt] : entry.shaderRequests) {
    const shader_t* sh = R_FindShader(image + nameAt, lightmapsNone, stylesDefault, qtrue);
    const int32_t index = sh->defaulted ? 0 : sh->index;
    std::memcpy(image + slotAt, &index, 4);
  }
}

int ModelMemory() {
  return ri.Z_MemSize(TAG_MODEL_MD3) + ri.Z_MemSize(TAG_MODEL_GLM) + ri.Z_MemSize(TAG_MODEL_GLA);
}

}  // namespace

void R_ModelCacheInit() {
  if (!cachedModels) cachedModels = new std::map<std::string, CachedModel>;
}

// Only fetches the bytes: it neither replays the shader requests nor marks the image as used by
// this level. RE_RegisterModels_Malloc does both.
bool R_ModelDiskFile(const char* name, void** buffer, int* length, qboolean* alreadyCached) {
  CachedModel& entry = Entry(name);
  if (entry.diskImage) {
    *buffer = entry.diskImage;
    *length = entry.allocSize;
    *alreadyCached = qtrue;
    return true;
  }
  *alreadyCached = qfalse;
  // The built-in skeleton is handed out as an allocated copy, so it can be adopted or freed just
  // like a buffer read from a file.
  if (!std::strcmp(name, "*default.gla")) {
    *buffer = ri.Malloc(T2_DEFAULT_GLA_SIZE, TAG_FILESYS, qfalse, 4);
    std::memcpy(*buffer, T2_DefaultSkeletonFile(), T2_DEFAULT_GLA_SIZE);
    *length = T2_DEFAULT_GLA_SIZE;
    return true;
  }
  const std::string key = Key(name);
  *length = ri.FS_ReadFile(key.c_str(), buffer);
  return *buffer != nullptr && *length >= 0;
}

qboolean RE_RegisterModels_GetDiskFile(const char* name, void** buffer, qboolean* alreadyCached) {
  int length = 0;
  return R_ModelDiskFile(name, buffer, &length, alreadyCached) ? qtrue : qfalse;
}

void* RE_RegisterModels_Malloc(int size, void* buffer, const char* name, qboolean* alreadyCached, memtag_t tag) {
  CachedModel& entry = Entry(name);
  if (entry.diskImage) {
    ReplayShaderRequests(entry);
    *alreadyCached = qtrue;
  } else {
    if (buffer) {
      // The buffer is taken over without copying. Its new tag lets ModelMemory count it when that
      // is one of the three model tags.
      ri.Z_MorphMallocTag(buffer, tag);
      entry.diskImage = buffer;
    } else {
      entry.diskImage = ri.Malloc(size, tag, qfalse, 4);
    }
    entry.allocSize = size;
    *alreadyCached = qfalse;
  }
  // Stamped for reused images as well as new ones; otherwise a model carried over from the last
  // map would look old and be purged.
  entry.mediaLevel = giRegisterMedia_CurrentLevel;
  return entry.diskImage;
}

void RE_RegisterModels_StoreShaderRequest(const char* fileName, const char* shaderName, int32_t* handleSlot) {
  CachedModel& entry = Entry(fileName);
  // The offsets are measured from the cached image, so it must be in the cache before its requests
  // are stored. Both pointers must lie inside it.
  if (!entry.diskImage) return;
  const char* image = static_cast<const char*>(entry.diskImage);
  entry.shaderRequests.emplace_back(static_cast<int>(shaderName - image),
                                    static_cast<int>(reinterpret_cast<const char*>(handleSlot) - image));
}

void RE_RegisterModels_Forget(const char* name) {
  if (!cachedModels) return;
  const auto it = cachedModels->find(Key(name));
  if (it == cachedModels->end()) return;
  if (it->second.diskImage) ri.Free(it->second.diskImage);
  cachedModels->erase(it);
}

void RE_RegisterModels_DeleteAll() {
  if (cachedModels) {
    for (auto& [name, entry] : *cachedModels) {
      if (entry.diskImage) ri.Free(entry.diskImage);
    }
    cachedModels->clear();
  }
  RE_AnimationCFGs_DeleteAll();
}

// With purgeAll, images not registered for the current level go, however much memory is free.
// Without it, only images of earlier levels go, and only until the total fits the pool. Returns
// qtrue if an image was freed.
qboolean RE_RegisterModels_LevelLoadEnd(qboolean purgeAll) {
  if (gbInsideRegisterModel) {
    Com_DPrintf("(Inside RE_RegisterModel (z_malloc recovery?), exiting...\n");
    return qfalse;
  }
  if (!cachedModels) return qfalse;
  // The setting is in megabytes: 20 gives 20971520 bytes. Without it the pool is 0, so all images
  // of earlier levels are dropped.
  const int pool = (r_modelpoolmegs ? r_modelpoolmegs->integer : 0) * 1048576;
  int memory = ModelMemory();
  bool freed = false;
  for (auto it = cachedModels->begin(); it != cachedModels->end();) {
    bool drop;
    if (purgeAll) {
      drop = it->second.mediaLevel != giRegisterMedia_CurrentLevel;
    } else {
      // Tested again before each entry, so freeing stops as soon as the rest fits. The map runs in
      // name order, so the oldest image is not necessarily the first to go.
      if (memory <= pool) break;
      drop = it->second.mediaLevel < giRegisterMedia_CurrentLevel;
    }
    if (!drop) {
      ++it;
      continue;
    }
    if (it->second.diskImage) {
      ri.Free(it->second.diskImage);
      freed = true;
    }
    // erase returns the next entry, so the loop must not step on by itself here.
    it = cachedModels->erase(it);
    memory = ModelMemory();
  }
  return freed ? qtrue : qfalse;
}

void RE_RegisterMedia_LevelLoadBegin(const char* mapName, ForceReload_e forceReload, qboolean allowDissolve) {
  gbAllowScreenDissolve = allowDissolve;
  tr.bspInstanceCount = 0;
  if (forceReload == eForceReload_BSP || forceReload == eForceReload_ALL) {
    ri.CM_DeleteCachedMap(qtrue);
    R_Images_DeleteLightMaps();
  }
  if (forceReload == eForceReload_MODELS || forceReload == eForceReload_ALL) RE_RegisterModels_DeleteAll();
  if (!mapName) mapName = "";
  // Loading the same map again keeps the level number, so its images still count as current and
  // survive the purge at the end of the load.
  if (Y_stricmp(mapName, prevMapName)) {
    Y_strncpyz(prevMapName, mapName, sizeof(prevMapName));
    giRegisterMedia_CurrentLevel++;
  }
}

// Runs after the level's models are registered, when their images carry the current number and the
// purge can tell them from older ones. The sound, music and load flag hooks are optional.
void RE_RegisterMedia_LevelLoadEnd() {
  RE_RegisterModels_LevelLoadEnd(qfalse);
  RE_RegisterImages_LevelLoadEnd();
  if (ri.SND_RegisterAudio_LevelLoadEnd) ri.SND_RegisterAudio_LevelLoadEnd(qfalse);
  if (gbAllowScreenDissolve) RE_InitDissolve(qfalse);
  if (ri.S_RestartMusic) ri.S_RestartMusic();
  if (ri.get_gbAlreadyDoingLoad) *ri.get_gbAlreadyDoingLoad() = 0;
}

int RE_RegisterMedia_GetLevel() { return giRegisterMedia_CurrentLevel; }

void RE_RegisterModels_Info_f() {
  int total = 0;
  if (cachedModels) {
    int index = 0;
    const int count = static_cast<int>(cachedModels->size());
    for (const auto& [name, entry] : *cachedModels) {
      // An entry that was looked up but never loaded is listed too, with 0 bytes.
      ri.Printf(PRINT_ALL, "%d/%d: \"%s\" (%d bytes)", ++index, count, name.c_str(), entry.allocSize);
      total += entry.allocSize;
    }
  }
  ri.Printf(PRINT_ALL, "%d bytes total (%.2fMB)\n", total, total / 1024.0 / 1024.0);
}
