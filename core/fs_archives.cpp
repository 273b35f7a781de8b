// Indexing of ".pk3" zip archives through minizip: the entry block, the name hash
// table, and the checks that keep a damaged or hostile archive directory harmless.
#include <sys/stat.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/fs_local.h"
#include "core/zone.h"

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

}  // namespace

pack_t* FS_IndexArchive(const char* zipPath, fsReportFunc_t report) {
  // The path is kept for private opens of entries: it must fit whole.
  if (strlen(zipPath) >= FS_OSPATH) return nullptr;
  struct stat st;
  if (stat(zipPath, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const uint64_t archiveSize = static_cast<uint64_t>(st.st_size);

  unzFile uf = unzOpen(zipPath);
  unz_global_info gi;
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
