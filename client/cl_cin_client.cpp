// The client's own films: full-screen and in-game films started by "cinematic" and
// "ingamecinematic", films waiting for the client to be ready or for the game to be active,
// skipping and stopping, and the text crawl drawn over the opening film.
#include <cstring>

#include "client/cl_cin.h"
#include "core/cmd.h"
#include "core/stringed.h"
#include "sound/sound.h"

// PlayCinematic serves both commands: it stops the film in progress, then either stores the new
// one until ClientReadyForFilms holds or starts it and runs it until a first frame exists.
// SCR_RunCinematic advances the film in CL_handle, while SCR_DrawCinematic starts waiting in-game
// films and draws the current one. SCR_StopCinematic also sequences the waiting films, using the
// stored names, ybTextCrawlFixed and stopCinematicCallCount to tell the end of a stand-by film
// from the end of the whole run.
int CL_handle = -1;

namespace {

// Both the text crawl's timing and the 1200 ms during which a skip is refused count from this
// time.
int CL_iPlaybackStartTime;
int ybPlayingInGameCinematic;
int ybInGameCinematicOnStandBy;
char sInGameCinematicStandingBy[MAX_QPATH];
// Set while sTextCrawlFixedCinematic holds a follow-up film; the drawing of the text crawl does
// not read it.
int ybTextCrawlFixed;
char sTextCrawlFixedCinematic[MAX_QPATH];
// Stays 0 unless a stand-by film has a follow-up. Then the stop inside PlayCinematic for the
// stand-by film makes it 1, the stop at that film's end makes it 2, SCR_DrawCinematic starts the
// follow-up, and the stop inside that start sets it back to 0.
int stopCinematicCallCount;
int gbPendingCinematic;
char sPendingCinematic_Arg[256];
char sPendingCinematic_s[256];

bool ClientReadyForFilms() {
  return com_fullyInitialized && cls.rendererStarted && cls.soundStarted && cls.soundRegistered;
}

void PlayCinematic(const char* arg, const char* s, bool bInGame) {
  Cvar_Set("timescale", "1");
  Cvar_Set("skippingCinematic", "0");
  // A film coming off stand-by keeps ybTextCrawlFixed, so its follow-up can still start; starting
  // another film drops the follow-up.
  if (ybInGameCinematicOnStandBy) {
    ybInGameCinematicOnStandBy = 0;
  } else {
    ybTextCrawlFixed = 0;
  }
  Com_DPrintf("CL_PlayCinematic_f\n");

  char name[MAX_STRING_CHARS];
  CIN_FilmName(name, arg);
  if (!S_FileExists(name)) {
    Com_Printf("^1PlayCinematic(): Failed to open \"%s\"\n", name);
    SCR_StopCinematic(0);
    return;
  }
  SCR_StopCinematic(0);
  if (!ClientReadyForFilms()) {
    // The finished name is stored. It has a slash and an extension by now, so CIN_FilmName leaves
    // it unchanged when StartPendingFilm plays it.
    Y_strncpyz(sPendingCinematic_Arg, name, sizeof(sPendingCinematic_Arg));
    Y_strncpyz(sPendingCinematic_s, s ? s : "", sizeof(sPendingCinematic_s));
    gbPendingCinematic = 1;
    return;
  }

  ybPlayingInGameCinematic = bInGame;
  int bits = bInGame ? 0 : FILM_FULLSCREEN;
  if ((s && s[0] == '1') || !Y_stricmp(name, "video/end.roq")) bits |= FILM_HOLD;
  if (s && s[0] == '2') bits |= FILM_LOOP;
  S_StopAllSounds();

  const char* language = Cvar_VariableString("s_language");
  const bool english = !language[0] || !Y_stricmp(language, "english");
  const char* sound = nullptr;
  qhandle_t crawl = 0;
  if (!Y_stricmp(name, "video/vn0101_xq.roq")) {
    if (re.RegisterShaderNoMip) {
      crawl = re.RegisterShaderNoMip(va("menu/video/tc_%s", Cvar_VariableString("se_language")));
      if (!crawl) crawl = re.RegisterShaderNoMip("menu/video/tc_english");
    }
    sound = "music/cinematic_1";
    bits |= FILM_HOLD;
  } else if (!english && !Y_stricmp(name, "video/vn05.roq")) {
    // For a language other than English the film is started silent, with this separate sound
    // beside it.
    sound = "sound/chars/video/cinematic_5";
    bits |= FILM_SILENT;
  } else if (!english && !Y_stricmp(name, "video/vn06.roq")) {
    sound = "sound/chars/video/cinematic_6";
    bits |= FILM_SILENT;
  }

  CL_handle = CIN_PlayCinematic(name, 0, 0, 640, 480, bits, sound);
  if (CL_handle < 0) {
    Com_Printf("^1PlayCinematic(): Failed to open \"%s\"\n", name);
    SCR_StopCinematic(0);
  } else {
    // A copy, because SCR_RunCinematic can set CL_handle to -1 while the loop condition still has
    // to look at this slot.
    const int handle = CL_handle;
    // Set only now, since CIN_PlayCinematic clears the slot's crawlShader.
    cinTable[handle].crawlShader = crawl;
    // The first frame is on screen before the client's frame goes on.
    do {
      SCR_RunCinematic();
    } while (!cinTable[handle].film.frame && cinTable[handle].name[0] &&
             cinTable[handle].film.status == FILM_PLAYING);
  }
  // A film that did not start, or ended before its first frame, leaves the game running.
  if (bInGame && CIN_ValidHandle(CL_handle)) Cvar_Set("cl_paused", "1");
  CL_iPlaybackStartTime = cls.realTime;
}

bool StartPendingFilm() {
  if (!gbPendingCinematic || !ClientReadyForFilms()) return false;
  // Cleared before the start: PlayCinematic calls SCR_RunCinematic, which comes back here and
  // would start the same film again.
  gbPendingCinematic = 0;
  char name[sizeof(sPendingCinematic_Arg)], s[sizeof(sPendingCinematic_s)];
  Y_strncpyz(name, sPendingCinematic_Arg, sizeof(name));
  Y_strncpyz(s, sPendingCinematic_s, sizeof(s));
  PlayCinematic(name, s[0] ? s : nullptr, false);
  return true;
}

// The scrolling text over the opening film: from 9 s, fading from 78.5 s, over at 81 s.
void DrawTextCrawl(int handle) {
  cinSlot_t& slot = cinTable[handle];
  const int t = cls.realTime - CL_iPlaybackStartTime;
  if (!slot.crawlShader || t < 9000) return;
  int rgb[3] = {255, 235, 127};
  if (t > 78499) {
    // At 79760 ms f is 1240 / 2480 = 0.5, so a red of 255 becomes 127. Just after the fade begins
    // f is slightly above 1 and the colour stays whole.
    const float f = (81000 - t) / 2480.0f;
    for (int& c : rgb) {
      if (f < 0) {
        c = 0;
      } else if (f <= 1) {
        c = static_cast<int>(f * c);
      }
    }
  }
  refdef_t view{};
  view.x = 0;
  // The view is twice the screen's height and starts 50 above it, so on a screen 480 high its
  // middle lies at 430, near the bottom edge.
  view.y = -50;
  view.width = cls.glConfig.vidWidth;
  view.height = cls.glConfig.vidHeight * 2;
  view.fovX = view.fovY = 130;
  view.viewAxis[0][0] = view.viewAxis[1][1] = view.viewAxis[2][2] = 1;
  view.viewFlags = VIEWFLAG_NO_WORLD;
  // The texture moves by 0.015 a second: at 39000 ms u is 0.45, so the near edge shows 0.45 and
  // the far edge -0.55.
  const float u = (t - 9000) * 0.000015f;
  const byte nearColour[4] = {static_cast<byte>(rgb[0]), static_cast<byte>(rgb[1]),
                              static_cast<byte>(rgb[2]), static_cast<byte>(rgb[0])};
  // The far corners get a tenth of the colour, so the text darkens as it recedes.
  const byte farColour[4] = {static_cast<byte>(rgb[0] * 0.1f), static_cast<byte>(rgb[1] * 0.1f),
                             static_cast<byte>(rgb[2] * 0.1f), static_cast<byte>(rgb[0])};
  const struct {
    float x, y, z, s, t;
    const byte* colour;
  } corners[4] = {{90, -250, 0, 1, u, nearColour},
                  {90, 250, 0, 0, u, nearColour},
                  {715, 250, 1100, 0, u - 1, farColour},
                  {715, -250, 1100, 1, u - 1, farColour}};
  polyVert_t verts[4];
  for (int i = 0; i < 4; i++) {
    verts[i].position[0] = corners[i].x;
    verts[i].position[1] = corners[i].y;
    verts[i].position[2] = corners[i].z;
    verts[i].texCoord[0] = corners[i].s;
    verts[i].texCoord[1] = corners[i].t;
    memcpy(verts[i].modulate, corners[i].colour, 4);
  }
  if (re.ClearScene && re.AddPolyToScene && re.RenderScene) {
    re.ClearScene();
    re.AddPolyToScene(slot.crawlShader, 4, verts);
    re.RenderScene(&view);
  }
  if (t > 80999) {
    slot.film.status = FILM_ENDED;
    // For a full-screen film with a frame this sets CL_handle to -1, so the stop below finds no
    // film to close and goes on to the in-game state.
    RoQShutdown(handle);
    SCR_StopCinematic(0);
  }
}

}  // namespace

int CL_IsRunningInGameCinematic() { return ybPlayingInGameCinematic; }
int CL_InGameCinematicOnStandBy() { return ybInGameCinematicOnStandBy; }

int CL_CheckPendingCinematic() { return StartPendingFilm() ? 1 : 0; }

void SCR_RunCinematic() {
  StartPendingFilm();
  if (!CIN_ValidHandle(CL_handle)) return;
  const int status = CIN_RunCinematic(CL_handle);
  // Ended without a frame, its slot is free already: forgotten here, it cannot be taken for
  // the film that uses the slot next.
  if (CIN_ValidHandle(CL_handle) && !cinTable[CL_handle].name[0]) {
    SCR_StopCinematic(0);
    return;
  }
  // RoQShutdown clears CL_handle only for full-screen films, so an in-game film that has run out
  // is let go here, unless it is to be held.
  if (ybPlayingInGameCinematic && status == FILM_IDLE && CIN_ValidHandle(CL_handle) &&
      !cinTable[CL_handle].film.hold) {
    SCR_StopCinematic(0);
  }
}

void SCR_StopCinematic(int allowRefusal) {
  // For a film started at 5000 a refusable stop has no effect before 6200; a stop with 0 goes
  // through at once.
  if (allowRefusal && CIN_ValidHandle(CL_handle) && cls.realTime < CL_iPlaybackStartTime + 1200) {
    return;
  }
  if (ybPlayingInGameCinematic) Com_DPrintf("In-game Cinematic Stopped\n");
  // At count 1 the stand-by film has ended with a follow-up due. Its handle is kept until the stop
  // inside the follow-up's start, at count 2.
  if (CIN_ValidHandle(CL_handle) && stopCinematicCallCount != 1) {
    if (cinTable[CL_handle].film.status != FILM_ENDED) CIN_StopCinematic(CL_handle);
    S_StopAllSounds();
    CL_handle = -1;
    if (ybPlayingInGameCinematic && re.InitDissolve) re.InitDissolve(qfalse);
  }
  if (cls.state == CONN_CINEMATIC) {
    Com_DPrintf("Cinematic Stopped\n");
    cls.state = CONN_DISCONNECTED;
  }
  // A follow-up film waiting behind a stand-by one keeps the in-game film running, so that
  // the screen starts the follow-up next.
  bool keepPlaying;
  if (sInGameCinematicStandingBy[0] && ybTextCrawlFixed) {
    stopCinematicCallCount++;
    keepPlaying = stopCinematicCallCount == 2;
  } else if (stopCinematicCallCount == 1) {
    stopCinematicCallCount = 2;
    keepPlaying = true;
  } else {
    ybTextCrawlFixed = 0;
    sTextCrawlFixedCinematic[0] = 0;
    stopCinematicCallCount = 0;
    keepPlaying = false;
  }
  if (!keepPlaying) {
    ybPlayingInGameCinematic = 0;
    ybInGameCinematicOnStandBy = 0;
    sInGameCinematicStandingBy[0] = 0;
    Cvar_Set("cl_paused", "0");
  }
  // Stopping a film silences all sounds, so a client that is still connected needs its music
  // started again.
  if (cls.state != CONN_DISCONNECTED) S_RestartMusic();
}

void SCR_DrawCinematic() {
  char name[MAX_QPATH];
  if (ybInGameCinematicOnStandBy) {
    // Copied, because the stop inside PlayCinematic can clear the stored name.
    Y_strncpyz(name, sInGameCinematicStandingBy, sizeof(name));
    PlayCinematic(name, nullptr, true);
  } else if (ybTextCrawlFixed && stopCinematicCallCount > 1) {
    Y_strncpyz(name, sTextCrawlFixedCinematic, sizeof(name));
    PlayCinematic(name, nullptr, true);
  }
  const int handle = CL_handle;
  if (!CIN_ValidHandle(handle)) return;
  if (cinTable[handle].film.status != FILM_ENDED) CIN_DrawCinematic(handle);
  DrawTextCrawl(handle);
}

void CL_PlayCinematic_f() { PlayCinematic(Cmd_Argv(1), Cmd_Argv(2), false); }

// An active game plays the film at once. Before that the first film goes on stand-by and the
// second becomes its follow-up; a third replaces the second.
void CL_PlayInGameCinematic_f() {
  const char* name = Cmd_Argv(1);
  if (cls.state == CONN_ACTIVE) {
    PlayCinematic(name, nullptr, true);
  } else if (ybInGameCinematicOnStandBy) {
    Y_strncpyz(sTextCrawlFixedCinematic, name, sizeof(sTextCrawlFixedCinematic));
    ybTextCrawlFixed = 1;
  } else {
    Y_strncpyz(sInGameCinematicStandingBy, name, sizeof(sInGameCinematicStandingBy));
    ybInGameCinematicOnStandBy = 1;
  }
}

void CL_CompleteCinematic(char*, int argNum) {
  if (argNum == 2) Field_CompleteFilename("video", "roq", qtrue, qtrue);
}
