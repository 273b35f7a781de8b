// The sixteen cinematic slots: opening a film, running it at its frame rate against the clock,
// stopping and releasing it, and handing its frames to the renderer to draw or to put on a
// surface. One film at a time owns the RoQ decoder; running another restarts that one.
#include "client/cl_cin.h"

#include <cstdlib>
#include <cstring>

#include "menus/menus.h"
#include "platform/platform.h"
#include "sound/sound.h"

cinSlot_t cinTable[MAX_VIDEO_HANDLES];
int currentHandle = -1;

namespace {

// The film clock: milliseconds scaled by "timescale", in single precision as the decoder's.
unsigned CIN_Clock() {
  const float t = static_cast<float>(Sys_Milliseconds()) * Cvar_VariableValue("timescale");
  // A negative or huge "timescale", or one that is not a number, stops the clock at an edge
  // rather than overflowing the conversion.
  if (!(t > 0)) return 0;
  return t < 4294967296.0f ? static_cast<unsigned>(t) : 0xFFFFFFFFu;
}

// Film sound replaces what the raw-sample stream holds, at "s_volume".
struct cinSoundSink_t : roqSoundSink_t {
  void Resync() override {
    S_Update();
    s_rawend = s_soundtime;
  }
  void Samples(const int16_t* samples, int count, int channels) override {
    S_RawSamples(count, ROQ_SAMPLE_RATE, 2, channels, reinterpret_cast<const byte*>(samples),
                 Cvar_VariableValue("s_volume"), 1);
  }
  // A film that starts over (a loop, or the decoder back from another film) starts its
  // sound over too, rather than adding a second copy to one that outlasts the video.
  void StartSeparate(int sound) override { S_RestartLocalSound(sound, 0); }
};
cinSoundSink_t cinSound;

void StopSeparateSound(const cinSlot_t& slot) {
  if (slot.film.separateSound) S_CIN_StopSound(slot.film.separateSound);
}

// Back to the film's first chunk, as when another slot had the decoder or the film loops.
void RestartFilm(int handle) {
  cinSlot_t& slot = cinTable[handle];
  cin.ownerSlot = handle;
  if (!slot.file.Rewind() || !RoQ_ReadStart(&slot.film)) {
    Com_DPrintf("trFMV: %s could not be started again\n", slot.name);
    slot.film.status = FILM_ENDED;
    return;
  }
  RoQ_init(&slot.film);
  slot.film.status = FILM_LOOPED;
}

// A film that ends or is stopped before its first frame closes its file and separate sound
// and frees its slot; a full-screen one gives the client back the state it took, since no
// frame will ever be drawn in the cinematic state.
void CloseFrameless(cinSlot_t& slot) {
  slot.file.Close();
  StopSeparateSound(slot);
  slot.name[0] = 0;
  if (slot.fullScreen && cls.state == CONN_CINEMATIC) cls.state = slot.stateBefore;
}

// A frame in the size the renderer takes it: the frame itself, or for a film larger than the
// renderer's textures a 256x256 copy in picture.
const byte* UploadFrame(const cinSlot_t& slot, byte* picture, int* cols, int* rows) {
  const roqFilm_t& f = slot.film;
  if (!f.dirty || (f.frameWidth == f.uploadWidth && f.frameHeight == f.uploadHeight)) {
    *cols = f.uploadWidth;
    *rows = f.uploadHeight;
    return f.frame;
  }
  const int w = f.frameWidth / 256;
  const int h = f.frameHeight / 256;
  const int rowPixels = f.frameWidth == 512 ? 512 : 256;
  const int64_t pixels = static_cast<int64_t>(f.frameWidth) * f.frameHeight;
  // The source rows assume a 512 or 256 wide frame; reads stay inside the frame whatever it is.
  auto src = [&](int64_t row, int64_t col) {
    int64_t at = row * rowPixels + col;
    if (at >= pixels) at = pixels - 1;
    return f.frame + 4 * at;
  };
  const bool wide = f.frameWidth == 512 || w == 2;
  for (int r = 0; r < 256; r++) {
    for (int c = 0; c < 256; c++) {
      byte* out = picture + 4 * (r * 256 + c);
      for (int b = 0; b < 4; b++) {
        if (wide && h == 2) {
          out[b] = static_cast<byte>((src(2 * r, 2 * c)[b] + src(2 * r, 2 * c + 1)[b] +
                                      src(2 * r + 1, 2 * c)[b] + src(2 * r + 1, 2 * c + 1)[b]) >> 2);
        } else if (wide && h == 1) {
          out[b] = static_cast<byte>((src(r, 2 * c)[b] + src(r, 2 * c + 1)[b]) >> 1);
        } else {
          out[b] = src(static_cast<int64_t>(r) * h, static_cast<int64_t>(c) * w)[b];
        }
      }
    }
  }
  *cols = *rows = 256;
  return picture;
}

// Hands the slot's frame to one of the renderer's two raw-image operations.
template <typename Hand>
void HandOver(cinSlot_t& slot, Hand hand) {
  byte* picture = nullptr;
  if (slot.film.dirty && (slot.film.frameWidth != slot.film.uploadWidth ||
                          slot.film.frameHeight != slot.film.uploadHeight)) {
    picture = static_cast<byte*>(Z_Malloc(256 * 256 * 4, TAG_TEMP_WORKSPACE));
  }
  int cols = 0, rows = 0;
  const byte* data = UploadFrame(slot, picture, &cols, &rows);
  hand(cols, rows, data, picture ? 1 : slot.film.dirty);
  if (picture) Z_Free(picture);
  slot.film.dirty = 0;
}

}  // namespace

void CIN_FilmName(char (&out)[MAX_STRING_CHARS], const char* name) {
  if (strchr(name, '/') || strchr(name, '\\')) {
    Com_sprintf(out, sizeof(out), "%s", name);
  } else {
    Com_sprintf(out, sizeof(out), "video/%s", name);
  }
  if (!COM_GetExtension(out)[0] && strlen(out) + 4 < sizeof(out)) Y_strcat(out, sizeof(out), ".roq");
}

void RoQShutdown(int handle) {
  cinSlot_t& slot = cinTable[handle];
  if (!slot.film.frame) return;
  Com_DPrintf("finished cinematic\n");
  slot.film.status = FILM_IDLE;
  if (slot.file.file) {
    slot.file.Close();
    StopSeparateSound(slot);
  }
  if (slot.fullScreen) {
    cls.state = CONN_DISCONNECTED;
    const char* next = Cvar_VariableString("nextmap");
    if (next[0]) {
      Cbuf_ExecuteText(EXEC_APPEND, va("%s\n", next));
      Cvar_Set("nextmap", "");
    }
    CL_handle = -1;
  }
  slot.name[0] = 0;
  currentHandle = -1;
}

int CIN_PlayCinematic(const char* arg0, int xpos, int ypos, int width, int height, int bits,
                      const char* psAudioFile) {
  char name[MAX_STRING_CHARS];
  CIN_FilmName(name, arg0);
  if (!(bits & FILM_FULLSCREEN)) {
    for (int i = 0; i < MAX_VIDEO_HANDLES; i++) {
      if (!strcmp(cinTable[i].name, name)) return i;
    }
  }
  Com_DPrintf("CIN_PlayCinematic( %s )\n", arg0);
  RoQ_PrepareDecoder();
  cin.ownerSlot = -1;

  int handle = -1;
  for (int i = 0; i < MAX_VIDEO_HANDLES && handle < 0; i++) {
    if (!cinTable[i].name[0]) handle = i;
  }
  if (handle < 0) Com_Error(ERR_DROP, "CIN_HandleForVideo: none free");
  cinSlot_t& slot = cinTable[handle];
  slot.file.Close();
  slot.film = roqFilm_t{};
  currentHandle = handle;
  cin.ownerSlot = handle;
  Y_strncpyz(slot.name, name, sizeof(slot.name));
  if (!slot.file.Open(name)) {
    Com_Printf("^1ERROR: playCinematic: %s not found!\n", arg0);
    slot.name[0] = 0;
    return -1;
  }

  roqFilm_t& film = slot.film;
  film.source = &slot.file;
  film.sound = &cinSound;
  film.clock = CIN_Clock;
  film.maxTextureSize = cls.glConfig.maxTextureSize;
  film.name = slot.name;
  slot.x = xpos;
  slot.y = ypos;
  slot.width = width;
  slot.height = height;
  film.dirty = 1;
  film.loop = (bits & FILM_LOOP) ? qtrue : qfalse;
  slot.fullScreen = (bits & FILM_FULLSCREEN) != 0;
  film.hold = (bits & FILM_HOLD) ? qtrue : qfalse;
  film.silent = (bits & FILM_SILENT) ? qtrue : qfalse;
  slot.pauseWhenNotRun = (bits & FILM_PAUSE_IDLE) != 0;
  slot.wallState = 1;
  film.frameWidth = film.frameHeight = 512;
  film.separateSound = psAudioFile ? S_RegisterSound(psAudioFile) : 0;
  slot.crawlShader = 0;
  if (slot.fullScreen) {
    Con_Close();
    if (cls.uiStarted) {
      UI_Cursor_Show(0);
      Menus_CloseAll();
    }
  } else {
    slot.wallState = cl_inGameVideo ? cl_inGameVideo->integer : 1;
  }

  if (!RoQ_ReadStart(&film)) {
    Com_DPrintf("trFMV::play(), invalid RoQ ID\n");
    slot.file.Close();
    StopSeparateSound(slot);
    slot.name[0] = 0;
    return -1;
  }
  RoQ_init(&film);
  film.status = FILM_PLAYING;
  Com_DPrintf("trFMV::play(), playing %s\n", arg0);
  if (slot.fullScreen) {
    slot.stateBefore = cls.state;
    cls.state = CONN_CINEMATIC;
  }
  Con_Close();
  if (!film.silent) s_rawend = s_soundtime;
  return handle;
}

int CIN_StopCinematic(int handle) {
  if (!CIN_ValidHandle(handle) || cinTable[handle].film.status == FILM_ENDED) return FILM_ENDED;
  cinSlot_t& slot = cinTable[handle];
  currentHandle = handle;
  Com_DPrintf("trFMV::stop(), closing %s\n", slot.name);
  if (!slot.film.frame) {
    CloseFrameless(slot);
  } else if (slot.fullScreen && cls.state != CONN_CINEMATIC) {
    return slot.film.status;
  } else {
    slot.film.status = FILM_ENDED;
    RoQShutdown(handle);
  }
  return FILM_ENDED;
}

void CIN_CloseAllVideos() {
  for (int i = 0; i < MAX_VIDEO_HANDLES; i++) {
    if (cinTable[i].name[0] && cinTable[i].film.status != FILM_ENDED) CIN_StopCinematic(i);
  }
}

int CIN_RunCinematic(int handle) {
  if (!CIN_ValidHandle(handle)) return FILM_ENDED;
  cinSlot_t& slot = cinTable[handle];
  roqFilm_t& film = slot.film;
  // A free slot has no file to start again.
  if (film.status == FILM_ENDED || !slot.name[0]) return film.status;
  if (cin.ownerSlot != handle) RestartFilm(handle);
  if (slot.wallState < -1) return film.status;
  currentHandle = handle;
  if ((slot.fullScreen && cls.state != CONN_CINEMATIC) || film.status == FILM_IDLE) {
    return film.status;
  }

  const unsigned now = CIN_Clock();
  if (slot.pauseWhenNotRun) {
    const int gap = static_cast<int>(now - film.lastRunTime);
    if (std::abs(gap) > 100) film.startTime += now - film.lastRunTime;
  }
  // Signed: a start moved past the clock by a pause gives frame 0, not a wrapped number.
  auto wanted = [&film] {
    const int64_t elapsed = static_cast<int64_t>(CIN_Clock()) - film.startTime;
    return static_cast<int>(static_cast<float>(elapsed) * film.frameRate / 1000.0f);
  };
  slot.wantedFrame = wanted();
  while (film.framesDecoded != slot.wantedFrame && film.status == FILM_PLAYING) {
    const unsigned started = film.startTime;
    RoQInterrupt(&film);
    if (film.startTime != started) slot.wantedFrame = wanted();
  }
  film.lastRunTime = now;
  if (film.status == FILM_LOOPED) {
    film.status = FILM_PLAYING;
    return film.status;
  }
  if (film.status == FILM_ENDED) {
    if (!film.frame) {
      // A film that never showed a frame frees its slot too, so broken films cannot use up
      // the sixteen; looping it would show nothing for ever.
      CloseFrameless(slot);
    } else if (film.loop) {
      RestartFilm(handle);
    } else {
      RoQShutdown(handle);
    }
  }
  return film.status;
}

void CIN_SetExtents(int handle, int x, int y, int w, int h) {
  if (!CIN_ValidHandle(handle) || cinTable[handle].film.status == FILM_ENDED) return;
  cinSlot_t& slot = cinTable[handle];
  slot.x = x;
  slot.y = y;
  slot.width = w;
  slot.height = h;
  slot.film.dirty = 1;
}

void CIN_DrawCinematic(int handle) {
  if (!CIN_ValidHandle(handle) || cinTable[handle].film.status == FILM_ENDED) return;
  cinSlot_t& slot = cinTable[handle];
  if (!slot.film.frame) return;
  HandOver(slot, [&](int cols, int rows, const byte* data, int dirty) {
    if (re.DrawStretchRaw) {
      re.DrawStretchRaw(slot.x, slot.y, slot.width, slot.height, cols, rows, data, handle,
                        dirty ? qtrue : qfalse);
    }
  });
}

void CIN_UploadCinematic(int handle) {
  if (!CIN_ValidHandle(handle) || !cinTable[handle].film.frame) return;
  cinSlot_t& slot = cinTable[handle];
  if (slot.wallState <= 0 && slot.film.dirty) {
    if (slot.wallState == 0) {
      slot.wallState = -1;
    } else if (slot.wallState == -1) {
      slot.wallState = -2;
    } else {
      slot.film.dirty = 0;
    }
  }
  HandOver(slot, [&](int cols, int rows, const byte* data, int dirty) {
    if (re.UploadCinematic) re.UploadCinematic(cols, rows, data, handle, dirty ? qtrue : qfalse);
  });
  if (cl_inGameVideo && cl_inGameVideo->integer) {
    slot.wallState = 1;
  } else if (slot.wallState == 1) {
    slot.wallState = 0;
  }
}
