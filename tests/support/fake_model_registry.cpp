// The skeletal tests' stand-in for the renderer's model registry.
#include "support/fake_model_registry.h"

#include <cstring>

// Turns model files held in memory into numbered models by passing them to the skeletal loaders,
// which can call back through a table of static functions. Those functions have no object of their
// own and reach the registry through active, so one registry serves at a time. Register lends a
// loader the raw bytes through pending_; CacheImage moves them into cache_, and bytes it does not
// take are freed when Register returns. After RestartModels the cached image goes to the loader
// again, already in host order, and CacheImage refills its shader handles.
FakeModelRegistry* FakeModelRegistry::active = nullptr;

namespace {

std::string Lower(const char* name) {
  std::string s = name;
  // tolower is undefined for negative values other than EOF, which a char above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

FakeModelRegistry::FakeModelRegistry() {
  table_.RegisterModel = RegisterModel;
  table_.GetMesh = GetMesh;
  table_.GetSkeleton = GetSkeleton;
  table_.CacheImage = CacheImage;
  table_.StoreShaderRequest = StoreShaderRequest;
  table_.FindShader = FindShader;
  table_.SkinSurfaceCount = SkinSurfaceCount;
  table_.SkinSurface = SkinSurface;
  active = this;
  // The skeletal system gets the address of a member, so the object must stay in place until its
  // destructor takes the table out again.
  T2_SetModelRegistry(&table_);
  RestartModels();
}

FakeModelRegistry::~FakeModelRegistry() {
  T2_SetModelRegistry(nullptr);
  active = nullptr;
}

void FakeModelRegistry::AddFile(const std::string& name, const std::string& bytes) { files_[Lower(name.c_str())] = bytes; }
void FakeModelRegistry::RemoveFile(const std::string& name) { files_.erase(Lower(name.c_str())); }

// Numbering starts again at 1, so a handle from before may now name another model. Failed names
// are forgotten too, and can be tried again.
void FakeModelRegistry::RestartModels() {
  models_.clear();
  names_.clear();
  models_.push_back(std::make_unique<Model>());  // model 0, the default
}

// Registered names keep their handles, so reading a file afresh needs RestartModels as well.
void FakeModelRegistry::PurgeCache() { cache_.clear(); }

const FakeModelRegistry::Model* FakeModelRegistry::Record(qhandle_t handle) const {
  // A bad handle gets model 0, whose mesh and skeleton stay null, so GetMesh and GetSkeleton
  // return null for it.
  if (handle < 1 || handle >= static_cast<int>(models_.size())) return models_[0].get();
  return models_[handle].get();
}

qhandle_t FakeModelRegistry::ShaderHandle(const std::string& name) {
  if (name.empty()) return 0;
  // A known name keeps its old handle and the computed one is ignored; the third new name gets 3.
  auto [it, added] = shaders_.emplace(Lower(name.c_str()), static_cast<qhandle_t>(shaders_.size() + 1));
  return it->second;
}

qhandle_t FakeModelRegistry::AddSkin(const std::vector<std::pair<std::string, std::string>>& surfaces) {
  skins_.push_back(surfaces);
  return static_cast<qhandle_t>(skins_.size());
}

qhandle_t FakeModelRegistry::Register(const char* name) {
  registerCalls++;
  if (!name || !name[0] || std::strlen(name) >= MAX_QPATH) return 0;
  const std::string key = Lower(name);
  // A failed name is remembered with type 0 and answers 0 at once, even if its file has been added
  // since.
  if (const auto it = names_.find(key); it != names_.end()) return models_[it->second]->type ? it->second : 0;

  const qhandle_t handle = static_cast<qhandle_t>(models_.size());
  models_.push_back(std::make_unique<Model>());
  models_[handle]->name = name;

  // The disk file: the cached image, the built-in skeleton, or a fresh copy of the file.
  void* buffer = nullptr;
  int length = 0;
  int inHostOrder = 0;
  if (const auto c = cache_.find(key); c != cache_.end() && c->second.image) {
    buffer = c->second.image.get();
    length = c->second.size;
    inHostOrder = 1;
  } else {
    std::string bytes;
    // This compares the name as given, not the lowered key, so capitals miss the built-in
    // skeleton.
    if (!std::strcmp(name, "*default.gla")) {
      bytes.assign(reinterpret_cast<const char*>(T2_DefaultSkeletonFile()), T2_DEFAULT_GLA_SIZE);
    } else if (const auto f = files_.find(key); f != files_.end()) {
      bytes = f->second;
      diskReads++;
    } else {
      names_[key] = handle;
      return 0;
    }
    // Words keep the buffer aligned for the loaders. The division rounds down, hence one more: 10
    // bytes take 3 words, and an empty file still gets one.
    std::unique_ptr<uint32_t[]> copy(new uint32_t[bytes.size() / 4 + 1]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    buffer = copy.get();
    length = static_cast<int>(bytes.size());
    pending_[buffer] = std::move(copy);
  }
  struct Unread {  // the read bytes go unless the cache adopted them, errors included
    FakeModelRegistry* self;
    void* buffer;
    ~Unread() { self->pending_.erase(buffer); }
  } unread{this, buffer};

  t2LoadResult_t result{};
  int32_t ident = 0;
  if (length >= 4) {
    std::memcpy(&ident, buffer, 4);
    // A cached image is in host order already; swapping it again would spoil the ident on a
    // big-endian machine.
    if (!inHostOrder) ident = LittleLong(ident);
  }
  if (ident == MDXA_IDENT) {
    result = R_LoadMDXA(buffer, length, name, inHostOrder);
  } else if (ident == MDXM_IDENT) {
    result = R_LoadMDXM(buffer, length, name, inHostOrder);
  } else {
    Com_Printf("^3RE_RegisterModel: unknown fileid for %s\n", name);
  }
  Model& model = *models_[handle];
  names_[key] = handle;
  if (!result.ok) {
    // An unknown ident has printed its own message above.
    if (ident == MDXA_IDENT || ident == MDXM_IDENT) Com_Printf("^3RE_RegisterModel: cannot load %s\n", name);
    model.type = 0;
    return 0;
  }
  model.type = result.modelType;
  model.dataSize += result.dataSize;
  (result.modelType == MOD_MDXM ? model.mesh : model.skeleton) = result.image;
  model.lodCount = result.lodCount + 1;
  return handle;
}

qhandle_t FakeModelRegistry::RegisterModel(const char* name) { return active->Register(name); }

mdxmHeader_t* FakeModelRegistry::GetMesh(qhandle_t handle) {
  return static_cast<mdxmHeader_t*>(active->Record(handle)->mesh);
}

mdxaHeader_t* FakeModelRegistry::GetSkeleton(qhandle_t handle) {
  return static_cast<mdxaHeader_t*>(active->Record(handle)->skeleton);
}

void* FakeModelRegistry::CacheImage(int size, void* buffer, const char* fileName, qboolean* cached, memtag_t) {
  CachedFile& entry = active->cache_[Lower(fileName)];
  // A stored image wins over the buffer and size passed in. Its handles may be out of date, so
  // each is looked up again by the name kept inside the image.
  if (entry.image) {
    char* image = reinterpret_cast<char*>(entry.image.get());
    for (const auto& [nameAt, slotAt] : entry.shaderRequests) {
      int32_t handle = FindShader(image + nameAt);
      std::memcpy(image + slotAt, &handle, 4);
    }
    *cached = qtrue;
    return entry.image.get();
  }
  const auto it = active->pending_.find(buffer);
  if (it != active->pending_.end()) {
    // Moving the bytes keeps their address, so pointers the loader already holds into the buffer
    // stay good.
    entry.image = std::move(it->second);
    active->pending_.erase(it);
  } else {
    entry.image.reset(new uint32_t[size / 4 + 1]);
    // With a null buffer the new image is left unfilled for the caller to write.
    if (buffer) std::memcpy(entry.image.get(), buffer, size);
  }
  entry.size = size;
  *cached = qfalse;
  return entry.image.get();
}

void FakeModelRegistry::StoreShaderRequest(const char* fileName, const char* shaderName, int32_t* handleSlot) {
  CachedFile& entry = active->cache_[Lower(fileName)];
  // CacheImage must have stored the image first, or the request is dropped. Both pointers must lie
  // inside that image, since they are kept as offsets from its start.
  if (!entry.image) return;
  const char* image = reinterpret_cast<const char*>(entry.image.get());
  entry.shaderRequests.emplace_back(shaderName - image, reinterpret_cast<const char*>(handleSlot) - image);
}

qhandle_t FakeModelRegistry::FindShader(const char* name) { return active->ShaderHandle(name); }

int FakeModelRegistry::SkinSurfaceCount(qhandle_t skin) {
  // Skin handles are one above their index. An unknown skin gives -1, while a known one without
  // surfaces gives 0.
  if (skin < 1 || skin > static_cast<int>(active->skins_.size())) return -1;
  return static_cast<int>(active->skins_[skin - 1].size());
}

void FakeModelRegistry::SkinSurface(qhandle_t skin, int i, const char** surfaceName, const char** shaderName) {
  // The skin and index must be within what SkinSurfaceCount reports. The strings returned belong
  // to the registry and last as long as it does.
  const auto& entry = active->skins_[skin - 1][i];
  *surfaceName = entry.first.c_str();
  *shaderName = entry.second.c_str();
}

void InstallSkeletalFiles(FakeModelRegistry& registry, const std::string& path, const std::string& gla,
                          const std::string& glm) {
  registry.AddFile(path + ".gla", gla);
  registry.AddFile(path + ".glm", glm);
}
