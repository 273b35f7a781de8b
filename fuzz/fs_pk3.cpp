// Fuzz target: a hostile ".pk3" is indexed, every entry looked up by name, opened and read
// to its end, as the file system does. The bytes go through a temporary file for minizip.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "core/core.h"
#include "core/fs_local.h"

namespace {

char archivePath[] = "/tmp/halvex-fuzz-pk3-XXXXXX";

void RemoveArchive() { unlink(archivePath); }

const char* ArchivePath() {
  static const bool made = [] {
    const int fd = mkstemp(archivePath);
    if (fd < 0) abort();
    close(fd);
    atexit(RemoveArchive);
    Com_InitZoneMemory();
    return true;
  }();
  (void)made;
  return archivePath;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = ArchivePath();
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  pack_t* pack = FS_IndexArchive(path, nullptr);
  if (!pack) return 0;
  static char buf[65536];
  for (int i = 0; i < pack->numFiles; i++) {
    const packEntry_t* e = &pack->entries[i];
    if (!FS_FindInArchive(pack, e->name)) abort();  // every indexed name must be found
    if (!FS_OpenArchiveEntry(pack->zip, e->pos)) continue;
    long total = 0;
    int r;
    while ((r = unzReadCurrentFile(pack->zip, buf, sizeof(buf))) > 0) {
      total += r;
      if (total > e->len) abort();  // never more than the size the index holds
    }
    unzCloseCurrentFile(pack->zip);
  }
  FS_FreeArchive(pack);
  return 0;
}
