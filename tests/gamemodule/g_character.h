// The test module's skeletal character: a figure the client half poses and adds to its scene
// when the variable cg_demoCharacter is set (the demo base sets it).
#pragma once

#include <cstdint>

#include "shared/g_public.h"

typedef intptr_t (*cgTrap_t)(int trap, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5);

// The import table the skeletal instance records reach the registry through; GetGameAPI sets it.
void GSetSkeletalImports(const gameimport_t* gi);

// A skeletal model entity at origin, lit white; the caller gives its axes.
refEntity_t CgSkeletalEntity(qhandle_t model, CTholk2Info_v* instance, const float origin[3]);

void CgCharacterStart(const gameimport_t* gi, cgTrap_t trap);
// Adds the figure to the scene being built, posed at the animation time the client set.
void CgCharacterAdd(cgTrap_t trap);
void CgCharacterStop();
