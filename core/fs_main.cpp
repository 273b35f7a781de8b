// The search path list: start-up over the home, base and CD roots, game directories
// with their archives, shutdown and restart, and the lookups that walk the list.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/cmd.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/zone.h"
#include "platform/platform.h"

// Builds and tears down the linked list of directories and archives in which game files are looked
// up. Nodes are normally pushed at the front, so what is added last is searched first. FS_Startup
// registers the variables, then adds the main game, the optional base game and the mod, each below
// the CD, base and home roots. FS_Shutdown closes open files and frees the list, and must run
// before another start. FS_Restart does both, and returns to the last roots that yielded
// default.cfg when the new ones do not.
searchpath_t* fs_searchpaths;
// The game directory added last. FS_BuildOSPath falls back to it when given no game directory.
char fs_gamedir[FS_OSPATH];
// Sum of the entries of all indexed archives; a name held by two archives counts twice.
int fs_packFiles;

cvar_t* fs_debug;
cvar_t* fs_homepath;
cvar_t* fs_basepath;
cvar_t* fs_basegame;
cvar_t* fs_cdpath;
cvar_t* fs_copyfiles;
cvar_t* fs_gamedirvar;
cvar_t* fs_dirbeforepak;

static char lastValidBase[FS_OSPATH];
static char lastValidGame[FS_OSPATH];

// The roots that last started well, to fall back on; one too long to keep whole is not kept.
static void FS_RememberValidRoots() {
  for (auto [out, var] : {std::pair{lastValidBase, fs_basepath}, std::pair{lastValidGame, fs_gamedirvar}}) {
    const char* value = FS_CvarString(var);
    // A value of 1,023 characters is kept and one of 1,024 is stored as "". An empty lastValidBase
    // means FS_Restart has nothing to fall back on.
    Y_strncpyz(out, strlen(value) < FS_OSPATH ? value : "", FS_OSPATH);
  }
}

static void FS_ReportToConsole(const char* text) { Com_Printf("%s", text); }

static int paksort(const void* a, const void* b) {
  // qsort passes pointers to the array's elements, which are themselves char pointers. The order
  // is by character, not by number: "pak10.pk3" sorts before "pak2.pk3", so "pak2.pk3" is added
  // later and searched first.
  return FS_PathCmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

// Puts one directory and its archives on the list. A pair of root and game directory that is
// already listed, in any letter case, is left where it is, and fs_gamedir then stays unchanged
// too.
static void FS_AddGameDirectory(const char* path, const char* dir) {
  for (searchpath_t* sp = fs_searchpaths; sp; sp = sp->next) {
    if (sp->dir && !Y_stricmp(sp->dir->path, path) && !Y_stricmp(sp->dir->gamedir, dir)) return;
  }
  // Cut short, the root would be some other directory.
  const char* pakDirPath = FS_BuildOSPath(path, dir, "");
  if (strlen(path) >= FS_OSPATH || strlen(dir) >= FS_OSPATH || !pakDirPath) {
    Com_Printf("WARNING: ignoring search path \"%.64s...\": path too long\n", path);
    return;
  }
  char pakDir[FS_OSPATH];
  Y_strncpyz(pakDir, pakDirPath, sizeof(pakDir));
  Y_strncpyz(fs_gamedir, dir, sizeof(fs_gamedir));

  searchpath_t* dirNode = static_cast<searchpath_t*>(Z_Malloc(sizeof(searchpath_t), TAG_FILESYS, qtrue));
  dirNode->dir = static_cast<directory_t*>(Z_Malloc(sizeof(directory_t), TAG_FILESYS, qtrue));
  Y_strncpyz(dirNode->dir->path, path, sizeof(dirNode->dir->path));
  Y_strncpyz(dirNode->dir->gamedir, dir, sizeof(dirNode->dir->gamedir));
  dirNode->next = fs_searchpaths;
  fs_searchpaths = dirNode;

  const size_t n = strlen(pakDir);
  // The path was built with an empty file name and so ends in "/", as in "/opt/game/base/"; the
  // listing gets it without.
  if (n > 1 && pakDir[n - 1] == '/') pakDir[n - 1] = 0;

  int numFiles = 0;
  char** pakFiles = Sys_ListFiles(pakDir, ".pk3", nullptr, &numFiles, qfalse);
  // Names beyond the limit stay in the array, and Sys_FreeFileList still gets the whole of it.
  if (numFiles > MAX_PAKFILES) numFiles = MAX_PAKFILES;
  if (numFiles > 1) qsort(pakFiles, numFiles, sizeof(char*), paksort);

  int unopened = 0;
  for (int i = 0; i < numFiles; i++) {
    const char* pakfile = FS_BuildOSPath(path, dir, pakFiles[i]);
    bool noDescriptor = false;
    pack_t* pak = pakfile ? FS_IndexArchive(pakfile, FS_ReportToConsole, &noDescriptor) : nullptr;
    unopened += noDescriptor;
    if (!pak) continue;
    fs_packFiles += pak->numFiles;
    searchpath_t* sp = static_cast<searchpath_t*>(Z_Malloc(sizeof(searchpath_t), TAG_FILESYS, qtrue));
    sp->pack = pak;
    // With a.pk3 and b.pk3, the default gives b, a, directory, older nodes. With fs_dirbeforepak
    // set, each archive goes in right behind the directory, giving directory, b, a, older nodes.
    // Either way the archive sorted last comes before the others.
    if (FS_CvarInteger(fs_dirbeforepak)) {
      sp->next = dirNode->next;
      dirNode->next = sp;
    } else {
      sp->next = fs_searchpaths;
      fs_searchpaths = sp;
    }
  }
  Sys_FreeFileList(pakFiles);
  // Each indexed archive holds a descriptor; those that found none are whole all the same.
  if (unopened)
    Com_Printf("WARNING: too many open files: %d of the %d archives in %s could not be opened and are "
               "not searched\n", unopened, numFiles, pakDir);
}

// Adds a game directory below the CD, base and home roots, so that home ends up first.
static void FS_AddGameDirectoryBelowRoots(const char* game, bool createHome) {
  const char* cd = FS_CvarString(fs_cdpath);
  const char* base = FS_CvarString(fs_basepath);
  const char* home = FS_CvarString(fs_homepath);
  if (cd[0]) FS_AddGameDirectory(cd, game);
  if (base[0]) FS_AddGameDirectory(base, game);
  // When home and base are the same root, the base pass has already added it.
  if (home[0] && Y_stricmp(home, base)) {
    // A failure only warns: the home root is added all the same, so its existing files can still
    // be found.
    if (createHome && !FS_CreatePath(home))
      Com_Printf("WARNING: the home directory \"%s\" cannot be created: saves, the configuration, the log "
                 "and screenshots will not be written\n", home);
    FS_AddGameDirectory(home, game);
  }
}

static void FS_RegisterVariables() {
  fs_debug = Cvar_Get("fs_debug", "0", 0);
  fs_copyfiles = Cvar_Get("fs_copyfiles", "0", CVAR_INIT);
  fs_cdpath = Cvar_Get("fs_cdpath", "", CVAR_INIT);
  fs_basepath = Cvar_Get("fs_basepath", Sys_DefaultInstallPath(), CVAR_INIT);
  fs_basegame = Cvar_Get("fs_basegame", "", CVAR_INIT);
  const char* homeDefault = Sys_DefaultHomePath();
  // Needs fs_basepath registered first. With this fallback home equals base, and
  // FS_AddGameDirectoryBelowRoots skips the home pass.
  if (!homeDefault || !homeDefault[0]) homeDefault = FS_CvarString(fs_basepath);
  fs_homepath = Cvar_Get("fs_homepath", homeDefault, CVAR_INIT);
  fs_gamedirvar = Cvar_Get("fs_game", "", CVAR_INIT | CVAR_SYSTEMINFO);
  fs_dirbeforepak = Cvar_Get("fs_dirbeforepak", "0", CVAR_INIT);
}

// A mod or base game name becomes a directory below every root and the home of every write.
static bool FS_IsValidGameDirName(const char* name) {
  // "../other" and "/other" are refused, while "mods/other" passes.
  if (FS_HasRelativeParts(name) || name[0] == '/' || name[0] == '\\') {
    Com_Printf("WARNING: ignoring game directory \"%s\": it must lie below the roots\n", name);
    return false;
  }
  return true;
}

void FS_Startup(const char* gameName) {
  Com_Printf("----- FS_Startup -----\n");
  // FS_AddGameDirectory only adds to this total, so a restart must begin again from zero.
  fs_packFiles = 0;
  FS_EndDescriptorRun();
  FS_RegisterVariables();

  FS_AddGameDirectoryBelowRoots(gameName, true);
  const char* basegame = FS_CvarString(fs_basegame);
  // The order matters: the mod is added after the base game, so its files hide those of the same
  // name in both other games.
  if (basegame[0] && Y_stricmp(basegame, gameName) && FS_IsValidGameDirName(basegame))
    FS_AddGameDirectoryBelowRoots(basegame, false);
  const char* mod = FS_CvarString(fs_gamedirvar);
  if (mod[0] && Y_stricmp(mod, gameName) && FS_IsValidGameDirName(mod))
    FS_AddGameDirectoryBelowRoots(mod, false);

  Cmd_AddCommand("path", FS_Path_f);
  Cmd_AddCommand("dir", FS_Dir_f);
  Cmd_AddCommand("fdir", FS_NewDir_f);
  Cmd_AddCommand("touchFile", FS_TouchFile_f);
  Cmd_AddCommand("which", FS_Which_f);

  FS_Path_f();
  // The value has just been put to use, so it no longer counts as a pending change.
  fs_gamedirvar->modified = qfalse;
  Com_Printf("----------------------\n");
  Com_Printf("%d files in pk3 files\n", fs_packFiles);
}

void FS_Shutdown() {
  // Archive entries first: a handle left on an archive would dangle once it is closed.
  for (int i = 1; i < MAX_FILE_HANDLES; i++) {
    if (fsh[i].fileSize || fsh[i].isZip) FS_CloseHandleRecord(i);
  }
  searchpath_t* next;
  for (searchpath_t* sp = fs_searchpaths; sp; sp = next) {
    // Read before the node is freed below.
    next = sp->next;
    if (sp->pack) FS_FreeArchive(sp->pack);
    if (sp->dir) Z_Free(sp->dir);
    Z_Free(sp);
  }
  // The next start must find an empty list, or FS_AddGameDirectory would compare against freed
  // nodes.
  fs_searchpaths = nullptr;
  Cmd_RemoveCommand("path");
  Cmd_RemoveCommand("dir");
  Cmd_RemoveCommand("fdir");
  Cmd_RemoveCommand("touchFile");
  Cmd_RemoveCommand("which");
}

// An empty default.cfg counts as missing, since the length must be above 0.
static bool FS_HaveDefaultCfg() { return FS_ReadFile("default.cfg", nullptr) > 0; }

// The file may well be there: with no descriptor free it could not be looked at.
[[noreturn]] static void FS_NoDefaultCfg() {
  if (FS_WantingDescriptors()) Com_Error(ERR_FATAL, "Couldn't load default.cfg: too many open files");
  Com_Error(ERR_FATAL, "Couldn't load default.cfg");
}

void FS_InitFilesystem() {
  // These come before FS_Startup because it builds the list from these variables as soon as they
  // are registered.
  Com_StartupVariable("fs_cdpath");
  Com_StartupVariable("fs_basepath");
  Com_StartupVariable("fs_homepath");
  Com_StartupVariable("fs_game");
  Com_StartupVariable("fs_copyfiles");
  Com_StartupVariable("fs_dirbeforepak");

  // Naming the base game as the mod, in any letter case, is the same as naming none.
  if (!FS_FilenameCompare(Cvar_VariableString("fs_game"), "base")) Cvar_Set("fs_game", "");

  FS_Startup("base");
  if (!FS_HaveDefaultCfg()) FS_NoDefaultCfg();
  FS_RememberValidRoots();
}

void FS_Restart() {
  FS_Shutdown();
  FS_Startup("base");

  if (FS_HaveDefaultCfg()) {
    // Must be compared before FS_RememberValidRoots overwrites lastValidGame; the configuration is
    // run again only when the game changed.
    if (Y_stricmp(FS_CvarString(fs_gamedirvar), lastValidGame) && !Com_SafeMode())
      Cbuf_AddText("exec halvex_sp.cfg\n");
    FS_RememberValidRoots();
    return;
  }
  if (!lastValidBase[0]) FS_NoDefaultCfg();
  Cvar_Set("fs_basepath", lastValidBase);
  Cvar_Set("fs_game", lastValidGame);
  // Cleared before the nested call so that a second failure ends in the fatal error above instead
  // of recursing for ever. If the nested start succeeds, it records the roots again and control
  // returns here to raise the drop error.
  lastValidBase[0] = 0;
  lastValidGame[0] = 0;
  FS_Restart();
  Com_Error(ERR_DROP, "Invalid game folder");
}

// Returns 1 or -1, never 0, so the result cannot be used as a plain truth value. Directories are
// skipped: 1 does not rule out a loose file that is found earlier on the list.
int FS_FileIsInPAK(const char* filename) {
  FS_CheckInit();
  if (!filename) Com_Error(ERR_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");
  filename = FS_SkipLeadingSlash(filename);
  if (FS_HasRelativeParts(filename)) return -1;
  for (searchpath_t* sp = fs_searchpaths; sp; sp = sp->next) {
    if (sp->pack && FS_FindInArchive(sp->pack, filename)) return 1;
  }
  return -1;
}

const char* FS_GetCurrentGameDir(bool emptyBase) {
  const char* game = FS_CvarString(fs_gamedirvar);
  if (game[0]) return game;
  return emptyBase ? "" : "base";
}
