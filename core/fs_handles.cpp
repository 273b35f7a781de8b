// The table of open files and everything done through a handle: opening for reading
// through the search paths, for writing and appending below home, reading, writing, seeking.
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/cvar.h"
#include "core/fs_local.h"
#include "platform/platform.h"
#include "sound/sound.h"

fsHandleData_t fsh[MAX_FILE_HANDLES];

namespace {

// A handle is a record's slot in its low bits and the generation of that record's use above
// them. Closing a record starts a new generation, so a handle kept past its file's close
// (the file system's restart closes the files opened for reading) names no file any more,
// rather than whatever file the record holds next.
constexpr int kSlotBits = 6;
constexpr int kSlotMask = MAX_FILE_HANDLES - 1;
constexpr int kMaxGeneration = INT_MAX >> kSlotBits;
static_assert(MAX_FILE_HANDLES == 1 << kSlotBits);
int fshGeneration[MAX_FILE_HANDLES];

fileHandle_t HandleOf(int slot) { return slot | (fshGeneration[slot] << kSlotBits); }

}  // namespace

int FS_HandleSlot(fileHandle_t f) { return f & kSlotMask; }

fsHandleData_t* FS_Record(fileHandle_t f) { return &fsh[FS_HandleSlot(f)]; }

void FS_CheckInit() {
  if (!fs_searchpaths) Com_Error(ERR_FATAL, "Filesystem call made without initialization\n");
}

qboolean FS_Initialized() { return fs_searchpaths ? qtrue : qfalse; }

fileHandle_t FS_HandleForFile() {
  for (int i = 1; i < MAX_FILE_HANDLES; i++) {
    if (!fsh[i].o && !fsh[i].z) return HandleOf(i);
  }
  Com_Printf("FS_HandleForFile: all handles taken:\n");
  for (int i = 1; i < MAX_FILE_HANDLES; i++) Com_Printf("%d. %s\n", i, fsh[i].name);
  Com_Error(ERR_DROP, "FS_HandleForFile: none free");
}

// Range and open checks for every handle operation; false for a stale handle, one of a
// file closed since, which the caller then treats as naming nothing. Before the file system
// starts no handle can be open, so a call then is the uninitialised-use error; an open
// handle stays usable while a restart rebuilds the search paths (the console log writes then).
bool FS_CheckHandle(fileHandle_t f) {
  const int slot = f & kSlotMask;
  // A generation beyond the record's own was never handed out.
  if (f < 1 || slot == 0 || (f >> kSlotBits) > fshGeneration[slot])
    Com_Error(ERR_DROP, "FS_FileForHandle: out of range");
  if (f != HandleOf(slot)) {
    FS_CheckInit();
    Com_DPrintf("FS: handle %d is stale: its file was closed\n", f);
    return false;
  }
  if (!fsh[slot].o && !fsh[slot].z) {
    FS_CheckInit();
    Com_Error(ERR_DROP, "FS_FileForHandle: NULL");
  }
  return true;
}

// The plain file of a handle; null for a stale handle.
static FILE* FS_FileForHandle(fileHandle_t f) {
  if (!FS_CheckHandle(f)) return nullptr;
  if (FS_Record(f)->isZip) Com_Error(ERR_DROP, "FS_FileForHandle: can't get FILE on zip file");
  return FS_Record(f)->o;
}

namespace {
bool descriptorRunSaid;
}  // namespace

bool FS_OpenFailed(const char* osPath, int err) {
  if (!Sys_IsOutOfDescriptors(err)) return false;
  // Every lookup fails alike until descriptors are free: one line says it for all of them.
  if (!descriptorRunSaid) Com_Printf("WARNING: %s cannot be opened: too many open files\n", osPath);
  descriptorRunSaid = true;
  return true;
}

void FS_EndDescriptorRun() { descriptorRunSaid = false; }

bool FS_WantingDescriptors() { return descriptorRunSaid; }

FILE* FS_OpenLooseFile(const char* osPath, int* length) {
  // Opened without blocking and looked at before any read: a named pipe or a device in a
  // search folder would otherwise hold the lookup until something writes to it. Only regular
  // files are files to the engine (a directory opens fine on this platform).
  const int fd = open(osPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Without a descriptor even a missing file fails so: only one that is there is said. The
    // look is only for that error, as every search of a file misses in most folders.
    const int err = errno;
    struct stat there;
    if (Sys_IsOutOfDescriptors(err) && stat(osPath, &there) == 0) FS_OpenFailed(osPath, err);
    return nullptr;
  }
  FS_EndDescriptorRun();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    close(fd);
    return nullptr;
  }
  long len = -1;
  if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
  if (len < 0 || len >= INT_MAX || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return nullptr;
  }
  *length = static_cast<int>(len);
  return f;
}

bool FS_CloseHandleRecord(int slot, bool durable) {
  fsHandleData_t* h = &fsh[slot];
  bool ok = true;
  if (h->isZip) {
    if (h->z) {
      unzCloseCurrentFile(h->z);
      if (h->ownsZip) unzClose(h->z);
    }
  } else if (h->o) {
    // Buffered writes meet a full disk only here: the flush and the close say whether the
    // file holds what was written.
    ok = !h->writeFailed;
    if (h->writing && (FS_FaultHits(FS_FAULT_FLUSH) || fflush(h->o) != 0)) ok = false;
    // A file about to replace another must be on the disk before the move: after a crash
    // the move could otherwise be there without the bytes.
    if (ok && durable && fsync(fileno(h->o)) != 0) ok = false;
    if (ferror(h->o)) ok = false;
    if (fclose(h->o) != 0) ok = false;
    if (h->writing && FS_FaultHits(FS_FAULT_CLOSE)) ok = false;
  }
  memset(h, 0, sizeof(*h));
  fshGeneration[slot] = fshGeneration[slot] == kMaxGeneration ? 0 : fshGeneration[slot] + 1;
  return ok;
}

qboolean FS_FCloseFile(fileHandle_t f) {
  if (f == 0) return qtrue;
  // A stale handle's file is closed already: closing it again is nothing to its owner.
  if (!FS_CheckHandle(f)) return qtrue;
  // A replacing file closed this way was given up (an error path): the old file stays.
  if (FS_Record(f)->replaceTarget[0]) {
    FS_AbandonFileReplace(FS_HandleSlot(f));
    return qfalse;
  }
  return FS_CloseHandleRecord(FS_HandleSlot(f)) ? qtrue : qfalse;
}

int FS_FOpenFileRead(const char* filename, fileHandle_t* file, qboolean uniqueFILE) {
  FS_CheckInit();
  if (!file) Com_Error(ERR_FATAL, "FS_FOpenFileRead: NULL 'file' parameter passed\n");
  if (!filename) Com_Error(ERR_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");

  filename = FS_SkipLeadingSlash(filename);
  if (FS_HasRelativeParts(filename)) {
    *file = 0;
    return -1;
  }

  *file = FS_HandleForFile();
  fsHandleData_t* h = FS_Record(*file);

  for (searchpath_t* sp = fs_searchpaths; sp; sp = sp->next) {
    if (sp->pack) {
      const packEntry_t* e = FS_FindInArchive(sp->pack, filename);
      if (!e) continue;
      unzFile z = sp->pack->zip;
      if (uniqueFILE) {
        int openError = 0;
        z = FS_OpenZip(sp->pack->pakPath, &openError);
        // Wanting a descriptor is no fault of the archive's: the file is not to be had now.
        if (!z && FS_OpenFailed(sp->pack->pakPath, openError)) break;
        if (!z) Com_Error(ERR_FATAL, "Couldn't open %s", sp->pack->pakPath);
      }
      if (!FS_OpenArchiveEntry(z, e->pos)) {
        // The directory said yes but the entry's own header is bad: not a usable file here.
        Com_Printf("WARNING: %s: entry \"%s\" cannot be read\n", sp->pack->pakPath, e->name);
        if (uniqueFILE) unzClose(z);
        continue;
      }
      h->z = z;
      h->ownsZip = uniqueFILE;
      h->isZip = qtrue;
      h->entryPos = e->pos;
      h->entryLen = e->len;
      Y_strncpyz(h->name, filename, sizeof(h->name));
      if (FS_CvarInteger(fs_debug))
        Com_Printf("FS_FOpenFileRead: %s (found in '%s')\n", filename, sp->pack->pakPath);
      return e->len;
    }
    const char* netpath = FS_BuildOSPath(sp->dir->path, sp->dir->gamedir, filename);
    int len = 0;
    FILE* o = netpath ? FS_OpenLooseFile(netpath, &len) : nullptr;
    if (!o) continue;
    h->o = o;
    h->ownsZip = qfalse;
    h->isZip = qfalse;
    Y_strncpyz(h->name, filename, sizeof(h->name));
    if (FS_CvarInteger(fs_debug))
      Com_Printf("FS_FOpenFileRead: %s (found in '%s%c%s')\n", filename, sp->dir->path, '/',
                 sp->dir->gamedir);
    return len;
  }

  Com_DPrintf("Can't find %s\n", filename);
  *file = 0;
  return -1;
}

bool FS_IsWritablePlace(const char* osPath, const char* name) {
  struct stat st;
  if (stat(osPath, &st) != 0 || S_ISREG(st.st_mode)) return true;
  Com_Printf("WARNING: refusing to write \"%s\": it is not a regular file\n", name);
  return false;
}

namespace {

// Only a regular file is written to. A named pipe without a reader would hold the open for
// good, so it opens without blocking and is looked at again once open, before anything is cut:
// the place can change between the look and the open.
FILE* FS_OpenRegularForWriting(const char* osPath, bool append, const char* name) {
  if (!FS_IsWritablePlace(osPath, name)) return nullptr;
  const int fd = open(osPath, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                  (append ? O_APPEND : 0), 0666);
  if (fd < 0) {
    // Says why: descriptors ran out, or a pipe or a socket took the place.
    if (!FS_OpenFailed(osPath, errno)) FS_IsWritablePlace(osPath, name);
    return nullptr;
  }
  FS_EndDescriptorRun();
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Com_Printf("WARNING: refusing to write \"%s\": it is not a regular file\n", name);
    return nullptr;
  }
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (!append && ftruncate(fd, 0) != 0)) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, append ? "ab" : "wb");
  if (!f) close(fd);
  return f;
}

// Shared by write and append: both create below the home directory only.
fileHandle_t FS_OpenForWriting(const char* filename, bool append, bool checkMutable,
                               const char* function) {
  FS_CheckInit();
  const fileHandle_t f = FS_HandleForFile();
  fsHandleData_t* h = FS_Record(f);
  h->isZip = qfalse;

  const char* ospath = FS_BuildOSPath(FS_CvarString(fs_homepath), fs_gamedir, filename);
  if (!ospath) {
    Com_Printf("WARNING: refusing to create \"%.64s...\": path too long\n", filename);
    return 0;
  }
  if (FS_CvarInteger(fs_debug)) Com_Printf("%s: %s\n", function, ospath);
  if (checkMutable) FS_CheckFilenameIsMutable(ospath, function);

  if (FS_HasRelativeParts(filename)) {
    Com_Printf("WARNING: refusing to create relative path \"%s\"\n", filename);
    return 0;
  }
  if (!FS_CreatePath(ospath)) return 0;
  if (FS_FaultHits(FS_FAULT_OPEN)) return 0;
  h->o = FS_OpenRegularForWriting(ospath, append, filename);
  if (!h->o) return 0;
  Y_strncpyz(h->name, filename, sizeof(h->name));
  h->sync = qfalse;
  h->writing = qtrue;
  return f;
}

}  // namespace

fileHandle_t FS_FOpenFileWrite(const char* filename, qboolean safe) {
  return FS_OpenForWriting(filename, false, safe, "FS_FOpenFileWrite");
}

fileHandle_t FS_FOpenFileAppend(const char* filename) {
  S_ClearSoundBuffer();
  return FS_OpenForWriting(filename, true, true, "FS_FOpenFileAppend");
}

int FS_FOpenFileByMode(const char* qpath, fileHandle_t* f, fsMode_t mode) {
  int r;
  bool sync = false;
  switch (mode) {
    case FS_READ:
      r = FS_FOpenFileRead(qpath, f, qtrue);
      break;
    case FS_WRITE:
      *f = FS_FOpenFileWrite(qpath, qtrue);
      r = *f ? 0 : -1;
      break;
    case FS_APPEND_SYNC:
      sync = true;
      [[fallthrough]];
    case FS_APPEND:
      *f = FS_FOpenFileAppend(qpath);
      r = *f ? 0 : -1;
      break;
    default:
      Com_Error(ERR_FATAL, "FSH_FOpenFile: bad mode");
  }
  if (*f) {
    FS_Record(*f)->fileSize = r;
    FS_Record(*f)->sync = sync;
  }
  return r;
}

int FS_Read(void* buffer, int len, fileHandle_t f) {
  if (f == 0) return 0;
  if (!FS_CheckHandle(f)) return 0;
  if (len <= 0) return 0;
  fsHandleData_t* h = FS_Record(f);
  if (h->isZip) {
    const int r = unzReadCurrentFile(h->z, buffer, static_cast<unsigned>(len));
    if (r < 0) {
      // A negative count would be taken for a length by every caller.
      Com_Printf("WARNING: FS_Read: corrupt data in %s\n", h->name);
      return 0;
    }
    return r;
  }

  byte* buf = static_cast<byte*>(buffer);
  int remaining = len;
  bool tried = false;
  while (remaining) {
    const size_t read = fread(buf, 1, static_cast<size_t>(remaining), h->o);
    if (read == 0) {
      if (ferror(h->o)) Com_Error(ERR_FATAL, "FS_Read: -1 bytes read");
      if (tried) return len - remaining;
      tried = true;
      continue;
    }
    remaining -= static_cast<int>(read);
    buf += read;
  }
  return len;
}

namespace {

// The length of a file written straight through, before a write; -1 when unknown.
off_t FS_DirectLength(const fsHandleData_t* h) {
  struct stat st;
  if (!(h->unbuffered || h->sync) || fstat(fileno(h->o), &st) != 0) return -1;
  return st.st_size;
}

// A write that did not reach the disk whole: the file no longer holds what its writer
// believes, so its close must say so. A file written straight through is cut back to where
// the write began, so it ends with a whole write (a log with whole lines), never a part.
int FS_WriteFailed(fsHandleData_t* h, off_t before, const char* message) {
  h->writeFailed = qtrue;
  if (before >= 0) {
    __fpurge(h->o);  // what a failed flush kept would otherwise be written at the close
    if (ftruncate(fileno(h->o), before) == 0) fseeko(h->o, before, SEEK_SET);
  }
  Com_Printf("%s", message);
  return 0;
}

}  // namespace

int FS_Write(const void* buffer, int len, fileHandle_t f) {
  if (f == 0) return 0;
  FILE* o = FS_FileForHandle(f);
  if (!o || len <= 0) return 0;
  fsHandleData_t* h = FS_Record(f);
  const off_t before = FS_DirectLength(h);
  const byte* buf = static_cast<const byte*>(buffer);
  int remaining = len;
  bool tried = false;
  while (remaining) {
    const bool injected = FS_FaultHits(FS_FAULT_WRITE);
    const size_t written = injected ? 0 : fwrite(buf, 1, static_cast<size_t>(remaining), o);
    if (written == 0) {
      if (injected || ferror(o)) return FS_WriteFailed(h, before, "FS_Write: -1 bytes written\n");
      if (tried) return FS_WriteFailed(h, before, "FS_Write: 0 bytes written\n");
      tried = true;
      continue;
    }
    remaining -= static_cast<int>(written);
    buf += written;
  }
  if (h->sync && (FS_FaultHits(FS_FAULT_FLUSH) || fflush(o) != 0))
    return FS_WriteFailed(h, before, "FS_Write: -1 bytes written\n");
  return len;
}

void FS_Printf(fileHandle_t f, const char* fmt, ...) {
  char msg[4096];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof(msg), fmt, ap);
  va_end(ap);
  FS_Write(msg, static_cast<int>(strlen(msg)), f);
}

// Archive entries cannot seek: moving forward reads and discards, anything else rewinds.
static int FS_SeekArchiveEntry(fileHandle_t f, int offset, int origin) {
  fsHandleData_t* h = FS_Record(f);
  static byte scratch[65536];
  const long current = unztell(h->z);
  const long length = h->entryLen;
  long skip;

  if (offset < 0) {
    long target = 0;
    if (origin == FS_SEEK_CUR) target = current + offset;
    else if (origin == FS_SEEK_END) target = length + offset;
    if (target < 0) target = 0;
    if (target == current) return 0;
    unzCloseCurrentFile(h->z);
    if (!FS_OpenArchiveEntry(h->z, h->entryPos)) return -1;
    skip = target;
  } else {
    switch (origin) {
      case FS_SEEK_SET:
        if (offset == current) return 0;
        unzCloseCurrentFile(h->z);
        if (!FS_OpenArchiveEntry(h->z, h->entryPos)) return -1;
        skip = offset;
        break;
      case FS_SEEK_CUR:
        skip = offset;
        break;
      case FS_SEEK_END:
        skip = length - current + offset;
        break;
      default:
        Com_Error(ERR_FATAL, "Bad origin in FS_Seek");
    }
  }
  while (skip > 0) {
    const int piece = skip > static_cast<long>(sizeof(scratch)) ? static_cast<int>(sizeof(scratch))
                                                                : static_cast<int>(skip);
    const int r = FS_Read(scratch, piece, f);
    if (r <= 0) break;  // the end of the entry: a skip past it stops there
    skip -= r;
  }
  return 0;
}

int FS_Seek(fileHandle_t f, int offset, int origin) {
  if (!FS_CheckHandle(f)) return -1;
  if (FS_Record(f)->isZip) return FS_SeekArchiveEntry(f, offset, origin);

  FILE* o = FS_FileForHandle(f);
  int whence;
  switch (origin) {
    case FS_SEEK_CUR: whence = SEEK_CUR; break;
    case FS_SEEK_END: whence = SEEK_END; break;
    case FS_SEEK_SET: whence = SEEK_SET; break;
    default: Com_Error(ERR_FATAL, "Bad origin in FS_Seek\n");
  }
  return fseek(o, offset, whence);
}

void FS_ForceFlush(fileHandle_t f) {
  FILE* o = FS_FileForHandle(f);
  if (!o) return;
  if (fflush(o) != 0) FS_Record(f)->writeFailed = qtrue;
  setvbuf(o, nullptr, _IONBF, 0);
  FS_Record(f)->unbuffered = qtrue;
}

// ---- the fault seam ---------------------------------------------------------------------

namespace {
fsFault_t faultStep = FS_FAULT_NONE;
int faultSkip = 0;
}  // namespace

void FS_InjectFault(fsFault_t step, int skip) {
  faultStep = step;
  faultSkip = skip;
}

bool FS_FaultHits(fsFault_t step) {
  if (faultStep == FS_FAULT_NONE || step != faultStep) return false;
  if (faultSkip-- > 0) return false;
  faultStep = FS_FAULT_NONE;
  return true;
}
