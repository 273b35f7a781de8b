// Loading the game-logic module "vdgameppc.so": the search over the roots and game
// directories, its two halves' entry points, and unloading. Leans on dlopen and the
// file system's path builder.
#include <dlfcn.h>

#include "core/core.h"
#include "platform/platform.h"

namespace {

void* game_library;

// A game directory that would lead the loader out of its root is never used for a path
// that loads code.
bool GameDirIsSafe(const char* dir) {
  return !strstr(dir, "..") && !strchr(dir, '/') && !strchr(dir, '\\') && !strchr(dir, ':');
}

void* ModuleSymbol(const char* name) { return game_library ? dlsym(game_library, name) : nullptr; }

void CloseModule() {
  if (game_library) dlclose(game_library);
  game_library = nullptr;
}

}  // namespace

void Sys_UnloadGame() {
  Com_Printf("------ Unloading Game ------\n");
  CloseModule();
}

gameexport_t* Sys_GetGameAPI(gameimport_t* imports) {
  if (game_library) Com_Error(ERR_FATAL, "Sys_GetGameAPI without calling Sys_UnloadGame");

  // The variables' own strings: a copy into a small buffer would cut a long root short.
  const char* homepath = Cvar_VariableString("fs_homepath");
  const char* basepath = Cvar_VariableString("fs_basepath");
  const char* cdpath = Cvar_VariableString("fs_cdpath");
  const char* gamedir = Cvar_VariableString("fs_game");
  const bool useGameDir = GameDirIsSafe(gamedir);
  if (!useGameDir) Com_Printf("Sys_GetGameAPI: refusing game directory \"%s\"\n", gamedir);

  const char* const dirs[2] = {gamedir, GAME_MODULE_DEFAULT_DIR};
  const char* const roots[3] = {basepath, homepath, cdpath};
  const char* opened = nullptr;
  for (int d = 0; d < 2 && !opened; d++) {
    if (d == 0 && !useGameDir) continue;
    for (int r = 0; r < 3 && !opened; r++) {
      if (r > 0 && !roots[r][0]) continue;  // an empty home or CD root is not tried
      const char* path = FS_BuildOSPath(roots[r], dirs[d], GAME_MODULE_FILE);
      if (!path) continue;  // too long to name the file whole
      game_library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
      if (game_library) {
        opened = path;
      } else {
        const char* why = dlerror();
        Com_Printf("Sys_GetGameAPI(%s) failed: \"%s\"\n", path, why ? why : "");
      }
    }
  }
  if (!opened && Sys_DescriptorsExhausted()) Com_Error(ERR_FATAL, "Couldn't load game: too many open files");
  if (!opened) Com_Error(ERR_FATAL, "Couldn't load game");

  Com_Printf("Sys_GetGameAPI(%s): succeeded ...\n", opened);
  auto getGameAPI = reinterpret_cast<GetGameAPI_t>(ModuleSymbol(GAME_ENTRY_GETGAMEAPI));
  if (!getGameAPI) {
    Sys_UnloadGame();
    return nullptr;
  }
  return getGameAPI(imports);
}

void* Sys_LoadCgame(vmMain_t* entry, vmSyscall_t syscall) {
  auto dllEntry = reinterpret_cast<dllEntry_t>(ModuleSymbol(GAME_ENTRY_DLLENTRY));
  auto vmMain = reinterpret_cast<vmMain_t>(ModuleSymbol(GAME_ENTRY_VMMAIN));
  *entry = vmMain;
  if (!dllEntry || !vmMain) {
    CloseModule();
    return nullptr;
  }
  dllEntry(syscall);
  return game_library;
}
