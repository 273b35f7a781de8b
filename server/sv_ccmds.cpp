// The server's operator commands: starting a level ("map" and the developer variants), the
// two level transitions, the carried player state, and the inspection commands.
// Leans on the spawn, the savegames and the file system's map list.
#include <string>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "server/sv_local.h"

namespace {

bool ServerRunning() { return com_sv_running && com_sv_running->integer; }

void CompleteMapName(char* /*args*/, int argNum) {
  if (argNum == 2) Field_CompleteFilename("maps", "bsp", qtrue, qfalse);
}

void CompleteSaveName(char* /*args*/, int argNum) {
  if (argNum == 2) Field_CompleteFilename("saves", "sav", qtrue, qtrue);
}

// The "%s %i" lists of the carried state, each value after a space.
void SetList(const char* var, const int* values, int count) {
  char text[MAX_STRING_CHARS] = "";
  for (int i = 0; i < count; i++) {
    const size_t len = strlen(text);
    Com_sprintf(text + len, static_cast<int>(sizeof(text) - len), " %i", values[i]);
  }
  Cvar_Set(var, text);
}

// Eight rotating buffers, so that a line can hold several.
const char* ivtos(const vec3_t v) {
  static char buffers[8][32];
  static int next = 0;
  char* s = buffers[next];
  next = (next + 1) & 7;
  Com_sprintf(s, 32, "( %i %i %i )", static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]));
  return s;
}

}  // namespace

void SV_Map_f() {
  Cvar_Set("playersave", "");
  Cvar_Set("spawntarget", "");
  Cvar_Set("tier_storyinfo", "0");
  Cvar_Set("tiers_complete", "");

  const char* cmd = Cmd_Argv(0);
  ForceReload_e reload = RELOAD_NONE;
  if (!Y_stricmp(cmd, "devmapbsp"))
    reload = RELOAD_WORLD;
  else if (!Y_stricmp(cmd, "devmapmdl"))
    reload = RELOAD_MODELS;
  else if (!Y_stricmp(cmd, "devmapall"))
    reload = RELOAD_ALL;
  const bool cheats = !Y_stricmpn(cmd, "devmap", 6) || Cvar_VariableIntegerValue("helpUsTarsk");
  // Set before the spawn, which writes the system info the new gamestate carries: the client
  // applies that to the variables it shares with the server, so a value set after it would be
  // undone once the client has the gamestate.
  const std::string before = Cvar_VariableString("helpUsTarsk");
  Cvar_Set("helpUsTarsk", cheats ? "1" : "0");
  if (!SV_Map_(reload)) Cvar_Set("helpUsTarsk", before.c_str());
}

void SV_MapTransition_f() {
  SV_Player_EndOfLevelSave();
  Cvar_Set("spawntarget", Cmd_Argc() > 2 ? Cmd_Argv(2) : "");
  SV_Map_(RELOAD_NONE);
}

void SV_LoadTransition_f() {
  if (!Cmd_Argv(1)[0]) return;
  // The spawn and the load below run commands of their own: the words are kept.
  char map[MAX_QPATH], target[MAX_QPATH];
  Y_strncpyz(map, Cmd_Argv(1), sizeof(map));
  Y_strncpyz(target, Cmd_Argc() > 2 ? Cmd_Argv(2) : "", sizeof(target));
  // Cleared on every way out, a drop error's included: no later level is taken for a transition.
  struct TransitionFlag {
    TransitionFlag() { ybLoadTransition = 1; }
    ~TransitionFlag() { ybLoadTransition = 0; }
  } transitionFlag;
  SV_Player_EndOfLevelSave();
  SG_WriteSavegame((std::string("hub/") + SV_RunningMapName()).c_str(), 0);
  Cvar_Set("spawntarget", target);
  if (!SV_TryLoadTransition(map)) SV_MapByName(map, RELOAD_NONE);
}

void SV_Serverinfo_f() {
  Com_Printf("Server info settings:\n");
  Info_Print(Cvar_InfoString(CVAR_SERVERINFO));
}

void SV_Systeminfo_f() {
  Com_Printf("System info settings:\n");
  Info_Print(Cvar_InfoString(CVAR_SYSTEMINFO));
}

void SV_DumpUser_f() {
  if (!ServerRunning()) {
    Com_Printf("Server is not running.\n");
    return;
  }
  if (Cmd_Argc() != 1) {
    Com_Printf("Usage: info\n");
    return;
  }
  const client_t* cl = svs.clients;
  if (!cl || cl->state == CLIENT_FREE) {
    Com_Printf("Client is not active\n");
    return;
  }
  Com_Printf("userinfo\n");
  Com_Printf("--------\n");
  Info_Print(cl->userinfo);
}

void SV_Status_f() {
  const client_t* cl = svs.clients;
  if (!ServerRunning() || !cl) {
    Com_Printf("Server is not running.\n");
    return;
  }
  const gentity_t* ent = SV_GentityNum(0);
  const playerState_t* ps = ent ? ent->client : nullptr;
  const vec3_t none = {0, 0, 0};
  Com_Printf("name    : %s^7\n", cl->name);
  Com_Printf("score   : %i\n", ps ? ps->persistant[0] : 0);
  Com_Printf("version : %s %s %i\n", "Unknown", "1.0.1.1", PROTOCOL_VERSION);
  Com_Printf("game    : Vorn Drevant %s\n", FS_GetCurrentGameDir());
  Com_Printf("map     : %s at %s\n", SV_RunningMapName(), ivtos(ps ? ps->origin : none));
}

int SV_MapByName(const char* name, ForceReload_e reload) {
  if (!name || !name[0]) {
    Com_Printf("no map specified\n");
    return 0;
  }
  if (strchr(name, '\\')) {
    Com_Printf("Can't have mapnames with a \\\n");
    return 0;
  }
  // A name too long for its level's path is no level's: cut, it could be another's.
  char path[MAX_QPATH];
  if (snprintf(path, sizeof(path), "maps/%s.bsp", name) >= static_cast<int>(sizeof(path))) {
    Com_Printf("Can't find map maps/%s.bsp\n", name);
    return 0;
  }
  char map[MAX_QPATH];
  Y_strncpyz(map, name, sizeof(map));
  if (FS_ReadFile(path, nullptr) == -1) {
    Com_Printf("Can't find map %s\n", path);
    if (com_buildScript && com_buildScript->integer) Com_Error(ERR_FATAL, "Can't find map %s\n", path);
    return 0;
  }
  if (map[0] != '_') SG_WipeSavegame("auto");
  SV_SpawnServer(map, reload, qtrue);
  return 1;
}

const char* SV_RunningMapName() {
  const char* info = sv.configstrings[CS_SERVERINFO];
  return Info_ValueForKey(info ? info : "", "mapname");
}

int SV_Map_(ForceReload_e reload) { return SV_MapByName(Cmd_Argv(1), reload); }

void SV_Player_EndOfLevelSave() {
  const client_t* cl = svs.clients;
  const gentity_t* ent = cl ? SV_GentityNum(0) : nullptr;
  if (!ent || !ent->client) return;
  const playerState_t* ps = ent->client;
  Cvar_Set("playersave", "");
  // 53 values in the order the module reads them back; a group's records give their first
  // ints, then their second ints.
  std::string text = va("%i %i %i %i %i %i %i %f %f %f", ps->stats[0], ps->stats[3], ps->stats[2],
                        ps->stats[1], ps->weapon, ps->weaponstate, ps->batteryCharge,
                        ps->viewangles[0], ps->viewangles[1], ps->viewangles[2]);
  for (int v : ps->carriedInts) text += va(" %i", v);
  for (const auto& group : ps->carriedGroups) {
    text += " ";
    text += group.name ? group.name : "";
    for (const auto& r : group.records) text += va(" %i", r.first);
    for (const auto& r : group.records) text += va(" %i", r.second);
  }
  for (int v : ps->carriedTail) text += va(" %i", v);
  Cvar_Set("playersave", text.c_str());
  SetList("playerammo", ps->ammo, 10);
  SetList("playerinv", ps->inventory, 7);
  SetList("playerfplvl", ps->forcePowerLevel, 16);
}

void SV_AddOperatorCommands() {
  static bool added = false;
  if (added) return;
  added = true;
  Cmd_AddCommand("status", SV_Status_f);
  Cmd_AddCommand("serverinfo", SV_Serverinfo_f);
  Cmd_AddCommand("systeminfo", SV_Systeminfo_f);
  Cmd_AddCommand("dumpuser", SV_DumpUser_f);
  Cmd_AddCommand("sectorlist", SV_SectorList_f);
  for (const char* map : {"map", "devmap", "devmapbsp", "devmapmdl", "devmapsnd", "devmapall"}) {
    Cmd_AddCommand(map, SV_Map_f);
    Cmd_SetCommandCompletionFunc(map, CompleteMapName);
  }
  Cmd_AddCommand("maptransition", SV_MapTransition_f);
  Cmd_AddCommand("load", SV_LoadGame_f);
  Cmd_SetCommandCompletionFunc("load", CompleteSaveName);
  Cmd_AddCommand("loadtransition", SV_LoadTransition_f);
  Cmd_AddCommand("save", SV_SaveGame_f);
  Cmd_AddCommand("wipe", SV_WipeGame_f);
}

void SV_RemoveOperatorCommands() {}
