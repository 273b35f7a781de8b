// Directory listing (plain and the recursive filtered form) and directory creation,
// over POSIX opendir/readdir/stat/mkdir; lists are zone arrays of zone strings.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstring>

#include "core/cmd.h"
#include "core/zone.h"
#include "platform/platform.h"

#define MAX_FOUND_FILES 4096  // 4,095 names and the null
#define MAX_FILTER_DEPTH 64   // directory nesting followed by the filtered recursion

namespace {

// "a/b" into out; false when it does not fit, since a cut path names some other file.
bool JoinPath(char* out, size_t size, const char* a, const char* b) {
  const int n = snprintf(out, size, "%s/%s", a, b);
  return n >= 0 && static_cast<size_t>(n) < size;
}

// A directory that cannot be opened lists as empty; for want of descriptors that says so, as
// an empty listing would pass for a directory without the files.
DIR* OpenDirectory(const char* path) {
  DIR* dir = opendir(path);
  if (!dir && Sys_IsOutOfDescriptors(errno))
    Com_Printf("WARNING: %s cannot be listed: too many open files\n", path);
  return dir;
}

// The directories on the current recursion path, so a symbolic link that leads back up
// the tree is not followed round and round.
struct DirStack {
  dev_t dev[MAX_FILTER_DEPTH];
  ino_t ino[MAX_FILTER_DEPTH];
  int depth = 0;

  bool Contains(const struct stat& st) const {
    for (int i = 0; i < depth; i++) {
      if (dev[i] == st.st_dev && ino[i] == st.st_ino) return true;
    }
    return false;
  }
};

void Sys_ListFilteredFiles(const char* basedir, const char* subdirs, const char* filter,
                           char** list, int* numfiles, DirStack* stack) {
  if (*numfiles >= MAX_FOUND_FILES - 1) return;

  char search[MAX_SYS_PATH];
  if (subdirs[0]) {
    if (!JoinPath(search, sizeof(search), basedir, subdirs)) return;
  } else {
    if (strlen(basedir) >= sizeof(search)) return;
    Y_strncpyz(search, basedir, sizeof(search));
  }

  struct stat self;
  if (stat(search, &self) != 0 || stack->Contains(self) || stack->depth >= MAX_FILTER_DEPTH)
    return;
  DIR* fdir = OpenDirectory(search);
  if (!fdir) return;
  stack->dev[stack->depth] = self.st_dev;
  stack->ino[stack->depth] = self.st_ino;
  stack->depth++;

  while (struct dirent* d = readdir(fdir)) {
    // "." and ".." are neither searched nor offered: they are no files of the tree.
    if (!strcmp(d->d_name, ".") || !strcmp(d->d_name, "..")) continue;
    char filename[MAX_SYS_PATH];
    if (!JoinPath(filename, sizeof(filename), search, d->d_name)) continue;
    struct stat st;
    if (stat(filename, &st) == -1) continue;

    if (S_ISDIR(st.st_mode)) {
      char newsubdirs[MAX_SYS_PATH];
      if (!subdirs[0]) Y_strncpyz(newsubdirs, d->d_name, sizeof(newsubdirs));
      if (!subdirs[0] || JoinPath(newsubdirs, sizeof(newsubdirs), subdirs, d->d_name))
        Sys_ListFilteredFiles(basedir, newsubdirs, filter, list, numfiles, stack);
    }
    if (*numfiles >= MAX_FOUND_FILES - 1) break;

    char listed[MAX_SYS_PATH];
    if (!JoinPath(listed, sizeof(listed), subdirs, d->d_name)) continue;
    if (!Com_FilterPath(filter, listed, qfalse)) continue;
    list[*numfiles] = CopyString(listed);
    (*numfiles)++;
  }
  stack->depth--;
  closedir(fdir);
}

char** Sys_CopyList(char** list, int count) {
  if (!count) return nullptr;
  char** result = static_cast<char**>(Z_Malloc((count + 1) * sizeof(char*), TAG_LISTFILES));
  for (int i = 0; i < count; i++) result[i] = list[i];
  result[count] = nullptr;
  return result;
}

}  // namespace

char** Sys_ListFiles(const char* directory, const char* extension, const char* filter,
                     int* numFiles, int wantSubs) {
  char* list[MAX_FOUND_FILES];
  int count = 0;
  *numFiles = 0;
  if (!directory) return nullptr;

  if (filter) {
    DirStack stack;
    Sys_ListFilteredFiles(directory, "", filter, list, &count, &stack);
    *numFiles = count;
    return Sys_CopyList(list, count);
  }

  if (!extension) extension = "";
  bool dirsOnly = wantSubs != 0;
  if (!strcmp(extension, "/")) {
    extension = "";
    dirsOnly = true;
  }

  DIR* fdir = OpenDirectory(directory);
  if (!fdir) return nullptr;
  while (struct dirent* d = readdir(fdir)) {
    char search[MAX_SYS_PATH];
    if (!JoinPath(search, sizeof(search), directory, d->d_name)) continue;
    struct stat st;
    if (stat(search, &st) == -1) continue;
    if (dirsOnly != S_ISDIR(st.st_mode)) continue;
    if (extension[0] && !COM_CompareExtension(d->d_name, extension)) continue;
    list[count++] = CopyString(d->d_name);
    if (count >= MAX_FOUND_FILES - 1) break;
  }
  closedir(fdir);
  *numFiles = count;
  return Sys_CopyList(list, count);
}

void Sys_FreeFileList(char** list) {
  if (!list) return;
  for (int i = 0; list[i]; i++) Z_Free(list[i]);
  Z_Free(list);
}

bool Sys_Mkdir(const char* path) {
  if (mkdir(path, 0750) == 0) return true;
  if (errno != EEXIST) return false;
  // "Exists" is success only when what exists is a directory.
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}
