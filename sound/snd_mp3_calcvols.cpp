// "mp3_calcvols": walks a directory tree and writes each MP3's decoded size and loudest level
// into the "#UNCOMP" and "#MAXVOL" entries of its ID3v1 tag, replacing each file whole.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/files.h"
#include "core/zone.h"
#include "platform/platform.h"
#include "sound/snd_mp3.h"
#include "sound/sound.h"

namespace {

// Runs as a batch job from the console. S_MP3_CalcVols_f turns the arguments into the flags below,
// clears the counters and calls R_CheckMP3s, which recurses through the directories and passes
// MP3s to CheckFile. A file that lacks the special tag info, or any readable one under -rescan,
// goes on to UpdateFile, which validates, measures and rewrites it. Flags, counters and error text
// are file-wide state shared by these steps, so they have to be reset before a scan starts.
// MP3_MeasureMaxVol uses none of that state, just the output rate.
int ybForceRescan, ybForceStereo;
int iFilesFound, iFilesUpdated, iErrors;
std::string strErrors;

const char kUsage[] = "Usage: mp3_calcvols [-rescan] <startdir>\ne.g. mp3_calcvols sound/chars\n";

// The bounded copy of the tag fields: zero padded, no terminator when the text fills it.
void PutField(byte* field, int size, const char* text) {
  // strnlen stops at size, so a longer text is cut: 40 characters for a 30 byte field copy 30
  // bytes and leave the memset nothing to clear.
  const size_t n = strnlen(text, static_cast<size_t>(size));
  memcpy(field, text, n);
  memset(field + n, 0, static_cast<size_t>(size) - n);
}

void AddError(const char* format, const char* path) {
  char line[MAX_OSPATH + 64];
  // snprintf cuts a path that is too long for the line but still terminates it, so the entry stays
  // in the report.
  snprintf(line, sizeof(line), format, path);
  strErrors += line;
  iErrors++;
}

// The file's loudest level, or 0 after an error that ends the command was raised.
float MeasureLevel(const char* path, const byte* data, int length, int size) {
  // Forced stereo skips the decode and records 128, the highest level MP3_MeasureMaxVol can
  // return.
  if (ybForceStereo) return 128.0f;
  byte* pcm = static_cast<byte*>(Z_Malloc(size + 10, TAG_TEMP_WORKSPACE));
  const int got = MP3_UnpackRawPCM(path, data, length, pcm, size + 10, qfalse);
  int format, rate, width, channels, samples, offset;
  const bool info = got == size && MP3_FakeUpWAVInfo(path, data, length, got, &format, &rate,
                                                     &width, &channels, &samples, &offset, qfalse);
  const float level = info ? MP3_MeasureMaxVol(pcm, samples, rate) : 0;
  // The workspace is freed before the size check, because Com_Error does not come back to this
  // function.
  Z_Free(pcm);
  if (got != size)
    Com_Error(ERR_DROP, "******* Whoah! MP3 %s unpacked to %d bytes, but size calc said %d!\n", path,
              got, size);
  return level;
}

void UpdateFile(const char* path, const byte* data, int length) {
  // An invalid file is reported and counted and the scan goes on, while a zero size or a size
  // mismatch ends the whole command.
  if (!MP3_IsValid(path, data, length, ybForceStereo ? qtrue : qfalse)) {
    Com_Printf("*********** File was not a valid MP3!: \"%s\"\n", path);
    AddError("Not game-legal MP3 format: \"%s\"\n", path);
    return;
  }
  const int size = MP3_GetUnpackedSize(path, data, length, ybForceStereo ? qtrue : qfalse);
  if (!size) Com_Error(ERR_DROP, "******* This MP3 should be deleted: \"%s\"\n", path);
  const float level = MeasureLevel(path, data, length, size);

  // old points at the existing tag inside data. Starting from a copy of it keeps bytes 125 to 127,
  // which the fields below don't cover; in a new tag they are zero.
  const byte* old = nullptr;
  MP3_ReadSpecialTagInfo(data, length, &old, nullptr, nullptr);
  byte tag[MP3_TAG_BYTES] = {};
  if (old) {
    memcpy(tag, old, sizeof(tag));
  } else {
    memcpy(tag, "TAG", 3);
  }
  // The title is the file's name without its directory and extension.
  const char* slash = strrchr(path, '/');
  std::string title = slash ? slash + 1 : path;
  const size_t dot = title.rfind('.');
  if (dot != std::string::npos) title.resize(dot);
  char text[64];
  PutField(tag + 3, 30, title.c_str());
  PutField(tag + 33, 30, "Quorvel Studio");
  snprintf(text, sizeof(text), "%s %d", sKEY_UNCOMP, size);
  PutField(tag + 63, 30, text);
  memcpy(tag + 93, "2002", 4);
  snprintf(text, sizeof(text), "%s %g", sKEY_MAXVOL, level);
  PutField(tag + 97, 28, text);

  // The new file is written beside the old one and moved over it only when whole, so a
  // failed write never leaves a file cut short.
  const fileHandle_t f = FS_FOpenFileReplace(path);
  if (!f) {
    Com_Printf("*********** Failed to re-open for write \"%s\"!\n", path);
    AddError("Failed to re-open for write: \"%s\"\n", path);
    return;
  }
  // The old tag is the last MP3_TAG_BYTES of the data. Leaving it out of the body lets the new tag
  // replace it instead of following it.
  const int body = old ? length - MP3_TAG_BYTES : length;
  bool written = FS_Write(data, body, f) == body;
  // The call stands before the && so that the tag is written even after a short body. The close
  // below comes first in its condition for the same reason: the handle is closed whatever the
  // writes returned.
  written = FS_Write(tag, sizeof(tag), f) == static_cast<int>(sizeof(tag)) && written;
  if (!FS_FCloseFileReplace(f, path) || !written) {
    Com_Printf("*********** Failed write to file \"%s\"!\n", path);
    AddError("Failed to write: \"%s\"\n", path);
    return;
  }
  iFilesUpdated++;
}

void CheckFile(const char* path, bool first) {
  Com_Printf("%sFound file: %s", first ? "\n" : "", path);
  iFilesFound++;
  void* buffer = nullptr;
  const int length = FS_ReadFile(path, &buffer);
  if (length < 0 || !buffer) return;
  const byte* data = static_cast<const byte*>(buffer);
  if (MP3_ReadSpecialTagInfo(data, length, nullptr, nullptr, nullptr) && !ybForceRescan) {
    Com_Printf(" ( OK )\n");
    FS_FreeFile(buffer);
    return;
  }
  Com_Printf(" ( Updating )\n");
  // An error raised while updating can unwind through here, so the file buffer is freed before it
  // travels on.
  try {
    UpdateFile(path, data, length);
  } catch (...) {
    FS_FreeFile(buffer);
    throw;
  }
  FS_FreeFile(buffer);
}

// Frees a file list however the scan leaves the directory.
struct FileList {
  int count = 0;  // before names, which fills it
  char** names;
  FileList(const char* dir, const char* extension) : names(FS_ListFiles(dir, extension, &count)) {}
  ~FileList() { FS_FreeFileList(names); }
  // A copy would pass the same list to FS_FreeFileList twice.
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
};

void R_CheckMP3s(const char* dir) {
  Com_Printf(".");
  {
    // Subdirectories are finished before the directory's own files. The inner block frees their
    // list before the MP3 list is taken, but each level holds its list while it recurses.
    FileList subs(dir, "/");
    for (int i = 0; i < subs.count; i++) {
      std::string name = subs.names[i];
      while (!name.empty() && name.back() == '/') name.pop_back();
      // Not every file system lists these, or lists them first: they go by name.
      if (name.empty() || name == "." || name == "..") continue;
      R_CheckMP3s((std::string(dir) + "/" + name).c_str());
    }
  }
  FileList files(dir, ".mp3");
  for (int i = 0; i < files.count; i++)
    CheckFile((std::string(dir) + "/" + files.names[i]).c_str(), i == 0);
}

}  // namespace

float MP3_MeasureMaxVol(const byte* pcm, int samples, int inRate) {
  const int outRate = dma.speed > 0 ? dma.speed : inRate;
  const float step = static_cast<float>(inRate) / static_cast<float>(outRate);
  // The negated test also catches NaN, which 0 / 0 gives when neither rate is known.
  if (!(step > 0) || samples <= 0) return 0;
  const int count = static_cast<int>(samples / step);
  // The position counts in 1/256 samples. From 44100 to 22050 Hz the step is 2 and fixedStep 512,
  // so samples 0, 2, 4 are read; from 11025 to 22050 Hz fixedStep is 128 and each sample is read
  // twice.
  const unsigned fixedStep = static_cast<unsigned>(step * 256);
  unsigned counter = 0;
  int peak = 0;
  for (int i = 0; i < count; i++) {
    const unsigned index = counter >> 8;
    counter += fixedStep;
    if (index >= static_cast<unsigned>(samples)) break;
    int16_t v;
    memcpy(&v, pcm + index * 2, sizeof(v));
    // Widened to int first, as 32768 does not fit in 16 bits. The shift maps 0..32768 to 0..128,
    // so a sample of magnitude under 256 counts as silence.
    const int level = std::abs(static_cast<int>(v)) >> 8;
    if (level > peak) peak = level;
  }
  return static_cast<float>(peak);
}

void S_MP3_CalcVols_f() {
  const int argc = Cmd_Argc();
  if (argc < 2 || argc > 4) {
    Com_Printf("%s", kUsage);
    return;
  }
  S_StopAllSounds();
  // These outlive a run, and one that ended in an error leaves its counts behind.
  ybForceRescan = ybForceStereo = 0;
  iFilesFound = iFilesUpdated = iErrors = 0;
  strErrors.clear();
  // Stands when only options are given; of several plain arguments the last one wins.
  char startDir[64] = "sound";
  for (int i = 1; i < argc; i++) {
    const char* arg = Cmd_Argv(i);
    if (arg[0] != '-') {
      Y_strncpyz(startDir, arg, sizeof(startDir));
    } else if (!Y_stricmp(arg, "-rescan")) {
      ybForceRescan = 1;
    } else if (!Y_stricmp(arg, "-stereo")) {
      ybForceStereo = 1;
    } else {
      Com_Printf("%s", kUsage);
      return;
    }
  }
  Com_Printf("Starting Scan for Updates in Dir: %s\n", startDir);
  R_CheckMP3s(startDir);
  Com_Printf("\n%d files found/scanned, %d files updated      ( %d errors total)\n", iFilesFound,
             iFilesUpdated, iErrors);
  if (iErrors) Com_Printf("\nBad Files:\n%s\n", strErrors.c_str());
}
