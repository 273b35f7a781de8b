// World sectors and entity clipping: the fixed sector tree, linking entities into it, box
// queries, traces through the world and then the entities (with the skeletal refinement
// through the renderer's table), and point contents. Leans on the collision model.
#include "client/client.h"
#include "server/sv_local.h"

// Keeps entities in a tree of world sectors and answers box, trace and point queries against them.
// SV_ClearWorld must build the tree first; until then nothing is linked and area queries return
// zero. SV_LinkEntity computes an entity's bounds, areas and clusters and hangs it on the smallest
// sector that holds it, so an entity that moves has to be linked again. SV_AreaEntities walks the
// tree for overlapping bounds, and SV_Trace and SV_PointContents test the entities it lists after
// asking the collision model about the world.
worldSector_t sv_worldSectors[AREA_NODES];
int sv_numworldSectors;

namespace {

constexpr int kMaxTotalEntLeafs = 128;

worldSector_t* SV_CreateworldSector(int depth, const vec3_t mins, const vec3_t maxs) {
  // Sectors are taken in creation order, so the root is element 0, where linking and queries
  // start. The full tree uses 2^(AREA_DEPTH + 1) - 1 elements, which AREA_NODES must cover.
  worldSector_t* anode = &sv_worldSectors[sv_numworldSectors++];
  if (depth == AREA_DEPTH) {
    anode->axis = -1;
    anode->children[0] = anode->children[1] = nullptr;
    return anode;
  }
  vec3_t size;
  VectorSubtract(maxs, mins, size);
  // Splits the longer horizontal side in the middle, y on a tie, and never z. Bounds of -1024 to
  // 3072 on x give dist 1024; children[0] is the upper half.
  anode->axis = size[0] > size[1] ? 0 : 1;
  anode->dist = 0.5f * (maxs[anode->axis] + mins[anode->axis]);

  vec3_t mins1, maxs1, mins2, maxs2;
  VectorCopy(mins, mins1);
  VectorCopy(mins, mins2);
  VectorCopy(maxs, maxs1);
  VectorCopy(maxs, maxs2);
  maxs1[anode->axis] = mins2[anode->axis] = anode->dist;
  anode->children[0] = SV_CreateworldSector(depth + 1, mins2, maxs2);
  anode->children[1] = SV_CreateworldSector(depth + 1, mins1, maxs1);
  return anode;
}

struct areaParms_t {
  const float* mins;
  const float* maxs;
  gentity_t** list;
  int count;
  int maxcount;
};

void SV_AreaEntities_r(const worldSector_t* node, areaParms_t* ap) {
  for (const svEntity_t* check = node->entities; check; check = check->nextEntityInWorldSector) {
    gentity_t* gcheck = SV_GEntityForSvEntity(check);
    if (!gcheck) continue;
    if (gcheck->absmin[0] > ap->maxs[0] || gcheck->absmin[1] > ap->maxs[1] ||
        gcheck->absmin[2] > ap->maxs[2] || gcheck->absmax[0] < ap->mins[0] ||
        gcheck->absmax[1] < ap->mins[1] || gcheck->absmax[2] < ap->mins[2])
      continue;
    if (ap->count == ap->maxcount) {
      Com_DPrintf("SV_AreaEntities: reached maxcount (%d)\n", ap->maxcount);
      return;
    }
    ap->list[ap->count++] = gcheck;
  }
  if (node->axis == -1) return;
  // Both halves are searched when the box spans the split. The comparisons can be strict because
  // linking puts an entity in a child only when it lies wholly beyond the plane, so a box ending
  // exactly at dist misses nothing.
  if (ap->maxs[node->axis] > node->dist) SV_AreaEntities_r(node->children[0], ap);
  if (ap->mins[node->axis] < node->dist) SV_AreaEntities_r(node->children[1], ap);
}

int PackedSolid(const gentity_t* gEnt) {
  if (gEnt->bmodel) return 0xFFFFFF;
  if (!(gEnt->contents & CONTENTS_PACKED_BOX)) return 0;
  auto clampByte = [](float v) {
    int i = static_cast<int>(v);  // toward zero
    return i > 255 ? 255 : (i < 1 ? 1 : i);
  };
  const int x = clampByte(gEnt->maxs[0]);
  const int zd = clampByte(-gEnt->mins[2]);
  const int zu = clampByte(gEnt->maxs[2] + 32);
  // One byte each for the half width, the depth below the origin and the height above it plus 32.
  // Bounds with maxs x 16, mins z -24 and maxs z 40 give 16, 24 and 72, packed as 0x481810.
  return (zu << 16) | (zd << 8) | x;
}

struct moveclip_t {
  vec3_t boxmins = {}, boxmaxs = {};
  const float* mins = nullptr;
  const float* maxs = nullptr;
  vec3_t start = {};
  vec3_t end = {};
  int passEntityNum = ENTITYNUM_NONE;
  int contentmask = 0;
  int eT2Collision = 0;
  int useLod = 0;
  trace_t trace;  // starts with empty collision records
};

int CountFilledRecords(const trace_t& tr) {
  int n = 0;
  for (const CCollisionRecord& r : tr.collisionRecords)
    if (r.entityNumber != -1) n++;
  return n;
}

// The exact test against the posed skeletal models of an entity whose box the move touched.
// Returns false when the models were missed, so the box hit must not count.
bool SV_SkeletalHit(moveclip_t* clip, gentity_t* touch) {
  if (!re.TheTholk2InfoArray || !re.CollisionDetect) return true;  // no skeletal system
  // Only an instance that holds models is tested; any other keeps its box.
  ITholk2InfoArray* registry = re.TheTholk2InfoArray();
  if (!registry || !registry->IsValid(touch->tholk2) || registry->Get(touch->tholk2).empty()) return true;
  CTholk2Info_v& instance = reinterpret_cast<CTholk2Info_v&>(touch->tholk2);

  vec3_t angles, origin;
  if (touch->client) {
    VectorSet(angles, 0, touch->client->legsYaw, 0);
    VectorCopy(touch->client->origin, origin);
  } else {
    VectorCopy(touch->currentAngles, angles);
    VectorCopy(touch->currentOrigin, origin);
  }
  // The records may already hold hits from entities tested earlier, so only a growth in their
  // number shows a hit on this one.
  const int before = CountFilledRecords(clip->trace);
  const float radius = (clip->maxs[0] - clip->mins[0]) * 0.5f;
  re.CollisionDetect(clip->trace.collisionRecords, instance, angles, origin, sv.time,
                     touch->s.number, clip->start, clip->end, touch->s.modelScale,
                     T2VertSpaceServer, static_cast<ET2_Collision>(clip->eT2Collision),
                     clip->useLod, radius);
  if (CountFilledRecords(clip->trace) <= before) return false;
  for (const CCollisionRecord& r : clip->trace.collisionRecords) {
    if (r.entityNumber == touch->s.number) {
      VectorCopy(r.normal, clip->trace.plane.normal);
      break;
    }
  }
  return true;
}

void SV_ClipMoveToEntities(moveclip_t* clip) {
  gentity_t* touchlist[MAX_GENTITIES];  // on the stack: a skeletal test may trace again
  const int num = SV_AreaEntities(clip->boxmins, clip->boxmaxs, touchlist, MAX_GENTITIES);

  gentity_t* passEnt = nullptr;
  gentity_t* passOwner = nullptr;
  if (clip->passEntityNum != ENTITYNUM_NONE) {
    passEnt = SV_GentityNum(clip->passEntityNum);  // a number naming no entity passes none
    if (passEnt) passOwner = passEnt->owner;
  }

  for (int i = 0; i < num && !clip->trace.allsolid; i++) {
    gentity_t* touch = touchlist[i];
    if (passEnt) {
      // The moving entity passes through itself, whatever it owns, its owner, and anything else
      // with the same owner.
      if (touch == passEnt || touch->owner == passEnt || touch == passOwner) continue;
      if (passOwner && touch->owner == passOwner) continue;
    }
    if (!(touch->contents & clip->contentmask)) continue;

    const clipHandle_t clipHandle = SV_ClipHandleForEntity(touch);
    const float* angles = touch->bmodel ? touch->currentAngles : vec3_origin;
    trace_t trace;
    CM_TransformedBoxTrace(&trace, clip->start, clip->end, clip->mins, clip->maxs, clipHandle,
                           clip->contentmask, touch->currentOrigin, angles);
    // Kept before the box result is merged, because a skeletal miss must take back the whole
    // merge: flags, fraction and entity number.
    const trace_t oldTrace = clip->trace;
    bool touched = false;

    if (trace.allsolid) {
      if (!clip->trace.allsolid) clip->trace.entityNum = touch->s.number;
      clip->trace.allsolid = qtrue;
      trace.entityNum = touch->s.number;
      touched = true;
    } else if (trace.startsolid) {
      if (!clip->trace.startsolid) clip->trace.entityNum = touch->s.number;
      clip->trace.startsolid = qtrue;
      trace.entityNum = touch->s.number;
      touched = true;
    }
    // Only a strictly nearer hit counts, so on a tie the earlier one stays. The assignment below
    // replaces the whole trace, hence startsolid from an earlier entity is saved and put back.
    if (trace.fraction < clip->trace.fraction) {
      const int oldStart = clip->trace.startsolid;
      trace.entityNum = touch->s.number;
      clip->trace = trace;
      clip->trace.startsolid |= oldStart;
      touched = true;
    }

    if (touched && clip->eT2Collision && touch->tholk2 &&
        !(touch->contents & CONTENTS_NO_SKELETAL_TRACE) && !SV_SkeletalHit(clip, touch)) {
      clip->trace = oldTrace;
    }
  }
}

}  // namespace

void SV_ClearWorld() {
  memset(sv_worldSectors, 0, sizeof(sv_worldSectors));
  sv_numworldSectors = 0;
  vec3_t mins, maxs;
  CM_ModelBounds(nullptr, CM_InlineModel(0), mins, maxs);
  SV_CreateworldSector(0, mins, maxs);
}

void SV_UnlinkEntity(gentity_t* gEnt) {
  // The entity must still be marked inuse here; clearing that flag first would leave it in its
  // sector's list.
  if (!gEnt->inuse) return;
  svEntity_t* ent = SV_SvEntityForGentity(gEnt);
  gEnt->linked = 0;
  worldSector_t* ws = ent->worldSector;
  if (!ws) return;
  ent->worldSector = nullptr;
  if (ws->entities == ent) {
    ws->entities = ent->nextEntityInWorldSector;
    return;
  }
  for (svEntity_t* scan = ws->entities; scan; scan = scan->nextEntityInWorldSector) {
    if (scan->nextEntityInWorldSector == ent) {
      scan->nextEntityInWorldSector = ent->nextEntityInWorldSector;
      return;
    }
  }
  Com_Printf("WARNING: SV_UnlinkEntity: not found in worldSector\n");
}

void SV_LinkEntity(gentity_t* gEnt) {
  if (!gEnt->inuse) return;
  svEntity_t* ent = SV_SvEntityForGentity(gEnt);
  if (ent->worldSector) SV_UnlinkEntity(gEnt);

  gEnt->s.solid = PackedSolid(gEnt);

  const float* origin = gEnt->currentOrigin;
  const float* angles = gEnt->currentAngles;
  // mins and maxs describe the unrotated model. Once turned, it is bounded by a cube around the
  // origin whose half side is the radius of its farthest corner, which holds for any rotation.
  if (gEnt->bmodel && (angles[0] || angles[1] || angles[2])) {
    const float max = RadiusFromBounds(gEnt->mins, gEnt->maxs);
    for (int i = 0; i < 3; i++) {
      gEnt->absmin[i] = origin[i] - max;
      gEnt->absmax[i] = origin[i] + max;
    }
  } else {
    VectorAdd(origin, gEnt->mins, gEnt->absmin);
    VectorAdd(origin, gEnt->maxs, gEnt->absmax);
  }
  for (int i = 0; i < 3; i++) {
    gEnt->absmin[i] -= 1;
    gEnt->absmax[i] += 1;
  }

  ent->numClusters = 0;
  ent->lastCluster = 0;
  ent->areanum = -1;
  ent->areanum2 = -1;

  int leafs[kMaxTotalEntLeafs];
  int lastLeaf = 0;
  const int num_leafs = CM_BoxLeafnums(gEnt->absmin, gEnt->absmax, leafs, kMaxTotalEntLeafs, &lastLeaf);
  // Without a leaf or a tree the entity enters no sector and linked is not set, so area queries do
  // not find it.
  if (!num_leafs || !sv_numworldSectors) return;

  for (int i = 0; i < num_leafs; i++) {
    const int area = CM_LeafArea(leafs[i]);
    if (area == -1) continue;
    // The first area found goes to areanum and a different one to areanum2;
    // SV_AddEntitiesVisibleFromPoint accepts the entity when either is connected to the viewer's
    // area.
    if (ent->areanum == -1 || ent->areanum == area) {
      ent->areanum = area;
      continue;
    }
    if (ent->areanum2 != -1 && ent->areanum2 != area && sv.state == SERVER_LOADING) {
      Com_DPrintf("Object %i touching 3 areas at %f %f %f\n", gEnt->s.number, gEnt->absmin[0],
                  gEnt->absmin[1], gEnt->absmin[2]);
    }
    ent->areanum2 = area;
  }

  for (int i = 0; i < num_leafs; i++) {
    const int cluster = CM_LeafCluster(leafs[i]);
    if (cluster == -1) continue;
    ent->clusternums[ent->numClusters++] = cluster;
    // When the array fills up, lastCluster marks the end of the range that SV_ClusterVisible scans
    // beyond the stored entries; otherwise it stays 0.
    if (ent->numClusters == MAX_ENT_CLUSTERS) {
      ent->lastCluster = CM_LeafCluster(lastLeaf);
      break;
    }
  }

  worldSector_t* node = sv_worldSectors;
  while (node->axis != -1) {
    // Descends while the bounds lie wholly on one side of the split. An entity from 99 to 133 with
    // dist 100 stops at this node, since neither child contains it.
    if (gEnt->absmin[node->axis] > node->dist) {
      node = node->children[0];
    } else if (gEnt->absmax[node->axis] < node->dist) {
      node = node->children[1];
    } else {
      break;  // straddles the split
    }
  }
  ent->worldSector = node;
  ent->nextEntityInWorldSector = node->entities;
  node->entities = ent;
  gEnt->linked = 1;
}

int SV_AreaEntities(const vec3_t mins, const vec3_t maxs, gentity_t** list, int maxcount) {
  if (!sv_numworldSectors || !ge) return 0;
  areaParms_t ap = {mins, maxs, list, 0, maxcount};
  SV_AreaEntities_r(sv_worldSectors, &ap);
  return ap.count;
}

clipHandle_t SV_ClipHandleForEntity(const gentity_t* ent) {
  if (ent->bmodel) return CM_InlineModel(ent->s.modelindex);
  return CM_TempBoxModel(ent->mins, ent->maxs);
}

void SV_Trace(trace_t* results, const vec3_t start, const vec3_t mins, const vec3_t maxs,
              const vec3_t end, int passEntityNum, int contentmask, int eT2Collision, int useLod) {
  if (!mins) mins = vec3_origin;
  if (!maxs) maxs = vec3_origin;

  moveclip_t clip{};
  CM_BoxTrace(&clip.trace, start, end, mins, maxs, 0, contentmask);
  clip.trace.entityNum = clip.trace.fraction != 1.0f ? ENTITYNUM_WORLD : ENTITYNUM_NONE;
  if (clip.trace.fraction == 0) {
    *results = clip.trace;
    return;
  }

  clip.contentmask = contentmask;
  clip.eT2Collision = eT2Collision;
  clip.useLod = useLod;
  VectorCopy(start, clip.start);
  // Entities are tested only along the part of the move the world leaves free, so none behind a
  // wall can be hit.
  VectorCopy(clip.trace.endpos, clip.end);
  clip.mins = mins;
  clip.maxs = maxs;
  clip.passEntityNum = passEntityNum;

  const float worldFraction = clip.trace.fraction;
  // Entity fractions are relative to the shortened move and are scaled back at the end. If the
  // world stops the move at 0.5 and an entity at 0.4 of that, the result is 0.2; with no entity
  // hit, 1 * 0.5 gives back the world's fraction.
  clip.trace.fraction = 1.0f;
  for (int i = 0; i < 3; i++) {
    // The swept box takes its low side from whichever end is lower on each axis. Moving x from 0
    // to 100 with mins -16 and maxs 16 gives -17 to 117, and so does the reverse move.
    if (clip.end[i] > clip.start[i]) {
      clip.boxmins[i] = clip.start[i] + clip.mins[i] - 1;
      clip.boxmaxs[i] = clip.end[i] + clip.maxs[i] + 1;
    } else {
      clip.boxmins[i] = clip.end[i] + clip.mins[i] - 1;
      clip.boxmaxs[i] = clip.start[i] + clip.maxs[i] + 1;
    }
  }
  SV_ClipMoveToEntities(&clip);
  clip.trace.fraction *= worldFraction;
  *results = clip.trace;
}

int SV_PointContents(const vec3_t p, int passEntityNum) {
  gentity_t* touch[MAX_GENTITIES];
  int contents = CM_PointContents(p, 0);
  // A box of zero size finds the entities whose bounds contain the point. Their contents are or-ed
  // into the world's, so several kinds can apply at once.
  const int num = SV_AreaEntities(p, p, touch, MAX_GENTITIES);
  for (int i = 0; i < num; i++) {
    const gentity_t* hit = touch[i];
    if (hit->s.number == passEntityNum) continue;
    const clipHandle_t clipHandle = SV_ClipHandleForEntity(hit);
    contents |= CM_TransformedPointContents(p, clipHandle, hit->s.origin, hit->s.angles);
  }
  return contents;
}

void SV_SectorList_f() {
  for (int i = 0; i < AREA_NODES; i++) {
    int c = 0;
    // Counts the entities held by the sector itself, not those in its children, so each linked
    // entity is counted once in the listing.
    for (const svEntity_t* ent = sv_worldSectors[i].entities; ent; ent = ent->nextEntityInWorldSector) c++;
    Com_Printf("sector %i: %i entities\n", i, c);
  }
}
