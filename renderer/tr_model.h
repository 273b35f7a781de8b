// The model registry's records (the MD3 file layout, models, skins) and its entry points.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "renderer/tr_local.h"
#include "renderer/tr_md3.h"
#include "skeletal/skeletal.h"

// ---- models -----------------------------------------------------------------------------------

#define MAX_MOD_KNOWN 1024

qhandle_t RE_RegisterModel(const char* name);
// The handle a name was registered under, or -1; nothing is loaded.
qhandle_t R_FindModelHandle(const char* name);
// A new zeroed model appended to the table; null when the table is full.
model_t* R_AllocModel();
void RE_InsertModelIntoHash(const char* name, model_t* mod);
void R_ModelInit();
void R_Modellist_f();

int R_LerpTag(orientation_t* tag, qhandle_t handle, int startFrame, int endFrame, float frac,
              const char* tagName);
void R_ModelBounds(qhandle_t handle, vec3_t mins, vec3_t maxs);
// The bounds of the entity's frame of its model's finest MD3 level; zero outside its frames.
void RE_GetModelBounds(refEntity_t* ent, vec3_t mins, vec3_t maxs);

// Loads one level's MD3 file into the model, checked and converted, its shader slots empty.
// inHostOrder says the bytes are the cache's image; it is set once the cache adopts them (the
// caller must then not free them).
bool R_LoadMD3(model_t* mod, int lod, void* buffer, int length, const char* fileName, int* inHostOrder);
// Fills a freshly loaded image's shader slots and asks the cache to refill them on reuse.
void R_RegisterMD3Shaders(md3Header_t* md3, const char* fileName);
// The bounds of one frame of the model's finest MD3 level; zero outside its frames.
void R_ModelFrameBounds(qhandle_t handle, int frame, vec3_t mins, vec3_t maxs);

// The MD3 loader's checks over a file's bytes as they come from disk: null when every offset,
// count and vertex number lies inside the file, else what is wrong. Tests and fuzzing call it.
const char* R_CheckMD3(const void* bytes, int length);

// ---- the model-file cache and media levels --------------------------------------------------

// The cached image of the name, or the buffer adopted (or size bytes allocated) as its image.
void* RE_RegisterModels_Malloc(int size, void* buffer, const char* name, qboolean* alreadyCached,
                               memtag_t tag);
void RE_RegisterModels_StoreShaderRequest(const char* fileName, const char* shaderName, int32_t* handleSlot);
// The cached image of a file, the built-in skeleton or the file's bytes, with their length.
bool R_ModelDiskFile(const char* name, void** buffer, int* length, qboolean* alreadyCached);
void R_ModelCacheInit();
qboolean RE_RegisterModels_GetDiskFile(const char* name, void** buffer, qboolean* alreadyCached);
// Forgets the cached image of a file whose bytes turned out bad, freeing it.
void RE_RegisterModels_Forget(const char* name);
void RE_RegisterModels_DeleteAll();
qboolean RE_RegisterModels_LevelLoadEnd(qboolean purgeAll);
void RE_RegisterMedia_LevelLoadBegin(const char* mapName, ForceReload_e forceReload, qboolean allowDissolve);
void RE_RegisterMedia_LevelLoadEnd();
int RE_RegisterMedia_GetLevel();
void RE_RegisterModels_Info_f();
extern qboolean gbInsideRegisterModel;
extern qboolean gbAllowScreenDissolve;

// ---- skins and animation configs ------------------------------------------------------------

#define MAX_SKINS 512
#define MAX_SKIN_SURFACES 128

typedef struct {
  char name[MAX_QPATH];  // the model surface's, lower case
  shader_t* shader;
} skinSurface_t;

typedef struct skin_s {
  char name[MAX_QPATH];
  int surfaceCount;
  skinSurface_t* skinSurfaces[MAX_SKIN_SURFACES];
} skin_t;

void R_InitSkins();
qhandle_t RE_RegisterSkin(const char* name);
skin_t* R_GetSkinByHandle(qhandle_t handle);
qhandle_t RE_RegisterIndividualSkin(const char* fileName, qhandle_t handle);
// A skin file's (surface, shader) entries after the tag and "_off" rules; at most room of
// them, with the too-many warning when more follow.
std::vector<std::pair<std::string, std::string>> R_ParseSkin(const char* text, const char* fileName, int room);
// Splits "prefix|head|torso|lower" into three ".skin" names of at most MAX_QPATH - 1 characters.
bool RE_SplitSkins(const char* name, char* head, char* torso, char* lower);
// The next token of a skin file; the buffer is shared and valid until the next call.
const char* CommaParse(const char** cursor);
void R_SkinList_f();
int RE_GetAnimationCFG(const char* fileName, char* dest, int destSize);
void RE_AnimationCFGs_DeleteAll();

// The skeletal system's view of this registry, installed by R_ModelInit.
void R_InstallSkeletalRegistry();
