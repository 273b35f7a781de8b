// The lump readers that turn a level file image into a clip map, with every count, offset
// and index checked against the file, and the box hull behind the world map's arrays.
#include <climits>
#include <memory>
#include <vector>

#include "server/collision/cm_local.h"

// Copies the lumps of a level image into a clip map's own byte-swapped arrays, stopping the load
// with a drop error when a check fails. CM_LoadLumps validates the lump table first, and the
// readers then run in a fixed order because later ones check their indices against counts that
// earlier ones stored. References that point forward to lumps not read yet wait for CheckLists at
// the end. Several arrays are allocated with spare records past their stored count; CM_InitBoxHull
// builds a six-sided brush there for the world map, and CM_TempBoxModel refits that brush to a
// box.
cInlineModel_t box_model;
// Each patch's plane searches are bounded, but a hostile file can hold thousands of the
// costliest ones; this caps the whole level's at a few of them (a large real level needs
// a small fraction of it).
int64_t cm_maxPatchPlaneTests = int64_t(1) << 28;
// This and box_brush point into cmg's arrays and own nothing. A null box_planes is how
// CM_TempBoxModel knows that no hull has been built.
cplane_t* box_planes;
cbrush_t* box_brush;

namespace {

// A leaf cluster above this cannot be right, and would size the all-visible row.
constexpr int MAX_MAP_CLUSTERS = 1 << 18;
// One bit per area, so the byte size of the mask times eight is the number of areas it can name.
constexpr int MAX_MAP_AREAS = MAX_MAP_AREA_BYTES * 8;
// Counted in nodes from the root, which is depth 1; leaves are not counted.
constexpr int MAX_TREE_DEPTH = 2048;


// What the readers share about the file. The image is borrowed from the caller, and lumps holds
// the byte-swapped table, which CM_LoadLumps checks against fileLength before a reader uses it.
struct LumpSource {
  const byte* image;
  int fileLength;
  const char* path;
  lump_t lumps[BSP_HEADER_LUMPS];
};

// Arrays are owned zone blocks; the sizes of the largest ones scale with the file, so the
// product is checked before it can wrap.
template <class T>
T* AllocArray(int64_t count, const char* path) {
  // The product is taken in 64 bits, so a count from the file cannot wrap it before the limit is
  // tested. Callers widen count before adding spare records for the same reason.
  const int64_t bytes = count * static_cast<int64_t>(sizeof(T));
  if (count < 0 || bytes > INT_MAX / 2)
    Com_Error(ERR_DROP, "CM_LoadMap: %s is too large to load", path);
  // An empty lump still gets a one-byte block, so its array has a real pointer that LoadSubmodels
  // can later hand to Z_Free like the others.
  return static_cast<T*>(Z_Malloc(bytes > 0 ? static_cast<int>(bytes) : 1, TAG_BSP, qtrue));
}

// The lump's records, after the length has been found a whole number of them. File data
// may sit at any alignment, so records are copied out rather than cast.
template <class T>
void ReadRecord(const LumpSource& src, int lumpNum, int index, T* out) {
  // Does no checking of its own: index must be below what CountRecords returned for this lump with
  // the same record type. The cast makes the byte offset a size_t product instead of an int one.
  std::memcpy(out, src.image + src.lumps[lumpNum].fileofs + static_cast<size_t>(index) * sizeof(T),
              sizeof(T));
}

// Relies on filelen having been found non-negative. A length of 12 with 4-byte records gives 3, a
// length of 10 leaves a remainder of 2 and drops, and an empty lump gives 0, which callers that
// need at least one record reject themselves.
int CountRecords(const LumpSource& src, int lumpNum, int recordSize, const char* funnyMessage) {
  const int len = src.lumps[lumpNum].filelen;
  if (len % recordSize) Com_Error(ERR_DROP, "%s", funnyMessage);
  return len / recordSize;
}

// Accepts a range that ends exactly at total, so first 10 with count 5 fits a total of 15, and an
// empty range may start at total. The sum is taken in 64 bits because two large ints from the file
// could otherwise wrap to a negative value and pass.
void CheckRange(int first, int count, int total, const char* what, int index, const char* path) {
  if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > total)
    Com_Error(ERR_DROP, "CM_LoadMap: %s: %s %i has a bad range (%i, %i of %i)", path, what, index,
              first, count, total);
}

void LoadShaders(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_SHADERS, sizeof(bspShader_t), "CMod_LoadShaders: funny lump size");
  if (count < 1) Com_Error(ERR_DROP, "Map with no shaders");
  // The extra record, at index numShaders, is the one the box hull's brush and sides name as their
  // shader.
  cm.shaders = AllocArray<cmShader_t>(static_cast<int64_t>(count) + 1, src.path);
  cm.numShaders = count;
  for (int i = 0; i < count; i++) {
    bspShader_t in;
    ReadRecord(src, LUMP_SHADERS, i, &in);
    std::memcpy(cm.shaders[i].shader, in.shader, sizeof(in.shader));
    // The name in the file may fill the whole field, so the last byte is forced to zero to keep it
    // a terminated string.
    cm.shaders[i].shader[MAX_QPATH - 1] = 0;
    cm.shaders[i].surfaceFlags = LittleLong(in.surfaceFlags);
    cm.shaders[i].contentFlags = LittleLong(in.contentFlags);
  }
}

// Also derives the cluster and area counts, which are not stored in this lump, from the highest
// numbers the leafs use. The brush and surface ranges are only copied here; CheckLists tests them
// once the lists they index are loaded.
void LoadLeafs(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_LEAFS, sizeof(bspLeaf_t), "MOD_LoadBmodel: funny lump size");
  if (count < 1) Com_Error(ERR_DROP, "Map with no leafs");
  cm.leafs = AllocArray<cLeaf_t>(static_cast<int64_t>(count) + 2, src.path);
  cm.numLeafs = count;
  for (int i = 0; i < count; i++) {
    bspLeaf_t in;
    ReadRecord(src, LUMP_LEAFS, i, &in);
    cLeaf_t& out = cm.leafs[i];
    out.cluster = LittleLong(in.cluster);
    out.area = LittleLong(in.area);
    out.firstLeafBrush = LittleLong(in.firstLeafBrush);
    out.numLeafBrushes = LittleLong(in.numLeafBrushes);
    out.firstLeafSurface = LittleLong(in.firstLeafSurface);
    out.numLeafSurfaces = LittleLong(in.numLeafSurfaces);
    // Areas fill the fixed 32-byte area masks of snapshots, so their count is capped here.
    if (out.cluster < -1 || out.cluster >= MAX_MAP_CLUSTERS)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: leaf %i has a bad cluster %i", src.path, i, out.cluster);
    if (out.area < -1 || out.area >= MAX_MAP_AREAS)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: leaf %i has a bad area %i (at most %i areas)", src.path,
                i, out.area, MAX_MAP_AREAS);
    // The counts only ever grow from what the clip map held on entry, so it must arrive with them
    // at zero. Leafs in clusters -1, 0 and 7 give 8 clusters, and the -1 raises nothing.
    if (out.cluster >= cm.numClusters) cm.numClusters = out.cluster + 1;
    if (out.area >= cm.numAreas) cm.numAreas = out.area + 1;
  }
  cm.areas = AllocArray<cAreaFlood_t>(cm.numAreas, src.path);
  // A square table with one count for each ordered pair of areas, so 3 areas take 9 ints. The cap
  // on area numbers keeps the square small.
  cm.areaPortals = AllocArray<int>(static_cast<int64_t>(cm.numAreas) * cm.numAreas, src.path);
}

void LoadLeafBrushes(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_LEAFBRUSHES, 4, "MOD_LoadBmodel: funny lump size");
  // The spare entry at index numLeafBrushes is reserved for the box hull, and LoadSubmodels keeps
  // that slot in place when it reallocates the list.
  cm.leafbrushes = AllocArray<int>(static_cast<int64_t>(count) + 1, src.path);
  cm.numLeafBrushes = count;
  for (int i = 0; i < count; i++) {
    int32_t v;
    ReadRecord(src, LUMP_LEAFBRUSHES, i, &v);
    // Stored unchecked, since the brush count is not known until LoadBrushes has run.
    cm.leafbrushes[i] = LittleLong(v);
  }
}

void LoadLeafSurfaces(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_LEAFSURFACES, 4, "MOD_LoadBmodel: funny lump size");
  cm.leafsurfaces = AllocArray<int>(count, src.path);
  cm.numLeafSurfaces = count;
  for (int i = 0; i < count; i++) {
    int32_t v;
    ReadRecord(src, LUMP_LEAFSURFACES, i, &v);
    cm.leafsurfaces[i] = LittleLong(v);
  }
}

void LoadPlanes(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_PLANES, sizeof(bspPlane_t), "MOD_LoadBmodel: funny lump size");
  if (count < 1) Com_Error(ERR_DROP, "Map with no planes");
  // Twelve spare planes follow the file's own for the box hull, two facing planes for each of its
  // six sides. Brush sides and nodes keep pointers into this array, so it must not be moved once
  // they are loaded.
  cm.planes = AllocArray<cplane_t>(static_cast<int64_t>(count) + 12, src.path);
  cm.numPlanes = count;
  for (int i = 0; i < count; i++) {
    bspPlane_t in;
    ReadRecord(src, LUMP_PLANES, i, &in);
    cplane_t& out = cm.planes[i];
    for (int j = 0; j < 3; j++) out.normal[j] = LittleFloat(in.normal[j]);
    out.dist = LittleFloat(in.dist);
    // The type and the sign bits are both derived from the normal, so they have to be set after it
    // has been swapped into native order.
    out.type = static_cast<uint8_t>(PlaneTypeForNormal(out.normal));
    SetPlaneSignbits(&out);
  }
}

void LoadBrushSides(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_BRUSHSIDES, sizeof(bspBrushSide_t), "MOD_LoadBmodel: funny lump size");
  // Six spare sides follow for the box hull.
  cm.brushsides = AllocArray<cbrushside_t>(static_cast<int64_t>(count) + 6, src.path);
  cm.numBrushSides = count;
  for (int i = 0; i < count; i++) {
    bspBrushSide_t in;
    ReadRecord(src, LUMP_BRUSHSIDES, i, &in);
    const int planeNum = LittleLong(in.planeNum);
    const int shaderNum = LittleLong(in.shaderNum);
    if (shaderNum < 0 || shaderNum >= cm.numShaders)
      Com_Error(ERR_DROP, "CMod_LoadBrushSides: bad shaderNum: %i", shaderNum);
    if (planeNum < 0 || planeNum >= cm.numPlanes)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: brush side %i has a bad plane %i", src.path, i, planeNum);
    // The plane number becomes a pointer here, which is why LoadPlanes has to run first and why
    // the number is checked before it is used.
    cm.brushsides[i].plane = &cm.planes[planeNum];
    cm.brushsides[i].shaderNum = shaderNum;
  }
}

// Needs the shaders and brush sides already loaded: contents come from the brush's shader, and the
// bounds come from the planes of its sides. The one spare brush at the end belongs to the box
// hull.
void LoadBrushes(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_BRUSHES, sizeof(bspBrush_t), "MOD_LoadBmodel: funny lump size");
  cm.brushes = AllocArray<cbrush_t>(static_cast<int64_t>(count) + 1, src.path);
  cm.numBrushes = count;
  for (int i = 0; i < count; i++) {
    bspBrush_t in;
    ReadRecord(src, LUMP_BRUSHES, i, &in);
    cbrush_t& out = cm.brushes[i];
    const int firstSide = LittleLong(in.firstSide);
    const int numSides = LittleLong(in.numSides);
    out.shaderNum = LittleLong(in.shaderNum);
    if (out.shaderNum < 0 || out.shaderNum >= cm.numShaders)
      Com_Error(ERR_DROP, "CMod_LoadBrushes: bad shaderNum: %i", out.shaderNum);
    CheckRange(firstSide, numSides, cm.numBrushSides, "brush", i, src.path);
    // The bounds come from the six axial sides; a brush without sides is a valid empty one.
    if ((numSides > 0 && numSides < 6) || numSides > 0xFFFF)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: brush %i has %i sides", src.path, i, numSides);
    out.sides = cm.brushsides + firstSide;
    // The field is 16 bits wide, and the limit of 0xFFFF above is what keeps this cast from
    // cutting the count short.
    out.numsides = static_cast<uint16_t>(numSides);
    out.contents = cm.shaders[out.shaderNum].contentFlags;
    // Accumulates over all brushes and patches read, and is never cleared here, so it keeps
    // whatever bits earlier loads left in it.
    CM_OrOfAllContentsFlagsInMap |= out.contents;
    out.checkcount = 0;
    if (numSides) {
      for (int j = 0; j < 3; j++) {
        // The first six sides are taken as pairs per axis, minimum side before maximum. The
        // minimum side faces down its axis, so its distance is negated: distances of 64 and 128 on
        // sides 0 and 1 give an x range from -64 to 128.
        out.bounds[0][j] = -out.sides[j * 2].plane->dist;
        out.bounds[1][j] = out.sides[j * 2 + 1].plane->dist;
      }
    }
  }
}

// Every model other than the world map's model 0 gets its own lists of brush and surface numbers,
// appended to the map's lists behind the box hull's entry.
void LoadSubmodels(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_MODELS, sizeof(bspModel_t), "CMod_LoadSubmodels: funny lump size");
  if (count < 1) Com_Error(ERR_DROP, "Map with no models");
  if (count > MAX_SUBMODELS)
    Com_Error(ERR_DROP, "MAX_SUBMODELS (%d) exceeded by %d", MAX_SUBMODELS, count - MAX_SUBMODELS);
  cm.cmodels = AllocArray<cInlineModel_t>(count, src.path);
  cm.numSubModels = count;

  // Only the world map's model 0 is traced through its tree; a sub-map's is a brush model.
  const int firstListed = &cm == &cmg ? 1 : 0;
  // Kept between the two passes: the first swaps and checks the integer fields and adds up the
  // extra entries, and the second writes the lists into arrays allocated at their final size.
  std::vector<bspModel_t> models(count);
  int64_t extraBrushes = 0, extraSurfaces = 0;
  for (int i = 0; i < count; i++) {
    ReadRecord(src, LUMP_MODELS, i, &models[i]);
    bspModel_t& m = models[i];
    m.firstBrush = LittleLong(m.firstBrush);
    m.numBrushes = LittleLong(m.numBrushes);
    m.firstSurface = LittleLong(m.firstSurface);
    m.numSurfaces = LittleLong(m.numSurfaces);
    CheckRange(m.firstBrush, m.numBrushes, cm.numBrushes, "model", i, src.path);
    // The limit comes from the lump length because cm.numSurfaces is not set until LoadPatches
    // runs.
    CheckRange(m.firstSurface, m.numSurfaces,
               src.lumps[LUMP_SURFACES].filelen / static_cast<int>(sizeof(dsurface_t)), "model", i,
               src.path);
    if (i >= firstListed) {
      extraBrushes += m.numBrushes;
      extraSurfaces += m.numSurfaces;
    }
  }

  // Room for the file's entries, the box hull's slot and the models' lists, in that order. With
  // 100 file entries, slot 100 is the hull's and the first model entry goes to 101.
  int* brushes = AllocArray<int>(cm.numLeafBrushes + 1 + extraBrushes, src.path);
  std::memcpy(brushes, cm.leafbrushes, sizeof(int) * (cm.numLeafBrushes + 1));
  Z_Free(cm.leafbrushes);
  cm.leafbrushes = brushes;
  int* surfaces = AllocArray<int>(cm.numLeafSurfaces + extraSurfaces, src.path);
  // The surface list has no hull slot, so it can be empty, and then there is nothing to copy.
  if (cm.numLeafSurfaces) std::memcpy(surfaces, cm.leafsurfaces, sizeof(int) * cm.numLeafSurfaces);
  Z_Free(cm.leafsurfaces);
  cm.leafsurfaces = surfaces;

  // The stored counts stay those of the file, so CheckLists does not look at the appended entries;
  // the range checks in the first pass already cover them. These ints cannot overflow, because
  // AllocArray has limited the whole array to well under INT_MAX bytes.
  int nextBrush = cm.numLeafBrushes + 1;
  int nextSurface = cm.numLeafSurfaces;
  for (int i = 0; i < count; i++) {
    const bspModel_t& m = models[i];
    cInlineModel_t& out = cm.cmodels[i];
    for (int j = 0; j < 3; j++) {
      // The box is widened by one unit on every side, so 0 to 64 becomes -1 to 65. The floats are
      // still in file byte order here, unlike the integer fields swapped in the first pass.
      out.mins[j] = LittleFloat(m.mins[j]) - 1;
      out.maxs[j] = LittleFloat(m.maxs[j]) + 1;
    }
    if (i < firstListed) continue;
    out.leaf.firstLeafBrush = nextBrush;
    out.leaf.numLeafBrushes = m.numBrushes;
    // A model's brushes are consecutive in the file, so its list is simply firstBrush, firstBrush
    // + 1 and so on. Writing it out lets a model be handled through a cLeaf_t like any leaf of the
    // tree.
    for (int j = 0; j < m.numBrushes; j++) cm.leafbrushes[nextBrush++] = m.firstBrush + j;
    out.leaf.firstLeafSurface = nextSurface;
    out.leaf.numLeafSurfaces = m.numSurfaces;
    for (int j = 0; j < m.numSurfaces; j++) cm.leafsurfaces[nextSurface++] = m.firstSurface + j;
  }
}

// Each node other than the root is the child of exactly one node, so every walk of the tree
// ends and visits each node once.
void LoadNodes(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_NODES, sizeof(bspNode_t), "MOD_LoadBmodel: funny lump size");
  if (count < 1) Com_Error(ERR_DROP, "Map has no nodes");
  cm.nodes = AllocArray<cSplitNode_t>(count, src.path);
  cm.numNodes = count;
  // Marks nodes that already have a parent. The root is marked from the start, so a child link
  // back to it is refused, as is a second link to any other node; without this a walk could loop
  // or reach a node twice.
  std::vector<uint8_t> referenced(count, 0);
  referenced[0] = 1;
  for (int i = 0; i < count; i++) {
    bspNode_t in;
    ReadRecord(src, LUMP_NODES, i, &in);
    const int planeNum = LittleLong(in.planeNum);
    if (planeNum < 0 || planeNum >= cm.numPlanes)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: node %i has a bad plane %i", src.path, i, planeNum);
    cm.nodes[i].plane = &cm.planes[planeNum];
    for (int j = 0; j < 2; j++) {
      const int child = LittleLong(in.children[j]);
      bool bad;
      if (child >= 0) {
        bad = child >= count || referenced[child];
        if (!bad) referenced[child] = 1;
      } else {
        // A negative child c names leaf -1-c, so -1 is leaf 0 and -5 is leaf 4. Leafs, unlike
        // nodes, may be named by more than one parent.
        bad = -1 - static_cast<int64_t>(child) >= cm.numLeafs;
      }
      if (bad) Com_Error(ERR_DROP, "CM_LoadMap: %s: node %i has a bad child %i", src.path, i, child);
      cm.nodes[i].children[j] = child;
    }
  }

  // The walks recurse once per level of the tree, so its depth must fit the stack.
  std::vector<std::pair<int, int>> pending = {{0, 1}};
  // The depth is measured with an explicit stack on the heap, so a very deep tree is refused
  // without recursing into it. The loop ends because the links checked above let it reach a node
  // only once.
  while (!pending.empty()) {
    // Taken by value, since pop_back destroys the element this would otherwise refer to.
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (depth > MAX_TREE_DEPTH)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: the node tree is deeper than %i", src.path, MAX_TREE_DEPTH);
    for (int child : cm.nodes[node].children)
      if (child >= 0) pending.push_back({child, depth + 1});
  }
}

void LoadEntityString(clipMap_t& cm, const LumpSource& src) {
  const int len = src.lumps[LUMP_ENTITIES].filelen;
  // One byte more than the lump, so that the text is terminated whatever the file holds.
  cm.entityString = AllocArray<char>(static_cast<int64_t>(len) + 1, src.path);
  // Counts the lump's bytes only, without the added terminator.
  cm.numEntityChars = len;
  if (len) std::memcpy(cm.entityString, src.image + src.lumps[LUMP_ENTITIES].fileofs, len);
  cm.entityString[len] = 0;
}

// Runs after LoadLeafs, whose cluster count sizes the fallback row and whose leafs are corrected
// at the end. With an empty lump it builds a single row of set bits and leaves vised at 0 to tell
// that case apart.
void LoadVisibility(clipMap_t& cm, const LumpSource& src) {
  const int len = src.lumps[LUMP_VISIBILITY].filelen;
  if (!len) {
    // Rounds up to a multiple of 32, so 40 clusters give a row of 64 bytes. That is more than the
    // one bit per cluster a row needs.
    cm.clusterBytes = (cm.numClusters + 31) & ~31;
    cm.visibility = AllocArray<byte>(cm.clusterBytes, src.path);
    std::memset(cm.visibility, 255, cm.clusterBytes);
    cm.vised = 0;
    return;
  }
  // The lump starts with the number of clusters and the bytes per row. Zeros stand in when it is
  // too short to hold both, and the check below then rejects it. With 100 clusters a row needs at
  // least 13 bytes, and the lump at least 8 + 1300.
  int32_t header[2] = {0, 0};
  if (len >= 8) std::memcpy(header, src.image + src.lumps[LUMP_VISIBILITY].fileofs, 8);
  const int numClusters = LittleLong(header[0]);
  const int clusterBytes = LittleLong(header[1]);
  // The rows are read by cluster number, so they must all lie in the lump and cover every
  // cluster's bit.
  if (len < 8 || numClusters < 1 || clusterBytes < ((static_cast<int64_t>(numClusters) + 7) >> 3) ||
      8 + static_cast<int64_t>(numClusters) * clusterBytes > len)
    Com_Error(ERR_DROP, "CM_LoadMap: %s has bad visibility data (%i clusters of %i bytes in %i)",
              src.path, numClusters, clusterBytes, len);
  cm.vised = 1;
  // Replaces the count derived from the leafs, since this is the number of rows that really exist.
  cm.numClusters = numClusters;
  cm.clusterBytes = clusterBytes;
  cm.visibility = AllocArray<byte>(len, src.path);
  std::memcpy(cm.visibility, src.image + src.lumps[LUMP_VISIBILITY].fileofs + 8, len - 8);
  // Leafs whose cluster has no row are moved to cluster -1, so their number is never used to index
  // past the table.
  for (int i = 0; i < cm.numLeafs; i++)
    if (cm.leafs[i].cluster >= numClusters) cm.leafs[i].cluster = -1;
}

// Builds collision data for the patch surfaces only. The array still has an entry for every
// surface, left null for the others, so surface numbers from the leaf and model lists index it
// directly.
void LoadPatches(clipMap_t& cm, const LumpSource& src) {
  const int count = CountRecords(src, LUMP_SURFACES, sizeof(dsurface_t), "MOD_LoadBmodel: funny lump size");
  const int numVerts = CountRecords(src, LUMP_DRAWVERTS, sizeof(mapVert_t), "MOD_LoadBmodel: funny lump size");
  cm.numSurfaces = count;
  cm.surfaces = AllocArray<cPatch_t*>(count, src.path);
  // The cap covers all patches of this level together, so it is set once before the loop and
  // lifted after it.
  CM_CapPatchPlaneTests(src.path);
  for (int i = 0; i < count; i++) {
    dsurface_t in;
    ReadRecord(src, LUMP_SURFACES, i, &in);
    if (LittleLong(in.surfaceType) != MST_PATCH) continue;
    const int width = LittleLong(in.patchWidth);
    const int height = LittleLong(in.patchHeight);
    const int firstVert = LittleLong(in.firstVert);
    const int shaderNum = LittleLong(in.shaderNum);
    // Multiplied in 64 bits, as 65536 by 65536 would wrap in an int. A negative size can get past
    // this test, since -3 by -3 gives 9, so the signs are tested separately below. After both
    // tests the plain int products further down cannot overflow.
    if (static_cast<int64_t>(width) * height > BSP_MAX_PATCH_VERTS)
      Com_Error(ERR_DROP, "ParseMesh: MAX_PATCH_VERTS");
    if (shaderNum < 0 || shaderNum >= cm.numShaders)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: surface %i has a bad shader %i", src.path, i, shaderNum);
    if (width <= 0 || height <= 0) {
      CM_GeneratePatchCollide(width, height, nullptr);  // raises the bad-parameters error
    }
    CheckRange(firstVert, width * height, numVerts, "surface", i, src.path);

    cPatch_t* patch = static_cast<cPatch_t*>(Z_Malloc(sizeof(cPatch_t), TAG_BSP, qtrue));
    cm.surfaces[i] = patch;
    patch->contents = cm.shaders[shaderNum].contentFlags;
    patch->surfaceFlags = cm.shaders[shaderNum].surfaceFlags;
    CM_OrOfAllContentsFlagsInMap |= patch->contents;

    // A temporary grid of swapped positions, freed at the end of each pass through the loop.
    std::unique_ptr<vec3_t[]> points(new vec3_t[static_cast<size_t>(width) * height]);
    for (int v = 0; v < width * height; v++) {
      mapVert_t vert;
      ReadRecord(src, LUMP_DRAWVERTS, firstVert + v, &vert);
      for (int j = 0; j < 3; j++) points[v][j] = LittleFloat(vert.xyz[j]);
    }
    patch->pc = CM_GeneratePatchCollide(width, height, points.get());
  }
  CM_UncapPatchPlaneTests();
}

// Leaf and model lists name brushes and surfaces read after them, so they are checked last.
void CheckLists(const clipMap_t& cm, const char* path) {
  for (int i = 0; i < cm.numLeafs; i++) {
    const cLeaf_t& leaf = cm.leafs[i];
    CheckRange(leaf.firstLeafBrush, leaf.numLeafBrushes, cm.numLeafBrushes, "leaf", i, path);
    CheckRange(leaf.firstLeafSurface, leaf.numLeafSurfaces, cm.numLeafSurfaces, "leaf", i, path);
  }
  for (int i = 0; i < cm.numLeafBrushes; i++)
    if (cm.leafbrushes[i] < 0 || cm.leafbrushes[i] >= cm.numBrushes)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: leaf brush %i names brush %i of %i", path, i,
                cm.leafbrushes[i], cm.numBrushes);
  for (int i = 0; i < cm.numLeafSurfaces; i++)
    if (cm.leafsurfaces[i] < 0 || cm.leafsurfaces[i] >= cm.numSurfaces)
      Com_Error(ERR_DROP, "CM_LoadMap: %s: leaf surface %i names surface %i of %i", path, i,
                cm.leafsurfaces[i], cm.numSurfaces);
}

}  // namespace

void CM_LoadLumps(clipMap_t& cm, const byte* image, int length, const char* path) {
  LumpSource src{image, length, path, {}};
  // The cast keeps the comparison signed; against a plain sizeof a negative length would turn into
  // a huge unsigned value and pass.
  if (length < static_cast<int>(sizeof(bspHeader_t)))
    Com_Error(ERR_DROP, "CM_LoadMap: %s is too short for a level file (%i bytes)", path, length);
  bspHeader_t header;
  std::memcpy(&header, image, sizeof(header));
  header.ident = LittleLong(header.ident);
  header.version = LittleLong(header.version);
  for (int i = 0; i < BSP_HEADER_LUMPS; i++) {
    src.lumps[i].fileofs = LittleLong(header.lumps[i].fileofs);
    src.lumps[i].filelen = LittleLong(header.lumps[i].filelen);
  }
  if (header.version != BSP_VERSION)
    Com_Error(ERR_DROP, "CM_LoadMap: %s has wrong version number (%i should be %i)", path,
              header.version, BSP_VERSION);
  for (int i = 0; i < BSP_HEADER_LUMPS; i++) {
    const lump_t& l = src.lumps[i];
    // The readers take offsets and lengths from this table without testing them again, so this
    // must cover all lumps before the first reader runs. The 64-bit sum keeps a large offset plus
    // a large length from wrapping below the file size.
    if (l.fileofs < 0 || l.filelen < 0 || static_cast<int64_t>(l.fileofs) + l.filelen > length)
      Com_Error(ERR_DROP, "CM_LoadMap: %s has a bad lump %i (offset %i, length %i, file size %i)",
                path, i, l.fileofs, l.filelen, length);
  }

  // The order matters. Shaders and planes come before the sides, brushes and nodes that name them,
  // leafs before nodes and visibility, and brushes and both leaf lists before the submodels that
  // extend those lists.
  LoadShaders(cm, src);
  LoadLeafs(cm, src);
  LoadLeafBrushes(cm, src);
  LoadLeafSurfaces(cm, src);
  LoadPlanes(cm, src);
  LoadBrushSides(cm, src);
  LoadBrushes(cm, src);
  LoadSubmodels(cm, src);
  LoadNodes(cm, src);
  LoadEntityString(cm, src);
  LoadVisibility(cm, src);
  LoadPatches(cm, src);
  CheckLists(cm, path);
}

// The box hull lives in the spare records after the world map's own: 12 planes, 6 sides,
// one brush and one leaf-brush entry, so fitting it to a box allocates nothing.
void CM_InitBoxHull() {
  box_planes = &cmg.planes[cmg.numPlanes];
  box_brush = &cmg.brushes[cmg.numBrushes];
  box_brush->numsides = 6;
  box_brush->sides = cmg.brushsides + cmg.numBrushSides;
  box_brush->contents = CONTENTS_BOX_MODEL;
  box_brush->shaderNum = cmg.numShaders;
  box_brush->checkcount = 0;

  box_model = cInlineModel_t{};
  box_model.leaf.numLeafBrushes = 1;
  box_model.leaf.firstLeafBrush = cmg.numLeafBrushes;
  // The entry names the spare brush, whose index is numBrushes, so the hull's leaf leads to it
  // like an ordinary leaf with one brush.
  cmg.leafbrushes[cmg.numLeafBrushes] = cmg.numBrushes;

  for (int i = 0; i < 6; i++) {
    const int side = i & 1;
    cbrushside_t* s = &cmg.brushsides[cmg.numBrushSides + i];
    // Even sides take the positive plane of their pair and odd sides the negative one, which
    // selects planes 0, 3, 4, 7, 8 and 11. Sides 0 and 1 are therefore the +x and -x faces.
    s->plane = box_planes + (i * 2 + side);
    s->shaderNum = cmg.numShaders;

    cplane_t* p = &box_planes[i * 2];
    p->type = static_cast<uint8_t>(i >> 1);
    p->signbits = 0;
    VectorClear(p->normal);
    p->normal[i >> 1] = 1;

    p = &box_planes[i * 2 + 1];
    // Positive axial planes get types 0 to 2 and negative ones 3 to 5, so the two directions can
    // be told apart by type.
    p->type = static_cast<uint8_t>(3 + (i >> 1));
    VectorClear(p->normal);
    p->normal[i >> 1] = -1;
    SetPlaneSignbits(p);
  }
}

// Only drops the pointers, because the records belong to cmg's arrays. The empty leaf lists no
// brushes.
void CM_ResetBoxHull() {
  box_model = cInlineModel_t{};
  box_planes = nullptr;
  box_brush = nullptr;
}

// There is one hull and one handle, so each call overwrites the previous box, and a caller must
// finish with one before asking for the next.
clipHandle_t CM_TempBoxModel(const vec3_t mins, const vec3_t maxs) {
  if (!box_planes) return BOX_MODEL_HANDLE;  // no world map: the hull is empty
  for (int a = 0; a < 3; a++) {
    // Each axis has four planes: the maximum face, its reverse, the minimum plane facing up the
    // axis, and its reverse. An x range of -16 to 24 gives 24, -24, -16 and 16; the hull's sides
    // use the first and the last, which both face outwards.
    box_planes[a * 4 + 0].dist = maxs[a];
    box_planes[a * 4 + 1].dist = -maxs[a];
    box_planes[a * 4 + 2].dist = mins[a];
    box_planes[a * 4 + 3].dist = -mins[a];
  }
  VectorCopy(mins, box_brush->bounds[0]);
  VectorCopy(maxs, box_brush->bounds[1]);
  return BOX_MODEL_HANDLE;
}
