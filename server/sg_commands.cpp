// The console commands "save", "load" and "wipe": their checks on the server, the player and
// the name, and what they print. Lean on the savegame writer and loader.
#include "core/cmd.h"
#include "core/cvar.h"
#include "server/sv_local.h"

namespace {

bool ServerRunning() {
  const cvar_t* v = Cvar_FindVar("sv_running");
  return v && v->integer;
}

// Names become paths below "saves"; one that could reach elsewhere is refused, and so is an
// empty one, which names no save (its messages would name nothing).
bool BadName(const char* name) {
  return !name[0] || strstr(name, "..") || strstr(name, "::") || strchr(name, '/') || strchr(name, '\\');
}

const char* Text(const char* key) { return SG_FillText(key, ""); }

// A longer name would not be the name of the file: refused before anything is written.
bool NameTooLong(const char* name, const char* what) {
  if (strlen(name) <= SG_MAX_NAME_LENGTH) return false;
  Com_Printf("^1%s name too long: at most %d characters.\n", what, SG_MAX_NAME_LENGTH);
  return true;
}

bool PlayerAlive() {
  const playerState_t* ps = SV_SaveCheckedPlayerState();
  if (!ps || ps->stats[0] <= 0) return false;
  const gentity_t* player = SV_GentityNum(0);
  return player && player->client && player->client->stats[0] > 0;
}

}  // namespace

void SV_SaveGame_f() {
  if (!ServerRunning()) {
    Com_Printf("^1Server is not running\n");
    return;
  }
  if (sv.state != SERVER_GAME) {
    Com_Printf("^1You must be in a game to save.\n");
    return;
  }
  if (Cmd_Argc() != 2) {
    Com_Printf("USAGE: save <filename>\n");
    return;
  }
  // In the first frames of a level no snapshot of it has reached the frame that tells.
  if (!SV_SaveCheckedPlayerState()) {
    Com_Printf("^1You can't save before the level has started.\n");
    return;
  }
  if (!PlayerAlive()) {
    Com_Printf("^1\n%s\n", Text("SP_INGAME_CANT_SAVE_DEAD"));
    return;
  }
  if (NameTooLong(Cmd_Argv(1), "Savegame")) return;
  char name[SG_COMMENT_SIZE];
  Y_strncpyz(name, Cmd_Argv(1), sizeof(name));
  if (!Y_stricmp(name, "current")) {
    Com_Printf("^1Can't save to 'current'\n");
    return;
  }
  if (BadName(name)) {
    Com_Printf("^1Bad savegame name.\n");
    return;
  }
  if (!SG_GameAllowedToSaveHere(0)) return;
  if (!Y_stricmp(name, "auto")) saveGameComment[0] = 0;

  Com_Printf("^5%s \"%s\"...\n", Text("CON_TEXT_SAVING_GAME"), name);
  if (SG_WriteSavegame(name, 0))
    Com_Printf("^5%s.\n", Text("MENUS_DONE"));
  else
    Com_Printf("^1%s.\n", SG_FillText("MENUS_FAILED_TO_OPEN_SAVEGAME", name));
}

void SV_LoadGame_f() {
  if (gbAlreadyDoingLoad) {
    Com_DPrintf("( Already loading, ignoring extra 'load' commands... )\n");
    return;
  }
  if (Cmd_Argc() != 2) {
    Com_Printf("USAGE: load <filename>\n");
    return;
  }
  if (NameTooLong(Cmd_Argv(1), "Loadgame")) return;
  char name[SG_COMMENT_SIZE];
  Y_strncpyz(name, Cmd_Argv(1), sizeof(name));
  if (BadName(name)) {
    Com_Printf("^1Bad loadgame name.\n");
    return;
  }
  if (!Y_stricmp(name, "current")) {
    Com_Printf("^1Can't load from \"current\"\n");
    return;
  }
  if (!Y_stricmp(name, "*respawn")) {
    // Back to the last autosave when it is of this level (or of the brig), else to the save
    // loaded last.
    char autoMap[SG_COMMENT_SIZE];
    if (!sLastSaveFileLoaded[0]) {
      Y_strncpyz(name, "auto", sizeof(name));
    } else if (SG_GetSaveGameMapName("auto", autoMap)) {
      const char* running = SV_RunningMapName();
      Y_strncpyz(name, !Y_stricmp(running, "_brig") || !Y_stricmp(running, autoMap) ? "auto" : sLastSaveFileLoaded,
                 sizeof(name));
    } else {
      Y_strncpyz(name, sLastSaveFileLoaded, sizeof(name));
    }
  }

  Com_Printf("^5%s\n", SG_FillText("MENUS_LOADING_MAPNAME", name));
  gbAlreadyDoingLoad = 1;
  if (SG_ReadSavegame(name))
    Com_Printf("^5%s.\n", Text("MENUS_DONE"));
  else
    gbAlreadyDoingLoad = 0;
}

void SV_WipeGame_f() {
  if (Cmd_Argc() != 2) {
    Com_Printf("^1USAGE: wipe <name>\n");
    return;
  }
  if (!Y_stricmp(Cmd_Argv(1), "auto")) {
    Com_Printf("^1Can't wipe 'auto'\n");
    return;
  }
  if (NameTooLong(Cmd_Argv(1), "Savegame")) return;
  SG_WipeSavegame(Cmd_Argv(1));
}
