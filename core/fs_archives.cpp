// Indexing of ".pk3" zip archives through minizip: the file access minizip reads through,
// the entry block, the name hash table, and the checks that keep a damaged or hostile archive
// directory harmless.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/fs_local.h"
#include "core/zone.h"
#include "platform/platform.h"

namespace {

// A deflate stream cannot expand by more than about 1,032 to 1.
constexpr uint64_t kMaxDeflateRatio = 1032;
constexpr int kMaxReportsPerArchive = 8;

struct IndexReporter {
  const char* zipPath;
  fsReportFunc_t report;
  int reported = 0;
  int skipped = 0;

  void Skip(const char* entry, const char* why) {
    skipped++;
    if (!report || reported >= kMaxReportsPerArchive) return;
    reported++;
    char text[1400];
    snprintf(text, sizeof(text), "WARNING: %s: entry \"%s\" %s; skipped\n", zipPath, entry, why);
    report(text);
  }
  void Say(const char* fmt, int a, int b = 0) {
    if (!report) return;
    char why[200];
    snprintf(why, sizeof(why), fmt, a, b);
    char text[1400];
    snprintf(text, sizeof(text), "WARNING: %s: %s\n", zipPath, why);
    report(text);
  }
};

// Why an entry cannot be read as the size it declares, or null when it can.
const char* EntryProblem(const unz_file_info& info, uint64_t archiveSize, bool cleanName) {
  if (info.size_filename >= MAX_ZPATH) return "has a name longer than 255 characters";
  if (!cleanName) return "has an empty name or one with \"..\" or \"::\"";
  if (info.flag & 1) return "is encrypted";
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
    return "uses an unsupported compression method";
  if (info.uncompressed_size >= static_cast<uint64_t>(INT_MAX)) return "declares a size too large";
  if (info.compressed_size > archiveSize) return "declares more data than the archive holds";
  if (info.compression_method == 0 && info.uncompressed_size != info.compressed_size)
    return "declares a size different from its stored data";
  if (info.compression_method == Z_DEFLATED &&
      info.uncompressed_size > info.compressed_size * kMaxDeflateRatio + 64)
    return "declares a size larger than its data can hold";
  return nullptr;
}

// ---- the archive's file ----------------------------------------------------------------
// minizip reads a directory record or a local header a field at a time and seeks before each
// entry; through stdio every such seek costs system calls. Here the position is only a number
// and each read is served from a cache of two spans of the file, or, when large, read straight
// into the caller's buffer, with one positioned read either way. Opening an entry reads its
// directory record and then its local header: with two spans the directory's stays while
// the entries are read.

constexpr uint64_t kZipCacheBytes = 8192;

struct ZipSpan {
  uint64_t start;
  uint64_t bytes;
  unsigned char data[kZipCacheBytes];
};

struct ZipFile {
  int fd;
  int failed;
  int lastUsed;  // the span that served the latest read; a refill takes the other
  uint64_t size;
  uint64_t pos;
  ZipSpan spans[2];
};

// A positioned read of the whole count, short only at the end of the file or on an error.
uint64_t ReadAt(ZipFile* f, void* buf, uint64_t count, uint64_t at) {
  uint64_t done = 0;
  while (done < count) {
    const ssize_t r = pread(f->fd, static_cast<unsigned char*>(buf) + done, count - done,
                            static_cast<off_t>(at + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      f->failed = 1;
      break;
    }
    if (r == 0) break;
    done += static_cast<uint64_t>(r);
  }
  return done;
}

// The opaque word is where the open's error goes: minizip says only that it failed.
voidpf ZCALLBACK ZipOpen(voidpf openError, const void* filename, int mode) {
  if (!filename || (mode & ZLIB_FILEFUNC_MODE_WRITE)) return nullptr;
  const int fd = open(static_cast<const char*>(filename), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *static_cast<int*>(openError) = errno;
    return nullptr;
  }
  struct stat st;
  ZipFile* f = fstat(fd, &st) == 0 ? static_cast<ZipFile*>(malloc(sizeof(ZipFile))) : nullptr;
  if (!f) {
    close(fd);
    return nullptr;
  }
  f->fd = fd;
  f->failed = 0;
  f->size = static_cast<uint64_t>(st.st_size);
  f->lastUsed = 0;
  f->pos = 0;
  for (ZipSpan& span : f->spans) span.start = span.bytes = 0;
  return f;
}

uLong ZCALLBACK ZipRead(voidpf, voidpf stream, void* buf, uLong size) {
  ZipFile* f = static_cast<ZipFile*>(stream);
  unsigned char* out = static_cast<unsigned char*>(buf);
  uint64_t want = size;
  uint64_t done = 0;
  for (int i = 0; i < 2; i++) {
    const ZipSpan& span = f->spans[i];
    if (f->pos < span.start || f->pos >= span.start + span.bytes) continue;
    const uint64_t have = span.start + span.bytes - f->pos;
    done = have < want ? have : want;
    memcpy(out, span.data + (f->pos - span.start), done);
    f->pos += done;
    want -= done;
    f->lastUsed = i;
    break;
  }
  if (want == 0) return static_cast<uLong>(done);
  if (want >= kZipCacheBytes) {
    const uint64_t got = ReadAt(f, out + done, want, f->pos);
    f->pos += got;
    return static_cast<uLong>(done + got);
  }
  f->lastUsed = 1 - f->lastUsed;
  ZipSpan& span = f->spans[f->lastUsed];
  span.start = f->pos;
  span.bytes = ReadAt(f, span.data, kZipCacheBytes, f->pos);
  const uint64_t take = span.bytes < want ? span.bytes : want;
  memcpy(out + done, span.data, take);
  f->pos += take;
  return static_cast<uLong>(done + take);
}

uLong ZCALLBACK ZipWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK ZipTell(voidpf, voidpf stream) { return static_cast<ZipFile*>(stream)->pos; }

long ZCALLBACK ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ZipFile* f = static_cast<ZipFile*>(stream);
  uint64_t base;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = f->pos; break;
    case ZLIB_FILEFUNC_SEEK_END: base = f->size; break;
    default: return -1;
  }
  // Offsets arrive unsigned; one from the end may stand for a negative number.
  const uint64_t target = base + offset;
  if (static_cast<int64_t>(target) < 0) return -1;
  f->pos = target;
  return 0;
}

int ZCALLBACK ZipClose(voidpf, voidpf stream) {
  ZipFile* f = static_cast<ZipFile*>(stream);
  const int r = close(f->fd);
  free(f);
  return r;
}

int ZCALLBACK ZipError(voidpf, voidpf stream) { return static_cast<ZipFile*>(stream)->failed; }

}  // namespace

unzFile FS_OpenZip(const char* zipPath, int* openError) {
  int error = 0;
  zlib_filefunc64_def io = {ZipOpen, ZipRead, ZipWrite, ZipTell, ZipSeek, ZipClose, ZipError, &error};
  unzFile uf = unzOpen2_64(zipPath, &io);
  if (openError) *openError = error;
  return uf;
}

pack_t* FS_IndexArchive(const char* zipPath, fsReportFunc_t report, bool* noDescriptor) {
  if (noDescriptor) *noDescriptor = false;
  // The path is kept for private opens of entries: it must fit whole.
  if (strlen(zipPath) >= FS_OSPATH) return nullptr;
  struct stat st;
  if (stat(zipPath, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const uint64_t archiveSize = static_cast<uint64_t>(st.st_size);

  int openError = 0;
  unzFile uf = FS_OpenZip(zipPath, &openError);
  unz_global_info gi;
  if (!uf && Sys_IsOutOfDescriptors(openError)) {
    // Nothing is wrong with the archive: the caller says what is.
    if (noDescriptor) *noDescriptor = true;
    return nullptr;
  }
  if (!uf || unzGetGlobalInfo(uf, &gi) != UNZ_OK) {
    if (uf) unzClose(uf);
    if (report) {
      char text[1400];
      snprintf(text, sizeof(text), "WARNING: %s is not a readable zip archive; skipped\n", zipPath);
      report(text);
    }
    return nullptr;
  }

  IndexReporter rep{zipPath, report};
  char name[MAX_ZPATH];
  unz_file_info info;

  // First pass: how many entries are usable and how much room their names take.
  int count = 0;
  int64_t nameBytes = 0;
  bool damaged = false;
  int err = unzGoToFirstFile(uf);
  while (err == UNZ_OK) {
    if (unzGetCurrentFileInfo(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
      damaged = true;
      break;
    }
    name[MAX_ZPATH - 1] = 0;
    const bool clean = FS_CleanEntryName(name);
    if (!EntryProblem(info, archiveSize, clean)) {
      count++;
      nameBytes += static_cast<int64_t>(strlen(name)) + 1;
    }
    err = unzGoToNextFile(uf);
  }
  if (err != UNZ_OK && err != UNZ_END_OF_LIST_OF_FILE) damaged = true;

  const int64_t blockSize = static_cast<int64_t>(count) * sizeof(packEntry_t) + nameBytes;
  if (blockSize > INT_MAX / 2) {
    rep.Say("directory too large (%d entries)", count);
    unzClose(uf);
    return nullptr;
  }

  int hashSize = 1;
  while (hashSize <= static_cast<int64_t>(gi.number_entry) && hashSize < MAX_FILEHASH_SIZE)
    hashSize <<= 1;

  packEntry_t* entries =
      static_cast<packEntry_t*>(Z_Malloc(static_cast<int>(blockSize) + 1, TAG_FILESYS, qtrue));
  char* namePtr = reinterpret_cast<char*>(entries + count);
  const int packSize = static_cast<int>(sizeof(pack_t) + hashSize * sizeof(packEntry_t*));
  pack_t* pack = static_cast<pack_t*>(Z_Malloc(packSize, TAG_FILESYS, qtrue));
  pack->buckets = reinterpret_cast<packEntry_t**>(pack + 1);
  pack->hashSize = hashSize;
  pack->entries = entries;
  pack->zip = uf;
  Y_strncpyz(pack->pakPath, zipPath, sizeof(pack->pakPath));

  // Second pass: the same entries, indexed; never more than the first pass counted.
  int n = 0;
  err = unzGoToFirstFile(uf);
  while (err == UNZ_OK) {
    if (unzGetCurrentFileInfo(uf, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK)
      break;
    name[MAX_ZPATH - 1] = 0;
    const bool clean = FS_CleanEntryName(name);
    if (const char* why = EntryProblem(info, archiveSize, clean)) {
      rep.Skip(name, why);
    } else {
      if (n >= count) break;
      packEntry_t* e = &entries[n++];
      const size_t len = strlen(name);
      memcpy(namePtr, name, len + 1);
      Y_strlwr(namePtr);
      e->name = namePtr;
      namePtr += len + 1;
      e->pos = unzGetOffset(uf);
      e->len = static_cast<int>(info.uncompressed_size);
      const int bucket = FS_HashFileName(e->name, hashSize);
      e->next = pack->buckets[bucket];
      pack->buckets[bucket] = e;
    }
    err = unzGoToNextFile(uf);
  }
  pack->numFiles = n;

  if (damaged) rep.Say("damaged directory: %d of %d declared entries readable", n + rep.skipped,
                       static_cast<int>(gi.number_entry));
  if (rep.skipped > rep.reported)
    rep.Say("%d more bad entries skipped", rep.skipped - rep.reported);
  return pack;
}

void FS_FreeArchive(pack_t* pack) {
  if (!pack) return;
  if (pack->zip) unzClose(pack->zip);
  Z_Free(pack->entries);
  Z_Free(pack);
}

const packEntry_t* FS_FindInArchive(const pack_t* pack, const char* path) {
  if (!pack->numFiles) return nullptr;
  const int hash = FS_HashFileName(path, pack->hashSize);
  for (const packEntry_t* e = pack->buckets[hash]; e; e = e->next) {
    if (!FS_FilenameCompare(e->name, path)) return e;
  }
  return nullptr;
}

bool FS_OpenArchiveEntry(unzFile zip, unsigned long pos) {
  if (unzSetOffset(zip, pos) != UNZ_OK) return false;
  return unzOpenCurrentFile(zip) == UNZ_OK;
}
