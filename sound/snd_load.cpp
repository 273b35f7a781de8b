// Loading a sound's file (language folders, WAV conversion) and keeping sound memory within
// its budget: the least-recently-used and level-end purges, and the "soundlist" and
// "soundinfo" reports.
#include <cstring>

#include "sound/snd_local.h"
#include "sound/snd_mp3.h"
#include "sound/snd_music.h"

// S_LoadSound finds and reads a file, then passes its image to the WAV or MP3 branch, which fills
// the sound's record with 16-bit samples at the output rate or with a compressed stream. Sample
// and stream memory comes from SND_mallocTagged, which may free older sounds on the spot to stay
// within a budget. Purging relies on the time and level that SND_TouchSFX stamps on a record, and
// releases data through S_FreeSfxData while the record keeps its slot. This flag is set for the
// length of a load, so that the level-end purge does nothing if it is called from inside one.
int gbInsideLoadSound;

namespace {

// Room for a 63-character name and its extension.
constexpr int kPathSize = MAX_QPATH + 8;

// The budget counts samples and stream headers together; dynamic music has its own tag and is left
// out.
int SoundBytes() { return Z_MemSize(TAG_SND_RAWDATA) + Z_MemSize(TAG_SND_MP3STREAMHDR); }

void* SND_mallocTagged(int bytes, memtag_t tag, sfx_t* sfx) {
  void* data = Z_Malloc(bytes, tag, qfalse);
  // Only a negative setting enforces the budget at each allocation: -10 means 10 << 20 = 10485760
  // bytes. Widening to 64 bits before the negation and the shift keeps large settings from
  // overflowing.
  if (s_soundpoolmegs && s_soundpoolmegs->integer < 0) {
    const int64_t budget = -static_cast<int64_t>(s_soundpoolmegs->integer) << 20;
    // The new block is already counted here, so memory may pass the budget for a moment. The loop
    // also ends when nothing more can be freed, and the allocation stands even if it is still
    // over.
    while (SoundBytes() > budget && SND_FreeOldestSound(sfx)) {
    }
  }
  return data;
}

short* SND_malloc(int bytes, sfx_t* sfx) {
  return static_cast<short*>(SND_mallocTagged(bytes, TAG_SND_RAWDATA, sfx));
}

// The sound a stream's blocks are allocated for, spared by the budget.
sfx_t* s_streamLoading;
// The MP3 code's allocation hook has no parameter for the sound, so the sound reaches it through
// s_streamLoading.
void* SND_mallocStream(int bytes, memtag_t tag) {
  return SND_mallocTagged(bytes, tag, s_streamLoading);
}

// Long voices stay compressed when that is smaller; the channels decode them as they play.
int LoadMp3Stream(sfx_t* sfx, const char* path, const byte* image, int length, int unpacked) {
  // The folder test uses the record's own name, not the path, so a voice read from a language
  // folder such as chr_d still qualifies. The size test keeps the addition of 2304 below from
  // overflowing.
  if (Y_stricmpn(sfx->sName, "sound/chars/", 12) || unpacked > INT32_MAX - 2304) return 0;
  mp3StreamedSound_t rec{};
  s_streamLoading = sfx;
  MP3_Alloc = SND_mallocStream;
  const int ok = MP3Stream_InitFromFile(&rec, image, length, path, unpacked + 2304, qfalse);
  s_streamLoading = nullptr;
  // The record is filled only after success, so on failure LoadMp3 can go on to decode the file
  // whole.
  if (!ok) return 0;
  sfx->eCompression = SFXC_MP3;
  sfx->fMaxVol = rec.fMaxVol;
  sfx->iSamples = rec.iSamples;
  sfx->pSoundData = reinterpret_cast<short*>(rec.pSoundData);
  sfx->pMP3StreamHeader = rec.pMP3StreamHeader;
  return 1;
}

// The last three characters are overwritten in place, so the path must already end in a
// three-letter extension: "a.wav" becomes "a.mp3".
void ReplaceExtension(char* path, const char* three) {
  const size_t len = strlen(path);
  if (len >= 3) memcpy(path + len - 3, three, 3);
}

// Reads the whole file at path; a found file is left in *image with its length returned.
int ReadAttempt(const char* path, void** image) {
  *image = nullptr;
  return FS_ReadFile(path, image);
}

// Converts mono samples of 1 or 2 bytes at rate to the output rate into the record.
int StoreSamples(sfx_t* sfx, const char* path, const byte* data, int samples, int rate,
                 int width) {
  // An unsupported width is turned into a negative count, so it shares the error path with a rate
  // that cannot be converted.
  const int count =
      (width == 1 || width == 2) ? S_ResampledCount(samples, rate, dma.speed) : -1;
  if (count < 0) {
    Com_Printf("%s has an unsupported sample format (%d bytes a sample at %d Hz)\n", path,
               width, rate);
    return 0;
  }
  // One spare sample keeps a sound of no samples from having no data block.
  sfx->pSoundData = SND_malloc((count + 1) * 2, sfx);
  sfx->eCompression = SFXC_PCM16;
  sfx->iSamples = count;
  const int peak = S_ResampleInto(sfx->pSoundData, count, data, samples, rate, dma.speed, width);
  // The spare sample is not part of iSamples: 100 samples take 202 bytes, and the last two hold
  // this zero.
  sfx->pSoundData[count] = 0;
  sfx->fMaxVol = static_cast<float>(peak);
  return 1;
}

// The WAV branch: the walk, then the conversion to the output rate.
int LoadWav(sfx_t* sfx, const char* path, const byte* image, int length) {
  const wavinfo_t info = GetWavinfo(path, image, length);
  if (info.iChannels != 1) {
    Com_Printf("%s is a stereo wav file\n", path);
    return 0;
  }
  // The fields are reset first, so that the early return below leaves a record with no samples.
  // AddLoopRequest refuses such a sound with an error.
  sfx->pSoundData = nullptr;
  sfx->eCompression = SFXC_PCM16;
  sfx->iSamples = 0;
  sfx->fMaxVol = 0;
  if (info.iDataOffset == 0) {
    // The walk found no samples it could place: a sound of no length.
    sfx->pSoundData = SND_malloc(2, sfx);
    sfx->pSoundData[0] = 0;
    return 1;
  }
  return StoreSamples(sfx, path, image + info.iDataOffset, info.iSamples, info.iRate,
                      info.iWidth);
}

// The MP3 branch: streamed, or decoded whole and converted like a WAV file.
int LoadMp3(sfx_t* sfx, const char* path, const byte* image, int length) {
  if (!MP3_IsValid(path, image, length, qfalse)) return 0;
  const int unpacked = MP3_GetUnpackedSize(path, image, length, qfalse);
  // The decode stops before a frame that would not fit, so a low estimate cannot overrun.
  constexpr int kSlack = 2314;
  // The upper limit keeps unpacked + kSlack within an int, both for the buffer's size and for the
  // decoder's limit.
  if (unpacked <= 0 || unpacked > INT32_MAX - kSlack) return 0;
  if (LoadMp3Stream(sfx, path, image, length, unpacked)) return 1;
  Com_DPrintf("S_LoadSound: Unpacking MP3 file \"%s\" to wav.\n", path);
  byte* pcm = static_cast<byte*>(Z_Malloc(unpacked + kSlack, TAG_TEMP_WORKSPACE, qfalse));
  const int bytes = MP3_UnpackRawPCM(path, image, length, pcm, unpacked + kSlack, qfalse);
  // A different size is only reported; what follows works with the number of bytes really decoded.
  if (bytes != unpacked) {
    Com_Printf("^3**** MP3 %s final unpack size %d different to previous value %d\n", path,
               bytes, unpacked);
  }
  int format = 0, rate = 0, width = 0, channels = 0, samples = 0, offset = 0;
  // The sample format is derived from the decoded size, and offset says where the samples begin
  // within pcm.
  int ok = bytes > 0 && MP3_FakeUpWAVInfo(path, image, length, bytes, &format, &rate, &width,
                                          &channels, &samples, &offset, qfalse);
  if (ok) ok = StoreSamples(sfx, path, pcm + offset, samples, rate, width);
  // The decoded copy is temporary, as StoreSamples has put the converted samples in a block of
  // their own. It is released whether or not that worked.
  Z_Free(pcm);
  return ok;
}

int LoadSoundFile(sfx_t* sfx) {
  const size_t nameLen = strlen(sfx->sName);
  // The length test also keeps the look at the fourth character from the end, below, inside the
  // string.
  if (nameLen <= 4 || sfx->sName[0] == '*') return 0;

  char path[kPathSize];
  Y_strncpyz(path, sfx->sName, sizeof(path));
  Y_strlwr(path);
  // A name without a three-letter extension gets one here, which ReplaceExtension depends on:
  // "sound/door" becomes "sound/door.wav".
  if (path[strlen(path) - 4] != '.') COM_DefaultExtension(path, sizeof(path), ".wav");

  // Voices come from the chosen language's folder, falling back to the English one.
  char* chars = strstr(path, "chars");
  bool substituted = false;
  if (chars) {
    // In this mode the WAV and MP3 files of each language are opened and closed at once, and
    // nothing is read from them. The folder name is put back afterwards, so the choice of language
    // below starts from "chars" again.
    if (com_buildScript && com_buildScript->integer) {
      for (const char* dir : {"chr_d", "chr_f", "chr_e"}) {
        memcpy(chars, dir, 5);
        // The null entry means the extension the path has now; the second pass tries the same name
        // as an MP3.
        for (const char* ext : {static_cast<const char*>(nullptr), "mp3"}) {
          if (ext) ReplaceExtension(path, ext);
          fileHandle_t f = 0;
          FS_FOpenFileRead(path, &f, qfalse);
          if (f) FS_FCloseFile(f);
        }
        ReplaceExtension(path, "wav");
      }
      memcpy(chars, "chars", 5);
    }
    const char* lang = s_language ? s_language->string : "";
    // A missing or different language setting gives null and keeps the English folder. The
    // replacement names have five letters like "chars", so they can be copied over it without
    // moving the rest of the path.
    const char* dir = !Y_stricmp(lang, "DEUTSCH")    ? "chr_d"
                      : !Y_stricmp(lang, "FRANCAIS") ? "chr_f"
                      : !Y_stricmp(lang, "ESPANOL")  ? "chr_e"
                                                     : nullptr;
    if (dir) {
      memcpy(chars, dir, 5);
      substituted = true;
    }
  }

  void* image = nullptr;
  int length = ReadAttempt(path, &image);
  // For a German voice named with .wav the order of attempts is chr_d WAV, chr_d MP3, chars WAV,
  // chars MP3, and the first file found wins.
  if (!image) {
    ReplaceExtension(path, "mp3");
    length = ReadAttempt(path, &image);
  }
  if (!image && substituted) {
    memcpy(chars, "chars", 5);
    ReplaceExtension(path, "wav");
    length = ReadAttempt(path, &image);
    if (!image) {
      ReplaceExtension(path, "mp3");
      length = ReadAttempt(path, &image);
    }
  }
  if (!image) return 0;

  SND_TouchSFX(sfx);
  int ok = 0;
  const size_t pathLen = strlen(path);
  // The path now names the file that was actually found, so its extension, not the one in the
  // sound's name, selects the branch.
  if (pathLen >= 4 && !Y_stricmp(path + pathLen - 4, ".mp3")) {
    ok = LoadMp3(sfx, path, static_cast<const byte*>(image), length);
  } else {
    ok = LoadWav(sfx, path, static_cast<const byte*>(image), length);
  }
  FS_FreeFile(image);
  return ok;
}

}  // namespace

int S_LoadSound(sfx_t* sfx) {
  gbInsideLoadSound = 1;
  int ok = 0;
  // An error raised during the load may leave by exception. If the flag stayed set, each later
  // SND_RegisterAudio_LevelLoadEnd would return without purging.
  try {
    ok = LoadSoundFile(sfx);
  } catch (...) {
    gbInsideLoadSound = 0;
    throw;
  }
  gbInsideLoadSound = 0;
  return ok;
}

void SND_TouchSFX(sfx_t* sfx) {
  // The extra millisecond protects a sound just used: touched at 1000 it is stamped 1001, and
  // SND_FreeOldestSound, which wants a stamp below the current time, can take it from 1002 on.
  sfx->iTimeLastUsed = Com_Milliseconds() + 1;
  sfx->iLevelLastUsedOn = static_cast<int16_t>(S_MediaLevel());
}

// Returns the bytes released, 0 if there were none. The pointers are nulled, so a second call does
// no harm, and the sizes are read before each block is freed.
int S_FreeSfxData(sfx_t* sfx) {
  int freed = 0;
  if (sfx->pSoundData) {
    freed += Z_Size(sfx->pSoundData);
    Z_Free(sfx->pSoundData);
    sfx->pSoundData = nullptr;
  }
  sfx->bInMemory = qfalse;
  if (sfx->pMP3StreamHeader) {
    freed += Z_Size(sfx->pMP3StreamHeader);
    Z_Free(sfx->pMP3StreamHeader);
    sfx->pMP3StreamHeader = nullptr;
  }
  return freed;
}

int SND_FreeOldestSound(sfx_t* spare) {
  int oldest = Com_Milliseconds();
  sfx_t* candidate = nullptr;
  if (s_numSfx < 2) return 0;
  // Slot 0 is passed over in both purges, so its data is never given up to save memory.
  for (int i = 1; i < s_numSfx; i++) {
    sfx_t* sfx = &s_knownSfx[i];
    if (sfx == spare || sfx->bMissing || !sfx->bInMemory) continue;
    if (sfx->iTimeLastUsed >= oldest) continue;
    bool playing = false;
    // A sound that any channel still refers to is kept, since the samples would otherwise
    // disappear while it plays.
    for (const channel_t& ch : s_channels) playing = playing || ch.pSfx == sfx;
    if (playing) continue;
    candidate = sfx;
    oldest = sfx->iTimeLastUsed;
  }
  if (!candidate) return 0;
  Com_DPrintf("SND_FreeOldestSound: freeing sound %s\n", candidate->sName);
  return S_FreeSfxData(candidate);
}

// This form has no sound to spare; those in use by a channel are still kept.
int SND_FreeOldestSound() { return SND_FreeOldestSound(nullptr); }

int SND_RegisterAudio_LevelLoadEnd(int bDeleteEverythingNotUsedThisLevel) {
  Com_DPrintf("SND_RegisterAudio_LevelLoadEnd():\n");
  // Freeing now could take memory from the very sound that is being loaded.
  if (gbInsideLoadSound) {
    Com_DPrintf("(Inside S_LoadSound (z_malloc recovery?), exiting...\n");
    Com_DPrintf("SND_RegisterAudio_LevelLoadEnd(): Ok\n");
    return 0;
  }
  int64_t loaded = SoundBytes();
  // Without the setting the budget is 25 << 20 = 26214400 bytes.
  const int64_t budget =
      static_cast<int64_t>(s_soundpoolmegs ? s_soundpoolmegs->integer : 25) << 20;
  bool freed = false;
  for (int i = 1; i < s_numSfx; i++) {
    sfx_t* sfx = &s_knownSfx[i];
    if (!sfx->bInMemory) continue;
    bool dump;
    if (bDeleteEverythingNotUsedThisLevel) {
      dump = sfx->iLevelLastUsedOn != S_MediaLevel();
    } else {
      // Sounds from earlier levels go in slot order, not by age, and only until the total fits the
      // budget. The other mode ignores the budget and drops whatever was not used on this level.
      if (loaded <= budget) break;
      dump = sfx->iLevelLastUsedOn < S_MediaLevel();
    }
    if (!dump) continue;
    Com_DPrintf("Dumping sfx_t \"%s\"\n", sfx->sName);
    if (S_FreeSfxData(sfx)) freed = true;
    // The total is taken again after each dump, because the test above decides by it whether to go
    // on.
    loaded = SoundBytes();
  }
  Com_DPrintf("SND_RegisterAudio_LevelLoadEnd(): Ok\n");
  return freed ? 1 : 0;
}

// Checks only the chunk header at the file's current position and does not search further. A short
// read, another name or an empty chunk all give 0, and after a full header the file stands at the
// chunk's data.
int S_FindWavChunk(fileHandle_t f, const char* chunk) {
  char id[4];
  if (FS_Read(id, 4, f) != 4) return 0;
  int32_t raw = 0;
  if (FS_Read(&raw, 4, f) != 4) return 0;
  const uint32_t len = static_cast<uint32_t>(LittleLong(raw));
  // The limit lets the rounded length fit an int.
  if (len > 0x0FFFFFFFu || memcmp(id, chunk, 4) != 0) return 0;
  // RIFF chunks are padded to an even length, so a length of 5 gives 6, while 6 stays 6.
  return static_cast<int>((len + 1) & ~1u);
}

int S_FileExists(const char* psFilename) {
  fileHandle_t f = 0;
  FS_FOpenFileRead(psFilename, &f, qtrue);
  if (!f) return 0;
  FS_FCloseFile(f);
  return 1;
}

void S_DisplayFreeMemory() {
  const int sound = SoundBytes();
  const int music = Z_MemSize(TAG_SND_DYNAMICMUSIC);
  if (!sound && !music) return;
  constexpr double kMB = 1024.0 * 1024.0;
  Com_Printf("\n%.2fMB audio data:  ( %.2fMB WAV/MP3 ) + ( %.2fMB Music )\n",
             (sound + music) / kMB, sound / kMB, music / kMB);
  int64_t thisLevel = 0;
  for (int i = 1; i < s_numSfx; i++) {
    const sfx_t& sfx = s_knownSfx[i];
    if (sfx.iLevelLastUsedOn != S_MediaLevel()) continue;
    if (sfx.pSoundData) thisLevel += Z_Size(sfx.pSoundData);
    if (sfx.pMP3StreamHeader) thisLevel += Z_Size(sfx.pMP3StreamHeader);
  }
  Com_Printf("%.2fMB in sfx_t alloc data (WAV/MP3) loaded this level\n", thisLevel / kMB);
}

void S_SoundInfo_f() {
  Com_Printf("----- Sound Info -----\n");
  if (!s_soundStarted) {
    Com_Printf("sound system not started\n");
  } else {
    Com_Printf("%5d stereo\n", dma.channels - 1);
    Com_Printf("%5d samples\n", dma.samples);
    Com_Printf("%5d samplebits\n", dma.samplebits);
    Com_Printf("%5d submission_chunk\n", dma.submission_chunk);
    Com_Printf("%5d speed\n", dma.speed);
    Com_Printf("0x%llx dma buffer\n",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(dma.buffer)));
    if (bMusic_IsDynamic) {
      S_PrintDynamicMusicState();
      Com_Printf("( Dynamic music set name: \"%s\" )\n", sInfoOnly_CurrentDynamicMusicSet);
    } else {
      if (s_allowDynamicMusic && !s_allowDynamicMusic->integer) {
        Com_Printf("( Dynamic music inhibited (s_allowDynamicMusic == 0) )\n");
      }
      if (tMusic_Info[eMusic_Explicit].hFile) {
        Com_Printf("Background file: %s\n", sMusic_BackgroundLoop);
      } else {
        Com_Printf("No background file.\n");
      }
    }
  }
  S_DisplayFreeMemory();
  Com_Printf("----------------------\n");
}

namespace {

// A name ending in a digit above the cap (not after another digit) whose "1" variant exists.
bool IsCappedVariant(const char* name, int cap) {
  const size_t len = strlen(name);
  if (len <= 2) return false;
  const char last = name[len - 1];
  const char before = name[len - 2];
  // With a cap of 2, "pain3" is capped if "pain1" is in the table. "pain2" is within the cap, and
  // "pain13" is not treated as a variant because a digit stands before the last one.
  if (last < '0' || last > '9' || last - '0' <= cap || (before >= '0' && before <= '9')) {
    return false;
  }
  char first[MAX_QPATH];
  Y_strncpyz(first, name, sizeof(first));
  first[len - 1] = '1';
  for (int i = 0; i < s_numSfx; i++) {
    if (!strcmp(s_knownSfx[i].sName, first)) return true;
  }
  return false;
}

}  // namespace

void S_SoundList_f() {
  bool wavOnly = false;
  bool shouldBeMP3 = false;
  int cap = 0;
  if (Cmd_Argc() == 2) {
    const char* arg = Cmd_Argv(1);
    if (!Y_stricmp(arg, "shouldbeMP3")) {
      shouldBeMP3 = true;
    } else if (!Y_stricmp(arg, "wavonly")) {
      wavOnly = true;
    } else if (!strcmp(arg, "1") || !strcmp(arg, "2") || !strcmp(arg, "3")) {
      // The exact comparison leaves a single digit, so "2" gives a cap of 2. An unknown word sets
      // no option, and the full list is printed.
      cap = arg[0] - '0';
    }
  } else {
    Com_Printf(
        "( additional (mutually exclusive) options available:\n'wavonly', 'ShouldBeMP3', "
        "'1'/'2'/'3' for %%d-variant capping )\n");
  }
  const int overhead = Cvar_VariableIntegerValue("s_mp3overhead");
  for (int pass = 0; pass < 2; pass++) {
    Com_Printf("\n");
    Com_Printf("                    InMemory?\n");
    Com_Printf("                    |\n");
    Com_Printf("                    |  LevelLastUsedOn\n");
    Com_Printf("                    |  |\n");
  }
  Com_Printf(" Slot   Smpls Type  |  |   Name\n");
  int64_t samples = 0;
  int64_t bytes = 0;
  for (int i = 0; i < s_numSfx; i++) {
    const sfx_t& sfx = s_knownSfx[i];
    // Keeps only loaded, unstreamed sounds whose samples take more memory than the s_mp3overhead
    // setting.
    if (shouldBeMP3 && (sfx.bMissing || sfx.pMP3StreamHeader || !sfx.pSoundData ||
                        Z_Size(sfx.pSoundData) <= overhead)) {
      continue;
    }
    if (wavOnly && sfx.eCompression != SFXC_PCM16) continue;
    const bool capped = cap && IsCappedVariant(sfx.sName, cap);
    if (sfx.bMissing) {
      Com_Printf("%5d Missing file: \"%s\"\n", i, sfx.sName);
      continue;
    }
    Com_Printf("%5d %7i [%s] %s %2d %s", i, sfx.iSamples,
               sSoundCompressionMethodStrings[sfx.eCompression], sfx.bInMemory ? "y" : "n",
               sfx.iLevelLastUsedOn, sfx.sName);
    // A capped variant is listed but left out of the totals, which show what would be resident
    // without it.
    if (capped) {
      Com_Printf("   ( Skipping, variant capped )");
      Com_Printf("\n");
      continue;
    }
    Com_Printf("\n");
    // Only sounds now in memory count, so the totals can be smaller than the list suggests.
    if (sfx.bInMemory) {
      if (sfx.pSoundData) bytes += Z_Size(sfx.pSoundData);
      if (sfx.pMP3StreamHeader) bytes += Z_Size(sfx.pMP3StreamHeader);
      samples += sfx.iSamples;
    }
  }
  Com_Printf(" Slot   Smpls Type  In? Lev  Name\n");
  Com_Printf("Total resident samples: %i %s ( not mem usage, see 'meminfo' ).\n",
             static_cast<int>(samples), wavOnly ? "(WAV only)" : "");
  Com_Printf("%d out of %d sfx_t slots used\n", s_numSfx, MAX_SFX);
  Com_Printf("%.2fMB bytes used when counting sfx_t->pSoundData + MP3 headers (if any)\n",
             bytes / 1024.0 / 1024.0);
  S_DisplayFreeMemory();
}
