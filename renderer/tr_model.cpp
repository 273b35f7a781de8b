// The model registry: handles by name, the level-of-detail files, dispatch by file ident, tags,
// bounds and the model list.
#include "renderer/tr_model.h"

#include <cctype>
#include <cmath>
#include <cstring>

// Raised while a model is being registered. RE_RegisterModels_LevelLoadEnd frees nothing while it
// is set, so a purge cannot take an image that is still being loaded.
qboolean gbInsideRegisterModel = qfalse;

namespace {

// One registered name in a bucket's chain. The handle is an index into tr.models, so the entries
// are good only as long as that table is.
typedef struct modelHashEntry_s {
  char name[MAX_QPATH];
  int handle;
  struct modelHashEntry_s* next;
} modelHashEntry_t;

modelHashEntry_t* mhHashTable[1024];

bool EndsWithGla(const char* name) {
  const size_t len = std::strlen(name);
  return len >= 4 && !Y_stricmp(name + len - 4, ".gla");
}

// Returns -1 for an unknown name, which keeps it apart from a name whose load failed: that one has
// a handle to a MOD_BAD model.
int FindInHash(const char* name) {
  for (modelHashEntry_t* e = mhHashTable[generateHashValue(name)]; e; e = e->next) {
    if (!Y_stricmp(e->name, name)) return e->handle;
  }
  return -1;
}

// Missing means no file could be had, Failed that there was one but it was refused.
// RegisterModelActual passes over a missing coarse level but stops at a failed one.
enum class LodResult { Missing, Loaded, Failed };

// Loads one level-of-detail file into the model; a skeletal file goes to its loader unless the
// file must be an MD3 (a level of an MD3 model).
LodResult LoadModelFile(model_t* mod, const char* fileName, int lod, bool md3Only) {
  void* buffer = nullptr;
  int length = 0;
  qboolean cached = qfalse;
  if (!R_ModelDiskFile(fileName, &buffer, &length, &cached)) return LodResult::Missing;

  // A file shorter than four bytes keeps ident 0 and ends in the unknown file branch.
  int32_t ident = 0;
  if (length >= 4) std::memcpy(&ident, buffer, 4);
  // Only bytes fresh from disk are little-endian; a cached image has been converted already and
  // must not be swapped twice.
  if (!cached) ident = LittleLong(ident);

  // inHostOrder: the bytes are the cache's (already prepared, or adopted during the load).
  int inHostOrder = cached ? 1 : 0;
  bool ok = false;
  const bool skeletal = ident == MDXA_IDENT || ident == MDXM_IDENT;
  if (md3Only && skeletal) {
    // Its slot would be counted with no MD3 image in it.
    ri.Printf(PRINT_WARNING, "RE_RegisterModel: %s is not an MD3 model, refused as level of detail %d of %s\n",
              fileName, lod, mod->name);
  } else if (skeletal) {
    const t2LoadResult_t result = ident == MDXA_IDENT ? R_LoadMDXA(buffer, length, fileName, inHostOrder)
                                                      : R_LoadMDXM(buffer, length, fileName, inHostOrder);
    if (result.ok) {
      mod->modelType = result.modelType;
      mod->dataSize += result.dataSize;
      if (ident == MDXA_IDENT) {
        mod->skeletalAnim = static_cast<mdxaHeader_t*>(result.image);
      } else {
        mod->skeletalMesh = static_cast<mdxmHeader_t*>(result.image);
        // RegisterModelActual adds one more to the count for the file itself.
        mod->lodCount = static_cast<byte>(mod->lodCount + result.lodCount);
      }
      ok = true;
    }
  } else if (ident == MD3_IDENT) {
    // Noted before the call, because R_LoadMD3 sets inHostOrder once the cache adopts the buffer,
    // and the shaders of a new image would then be skipped.
    const bool fresh = !inHostOrder;
    ok = R_LoadMD3(mod, lod, buffer, length, fileName, &inHostOrder);
    // A cached image had its shaders looked up again when the cache handed it out.
    if (ok && fresh) R_RegisterMD3Shaders(mod->md3Lods[lod], fileName);
  } else {
    ri.Printf(PRINT_WARNING, "RE_RegisterModel: unknown fileid for %s\n", fileName);
  }
  // Once adopted, the buffer is the cache's image and freeing it here would leave the cache with a
  // dangling pointer. Otherwise it is still this function's to release, whether the load worked or
  // not.
  if (!inHostOrder) ri.FS_FreeFile(buffer);
  return ok ? LodResult::Loaded : LodResult::Failed;
}

// Returns 0 for failure. An MD3 is loaded from the coarsest level to the finest: "a/b.md3" tries
// a/b_2.md3, a/b_1.md3 and then a/b.md3. Other names have the one file.
qhandle_t RegisterModelActual(const char* name) {
  if (!name || !name[0]) {
    ri.Printf(PRINT_WARNING, "RE_RegisterModel: NULL name\n");
    return 0;
  }
  // The name must fit the fixed buffers of the model and the hash entry with its terminator, or it
  // would be cut and no longer match itself.
  if (std::strlen(name) >= MAX_QPATH) {
    ri.Printf(PRINT_DEVELOPER, "Model name exceeds MAX_QPATH\n");
    return 0;
  }
  if (const int found = FindInHash(name); found >= 0) {
    // A failed load stays in the hash, so asking for it again gives 0 without going back to the
    // disk.
    return tr.models[found]->modelType != MOD_BAD ? found : 0;
  }
  if (name[0] == '#') return R_RegisterBspInstance(name + 1);

  model_t* mod = R_AllocModel();
  if (!mod) {
    ri.Printf(PRINT_WARNING, "RE_RegisterModel: R_AllocModel() failed for '%s'\n", name);
    return 0;
  }
  Y_strncpyz(mod->name, name, sizeof(mod->name));
  R_IssuePendingRenderCommands();
  mod->lodCount = 0;

  const bool isMd3 = std::strstr(name, ".md3") != nullptr;
  const int lodBias = r_lodbias ? r_lodbias->integer : 0;
  int loaded = -1;  // the coarsest level that loaded
  bool failed = false;
  for (int lod = isMd3 ? MD3_MAX_LODS - 1 : 0; lod >= 0; lod--) {
    char fileName[MAX_QPATH];
    if (lod == 0) {
      Y_strncpyz(fileName, name, sizeof(fileName));
    } else {
      char stem[MAX_QPATH];
      Y_strncpyz(stem, name, sizeof(stem));
      if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
      Com_sprintf(fileName, sizeof(fileName), "%s_%d.md3", stem, lod);
    }
    // Below a level that loaded, or above the first, a level's file can only be an MD3.
    const LodResult result = LoadModelFile(mod, fileName, lod, isMd3 && (lod > 0 || loaded >= 0));
    // Coarser levels are optional as long as nothing has loaded. After that a gap is an error:
    // with level 2 loaded, level 1 must exist.
    if (result == LodResult::Missing) {
      if (loaded >= 0) {
        mod->modelType = MOD_BAD;
        // ri.Error with ERR_DROP does not come back, so the name is entered as bad first; a later
        // request then finds it and gets 0.
        RE_InsertModelIntoHash(name, mod);
        ri.Error(ERR_DROP, "R_LoadMD3: %s has LOD %d but is missing LOD %d ('%s')!", name, lod + 1, lod, fileName);
      }
      continue;
    }
    if (result == LodResult::Failed) {
      // A bad finest file fails the whole model, even if coarser levels loaded.
      if (lod == 0) {
        ri.Printf(PRINT_WARNING, "RE_RegisterModel: cannot load %s\n", fileName);
        failed = true;
      } else if (loaded >= 0) {
        // A finer level that fails after a coarser one loaded: the finer slots take the
        // finest image that did load, so no slot in use is left without one.
        for (int finer = loaded - 1; finer >= 0; finer--) mod->md3Lods[finer] = mod->md3Lods[loaded];
        // Counts the slots just filled: if level 2 loaded and level 1 failed, the count goes from
        // 1 to 1 + 2 = 3.
        mod->lodCount = static_cast<byte>(mod->lodCount + loaded);
      } else {
        failed = true;
      }
      break;
    }
    mod->lodCount++;
    loaded = lod;
    // LodOf adds the bias to its choice, so levels finer than a positive bias would not be picked.
    // With a bias of 1 and levels 2 and 1 loaded, slot 0 shares level 1's image and the count
    // becomes 2 + 1 = 3.
    if (lodBias >= lod) {
      // The finer files are never read: their slots share this level's image.
      for (int finer = lod - 1; finer >= 0; finer--) mod->md3Lods[finer] = mod->md3Lods[lod];
      mod->lodCount = static_cast<byte>(mod->lodCount + lod);
      break;
    }
  }
  if (failed || loaded < 0) {
    mod->modelType = MOD_BAD;
    RE_InsertModelIntoHash(name, mod);
    return 0;
  }
  RE_InsertModelIntoHash(name, mod);
  return mod->modelIndex;
}

}  // namespace

qhandle_t RE_RegisterModel(const char* name) {
  gbInsideRegisterModel = qtrue;
  const qhandle_t handle = RegisterModelActual(name);
  // A skeletal mesh registers its skeleton from inside its own registration; the outer one
  // lowers the flag.
  if (!name || !EndsWithGla(name)) gbInsideRegisterModel = qfalse;
  return handle;
}

qhandle_t R_FindModelHandle(const char* name) { return FindInHash(name); }

model_t* R_GetModelByHandle(qhandle_t handle) {
  // Handle 0 and numbers outside the table give the bad model that R_ModelInit puts in slot 0, so
  // callers get a model to look at rather than null.
  if (handle < 1 || handle >= tr.numModels) return tr.models[0];
  return tr.models[handle];
}

model_t* R_AllocModel() {
  if (tr.numModels == MAX_MOD_KNOWN) return nullptr;
  auto* mod = static_cast<model_t*>(ri.Malloc(sizeof(model_t), TAG_HUNKALLOC, qtrue, 4));
  // The index is the model's place in the table, which makes it the handle as well.
  mod->modelIndex = tr.numModels;
  tr.models[tr.numModels++] = mod;
  return mod;
}

// Puts the entry at the head of its chain without looking for an older one, so the latest entry
// for a name is the one found. The name need not be the model's own.
void RE_InsertModelIntoHash(const char* name, model_t* mod) {
  const int bucket = generateHashValue(name);
  auto* entry = static_cast<modelHashEntry_t*>(ri.Malloc(sizeof(modelHashEntry_t), TAG_HUNKALLOC, qtrue, 4));
  Y_strncpyz(entry->name, name, sizeof(entry->name));
  entry->handle = mod->modelIndex;
  entry->next = mhHashTable[bucket];
  mhHashTable[bucket] = entry;
}

// The table and the hash are emptied together, since old entries would point at slots that now
// belong to other models. The first model allocated takes slot 0, which is why handle 0 can mean
// failure.
void R_ModelInit() {
  R_ModelCacheInit();
  tr.numModels = 0;
  // The entries were zone memory of the renderer's tag, released with it.
  std::memset(mhHashTable, 0, sizeof(mhHashTable));
  model_t* mod = R_AllocModel();
  mod->modelType = MOD_BAD;
  R_InstallSkeletalRegistry();
}

void R_Modellist_f() {
  int total = 0;
  for (int i = 1; i < tr.numModels; i++) {
    const model_t* mod = tr.models[i];
    switch (mod->modelType) {
      case MOD_BAD:
        ri.Printf(PRINT_ALL, "MOD_BAD  :      %s\n", mod->name);
        break;
      case MOD_MESH: {
        // Slots can share an image, so only a change from one slot to the next counts as a level.
        // With slot 0 sharing level 1's image and slot 2 having its own, the list shows 2.
        int levels = 1;
        if (mod->md3Lods[1] && mod->md3Lods[1] != mod->md3Lods[0]) levels++;
        if (mod->md3Lods[2] && mod->md3Lods[2] != mod->md3Lods[1]) levels++;
        ri.Printf(PRINT_ALL, "%8i : (%i) %s\n", mod->dataSize, levels, mod->name);
        break;
      }
      case MOD_BRUSH:
      case MOD_MDXM:
      case MOD_MDXA:
        ri.Printf(PRINT_ALL, "%8i : (%i) %s\n", mod->dataSize, mod->lodCount, mod->name);
        break;
      default:
        ri.Printf(PRINT_ALL, "UNKNOWN  :      %s\n", mod->name);
        break;
    }
    total += mod->dataSize;
  }
  ri.Printf(PRINT_ALL, "%8i : Total models\n", total);
}

// ---- tags and bounds ---------------------------------------------------------------------------

namespace {

// Tags are stored frame by frame, numTags to a frame: with three tags, frame 2 starts at record 6.
// Names must match in case, and the frame must already be in range.
const md3Tag_t* FindTag(const md3Header_t* md3, int frame, const char* tagName) {
  const auto* tags = reinterpret_cast<const md3Tag_t*>(reinterpret_cast<const byte*>(md3) + md3->ofsTags) +
                     static_cast<ptrdiff_t>(frame) * md3->numTags;
  for (int i = 0; i < md3->numTags; i++) {
    if (!std::strcmp(tags[i].name, tagName)) return &tags[i];
  }
  return nullptr;
}

// No offset and no rotation, so a caller that ignores the failure still has usable axes.
void ClearTag(orientation_t* tag) {
  VectorClear(tag->origin);
  VectorSet(tag->axis[0], 1, 0, 0);
  VectorSet(tag->axis[1], 0, 1, 0);
  VectorSet(tag->axis[2], 0, 0, 1);
}

// Needs numFrames of at least 1; with 0 the result could be -1.
int ClampFrame(int frame, int numFrames) {
  if (frame >= numFrames) return numFrames - 1;
  return frame < 0 ? 0 : frame;  // a negative frame would index before the tags
}

const md3Frame_t* Md3Frame(const md3Header_t* md3, int frame) {
  return reinterpret_cast<const md3Frame_t*>(reinterpret_cast<const byte*>(md3) + md3->ofsFrames) + frame;
}

}  // namespace

// Only the finest level is consulted. Frames out of range are clamped, but a model without MD3
// data or a tag missing from either frame gives qfalse and a cleared tag.
int R_LerpTag(orientation_t* tag, qhandle_t handle, int startFrame, int endFrame, float frac, const char* tagName) {
  const model_t* mod = R_GetModelByHandle(handle);
  const md3Header_t* md3 = mod->md3Lods[0];
  if (!md3) {
    ClearTag(tag);
    return qfalse;
  }
  startFrame = ClampFrame(startFrame, md3->numFrames);
  endFrame = ClampFrame(endFrame, md3->numFrames);
  const md3Tag_t* start = FindTag(md3, startFrame, tagName);
  const md3Tag_t* end = FindTag(md3, endFrame, tagName);
  if (!start || !end) {
    ClearTag(tag);
    return qfalse;
  }
  // A frac of 0 gives the start frame and 1 the end frame; 0.25 between origins 0 and 8 gives 2.
  const float backLerp = 1.0f - frac;
  for (int i = 0; i < 3; i++) {
    tag->origin[i] = start->origin[i] * backLerp + end->origin[i] * frac;
    for (int j = 0; j < 3; j++) tag->axis[j][i] = start->axis[j][i] * backLerp + end->axis[j][i] * frac;
  }
  // Blending shortens unit axes: halfway between two at right angles the length is about 0.71.
  // Each is stretched back to 1, except one that has almost vanished, where the division would
  // blow up. They are not made perpendicular again.
  for (int j = 0; j < 3; j++) {
    const float length = std::sqrt(DotProduct(tag->axis[j], tag->axis[j]));
    if (length > 0.0001f) VectorScale(tag->axis[j], 1.0f / length, tag->axis[j]);
  }
  return qtrue;
}

void R_ModelBounds(qhandle_t handle, vec3_t mins, vec3_t maxs) {
  const model_t* mod = R_GetModelByHandle(handle);
  if (mod->modelType == MOD_BRUSH && mod->brushModel) {
    R_BrushModelBounds(mod, mins, maxs);
    return;
  }
  // An MD3 answers with its first frame, whatever frame is being shown. Models with neither a
  // brush model nor MD3 data get zero bounds.
  if (mod->md3Lods[0]) {
    const md3Frame_t* frame = Md3Frame(mod->md3Lods[0], 0);
    VectorCopy(frame->bounds[0], mins);
    VectorCopy(frame->bounds[1], maxs);
    return;
  }
  VectorClear(mins);
  VectorClear(maxs);
}

void R_ModelFrameBounds(qhandle_t handle, int frame, vec3_t mins, vec3_t maxs) {
  const model_t* mod = R_GetModelByHandle(handle);
  const md3Header_t* md3 = mod->md3Lods[0];
  // A frame out of range is not clamped as in R_LerpTag; it gives zero bounds.
  if (!md3 || frame < 0 || frame >= md3->numFrames) {
    VectorClear(mins);
    VectorClear(maxs);
    return;
  }
  VectorCopy(Md3Frame(md3, frame)->bounds[0], mins);
  VectorCopy(Md3Frame(md3, frame)->bounds[1], maxs);
}

void RE_GetModelBounds(refEntity_t* ent, vec3_t mins, vec3_t maxs) {
  R_ModelFrameBounds(ent->model, ent->frame, mins, maxs);
}

// Projects a point r above the view axis at the location's depth and returns its height as a share
// of half the screen, at most 1. With a 90 degree vertical field of view, radius 32 at depth 320
// gives 0.1.
float ProjectRadius(float r, const vec3_t location) {
  const orientationr_t& view = tr.viewParms.orient;
  vec3_t delta;
  VectorSubtract(location, view.origin, delta);
  const float dist = DotProduct(view.axis[0], delta);
  // At or behind the viewer the perspective division has no meaning; LodOf reads the 0 as no size
  // known.
  if (dist <= 0) return 0;
  const float p[3] = {0, std::fabs(r), -dist};
  const float* m = tr.viewParms.projectionMatrix;
  const float projected = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  float pr = projected / w;
  if (pr > 1.0f) pr = 1.0f;
  return pr;
}

void R_FillModelSlots(rendererExport_t* re) {
  re->RegisterModel = RE_RegisterModel;
  re->RegisterSkin = RE_RegisterSkin;
  re->GetAnimationCFG = RE_GetAnimationCFG;
  re->RegisterMedia_LevelLoadBegin = RE_RegisterMedia_LevelLoadBegin;
  re->RegisterMedia_LevelLoadEnd = RE_RegisterMedia_LevelLoadEnd;
  re->RegisterMedia_GetLevel = RE_RegisterMedia_GetLevel;
  re->RegisterModels_LevelLoadEnd = RE_RegisterModels_LevelLoadEnd;
  re->LerpTag = R_LerpTag;
  re->ModelBounds = R_ModelBounds;
  re->GetModelBounds = RE_GetModelBounds;
}
