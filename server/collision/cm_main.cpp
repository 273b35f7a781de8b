// Loading the world map and sub-maps with the kept file image, clip handles across all
// loaded maps, and the portal-state savegame chunk. Leans on the file system and cm_load.cpp.
#include "core/cvar.h"
#include "platform/platform.h"
#include "server/collision/cm_local.h"
#include "server/server.h"

clipMap_t cmg;
clipMap_t SubBSP[MAX_SUB_BSP];
int NumSubBSP;
int TotalSubModels;
int CM_OrOfAllContentsFlagsInMap;

void* gpvCachedMapDiskImage;
char gsCachedMapDiskImage[MAX_QPATH];
int giCachedMapDiskImageLength;
int gbUsingCachedMapDataRightNow;

cvar_t* cm_noAreas;
cvar_t* cm_noCurves;
cvar_t* cm_playerCurveClip;

bool (*cm_lowPhysicalMemory)() = Sys_LowPhysicalMemory;

namespace {

int lastChecksum;

// Packs the letters with P in the top byte, giving 0x50525453. Savegames written with another
// value would not be found by the reader.
constexpr unsigned int PortalChunkId() {
  return (static_cast<unsigned>('P') << 24) | (static_cast<unsigned>('R') << 16) |
         (static_cast<unsigned>('T') << 8) | static_cast<unsigned>('S');
}

void ReleaseKeptImage() {
  if (gpvCachedMapDiskImage) Z_Free(gpvCachedMapDiskImage);
  gpvCachedMapDiskImage = nullptr;
}

// Zeroes the map structures without freeing the arrays behind them; the loader does that by tag.
// Slots beyond NumSubBSP are skipped, as a failed load leaves its slot zeroed.
void ClearAllMaps() {
  CM_OrOfAllContentsFlagsInMap = CONTENTS_BOX_MODEL;
  cmg = clipMap_t{};
  CM_ResetBoxHull();
  for (int i = 0; i < NumSubBSP; i++) SubBSP[i] = clipMap_t{};
  NumSubBSP = 0;
  TotalSubModels = 0;
}

// Raised for the length of a world load, also when it fails.
struct UsingKeptImage {
  explicit UsingKeptImage(bool world) : world(world) {
    if (world) gbUsingCachedMapDataRightNow = 1;
  }
  ~UsingKeptImage() {
    if (world) gbUsingCachedMapDataRightNow = 0;
  }
  bool world;
};

// Loads one file into cm. Its address decides the path: the world replaces the kept image and
// drops the sub-maps, while a sub-map frees its own image afterwards. Errors leave by exception.
void CM_LoadMap_Actual(const char* path, int clientload, int* checksum, clipMap_t& cm) {
  if (!path || !path[0]) Com_Error(ERR_DROP, "CM_LoadMap: NULL name");

  cm_noAreas = Cvar_Get("cm_noAreas", "0", CVAR_CHEAT);
  cm_noCurves = Cvar_Get("cm_noCurves", "0", CVAR_CHEAT);
  cm_playerCurveClip = Cvar_Get("cm_playerCurveClip", "1", CVAR_ARCHIVE | CVAR_CHEAT);
  Com_DPrintf("CM_LoadMap( %s, %i )\n", path, clientload);

  // cm.name is recorded below when clientload is zero, so a client load that follows such a load
  // of the same path reuses the data.
  if (!strcmp(cm.name, path) && clientload) {
    if (checksum) *checksum = lastChecksum;
    return;
  }

  const bool world = &cm == &cmg;
  void* image = nullptr;
  int length = 0;
  const UsingKeptImage inUse(world);

  if (world) {
    // An image kept for another path, or with no path recorded, is stale. Clearing the maps also
    // empties cmg.name, so the restart test below cannot match.
    if (gpvCachedMapDiskImage && (!gsCachedMapDiskImage[0] || strcmp(gsCachedMapDiskImage, path))) {
      ReleaseKeptImage();
      gsCachedMapDiskImage[0] = 0;
      ClearAllMaps();
    }
    if (!strcmp(cmg.name, path) && !clientload) {
      // A restart of the same level keeps the map and only closes every portal again.
      cmg.floodvalid = 0;
      cmg.checkcount++;
      CM_ResetAreaState(cmg);
      if (checksum) *checksum = lastChecksum;
      CM_FloodAreaConnections(&cmg);
      CM_CleanLeafCache();
      return;
    }
    cmg = clipMap_t{};
    CM_ResetBoxHull();
    // Every map's arrays go with the tag, so no sub-map slot may keep pointing at them.
    Z_TagFree(TAG_BSP);
    for (int i = 0; i < NumSubBSP; i++) SubBSP[i] = clipMap_t{};
    NumSubBSP = 0;
    TotalSubModels = 0;

    length = FS_ReadFile(path, &image);
    // The old maps are already gone here, so a missing file leaves an empty world rather than the
    // previous one.
    if (length < 0 || !image) Com_Error(ERR_DROP, "Couldn't load %s", path);
    ReleaseKeptImage();
    // The path stays blank until the load has succeeded, so the image of an unfinished load is not
    // taken for a good one.
    gsCachedMapDiskImage[0] = 0;
    Z_MorphMallocTag(image, TAG_BSP_DISKIMAGE);
    gpvCachedMapDiskImage = image;
    giCachedMapDiskImageLength = length;
  } else {
    cm = clipMap_t{};
    length = FS_ReadFile(path, &image);
    if (length < 0 || !image) Com_Error(ERR_DROP, "Couldn't load %s", path);
    Z_MorphMallocTag(image, TAG_BSP_DISKIMAGE);
  }

  lastChecksum = LongSwap(Com_BlockChecksum(image, length));

  try {
    CM_LoadLumps(cm, static_cast<const byte*>(image), length, path);
  } catch (int) {
    // A failed load leaves its map zeroed and holds no image of the file.
    cm = clipMap_t{};
    if (world) {
      CM_ResetBoxHull();
      ReleaseKeptImage();
    } else {
      Z_Free(image);
    }
    throw;
  }

  // Added after the load succeeded; the world path set the total to 0 first. A world with 50
  // models and a sub-map with 10 give 60.
  TotalSubModels += cm.numSubModels;

  // This also runs for a sub-map load, where the image given up is the one kept for the world.
  if (cm_lowPhysicalMemory() && gpvCachedMapDiskImage) {
    if (gpvCachedMapDiskImage == image) image = nullptr;
    ReleaseKeptImage();
  }
  if (!world && image) Z_Free(image);

  if (world) {
    CM_InitBoxHull();
    Y_strncpyz(gsCachedMapDiskImage, path, sizeof(gsCachedMapDiskImage));
  }

  if (checksum) *checksum = lastChecksum;
  CM_FloodAreaConnections(&cmg);
  if (!clientload) Y_strncpyz(cm.name, path, sizeof(cm.name));
  CM_CleanLeafCache();
}

// The next free slot, loaded with the path; the slot counts only once the load succeeded.
void LoadIntoNextSlot(const char* path, int clientload) {
  if (NumSubBSP >= MAX_SUB_BSP) Com_Error(ERR_DROP, "CM_LoadSubBSP: too many unique sub BSPs");
  Com_Printf("CM_LoadSubBSP(%s, %i)\n", path, clientload);
  int checksum = 0;
  CM_LoadMap_Actual(path, clientload, &checksum, SubBSP[NumSubBSP]);
  NumSubBSP++;
}

}  // namespace

// A sub-map name loses its first character before the path is built: "#shed" becomes
// "maps/shed.bsp". A path that already has a slot, ignoring case, is not loaded again. For
// sub-maps checksum is not written.
void CM_LoadMap(const char* name, int clientload, int* checksum, int subBSP) {
  if (!subBSP) {
    CM_LoadMap_Actual(name, clientload, checksum, cmg);
    return;
  }
  if (!name || !name[0]) Com_Error(ERR_DROP, "CM_LoadMap: NULL name");
  Com_Printf("^5CM_LoadMap->CMLoadSubBSP(%s, %i)\n", name, 0);
  char path[MAX_QPATH];
  Com_sprintf(path, sizeof(path), "maps/%s.bsp", name + 1);
  for (int i = 0; i < NumSubBSP; i++)
    if (!Y_stricmp(path, SubBSP[i].name)) return;
  LoadIntoNextSlot(path, 0);
}

// Returns the handle of the sub-map's first model, counted after the world's models and those of
// earlier slots. With 50 world models and 10 in slot 0, slot 1 starts at 60. For a new map the
// loop has passed over every used slot, so handle is already right before the load.
int CM_LoadSubBSP(const char* name, int clientload) {
  if (!name || !name[0]) Com_Error(ERR_DROP, "CM_LoadMap: NULL name");
  int handle = cmg.numSubModels;
  for (int i = 0; i < NumSubBSP; i++) {
    if (!Y_stricmp(name, SubBSP[i].name)) return handle;
    handle += SubBSP[i].numSubModels;
  }
  LoadIntoNextSlot(name, clientload);
  return handle;
}

int CM_FindSubBSP(int modelIndex) {
  if (modelIndex < cmg.numSubModels) return -1;
  int handle = cmg.numSubModels;
  for (int i = 0; i < NumSubBSP; i++) {
    if (modelIndex >= handle && modelIndex < handle + SubBSP[i].numSubModels) return i;
    handle += SubBSP[i].numSubModels;
  }
  return -1;
}

char* CM_SubBSPEntityString(int index) {
  // A slot not in use has no text; callers pass used slots, but a world handle gives -1.
  static char empty[1];
  if (index < 0 || index >= NumSubBSP || !SubBSP[index].entityString) return empty;
  return SubBSP[index].entityString;
}

char* CM_EntityString() {
  static char empty[1];
  return cmg.entityString ? cmg.entityString : empty;
}

int CM_NumInlineModels() { return cmg.numSubModels; }

clipHandle_t CM_InlineModel(int index) {
  if (index < 0 || index >= TotalSubModels)
    Com_Error(ERR_DROP, "CM_InlineModel: bad number: %d >= %d (may need to re-BSP map?)", index,
              TotalSubModels);
  return index;
}

// Turns a handle into its model and the map that owns it. The order of the tests matters: world
// models first, then the box handle, then the sub-maps, so BOX_MODEL_HANDLE gives box_model even
// if a sub-map's range covers that number. With 50 world models and 10 in slot 0, handle 55 is
// model 5 of that slot.
cInlineModel_t* CM_ClipHandleToModel(clipHandle_t handle, clipMap_t** clipMap) {
  if (handle < 0) Com_Error(ERR_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
  if (handle < cmg.numSubModels) {
    if (clipMap) *clipMap = &cmg;
    return &cmg.cmodels[handle];
  }
  if (handle == BOX_MODEL_HANDLE) {
    if (clipMap) *clipMap = &cmg;
    return &box_model;
  }
  int first = cmg.numSubModels;
  for (int i = 0; i < NumSubBSP; i++) {
    if (handle < first + SubBSP[i].numSubModels) {
      if (clipMap) *clipMap = &SubBSP[i];
      return &SubBSP[i].cmodels[handle - first];
    }
    first += SubBSP[i].numSubModels;
  }
  if (handle > BOX_MODEL_HANDLE) Com_Error(ERR_DROP, "CM_ClipHandleToModel: bad handle %i", handle);
  Com_Error(ERR_DROP, "CM_ClipHandleToModel: bad handle %i < %i < %i", cmg.numSubModels, handle,
            MAX_SUBMODELS);
}

void CM_ModelBounds(clipMap_t*, clipHandle_t model, vec3_t mins, vec3_t maxs) {
  const cInlineModel_t* cmod = CM_ClipHandleToModel(model);
  VectorCopy(cmod->mins, mins);
  VectorCopy(cmod->maxs, maxs);
}

// Brush and surface indices count within the owning map, so they must be looked up in the cm
// handed back with the model.
int CM_ModelContents(clipHandle_t model, int) {
  clipMap_t* cm = nullptr;
  const cInlineModel_t* cmod = CM_ClipHandleToModel(model, &cm);
  int contents = 0;
  for (int i = 0; i < cmod->leaf.numLeafBrushes; i++)
    contents |= cm->brushes[cm->leafbrushes[cmod->leaf.firstLeafBrush + i]].contents;
  for (int i = 0; i < cmod->leaf.numLeafSurfaces; i++) {
    const cPatch_t* patch = cm->surfaces[cm->leafsurfaces[cmod->leaf.firstLeafSurface + i]];
    if (patch) contents |= patch->contents;
  }
  return contents;
}

int CM_TotalMapContents() { return CM_OrOfAllContentsFlagsInMap; }

void CM_ClearMap() { ClearAllMaps(); }

qboolean CM_SameMap(const char* server) {
  if (!cmg.name[0] || !server || !server[0]) return qfalse;
  char path[MAX_QPATH];
  Com_sprintf(path, sizeof(path), "maps/%s.bsp", server);
  return Y_stricmp(cmg.name, path) ? qfalse : qtrue;
}

// Blanking cmg.name makes the next load read the file again instead of taking the restart path,
// even if no image was held. The result is 1 when an image was freed and 0 otherwise, also when
// the request was refused.
int CM_DeleteCachedMap(int bGuaranteedOkToDelete) {
  if (!bGuaranteedOkToDelete && gbUsingCachedMapDataRightNow) return 0;
  const int released = gpvCachedMapDiskImage ? 1 : 0;
  ReleaseKeptImage();
  cmg.name[0] = 0;
  gsCachedMapDiskImage[0] = 0;
  return released;
}

// One int for each ordered pair of areas: 4 areas and a 4-byte int make 64 bytes. Buffers passed
// to the two functions below must hold that much.
int CM_PortalStateSize() { return cmg.numAreas * cmg.numAreas * static_cast<int>(sizeof(int)); }

void CM_GetPortalState(void* out) {
  if (CM_PortalStateSize()) std::memcpy(out, cmg.areaPortals, CM_PortalStateSize());
}

void CM_SetPortalState(const void* in) {
  if (CM_PortalStateSize()) std::memcpy(cmg.areaPortals, in, CM_PortalStateSize());
  CM_FloodAreaConnections(&cmg);
}

void CM_WritePortalState() { SG_Append(PortalChunkId(), cmg.areaPortals, CM_PortalStateSize()); }

void CM_ReadPortalState() {
  // A length of 0 would let the chunk be any size, so an empty state is only skipped.
  if (CM_PortalStateSize())
    SG_Read(PortalChunkId(), cmg.areaPortals, CM_PortalStateSize(), nullptr);
  else
    SG_Read(PortalChunkId(), nullptr, 0, nullptr);
  CM_FloodAreaConnections(&cmg);
}

void CM_ClearLevelPatches() {}

void CM_DrawDebugSurface(void (*)(int, int, float*)) {}
