// A small model registry for the skeletal tests, fuzz targets and benchmarks, standing in for
// the renderer's: files by name in memory, a model-file cache of prepared images with shader
// refills, handles with ident dispatch to the skeletal loaders, shaders and skins by name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "skeletal/skeletal.h"

class FakeModelRegistry {
 public:
  struct Model {
    std::string name;
    int type = 0;  // 0 bad, 3 mesh, 4 skeleton
    int dataSize = 0;
    void* mesh = nullptr;
    void* skeleton = nullptr;
    int lodCount = 0;
  };

  // Installs itself as the skeletal system's model registry; the destructor removes it.
  FakeModelRegistry();
  ~FakeModelRegistry();
  FakeModelRegistry(const FakeModelRegistry&) = delete;
  FakeModelRegistry& operator=(const FakeModelRegistry&) = delete;

  void AddFile(const std::string& name, const std::string& bytes);
  void RemoveFile(const std::string& name);
  qhandle_t Register(const char* name);
  // The model table starts again (as at a renderer restart); the file cache stays.
  void RestartModels();
  // Drops the cached file images as well.
  void PurgeCache();
  const Model* Record(qhandle_t handle) const;
  qhandle_t ShaderHandle(const std::string& name);
  // A render skin of (surface name, shader name) entries.
  qhandle_t AddSkin(const std::vector<std::pair<std::string, std::string>>& surfaces);

  int diskReads = 0;      // files read from the in-memory "disk"
  int registerCalls = 0;  // every registration asked for

 private:
  struct CachedFile {
    std::unique_ptr<uint32_t[]> image;
    int size = 0;
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> shaderRequests;  // name, handle slot
  };
  static FakeModelRegistry* active;
  static qhandle_t RegisterModel(const char* name);
  static mdxmHeader_t* GetMesh(qhandle_t handle);
  static mdxaHeader_t* GetSkeleton(qhandle_t handle);
  static void* CacheImage(int size, void* buffer, const char* fileName, qboolean* cached, memtag_t tag);
  static void StoreShaderRequest(const char* fileName, const char* shaderName, int32_t* handleSlot);
  static qhandle_t FindShader(const char* name);
  static int SkinSurfaceCount(qhandle_t skin);
  static void SkinSurface(qhandle_t skin, int i, const char** surfaceName, const char** shaderName);

  t2ModelRegistry_t table_{};
  std::map<std::string, std::string> files_;
  std::map<std::string, CachedFile> cache_;
  std::map<const void*, std::unique_ptr<uint32_t[]>> pending_;  // read, not yet adopted
  std::vector<std::unique_ptr<Model>> models_;
  std::map<std::string, qhandle_t> names_;
  std::map<std::string, qhandle_t> shaders_;
  std::vector<std::vector<std::pair<std::string, std::string>>> skins_;
};

// Installs a built skeleton and its mesh under "<path>.gla" and "<path>.glm".
void InstallSkeletalFiles(FakeModelRegistry& registry, const std::string& path, const std::string& gla,
                          const std::string& glm);
