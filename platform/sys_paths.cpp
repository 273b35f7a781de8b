// The program's default paths: its own directory (the default base), the home directory
// below it, and the current directory.
#include <climits>
#include <unistd.h>

#include "core/core.h"
#include "core/cvar.h"
#include "platform/platform.h"

static char binaryPath[MAX_SYS_PATH];
static char installPath[MAX_SYS_PATH];
// Room for the install path, "/." and a name of up to MAX_QPATH characters, so the
// home path is never cut short into some other directory.
static char homePath[MAX_SYS_PATH + 2 + MAX_QPATH + 1];
static char cwdBuffer[MAX_SYS_PATH];

// A path too long to keep whole is kept as unknown: cut short it would name another place.
static void CopyPath(char* dest, const char* src) {
  const size_t len = strnlen(src, MAX_SYS_PATH);
  if (len >= MAX_SYS_PATH) {
    dest[0] = 0;
    return;
  }
  memcpy(dest, src, len + 1);
}

void Sys_FindBinaryPath(char* out, int outSize) {
  if (outSize < 1) {
    return;
  }
  out[0] = 0;
  char exe[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  if (len <= 0) {
    return;
  }
  exe[len] = 0;
  char* slash = strrchr(exe, '/');
  if (!slash) {
    return;
  }
  // The root directory keeps its slash; every other directory loses the trailing one.
  if (slash == exe) {
    slash[1] = 0;
  } else {
    *slash = 0;
  }
  if (static_cast<int>(strlen(exe)) >= outSize) {
    return;  // too long to keep whole: unknown rather than cut
  }
  memcpy(out, exe, strlen(exe) + 1);
}

void Sys_SetBinaryPath(const char* path) {
  CopyPath(binaryPath, path ? path : "");
  CopyPath(installPath, binaryPath);
}

const char* Sys_BinaryPath() { return binaryPath; }

const char* Sys_Cwd() {
  if (!getcwd(cwdBuffer, sizeof(cwdBuffer))) {
    cwdBuffer[0] = 0;
  }
  return cwdBuffer;
}

const char* Sys_DefaultInstallPath() {
  if (installPath[0]) {
    return installPath;
  }
  return Sys_Cwd();
}

const char* Sys_DefaultHomePath() {
  if (homePath[0] || !com_homepath) {
    return homePath;
  }
  const char* name = com_homepath->string[0] ? com_homepath->string : "halvex";
  snprintf(homePath, sizeof(homePath), "%s/.%.*s", Sys_DefaultInstallPath(), MAX_QPATH, name);
  return homePath;
}

void Sys_ResetHomePath() { homePath[0] = 0; }
