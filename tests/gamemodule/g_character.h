// The test module's skeletal character: a figure the game half makes, poses and keeps in
// its savegames when the variable cg_demoCharacter is set (the demo base sets it), and the
// client half adds to its scene.
#pragma once

#include <cstdint>

#include "shared/g_public.h"

typedef intptr_t (*cgTrap_t)(int trap, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);

// The import table the skeletal instance records reach the registry through; GetGameAPI sets it.
void GSetSkeletalImports(const gameimport_t* gi);

// A skeletal model entity at origin, lit white; the caller gives its axes.
refEntity_t CgSkeletalEntity(qhandle_t model, CTholk2Info_v* instance, const float origin[3]);

// The game half: at the level's start and end, and in its savegame chunks.
void GCharacterStart(const gameimport_t* gi);
void GCharacterStop();
void GCharacterWrite();
void GCharacterRead();
CTholk2Info_v* GCharacterInstance();

void CgCharacterStart(cgTrap_t trap);
// Adds the figure to the scene being built, posed at the animation time the client set.
void CgCharacterAdd(cgTrap_t trap);
void CgCharacterStop();
