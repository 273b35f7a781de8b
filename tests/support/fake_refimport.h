// A fake of the engine services the client hands the renderer: zone blocks over malloc with
// per-tag totals, prints kept by level, an error that throws, a clock the test moves, an
// in-memory file map and a persistent store. Variables and commands are the core's own
// registry, which the window layer reads as well.
#pragma once

#include <map>
#include <string>

#include "shared/tr_public.h"

// What the fake's Error throws.
struct RefError {
  int level;
  std::string message;
};

namespace fakeri {

// The import table over the fake services; Reset empties them.
rendererImport_t Table();
// Once a process: a quiet console, the renderer on the fake GL and these services, and its
// variables registered; for programs (fuzz targets) that drive the renderer without a window.
void StartRendererOnce();
void Reset();

// Everything printed through the table at a level since the last Reset.
const std::string& Printed(int level);
void ClearPrinted();
// Bytes allocated and not freed under a tag, and the number of live blocks.
int BytesUnder(memtag_t tag);
int LiveBlocks();
// Frees every block still held, as a renderer restart without Hunk_ClearToMark would leak it.
void FreeAll();
// Forgets what a run recorded: the prints through the table, the fake GL's calls and uploads
// and the platform's captured output. A fuzz target calls it after each run, or a campaign
// keeps every run's record.
void ForgetRecorded();

void SetLowPhysicalMemory(bool low);
void AdvanceMilliseconds(int msec);
// Whole-file reads and opens of files that exist, and files opened and not closed.
int FileReads();
int OpenFiles();
// Files opened for writing are stored in Files() when closed, unless writes are set to fail;
// a whole-file write that fails keeps the old file, as the engine's does.
void SetWritesFail(bool fail);
// Files open for writing, but every write takes nothing, as on a full disk.
void SetWritesShort(bool shortWrites);
// What the client's in-game cinematic query answers (no film runs after a Reset).
void SetInGameCinematic(bool running);
// Files FS_ReadFile and FS_FOpenFileRead find, by path.
std::map<std::string, std::string>& Files();
// How often a path was asked for with FS_ReadFile or FS_FOpenFileRead since the last Reset,
// found or not.
int Reads(const std::string& path);
// Names stored with PD_Store and not loaded yet.
int StoredBlocks(const char* name);

}  // namespace fakeri
