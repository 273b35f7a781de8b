// Player movement of the test module, as plain as a module can make it: the command's angles
// give the view, its moves a speed along the floor, and the engine's box trace keeps the box
// out of the level's solids. No friction, jumping or stepping: a test module's walk.
#include "g_move.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr float kRunSpeed = 320;        // units a second at a full forward command
constexpr float kGravity = 800;         // units a second squared
constexpr float kMinWalkNormal = 0.7f;  // a plane steeper than this is a wall
constexpr float kOverclip = 1.001f;     // leaves a hit plane a little behind
constexpr float kGroundProbe = 0.25f;   // how far below the box the ground is looked for
constexpr float kUnstickHeight = 2;    // how far a box stuck in the floor may be lifted out
constexpr int kMaxClipPlanes = 5;
constexpr int kMaxMsec = 200;  // a longer command (a stall, the first after a start) moves this far

constexpr unsigned kChunk = ('P' << 24) | ('L' << 16) | ('Y' << 8) | 'R';
struct SavedPlayer {
  float origin[3];
  float velocity[3];
  float viewangles[3];
  int32_t viewheight;
};
static_assert(sizeof(SavedPlayer) == 40);

bool viewPending;
vec3_t wantedView;

float ShortToAngle(int s) { return static_cast<float>(s & 0xffff) * (360.0f / 65536); }
int AngleToShort(float a) { return static_cast<int>(std::lround(a * (65536.0f / 360))) & 0xffff; }

void ClipVelocity(const vec3_t in, const vec3_t normal, vec3_t out) {
  float backoff = DotProduct(in, normal);
  backoff = backoff < 0 ? backoff * kOverclip : backoff / kOverclip;
  for (int i = 0; i < 3; i++) out[i] = in[i] - normal[i] * backoff;
}

struct Mover {
  const gameimport_t& gi;
  playerState_t* ps;
  const gentity_t* ent;

  void Trace(trace_t* tr, const vec3_t start, const vec3_t end) const {
    gi.trace(tr, start, ent->mins, ent->maxs, end, ent->s.number, kPlayerClipMask, 0, 0);
  }

  // A box that touches a solid counts as inside it (a spawn point on the floor does): it is
  // lifted clear when there is room just above.
  void Unstick() const {
    trace_t tr;
    Trace(&tr, ps->origin, ps->origin);
    if (!tr.startsolid) return;
    vec3_t above;
    VectorCopy(ps->origin, above);
    above[2] += kUnstickHeight;
    Trace(&tr, above, ps->origin);
    if (!tr.startsolid) VectorCopy(tr.endpos, ps->origin);
  }

  // Whether the box stands on a walkable plane, and that plane's normal; with settle, a box
  // standing a little above it is put down on it.
  bool Ground(vec3_t normal, int* entityNum, bool settle = false) const {
    vec3_t below;
    VectorCopy(ps->origin, below);
    below[2] -= kGroundProbe;
    trace_t tr;
    Trace(&tr, ps->origin, below);
    if (tr.fraction == 1.0f || tr.allsolid || tr.plane.normal[2] < kMinWalkNormal) return false;
    VectorCopy(tr.plane.normal, normal);
    *entityNum = tr.entityNum;
    if (settle && !tr.startsolid) VectorCopy(tr.endpos, ps->origin);
    return true;
  }

  // Moves the box by its velocity for the time, sliding along every plane it meets; a velocity
  // that would push into the planes met is taken away.
  void Slide(float time) const {
    vec3_t planes[kMaxClipPlanes];
    int numPlanes = 0;
    for (int bump = 0; bump < 4 && time > 0; bump++) {
      vec3_t end;
      VectorMA(ps->origin, time, ps->velocity, end);
      trace_t tr;
      Trace(&tr, ps->origin, end);
      if (tr.allsolid) {  // stuck inside a solid: stay there rather than go through it
        VectorClear(ps->velocity);
        return;
      }
      if (tr.fraction > 0) VectorCopy(tr.endpos, ps->origin);
      if (tr.fraction == 1.0f) return;
      time -= time * tr.fraction;
      if (numPlanes == kMaxClipPlanes) {
        VectorClear(ps->velocity);
        return;
      }
      VectorCopy(tr.plane.normal, planes[numPlanes++]);
      if (!ClipAgainst(planes, numPlanes)) return;
    }
  }

  // Clips the velocity so that it leaves every plane; false when it is stopped.
  bool ClipAgainst(const vec3_t* planes, int numPlanes) const {
    for (int i = 0; i < numPlanes; i++) {
      if (DotProduct(ps->velocity, planes[i]) >= 0.1f) continue;
      vec3_t clipped;
      ClipVelocity(ps->velocity, planes[i], clipped);
      for (int j = 0; j < numPlanes; j++) {
        if (j == i || DotProduct(clipped, planes[j]) >= 0.1f) continue;
        ClipVelocity(clipped, planes[j], clipped);
        if (DotProduct(clipped, planes[i]) >= 0) continue;
        // Into a crease of two planes: only along their line.
        vec3_t dir;
        CrossProduct(planes[i], planes[j], dir);
        const float length = VectorLength(dir);
        if (length < 1e-6f) {
          VectorClear(ps->velocity);
          return false;
        }
        VectorScale(dir, DotProduct(dir, ps->velocity) / (length * length), clipped);
        for (int k = 0; k < numPlanes; k++) {
          if (k != i && k != j && DotProduct(clipped, planes[k]) < 0.1f) {
            VectorClear(ps->velocity);  // a corner of three planes
            return false;
          }
        }
      }
      VectorCopy(clipped, ps->velocity);
      return true;
    }
    return true;  // already leaving every plane
  }
};

}  // namespace

void GMoveSetView(playerState_t* ps, const vec3_t angles) {
  VectorCopy(angles, wantedView);
  VectorCopy(angles, ps->viewangles);
  viewPending = true;
}

void GMoveThink(const gameimport_t& gi, playerState_t* ps, gentity_t* ent, const usercmd_t& cmd) {
  if (viewPending) {
    for (int i = 0; i < 3; i++) ps->delta_angles[i] = AngleToShort(wantedView[i]) - cmd.angles[i];
    viewPending = false;
  }
  for (int i = 0; i < 3; i++) {
    float a = ShortToAngle(cmd.angles[i] + ps->delta_angles[i]);
    if (a > 180) a -= 360;
    ps->viewangles[i] = a;
  }
  if (ps->viewangles[PITCH] > 89) ps->viewangles[PITCH] = 89;
  if (ps->viewangles[PITCH] < -89) ps->viewangles[PITCH] = -89;

  int msec = cmd.serverTime - ps->commandTime;
  ps->commandTime = cmd.serverTime;
  if (msec <= 0) return;
  if (msec > kMaxMsec) msec = kMaxMsec;
  const float time = static_cast<float>(msec) * 0.001f;

  // The wanted move, level, along the view's yaw.
  const float yaw = ps->viewangles[YAW] * static_cast<float>(M_PI / 180);
  const float fx = std::cos(yaw), fy = std::sin(yaw);
  const float forward = cmd.forwardMove, right = cmd.rightMove;
  vec3_t wish = {fx * forward + fy * right, fy * forward - fx * right, 0};
  const float amount = std::sqrt(forward * forward + right * right);
  const float speed = kRunSpeed * (amount > 127 ? 1.0f : amount / 127);
  if (amount > 0) VectorScale(wish, speed / VectorLength(wish), wish);

  Mover m{gi, ps, ent};
  m.Unstick();
  vec3_t normal;
  int groundEntity = ENTITYNUM_NONE;
  if (m.Ground(normal, &groundEntity)) {
    // Along the ground's plane at the full speed, so that a slope is walked up and down.
    ClipVelocity(wish, normal, ps->velocity);
    const float length = VectorLength(ps->velocity);
    if (length > 0) VectorScale(ps->velocity, speed / length, ps->velocity);
  } else {
    ps->velocity[0] = wish[0];
    ps->velocity[1] = wish[1];
    ps->velocity[2] -= kGravity * time;
  }
  m.Slide(time);

  groundEntity = ENTITYNUM_NONE;
  if (m.Ground(normal, &groundEntity, ps->velocity[2] <= 0) && ps->velocity[2] < 0) ps->velocity[2] = 0;
  ps->groundEntityNum = groundEntity;
  VectorCopy(ps->origin, ent->currentOrigin);
  gi.linkentity(ent);
}

void GMoveWrite(const gameimport_t& gi, const playerState_t& ps) {
  SavedPlayer saved{};
  for (int i = 0; i < 3; i++) {
    saved.origin[i] = ps.origin[i];
    saved.velocity[i] = ps.velocity[i];
    saved.viewangles[i] = ps.viewangles[i];
  }
  saved.viewheight = ps.viewheight;
  gi.AppendToSaveGame(kChunk, &saved, sizeof(saved));
}

void GMoveRead(const gameimport_t& gi, playerState_t* ps) {
  SavedPlayer saved{};
  if (gi.ReadFromSaveGameOptional(kChunk, &saved, sizeof(saved), nullptr) != sizeof(saved)) return;
  for (int i = 0; i < 3; i++) {
    // A damaged number would put the player nowhere: such a save keeps the spawn point.
    if (!std::isfinite(saved.origin[i]) || !std::isfinite(saved.velocity[i]) ||
        !std::isfinite(saved.viewangles[i]))
      return;
  }
  for (int i = 0; i < 3; i++) {
    ps->origin[i] = saved.origin[i];
    ps->velocity[i] = saved.velocity[i];
  }
  ps->viewheight = saved.viewheight;
  GMoveSetView(ps, saved.viewangles);
}
