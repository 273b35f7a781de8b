// Whole-file operations: reading a file into one zone block, writing one below home,
// deleting and moving user-generated files, and reading directly below a root.
#include <cstdio>
#include <cstring>

#include "core/cvar.h"
#include "core/fs_local.h"
#include "core/zone.h"
#include "sound/sound.h"

int FS_ReadFile(const char* qpath, void** buffer) {
  FS_CheckInit();
  if (!qpath || !qpath[0]) Com_Error(ERR_FATAL, "FS_ReadFile with empty name\n");

  S_ClearSoundBuffer();
  fileHandle_t h;
  const int len = FS_FOpenFileRead(qpath, &h, qfalse);
  if (h == 0) {
    if (buffer) *buffer = nullptr;
    return -1;
  }
  if (!buffer) {
    FS_FCloseFile(h);
    return len;
  }

  byte* buf = static_cast<byte*>(Z_Malloc(len + 1, TAG_FILESYS, qfalse, 4));
  const int got = FS_Read(buf, len, h);
  bool ok = got == len;
  if (ok && FS_Record(h)->isZip) {
    // Closing the entry after reading all of it is where a wrong checksum shows.
    ok = unzCloseCurrentFile(FS_Record(h)->z) != UNZ_CRCERROR;
  }
  FS_FCloseFile(h);
  if (!ok) {
    Com_Printf("WARNING: FS_ReadFile: %s could not be read whole (%d of %d bytes)\n", qpath,
               got, len);
    Z_Free(buf);
    *buffer = nullptr;
    return -1;
  }
  buf[len] = 0;
  *buffer = buf;
  return len;
}

void FS_FreeFile(void* buffer) {
  FS_CheckInit();
  if (!buffer) Com_Error(ERR_FATAL, "FS_FreeFile( NULL )");
  Z_Free(buffer);
}

qboolean FS_WriteFile(const char* qpath, const void* buffer, int size) {
  FS_CheckInit();
  if (!qpath || !buffer) Com_Error(ERR_FATAL, "FS_WriteFile: NULL parameter");
  const fileHandle_t f = FS_FOpenFileReplace(qpath);
  if (!f) {
    Com_Printf("Failed to open %s\n", qpath);
    return qfalse;
  }
  const bool written = size <= 0 || FS_Write(buffer, size, f) == size;
  if (!written) {
    FS_FCloseFile(f);
  } else if (FS_FCloseFileReplace(f, qpath)) {
    return qtrue;
  }
  Com_Printf("Failed to write %s\n", qpath);
  return qfalse;
}

// Deletes and moves act on the player's files below home; a name that could reach
// outside it is refused like a write is.
static bool FS_IsUserGenPathSafe(const char* path) {
  if (!path || !path[0] || FS_HasRelativeParts(path)) return false;
  if (path[0] == '/' || path[0] == '\\') return false;
  return true;
}

int FS_DeleteUserGenFile(const char* filename) {
  if (!FS_IsUserGenPathSafe(filename) || !fs_homepath) {
    Com_Printf("WARNING: refusing to delete \"%s\"\n", filename ? filename : "");
    return -1;
  }
  FS_CheckFilenameIsMutable(filename, "FS_HomeRemove");
  const char* ospath = FS_BuildOSPath(FS_CvarString(fs_homepath), fs_gamedir, filename);
  return ospath ? remove(ospath) : -1;
}

int FS_MoveUserGenFile(const char* oldFile, const char* newFile) {
  FS_CheckInit();
  S_ClearSoundBuffer();
  if (!FS_IsUserGenPathSafe(oldFile) || !FS_IsUserGenPathSafe(newFile)) {
    Com_Printf("WARNING: refusing to move \"%s\" to \"%s\"\n", oldFile ? oldFile : "",
               newFile ? newFile : "");
    return 0;
  }
  const char* fromPath = FS_BuildOSPath(FS_CvarString(fs_homepath), fs_gamedir, oldFile);
  const char* to = FS_BuildOSPath(FS_CvarString(fs_homepath), fs_gamedir, newFile);
  if (!fromPath || !to) return 0;
  char from[FS_OSPATH];
  Y_strncpyz(from, fromPath, sizeof(from));
  if (FS_CvarInteger(fs_debug)) Com_Printf("FS_MoveUserGenFile: %s --> %s\n", from, to);
  FS_CheckFilenameIsMutable(to, "FS_MoveUserGenFile");
  FS_CheckFilenameIsMutable(from, "FS_MoveUserGenFile");
  // rename would put the file in place of a pipe or a device as readily as of a file.
  if (!FS_IsWritablePlace(to, newFile)) return 0;
  // rename replaces the target in one step, so a failed move leaves both files as they were.
  if (FS_FaultHits(FS_FAULT_RENAME)) return 0;
  return rename(from, to) == 0 ? 1 : 0;
}

int FS_SV_FOpenFileRead(const char* filename, fileHandle_t* fp) {
  FS_CheckInit();
  const fileHandle_t f = FS_HandleForFile();
  fsHandleData_t* h = FS_Record(f);
  h->isZip = qfalse;
  S_ClearSoundBuffer();
  *fp = 0;
  // Only the roots themselves are searched here; the name must stay below them.
  if (!filename || FS_HasRelativeParts(filename)) return 0;

  struct Root {
    const cvar_t* var;
    const char* label;
  };
  const Root roots[] = {
      {fs_homepath, "FS_SV_FOpenFileRead (fs_homepath): %s\n"},
      {fs_basepath, "FS_SV_FOpenFileRead (fs_basepath): %s\n"},
      {fs_cdpath, "FS_SV_FOpenFileRead (fs_cdpath) : %s\n"},
  };
  for (const Root& r : roots) {
    const char* root = FS_CvarString(r.var);
    if (!root[0]) continue;
    if (r.var == fs_basepath && !Y_stricmp(root, FS_CvarString(fs_homepath))) continue;
    const char* built = FS_BuildOSPath(root, filename, "");
    if (!built) continue;
    char ospath[FS_OSPATH];
    Y_strncpyz(ospath, built, sizeof(ospath));
    const size_t n = strlen(ospath);
    if (n && ospath[n - 1] == '/') ospath[n - 1] = 0;
    if (FS_CvarInteger(fs_debug)) Com_Printf(r.label, ospath);
    int len = 0;
    FILE* o = FS_OpenLooseFile(ospath, &len);
    if (!o) continue;
    h->o = o;
    h->sync = qfalse;
    Y_strncpyz(h->name, filename, sizeof(h->name));
    *fp = f;
    return len;
  }
  return 0;
}
