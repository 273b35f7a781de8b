// Background music tracks: opening one in a music record (MP3 held in memory or streamed from
// disk, PCM WAV streamed from disk), feeding it into the raw-sample stream, starting and
// stopping the background music, and the "music" and "stopmusic" commands.
#include <algorithm>
#include <cstring>

#include "core/zone.h"
#include "sound/snd_music.h"

// Keeps one record per music piece and feeds the sound output from it. S_StartBackgroundTrack
// chooses between a plain track, opened in the eMusic_Explicit record, and a dynamic set whose
// pieces are opened for caching; S_StartBackgroundTrack_Actual opens one record as MP3 or WAV.
// S_UpdateBackgroundTrack_Actual has to be called again and again to top up the raw ring and to
// loop the track. A record's hFile tells whether it can sound: 0 is closed, MUSIC_HFILE_IN_MEMORY
// stands for loaded bytes, and other values are open files.
MusicInfo_t tMusic_Info[eMusic_NUMBEROF];
int bMusic_IsDynamic;
MusicState_e eMusic_StateRequest;
MusicState_e eMusic_StateActual;
char gsIntroMusic[MAX_QPATH];
char gsLoopMusic[MAX_QPATH];
char sMusic_BackgroundLoop[MAX_QPATH];
char sInfoOnly_CurrentDynamicMusicSet[MAX_QPATH];

namespace {

// name cut to keep characters, with ".mp3" when it has no extension.
void MusicFileName(char (&out)[MUSIC_NAME_BUFFER], const char* name, int keep) {
  // keep counts characters, so the copy gets one more for the terminator. The extension is added
  // after the cut and so is never cut itself.
  Y_strncpyz(out, name, keep + 1);
  COM_DefaultExtension(out, sizeof(out), ".mp3");
}

void CloseTrackFile(MusicInfo_t* m) {
  // The in-memory marker is no real handle and must not reach the file system. Clearing hFile is
  // enough to silence the record, and loaded bytes stay for a later start.
  if (m->hFile && m->hFile != MUSIC_HFILE_IN_MEMORY) FS_FCloseFile(m->hFile);
  m->hFile = 0;
}

void FreeLoadedData(MusicInfo_t* m) {
  if (m->pLoadedData) Z_Free(m->pLoadedData);
  m->pLoadedData = nullptr;
  // The name goes with the bytes, because StartMusic takes a matching name as proof that the piece
  // is loaded.
  m->sLoadedDataName[0] = 0;
  m->iFileLength = 0;
}

// The fade record shares the bytes of the piece it copied: once any piece's bytes go, it
// must not sound again.
void ForgetFadeCopy() {
  MusicInfo_t& fade = tMusic_Info[eMusic_Fade];
  fade.hFile = 0;
  fade.bPlaying = 0;
  fade.pLoadedData = nullptr;
}

// Leaves the file just past a leading ID3v2 tag that it holds whole, or at its start; the
// offset it left it at.
int SkipLeadingTag(MusicInfo_t* m) {
  byte head[10];
  const int got = FS_Read(head, sizeof(head), m->hFile);
  const int tag = MP3_ID3v2TagBytes(head, got);
  const int to = tag > 0 && tag < m->iFileLength ? tag : 0;
  // The probe moved the file on by up to ten bytes, so the seek is needed even when there is no
  // tag.
  FS_Seek(m->hFile, to, FS_SEEK_SET);
  return to;
}

int OpenMp3Track(MusicInfo_t* m, qboolean bCache, const char* name) {
  // Bytes loaded earlier are reused without opening the file, with iFileLength still set from that
  // load.
  if (m->pLoadedData) {
    m->hFile = MUSIC_HFILE_IN_MEMORY;
  } else {
    m->iFileLength = FS_FOpenFileRead(name, &m->hFile, qtrue);
    if (!m->hFile) {
      Com_Printf("^1Couldn't open music file %s\n", name);
      return 0;
    }
  }
  m->iStreamWindowEnd = m->iStreamWindowStart = 0;
  const byte* data;
  int checkLength;
  if (bCache) {
    if (!m->pLoadedData) {
      const int length = std::max(m->iFileLength, 0);
      // At least one byte is allocated, so an empty or unreadable length still gives a valid
      // block.
      m->pLoadedData = static_cast<byte*>(Z_Malloc(std::max(length, 1), TAG_SND_DYNAMICMUSIC));
      S_ClearSoundBuffer();
      // The length becomes what was really read: a short read shrinks it and a failed one makes it
      // 0.
      m->iFileLength = std::max(FS_Read(m->pLoadedData, length, m->hFile), 0);
      Y_strncpyz(m->sLoadedDataName, name, sizeof(m->sLoadedDataName));
    }
    data = m->pLoadedData;
    checkLength = m->iFileLength;
  } else {
    // A tag before the first frame (cover art makes it long) is passed over on disk, so the
    // check and the window start at the track's frames.
    const int skip = SkipLeadingTag(m);
    m->iStreamWindowStart = m->iStreamWindowEnd = skip;
    for (;;) {
      // Window positions are file offsets, so the tag's length is taken off to get the place in
      // the buffer. Reading stops at 8192 bytes or at the first short read, which a small file
      // reaches early.
      const int held = m->iStreamWindowEnd - skip;
      const int got = FS_Read(m->byStreamWindow + held, MUSIC_READ_CHUNK, m->hFile);
      if (got > 0) m->iStreamWindowEnd += got;
      if (got < MUSIC_READ_CHUNK || m->iStreamWindowEnd - skip > 8191) break;
    }
    data = m->byStreamWindow;
    checkLength = std::min(m->iStreamWindowEnd - skip, 8192);
  }
  // A refused piece keeps its loaded bytes here; StartMusic frees them when it finds the piece
  // unavailable.
  if (!MP3_IsValid(name, data, checkLength, qtrue)) {
    CloseTrackFile(m);
    return 0;
  }
  memset(&m->tMP3StreamHeader, 0, sizeof(m->tMP3StreamHeader));
  const int held = bCache ? m->iFileLength : m->iStreamWindowEnd - m->iStreamWindowStart;
  // The full file length goes in beside held, since a streamed track has just its first bytes in
  // the window.
  if (const char* e = C_MP3Stream_DecodeInit(&m->tMP3StreamHeader, data, m->iFileLength, dma.speed,
                                             16, qtrue, held)) {
    Com_Printf("^1Error streaming file %s: %s\n", name, e);
    CloseTrackFile(m);
    return 0;
  }
  if (!bCache && m->iStreamWindowStart) {
    // The stream counts file offsets; the window's first byte lies past the tag.
    MP3STREAM& s = m->tMP3StreamHeader;
    // With a tag of 5000 bytes and the first frame at the window's start, the position goes from 0
    // to 5000 and the window base is 5000 as well, so the two still meet at byte 0 of the buffer.
    s.iSourcePos += m->iStreamWindowStart;
    s.iRestartSourcePos = s.iSourcePos;
    MP3Stream_SetSourceWindow(&s, m->byStreamWindow, m->iStreamWindowStart, held);
  }
  memset(&m->sfxMP3, 0, sizeof(m->sfxMP3));
  m->sfxMP3.eCompression = SFXC_MP3;
  m->sfxMP3.pMP3StreamHeader = &m->tMP3StreamHeader;
  // The length in samples is not known here. The end shows when MP3Stream_GetSamples returns 0,
  // not when a count runs out.
  m->sfxMP3.iSamples = MUSIC_TRACK_FOREVER;
  Y_strncpyz(m->sfxMP3.sName, name, sizeof(m->sfxMP3.sName));
  // The playing time is worked out from the whole file, which is at hand only for a cached track.
  if (bCache) MP3Stream_InitPlayingTimeFields(&m->tMP3StreamHeader, name, data, m->iFileLength, qtrue);
  m->iFormat = 3;
  m->iRate = dma.speed;
  m->iChannels = 2;
  m->iWidth = 2;
  m->iTrackSamples = m->iTrackSamplesLeft = MUSIC_TRACK_FOREVER;
  memset(&m->chMP3, 0, sizeof(m->chMP3));
  m->chMP3.pSfx = &m->sfxMP3;
  m->chMP3.MP3SlidingDecodeWindow.pMP3StreamHeader = &m->tMP3StreamHeader;
  // Copied last, so that the channel's stream has the shifted position and the playing times set
  // above.
  m->chMP3.MP3SlidingDecodeWindow.tMP3Stream = m->tMP3StreamHeader;
  if (bCache) {
    CloseTrackFile(m);
    // The file is no longer needed, but hFile must not stay 0 or the update would treat the track
    // as closed.
    m->hFile = MUSIC_HFILE_IN_MEMORY;
  }
  m->bIsMP3 = 1;
  return 1;
}

int OpenWavTrack(MusicInfo_t* m, const char* name) {
  FS_FOpenFileRead(name, &m->hFile, qtrue);
  if (!m->hFile) {
    Com_Printf("^3WARNING: couldn't open music file %s\n", name);
    return 0;
  }
  auto fail = [m](const char* fmt, const char* file) {
    Com_Printf(fmt, file);
    CloseTrackFile(m);
    return 0;
  };
  // The 12 byte RIFF header is read just to step past it to the first chunk.
  byte riff[12];
  FS_Read(riff, sizeof(riff), m->hFile);
  byte fields[16];
  if (!S_FindWavChunk(m->hFile, "fmt ") || FS_Read(fields, sizeof(fields), m->hFile) != 16) {
    return fail("^3WARNING: No fmt chunk in %s\n", name);
  }
  // The fields are little endian and put together by bytes, so the host's byte order doesn't
  // matter.
  auto u16 = [&fields](int at) { return fields[at] | (fields[at + 1] << 8); };
  const int format = u16(0);
  const int channels = u16(2);
  // Held in 64 bits, as a high half of 0x8000 or more would not fit a signed int; the range check
  // below then sees the true value.
  const int64_t rate = static_cast<int64_t>(u16(4)) | (static_cast<int64_t>(u16(6)) << 16);
  const int width = u16(14) / 8;
  if (format != 1) return fail("^3WARNING: Not a microsoft PCM format wav: %s\n", name);
  // The feed divides by the frame size and multiplies by the rate: only what the raw
  // stream can take is played.
  if ((width != 1 && width != 2) || (channels != 1 && channels != 2) || rate < kMinWavRate ||
      rate > kMaxWavRate) {
    Com_Printf("^3WARNING: music file %s has %d channels of %d bits at %lld Hz; not played\n", name,
               channels, u16(14), static_cast<long long>(rate));
    CloseTrackFile(m);
    return 0;
  }
  if (channels != 2 || rate != 22050) Com_Printf("^3WARNING: music file %s is not 22k stereo\n", name);
  // The search leaves the file at the samples, where the update's reads go on. 88200 bytes of
  // 16-bit stereo are 22050 frames, and a chunk shorter than one frame counts as none.
  const int length = S_FindWavChunk(m->hFile, "data");
  const int frames = length / (width * channels);
  if (!frames) return fail("^3WARNING: No data chunk in %s\n", name);
  m->iFormat = 1;
  m->iRate = static_cast<int>(rate);
  m->iWidth = width;
  m->iChannels = channels;
  m->iTrackSamples = m->iTrackSamplesLeft = frames;
  return 1;
}

// Frames of the track that fit in the raw ring now; 0 when it is full.
int RingRoom(const MusicInfo_t* m) {
  // Once playback has passed the last queued sample, the ring's end is moved up to it, otherwise
  // the room would come out larger than the ring.
  if (s_rawend < s_soundtime) s_rawend = s_soundtime;
  if (s_rawend > s_soundtime + MAX_RAW_SAMPLES - 1) return 0;
  const int64_t room = MAX_RAW_SAMPLES - (s_rawend - s_soundtime);
  // Room is counted at the output rate and turned into track frames: 8000 free samples at 44100 Hz
  // hold 4000 frames of a 22050 Hz track. The product is 64 bit to avoid overflow.
  return static_cast<int>(room * m->iRate / dma.speed);
}

// Holds the file bytes a pass may decode, from the stream's next frame on. The window is
// compacted before it is appended to, so a read never runs past its end.
void FillStreamWindow(MusicInfo_t* m, int bytes) {
  MP3STREAM* s = &m->chMP3.MP3SlidingDecodeWindow.tMP3Stream;
  // Bytes before the next frame are spent. The clamp keeps the copy below inside the window even
  // if the position has left it.
  const int r = std::clamp(s->iSourcePos, m->iStreamWindowStart, m->iStreamWindowEnd);
  const int want =
      static_cast<int>(std::min<int64_t>(static_cast<int64_t>(r) + std::max(bytes, MUSIC_READ_CHUNK),
                                         m->iFileLength));
  if (m->iStreamWindowEnd < want) {
    // With a window from 4000 to 12000 and the next frame at 10000, 2000 bytes move to the front,
    // the start becomes 10000 and the next read lands at offset 2000.
    if (r > m->iStreamWindowStart) {
      memmove(m->byStreamWindow, m->byStreamWindow + (r - m->iStreamWindowStart),
              static_cast<size_t>(m->iStreamWindowEnd - r));
      m->iStreamWindowStart = r;
    }
    while (m->iStreamWindowEnd < want) {
      const int held = m->iStreamWindowEnd - m->iStreamWindowStart;
      // A read asks for no more than the space left in the window, and a full window ends the
      // loop.
      const int ask = std::min(MUSIC_READ_CHUNK, MUSIC_STREAM_WINDOW - held);
      if (ask <= 0) break;
      const int got = FS_Read(m->byStreamWindow + held, ask, m->hFile);
      if (got > 0) m->iStreamWindowEnd += got;
      if (got < ask) break;
    }
  }
  // The stream is told after the move, since the same buffer now begins at another file offset.
  MP3Stream_SetSourceWindow(s, m->byStreamWindow, m->iStreamWindowStart,
                            m->iStreamWindowEnd - m->iStreamWindowStart);
}

void StartMusic(const char* intro, const char* loop, int bPrepareOnly) {
  if (!intro) intro = "";
  if (!loop || !loop[0]) loop = intro;
  // Both names are copied before the globals are written, so a caller may pass gsIntroMusic or
  // gsLoopMusic themselves.
  char introCopy[MAX_QPATH], loopCopy[MAX_QPATH];
  Y_strncpyz(introCopy, intro, sizeof(introCopy));
  Y_strncpyz(loopCopy, loop, sizeof(loopCopy));
  Y_strncpyz(gsIntroMusic, introCopy, sizeof(gsIntroMusic));
  Y_strncpyz(gsLoopMusic, loopCopy, sizeof(gsLoopMusic));
  char name[MUSIC_NAME_BUFFER], loopName[MUSIC_NAME_BUFFER];
  MusicFileName(name, gsIntroMusic, MAX_QPATH - 1);
  MusicFileName(loopName, gsLoopMusic, MAX_QPATH - 1);

  // With dynamic music switched off, the set's explore piece takes the place of intro and loop and
  // plays as a plain track if its file exists.
  if (s_allowDynamicMusic && !s_allowDynamicMusic->integer &&
      Music_DynamicDataAvailable(gsIntroMusic)) {
    const char* explore = Music_GetFileNameForState(eMusic_Explore);
    if (explore && S_FileExists(explore)) {
      Y_strncpyz(name, explore, sizeof(name));
      Y_strncpyz(loopName, explore, sizeof(loopName));
    }
  }

  // A plain track needs a directory in its name; a bare name can only mean a dynamic set.
  if (strchr(name, '/') && S_FileExists(name)) {
    if (!S_FileExists(loopName)) Y_strncpyz(loopName, name, sizeof(loopName));
    Com_DPrintf("S_StartBackgroundTrack: Found/using non-dynamic music track '%s' (loop: '%s')\n",
                name, loopName);
    S_StartBackgroundTrack_Actual(&tMusic_Info[eMusic_Explicit], qfalse, name, loopName);
  } else if (Music_DynamicDataAvailable(gsIntroMusic)) {
    Y_strncpyz(sInfoOnly_CurrentDynamicMusicSet, Music_GetLevelSetName(),
               sizeof(sInfoOnly_CurrentDynamicMusicSet));
    bool freed = false;
    for (int s = eMusic_Explore; s <= eMusic_ExploreTrans3; s++) {
      MusicInfo_t& m = tMusic_Info[s];
      const char* found = Music_GetFileNameForState(static_cast<MusicState_e>(s));
      m.bAvailable = 0;
      if (found) {
        char file[MUSIC_NAME_BUFFER];
        Y_strncpyz(file, found, sizeof(file));
        // A piece already in memory under this name is accepted without looking for its file.
        if (!Y_stricmp(file, m.sLoadedDataName) || S_FileExists(file)) {
          m.bAvailable = S_StartBackgroundTrack_Actual(&m, qtrue, file, loopName);
        }
      }
      // A piece that failed to open, or that this set doesn't have, gives up the bytes of an
      // earlier load.
      if (!m.bAvailable && m.pLoadedData) {
        FreeLoadedData(&m);
        freed = true;
      }
    }
    if (freed) ForgetFadeCopy();
    // The whole array is reset, the fade record included, so nothing from the previous set plays
    // on.
    for (MusicInfo_t& m : tMusic_Info) {
      m.fSmoothedVolume = 0.25f;
      m.bPlaying = 0;
      m.bExitPending = 0;
    }
    if (tMusic_Info[eMusic_Explore].bAvailable && tMusic_Info[eMusic_Action].bAvailable) {
      Com_DPrintf("S_StartBackgroundTrack: Found dynamic music tracks\n");
      eMusic_StateRequest = eMusic_StateActual = eMusic_Explore;
      bMusic_IsDynamic = 1;
      MusicInfo_t& explore = tMusic_Info[eMusic_Explore];
      explore.bPlaying = 1;
      // Explore fades in from silence to 255, over the one second that the update function allows.
      explore.iXFadeStartTime = Sys_Milliseconds();
      explore.iXFadeVolume = 0;
      explore.iXFadeTarget = 255;
    } else {
      Com_Printf("^1Dynamic music did not have both 'action' and 'explore' versions, inhibiting...\n");
      S_StopBackgroundTrack();
    }
  } else if (name[0] != '.') {
    Com_Printf("^1Unable to find music \"%s\" as explicit track or dynamic music entry!\n", name);
    S_StopBackgroundTrack();
  }
  // The handles are closed again but loaded pieces stay in memory, so the real start can reuse
  // them.
  if (bPrepareOnly) S_StopBackgroundTrack();
}

}  // namespace

void S_StartBackgroundTrack(const char* intro, const char* loop, int bPrepareOnly) {
  // Cleared even when sound is not running; StartMusic sets it again once both explore and action
  // are available.
  bMusic_IsDynamic = 0;
  if (s_soundStarted) StartMusic(intro, loop, bPrepareOnly);
}

void S_StopBackgroundTrack() {
  for (MusicInfo_t& m : tMusic_Info) CloseTrackFile(&m);
  S_EndRawStream();
}

void S_StopMusic_f() { S_StopBackgroundTrack(); }

void S_RestartMusic() {
  if (!S_Running()) return;
  // Starting a dynamic set puts the request back to explore, so the wanted state is saved here and
  // requested again afterwards.
  const MusicState_e saved = eMusic_StateRequest;
  bMusic_IsDynamic = 0;
  char intro[MAX_QPATH], loop[MAX_QPATH];
  Y_strncpyz(intro, gsIntroMusic, sizeof(intro));
  Y_strncpyz(loop, gsLoopMusic, sizeof(loop));
  S_StartBackgroundTrack(intro, loop, 0);
  if (eMusic_StateRequest != saved) {
    eMusic_StateRequest = saved;
    S_NoteDynamicRequest();
  }
}

void S_UnCacheDynamicMusic() {
  for (int s = eMusic_Explore; s <= eMusic_ExploreTrans3; s++) {
    MusicInfo_t& m = tMusic_Info[s];
    FreeLoadedData(&m);
    // The marker would promise bytes that were just freed; records with a real open file keep it.
    if (m.hFile == MUSIC_HFILE_IN_MEMORY) m.hFile = 0;
  }
  ForgetFadeCopy();
}

void S_Music_f() {
  char intro[MAX_QPATH], loop[MAX_QPATH];
  if (Cmd_Argc() == 2) {
    Y_strncpyz(intro, Cmd_Argv(1), sizeof(intro));
    Y_strncpyz(loop, intro, sizeof(loop));
  } else if (Cmd_Argc() == 3) {
    Y_strncpyz(intro, Cmd_Argv(1), sizeof(intro));
    Y_strncpyz(loop, Cmd_Argv(2), sizeof(loop));
  } else {
    Com_Printf("music <musicfile> [loopfile]\n");
    return;
  }
  S_StartBackgroundTrack(intro, loop, 0);
}

int S_StartBackgroundTrack_Actual(MusicInfo_t* pMusicInfo, qboolean bCache, const char* intro,
                                  const char* loop) {
  MusicInfo_t* m = pMusicInfo;
  Y_strncpyz(sMusic_BackgroundLoop, loop, sizeof(sMusic_BackgroundLoop));
  char name[MUSIC_NAME_BUFFER];
  // 59 characters, ".mp3" and the terminator come to 64 bytes.
  MusicFileName(name, intro, 59);
  CloseTrackFile(m);
  m->bIsMP3 = 0;
  if (!intro[0]) return 0;
  // Bytes loaded under another name are dropped; the same name keeps them and spares the read.
  if (m->pLoadedData && Y_stricmp(m->sLoadedDataName, name)) FreeLoadedData(m);
  if (COM_CompareExtension(name, ".mp3")) return OpenMp3Track(m, bCache, name);
  return OpenWavTrack(m, name);
}

// Returns 1 only when a plain track has ended and its loop file is missing; the other ways out
// return 0.
int S_UpdateBackgroundTrack_Actual(MusicInfo_t* pMusicInfo, qboolean bFirstOrOnlyMusicTrack,
                                   float fDefaultVolume) {
  MusicInfo_t* m = pMusicInfo;
  float volume = fDefaultVolume;
  if (bMusic_IsDynamic) {
    // A fade takes one second. After 500 ms level is 127, so a piece fading in stands at 127 and
    // one fading out at 128; past 1000 ms the target is taken exactly.
    if (m->iXFadeVolume != m->iXFadeTarget) {
      const int elapsed = Sys_MsecBetween(m->iXFadeStartTime, Sys_Milliseconds());
      if (elapsed > 1000) {
        m->iXFadeVolume = m->iXFadeTarget;
      } else {
        const int level = std::clamp(static_cast<int>(elapsed / 1000.0f * 255), 0, 255);
        m->iXFadeVolume = m->iXFadeTarget == 255 ? level : 255 - level;
      }
    }
    volume *= m->iXFadeVolume / 255.0f;
  }
  // Tested after the fade, so a record without a file still completes its fade.
  if (!m->hFile) return 0;
  // Each call goes half of the way to the wanted volume: from 0.25 towards 1 it gives 0.625, then
  // 0.8125.
  m->fSmoothedVolume = (volume + m->fSmoothedVolume) * 0.5f;
  if (m->fSmoothedVolume <= 0) return 0;

  // Aligned because the MP3 path writes 16-bit samples into it through a cast.
  alignas(4) static byte buffer[MUSIC_WAV_PASS_BYTES];
  int n = RingRoom(m);
  while (n > 0) {
    const int frameBytes = m->iWidth * m->iChannels;
    int k = std::min(n, m->iTrackSamplesLeft);
    bool ended = false;
    if (m->bIsMP3) {
      k = std::min(k, MUSIC_MP3_PASS_BYTES / frameBytes);
      const int bytes = k * frameBytes;
      if (m->hFile != MUSIC_HFILE_IN_MEMORY) FillStreamWindow(m, bytes);
      // The start is the number of frames already played, and bytes / 2 counts single 16-bit
      // values. A pass that reaches the end is filled up with silence and still queued below.
      ended = !MP3Stream_GetSamples(&m->chMP3.MP3SlidingDecodeWindow,
                                    m->iTrackSamples - m->iTrackSamplesLeft, bytes / 2,
                                    reinterpret_cast<short*>(buffer), qtrue);
    } else {
      k = std::min(k, MUSIC_WAV_PASS_BYTES / frameBytes);
      const int bytes = k * frameBytes;
      if (FS_Read(buffer, bytes, m->hFile) != bytes) {
        Com_Printf("^1StreamedRead failure on music track\n");
        S_StopBackgroundTrack();
        return 0;
      }
      if (m->iWidth == 2) {
        // WAV samples are little endian and are turned to the host's order; 8-bit samples need no
        // swap.
        for (int i = 0; i < bytes; i += 2) {
          int16_t v;
          memcpy(&v, buffer + i, 2);
          v = LittleShort(v);
          memcpy(buffer + i, &v, 2);
        }
      }
    }
    if (S_Running()) {
      S_RawSamples(k, m->iRate, m->iWidth, m->iChannels, buffer, m->fSmoothedVolume,
                   bFirstOrOnlyMusicTrack);
    }
    m->iTrackSamplesLeft -= k;
    if (m->iTrackSamplesLeft <= 0 || ended) {
      if (bMusic_IsDynamic) {
        // The rewind puts the decoded window back to byte 0, so the frame count has to restart
        // with it or the next request would lie far beyond the window.
        MP3Stream_Rewind(&m->chMP3.MP3SlidingDecodeWindow);
        m->iTrackSamplesLeft = m->iTrackSamples;
      } else {
        char loop[MUSIC_NAME_BUFFER];
        MusicFileName(loop, sMusic_BackgroundLoop, MAX_QPATH - 1);
        if (!S_FileExists(loop)) return 1;
        // S_StartBackgroundTrack_Actual writes its loop argument into sMusic_BackgroundLoop, so it
        // is given a copy and not that buffer itself.
        char again[MAX_QPATH];
        Y_strncpyz(again, sMusic_BackgroundLoop, sizeof(again));
        S_StartBackgroundTrack_Actual(m, qfalse, again, again);
      }
      // The loop track may have failed to open, which leaves nothing to read from.
      if (!m->hFile) return 0;
    }
    n = RingRoom(m);
  }
  return 0;
}
