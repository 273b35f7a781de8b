// The virtual file system: search paths over the base, home and CD roots with their
// ".pk3" archives, small integer file handles, whole-file reads and writes below home.
#pragma once

#include "shared/q_shared.h"

// Open modes of FS_FOpenFileByMode; the numbers are part of the game-module interface.
typedef enum {
  FS_READ = 0,
  FS_WRITE = 1,
  FS_APPEND = 2,
  FS_APPEND_SYNC = 3,
} fsMode_t;

// Seek origins of FS_Seek. The engine's own numbering, not the C library's.
typedef enum {
  FS_SEEK_CUR = 0,
  FS_SEEK_END = 1,
  FS_SEEK_SET = 2,
} fsOrigin_t;

#define MAX_FILE_HANDLES 64  // handles 1..63; 0 is never handed out

// ---- search paths, archives, listings --------------------------------------------

void FS_InitFilesystem();
void FS_Startup(const char* gameName);
void FS_Shutdown();
void FS_Restart();
qboolean FS_Initialized();  // the search path list is not empty

int FS_FileIsInPAK(const char* filename);  // 1 when an archive holds it, else -1

char** FS_ListFilteredFiles(const char* directory, const char* extension, const char* filter,
                            int* numFiles);
char** FS_ListFiles(const char* directory, const char* extension, int* numFiles);
void FS_FreeFileList(char** list);
int FS_GetFileList(const char* directory, const char* extension, char* listBuf, int bufSize);
int FS_GetModList(char* listBuf, int bufSize);
void FS_SortFileList(char** list, int count);
void FS_FilenameCompletion(const char* directory, const char* extension, qboolean stripExt,
                           void (*callback)(const char* s));
const char* FS_GetCurrentGameDir(bool emptyBase = false);

// Name rules shared by lookups and sorting: "/", "\\" and ":" are one separator, case folds.
int FS_FilenameCompare(const char* s1, const char* s2);  // 0 when equal
int FS_PathCmp(const char* s1, const char* s2);          // <0, 0, >0
int FS_HashFileName(const char* fname, int hashSize);

// ---- handles and file I/O ----------------------------------------------------------

int FS_FOpenFileRead(const char* filename, fileHandle_t* file, qboolean uniqueFILE);
fileHandle_t FS_FOpenFileWrite(const char* filename, qboolean safe = qtrue);
fileHandle_t FS_FOpenFileAppend(const char* filename);
int FS_FOpenFileByMode(const char* qpath, fileHandle_t* f, fsMode_t mode);
// Closes the file; false when a write, the flush or the close itself failed, so that
// what was written must not be trusted.
qboolean FS_FCloseFile(fileHandle_t f);

int FS_Read(void* buffer, int len, fileHandle_t f);
int FS_Write(const void* buffer, int len, fileHandle_t f);
void FS_Printf(fileHandle_t f, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);
int FS_Seek(fileHandle_t f, int offset, int origin);
void FS_ForceFlush(fileHandle_t f);

int FS_ReadFile(const char* qpath, void** buffer);  // length or -1; null buffer: size query
void FS_FreeFile(void* buffer);
// True once the whole file is in place; on a failure, said, the old file stays as it was.
qboolean FS_WriteFile(const char* qpath, const void* buffer, int size);

// Replacing a file only when the new one is whole: the writes go to a temporary file of this
// process beside the target, which the close moves over the target once every byte reached
// the disk; on any failure, or a plain FS_FCloseFile, the temporary file is deleted and the
// target left as it was. Each open removes what killed programs left in that directory.
fileHandle_t FS_FOpenFileReplace(const char* qpath);
qboolean FS_FCloseFileReplace(fileHandle_t f, const char* qpath);
// Moves the file over its target now and keeps the handle open for more writes, for a file
// that must be in place while it grows (the console log). False, with the handle closed and
// the old file kept, when what was written so far did not reach the disk.
qboolean FS_FCommitFileReplace(fileHandle_t f);

int FS_DeleteUserGenFile(const char* filename);
int FS_MoveUserGenFile(const char* oldFile, const char* newFile);  // 1 on success
int FS_SV_FOpenFileRead(const char* filename, fileHandle_t* fp);

char* FS_BuildOSPath(const char* base, const char* game, const char* qpath);
// Whether a regular file lies at the game path below home, whether or not it can be read.
bool FS_HomeFileExists(const char* qpath);
// False, with a warning, when a directory could not be created or the path is refused.
bool FS_CreatePath(const char* osPath);

// ---- test seam ---------------------------------------------------------------------
// Makes one step of writing fail the way a full or failing disk does: after `skip` steps
// of that kind have succeeded, the next one fails, once. FS_FAULT_NONE clears it.
typedef enum {
  FS_FAULT_NONE,
  FS_FAULT_OPEN,    // opening for writing or appending
  FS_FAULT_WRITE,   // one FS_Write
  FS_FAULT_FLUSH,   // the flush before a close, or of a sync write
  FS_FAULT_CLOSE,   // the close itself
  FS_FAULT_RENAME,  // FS_MoveUserGenFile
} fsFault_t;
void FS_InjectFault(fsFault_t step, int skip = 0);
