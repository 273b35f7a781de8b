// Model entries of an instance: adding a model file, emptying an entry, releasing and copying
// instances, attaching models and entities to bolts, model flags, the new origin and skins.
#include "skeletal/t2_local.h"

namespace {

CTholk2Info DefaultEntry() { return CTholk2Info{}; }

bool BoltUsable(const CTholk2Info* parent, int bolt) {
  if (bolt < 0 || bolt >= static_cast<int>(parent->boltList.size())) return false;
  const boltInfo_t& b = parent->boltList[bolt];
  return !(b.boneNumber == -1 && b.surfaceNumber == -1);
}

}  // namespace

void T2_ReleaseGore(CTholk2Info& model) {
  if (!model.goreSetTag) return;
  DeleteGoreSet(model.goreSetTag);
  model.goreSetTag = 0;
}

int T2API_InitTholk2Model(CTholk2Info_v& instance, const char* fileName, int, qhandle_t customSkin,
                          qhandle_t customShader, int, int lodBias) {
  if (!fileName || !fileName[0]) return -1;
  int model = -1;
  if (instance.IsValid()) {
    std::vector<CTholk2Info>& models = instance.Array();
    for (size_t i = 0; i < models.size() && model == -1; i++) {
      if (models[i].modelIndex == -1) {
        models[i] = DefaultEntry();
        model = static_cast<int>(i);
      }
    }
  }
  if (model == -1) {
    // A file that does not load takes no slot and no entry.
    CTholk2Info probe;
    Y_strncpyz(probe.fileName, fileName, sizeof(probe.fileName));
    probe.modelIndex = 0;
    if (!T2_SetupModelPointers(&probe)) return -1;
    // A released handle's low bits may name another instance's slot now: take a new one.
    if (!instance.IsValid()) instance.Alloc();
    model = instance.size();
    instance.Array().push_back(DefaultEntry());
  }
  CTholk2Info& entry = instance[model];
  Y_strncpyz(entry.fileName, fileName, sizeof(entry.fileName));
  entry.modelIndex = model;
  if (!T2_SetupModelPointers(&entry)) {
    entry.fileName[0] = 0;
    entry.modelIndex = -1;
    return -1;
  }
  T2_Init_Bone_List(entry.boneList);
  T2_Init_Bolt_List(entry.boltList);
  entry.customShader = customShader;
  entry.customSkin = customSkin;
  entry.lodBias = lodBias;
  entry.animFrameDefault = 0;
  entry.flags = 0;
  entry.boltLink = -1;
  return model;
}

qboolean T2API_RemoveTholk2Model(CTholk2Info_v& instance, int modelIndex) {
  if (!instance.IsValid() || modelIndex < 0 || modelIndex >= instance.size()) return qfalse;
  CTholk2Info& entry = instance[modelIndex];
  if (entry.modelIndex == -1) return qfalse;
  T2_ReleaseGore(entry);
  RemoveBoneCache(entry.boneCache);
  entry.boneCache = nullptr;
  entry = DefaultEntry();
  return qtrue;
}

void T2API_ClearSkinGore(CTholk2Info_v& instance) {
  if (!instance.IsValid()) return;
  for (CTholk2Info& model : instance.Array()) T2_ReleaseGore(model);
}

void T2API_CleanTholk2Models(CTholk2Info_v& instance) {
  T2API_ClearSkinGore(instance);
  instance.Free();
}

void T2API_LoadSaveCodeDestructTholk2Info(CTholk2Info_v& instance) { instance.Free(); }

void T2API_CopyTholk2Instance(CTholk2Info_v& from, CTholk2Info_v& to, int) {
  // Holders copy handles as plain values: copying an instance onto its own handle would
  // release the source before it is read.
  if (!from.IsValid() || from.Handle() == to.Handle()) return;
  // The slot's release frees no gore: the target's models let go of their sets first.
  T2API_ClearSkinGore(to);
  to.Free();
  to.Alloc();
  T2_CopyModelEntries(from.Array(), to.Array());
}

qboolean T2API_HaveWeTholk2Models(CTholk2Info_v& instance) { return instance.IsValid() ? qtrue : qfalse; }

qboolean T2API_AttachT2Model(CTholk2Info* model, CTholk2Info* parent, int bolt, int parentModel) {
  if (!model || !parent || !T2_SetupModelPointers(model) || !T2_SetupModelPointers(parent)) return qfalse;
  if (!BoltUsable(parent, bolt)) return qfalse;
  model->boltLink = ((parentModel & 0x3FF) << 10) | (bolt & 0x3FF);
  return qtrue;
}

qboolean T2API_DetachT2Model(CTholk2Info* model) {
  if (!model || !T2_SetupModelPointers(model)) return qfalse;
  model->boltLink = -1;
  return qtrue;
}

qboolean T2API_AttachEnt(int* boltLink, CTholk2Info* parent, int bolt, int entNum, int parentModel) {
  if (!boltLink || !parent || !T2_SetupModelPointers(parent) || !BoltUsable(parent, bolt)) return qfalse;
  *boltLink = static_cast<int>((static_cast<uint32_t>(entNum) << 20) | ((parentModel & 0x3FF) << 10) | (bolt & 0x3FF));
  return qtrue;
}

qboolean T2API_DetachEnt(int* boltLink) {
  if (!boltLink) return qfalse;
  *boltLink = 0;
  return qtrue;
}

qboolean T2API_SetTholk2ModelFlags(CTholk2Info* model, int flags) {
  if (!model || !T2_SetupModelPointers(model)) return qfalse;
  model->flags = (flags & ~T2FLAG_NEW_ORIGIN) | (model->flags & T2FLAG_NEW_ORIGIN);
  return qtrue;
}

int T2API_GetTholk2ModelFlags(CTholk2Info* model) {
  if (!model || !T2_SetupModelPointers(model)) return 0;
  return model->flags & ~T2FLAG_NEW_ORIGIN;
}

qboolean T2API_SetNewOrigin(CTholk2Info* model, int boltIndex) {
  if (!model || !T2_SetupModelPointers(model)) return qfalse;
  if (boltIndex >= 0 && boltIndex < static_cast<int>(model->boltList.size())) {
    model->newOrigin = boltIndex;
    model->flags |= T2FLAG_NEW_ORIGIN;
  }
  return qtrue;
}

void T2API_SetTholk2ModelIndexes(CTholk2Info_v& instance, qhandle_t*, qhandle_t* skinList) {
  if (!instance.IsValid() || !skinList) return;
  for (CTholk2Info& model : instance.Array()) {
    // The skin number also comes back from savegames: one outside the skins names no entry.
    if (model.modelIndex != -1 && model.customSkin >= 0 && model.customSkin < T2_MAX_CUSTOM_SKINS)
      model.renderSkin = skinList[model.customSkin];
  }
}
