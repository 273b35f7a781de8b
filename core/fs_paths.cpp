// Game-path rules of the file system: name comparison and hashing, building and
// creating operating-system paths, and the checks that keep names inside the roots.
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/cvar.h"
#include "core/fs_local.h"
#include "platform/platform.h"

bool FS_HasRelativeParts(const char* path) {
  return path && (strstr(path, "..") || strstr(path, "::"));
}

const char* FS_SkipLeadingSlash(const char* path) {
  if (path[0] == '/' || path[0] == '\\') return path + 1;
  return path;
}

void FS_CollapseSeparators(char* path) {
  char* out = path;
  bool lastWasSep = false;
  for (const char* in = path; *in; in++) {
    const bool sep = *in == '/' || *in == '\\';
    if (sep && lastWasSep) continue;
    *out++ = sep ? '/' : *in;
    lastWasSep = sep;
  }
  *out = 0;
}

bool FS_CleanEntryName(char* name) {
  FS_CollapseSeparators(name);
  if (name[0] == '/') memmove(name, name + 1, strlen(name));
  return name[0] && !FS_HasRelativeParts(name);
}

const char* FS_CvarString(const cvar_t* var) { return var && var->string ? var->string : ""; }
int FS_CvarInteger(const cvar_t* var) { return var ? var->integer : 0; }

static int FS_FoldChar(int c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  if (c == '\\' || c == ':') c = '/';
  return c;
}

int FS_FilenameCompare(const char* s1, const char* s2) {
  for (;;) {
    const int c1 = FS_FoldChar(static_cast<signed char>(*s1++));
    const int c2 = FS_FoldChar(static_cast<signed char>(*s2++));
    if (c1 != c2) return -1;
    if (!c1) return 0;
  }
}

int FS_PathCmp(const char* s1, const char* s2) {
  for (;;) {
    const int c1 = FS_FoldChar(static_cast<signed char>(*s1++));
    const int c2 = FS_FoldChar(static_cast<signed char>(*s2++));
    if (c1 < c2) return -1;
    if (c1 > c2) return 1;
    if (!c1) return 0;
  }
}

int FS_HashFileName(const char* fname, int hashSize) {
  // Unsigned arithmetic: a long caller-given path must not overflow a signed sum.
  uint32_t hash = 0;
  for (uint32_t i = 0; fname[i]; i++) {
    int letter = static_cast<signed char>(tolower(static_cast<unsigned char>(fname[i])));
    if (letter == '.') break;
    // ":" is a separator to the comparison, so it must hash like one.
    if (letter == '\\' || letter == ':') letter = '/';
    hash += static_cast<uint32_t>(letter) * (i + 119);
  }
  const int32_t h = static_cast<int32_t>(hash);
  return (h ^ (h >> 10) ^ (h >> 20)) & (hashSize - 1);
}

static char* FS_PathTooLong(const char* qpath) {
  Com_DPrintf("FS_BuildOSPath: path of \"%.64s\" too long, refused\n", qpath ? qpath : "");
  return nullptr;
}

char* FS_BuildOSPath(const char* base, const char* game, const char* qpath) {
  static char ospath[4][FS_OSPATH];
  static int toggle;
  char temp[FS_OSPATH];

  toggle = (toggle + 1) & 3;
  if (!game || !game[0]) game = fs_gamedir;
  // A path cut short names some other file: too long a path is no path at all.
  const int n1 = snprintf(temp, sizeof(temp), "/%s/%s", game, qpath ? qpath : "");
  if (n1 < 0 || n1 >= FS_OSPATH) return FS_PathTooLong(qpath);
  FS_CollapseSeparators(temp);
  const int n2 = snprintf(ospath[toggle], sizeof(ospath[toggle]), "%s%s", base ? base : "", temp);
  if (n2 < 0 || n2 >= FS_OSPATH) return FS_PathTooLong(qpath);
  return ospath[toggle];
}

bool FS_CreatePath(const char* osPath) {
  if (FS_HasRelativeParts(osPath)) {
    Com_Printf("WARNING: refusing to create relative path \"%s\"\n", osPath);
    return false;
  }
  if (strlen(osPath) >= FS_OSPATH) {
    Com_Printf("WARNING: refusing to create a path that long: \"%.64s...\"\n", osPath);
    return false;
  }
  char path[FS_OSPATH];
  Y_strncpyz(path, osPath, sizeof(path));
  FS_CollapseSeparators(path);
  // Every directory leading to the last component; the component itself is the file.
  for (char* ofs = path + 1; *ofs; ofs++) {
    if (*ofs != '/') continue;
    *ofs = 0;
    // A home that cannot be written costs the write, never the game: the caller says what
    // it could not write.
    if (!Sys_Mkdir(path)) {
      Com_Printf("WARNING: FS_CreatePath: failed to create path \"%s\"\n", path);
      return false;
    }
    *ofs = '/';
  }
  return true;
}

bool FS_HomeFileExists(const char* qpath) {
  if (!qpath || FS_HasRelativeParts(qpath)) return false;
  const char* ospath =
      FS_BuildOSPath(FS_CvarString(fs_homepath), fs_gamedir, FS_SkipLeadingSlash(qpath));
  struct stat st;
  return ospath && stat(ospath, &st) == 0 && S_ISREG(st.st_mode);
}

void FS_CheckFilenameIsMutable(const char* filename, const char* function) {
  if (COM_CompareExtension(filename, ".so") || COM_CompareExtension(filename, ".pk3")) {
    Com_Error(ERR_FATAL, "%s: Not allowed to manipulate '%s' due to %s extension", function,
              filename, COM_GetExtension(filename));
  }
}
