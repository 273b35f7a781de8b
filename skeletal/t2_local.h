// Shared inside the skeletal model system: the registry's services, the model pointer setup,
// the list operations, the matrix helpers and the entry points as the export table holds them.
#pragma once

#include <list>
#include <map>
#include <vector>

#include "skeletal/skeletal.h"

extern const t2ModelRegistry_t* t2Models;

// The registry behind TheTholk2InfoArray; tests make fresh ones of their own.
class Tholk2InfoArray final : public ITholk2InfoArray {
 public:
  Tholk2InfoArray();
  int New() override;
  void Delete(int handle) override;
  bool IsValid(int handle) const override;
  std::vector<CTholk2Info>& Get(int handle) override;
  const std::vector<CTholk2Info>& Get(int handle) const override;

  // What the registry image holds: slots by number, their ids and the free-slot list.
  std::vector<CTholk2Info>& Slot(int slot) { return mInfos[slot]; }
  const std::vector<CTholk2Info>& Slot(int slot) const { return mInfos[slot]; }
  int SlotId(int slot) const { return mIds[slot]; }
  const std::list<int>& FreeSlots() const { return mFreeSlots; }
  void SetSlotIds(const int32_t* ids, const std::list<int>& freeSlots);

 private:
  std::vector<CTholk2Info> mInfos[T2_MAX_INSTANCES];
  int mIds[T2_MAX_INSTANCES];
  std::list<int> mFreeSlots;  // front first out, released slots go to the front
};
extern int T2TimeBases[2];
// The server's transform heap (T2_SetTransformHeap), or null when there is none.
CMiniHeap* T2_ServerHeap();
// Whether TheTholk2InfoArray has made the registry yet.
bool T2_RegistryExists();
// The renderer's import table: the persistent store, the savegame writer, the server's
// trace and heap. Null until the renderer hands it over.
extern const rendererImport_t* t2Imports;

// Prints at the renderer's warning level.
void T2_Warning(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);

// ---- Model pointer setup --------------------------------------------------------------------
bool T2_SetupModelPointers(CTholk2Info* model);
bool T2_TestModelPointers(CTholk2Info* model);
bool T2_SetupModelPointers(CTholk2Info_v& instance);
// The bone cache of an entry is released (the cache itself belongs to the skeleton evaluation).
void RemoveBoneCache(CBoneCache* cache);
// Copies a vector of model entries as instance copies do: no caches of their own, stamps
// cleared, gore sets shared.
void T2_CopyModelEntries(const std::vector<CTholk2Info>& from, std::vector<CTholk2Info>& to);

// ---- Gore sets: a model's marks, shared by instance copies through a reference count -----------
// One mark on one surface: its gore record (the mesh pieces per level of detail) and its times.
struct SGoreSurface {
  int shader;  // 0 the default mark
  int tag;     // the gore record
  int deathTime;  // 0 never
  int fadeOutTime;
  bool fadeColour;
  int growStartTime;
  int growEndTime;  // -1 no growth
  float growFactor;
  float growOffset;
};

class CGoreSet {
 public:
  explicit CGoreSet(int tag) : mMyGoreSetTag(tag) {}
  ~CGoreSet();  // frees the gore records of its marks
  CGoreSet(const CGoreSet&) = delete;
  CGoreSet& operator=(const CGoreSet&) = delete;
  int mMyGoreSetTag;
  int mRefCount = 1;  // wider than a byte: a byte would wrap at 256 copies of an instance
  std::multimap<int, SGoreSurface> mGoreRecords;  // by surface number
};
CGoreSet* FindGoreSet(int tag);
CGoreSet* NewGoreSet();
void DeleteGoreSet(int tag);
// Lets go of a model's gore set and clears its tag.
void T2_ReleaseGore(CTholk2Info& model);

// A gore record: one zone block per level of detail, each one mark piece, or null.
#define T2_GORE_LODS 8
struct GoreTextureCoordinates {
  int32_t* tex[T2_GORE_LODS] = {};
};
GoreTextureCoordinates* FindGoreRecord(int tag);
int AllocGoreRecord();
// Frees a record's pieces and forgets it.
void DeleteGoreRecord(int tag);
// The record made for each (model, surface) during the current add; ResetGoreTag starts an add.
std::map<std::pair<int, int>, int>& GoreTagsTemp();
void ResetGoreTag();
// Records held, for tests and listings.
int T2_GoreRecordCount();

// ---- Matrices -------------------------------------------------------------------------------
void Multiply_3x4Matrix(mdxaBone_t* out, const mdxaBone_t* in2, const mdxaBone_t* in);
void Create_Matrix(const float* angles, mdxaBone_t* matrix);

// ---- Bone override lists --------------------------------------------------------------------
int T2_Find_Bone(const CTholk2Info* model, const std::vector<boneInfo_t>& list, const char* name);
int T2_Find_Bone_Rag(const CTholk2Info* model, const std::vector<boneInfo_t>& list, const char* name);
int T2_Find_Bone_In_List(const std::vector<boneInfo_t>& list, int boneNumber);
int T2_Add_Bone(const mdxaHeader_t* skeleton, std::vector<boneInfo_t>& list, const char* name);
int T2_Get_Bone_Index(CTholk2Info* model, const char* name, bool add);
bool T2_Set_Bone_Anim_Index(std::vector<boneInfo_t>& list, int index, int startFrame, int endFrame, int flags,
                            float animSpeed, int currentTime, float setFrame, int blendTime, int numFrames);
bool T2_Set_Bone_Anim_No_BS(CTholk2Info& model, const mdxaHeader_t* skeleton, std::vector<boneInfo_t>& list,
                            const char* name, int startFrame, int endFrame, int flags, float animSpeed,
                            int currentTime, float setFrame, int blendTime);
bool T2_Get_Bone_Anim_Index(std::vector<boneInfo_t>& list, int index, int currentTime, float* currentFrame,
                            int* startFrame, int* endFrame, int* flags, float* animSpeed, int numFrames);
void T2_Init_Bone_List(std::vector<boneInfo_t>& list);
void T2_Generate_Matrix(const mdxaHeader_t* skeleton, std::vector<boneInfo_t>& list, int index,
                        const float* angles, int flags, Eorientations up, Eorientations left,
                        Eorientations forward);
// The frames to show for an animation override, and the weight of the next one.
void T2_TimingModel(boneInfo_t& bone, int currentTime, int numFramesInFile, int& currentFrame, int& newFrame,
                    float& lerp);

// ---- Bolts and surfaces ---------------------------------------------------------------------
int T2_Add_Bolt(CTholk2Info* model, std::vector<boltInfo_t>& bolts, std::vector<surfaceInfo_t>& surfaces,
                const char* name);
int T2_Add_Bolt_Surf_Num(CTholk2Info* model, std::vector<boltInfo_t>& bolts,
                         std::vector<surfaceInfo_t>& surfaces, int surfaceListIndex);
bool T2_Remove_Bolt(std::vector<boltInfo_t>& bolts, int index);
void T2_Init_Bolt_List(std::vector<boltInfo_t>& bolts);
int T2_IsSurfaceLegal(const mdxmHeader_t* mesh, const char* name, uint32_t* flags);
bool T2_SetSurfaceOnOff(CTholk2Info* model, const char* name, int offFlags);
int T2_IsSurfaceRendered(CTholk2Info* model, const char* name, std::vector<surfaceInfo_t>& surfaces);
int T2_AddSurface(CTholk2Info* model, int surfaceNumber, int polyNumber, float baryI, float baryJ, int lod);
bool T2_RemoveSurface(std::vector<surfaceInfo_t>& surfaces, int index);
int T2_GetParentSurface(CTholk2Info* model, int surfaceNumber);
int T2_GetSurfaceIndex(CTholk2Info* model, const char* name);
// The override entry of mesh surface n in the list; n negative rebuilds the lookup for the list.
const surfaceInfo_t* T2_FindOverrideSurface(int n, const std::vector<surfaceInfo_t>& surfaces);
int T2_DecideTraceLod(const CTholk2Info& model, int requestedLod);
void T2API_SetSurfaceOnOffFromSkin(CTholk2Info* model, qhandle_t renderSkin);

// ---- Entry points (renderer export slots) ---------------------------------------------------
int T2API_AddBolt(CTholk2Info* model, const char* boneOrSurfaceName);
int T2API_AddBoltSurfNum(CTholk2Info* model, int surfaceListIndex);
int T2API_AddSurface(CTholk2Info* model, int surfaceNumber, int polyNumber, float baryI, float baryJ, int lod);
qboolean T2API_AttachEnt(int* boltLink, CTholk2Info* parent, int bolt, int entNum, int parentModel);
qboolean T2API_AttachT2Model(CTholk2Info* model, CTholk2Info* parent, int bolt, int parentModel);
void T2API_CleanTholk2Models(CTholk2Info_v& instance);
void T2API_CopyTholk2Instance(CTholk2Info_v& from, CTholk2Info_v& to, int modelIndex);
qboolean T2API_DetachEnt(int* boltLink);
qboolean T2API_DetachT2Model(CTholk2Info* model);
qboolean T2API_GetAnimFileName(CTholk2Info* model, char** fileName);
qboolean T2API_GetBoltMatrix(CTholk2Info_v& instance, int modelNum, int bolt, mdxaBone_t* out,
                             const vec3_t angles, const vec3_t position, int frame, qhandle_t* models,
                             const vec3_t scale);
const char* T2API_GetAnimFileNameIndex(qhandle_t modelHandle);
const char* T2API_GetAnimFileInternalNameIndex(qhandle_t modelHandle);
int T2API_GetAnimIndex(CTholk2Info* model);
qboolean T2API_GetAnimRange(CTholk2Info* model, const char* boneName, int* startFrame, int* endFrame);
qboolean T2API_GetAnimRangeIndex(CTholk2Info* model, int boneIndex, int* startFrame, int* endFrame);
qboolean T2API_GetBoneAnim(CTholk2Info* model, const char* boneName, int currentTime, float* currentFrame,
                           int* startFrame, int* endFrame, int* flags, float* animSpeed, qhandle_t* modelList);
qboolean T2API_GetBoneAnimIndex(CTholk2Info* model, int boneIndex, int currentTime, float* currentFrame,
                                int* startFrame, int* endFrame, int* flags, float* animSpeed,
                                qhandle_t* modelList);
int T2API_GetBoneIndex(CTholk2Info* model, const char* boneName, qboolean addIfNotFound);
int T2API_GetTholk2ModelFlags(CTholk2Info* model);
const char* T2API_GetGLAName(CTholk2Info* model);
int T2API_GetParentSurface(CTholk2Info* model, int surfaceNumber);
int T2API_GetSurfaceIndex(CTholk2Info* model, const char* surfaceName);
const char* T2API_GetSurfaceName(CTholk2Info* model, int surfaceNumber);
int T2API_GetSurfaceRenderStatus(CTholk2Info* model, const char* surfaceName);
qboolean T2API_HaveWeTholk2Models(CTholk2Info_v& instance);
int T2API_InitTholk2Model(CTholk2Info_v& instance, const char* fileName, int modelIndex, qhandle_t customSkin,
                          qhandle_t customShader, int modelFlags, int lodBias);
qboolean T2API_IsPaused(CTholk2Info* model, const char* boneName);
void T2API_ListBones(CTholk2Info* model, int frame);
void T2API_ListSurfaces(CTholk2Info* model);
void T2API_LoadSaveCodeDestructTholk2Info(CTholk2Info_v& instance);
qboolean T2API_PauseBoneAnim(CTholk2Info* model, const char* boneName, int currentTime);
qboolean T2API_PauseBoneAnimIndex(CTholk2Info* model, int boneIndex, int currentTime);
qboolean T2API_RemoveBolt(CTholk2Info* model, int boltIndex);
qboolean T2API_RemoveBone(CTholk2Info* model, const char* boneName);
qboolean T2API_RemoveTholk2Model(CTholk2Info_v& instance, int modelIndex);
qboolean T2API_RemoveSurface(CTholk2Info* model, int index);
qboolean T2API_SetAnimIndex(CTholk2Info* model, int index);
qboolean T2API_SetBoneAnim(CTholk2Info* model, const char* boneName, int startFrame, int endFrame, int flags,
                           float animSpeed, int currentTime, float setFrame, int blendTime);
qboolean T2API_SetBoneAnimIndex(CTholk2Info* model, int boneIndex, int startFrame, int endFrame, int flags,
                                float animSpeed, int currentTime, float setFrame, int blendTime);
qboolean T2API_SetBoneAngles(CTholk2Info* model, const char* boneName, const vec3_t angles, int flags,
                             Eorientations up, Eorientations left, Eorientations forward, qhandle_t* modelList,
                             int blendTime, int currentTime);
qboolean T2API_SetBoneAnglesIndex(CTholk2Info* model, int boneIndex, const vec3_t angles, int flags,
                                  Eorientations up, Eorientations left, Eorientations forward,
                                  qhandle_t* modelList, int blendTime, int currentTime);
qboolean T2API_SetBoneAnglesMatrix(CTholk2Info* model, const char* boneName, const mdxaBone_t& matrix,
                                   int flags, qhandle_t* modelList, int blendTime, int currentTime);
qboolean T2API_SetBoneAnglesMatrixIndex(CTholk2Info* model, int boneIndex, const mdxaBone_t& matrix,
                                        int flags, qhandle_t* modelList, int blendTime, int currentTime);
qboolean T2API_SetTholk2ModelFlags(CTholk2Info* model, int flags);
// A custom skin number indexes the caller's skin table, which is never longer than the
// renderer's skin count.
#define T2_MAX_CUSTOM_SKINS 512
void T2API_SetTholk2ModelIndexes(CTholk2Info_v& instance, qhandle_t* modelList, qhandle_t* skinList);
qboolean T2API_SetLodBias(CTholk2Info* model, int lodBias);
qboolean T2API_SetNewOrigin(CTholk2Info* model, int boltIndex);
qboolean T2API_SetRootSurface(CTholk2Info_v& instance, int modelIndex, const char* surfaceName);
qboolean T2API_SetShader(CTholk2Info* model, qhandle_t customShader);
qboolean T2API_SetSkin(CTholk2Info* model, qhandle_t customSkin, qhandle_t renderSkin);
qboolean T2API_SetSurfaceOnOff(CTholk2Info* model, const char* surfaceName, int flags);
qboolean T2API_StopBoneAnim(CTholk2Info* model, const char* boneName);
qboolean T2API_StopBoneAnimIndex(CTholk2Info* model, int boneIndex);
qboolean T2API_StopBoneAngles(CTholk2Info* model, const char* boneName);
qboolean T2API_StopBoneAnglesIndex(CTholk2Info* model, int boneIndex);
void T2API_ClearSkinGore(CTholk2Info_v& instance);
void T2API_CollisionDetect(CCollisionRecord* records, CTholk2Info_v& instance, const vec3_t angles,
                           const vec3_t position, int frame, int entityNum, vec3_t rayStart, vec3_t rayEnd,
                           vec3_t scale, CMiniHeap* heap, ET2_Collision traceType, int lod, float radius);
void T2API_AddSkinGore(CTholk2Info_v& instance, SSkinGoreData_s& gore);

qhandle_t T2API_PrecacheTholk2Model(const char* fileName);
void T2API_GiveMeVectorFromMatrix(mdxaBone_t& matrix, Eorientations orientation, vec3_t& out);
void T2API_SaveTholk2Models(CTholk2Info_v& instance);
void T2API_LoadTholk2Models(CTholk2Info_v& instance, char* buffer, int length);

// ---- Keeping instances ----------------------------------------------------------------------
void T2_SaveTholk2Models(CTholk2Info_v& instance);
// Rebuilds an instance from a "THK2" payload of length bytes, or raises a drop error and
// leaves it as it was when the payload is damaged.
void T2_LoadTholk2Model(CTholk2Info_v& instance, const char* buffer, int length);
// The registry image of a registry, and a registry rebuilt from one (null when applied; a
// damaged image leaves the registry as it was and says what is wrong).
size_t T2_RegistryImageSize(const Tholk2InfoArray& registry);
void T2_WriteRegistryImage(const Tholk2InfoArray& registry, unsigned char* out);
const char* T2_ReadRegistryImage(Tholk2InfoArray& registry, const void* data, size_t length);

// Truncates toward zero into the int range; not-a-number gives 0. Frame and time arithmetic
// takes game-supplied speeds, so a huge or broken value must not reach a plain cast.
int T2_TruncToInt(double value);
