// Replacing a file below home only with a whole new one: the writes go to a temporary file of
// this process beside the target, moved over it once on the disk; what killed programs left.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/cvar.h"
#include "core/fs_local.h"

namespace {

constexpr char kTempEnd[] = ".tmp";
// A temporary file older than this was left behind even when its process number is in use:
// no write takes that long, and numbers come round again.
constexpr time_t kStaleSeconds = 60 * 60;

// "<target>.<process>.<count>.tmp": no two programs on one home, and no two writes of one
// program, share a name. The last extension is none a reader or a listing looks for.
bool FS_ReplaceTempName(const char* qpath, char* out, size_t size) {
  static unsigned counter;
  const int n = snprintf(out, size, "%s.%ld.%u%s", qpath, static_cast<long>(getpid()), ++counter, kTempEnd);
  return n > 0 && static_cast<size_t>(n) < size;
}

// The process number in a name made by FS_ReplaceTempName; 0 for any other name.
long FS_TempNameProcess(const char* name) {
  const size_t len = strlen(name);
  const size_t endLen = sizeof(kTempEnd) - 1;
  if (len <= endLen || strcmp(name + len - endLen, kTempEnd)) return 0;
  // Back over the count, then the process number: each all digits after a dot.
  size_t at = len - endLen;
  long pid = 0;
  for (int field = 0; field < 2; field++) {
    const size_t end = at;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') at--;
    if (at == end || end - at > 10 || at == 0 || name[at - 1] != '.') return 0;
    pid = strtol(name + at, nullptr, 10);
    at--;
  }
  if (at == 0 || pid <= 0 || pid > INT_MAX) return 0;
  return pid;
}

bool FS_ProcessRuns(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// Removes the temporary files that killed programs left in the directory of a file about to
// be written: each write cleans up after the ones that never finished there.
void FS_RemoveStaleTemps(const char* osPath) {
  char dir[FS_OSPATH];
  Y_strncpyz(dir, osPath, sizeof(dir));
  char* slash = strrchr(dir, '/');
  if (!slash) return;
  *slash = 0;
  DIR* d = opendir(dir);
  if (!d) return;
  const long self = static_cast<long>(getpid());
  const time_t now = time(nullptr);
  while (const dirent* e = readdir(d)) {
    const long pid = FS_TempNameProcess(e->d_name);
    if (!pid || pid == self) continue;
    char path[FS_OSPATH];
    if (snprintf(path, sizeof(path), "%s/%s", dir, e->d_name) >= static_cast<int>(sizeof(path))) continue;
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (FS_ProcessRuns(pid) && now - st.st_mtime < kStaleSeconds) continue;
    remove(path);
  }
  closedir(d);
}

}  // namespace

fileHandle_t FS_FOpenFileReplace(const char* qpath) {
  FS_CheckInit();
  if (!qpath) Com_Error(ERR_FATAL, "FS_FOpenFileReplace: NULL parameter");
  qpath = FS_SkipLeadingSlash(qpath);
  // Refused before anything looks at the place: the folder's clean-up must stay below home.
  if (FS_HasRelativeParts(qpath)) {
    Com_Printf("WARNING: refusing to create relative path \"%s\"\n", qpath);
    return 0;
  }
  char temp[MAX_ZPATH];
  if (strlen(qpath) >= MAX_ZPATH || !FS_ReplaceTempName(qpath, temp, sizeof(temp))) {
    Com_Printf("WARNING: refusing to write \"%s\": name too long\n", qpath);
    return 0;
  }
  // The target is what the move will change, so it is the name that must be mutable, and
  // what must be a file: nothing is written for a place the move would refuse.
  FS_CheckFilenameIsMutable(qpath, "FS_FOpenFileReplace");
  const char* target = FS_BuildOSPath(FS_CvarString(fs_homepath), fs_gamedir, qpath);
  if (target) {
    if (!FS_IsWritablePlace(target, qpath)) return 0;
    FS_RemoveStaleTemps(target);
  }
  const fileHandle_t f = FS_FOpenFileWrite(temp, qtrue);
  if (f) Y_strncpyz(FS_Record(f)->replaceTarget, qpath, sizeof(FS_Record(f)->replaceTarget));
  return f;
}

namespace {

// Closes a replacing file and, when `move` and every byte reached the disk, moves it over its
// target; otherwise its temporary file goes and the target stays as it was.
bool FS_FinishFileReplace(int slot, bool move) {
  char temp[MAX_ZPATH], target[MAX_ZPATH];
  Y_strncpyz(temp, fsh[slot].name, sizeof(temp));
  Y_strncpyz(target, fsh[slot].replaceTarget, sizeof(target));
  const bool whole = FS_CloseHandleRecord(slot, move);
  if (move && whole && FS_MoveUserGenFile(temp, target)) return true;
  FS_DeleteUserGenFile(temp);
  return false;
}

}  // namespace

void FS_AbandonFileReplace(int slot) { FS_FinishFileReplace(slot, false); }

qboolean FS_FCloseFileReplace(fileHandle_t f, const char* qpath) {
  if (!f || !FS_CheckHandle(f)) return qfalse;
  fsHandleData_t* h = FS_Record(f);
  if (!h->replaceTarget[0]) {
    FS_FCloseFile(f);
    return qfalse;
  }
  // A handle closed under another name than it was opened with is a caller's mistake: the
  // file it wrote is not the one meant.
  const bool same = qpath && !strcmp(FS_SkipLeadingSlash(qpath), h->replaceTarget);
  return FS_FinishFileReplace(FS_HandleSlot(f), same) ? qtrue : qfalse;
}

qboolean FS_FCommitFileReplace(fileHandle_t f) {
  if (!f || !FS_CheckHandle(f)) return qfalse;
  fsHandleData_t* h = FS_Record(f);
  if (!h->replaceTarget[0]) return qfalse;
  const int slot = FS_HandleSlot(f);
  // What was written so far must be on the disk before it takes the old file's place.
  bool whole = !h->writeFailed && !FS_FaultHits(FS_FAULT_FLUSH) && fflush(h->o) == 0 && fsync(fileno(h->o)) == 0;
  if (whole && FS_MoveUserGenFile(h->name, h->replaceTarget)) {
    Y_strncpyz(h->name, h->replaceTarget, sizeof(h->name));
    h->replaceTarget[0] = 0;
    return qtrue;
  }
  FS_AbandonFileReplace(slot);
  return qfalse;
}
