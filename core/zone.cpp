// Zone memory: tagged heap blocks with markers on one list, per-tag counters, the static
// string blocks, the out-of-memory recovery chain and the hunk. Leans on the C heap, the
// collision model, sound and the renderer's export table for recovery.
#include "core/zone.h"

#include <bit>
#include <climits>
#include <cstdlib>

#include "client/client.h"
#include "core/cmd.h"
#include "core/cvar.h"
#include "renderer/renderer.h"
#include "server/server.h"
#include "sound/sound.h"

cvar_t* com_validateZone = nullptr;

namespace {

constexpr int ZONE_MAGIC = 0x21436587;

struct zoneHeader_t {
  int iMagic;
  memtag_t eTag;
  int iSize;
  int iUncounted;  // made before the zone started: on the uncounted list, in no counter
  zoneHeader_t* pNext;
  zoneHeader_t* pPrev;
};

typedef int zoneTail_t;
constexpr size_t ZONE_OVERHEAD = sizeof(zoneHeader_t) + sizeof(zoneTail_t);

// Byte counters are kept wide so that a zone past 2 GiB cannot overflow them; they are
// reported as int where the interface says so.
struct zoneStats_t {
  int iCount;
  int64_t iCurrent;
  int64_t iPeak;
  int64_t iSizesPerTag[TAG_COUNT];
  int iCountsPerTag[TAG_COUNT];
};

struct zone_t {
  zoneStats_t Stats;
  zoneHeader_t Header;  // list head: next is the newest counted block
};

zone_t TheZone = {{}, {ZONE_MAGIC, TAG_ALL, 0, 0, nullptr, nullptr}};

// Blocks allocated before Com_InitZoneMemory: still valid and freeable, no longer listed.
zoneHeader_t gUncountedHead = {ZONE_MAGIC, TAG_ALL, 0, 1, nullptr, nullptr};

// A static block: a complete header, then the data and the tail marker packed behind it.
struct staticBlock_t {
  zoneHeader_t Header;
  unsigned char mem[2 + sizeof(zoneTail_t)];
};

// The tail marker's bytes in this host's order, so that a static tail reads as the marker.
constexpr unsigned char TailByte(int i) {
  const int shift = std::endian::native == std::endian::little ? 8 * i : 8 * (3 - i);
  return (unsigned char)(((unsigned)ZONE_MAGIC >> shift) & 0xff);
}
#define ZONE_TAIL_BYTES TailByte(0), TailByte(1), TailByte(2), TailByte(3)
#define STATIC_STRING(c) {{ZONE_MAGIC, TAG_STATIC, 2, 1, nullptr, nullptr}, {c, 0, ZONE_TAIL_BYTES}}

// One array, so that telling a static block from a heap block is a single range test.
const staticBlock_t gStaticBlocks[12] = {
    {{ZONE_MAGIC, TAG_STATIC, 0, 1, nullptr, nullptr}, {ZONE_TAIL_BYTES, 0, 0}},
    STATIC_STRING('\0'),
    STATIC_STRING('0'), STATIC_STRING('1'), STATIC_STRING('2'), STATIC_STRING('3'),
    STATIC_STRING('4'), STATIC_STRING('5'), STATIC_STRING('6'), STATIC_STRING('7'),
    STATIC_STRING('8'), STATIC_STRING('9'),
};
const staticBlock_t& gZeroBlock = gStaticBlocks[0];
const staticBlock_t& gEmptyString = gStaticBlocks[1];
const staticBlock_t* const gNumberStrings = gStaticBlocks + 2;

void* DefaultHeapAlloc(size_t bytes, qboolean zeroFill) {
  return zeroFill ? calloc(1, bytes) : malloc(bytes);
}
zoneHeapAlloc_t gHeapAlloc = DefaultHeapAlloc;

// ---- the out-of-memory recovery chain ----------------------------------------------

// The renderer steps do nothing while no renderer is loaded (its slots are null).
int Recover_CachedMap(size_t) { return CM_DeleteCachedMap(qfalse); }
int Recover_LevelSounds(size_t) { return SND_RegisterAudio_LevelLoadEnd(qtrue); }
int Recover_LevelImages(size_t) {
  return re.RegisterImages_LevelLoadEnd ? re.RegisterImages_LevelLoadEnd() : 0;
}
int Recover_LevelModels(size_t) {
  return re.RegisterModels_LevelLoadEnd ? re.RegisterModels_LevelLoadEnd(qtrue) : 0;
}
int Recover_OldestSounds(size_t bytesNeeded) {
  if (gbInsideLoadSound) return 0;
  size_t freed = 0;
  for (;;) {
    int got = SND_FreeOldestSound();
    if (got <= 0) break;
    freed += (size_t)got;
    if (freed >= bytesNeeded) break;
  }
  return freed > 0;
}

const zoneRecoveryStep_t gDefaultRecovery[ZONE_RECOVERY_STEPS] = {
    {"cached map", Recover_CachedMap},
    {"level sounds", Recover_LevelSounds},
    {"level images", Recover_LevelImages},
    {"level models", Recover_LevelModels},
    {"oldest sounds", Recover_OldestSounds},
};

constexpr int MAX_RECOVERY_STEPS = 16;
zoneRecoveryStep_t gRecovery[MAX_RECOVERY_STEPS] = {
    gDefaultRecovery[0], gDefaultRecovery[1], gDefaultRecovery[2],
    gDefaultRecovery[3], gDefaultRecovery[4],
};
int gRecoveryCount = ZONE_RECOVERY_STEPS;

// ---- block helpers -----------------------------------------------------------------

zoneHeader_t* HeaderOf(const void* ptr) {
  return (zoneHeader_t*)((char*)const_cast<void*>(ptr) - sizeof(zoneHeader_t));
}
void* DataOf(const zoneHeader_t* header) {
  return (char*)const_cast<zoneHeader_t*>(header) + sizeof(zoneHeader_t);
}

bool IsStaticBlock(const zoneHeader_t* header) {
  const uintptr_t offset = (uintptr_t)header - (uintptr_t)gStaticBlocks;
  return offset < sizeof(gStaticBlocks) && offset % sizeof(staticBlock_t) == 0;
}

// The tail marker sits right after the last data byte, so it is usually unaligned.
int ReadTail(const zoneHeader_t* header) {
  int tail;
  memcpy(&tail, (const char*)DataOf(header) + header->iSize, sizeof(tail));
  return tail;
}
void WriteTail(zoneHeader_t* header) {
  const int tail = ZONE_MAGIC;
  memcpy((char*)DataOf(header) + header->iSize, &tail, sizeof(tail));
}

const char* TagName(int tag) { return tag >= 0 && tag <= TAG_COUNT ? psTagStrings[tag] : "?"; }

void CheckTag(int tag, const char* fn) {
  if (tag < 0 || tag >= TAG_COUNT) Com_Error(ERR_FATAL, "%s: bad memory tag %d", fn, tag);
}

void CountBlock(const zoneHeader_t* header, int sign) {
  TheZone.Stats.iCount += sign;
  TheZone.Stats.iCurrent += sign * (int64_t)header->iSize;
  TheZone.Stats.iCountsPerTag[header->eTag] += sign;
  TheZone.Stats.iSizesPerTag[header->eTag] += sign * (int64_t)header->iSize;
}

void Unlink(zoneHeader_t* header) {
  if (header->pNext) header->pNext->pPrev = header->pPrev;
  if (header->pPrev) header->pPrev->pNext = header->pNext;
  header->pNext = header->pPrev = nullptr;
}

// A block made before the zone started was never counted, so its end changes no counter.
void Release(zoneHeader_t* header) {
  if (!header->iUncounted) CountBlock(header, -1);
  Unlink(header);
  free(header);
}

void ValidateAll(bool touchPages) {
  for (zoneHeader_t* h = TheZone.Header.pNext; h; h = h->pNext) {
    if (h->iMagic != ZONE_MAGIC) Com_Error(ERR_FATAL, "Z_Validate(): Corrupt zone header!");
    if (touchPages && h->iSize > 4096 && h->eTag != TAG_MODEL_MD3 && h->eTag != TAG_MODEL_GLM &&
        h->eTag != TAG_MODEL_GLA && h->eTag != TAG_IMAGE_T) {
      // Reading one byte per page brings paged-out memory back in.
      const volatile unsigned char* base = (const unsigned char*)h;
      unsigned char sum = 0;
      const int reads = (h->iSize - 4097) / 4096 + 1;
      for (int i = 1; i <= reads; i++) sum += base[i * 4096];
      (void)sum;
    }
    if (ReadTail(h) != ZONE_MAGIC) Com_Error(ERR_FATAL, "Z_Validate(): Corrupt zone tail!");
  }
}

bool ValidateOn() { return com_validateZone && com_validateZone->integer; }

// The heap said no: the recovery chain, kept out of the common path. Each step runs at most
// once per request: the renderer's image purge reports success whether or not it freed
// anything, so repeating steps could never end.
[[gnu::noinline, gnu::cold]] zoneHeader_t* AllocAfterRecovery(qboolean zeroFill, int iSize,
                                                              memtag_t eTag) {
  const size_t realSize = (size_t)iSize + ZONE_OVERHEAD;
  int step = 0;
  for (;;) {
    bool freed = false;
    while (step < gRecoveryCount && !freed) freed = gRecovery[step++].run(realSize) != 0;
    if (!freed) {
      Com_Printf("^1Z_Malloc(): Failed to alloc %d bytes (TAG_%s) !!!!!\n", iSize, TagName(eTag));
      Z_Details_f();
      Com_Error(ERR_FATAL, "(Repeat): Z_Malloc(): Failed to alloc %d bytes (TAG_%s) !!!!!\n", iSize,
                TagName(eTag));
    }
    if (void* block = gHeapAlloc(realSize, zeroFill)) return (zoneHeader_t*)block;
  }
}

}  // namespace

const char* const psTagStrings[TAG_COUNT + 1] = {
    "ALL", "HUNKALLOC", "HUNKMISCMODELS", "FILESYS", "EVENT",
    "CLIPBOARD", "LISTFILES", "AMBIENTSET", "G_ALLOC", "CLIENTS",
    "STATIC", "SMALL", "MODEL", "MODEL_MD3", "MODEL_GLM",
    "MODEL_GLA", "ORVANE", "IMAGE_T", "TEMP_WORKSPACE", "TEMP_TGA",
    "TEMP_JPG", "TEMP_PNG", "SND_MP3STREAMHDR", "SND_DYNAMICMUSIC", "SND_RAWDATA",
    "THOLK2", "BSP", "BSP_DISKIMAGE", "GP2", "SPECIAL_MEM_TEST",
    "ANIMATION_CFG", "SAVEGAME", "SHADERTEXT", "CM_TERRAIN", "R_TERRAIN",
    "INFLATE", "DEFLATE", "POINTCACHE", "NEWDEL", "MINIZIP",
    "COUNT",
};

// ---- seams ---------------------------------------------------------------------------

void Z_SetHeapAllocator(zoneHeapAlloc_t alloc) { gHeapAlloc = alloc ? alloc : DefaultHeapAlloc; }

void Z_SetRecoverySteps(const zoneRecoveryStep_t* steps, int count) {
  if (!steps) {
    steps = gDefaultRecovery;
    count = ZONE_RECOVERY_STEPS;
  }
  if (count < 0) count = 0;
  if (count > MAX_RECOVERY_STEPS) count = MAX_RECOVERY_STEPS;
  for (int i = 0; i < count; i++) gRecovery[i] = steps[i];
  gRecoveryCount = count;
}

int Z_BlockOverhead() { return (int)ZONE_OVERHEAD; }

// ---- allocation ----------------------------------------------------------------------

namespace {

// Requests of no size, of a negative one or under a bad tag, kept out of the common path.
[[gnu::noinline, gnu::cold]] void* OddRequest(int iSize, memtag_t eTag) {
  if (iSize == 0) return DataOf(&gZeroBlock.Header);
  // Sizes come from file data through callers; a negative one would wrap the request.
  if (iSize < 0) Com_Error(ERR_FATAL, "Z_Malloc(): Bad size %d (TAG_%s)", iSize, TagName(eTag));
  CheckTag(eTag, "Z_Malloc()");
  return nullptr;  // not reached: a size above 0 comes here only with a bad tag
}

}  // namespace

void* Z_Malloc(int iSize, memtag_t eTag, qboolean bZeroit, int /*iAlign*/) {
  if (iSize <= 0 || (unsigned)eTag >= (unsigned)TAG_COUNT) [[unlikely]]
    return OddRequest(iSize, eTag);

  static_assert(sizeof(size_t) > sizeof(int), "the request below must not wrap");
  const size_t realSize = (size_t)iSize + ZONE_OVERHEAD;
  zoneHeader_t* header = (zoneHeader_t*)(gHeapAlloc == DefaultHeapAlloc
                                             ? DefaultHeapAlloc(realSize, bZeroit)
                                             : gHeapAlloc(realSize, bZeroit));
  if (!header) [[unlikely]]
    header = AllocAfterRecovery(bZeroit, iSize, eTag);

  zoneHeader_t* const next = TheZone.Header.pNext;
  header->iMagic = ZONE_MAGIC;
  header->eTag = eTag;
  header->iSize = iSize;
  header->iUncounted = 0;
  header->pPrev = &TheZone.Header;
  header->pNext = next;
  if (next) next->pPrev = header;
  TheZone.Header.pNext = header;
  WriteTail(header);
  // From the arguments rather than the header: the stores above may alias anything.
  zoneStats_t& stats = TheZone.Stats;
  stats.iCount++;
  stats.iCurrent += iSize;
  stats.iCountsPerTag[eTag]++;
  stats.iSizesPerTag[eTag] += iSize;
  if (stats.iCurrent > stats.iPeak) stats.iPeak = stats.iCurrent;

  if (ValidateOn()) ValidateAll(false);
  return DataOf(header);
}

void* S_Malloc(int iSize) { return Z_Malloc(iSize, TAG_SMALL, qfalse); }

char* CopyString(const char* in) {
  if (!in) in = "";
  if (!in[0]) return (char*)DataOf(&gEmptyString.Header);
  if (in[0] >= '0' && in[0] <= '9' && !in[1])
    return (char*)DataOf(&gNumberStrings[in[0] - '0'].Header);
  const size_t len = strlen(in);
  if (len >= (size_t)INT_MAX) Com_Error(ERR_FATAL, "CopyString: string too long");
  char* out = (char*)S_Malloc((int)len + 1);
  memcpy(out, in, len + 1);
  return out;
}

int Z_Free(void* pvAddress) {
  // A null pointer owns nothing; freeing it is harmless, as with the C heap.
  if (!pvAddress) return 0;
  if (TheZone.Stats.iCount == 0) {
    Com_Printf("Z_Free(%p): Zone has been cleard already!\n", pvAddress);
    return -1;
  }
  // A block freed already cannot be told from a damaged one: its header belongs to the heap
  // again, which may have written over it.
  zoneHeader_t* header = HeaderOf(pvAddress);
  if (IsStaticBlock(header)) return 0;
  if (header->iMagic != ZONE_MAGIC) Com_Error(ERR_FATAL, "Z_Free(): Corrupt zone header!");
  if (ReadTail(header) != ZONE_MAGIC) Com_Error(ERR_FATAL, "Z_Free(): Corrupt zone tail!");
  const int size = header->iSize;
  Release(header);
  return size;
}

void Z_TagFree(memtag_t eTag) {
  if (eTag != TAG_ALL) CheckTag(eTag, "Z_TagFree()");
  zoneHeader_t* h = TheZone.Header.pNext;
  while (h) {
    zoneHeader_t* next = h->pNext;
    if (eTag == TAG_ALL || h->eTag == eTag) Release(h);
    h = next;
  }
}

int Z_Size(void* pvAddress) {
  if (!pvAddress) return 0;  // as Z_Free: a null pointer owns nothing
  zoneHeader_t* header = HeaderOf(pvAddress);
  if (IsStaticBlock(header)) return 0;
  if (header->iMagic != ZONE_MAGIC) Com_Error(ERR_FATAL, "Z_Size(): Not a valid zone header!");
  return header->iSize;
}

int Z_IsFromZone(const void* pvAddress, memtag_t eTag) {
  // Walks the lists rather than reading in front of the pointer: the question is asked of
  // pointers that may not be blocks at all.
  if (!pvAddress) return 0;
  if (IsStaticBlock(HeaderOf(pvAddress))) return (eTag == TAG_ALL || eTag == TAG_STATIC) ? 1 : 0;
  for (const zoneHeader_t* head : {&TheZone.Header, &gUncountedHead}) {
    for (const zoneHeader_t* h = head->pNext; h; h = h->pNext) {
      if (reinterpret_cast<const byte*>(h + 1) == pvAddress)
        return (eTag == TAG_ALL || h->eTag == eTag) ? 1 : 0;
    }
  }
  return 0;
}

int Z_MemSize(memtag_t eTag) {
  if (eTag < 0 || eTag >= TAG_COUNT) return 0;
  return Com_ClampToInt(TheZone.Stats.iSizesPerTag[eTag]);
}

void Z_MorphMallocTag(void* pvAddress, memtag_t eDesiredTag) {
  if (!pvAddress) return;
  zoneHeader_t* header = HeaderOf(pvAddress);
  if (IsStaticBlock(header)) return;  // never counted, so there is nothing to move
  if (header->iMagic != ZONE_MAGIC)
    Com_Error(ERR_FATAL, "Z_MorphMallocTag(): Not a valid zone header!");
  CheckTag(eDesiredTag, "Z_MorphMallocTag()");
  if (header->iUncounted) {
    header->eTag = eDesiredTag;
    return;
  }
  TheZone.Stats.iCountsPerTag[header->eTag]--;
  TheZone.Stats.iSizesPerTag[header->eTag] -= header->iSize;
  header->eTag = eDesiredTag;
  TheZone.Stats.iCountsPerTag[eDesiredTag]++;
  TheZone.Stats.iSizesPerTag[eDesiredTag] += header->iSize;
}

void Z_Validate() {
  if (ValidateOn()) ValidateAll(true);
}

void Com_TouchMemory() {
  if (ValidateOn()) ValidateAll(false);
}

// ---- start and end -------------------------------------------------------------------

void Com_InitZoneMemory() {
  Com_Printf("Initialising zone memory .....\n");
  // Blocks made so far (the first variables and commands) move to a list of their own:
  // they stay valid and freeable, but are no longer counted or listed.
  if (TheZone.Header.pNext) {
    zoneHeader_t* first = TheZone.Header.pNext;
    zoneHeader_t* last = first;
    first->iUncounted = 1;
    while (last->pNext) {
      last = last->pNext;
      last->iUncounted = 1;
    }
    last->pNext = gUncountedHead.pNext;
    if (gUncountedHead.pNext) gUncountedHead.pNext->pPrev = last;
    gUncountedHead.pNext = first;
    first->pPrev = &gUncountedHead;
  }
  memset(&TheZone, 0, sizeof(TheZone));
  TheZone.Header.iMagic = ZONE_MAGIC;
  com_validateZone = Cvar_Get("com_validateZone", "0", 0);
  Cmd_AddCommand("zone_stats", Z_Stats_f);
  Cmd_AddCommand("zone_details", Z_Details_f);
}

void Com_ShutdownZoneMemory() {
  Cmd_RemoveCommand("zone_stats");
  Cmd_RemoveCommand("zone_details");
  if (TheZone.Stats.iCount == 0) return;
  Com_Printf("Automatically freeing %d blocks making up %d bytes\n", TheZone.Stats.iCount,
             Com_ClampToInt(TheZone.Stats.iCurrent));
  Z_TagFree(TAG_ALL);
  if (TheZone.Stats.iCount < 0) {
    int64_t bytes = TheZone.Stats.iCurrent < 0 ? -TheZone.Stats.iCurrent : TheZone.Stats.iCurrent;
    Com_Printf("^3WARNING: Freeing %d extra blocks (%d bytes) not tracked by the zone manager\n",
               -TheZone.Stats.iCount, Com_ClampToInt(bytes));
  }
}

// ---- the hunk ------------------------------------------------------------------------

void Hunk_ClearToMark() {
  Z_TagFree(TAG_HUNKALLOC);
  Z_TagFree(TAG_HUNKMISCMODELS);
}

void Hunk_Clear() {
  Hunk_ClearToMark();
  CIN_CloseAllVideos();
  if (re.ClearStuffToStopTholk2CrashingThings) re.ClearStuffToStopTholk2CrashingThings();
}

void Hunk_SetMark() {}
void Com_ShutdownHunkMemory() {}

// ---- commands ------------------------------------------------------------------------

void Z_Stats_f() {
  Com_Printf("\nThe zone is using %d bytes (%.2fMB) in %d memory blocks\n",
             Com_ClampToInt(TheZone.Stats.iCurrent), (double)TheZone.Stats.iCurrent / 1048576.0,
             TheZone.Stats.iCount);
  Com_Printf("The zone peaked at %d bytes (%.2fMB)\n", Com_ClampToInt(TheZone.Stats.iPeak),
             (double)TheZone.Stats.iPeak / 1048576.0);
}

void Z_Details_f() {
  static const char dashes[] =
      "---------------------------------------------------------------------------";
  static_assert(sizeof(dashes) == 76);
  Com_Printf("%s\n", dashes);
  Com_Printf("%20s %9s\n", "Zone Tag", "Bytes");
  Com_Printf("%20s %9s\n", "--------", "-----");
  for (int i = 0; i < TAG_COUNT; i++) {
    const int count = TheZone.Stats.iCountsPerTag[i];
    if (!count) continue;
    const int64_t bytes = TheZone.Stats.iSizesPerTag[i];
    const int64_t whole = bytes / 1048576;
    const int64_t hundredths = (bytes % 1048576) * 100 / 1048576;
    Com_Printf("%20s %9d (%2d.%02dMB) in %6d blocks (%9d Bytes/block)\n", psTagStrings[i],
               Com_ClampToInt(bytes), Com_ClampToInt(whole), Com_ClampToInt(hundredths), count,
               Com_ClampToInt(bytes / count));
  }
  Com_Printf("%s\n", dashes);
  Z_Stats_f();
}
