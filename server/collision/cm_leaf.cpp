// Point and box queries of the world map's tree: leafs, contents with the point-leaf cache,
// visibility rows, and the areas flooded through open area portals.
#include "server/collision/cm_local.h"

namespace {

// Answers point and box queries against the loaded map, cmg. Points go down the node tree to a
// leaf, whose brushes then give the contents; boxes collect the leafs they touch. Areas are a
// separate graph: portal counts form a square matrix, and a flood gives joined areas the same
// floodnum, which the connection test and the area masks compare. The flood must be run again
// after the matrix changes, and the point cache holds good only for the tree it was filled from.
constexpr int POINT_LEAF_CACHE_SIZE = 16;

// Remembers the leaf of recently queried points. Slots fill in order up to filled; once full,
// oldest names the next one to replace, in rotation.
struct PointLeafCache {
  vec3_t points[POINT_LEAF_CACHE_SIZE];
  int leafs[POINT_LEAF_CACHE_SIZE];
  int filled;
  int oldest;
} pointCache;

// Spreads floodnum to the areas reachable through open portals. An area already visited in this
// pass with another number is a drop error; it means the portal matrix is not symmetric, as when
// area 1 opens to area 0 but not the reverse.
void FloodArea_r(clipMap_t& cm, int areaNum, int floodnum) {
  cAreaFlood_t* area = &cm.areas[areaNum];
  if (area->floodvalid == cm.floodvalid) {
    if (area->floodnum == floodnum) return;
    Com_Error(ERR_DROP, "FloodArea_r: reflooded");
  }
  area->floodnum = floodnum;
  area->floodvalid = cm.floodvalid;
  const int* row = cm.areaPortals + areaNum * cm.numAreas;
  for (int i = 0; i < cm.numAreas; i++)
    if (row[i] > 0) FloodArea_r(cm, i, floodnum);
}

// A point lies in a brush when it is on or behind every side.
int LeafContents(const clipMap_t& cm, const cLeaf_t& leaf, const vec3_t p) {
  int contents = 0;
  for (int k = 0; k < leaf.numLeafBrushes; k++) {
    const cbrush_t& b = cm.brushes[cm.leafbrushes[leaf.firstLeafBrush + k]];
    int i;
    for (i = 0; i < b.numsides; i++) {
      const cplane_t* plane = b.sides[i].plane;
      if (DotProduct(p, plane->normal) > plane->dist) break;
    }
    // The loop got past the last side without finding the point in front of one.
    if (i == b.numsides) contents |= b.contents;
  }
  return contents;
}

}  // namespace

// Child numbers of 0 and up are nodes, and negative ones encode leafs as -1 - leaf, so child -5 is
// leaf 4. A point on the plane goes to the front child.
int CM_PointLeafnum_r(const clipMap_t& cm, const vec3_t p, int num) {
  while (num >= 0) {
    const cSplitNode_t& node = cm.nodes[num];
    const cplane_t* plane = node.plane;
    float d;
    // Types 0 to 2 are planes along an axis, where a single coordinate replaces the dot product.
    if (plane->type < 3)
      d = p[plane->type] - plane->dist;
    else
      d = DotProduct(plane->normal, p) - plane->dist;
    num = d < 0 ? node.children[1] : node.children[0];
  }
  c_pointcontents++;
  return -1 - num;
}

int CM_PointLeafnum(const vec3_t p) {
  if (!cmg.numNodes) return 0;
  return CM_PointLeafnum_r(cmg, p, 0);
}

int CM_LeafCluster(int leafnum) {
  if (leafnum < 0 || leafnum >= cmg.numLeafs) Com_Error(ERR_DROP, "CM_LeafCluster: bad number");
  return cmg.leafs[leafnum].cluster;
}

int CM_LeafArea(int leafnum) {
  if (leafnum < 0 || leafnum >= cmg.numLeafs) Com_Error(ERR_DROP, "CM_LeafArea: bad number");
  return cmg.leafs[leafnum].area;
}

// Callback for CM_BoxLeafnums_r. lastLeaf is updated before the capacity check, so it can name a
// leaf that did not fit in the list.
void CM_StoreLeafs(leafList_s* ll, int nodenum) {
  const int leafNum = -1 - nodenum;
  if (cmg.leafs[leafNum].cluster != -1) ll->lastLeaf = leafNum;
  if (ll->count >= ll->maxcount) {
    ll->overflowed = 1;
    return;
  }
  ll->list[ll->count++] = leafNum;
}

void CM_BoxLeafnums_r(leafList_s* ll, int nodenum) {
  while (true) {
    if (nodenum < 0) {
      ll->storeLeafs(ll, nodenum);
      return;
    }
    const cSplitNode_t& node = cmg.nodes[nodenum];
    const int s = BoxOnPlaneSide(ll->bounds[0], ll->bounds[1], node.plane);
    if (s == 1) {
      nodenum = node.children[0];
    } else if (s == 2) {
      nodenum = node.children[1];
    } else {
      // The box straddles the plane: recurse into the front side and go on with the back side in
      // this loop.
      CM_BoxLeafnums_r(ll, node.children[0]);
      nodenum = node.children[1];
    }
  }
}

// Lists the leafs the box touches and returns how many were stored, at most listsize. A full list
// is not reported here, so a result equal to listsize may be incomplete. lastLeaf may be null; it
// receives 0 when no leaf with a cluster was met.
int CM_BoxLeafnums(const vec3_t mins, const vec3_t maxs, int* list, int listsize, int* lastLeaf) {
  cmg.checkcount++;
  leafList_s ll{};
  VectorCopy(mins, ll.bounds[0]);
  VectorCopy(maxs, ll.bounds[1]);
  ll.maxcount = listsize;
  ll.list = list;
  ll.storeLeafs = CM_StoreLeafs;
  // A world without nodes has no leafs to list.
  if (cmg.numNodes) CM_BoxLeafnums_r(&ll, 0);
  if (lastLeaf) *lastLeaf = ll.lastLeaf;
  return ll.count;
}

int CM_PointContents(const vec3_t p, clipHandle_t model) {
  if (!cmg.numNodes) return 0;
  // Inline models carry a single leaf of their own, so they need neither the tree nor the cache.
  if (model) {
    clipMap_t* cm = nullptr;
    const cInlineModel_t* cmod = CM_ClipHandleToModel(model, &cm);
    return LeafContents(*cm, cmod->leaf, p);
  }

  int leafnum = -1;
  for (int i = 0; i < pointCache.filled; i++) {
    // Only an exactly equal point counts as a hit, so the cache never changes an answer, it just
    // saves the descent.
    if (pointCache.points[i][0] == p[0] && pointCache.points[i][1] == p[1] &&
        pointCache.points[i][2] == p[2]) {
      leafnum = pointCache.leafs[i];
      break;
    }
  }
  if (leafnum < 0) {
    int slot;
    if (pointCache.filled < POINT_LEAF_CACHE_SIZE) {
      slot = pointCache.filled++;
    } else {
      slot = pointCache.oldest;
      // The mask wraps 15 back to 0, which works only while the cache size is a power of two.
      pointCache.oldest = (pointCache.oldest + 1) & (POINT_LEAF_CACHE_SIZE - 1);
    }
    leafnum = CM_PointLeafnum_r(cmg, p, 0);
    VectorCopy(p, pointCache.points[slot]);
    pointCache.leafs[slot] = leafnum;
  }
  return LeafContents(cmg, cmg.leafs[leafnum], p);
}

// Moves the point into the model's frame, origin first and then rotation, and tests it there. The
// box model is never rotated, so its angles have no effect.
int CM_TransformedPointContents(const vec3_t p, clipHandle_t model, const vec3_t origin,
                                const vec3_t angles) {
  vec3_t local;
  VectorSubtract(p, origin, local);
  if (model != BOX_MODEL_HANDLE && (angles[0] || angles[1] || angles[2])) {
    vec3_t forward, right, up;
    AngleVectors(angles, forward, right, up);
    CM_TurnIntoFrame(local, forward, right, up);
  }
  return CM_PointContents(local, model);
}

// Cached leaf numbers index the current map's leafs, so the cache has to be emptied when the map
// changes.
void CM_CleanLeafCache() {
  pointCache.filled = 0;
  pointCache.oldest = 0;
}

// Without visibility data, or for a cluster out of range, the result is the start of the
// visibility block.
byte* CM_ClusterPVS(int cluster) {
  if (cluster >= 0 && cluster < cmg.numClusters && cmg.vised)
    return cmg.visibility + static_cast<size_t>(cluster) * cmg.clusterBytes;
  return cmg.visibility;
}

// Renumbers the connected groups of cmg, whatever map is passed. With areas 0 to 2 and a portal
// open between 0 and 2, areas 0 and 2 get number 1 and area 1 gets number 2.
void CM_FloodAreaConnections(clipMap_t*) {
  clipMap_t& cm = cmg;
  // A new pass number makes the earlier marks stale without clearing them.
  cm.floodvalid++;
  int floodnum = 0;
  for (int i = 0; i < cm.numAreas; i++) {
    if (cm.areas[i].floodvalid == cm.floodvalid) continue;
    floodnum++;
    FloodArea_r(cm, i, floodnum);
  }
}

// Closes the portals and zeroes the flood numbers. Areas then share number 0 and would compare as
// connected until the next flood.
void CM_ResetAreaState(clipMap_t& cm) {
  if (cm.areas) std::memset(cm.areas, 0, sizeof(cAreaFlood_t) * cm.numAreas);
  if (cm.areaPortals) std::memset(cm.areaPortals, 0, sizeof(int) * cm.numAreas * cm.numAreas);
}

// Portals are counted, not switched: with two open doors between the same areas, closing one
// leaves them connected. Both directions change together because FloodArea_r needs a symmetric
// matrix. A negative area is ignored.
void CM_AdjustAreaPortalState(int area1, int area2, int open) {
  if (area1 < 0 || area2 < 0) return;
  if (area1 >= cmg.numAreas || area2 >= cmg.numAreas)
    Com_Error(ERR_DROP, "CM_ChangeAreaPortalState: bad area number");
  int& forward = cmg.areaPortals[area1 * cmg.numAreas + area2];
  int& backward = cmg.areaPortals[area2 * cmg.numAreas + area1];
  if (open) {
    forward++;
    backward++;
  } else {
    forward--;
    backward--;
    if (backward < 0) Com_Error(ERR_DROP, "CM_AdjustAreaPortalState: negative reference count");
  }
  CM_FloodAreaConnections(&cmg);
}

int CM_AreasConnected(int area1, int area2) {
  if (cm_noAreas && cm_noAreas->integer) return 1;
  if (area1 < 0 || area2 < 0) return 0;
  if (area1 >= cmg.numAreas || area2 >= cmg.numAreas) Com_Error(ERR_DROP, "area >= cmg.numAreas");
  return cmg.areas[area1].floodnum == cmg.areas[area2].floodnum ? 1 : 0;
}

namespace {
// Only sets bits and never clears them, so the caller decides what the buffer holds beforehand.
void SetConnectedBits(byte* buffer, int area) {
  const int floodnum = cmg.areas[area].floodnum;
  for (int i = 0; i < cmg.numAreas; i++)
    if (cmg.areas[i].floodnum == floodnum) buffer[i >> 3] |= static_cast<byte>(1 << (i & 7));
}
}  // namespace

// Returns the mask's size in bytes, 2 for 10 areas. For a single area the bits are added to what
// the buffer already holds, so calls for several areas can build up one mask. Area -1 or
// cm_noAreas marks every area as connected.
int CM_WriteAreaBits(byte* buffer, int area) {
  const int bytes = (cmg.numAreas + 7) >> 3;
  if ((cm_noAreas && cm_noAreas->integer) || area == -1) {
    std::memset(buffer, 255, bytes);
  } else if (area >= 0 && area < cmg.numAreas) {
    SetConnectedBits(buffer, area);
  }
  return bytes;
}

void CM_SnapPVS(const vec3_t origin, byte* buffer) {
  const int leafnum = CM_PointLeafnum(origin);
  const int area = CM_LeafArea(leafnum);
  std::memset(buffer, 0, MAX_MAP_AREA_BYTES);
  if ((cm_noAreas && cm_noAreas->integer) || area == -1)
    std::memset(buffer, 255, (cmg.numAreas + 7) >> 3);
  else
    SetConnectedBits(buffer, area);
  // Inverted, so a set bit now means hidden. If areas 3 and 5 are the connected ones, the first
  // byte goes from 0x28 to 0xD7. Bits past the last area end up set as well, unless the fill with
  // 255 covered them.
  for (int i = 0; i < MAX_MAP_AREA_BYTES; i++) buffer[i] = static_cast<byte>(~buffer[i]);
}
