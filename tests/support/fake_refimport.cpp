// The fake renderer import table: each service is the smallest honest version of the
// engine's, kept in this file's state so tests can read what the renderer did with it.
#include "support/fake_refimport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "core/core.h"
#include "platform/platform.h"
#include "renderer/tr_local.h"
#include "support/console_state.h"
#include "support/fake_gl.h"

namespace fakeri {
namespace {

// Serves the renderer's engine calls from maps and flags at file scope, so the tables handed out
// by Table share one state that tests set and read through the functions at the end. Malloc notes
// the size and tag of each block, and the frees, tag totals and leak counts work from those notes.
// Files are strings by path: reads copy from them, and written bytes wait aside until FCloseFile
// stores them. Error, and misuse such as freeing an unknown block, throws RefError instead of
// returning. Reset clears this state but not variables and commands, which live in the core.
struct block_t {
  int size;
  memtag_t tag;
};

std::map<void*, block_t> blocks;
std::map<int, std::string> printed;
std::map<std::string, std::string> files;
std::map<std::string, std::deque<std::pair<void*, unsigned int>>> stored;
bool lowMemory;
int now = 1000;
int reads;
std::map<std::string, int> readsByPath;  // FS_ReadFile and FS_FOpenFileRead calls
// Files opened with FS_FOpenFileRead: the bytes and how far they have been read, by handle.
std::map<fileHandle_t, std::pair<std::string, size_t>> openFiles;
// Reading and writing draw from this one counter, so a handle is in at most one of the two
// open-file maps. It starts at 1 because 0 reports a failed open, and Reset leaves it alone, so a
// stale handle cannot match a newer file.
fileHandle_t nextHandle = 1;

std::string Format(const char* fmt, va_list args) {
  char buf[4096];
  // Text beyond 4095 characters is cut off.
  std::vsnprintf(buf, sizeof(buf), fmt, args);
  return buf;
}

void Printf(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = Format(fmt, args);
  va_end(args);
  // The record takes every level, without the colour code; only the two levels below reach the
  // console as well. Passing the text through "%s" keeps a percent sign in it from being read as a
  // format again.
  printed[level] += text;
  if (level == PRINT_ALL) Com_Printf("%s", text.c_str());
  if (level == PRINT_WARNING) Com_Printf("^3%s", text.c_str());
}

void Error(int level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = Format(fmt, args);
  va_end(args);
  // The throw unwinds out of the renderer, so code after a call to Error does not run. The text
  // goes into the exception and not into printed.
  throw RefError{level, text};
}

int Milliseconds() { return now; }

void* Malloc(int size, memtag_t tag, qboolean zeroFill, int alignment) {
  size_t align = alignment < 16 ? 16 : static_cast<size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up: 20
  // bytes at the least alignment of 16 become 32. A size of 0 still allocates one unit and so
  // gives a real block.
  size_t bytes = (static_cast<size_t>(size) + align - 1) / align * align;
  void* p = std::aligned_alloc(align, bytes ? bytes : align);
  if (zeroFill) std::memset(p, 0, bytes);
  // The size asked for is kept, not the rounded one, so Free and BytesUnder report 20 in that
  // example.
  blocks[p] = {size, tag};
  return p;
}

int Free(void* p) {
  auto it = blocks.find(p);
  // A null pointer or a second free of the same block ends here too, which makes such mistakes
  // show in a test.
  if (it == blocks.end()) throw RefError{ERR_FATAL, "Z_Free: not a block of the fake zone"};
  int size = it->second.size;
  blocks.erase(it);
  std::free(p);
  return size;
}

int MemSize(memtag_t tag) { return BytesUnder(tag); }

void MorphTag(void* p, memtag_t tag) {
  auto it = blocks.find(p);
  // An unknown pointer is ignored here, unlike in Free.
  if (it != blocks.end()) it->second.tag = tag;
}

void HunkClearToMark() {
  for (auto it = blocks.begin(); it != blocks.end();) {
    // Only blocks under these two tags go; the rest stay live. The iterator comes from erase,
    // because the erased one is no longer valid.
    if (it->second.tag == TAG_HUNKALLOC || it->second.tag == TAG_HUNKMISCMODELS) {
      std::free(it->first);
      it = blocks.erase(it);
    } else {
      ++it;
    }
  }
}

bool LowPhysicalMemory() { return lowMemory; }
const char* GetString(const char* reference) { return reference; }

int ReadFile(const char* name, void** buf) {
  // Missing files and length queries count here, while reads counts only calls that deliver bytes.
  readsByPath[name]++;
  auto it = files.find(name);
  if (it == files.end()) {
    if (buf) *buf = nullptr;
    return -1;
  }
  if (buf) reads++;
  int length = static_cast<int>(it->second.size());
  if (buf) {
    // The block comes from the fake zone, so it shows under TAG_FILESYS until FreeFile. The extra
    // byte holds a terminator for callers that parse text, and is not part of the returned length.
    char* data = static_cast<char*>(Malloc(length + 1, TAG_FILESYS, qfalse, 16));
    std::memcpy(data, it->second.data(), length);
    data[length] = 0;
    *buf = data;
  }
  return length;
}

void FreeFile(void* buf) {
  if (!buf) throw RefError{ERR_FATAL, "FS_FreeFile( NULL )"};
  Free(buf);
}

int FileExists(const char* name) { return files.count(name) != 0; }

// The files directly in a directory with an extension, in name order, as FS_ListFiles names them.
char** ListFiles(const char* directory, const char* extension, int* numFiles) {
  const std::string prefix = std::string(directory) + "/";
  const std::string ext = extension ? extension : "";
  std::vector<std::string> names;
  for (const auto& [path, text] : files) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = path.substr(prefix.size());
    // A slash in the rest means a subdirectory: for "shaders", the path "shaders/a.shader" is
    // listed as "a.shader" and "shaders/x/b.shader" is skipped. A null extension has become an
    // empty one, which matches any name.
    if (rest.find('/') != std::string::npos || rest.size() < ext.size()) continue;
    if (rest.compare(rest.size() - ext.size(), ext.size(), ext) != 0) continue;
    names.push_back(rest);
  }
  *numFiles = static_cast<int>(names.size());
  if (names.empty()) return nullptr;
  // One more entry than there are names stays null, and FreeFileList stops at it. The list and its
  // strings are outside the fake zone, so they must go back through FreeFileList and do not show
  // in LiveBlocks.
  char** list = static_cast<char**>(std::calloc(names.size() + 1, sizeof(char*)));
  for (size_t i = 0; i < names.size(); i++) list[i] = strdup(names[i].c_str());
  return list;
}

void FreeFileList(char** list) {
  if (!list) return;
  for (char** p = list; *p; p++) std::free(*p);
  std::free(list);
}

int FOpenFileRead(const char* name, fileHandle_t* f, qboolean) {
  readsByPath[name]++;
  auto it = files.find(name);
  if (it == files.end()) {
    *f = 0;
    return -1;
  }
  reads++;
  *f = nextHandle++;
  // The handle holds its own copy of the bytes, so changing or removing the file later does not
  // disturb a read under way.
  openFiles[*f] = {it->second, 0};
  return static_cast<int>(it->second.size());
}

int Read(void* buffer, int len, fileHandle_t f) {
  auto it = openFiles.find(f);
  if (it == openFiles.end()) throw RefError{ERR_FATAL, "FS_Read: not an open file"};
  auto& [bytes, at] = it->second;
  // A read takes at most what is left: on a 10-byte file, three reads of 6 give 6, 4 and 0. A
  // negative length reads nothing.
  const size_t n = std::min(static_cast<size_t>(len < 0 ? 0 : len), bytes.size() - at);
  std::memcpy(buffer, bytes.data() + at, n);
  at += n;
  return static_cast<int>(n);
}

// Files opened for writing: the name and the bytes so far; closing one stores it.
std::map<fileHandle_t, std::pair<std::string, std::string>> writtenFiles;
bool writesFail;
bool writesShort;  // opened files take no bytes, as on a full disk

fileHandle_t FOpenFileWrite(const char* name, qboolean) {
  if (writesFail) return 0;
  const fileHandle_t f = nextHandle++;
  // An existing file of this name stays readable with its old bytes until the handle is closed.
  writtenFiles[f] = {name, ""};
  return f;
}

int Write(const void* buffer, int len, fileHandle_t f) {
  auto it = writtenFiles.find(f);
  if (it == writtenFiles.end()) throw RefError{ERR_FATAL, "FS_Write: not a file open for writing"};
  // The flag is looked at on each write, so a test can let a file open and take some bytes before
  // the disk fills.
  if (writesShort) return 0;
  it->second.second.append(static_cast<const char*>(buffer), len < 0 ? 0 : len);
  return len;
}

// As the engine's: the whole file in place, or the old one kept and false.
qboolean WriteFile(const char* name, const void* buffer, int size) {
  if (writesFail || writesShort) return qfalse;
  files[name] = std::string(static_cast<const char*>(buffer), size < 0 ? 0 : size);
  return qtrue;
}

void FCloseFile(fileHandle_t f) {
  // The reading side is tried first, and closing such a handle stores nothing. A handle already
  // closed is in neither map and throws.
  if (openFiles.erase(f)) return;
  auto it = writtenFiles.find(f);
  if (it == writtenFiles.end()) throw RefError{ERR_FATAL, "FS_FCloseFile: not an open file"};
  // Whatever was gathered replaces the old file, even nothing at all when the writes were short.
  files[it->second.first] = it->second.second;
  writtenFiles.erase(it);
}

// Blocks are the caller's zone's; a block loaded back goes to the loader.
int PDStore(const char* name, void* data, unsigned int length) {
  // Only the pointer is kept, so the block must stay allocated until it is loaded. Blocks stored
  // under one name queue up and come back oldest first.
  stored[name].emplace_back(data, length);
  return 1;
}

void* PDLoad(const char* name, unsigned int* length) {
  // Cleared first, so a name with nothing stored gives null and length 0.
  if (length) *length = 0;
  auto it = stored.find(name);
  if (it == stored.end() || it->second.empty()) return nullptr;
  const auto [data, size] = it->second.front();
  it->second.pop_front();
  if (length) *length = size;
  return data;
}

int CullWorldBox(const cplane_t*, const float[2][3]) { return 1; }
int PointContents(const vec3_t, clipHandle_t) { return 0; }  // an empty level
bool inGameCinematic;
int InGameCinematic() { return inGameCinematic; }
void InitInput(void*) {}
void NoInput() {}

}  // namespace

int FileReads() { return reads; }
int OpenFiles() { return static_cast<int>(openFiles.size() + writtenFiles.size()); }
void SetWritesFail(bool fail) { writesFail = fail; }
void SetWritesShort(bool shortWrites) { writesShort = shortWrites; }
void SetInGameCinematic(bool running) { inGameCinematic = running; }

int Reads(const std::string& path) {
  auto it = readsByPath.find(path);
  return it == readsByPath.end() ? 0 : it->second;
}

rendererImport_t Table() {
  // Services not set below stay null.
  rendererImport_t t{};
  t.Printf = Printf;
  t.Error = Error;
  t.Milliseconds = Milliseconds;
  t.Hunk_ClearToMark = HunkClearToMark;
  t.Malloc = Malloc;
  t.Free = Free;
  t.Z_MemSize = MemSize;
  t.Z_MorphMallocTag = MorphTag;
  t.Cmd_ExecuteString = Cmd_ExecuteString;
  t.Cmd_Argc = Cmd_Argc;
  t.Cmd_Argv = Cmd_Argv;
  t.Cmd_ArgsBuffer = Cmd_ArgsBuffer;
  t.Cmd_AddCommand = Cmd_AddCommand;
  t.Cmd_RemoveCommand = Cmd_RemoveCommand;
  t.Cvar_Set = Cvar_Set;
  t.Cvar_Get = Cvar_Get;
  t.Cvar_SetValue = Cvar_SetValue;
  t.Cvar_CheckRange = Cvar_CheckRange;
  t.Cvar_VariableStringBuffer = Cvar_VariableStringBuffer;
  t.Cvar_VariableString = Cvar_VariableString;
  t.Cvar_VariableValue = Cvar_VariableValue;
  t.Cvar_VariableIntegerValue = Cvar_VariableIntegerValue;
  t.LowPhysicalMemory = LowPhysicalMemory;
  t.SE_GetString = GetString;
  t.FS_FreeFile = FreeFile;
  t.FS_ReadFile = ReadFile;
  t.FS_FileExists = FileExists;
  t.FS_ListFiles = ListFiles;
  t.FS_FreeFileList = FreeFileList;
  t.FS_FOpenFileRead = FOpenFileRead;
  t.FS_Read = Read;
  t.FS_FCloseFile = FCloseFile;
  t.FS_FOpenFileWrite = FOpenFileWrite;
  t.FS_Write = Write;
  t.FS_WriteFile = WriteFile;
  t.CM_CullWorldBox = CullWorldBox;
  t.CM_PointContents = PointContents;
  t.CM_DrawDebugSurface = [](void (*)(int, int, float*)) {};  // no collision surfaces here
  t.CL_IsRunningInGameCinematic = InGameCinematic;
  t.IN_Init = InitInput;
  t.IN_Shutdown = NoInput;
  t.IN_Restart = NoInput;
  t.PD_Store = PDStore;
  t.PD_Load = PDLoad;
  return t;
}

void Reset() {
  // Blocks still held are freed before the store forgets its pointers, so a stored block from the
  // fake zone does not leak.
  FreeAll();
  printed.clear();
  files.clear();
  stored.clear();
  openFiles.clear();
  writtenFiles.clear();
  writesFail = false;
  writesShort = false;
  inGameCinematic = false;
  reads = 0;
  readsByPath.clear();
  lowMemory = false;
  now = 1000;
}

// Asking for a level that printed nothing creates an empty entry, so the reference is good. It
// ends with the next ClearPrinted, ForgetRecorded or Reset.
const std::string& Printed(int level) { return printed[level]; }
void ClearPrinted() { printed.clear(); }

int BytesUnder(memtag_t tag) {
  int total = 0;
  for (const auto& [p, b] : blocks) total += b.tag == tag ? b.size : 0;
  return total;
}

int LiveBlocks() { return static_cast<int>(blocks.size()); }

void FreeAll() {
  // The persistent store is not touched, so a zone block stored there must not be loaded after
  // this.
  for (const auto& [p, b] : blocks) std::free(p);
  blocks.clear();
}

void ForgetRecorded() {
  // Files, blocks and read counts stay, so a later run still sees them.
  printed.clear();
  fakegl::ClearCalls();
  Sys_TakeCapturedOutput();
}

void SetLowPhysicalMemory(bool low) { lowMemory = low; }
void AdvanceMilliseconds(int msec) { now += msec; }
std::map<std::string, std::string>& Files() { return files; }

int StoredBlocks(const char* name) {
  auto it = stored.find(name);
  return it == stored.end() ? 0 : static_cast<int>(it->second.size());
}

void StartRendererOnce() {
  static bool started;
  if (started) return;
  // Set before the work, so a start that throws is not tried again.
  started = true;
  StartQuietConsoleOnce();
  R_SetGLDispatch(fakegl::Table());
  // The import table must be in place before R_Register, which reaches the engine's variables
  // through it.
  ri = Table();
  R_Register();
}

}  // namespace fakeri
