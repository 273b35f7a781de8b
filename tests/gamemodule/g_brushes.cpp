// Brush entities of the test module: spawned from the level's entity text, drawn from the
// snapshots with the inline model the renderer registered when it loaded the level.
#include "g_brushes.h"

#include <cstdio>
#include <cstring>

#include "shared/cg_public.h"
#include "shared/tr_public.h"

int GBrushesSpawn(const gameimport_t& gi, const char* entityText, gentity_t* entities, int stride, int first,
                  int max) {
  int next = first;
  const char* key = "\"model\"";
  for (const char* p = entityText; p && next < max && (p = strstr(p, key)); p += strlen(key)) {
    char name[16];
    if (sscanf(p + strlen(key), " \"%15[^\"]\"", name) != 1 || name[0] != '*') continue;
    gentity_t* ent = reinterpret_cast<gentity_t*>(reinterpret_cast<char*>(entities) + next * stride);
    ent->s.number = next;
    ent->s.eType = kEntityTypeBrushModel;
    ent->inuse = 1;
    gi.SetBrushModel(ent, name);  // a model the level does not have ends the level with its error
    VectorClear(ent->currentOrigin);
    VectorClear(ent->s.origin);
    gi.linkentity(ent);
    next++;
  }
  return next;
}

void CgBrushesAdd(cgTrap_t trap, const snapshot_t& snapshot) {
  for (int i = 0; i < snapshot.numEntities && i < MAX_ENTITIES_IN_SNAPSHOT; i++) {
    const entityState_t& s = snapshot.entities[i];
    if (s.eType != kEntityTypeBrushModel || s.modelindex <= 0) continue;
    char name[16];
    snprintf(name, sizeof(name), "*%d", s.modelindex);
    refEntity_t ent;
    std::memset(&ent, 0, sizeof(ent));
    ent.reType = REFENT_MODEL;
    ent.model = static_cast<qhandle_t>(trap(CG_R_REGISTERMODEL, reinterpret_cast<intptr_t>(name), 0, 0, 0, 0));
    if (!ent.model) continue;
    for (int k = 0; k < 3; k++) ent.origin[k] = ent.oldOrigin[k] = ent.lightOrigin[k] = s.origin[k];
    ent.axis[0][0] = ent.axis[1][1] = ent.axis[2][2] = 1;
    ent.color[0] = ent.color[1] = ent.color[2] = ent.color[3] = 255;
    trap(CG_R_ADDREFENTITYTOSCENE, reinterpret_cast<intptr_t>(&ent), 0, 0, 0, 0);
  }
}
