// The bindable commands of the controls menus and the two keys the library records for each,
// refreshed from the engine's bindings through the display context.
#include "menus/ui_shared.h"

const char* const g_bindCommands[NUM_BIND_COMMANDS] = {
    "+altattack", "+attack", "+back", "+force_drain", "+force_grip", "+force_lightning", "+forward",
    "+left", "+lookdown", "+lookup", "+mlook", "+movedown", "+moveleft", "+moveright", "+moveup",
    "+right", "+speed", "+strafe", "+use", "+useforce", "centerview", "cg_thirdperson !", "datapad",
    "exitview", "force_absorb", "force_distract", "force_heal", "force_protect", "force_pull",
    "force_rage", "force_sight", "force_speed", "force_throw", "forcenext", "forceprev", "invnext",
    "invprev", "invuse", "load auto", "load quick", "saberAttackCycle", "save quick", "taunt",
    "uimenu ingameloadmenu", "uimenu ingamesavemenu", "use_medra", "use_electrobinoculars",
    "use_lightamp_goggles", "use_seeker", "use_sentry", "weapnext", "weapon 0", "weapon 1",
    "weapon 10", "weapon 11", "weapon 12", "weapon 13", "weapon 2", "weapon 3", "weapon 4",
    "weapon 5", "weapon 6", "weapon 7", "weapon 8", "weapon 9", "weapprev", "zoom",
};

int g_bindKeys[NUM_BIND_COMMANDS][2];

int BindingIDFromName(const char* command) {
  if (!command) return -1;
  for (int i = 0; i < NUM_BIND_COMMANDS; i++) {
    if (Y_stricmp(command, g_bindCommands[i]) == 0) return i;
  }
  return -1;
}

void Controls_GetConfig() {
  if (!DC || !DC->getBindingBuf) return;
  for (int i = 0; i < NUM_BIND_COMMANDS; i++) g_bindKeys[i][0] = g_bindKeys[i][1] = -1;
  // One pass over the keys, lowest first, so each command keeps its two lowest keys.
  for (int key = 0; key < 320; key++) {
    char binding[256] = "";
    DC->getBindingBuf(key, binding, sizeof(binding));
    if (!binding[0]) continue;
    const int id = BindingIDFromName(binding);
    if (id < 0) continue;
    if (g_bindKeys[id][0] == -1) g_bindKeys[id][0] = key;
    else if (g_bindKeys[id][1] == -1) g_bindKeys[id][1] = key;
  }
}
