// Listings over the search paths: directory and filtered lists, the packed lists of
// the menus and the game module, the mod list, sorting and file-name completion.
#include <cstring>

#include "core/cmd.h"
#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/stringed.h"
#include "core/zone.h"
#include "platform/platform.h"

// Collects file names from the search paths and hands them out as heap lists or packed strings.
// FS_ListFilteredFiles does the walk: archive entries are matched one by one, directories are read
// through Sys_ListFiles, and both feed one array without duplicates. Plain listings, packed
// listings and completion all go through it, and its result is released with FS_FreeFileList. The
// mod list instead looks at the directories under the home, base and CD roots.
static bool FS_IsSeparator(char c) { return c == '/' || c == '\\'; }

// Returns the new count, which is unchanged when the name is already there in any letter case or
// the array is full. The first spelling met wins, so search path order decides it. The limit of
// MAX_FOUND_FILES - 1 leaves room for the closing null.
static int FS_AddFileToList(const char* name, char** list, int count) {
  if (count >= MAX_FOUND_FILES - 1) return count;
  for (int i = 0; i < count; i++) {
    if (!Y_stricmp(name, list[i])) return count;
  }
  list[count] = CopyString(name);
  return count + 1;
}

static int FS_SeparatorCount(const char* s) {
  int n = 0;
  for (; *s; s++) n += FS_IsSeparator(*s);
  return n;
}

// Null with *numFiles at 0 means a refused path or no match. Otherwise the caller owns a
// null-terminated array.
char** FS_ListFilteredFiles(const char* path, const char* extension, const char* filter,
                            int* numFiles) {
  FS_CheckInit();
  *numFiles = 0;
  // A listing must not show what lies outside the roots.
  if (!path || FS_HasRelativeParts(path) || path[0] == '/' || path[0] == '\\') return nullptr;
  if (!extension) extension = "";

  // One trailing separator is left out of the length, so "maps" and "maps/" both give 4.
  int pathLength = static_cast<int>(strlen(path));
  if (pathLength && FS_IsSeparator(path[pathLength - 1])) pathLength--;
  const int pathDepth = FS_SeparatorCount(path);

  char* list[MAX_FOUND_FILES];
  int count = 0;

  for (searchpath_t* sp = fs_searchpaths; sp; sp = sp->next) {
    if (sp->pack) {
      for (int i = 0; i < sp->pack->numFiles; i++) {
        const char* name = sp->pack->entries[i].name;
        if (filter) {
          // With a filter, path and extension play no part for archives, and the whole entry name
          // is listed instead of the part below path.
          if (Com_FilterPath(filter, name, qfalse)) count = FS_AddFileToList(name, list, count);
          continue;
        }
        // For "maps" the depth is 0, so "maps/a/b.bsp" with two separators may pass and
        // "maps/a/b/c.bsp" may not.
        if (FS_SeparatorCount(name) > pathDepth + 2) continue;
        const char* lastSep = nullptr;
        for (const char* c = name; *c; c++) {
          if (FS_IsSeparator(*c)) lastSep = c;
        }
        // The directory part must be at least as long as path. This also keeps name[pathLength]
        // below inside the string.
        if ((lastSep ? lastSep - name : 0) < pathLength) continue;
        if (Y_stricmpn(name, path, pathLength)) continue;
        // "maps" must not take in "mapsfoo/x.bsp".
        if (pathLength && !FS_IsSeparator(name[pathLength])) continue;
        if (!COM_CompareExtension(name, extension)) continue;
        const char* tail = pathLength ? name + pathLength + 1 : name;
        // An empty tail is the entry of the directory itself, such as "maps/".
        if (tail[0]) count = FS_AddFileToList(tail, list, count);
      }
    } else {
      const char* built = FS_BuildOSPath(sp->dir->path, sp->dir->gamedir, path);
      if (!built) continue;
      char netpath[FS_OSPATH];
      // FS_BuildOSPath returns one of four static buffers that later calls reuse, hence the copy.
      Y_strncpyz(netpath, built, sizeof(netpath));
      int numSys = 0;
      char** sysFiles = Sys_ListFiles(netpath, extension, filter, &numSys, qfalse);
      for (int i = 0; i < numSys; i++) count = FS_AddFileToList(sysFiles[i], list, count);
      Sys_FreeFileList(sysFiles);
    }
  }

  *numFiles = count;
  if (!count) return nullptr;
  char** result = static_cast<char**>(Z_Malloc((count + 1) * sizeof(char*), TAG_FILESYS));
  // Only pointers move here: the strings made by FS_AddFileToList now belong to the result.
  for (int i = 0; i < count; i++) result[i] = list[i];
  result[count] = nullptr;
  return result;
}

char** FS_ListFiles(const char* directory, const char* extension, int* numFiles) {
  return FS_ListFilteredFiles(directory, extension, nullptr, numFiles);
}

void FS_FreeFileList(char** list) {
  if (!list) return;
  // The closing null is the only end mark, so a list must keep it until it is freed.
  for (int i = 0; list[i]; i++) Z_Free(list[i]);
  Z_Free(list);
}

int FS_GetFileList(const char* path, const char* extension, char* listBuf, int bufSize) {
  FS_CheckInit();
  if (bufSize > 0) listBuf[0] = 0;
  if (!path) return 0;
  if (!Y_stricmp(path, "$modlist")) return FS_GetModList(listBuf, bufSize);

  int numFiles = 0;
  char** list = FS_ListFilteredFiles(path, extension, nullptr, &numFiles);
  int copied = 0;
  int used = 0;
  for (int i = 0; i < numFiles; i++) {
    const int len = static_cast<int>(strlen(list[i]));
    // Stops at the first name that does not fit, leaving at least two bytes free. With bufSize 10,
    // a first name of 7 characters fits (9 < 10) and one of 8 does not.
    if (used + len + 2 >= bufSize) break;
    memcpy(listBuf + used, list[i], len + 1);
    used += len + 1;
    copied++;
  }
  FS_FreeFileList(list);
  return copied;
}

// The first root below which the directory holds an archive decides it is a mod.
static bool FS_IsModDirectory(const char* name) {
  const cvar_t* roots[] = {fs_basepath, fs_cdpath, fs_homepath};
  for (const cvar_t* root : roots) {
    const char* r = FS_CvarString(root);
    if (!r[0]) continue;
    const char* built = FS_BuildOSPath(r, name, "");
    if (!built) continue;
    char dir[FS_OSPATH];
    Y_strncpyz(dir, built, sizeof(dir));
    int n = 0;
    char** pk3s = Sys_ListFiles(dir, ".pk3", nullptr, &n, qfalse);
    Sys_FreeFileList(pk3s);
    if (n > 0) return true;
  }
  return false;
}

int FS_GetModList(char* listBuf, int bufSize) {
  FS_CheckInit();
  if (bufSize > 0) listBuf[0] = 0;

  char* dirs[MAX_FOUND_FILES];
  int numDirs = 0;
  const cvar_t* roots[] = {fs_homepath, fs_basepath, fs_cdpath};
  for (const cvar_t* root : roots) {
    const char* r = FS_CvarString(root);
    if (!r[0]) continue;
    int n = 0;
    char** subs = Sys_ListFiles(r, "/", nullptr, &n, qtrue);
    for (int i = 0; i < n && numDirs < MAX_FOUND_FILES - 1; i++) dirs[numDirs++] = CopyString(subs[i]);
    Sys_FreeFileList(subs);
  }

  int nMods = 0;
  int used = 0;
  bool full = false;
  for (int i = 0; i < numDirs && !full; i++) {
    const char* name = dirs[i];
    if (name[0] == '.') continue;
    bool seen = false;
    // A mod present under several roots is listed once.
    for (int j = 0; j < i && !seen; j++) seen = !Y_stricmp(name, dirs[j]);
    if (seen || !FS_IsModDirectory(name)) continue;

    char description[49] = {};
    fileHandle_t f;
    const int len = FS_SV_FOpenFileRead(va("%s/description.txt", name), &f);
    if (f) {
      if (len > 0) {
        // At most 48 bytes are read, so a 200-byte file ends at description[48], the last element.
        // A failed read leaves the text empty and the fallback below applies.
        const int got = FS_Read(description, len < 48 ? len : 48, f);
        description[got > 0 ? got : 0] = 0;
      }
      FS_FCloseFile(f);
    }
    const bool isBase = !Y_stricmp(name, "base");
    if (!description[0]) {
      Y_strncpyz(description, isBase ? SE_GetString("MENUS_VORN_DREVANT") : name,
                 sizeof(description));
    }
    // The base game goes out under an empty name, matching fs_game, which is empty when no mod is
    // set.
    const char* listed = isBase ? "" : name;
    const int nameLen = static_cast<int>(strlen(listed));
    const int descLen = static_cast<int>(strlen(description));
    // Name and description go in together or not at all. "foo" with "Foo Mod" takes 4 + 8 bytes,
    // and the 2 spare make 14, so bufSize must be at least 15.
    if (used + nameLen + 1 + descLen + 1 + 2 >= bufSize) {
      full = true;
      continue;
    }
    memcpy(listBuf + used, listed, nameLen + 1);
    used += nameLen + 1;
    memcpy(listBuf + used, description, descLen + 1);
    used += descLen + 1;
    nMods++;
  }
  for (int i = 0; i < numDirs; i++) Z_Free(dirs[i]);
  return nMods;
}

void FS_SortFileList(char** list, int count) {
  // Also covers the null list that FS_FilenameCompletion passes on when nothing was found.
  if (count <= 1) return;
  char** sorted = static_cast<char**>(Z_Malloc((count + 1) * sizeof(char*), TAG_FILESYS));
  int n = 0;
  for (int i = 0; i < count; i++) {
    // Insert after every equal name, so the sort is stable.
    int j = n;
    while (j > 0 && FS_PathCmp(list[i], sorted[j - 1]) < 0) {
      sorted[j] = sorted[j - 1];
      j--;
    }
    sorted[j] = list[i];
    n++;
  }
  memcpy(list, sorted, count * sizeof(char*));
  Z_Free(sorted);
}

void FS_ConvertSeparators(char* s) {
  for (; *s; s++) {
    if (*s == '\\' || *s == ':') *s = '/';
  }
}

void FS_FilenameCompletion(const char* directory, const char* extension, qboolean stripExt,
                           void (*callback)(const char* s)) {
  int n = 0;
  char** list = FS_ListFilteredFiles(directory, extension, nullptr, &n);
  FS_SortFileList(list, n);
  for (int i = 0; i < n; i++) {
    char name[FS_OSPATH];
    // Changing separators after the sort keeps the order, since FS_PathCmp already treats them as
    // equal.
    FS_ConvertSeparators(list[i]);
    Y_strncpyz(name, list[i], sizeof(name));
    if (stripExt) COM_StripExtension(list[i], name, sizeof(name));
    // The name lives in a buffer of this loop pass, so a callback that wants to keep it must copy
    // it.
    callback(name);
  }
  FS_FreeFileList(list);
}
