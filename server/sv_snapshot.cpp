// Snapshots: what the player sees (areas, visibility rows, the sight power, portals), the
// copy of the visible entities into the snapshot-entity ring, and the message that carries
// the unacknowledged commands, the delta-coded player state and the entity references.
#include <algorithm>

#include "server/sv_local.h"

// Builds and sends each client's view of the level. SV_SendClientMessages chooses by client state
// between a full snapshot and an empty packet. For a snapshot, SV_BuildClientSnapshot gathers
// entity numbers, sorts them and copies the states into the shared ring svs.snapshotEntities;
// SV_SendSnapshot then writes the message against the older frame named by deltaMessage, if that
// is still usable. Both find the frame through netchan.outgoingSequence, so nothing may be
// transmitted between them. The stamp sv.snapshotCounter keeps an entity from being taken twice
// across nested portal views.
const float sv_sightRangeForLevel[6] = {0, 1024, 2048, 4096, 4096, 4096};

namespace {

constexpr int SIGHT_POWER_BIT = 1 << 15;
constexpr int SIGHT_POWER = 15;
constexpr int SIGHT_NEAR = 128;

// The client-game code's camera, when it answers for it.
bool SV_AskCamera(int command, vec3_t out) {
  if (!cgvm) return false;
  return cgvm(command, reinterpret_cast<intptr_t>(out), 0, 0, 0, 0, 0, 0, 0, 0, 0) != 0;
}

// Camera answers kept for one pass over the entities. asked is set even when the camera fails, so
// a failure rejects later entities without another call.
struct SightView {
  bool asked = false;
  bool valid = false;
  vec3_t origin;
  vec3_t forward;
};

// Whether the sight power puts the entity into the snapshot.
bool SV_SightSees(const clientSnapshot_t* frame, const gentity_t* ent, SightView* view) {
  if (!view->asked) {
    view->asked = true;
    vec3_t angles;
    view->valid = SV_AskCamera(CG_CAMERA_POS, view->origin) && SV_AskCamera(CG_CAMERA_ANG, angles);
    if (view->valid) AngleVectors(angles, view->forward, nullptr, nullptr);
  }
  if (!view->valid) return false;

  vec3_t d;
  VectorSubtract(ent->currentOrigin, view->origin, d);
  const float dist = VectorLength(d);
  if (dist > 0.0001f) VectorScale(d, 1.0f / dist, d);
  // A level outside the table counts as the nearest one in it.
  const int level = std::clamp(frame->ps.forcePowerLevel[SIGHT_POWER], 0, 5);
  const float range = sv_sightRangeForLevel[level];
  if (!(ent->s.eFlags & EF_NO_SIGHT_LIMIT)) {
    if (dist < SIGHT_NEAR) return true;
    if (dist > range) return false;
  }
  // The allowed cone narrows with distance. At level 1 (range 1024) an entity 512 units away needs
  // a cosine of 0.74 * 0.5 + 0.25 = 0.62, about 52 degrees off the view axis; at the full 1024 it
  // needs 0.99, about 8 degrees.
  return DotProduct(d, view->forward) >= 0.74f * dist / range + 0.25f;
}

bool SV_ClusterVisible(const byte* pvs, const svEntity_t* svEnt) {
  if (!pvs) return true;
  for (int i = 0; i < svEnt->numClusters; i++) {
    const int l = svEnt->clusternums[i];
    // Cluster l is bit l & 7 of byte l >> 3: cluster 19 is bit 3 of byte 2.
    if (pvs[l >> 3] & (1 << (l & 7))) return true;
  }
  // More clusters than the record holds: every cluster from the last stored one to the last.
  if (svEnt->lastCluster && svEnt->numClusters > 0) {
    for (int l = svEnt->clusternums[svEnt->numClusters - 1]; l <= svEnt->lastCluster; l++)
      if (pvs[l >> 3] & (1 << (l & 7))) return true;
  }
  return false;
}

void SV_AddEntToSnapshot(svEntity_t* svEnt, int number, snapshotEntityNumbers_t* eNums) {
  // The stamp is set before the limit test, so an entity turned away by a full list is not tried
  // again in this snapshot.
  svEnt->snapshotCounter = sv.snapshotCounter;
  // Never more than the ring holds, or the copy would overwrite the snapshot's own entries.
  const int limit = (sv.snapshotCounter & 1) ? NUM_SNAPSHOT_ENTITIES - 1 : NUM_SNAPSHOT_ENTITIES;
  if (eNums->numSnapshotEntities >= limit) return;
  eNums->snapshotEntities[eNums->numSnapshotEntities++] = number;
}

const entityState_t* SV_RingEntry(int index) {
  return &svs.snapshotEntities[index & (NUM_SNAPSHOT_ENTITIES - 1)];
}

void SV_BuildClientSnapshot(client_t* client, bool withEntities) {
  sv.snapshotCounter++;
  clientSnapshot_t* frame = &client->frames[client->netchan.outgoingSequence & (PACKET_BACKUP - 1)];
  memset(frame->areabits, 0, sizeof(frame->areabits));

  gentity_t* ent = client->gentity;
  if (!ent || !ent->client || !svs.snapshotEntities) {
    // Nothing to see: the message goes out with no entities rather than stale ones.
    frame->numEntities = 0;
    frame->firstEntity = svs.nextSnapshotEntities;
    return;
  }

  static snapshotEntityNumbers_t entityNumbers;
  entityNumbers.numSnapshotEntities = 0;

  frame->ps = *ent->client;
  frame->ofThisLevel = true;
  const playerState_t& ps = frame->ps;
  vec3_t org;
  if (!SV_AskCamera(CG_CAMERA_POS, org)) {
    VectorCopy(ps.origin, org);
    org[2] += ps.viewheight;
    if (ps.leanofs != 0) {
      vec3_t angles, right;
      VectorCopy(ps.viewangles, angles);
      // Leaning rolls the view by half of leanofs and shifts the eye leanofs units along the
      // rolled right vector: leanofs 20 gives 10 degrees and 20 units.
      angles[2] += ps.leanofs * 0.5f;
      AngleVectors(angles, nullptr, right, nullptr);
      VectorMA(org, static_cast<float>(ps.leanofs), right, org);
    }
  }
  VectorCopy(org, frame->ps.serverViewOrg);
  // frame->ps was copied from the client before the view point was known, so the result has to be
  // stored in both.
  VectorCopy(org, ent->client->serverViewOrg);

  if (withEntities) SV_AddEntitiesVisibleFromPoint(org, frame, &entityNumbers, 0);
  // Portal views append their finds after the portal, so entity 12 can follow portal 40.
  // SV_EmitPacketEntities walks two lists in step and needs ascending numbers.
  SV_SortEntityNumbers(entityNumbers.snapshotEntities, entityNumbers.numSnapshotEntities);

  // Flipped once, after all nested views have written their bits. When entities were not gathered
  // the array is still zero and becomes all ones.
  for (byte& b : frame->areabits) b = static_cast<byte>(~b);

  frame->numEntities = 0;
  frame->firstEntity = svs.nextSnapshotEntities;
  for (int i = 0; i < entityNumbers.numSnapshotEntities; i++) {
    const gentity_t* e = SV_GentityNum(entityNumbers.snapshotEntities[i]);
    // nextSnapshotEntities keeps counting up and is masked only on access, which requires a
    // power-of-two ring size. The unmasked value lets SV_SendSnapshot judge how old a frame's
    // entries are.
    svs.snapshotEntities[svs.nextSnapshotEntities & (NUM_SNAPSHOT_ENTITIES - 1)] = e->s;
    svs.nextSnapshotEntities++;
    frame->numEntities++;
  }
}

// Entity references of the new frame merged against the base frame, in entity order.
void SV_EmitPacketEntities(const clientSnapshot_t* from, const clientSnapshot_t* to, msg_t* msg) {
  const int fromCount = from ? from->numEntities : 0;
  int newindex = 0;
  int oldindex = 0;
  while (newindex < to->numEntities || oldindex < fromCount) {
    const entityState_t* newent = newindex < to->numEntities ? SV_RingEntry(to->firstEntity + newindex) : nullptr;
    const entityState_t* oldent = oldindex < fromCount ? SV_RingEntry(from->firstEntity + oldindex) : nullptr;
    // 9999 stands for an exhausted list and must stay above every real entity number. With base
    // {1, 5} and new {1, 6}, 1 advances both lists, 5 is written without a state, then 6 is
    // written against 9999.
    const int newnum = newent ? newent->number : 9999;
    const int oldnum = oldent ? oldent->number : 9999;
    if (newnum <= oldnum) {
      MSG_WriteEntity(msg, newent, newnum);
      newindex++;
      if (newnum == oldnum) oldindex++;
    } else {
      MSG_WriteEntity(msg, nullptr, oldnum);
      oldindex++;
    }
  }
  MSG_WriteBits(msg, ENTITYNUM_NONE, GENTITYNUM_BITS);
}

}  // namespace

void SV_SortEntityNumbers(int* nums, int count) {
  std::sort(nums, nums + count);
  if (std::adjacent_find(nums, nums + count) != nums + count)
    Com_Error(ERR_DROP, "SV_QsortEntityStates: duplicated entity");
}

void SV_AddEntitiesVisibleFromPoint(const vec3_t origin, clientSnapshot_t* frame,
                                    snapshotEntityNumbers_t* eNums, int portal) {
  if (sv.state == SERVER_DEAD || !ge) return;

  const int leafnum = CM_PointLeafnum(origin);
  const int clientarea = CM_LeafArea(leafnum);
  const int clientcluster = CM_LeafCluster(leafnum);
  frame->areabytes = CM_WriteAreaBits(frame->areabits, clientarea);
  const byte* clientpvs = CM_ClusterPVS(clientcluster);

  const bool sightOn = !portal && (frame->ps.forcePowersActive & SIGHT_POWER_BIT);
  SightView view;

  const int count = std::min(ge->numEntities, MAX_GENTITIES);
  for (int e = 0; e < count; e++) {
    gentity_t* ent = SV_GentityNum(e);
    if (!ent || !ent->inuse || (ent->s.eFlags & EF_NOT_SENT)) continue;
    if (ent->s.number != e) {
      Com_DPrintf("FIXING ENT->S.NUMBER!!!\n");
      ent->s.number = e;
    }
    svEntity_t* svEnt = SV_SvEntityForGentity(ent);
    if (!ent->linked || (ent->svFlags & SVF_NOT_SENT)) continue;
    // Already taken in this snapshot. This also ends the recursion: two portals that see each
    // other are each stamped before their view is walked, so a second visit skips them.
    if (svEnt->snapshotCounter == sv.snapshotCounter) continue;

    if ((ent->svFlags & SVF_ALWAYS_SENT) || e == 0 || ent->s.alwaysSent) {
      SV_AddEntToSnapshot(svEnt, e, eNums);
      continue;
    }
    if (sightOn && SV_SightSees(frame, ent, &view)) {
      SV_AddEntToSnapshot(svEnt, e, eNums);
      continue;
    }

    if (!CM_AreasConnected(clientarea, svEnt->areanum) && !CM_AreasConnected(clientarea, svEnt->areanum2))
      continue;
    if (!svEnt->numClusters) continue;
    if (!SV_ClusterVisible(clientpvs, svEnt)) continue;

    SV_AddEntToSnapshot(svEnt, e, eNums);
    if (ent->svFlags & SVF_PORTAL) SV_AddEntitiesVisibleFromPoint(ent->s.origin2, frame, eNums, 1);
  }
}

// ---- sending ---------------------------------------------------------------------------------------

void SV_SendMessageToClient(msg_t* msg, client_t* client) {
  Netchan_Transmit(&client->netchan, msg->cursize, msg->data);
}

void SV_SendClientEmptyMessage(client_t* client) {
  byte nothing = 0;
  Netchan_Transmit(&client->netchan, 0, &nothing);
}

namespace {

void SV_SendSnapshot(client_t* client, bool withEntities) {
  SV_BuildClientSnapshot(client, withEntities);
  // The frame is built even for a client that gets no message, so serverViewOrg is still brought
  // up to date.
  if (client->gentity && (client->gentity->svFlags & SVF_NO_MESSAGES)) return;

  byte buffer[MAX_NETCHAN_MESSAGE];
  msg_t msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  msg.allowoverflow = qtrue;

  // Commands after reliableAcknowledge go out again with each snapshot until that value advances.
  // With 7 acknowledged and 9 the newest, 8 and 9 are written.
  for (int i = client->reliableAcknowledge + 1; i <= client->reliableSequence; i++) {
    MSG_WriteByte(&msg, svc_serverCommand);
    MSG_WriteLong(&msg, i);
    MSG_WriteString(&msg, client->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
  }

  const int outgoing = client->netchan.outgoingSequence;
  clientSnapshot_t* frame = &client->frames[outgoing & (PACKET_BACKUP - 1)];
  const clientSnapshot_t* oldframe = nullptr;
  int lastframe = 0;
  if (client->deltaMessage > 0 && client->state == CLIENT_ACTIVE) {
    // Outgoing 105 with deltaMessage 103 gives 2, which is sent as lastframe; 0 there means no
    // base was used. The subtraction is 64-bit so that it cannot overflow.
    const long long delta = static_cast<long long>(outgoing) - client->deltaMessage;
    if (delta > MAX_DELTA_BACK) {
      Com_DPrintf("%s: Delta request from out of date packet.\n", client->name);
    } else if (delta >= 1) {  // a message not sent yet is no base
      const clientSnapshot_t* base = &client->frames[client->deltaMessage & (PACKET_BACKUP - 1)];
      // The new snapshot is already in the ring, so its entries count here. A base whose first
      // entry lies a full ring or more behind the write position is rejected.
      if (base->firstEntity <= svs.nextSnapshotEntities - NUM_SNAPSHOT_ENTITIES) {
        Com_DPrintf("%s: Delta request from out of date entities.\n", client->name);
      } else {
        oldframe = base;
        lastframe = static_cast<int>(delta);
      }
    }
  }

  MSG_WriteByte(&msg, svc_snapshot);
  MSG_WriteLong(&msg, client->lastClientCommand);
  MSG_WriteLong(&msg, sv.time);
  MSG_WriteLong(&msg, outgoing);
  MSG_WriteByte(&msg, lastframe);
  MSG_WriteLong(&msg, client->lastCmdNum);
  MSG_WriteByte(&msg, client->droppedCommands ? SNAPFLAG_DROPPED_COMMANDS : 0);
  client->droppedCommands = 0;
  const int areabytes = std::clamp(frame->areabytes, 0, static_cast<int>(sizeof(frame->areabits)));
  MSG_WriteByte(&msg, areabytes);
  MSG_WriteData(&msg, frame->areabits, areabytes);
  MSG_WriteDeltaPlayerstate(&msg, oldframe ? &oldframe->ps : nullptr, &frame->ps);
  SV_EmitPacketEntities(oldframe, frame, &msg);

  if (msg.overflowed) {
    Com_Printf("WARNING: msg overflowed for %s\n", client->name);
    MSG_Clear(&msg);
  }
  SV_SendMessageToClient(&msg, client);
}

}  // namespace

void SV_SendClientSnapshot(client_t* client) { SV_SendSnapshot(client, true); }
// With no entities in the new frame, SV_EmitPacketEntities writes every entity of the base, if
// there is one, without a state.
void SV_SendClientFinalSnapshot(client_t* client) { SV_SendSnapshot(client, false); }

// Serves only the first client slot. A connected or primed client gets an empty packet instead of
// a snapshot, and any state not listed gets nothing.
void SV_SendClientMessages() {
  client_t* cl = svs.clients;
  if (!cl) return;
  switch (cl->state) {
    case CLIENT_ACTIVE:
      SV_SendClientSnapshot(cl);
      break;
    case CLIENT_CONNECTED:
    case CLIENT_PRIMED:
      SV_SendClientEmptyMessage(cl);
      break;
    default:
      break;
  }
}
