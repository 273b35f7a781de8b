// The test module's ragdoll and IK bodies, driven through the engine's skeletal forwarders so
// that tests see the ragdoll and inverse kinematics work across the module boundary. With
// g_testRagdoll set to a height, a body is dropped from that height above (x, y, 24), handed
// to the ragdoll at once and animated every level frame until it has settled; with g_testIK
// set, a standing body's right arm reaches for a point in front of its shoulder. The place
// (x, y) is g_testRagdollAt ("x y"), the origin when it is not set.
#pragma once

#include "g_character.h"
#include "shared/g_public.h"

// What the test reads back after the frames it ran.
struct GameTestRagdoll {
  int active;        // a body exists
  int begun;         // the ragdoll start reported it began
  int frames;        // level frames animated
  int settledCalls;  // RagDollSettled calls seen
  int settledFrame;  // the frame of the first one, -1 none
  int collisions;    // EffectorCollision calls
  float origin[3];   // the entity's origin
  float velocity[3];
  float lowest;      // the lowest and highest bone of the body now
  float highest;
  float lastMove;    // the largest distance a bone moved in the last frame
  float handToGoal;  // with IK: the right hand's distance from its goal
  float startLowest, startHighest, startHandToGoal;  // the same when the body was placed
};

// Places the body (as entity `number`, linked) when a level starts; false when no body is
// asked for or its model cannot be loaded.
bool GRagdollStart(const gameimport_t* gi, gentity_t* ent, int levelTime);
void GRagdollFrame(int levelTime);
void GRagdollStop();
const GameTestRagdoll* GRagdollState();
// The client half draws the body where the server half holds it.
void CgRagdollAdd(cgTrap_t trap);
