// The test module's player movement: the view from the command's angles, and the player's box
// moved through the level by the engine's traces (sliding along walls, standing on floors and
// slopes, falling under gravity), with the savegame chunk that brings the player back.
#pragma once

#include "shared/g_public.h"

// What the player is traced against: the world's solid brushes and the door's.
constexpr int kPlayerClipMask = 1 | 0x10000;

// The view the player is to have; it is taken at the next command, whatever angles the
// client's command then carries.
void GMoveSetView(playerState_t* ps, const vec3_t angles);
// One command of the player, whose box is ent's bounds; relinks ent at the new origin.
void GMoveThink(const gameimport_t& gi, playerState_t* ps, gentity_t* ent, const usercmd_t& cmd);

// The chunk "PLYR": the player's origin, velocity, view angles and eye height.
void GMoveWrite(const gameimport_t& gi, const playerState_t& ps);
// Restores what GMoveWrite saved; a savegame without the chunk leaves the player as spawned.
void GMoveRead(const gameimport_t& gi, playerState_t* ps);
