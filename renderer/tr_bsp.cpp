// Level loading for the renderer: choosing the file image (the collision model's kept copy or
// a fresh read), the header and the lumps of the tree, planes, fogs, brush models and
// visibility. Surfaces are tr_bsp_surfaces.cpp's, lighting tr_bsp_light.cpp's.
#include "renderer/tr_bsp.h"

#include <climits>
#include <vector>

// The one main world. Each main load clears and refills it in place, and tr.world points to it
// only once that load has succeeded.
world_t s_worldData;

namespace {
// The worlds loaded beside the main one in this level, by instance number from 1.
constexpr int MAX_BSP_INSTANCES = 32;
// Instance n lives in slot n - 1, since instance number 0 stands for the main world throughout the
// loaders.
world_t bspInstances[MAX_BSP_INSTANCES];
int bspInstanceCount;
}  // namespace

namespace {

// Beyond this a leaf's cluster is taken for damage: it would size the all-visible row.
constexpr int MAX_MAP_CLUSTERS = 1 << 18;
// The walks recurse once per level of the tree.
constexpr int MAX_TREE_DEPTH = 2048;

// The name is cut at its last byte because the file need not end it with a zero.
void LoadShaders(LevelSource& src, world_t* w) {
  const int count = src.Count(LUMP_SHADERS, sizeof(bspShader_t));
  w->shaders = src.Alloc<bspShader_t>(count);
  w->numShaders = count;
  for (int i = 0; i < count; i++) {
    src.Read(LUMP_SHADERS, i, &w->shaders[i]);
    w->shaders[i].shader[MAX_QPATH - 1] = 0;
    w->shaders[i].surfaceFlags = LittleLong(w->shaders[i].surfaceFlags);
    w->shaders[i].contentFlags = LittleLong(w->shaders[i].contentFlags);
  }
}

// Type and sign bits are worked out from the normal rather than read from the file. Fogs and nodes
// check their plane numbers against numPlanes, so this must run before them.
void LoadPlanes(LevelSource& src, world_t* w) {
  const int count = src.Count(LUMP_PLANES, sizeof(bspPlane_t));
  w->planes = src.Alloc<cplane_t>(count);
  w->numPlanes = count;
  for (int i = 0; i < count; i++) {
    bspPlane_t in;
    src.Read(LUMP_PLANES, i, &in);
    cplane_t* out = &w->planes[i];
    for (int j = 0; j < 3; j++) out->normal[j] = LittleFloat(in.normal[j]);
    out->dist = LittleFloat(in.dist);
    out->type = static_cast<uint8_t>(PlaneTypeForNormal(out->normal));
    SetPlaneSignbits(out);
  }
}

// Checks only the plane number; the caller must already have checked that the side lies in the
// lump. The plane is used straight after the check, so the drop error must not return.
const cplane_t& SidePlane(LevelSource& src, const world_t* w, int side, int fogNum) {
  bspBrushSide_t in;
  src.Read(LUMP_BRUSHSIDES, side, &in);
  const int planeNum = LittleLong(in.planeNum);
  if (planeNum < 0 || planeNum >= w->numPlanes)
    ri.Error(ERR_DROP, "LoadMap: %s: fog %i has a side with a bad plane %i", src.name, fogNum, planeNum);
  return w->planes[planeNum];
}

// Slot 0 is left for no fog, the file's fogs take 1 to count, and one more slot follows. With 3
// fogs, 5 slots are made and numFogs is 4; an instance that inherits a global fog puts it in slot
// 4 and has numFogs 5.
void LoadFogs(LevelSource& src, world_t* w, int instance) {
  const int count = src.Count(LUMP_FOGS, sizeof(mapFog_t));
  int numBrushes = 0, numSides = 0;
  // Brushes and sides are needed only for fog bounds, so a level without fogs does not have these
  // lumps checked.
  if (count > 0) {
    numBrushes = src.Count(LUMP_BRUSHES, sizeof(bspBrush_t));
    numSides = src.Count(LUMP_BRUSHSIDES, sizeof(bspBrushSide_t));
  }
  w->fogs = src.Alloc<worldFog_t>(static_cast<int64_t>(count) + 2);
  w->numFogs = count + 1;
  w->globalFogIndex = -1;

  // For an instance this is the main world, already loaded. The main load itself sets tr.world to
  // null beforehand and so inherits nothing.
  const world_t* main = tr.world;
  if (instance && main && main->globalFogIndex != -1) {
    w->fogs[count + 1] = main->fogs[main->globalFogIndex];
    w->globalFogIndex = count + 1;
    w->numFogs = count + 2;
  }

  for (int i = 1; i <= count; i++) {
    mapFog_t in;
    src.Read(LUMP_FOGS, i - 1, &in);
    in.shader[MAX_QPATH - 1] = 0;
    worldFog_t* out = &w->fogs[i];
    out->brushNumber = LittleLong(in.brushNum);
    const int visibleSide = LittleLong(in.visibleSide);

    // Stays -1 for the global fog, which the visible side test below relies on.
    int firstSide = -1;
    // Brush -1 marks the fog that fills the whole level. An instance may not bring its own, as it
    // takes over the main world's.
    if (out->brushNumber == -1) {
      if (instance) ri.Error(ERR_DROP, "LoadMap: global fog not allowed in bsp instances - %s", w->name);
      VectorSet(out->bounds[0], -65536, -65536, -65536);
      VectorSet(out->bounds[1], 65536, 65536, 65536);
      w->globalFogIndex = i;
    } else {
      if (out->brushNumber < 0 || out->brushNumber >= numBrushes)
        ri.Error(ERR_DROP, "fog brushNumber out of range");
      bspBrush_t brush;
      src.Read(LUMP_BRUSHES, out->brushNumber, &brush);
      firstSide = LittleLong(brush.firstSide);
      // All six sides read below must exist. The sum is made in 64 bits, so a first side near the
      // top of the int range cannot wrap round and pass.
      if (firstSide < 0 || static_cast<int64_t>(firstSide) + 6 > numSides)
        ri.Error(ERR_DROP, "fog brush sideNumber out of range");
      // The first six sides are taken as pairs, low side then high side for each axis. The low
      // side faces the negative way, so its distance is negated: a box starting at x = 64 has
      // normal -1 and distance -64, which gives 64.
      for (int axis = 0; axis < 3; axis++) {
        out->bounds[0][axis] = -SidePlane(src, w, firstSide + 2 * axis, i).dist;
        out->bounds[1][axis] = SidePlane(src, w, firstSide + 2 * axis + 1, i).dist;
      }
    }

    const shader_t* shader = R_FindShader(in.shader, fogLightmaps, stylesDefault, qtrue);
    // A shader without fog parameters still gives a usable fog: plain red, opaque at 250 units.
    if (shader->fogParms) {
      VectorCopy(shader->fogParms->color, out->color);
      out->opaqueDistance = shader->fogParms->depthForOpaque;
    } else {
      VectorSet(out->color, 1, 0, 0);
      out->opaqueDistance = 250;
    }
    out->packedColor = ColorBytes4(out->color[0], out->color[1], out->color[2], 1.0f);
    // A depth of 250 gives 1 / 2000 = 0.0005. Depths under 1 get the scale of depth 1, which also
    // avoids dividing by zero.
    out->texCoordScale = out->opaqueDistance < 1 ? 0.125f : 1.0f / (out->opaqueDistance * 8);

    // The global fog has no brush to take a side from: it keeps none.
    if (visibleSide == -1 || firstSide < 0) {
      out->hasVisibleSide = 0;
    } else {
      // The visible side is counted from the brush's first side, not from the start of the lump.
      const int64_t side = static_cast<int64_t>(firstSide) + visibleSide;
      if (visibleSide < 0 || side >= numSides)
        ri.Error(ERR_DROP, "LoadMap: %s: fog %i has a bad visible side %i", src.name, i, visibleSide);
      const cplane_t& plane = SidePlane(src, w, static_cast<int>(side), i);
      out->hasVisibleSide = 1;
      // Normal and distance are both negated, which keeps the same plane but turns it to face into
      // the brush.
      for (int k = 0; k < 3; k++) out->visiblePlane[k] = -plane.normal[k];
      out->visiblePlane[3] = -plane.dist;
    }
  }

  // The spare slot the goggles' view fills.
  if (!instance && count >= 1) {
    // Lies just past numFogs, so loops bounded by that count do not reach it.
    worldFog_t* spare = &w->fogs[count + 1];
    *spare = worldFog_t{};
    spare->brushNumber = -1;
    VectorSet(spare->bounds[0], -65536, -65536, -65536);
    VectorSet(spare->bounds[1], 65536, 65536, 65536);
  }
}

// Turns surface numbers into pointers, so the surfaces must be loaded already and must not move
// afterwards.
void LoadLeafSurfaces(LevelSource& src, world_t* w) {
  const int count = src.Count(LUMP_LEAFSURFACES, 4);
  w->leafSurfaces = src.Alloc<msurface_t*>(count);
  w->numLeafSurfaces = count;
  for (int i = 0; i < count; i++) {
    int32_t in;
    src.Read(LUMP_LEAFSURFACES, i, &in);
    const int surf = LittleLong(in);
    if (surf < 0 || surf >= w->numSurfaces)
      ri.Error(ERR_DROP, "LoadMap: %s: leaf surface %i names a bad surface %i", src.name, i, surf);
    w->leafSurfaces[i] = &w->surfaces[surf];
  }
}

void SetBounds(mnode_t* out, const int32_t mins[3], const int32_t maxs[3]) {
  for (int j = 0; j < 3; j++) {
    out->mins[j] = static_cast<float>(LittleLong(mins[j]));
    out->maxs[j] = static_cast<float>(LittleLong(maxs[j]));
  }
}

// Every parent, from the root down. Each node has one parent, so this visits it once.
void R_SetParent(mnode_t* root) {
  // Uses its own stack instead of recursion, so a deep tree costs heap rather than call stack.
  std::vector<mnode_t*> pending = {root};
  root->parent = nullptr;
  while (!pending.empty()) {
    mnode_t* node = pending.back();
    pending.pop_back();
    // Contents of -1 mark an inner node; leaves get 0 and have no children to follow.
    if (node->contents != -1) continue;
    for (mnode_t* child : node->children) {
      child->parent = node;
      pending.push_back(child);
    }
  }
}

// Inner nodes and leaves share one array, with the leaves after the nodes. Each number is checked
// before it becomes a pointer, so planes and leaf surfaces must be loaded first.
void LoadNodesAndLeafs(LevelSource& src, world_t* w) {
  const int numInner = src.Count(LUMP_NODES, sizeof(bspNode_t));
  const int numLeafs = src.Count(LUMP_LEAFS, sizeof(bspLeaf_t));
  // Entry 0 is the root. In a level without inner nodes it is the first leaf, so at least one leaf
  // must exist.
  if (numLeafs < 1) ri.Error(ERR_DROP, "LoadMap: %s has no leafs", src.name);
  w->nodes = src.Alloc<mnode_t>(static_cast<int64_t>(numInner) + numLeafs);
  w->numInnerNodes = numInner;
  w->numNodes = numInner + numLeafs;

  // A node may be the child of one node only and never the root's, so the tree has no cycle.
  std::vector<uint8_t> referenced(numInner, 0);
  if (numInner) referenced[0] = 1;
  for (int i = 0; i < numInner; i++) {
    bspNode_t in;
    src.Read(LUMP_NODES, i, &in);
    mnode_t* out = &w->nodes[i];
    out->contents = -1;
    SetBounds(out, in.mins, in.maxs);
    const int planeNum = LittleLong(in.planeNum);
    if (planeNum < 0 || planeNum >= w->numPlanes)
      ri.Error(ERR_DROP, "LoadMap: %s: node %i has a bad plane %i", src.name, i, planeNum);
    out->plane = &w->planes[planeNum];
    for (int j = 0; j < 2; j++) {
      // Zero and up names an inner node, below zero a leaf by -1 - child: -1 is leaf 0, and -5 is
      // leaf 4, found at nodes[numInner + 4].
      const int child = LittleLong(in.children[j]);
      bool bad;
      if (child >= 0) {
        bad = child >= numInner || referenced[child];
        if (!bad) referenced[child] = 1;
      } else {
        bad = -1 - static_cast<int64_t>(child) >= numLeafs;
      }
      if (bad) ri.Error(ERR_DROP, "LoadMap: %s: node %i has a bad child %i", src.name, i, child);
      out->children[j] = child >= 0 ? &w->nodes[child] : &w->nodes[numInner + (-1 - child)];
    }
  }

  int maxCluster = -1;
  for (int i = 0; i < numLeafs; i++) {
    bspLeaf_t in;
    src.Read(LUMP_LEAFS, i, &in);
    mnode_t* out = &w->nodes[numInner + i];
    out->contents = 0;
    SetBounds(out, in.mins, in.maxs);
    out->cluster = LittleLong(in.cluster);
    out->area = LittleLong(in.area);
    if (out->cluster >= MAX_MAP_CLUSTERS)
      ri.Error(ERR_DROP, "LoadMap: %s: leaf %i has a bad cluster %i", src.name, i, out->cluster);
    // Leaves with a negative cluster are accepted but do not count. If no leaf has a cluster,
    // numClusters becomes 0.
    maxCluster = std::max(maxCluster, out->cluster);
    const int first = LittleLong(in.firstLeafSurface);
    const int num = LittleLong(in.numLeafSurfaces);
    src.CheckRange(first, num, w->numLeafSurfaces, "leaf", i);
    out->firstLeafSurface = w->leafSurfaces + first;
    out->numLeafSurfaces = num;
  }
  // Provisional: LoadVisibility sizes the all-visible row from it, then replaces it with the count
  // in the visibility lump if that lump is good.
  w->numClusters = maxCluster + 1;

  // Measures depth with a list of node number and depth, the root being 1, so that the check
  // itself cannot overflow the stack. It ends because the child test above has ruled out cycles.
  // Without inner nodes the root is a leaf and the loop is skipped.
  std::vector<std::pair<int, int>> pending = {{0, 1}};
  while (numInner && !pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > MAX_TREE_DEPTH)
      ri.Error(ERR_DROP, "LoadMap: %s: the node tree is deeper than %i", src.name, MAX_TREE_DEPTH);
    for (mnode_t* child : w->nodes[node].children)
      if (child->contents == -1) pending.push_back({static_cast<int>(child - w->nodes), depth + 1});
  }
  R_SetParent(&w->nodes[0]);
}

// Registers each brush model under a name that lookups can find: model 3 is "*3" in the main world
// and "*2-3" in instance 2. The first model made is model 0, which R_RegisterBspInstance counts on
// for its handle.
void LoadSubmodels(LevelSource& src, world_t* w, int instance) {
  const int count = src.Count(LUMP_MODELS, sizeof(bspModel_t));
  w->bmodels = src.Alloc<bmodel_t>(count);
  w->numBModels = count;
  for (int i = 0; i < count; i++) {
    bspModel_t in;
    src.Read(LUMP_MODELS, i, &in);
    model_t* model = R_AllocModel();
    if (!model) ri.Error(ERR_DROP, "R_LoadSubmodels: R_AllocModel() failed");
    model->modelType = MOD_BRUSH;
    model->brushModel = &w->bmodels[i];
    if (instance) {
      Com_sprintf(model->name, sizeof(model->name), "*%d-%d", instance, i);
      model->isInstanceSubmodel = 1;
    } else {
      Com_sprintf(model->name, sizeof(model->name), "*%d", i);
    }
    RE_InsertModelIntoHash(model->name, model);

    bmodel_t* out = &w->bmodels[i];
    for (int j = 0; j < 3; j++) {
      out->bounds[0][j] = LittleFloat(in.mins[j]);
      out->bounds[1][j] = LittleFloat(in.maxs[j]);
    }
    const int first = LittleLong(in.firstSurface);
    const int num = LittleLong(in.numSurfaces);
    // Checked before the pointer is formed. An empty model may start right at the end of the
    // surfaces.
    src.CheckRange(first, num, w->numSurfaces, "model", i);
    out->firstSurface = w->surfaces + first;
    out->numSurfaces = num;
  }
}

// Needs the cluster count from the leaves. The all-visible row is made first, so it is there even
// when the lump is empty or refused.
void LoadVisibility(LevelSource& src, world_t* w) {
  // Rounded up to a multiple of 64: 100 clusters give 128 bytes, well over the 13 that one bit
  // each would take.
  const int64_t allBytes = (static_cast<int64_t>(w->numClusters) + 63) & ~63;
  w->allVisible = src.Alloc<byte>(allBytes);
  std::memset(w->allVisible, 0xff, static_cast<size_t>(allBytes));
  w->clusterBytes = static_cast<int>(allBytes);

  const lump_t& l = src.lumps[LUMP_VISIBILITY];
  // Without the lump, vis stays null and the counts taken from the leaves stand.
  if (!l.filelen) return;
  int32_t head[2] = {0, 0};
  // A shorter lump leaves the head at zero and is refused by the length test below.
  if (l.filelen >= 8) std::memcpy(head, src.image + l.fileofs, 8);
  const int numClusters = LittleLong(head[0]);
  const int clusterBytes = LittleLong(head[1]);
  // Rows are read by cluster number: they must all lie in the lump and hold every cluster's bit.
  if (l.filelen < 8 || numClusters < 0 || clusterBytes < (static_cast<int64_t>(numClusters) + 7) >> 3 ||
      8 + static_cast<int64_t>(numClusters) * clusterBytes > l.filelen) {
    // Damage here costs only speed, so it is a warning and not a drop: the world keeps no rows and
    // its counts stay as the leaves gave them.
    ri.Printf(PRINT_WARNING, "WARNING: %s has bad visibility rows; everything is visible\n", src.name);
    return;
  }
  // For 100 clusters a row needs at least (100 + 7) >> 3 = 13 bytes, and the lump at least 8 + 100
  // * 13 = 1308.
  w->numClusters = numClusters;
  w->clusterBytes = clusterBytes;
  // Rows handed to RE_SetWorldVisData are borrowed, not copied, so they must outlive the world
  // that points to them.
  if (tr.sharedVisRows) {
    w->vis = tr.sharedVisRows;
  } else {
    byte* rows = src.Alloc<byte>(l.filelen - 8);
    std::memcpy(rows, src.image + l.fileofs + 8, l.filelen - 8);
    w->vis = rows;
  }
}

// The file image and whether it is ours to free: the collision model's copy when it holds
// this very file, else a fresh read.
struct FileImage {
  const byte* data = nullptr;
  int length = 0;
  // Set only for a fresh read, so the destructor never frees the collision model's copy.
  void* owned = nullptr;
  ~FileImage() {
    if (owned) ri.FS_FreeFile(owned);
  }
};

void ChooseImage(const char* name, FileImage& file) {
  // The cache is used only when all its calls are provided and its name matches exactly; otherwise
  // the file is read.
  void* cached = ri.get_gpvCachedMapDiskImage ? ri.get_gpvCachedMapDiskImage() : nullptr;
  if (cached && ri.get_gsCachedMapDiskImage && !strcmp(ri.get_gsCachedMapDiskImage(), name) &&
      ri.get_giCachedMapDiskImageLength) {
    file.data = static_cast<const byte*>(cached);
    file.length = ri.get_giCachedMapDiskImageLength();
    return;
  }
  void* buffer = nullptr;
  const int length = ri.FS_ReadFile(name, &buffer);
  if (length < 0 || !buffer) ri.Error(ERR_DROP, "RE_LoadWorldMap: %s not found", name);
  file.owned = buffer;
  file.data = static_cast<const byte*>(buffer);
  file.length = length;
}

}  // namespace

const int fogLightmaps[MAX_LIGHTMAP_STYLES] = {-1, 0, 0, 0};

// Checks the header and the bounds of each lump once, so the loaders can add offsets to the image
// without testing them again.
LevelSource::LevelSource(const byte* data, int length, const char* worldName) : image(data), name(worldName) {
  // The size is cast to int so that a negative length compares as too short and not as a huge
  // unsigned number.
  if (length < static_cast<int>(sizeof(bspHeader_t)))
    ri.Error(ERR_DROP, "RE_LoadWorldMap: %s is too short for a level file (%i bytes)", name, length);
  // A private copy: the image may be the collision model's, which must stay as read.
  bspHeader_t header;
  std::memcpy(&header, image, sizeof(header));
  const int version = LittleLong(header.version);
  if (version != BSP_VERSION)
    ri.Error(ERR_DROP, "RE_LoadWorldMap: %s has wrong version number (%i should be %i)", name, version,
              BSP_VERSION);
  for (int i = 0; i < BSP_HEADER_LUMPS; i++) {
    lump_t& l = lumps[i];
    l.fileofs = LittleLong(header.lumps[i].fileofs);
    l.filelen = LittleLong(header.lumps[i].filelen);
    // Added in 64 bits: two large positive values could overflow an int and slip under the length.
    if (l.fileofs < 0 || l.filelen < 0 || static_cast<int64_t>(l.fileofs) + l.filelen > length)
      ri.Error(ERR_DROP, "LoadMap: %s has a bad lump %i (offset %i, length %i, file size %i)", name, i,
                l.fileofs, l.filelen, length);
  }
}

// A lump must hold whole records: 50 bytes of 4-byte records leave 2 over and drop the load.
int LevelSource::Count(int lump, int recordSize) const {
  if (lumps[lump].filelen % recordSize) ri.Error(ERR_DROP, "LoadMap: funny lump size in %s", name);
  return lumps[lump].filelen / recordSize;
}

// Works in 64 bits so the sum cannot wrap. Of 100 records, 90 with a count of 20 is refused, while
// 100 with a count of 0 passes as an empty range at the end.
void LevelSource::CheckRange(int64_t first, int64_t count, int64_t total, const char* what, int index) const {
  if (first < 0 || count < 0 || first + count > total)
    ri.Error(ERR_DROP, "LoadMap: %s: %s %i has a bad range (%lld, %lld of %lld)", name, what, index,
              static_cast<long long>(first), static_cast<long long>(count), static_cast<long long>(total));
}

// The limit keeps the later cast to int exact. A request for nothing still asks for one byte, so
// empty lumps go through the same path.
void* LevelSource::AllocBytes(int64_t bytes, memtag_t tag, bool zero) const {
  if (bytes < 0 || bytes > INT_MAX / 2) ri.Error(ERR_DROP, "LoadMap: %s is too large to load", name);
  return ri.Malloc(bytes ? static_cast<int>(bytes) : 1, tag, zero ? qtrue : qfalse, 16);
}

void R_LoadWorldImage(const byte* image, int length, const char* name, world_t* target, int instance) {
  *target = world_t{};
  Y_strncpyz(target->name, name, sizeof(target->name));
  char base[MAX_QPATH];
  // Drops folder and extension: "maps/foo.bsp" leaves "foo".
  Y_strncpyz(base, COM_SkipPath(name), sizeof(base));
  COM_StripExtension(base, target->baseName, sizeof(target->baseName));

  LevelSource src(image, length, target->name);

  // The order matters. Fogs and nodes look up planes; leaf surfaces and submodels point into the
  // surfaces; leaves point into the leaf surfaces; visibility starts from the cluster count found
  // in the leaves.
  LoadShaders(src, target);
  R_LoadLightmaps(src, target);
  LoadPlanes(src, target);
  LoadFogs(src, target, instance);
  R_LoadSurfaces(src, target, instance);
  LoadLeafSurfaces(src, target);
  LoadNodesAndLeafs(src, target);
  LoadSubmodels(src, target, instance);
  LoadVisibility(src, target);

  // Entities and the light grid are taken from the main world only. tr.world is set last, so a
  // main load that drops part way leaves it null rather than pointing at a half-filled world.
  if (!instance) {
    const lump_t& ents = src.lumps[LUMP_ENTITIES];
    R_LoadEntities(reinterpret_cast<const char*>(image) + ents.fileofs, ents.filelen, target);
    R_LoadLightGrid(src, target);
    R_LoadLightGridArray(src, target);
    tr.world = target;
  }
}

void RE_LoadWorldMap_Actual(const char* name, world_t* target, int instance) {
  // Only a main load starts the level afresh, giving the instance numbers out from 1 again. An
  // instance load leaves the main world and this state alone.
  if (!instance) {
    if (tr.worldLoaded) ri.Error(ERR_DROP, "ERROR: attempted to redundantly load world map\n");
    bspInstanceCount = 0;
    tr.world = nullptr;
    tr.worldLoaded = qtrue;
    // The vector's length is 1.05, so normalizing gives about (0.43, 0.29, 0.86).
    VectorSet(tr.sunDir, 0.45f, 0.3f, 0.9f);
    VectorNormalize(tr.sunDir);
    skyboxportal = false;
  }

  // Cleared before the file is looked for, so a missing file does not leave the previous level's
  // path behind.
  tr.worldPath[0] = 0;
  // Must outlive R_LoadWorldImage, which reads from the image throughout; a fresh read is freed
  // when this goes out of scope.
  FileImage file;
  ChooseImage(name, file);
  COM_StripExtension(name, tr.worldPath, sizeof(tr.worldPath));
  R_LoadWorldImage(file.data, file.length, name, target, instance);
}

void RE_LoadWorldMap(const char* name) {
  int* inUse = ri.get_gbUsingCachedMapDataRightNow ? ri.get_gbUsingCachedMapDataRightNow() : nullptr;
  // Lowered on the way out of a failed load as well, so the collision model may free its copy.
  struct Raised {
    int* flag;
    ~Raised() {
      if (flag) *flag = 0;
    }
  } raised{inUse};
  // Raised before the load starts, because ChooseImage may hand out a pointer into the collision
  // model's copy.
  if (inUse) *inUse = 1;
  RE_LoadWorldMap_Actual(name, &s_worldData, 0);
}

// Stores the pointer only and is read during a load, so it must be called before the load it is
// meant for. Null makes the loader copy the rows from the file.
void RE_SetWorldVisData(const byte* vis) { tr.sharedVisRows = vis; }

qhandle_t R_RegisterBspInstance(const char* name) {
  // A full table is not fatal: the caller gets handle 0 and the level goes on without this
  // instance.
  if (bspInstanceCount == MAX_BSP_INSTANCES) {
    ri.Printf(PRINT_WARNING, "WARNING: R_RegisterBspInstance: more than %i bsp instances in a level, %s not loaded\n",
              MAX_BSP_INSTANCES, name);
    return 0;
  }
  // Taken before the load, so a load that drops has still used up its number.
  const int instance = ++bspInstanceCount;
  char path[MAX_QPATH];
  Com_sprintf(path, sizeof(path), "maps/%s.bsp", name);
  // The instance's model 0 is the first model its load makes.
  const int firstModel = tr.numModels;
  RE_LoadWorldMap_Actual(path, &bspInstances[instance - 1], instance);
  // Models are numbered in the order they are made, so the count noted before the load is the
  // handle of the instance's model 0. An instance without models yields 0.
  return bspInstances[instance - 1].numBModels > 0 ? firstModel : 0;
}

// Valid for brush models only: brushModel is followed without a test.
void R_BrushModelBounds(const model_t* mod, vec3_t mins, vec3_t maxs) {
  VectorCopy(mod->brushModel->bounds[0], mins);
  VectorCopy(mod->brushModel->bounds[1], maxs);
}

void R_FillWorldSlots(rendererExport_t* re) {
  re->LoadWorld = RE_LoadWorldMap;
  re->SetWorldVisData = RE_SetWorldVisData;
  re->GetLighting = RE_GetLighting;
  re->GetBModelVerts = RE_GetBModelVerts;
  re->inPVS = R_inPVS;
  R_FillMarkSlots(re);
}
