// Savegame chunks: the writer and reader of one chunk (id, length, data packed or not,
// checksum) over the open savegame file, save paths, opening and closing, comments.
// Leans on the file system, the block checksum and the packer of sg_rle.cpp.
#include <climits>
#include <cstdint>

#include "core/com_misc.h"
#include "core/common.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/stringed.h"
#include "server/sv_local.h"
#include "skeletal/skeletal.h"

fileHandle_t fhSaveGame = 0;
int giSaveGameVersion = 0;
int gbSGWriteFailed = 0;
int ybSGReadIsTestOnly = 0;
int gbAlreadyDoingLoad = 0;
char saveGameComment[SG_COMMENT_SIZE];
char sLastSaveFileLoaded[SG_COMMENT_SIZE];

namespace {

byte* gpbCompBlock = nullptr;
int giCompBlockSize = 0;
// Bytes of the open file not read yet: no chunk may claim more than this.
int64_t sgReadRemaining = 0;
int64_t sgFileLength = 0;

bool VarSet(const char* name) {
  const cvar_t* v = Cvar_FindVar(name);
  return v && v->integer != 0;
}

// The packer's scratch, at least size bytes; reused across the chunks of one file.
byte* CompBlock(int size) {
  if (size > giCompBlockSize) {
    if (gpbCompBlock) Z_Free(gpbCompBlock);
    gpbCompBlock = static_cast<byte*>(Z_Malloc(size, TAG_TEMP_WORKSPACE, qfalse));
    giCompBlockSize = size;
  }
  return gpbCompBlock;
}

int ReadBytes(void* buffer, int length) {
  if (length <= 0) return 0;
  const int r = FS_Read(buffer, length, fhSaveGame);
  if (r > 0) sgReadRemaining -= r;
  return r > 0 ? r : 0;
}

void SeekBack(int count) {
  if (count <= 0) return;
  FS_Seek(fhSaveGame, -count, FS_SEEK_CUR);
  sgReadRemaining += count;
}

// A read failure: a drop error, or 0 in test-only mode. The block allocated for the chunk is
// freed either way, so nothing leaks past the error.
char lastReadError[MAX_STRING_CHARS];

int Fail(void* ownBlock, const char* message) {
  if (ownBlock) Z_Free(ownBlock);
  Y_strncpyz(lastReadError, message, sizeof(lastReadError));
  if (ybSGReadIsTestOnly) return 0;
  SG_Close();
  Com_Error(ERR_DROP, "%s", lastReadError);
}

int ReadChunk(unsigned int chid, void* buffer, int length, void** allocation, bool optional) {
  Com_DPrintf("Attempting read of chunk %s length %d\n", SG_GetChidText(chid), length);
  if (allocation) *allocation = nullptr;
  // A caller's buffer has no known size without a length.
  if (buffer && length <= 0)
    Com_Error(ERR_DROP, "SG_Read: chunk %s into a buffer of no length", SG_GetChidText(chid));

  uint32_t header[2];
  const int got = ReadBytes(header, sizeof(header));
  if (got != static_cast<int>(sizeof(header))) {
    if (optional) {
      SeekBack(got);
      return 0;
    }
    // A part of a header names no chunk: the file was cut.
    return Fail(nullptr, "Savegame file ends early");
  }
  const unsigned int loadedId = header[0];
  const int32_t storedLength = static_cast<int32_t>(header[1]);
  if (loadedId != chid) {
    if (optional) {
      SeekBack(got);
      return 0;
    }
    // The id texts share one static buffer: the loaded one is copied first.
    char loadedText[8];
    Y_strncpyz(loadedText, SG_GetChidText(loadedId), sizeof(loadedText));
    return Fail(nullptr, va("Loaded chunk ID (%s) does not match requested chunk ID (%s)",
                            loadedText, SG_GetChidText(chid)));
  }

  const bool packed = storedLength < 0;
  const int64_t dataLength = packed ? -static_cast<int64_t>(storedLength) : storedLength;
  if (length != 0 && dataLength != length)
    return Fail(nullptr, va("Loaded chunk (%s) has different length than requested",
                            SG_GetChidText(chid)));

  int32_t packedLength = 0;
  if (packed && ReadBytes(&packedLength, sizeof(packedLength)) != sizeof(packedLength))
    return Fail(nullptr, va("Error during loading chunk %s", SG_GetChidText(chid)));
  // What the file still holds bounds the chunk before anything is allocated; a packed block
  // of two bytes gives at most 127.
  const int64_t stored = packed ? packedLength : dataLength;
  if (stored < 0 || dataLength > INT_MAX - 1 || stored + 4 > sgReadRemaining ||
      (packed && dataLength > static_cast<int64_t>(packedLength) * 64))
    return Fail(nullptr, va("Error during loading chunk %s", SG_GetChidText(chid)));
  const int n = static_cast<int>(dataLength);

  byte* ownBlock = nullptr;
  byte* data = static_cast<byte*>(buffer);
  if (!data) {
    // One byte more, always zero, so that a chunk read as a string ends.
    ownBlock = static_cast<byte*>(Z_Malloc(n + 1, TAG_SAVEGAME, qfalse));
    ownBlock[n] = 0;
    data = ownBlock;
  }

  bool complete;
  if (!packed) {
    complete = ReadBytes(data, n) == n;
  } else {
    const int p = packedLength;
    byte* packedData = static_cast<byte*>(Z_Malloc(p > 0 ? p : 1, TAG_SAVEGAME, qfalse));
    complete = ReadBytes(packedData, p) == p && SG_UnpackRLE(packedData, p, data, n);
    Z_Free(packedData);
  }
  int32_t checksum = 0;
  if (complete) complete = ReadBytes(&checksum, sizeof(checksum)) == sizeof(checksum);
  if (!complete) return Fail(ownBlock, va("Error during loading chunk %s", SG_GetChidText(chid)));
  if (checksum != Com_BlockChecksum(data, n)) return Fail(ownBlock, "Failed checksum check for chunk");

  if (ownBlock) {
    if (allocation)
      *allocation = ownBlock;
    else
      Z_Free(ownBlock);
  }
  return n;
}

}  // namespace

const char* SG_GetChidText(unsigned int chid) {
  static char text[5];
  for (int i = 0; i < 4; i++) {
    const char c = static_cast<char>((chid >> (24 - 8 * i)) & 0xff);
    text[i] = c >= 32 && c < 127 ? c : '?';
  }
  text[4] = 0;
  return text;
}

int SG_Append(unsigned int chid, const void* data, int length) {
  Com_DPrintf("Attempting write of chunk %s length %d\n", SG_GetChidText(chid), length);
  if (VarSet("sv_testsave")) return 1;

  bool ok = length >= 0 && (data || length == 0) && fhSaveGame;
  if (ok) {
    const byte* bytes = static_cast<const byte*>(data);
    const int32_t checksum = length ? Com_BlockChecksum(bytes, length) : Com_BlockChecksum("", 0);
    int packedLength = -1;
    if (length > 0 && VarSet("sv_compress_saved_games") && length <= INT_MAX / 3) {
      // Twice the data for the packed form and once more to prove it unpacks back.
      byte* scratch = CompBlock(length * 3);
      packedLength = SG_PackRLE(bytes, length, scratch, length * 2);
      if (packedLength < 0 || packedLength >= length ||
          !SG_UnpackRLE(scratch, packedLength, scratch + length * 2, length) ||
          memcmp(scratch + length * 2, bytes, static_cast<size_t>(length)) != 0)
        packedLength = -1;
    }
    const uint32_t id = chid;
    int written = FS_Write(&id, sizeof(id), fhSaveGame);
    if (packedLength < 0) {
      const int32_t storedLength = length;
      written += FS_Write(&storedLength, sizeof(storedLength), fhSaveGame);
      written += FS_Write(bytes, length, fhSaveGame);
      written += FS_Write(&checksum, sizeof(checksum), fhSaveGame);
      ok = written == 12 + length;
    } else {
      const int32_t storedLength = -length;
      const int32_t p = packedLength;
      written += FS_Write(&storedLength, sizeof(storedLength), fhSaveGame);
      written += FS_Write(&p, sizeof(p), fhSaveGame);
      written += FS_Write(gpbCompBlock, packedLength, fhSaveGame);
      written += FS_Write(&checksum, sizeof(checksum), fhSaveGame);
      ok = written == 16 + packedLength;
    }
  }
  if (!ok) {
    Com_Printf("^1Failed to write %s chunk\n", SG_GetChidText(chid));
    gbSGWriteFailed = 1;
    return 0;
  }
  return 1;
}

const char* SG_LastReadError() { return lastReadError; }

int SG_Read(unsigned int chid, void* buffer, int length, void** allocation) {
  return ReadChunk(chid, buffer, length, allocation, false);
}

int SG_ReadOptional(unsigned int chid, void* buffer, int length, void** allocation) {
  return ReadChunk(chid, buffer, length, allocation, true);
}

const char* SG_AddSavePath(const char* name) {
  static char buffers[8][1024];
  static int next = 0;
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || strstr(name, "..") ||
      strstr(name, "::") || (name[0] && name[1] == ':'))
    return nullptr;
  // A longer name would be cut somewhere on its way to the file and back, and two names
  // could then share one file.
  if (strlen(name) > SG_MAX_NAME_LENGTH) return nullptr;
  // The name is the caller's, often a constant: the replacement happens in our copy.
  char clean[SG_MAX_NAME_LENGTH + 1];
  Y_strncpyz(clean, name, sizeof(clean));
  for (char* c = clean; *c; c++)
    if (*c == '/') *c = '_';
  char* path = buffers[next];
  next = (next + 1) & 7;
  Com_sprintf(path, sizeof(buffers[0]), "saves/%s.sav", clean);
  return path;
}

const char* SG_FillText(const char* key, const char* arg) {
  static char out[1024];
  const char* text = SE_GetString(key);
  if (!text || !text[0]) {
    // No string package: the key names the message, and what it was about still follows.
    if (arg && arg[0]) Com_sprintf(out, sizeof(out), "%s %s", key, arg);
    else Y_strncpyz(out, key, sizeof(out));
    return out;
  }
  const char* mark = strstr(text, "%s");
  if (!mark) {
    Y_strncpyz(out, text, sizeof(out));
  } else {
    const int head = static_cast<int>(mark - text);
    Com_sprintf(out, sizeof(out), "%.*s%s%s", head, text, arg, mark + 2);
  }
  return out;
}

int SG_Open(const char* name) {
  SG_Close();
  lastReadError[0] = 0;
  const char* path = SG_AddSavePath(name);
  const int fileLength = path ? FS_FOpenFileRead(path, &fhSaveGame, qtrue) : -1;
  if (!fhSaveGame || fileLength < 0) {
    if (fhSaveGame) FS_FCloseFile(fhSaveGame);
    fhSaveGame = 0;
    Com_DPrintf("^1%s\n", SG_FillText("MENUS_FAILED_TO_OPEN_SAVEGAME", path ? path : name));
    return 0;
  }
  sgReadRemaining = fileLength;
  sgFileLength = fileLength;
  int32_t version = 0;
  // Another version is refused before any chunk is applied.
  if (!SG_Read(MAKE_CHID('_', 'V', 'E', 'R'), &version, sizeof(version))) {
    SG_Close();
    return 0;
  }
  giSaveGameVersion = version;
  if (version != SG_VERSION) {
    SG_Close();
    Com_Printf("^1File \"%s\" has version # %d (expecting %d)\n", name, version, SG_VERSION);
    return 0;
  }
  return 1;
}

int SG_VerifyChunks() {
  const int64_t start = sgFileLength - sgReadRemaining;
  while (sgReadRemaining > 0) {
    // Only a header read whole names a chunk; a part of one is the end of a cut file.
    uint32_t header[2] = {0, 0};
    const int got = ReadBytes(header, sizeof(header));
    SeekBack(got);
    if (got != static_cast<int>(sizeof(header))) return Fail(nullptr, "Savegame file ends early");
    const uint32_t id = header[0];
    void* block = nullptr;
    const int64_t before = sgReadRemaining;
    const int n = SG_Read(id, nullptr, 0, &block);
    // A skeletal instance is rebuilt whole or not at all after the level has started again:
    // its chunk is checked here, while the running game can still go on.
    const char* damaged = block && id == T2_CHUNK_ID ? T2_CheckTholk2Chunk(block, n) : nullptr;
    if (block) Z_Free(block);
    if (!block || sgReadRemaining >= before) return 0;  // test-only mode: a failed chunk
    if (damaged) {
      Com_DPrintf("THK2 chunk: %s\n", damaged);
      return Fail(nullptr, va("Error during loading chunk %s", SG_GetChidText(id)));
    }
  }
  FS_Seek(fhSaveGame, static_cast<int>(start), FS_SEEK_SET);
  sgReadRemaining = sgFileLength - start;
  return 1;
}

int SG_Close() {
  const int closed = fhSaveGame ? FS_FCloseFile(fhSaveGame) : 1;
  fhSaveGame = 0;
  sgReadRemaining = 0;
  if (gpbCompBlock) Z_Free(gpbCompBlock);
  gpbCompBlock = nullptr;
  giCompBlockSize = 0;
  return closed;
}

int SG_GetSaveGameComment(const char* name, char* comment, char* mapName) {
  // One savegame is open at a time; a write or load under way keeps its file.
  if (fhSaveGame) return 0;
  char commentBuf[SG_COMMENT_SIZE];
  char mapBuf[SG_COMMENT_SIZE];
  int32_t stamp = 0;
  int result = 0;
  ybSGReadIsTestOnly = 1;
  if (SG_Open(name) &&
      SG_Read(MAKE_CHID('C', 'O', 'M', 'M'), commentBuf, sizeof(commentBuf)) &&
      SG_Read(MAKE_CHID('C', 'M', 'T', 'M'), &stamp, sizeof(stamp)) &&
      SG_Read(MAKE_CHID('M', 'P', 'C', 'M'), mapBuf, sizeof(mapBuf))) {
    commentBuf[SG_COMMENT_SIZE - 1] = 0;
    mapBuf[SG_COMMENT_SIZE - 1] = 0;
    if (comment) Y_strncpyz(comment, commentBuf, SG_COMMENT_SIZE);
    if (mapName) Y_strncpyz(mapName, mapBuf, SG_COMMENT_SIZE);
    result = stamp;
  }
  ybSGReadIsTestOnly = 0;
  SG_Close();
  return result;
}

int SG_GetSaveGameMapName(const char* name, char* mapName) {
  return SG_GetSaveGameComment(name, nullptr, mapName) != 0;
}

void SG_StoreSaveGameComment(const char* comment) {
  Y_strncpyz(saveGameComment, comment ? comment : "", sizeof(saveGameComment));
}

void SG_WipeSavegame(const char* name) {
  // The error path calls this before the file system may have started.
  if (!FS_Initialized()) return;
  const char* path = SG_AddSavePath(name);
  if (path) FS_DeleteUserGenFile(path);
}

void SG_Shutdown() {
  SG_Close();
  eSavedGameJustLoaded = SGJL_NOTHING;
  gbAlreadyDoingLoad = 0;
}
