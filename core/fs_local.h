// The file system's internal records shared by its own files: search path nodes,
// indexed archives and the handle table. Nothing outside core/fs_*.cpp includes it.
#pragma once

#include <unzip.h>

#include <cstdio>

#include "core/files.h"

struct cvar_s;

#define MAX_ZPATH 256             // archive entry names: 255 characters and the terminator
#define MAX_FILEHASH_SIZE 2048    // bucket limit of one archive
#define MAX_PAKFILES 1024         // archives used from one game directory
#define MAX_FOUND_FILES 4096      // listings: 4,095 names and the null
#define FS_OSPATH 1024            // roots, archive paths and built operating-system paths

typedef struct packEntry_s {
  char* name;  // lower-cased
  unsigned long pos;  // for unzSetOffset
  int len;            // uncompressed size
  struct packEntry_s* next;  // next in the same bucket
} packEntry_t;

typedef struct pack_s {
  char pakPath[FS_OSPATH];
  unzFile zip;  // shared by every non-unique open of an entry
  int numFiles;
  int hashSize;
  packEntry_t** buckets;
  packEntry_t* entries;  // numFiles records followed by their names, one block
} pack_t;

typedef struct {
  char path[FS_OSPATH];     // the root
  char gamedir[FS_OSPATH];  // the game directory below it
} directory_t;

typedef struct searchpath_s {
  struct searchpath_s* next;
  pack_t* pack;     // exactly one of pack and dir is set
  directory_t* dir;
} searchpath_t;

typedef struct {
  FILE* o;          // the operating-system file, or
  unzFile z;        // the archive handle while isZip is set
  int ownsZip;
  int sync;
  int fileSize;
  unsigned long entryPos;
  int entryLen;
  int isZip;
  int writing;      // opened for writing or appending
  int writeFailed;  // a write or flush failed: closing reports it
  int unbuffered;   // every write goes to the disk at once (FS_ForceFlush)
  char name[MAX_ZPATH];
  // For a file of FS_FOpenFileReplace: the game path its temporary file (`name`) is moved
  // over once whole; empty for every other file.
  char replaceTarget[MAX_ZPATH];
} fsHandleData_t;

extern searchpath_t* fs_searchpaths;
extern char fs_gamedir[FS_OSPATH];
extern int fs_packFiles;
extern fsHandleData_t fsh[MAX_FILE_HANDLES];

extern struct cvar_s* fs_debug;
extern struct cvar_s* fs_homepath;
extern struct cvar_s* fs_basepath;
extern struct cvar_s* fs_basegame;
extern struct cvar_s* fs_cdpath;
extern struct cvar_s* fs_copyfiles;
extern struct cvar_s* fs_gamedirvar;  // "fs_game"
extern struct cvar_s* fs_dirbeforepak;

// ---- fs_paths.cpp -----------------------------------------------------------------
// True for a path with ".." or "::": such names never reach the operating system.
bool FS_HasRelativeParts(const char* path);
// The path without one leading "/" or "\\".
const char* FS_SkipLeadingSlash(const char* path);
// Runs of "/" and "\\" become one "/", in place.
void FS_CollapseSeparators(char* path);
// An archive entry's name as every lookup and listing sees it, made in place: separators
// "/", a run of them one, none in front. False for a name no lookup could reach (empty, or
// with ".." or "::").
bool FS_CleanEntryName(char* name);
// Fatal for an operating-system path ending in ".so" or ".pk3".
void FS_CheckFilenameIsMutable(const char* filename, const char* function);
// The string of a file-system variable, or "" before it is registered.
const char* FS_CvarString(const struct cvar_s* var);
int FS_CvarInteger(const struct cvar_s* var);

// ---- fs_archives.cpp --------------------------------------------------------------
typedef void (*fsReportFunc_t)(const char* text);
// Opens an archive for minizip over a file read with positioned reads and a small cache of its
// own; null when the file cannot be opened or is no zip archive. The file's open error, or 0
// when it opened, goes to *openError.
unzFile FS_OpenZip(const char* zipPath, int* openError = nullptr);
// Opens and indexes one archive; null when it is not a readable zip. Problems met while
// indexing (a damaged directory, impossible entry sizes) go to the report function. An archive
// that could not be opened for want of descriptors is not reported: *noDescriptor says so.
pack_t* FS_IndexArchive(const char* zipPath, fsReportFunc_t report, bool* noDescriptor = nullptr);
void FS_FreeArchive(pack_t* pack);
const packEntry_t* FS_FindInArchive(const pack_t* pack, const char* path);
// Positions an archive handle on an entry and opens it for reading; false on failure.
bool FS_OpenArchiveEntry(unzFile zip, unsigned long pos);

// ---- fs_handles.cpp ---------------------------------------------------------------
void FS_CheckInit();
// The slot of the table a handle names, whatever its generation.
int FS_HandleSlot(fileHandle_t f);
// The record of a handle that FS_HandleForFile gave out (or that the checks passed).
fsHandleData_t* FS_Record(fileHandle_t f);
// False for the handle of a file closed since; a handle never given out is a drop error.
bool FS_CheckHandle(fileHandle_t f);
// True when the injected fault of this step is due now (see FS_InjectFault).
bool FS_FaultHits(fsFault_t step);
fileHandle_t FS_HandleForFile();
// Closes the record in this slot without the start-up check (shutdown uses it); false when
// a write, the flush or the close failed. `durable` also waits until the bytes are on the disk.
bool FS_CloseHandleRecord(int slot, bool durable = false);
// Opens a loose file for reading: null unless it is a regular file whose length fits
// "length + 1" in an int; the length goes to *length.
FILE* FS_OpenLooseFile(const char* osPath, int* length);
// After an open of the file failed with err: when for want of descriptors, says so once for
// a run of such failures, naming the file as not opened rather than broken, and returns true.
bool FS_OpenFailed(const char* osPath, int err);
// An open succeeded, or the file system starts again: the next failure for want of
// descriptors is said again.
void FS_EndDescriptorRun();
// True when an open failed for want of descriptors and none has succeeded since.
bool FS_WantingDescriptors();
// True when a write may go to the place: nothing is there yet, or a regular file is; else
// says, naming the file, that it is refused.
bool FS_IsWritablePlace(const char* osPath, const char* name);

// ---- fs_replace.cpp ---------------------------------------------------------------
// Closes a file of FS_FOpenFileReplace without moving it into place: its temporary file goes.
void FS_AbandonFileReplace(int slot);

// ---- fs_list.cpp ------------------------------------------------------------------
// "\\" and ":" become "/", in place: how listings show names to the player.
void FS_ConvertSeparators(char* s);

// ---- fs_cmds.cpp ------------------------------------------------------------------
void FS_Path_f();
void FS_Dir_f();
void FS_NewDir_f();
void FS_TouchFile_f();
void FS_Which_f();
