// The top of the client: its records, start-up and shutdown, the frame, the lazy start of its
// users, ending a game, and the commands "vid_restart", "snd_restart", "configstrings",
// "clientinfo" and "disconnect".
#include "client/cl_local.h"
#include "menus/menus.h"
#include "renderer/renderer.h"
#include "sound/sound.h"

clientPersistent_t cls;
clientLevel_t cl;
clientChannel_t clc;
int cl_connectedToCheatServer;

cvar_t* cl_noprint;
cvar_t* cl_timeout;
cvar_t* cl_timeNudge;
cvar_t* cl_shownet;
cvar_t* cl_showTimeDelta;
cvar_t* cl_newClock;
cvar_t* cl_activeAction;
cvar_t* cl_avidemo;
cvar_t* cl_pano;
cvar_t* cl_panoNumShots;
cvar_t* cl_skippingCinematic;
cvar_t* cl_endcredits;
cvar_t* cl_yawspeed;
cvar_t* cl_pitchspeed;
cvar_t* cl_anglespeedkey;
cvar_t* cl_packetdup;
cvar_t* cl_run;
cvar_t* cl_sensitivity;
cvar_t* cl_mouseAccel;
cvar_t* cl_freelook;
cvar_t* cl_showMouseRate;
cvar_t* cl_inGameVideo;
cvar_t* cl_framerate;
cvar_t* m_pitch;
cvar_t* m_yaw;
cvar_t* m_forward;
cvar_t* m_side;
cvar_t* m_filter;

namespace {

float frameRateMsec;  // the frame-rate display's accumulator
int frameRateCount;
bool shuttingDown;    // the recursion guard of CL_Shutdown

// The users that the clean-up of a dropped game stops and the next frame starts again.
enum : int { USER_RENDERER = 1, USER_SOUND_REGISTRATION = 2, USER_MENUS = 4 };
// The user whose start is under way; an error that leaves the start leaves it set.
int userStarting;
// Users whose start raised an error. Started again at once, each would meet the same file and
// raise the same error, frame after frame, until the burst of errors ended the program.
int usersFailed;

const char* UserName(int user) {
  switch (user) {
    case USER_RENDERER: return "the renderer";
    case USER_SOUND_REGISTRATION: return "the sound registration";
    default: return "the menus";
  }
}

// The flag is set first: a start that raised is no reason to start that user again.
void StartUser(int* started, int user, void (*start)()) {
  if (*started || (usersFailed & user)) return;
  *started = 1;
  const int outer = userStarting;
  userStarting = user;
  start();
  userStarting = outer;
}

struct ClientCommand {
  const char* name;
  cmdFunc_t function;
};

void CL_ForwardToServer_f() {
  if (cls.state != CONN_ACTIVE) {
    Com_Printf("Not connected to a server.\n");
    return;
  }
  if (Cmd_Argc() > 1) CL_AddReliableCommand(Cmd_Args());
}

void CL_Configstrings_f() {
  if (cls.state != CONN_ACTIVE) {
    Com_Printf("Not connected to a server.\n");
    return;
  }
  for (int i = 0; i < MAX_CONFIGSTRINGS; i++) {
    const int offset = cl.gameState.stringOffsets[i];
    if (offset) Com_Printf("%4i: %s\n", i, cl.gameState.stringData + offset);
  }
}

void CL_Clientinfo_f() {
  Com_Printf("--------- Client Information ---------\n");
  Com_Printf("state: %i\n", cls.state);
  Com_Printf("Server: %s\n", cls.serverName);
  Com_Printf("User info settings:\n");
  Info_Print(Cvar_InfoString(CVAR_USERINFO));
  Com_Printf("--------------------------------------\n");
}

void CL_Snd_Restart_f() {
  S_Shutdown();
  // A restart before the first frame is the start: the frame must not start sound over it.
  cls.soundStarted = 1;
  S_Init();
  s_soundMuted = 0;
  S_RestartMusic();
  S_ReloadAllUsedSounds();
  AS_ParseSets();
}

void CL_Vid_Restart_f() {
  S_StopAllSounds();
  S_BeginRegistration();
  if (re.Shutdown) re.Shutdown(qtrue, qtrue);
  re = rendererExport_t{};
  CL_ShutdownUI();
  CL_ShutdownCGame();
  CL_InitRef();
  cls.rendererStarted = 0;
  cls.uiStarted = 0;
  cls.cgameStarted = 0;
  cls.soundRegistered = 0;
  CL_RetryFailedStarts();
  Cvar_Set("cl_paused", "0");
}

const ClientCommand clientCommands[] = {
    {"cmd", CL_ForwardToServer_f},
    {"configstrings", CL_Configstrings_f},
    {"clientinfo", CL_Clientinfo_f},
    {"snd_restart", CL_Snd_Restart_f},
    {"vid_restart", CL_Vid_Restart_f},
    {"disconnect", CL_Disconnect_f},
    {"cinematic", CL_PlayCinematic_f},
    {"ingamecinematic", CL_PlayInGameCinematic_f},
    {"uimenu", CL_GenericMenu_f},
    {"datapad", CL_DataPad_f},
    {"endscreendissolve", CL_EndScreenDissolve_f},
};

void CL_InitRenderer() {
  if (re.BeginRegistration) re.BeginRegistration(&cls.glConfig);
  cls.charSetShader = re.RegisterShaderNoMip ? re.RegisterShaderNoMip("gfx/2d/charsgrid_med") : 0;
  cls.whiteShader = re.RegisterShader ? re.RegisterShader("white") : 0;
  cls.consoleShader = re.RegisterShader ? re.RegisterShader("console") : 0;
  Con_SetFieldWidth(cls.glConfig.vidWidth / 8 - 2);
}

// The capture step: with "cl_avidemo" v every frame is 1000/|v| ms long, whatever it took.
int CL_AviDemoStep(int msec) {
  if (!cl_avidemo->integer) return msec;
  if (cls.state == CONN_ACTIVE) {
    Cbuf_ExecuteText(EXEC_NOW, cl_avidemo->integer > 0 ? "screenshot silent\n" : "screenshot_tga silent\n");
  }
  const int v = cl_avidemo->integer;
  if (v > 0) return 1000 / v;
  if (v < 0) return -1000 / v;
  return msec;
}

// A long panorama takes its shots over frames, so that the console, key presses and the
// system's signals are still answered between them; the default count fits in one frame.
constexpr int kPanoShotsPerFrame = 10;

struct PanoramaRun {
  bool running;
  int prefix;   // the "pano" value that asked for it, which names the files
  int next;     // the number of the next shot
  int noprint;  // "cl_noprint" from before
};
PanoramaRun panorama;

void CL_PanoramaShots() {
  if (panorama.running) {
    // "pano" holds the last shot's number while a run goes on: another value came from the
    // console, and a left level ends the run alike.
    const bool leftLevel = cls.state != CONN_ACTIVE;
    if (leftLevel || cl_pano->integer != panorama.next - 1) {
      if (leftLevel) Cvar_SetValue("pano", 0);
      cl_noprint->integer = panorama.noprint;
      panorama.running = false;
    }
  }
  if (!panorama.running) {
    if (!cl_pano->integer || cls.state != CONN_ACTIVE) return;
    panorama = {true, cl_pano->integer, 1, cl_noprint->integer};
    Con_Close();
    cl_noprint->integer = 1;
  }
  for (int taken = 0; panorama.next <= cl_panoNumShots->integer; taken++) {
    if (taken == kPanoShotsPerFrame) return;
    const int i = panorama.next++;
    Cvar_SetValue("pano", i);
    SCR_UpdateScreen();
    Cbuf_ExecuteText(EXEC_NOW, va("screenshot %dpano%02d\n", panorama.prefix, i));
  }
  Cvar_SetValue("pano", 0);
  cl_noprint->integer = panorama.noprint;
  panorama.running = false;
}

void CL_UpdateScreenForFrame() {
  if (cl_skippingCinematic->integer && !cl_endcredits->integer && !(com_developer && com_developer->integer)) {
    if (cl_skippingCinematic->modified) {
      S_StopSounds();
      cl_skippingCinematic->modified = 0;
      Com_Printf("^3%s", SE_GetString("CON_TEXT_SKIPPING"));
      SCR_UpdateScreen();
    }
    return;
  }
  SCR_UpdateScreen();
}

}  // namespace

void CL_RetryFailedStarts() { usersFailed = 0; }

bool CL_CheckPaused() { return cl_paused && (cl_paused->integer || cl_paused->modified); }

void CL_Init() {
  Com_Printf("----- Client Initialization -----\n");
  Con_Init();
  CL_ShutdownCGame();
  S_StopAllSounds();

  memset(&cl, 0, sizeof(cl));
  cls.realTime = 0;
  cls.state = CONN_DISCONNECTED;
  userStarting = usersFailed = 0;
  cls.realTimeFraction = 0;

  CL_InitInput();

  cl_noprint = Cvar_Get("cl_noprint", "0", 0);
  cl_timeout = Cvar_Get("cl_timeout", "125", 0);
  // Below a second, the gap between two server packets already counts as silence and the
  // player is dropped from a game whose server is in this very process.
  Cvar_CheckRange(cl_timeout, 1, 2147483, qfalse);
  cl_timeNudge = Cvar_Get("cl_timeNudge", "0", 0);
  cl_shownet = Cvar_Get("cl_shownet", "0", 0);
  cl_showTimeDelta = Cvar_Get("cl_showTimeDelta", "0", 0);
  cl_newClock = Cvar_Get("cl_newClock", "1", 0);
  cl_activeAction = Cvar_Get("activeAction", "", 0);
  cl_avidemo = Cvar_Get("cl_avidemo", "0", 0);
  cl_pano = Cvar_Get("pano", "0", 0);
  cl_panoNumShots = Cvar_Get("panoNumShots", "10", CVAR_ARCHIVE);
  Cvar_CheckRange(cl_panoNumShots, 0, 360, qtrue);  // a shot for each degree at most
  panorama.running = false;
  cl_skippingCinematic = Cvar_Get("skippingCinematic", "0", CVAR_ROM);
  cl_endcredits = Cvar_Get("cg_endcredits", "0", 0);
  cl_yawspeed = Cvar_Get("cl_yawspeed", "140", CVAR_ARCHIVE);
  cl_pitchspeed = Cvar_Get("cl_pitchspeed", "140", CVAR_ARCHIVE);
  cl_anglespeedkey = Cvar_Get("cl_anglespeedkey", "1.5", CVAR_ARCHIVE);
  cl_packetdup = Cvar_Get("cl_packetdup", "1", CVAR_ARCHIVE);
  cl_run = Cvar_Get("cl_run", "1", CVAR_ARCHIVE);
  cl_sensitivity = Cvar_Get("sensitivity", "5", CVAR_ARCHIVE);
  cl_mouseAccel = Cvar_Get("cl_mouseAccel", "0", CVAR_ARCHIVE);
  cl_freelook = Cvar_Get("cl_freelook", "1", CVAR_ARCHIVE);
  cl_showMouseRate = Cvar_Get("cl_showmouserate", "0", 0);
  cl_inGameVideo = Cvar_Get("cl_inGameVideo", "1", CVAR_ARCHIVE);
  cl_framerate = Cvar_Get("cl_framerate", "0", 0);
  Cvar_Get("cg_autoswitch", "1", CVAR_ARCHIVE);
  m_pitch = Cvar_Get("m_pitch", "0.022", CVAR_ARCHIVE);
  m_yaw = Cvar_Get("m_yaw", "0.022", CVAR_ARCHIVE);
  m_forward = Cvar_Get("m_forward", "0.25", CVAR_ARCHIVE);
  m_side = Cvar_Get("m_side", "0.25", CVAR_ARCHIVE);
  m_filter = Cvar_Get("m_filter", "0", CVAR_ARCHIVE);
  // What these feed: the rendered time in milliseconds, the capture step (a frame of at least
  // one millisecond), and the angles and moves a command carries.
  Cvar_CheckRange(cl_timeNudge, -1000, 1000, qtrue);
  Cvar_CheckRange(cl_avidemo, -1000, 1000, qtrue);
  Cvar_CheckRange(cl_yawspeed, -100000, 100000, qfalse);
  Cvar_CheckRange(cl_pitchspeed, -100000, 100000, qfalse);
  Cvar_CheckRange(cl_anglespeedkey, -100, 100, qfalse);
  Cvar_CheckRange(cl_sensitivity, -1000, 1000, qfalse);
  Cvar_CheckRange(cl_mouseAccel, -1000, 1000, qfalse);
  for (cvar_t* v : {m_pitch, m_yaw, m_forward, m_side}) Cvar_CheckRange(v, -100, 100, qfalse);
  Cvar_Get("cl_consoleKeys", "~ ` 0x7e 0x60", CVAR_ARCHIVE);
  Cvar_Get("name", "Teloc", CVAR_USERINFO | CVAR_ARCHIVE);
  Cvar_Get("sex", "f", CVAR_USERINFO | CVAR_ARCHIVE | CVAR_SAVEGAME | CVAR_NORESTART);
  Cvar_Get("snd", "teloc_fmle", CVAR_USERINFO | CVAR_ARCHIVE | CVAR_SAVEGAME | CVAR_NORESTART);
  Cvar_Get("handicap", "100", CVAR_USERINFO | CVAR_SAVEGAME | CVAR_NORESTART);

  for (const ClientCommand& c : clientCommands) Cmd_AddCommand(c.name, c.function);
  Cmd_SetCommandCompletionFunc("cinematic", CL_CompleteCinematic);

  CL_InitRef();
  CL_StartHunkUsers();
  SCR_Init();
  Cbuf_Execute();

  Cvar_Set("cl_running", "1");
  Com_Printf("----- Client Initialization Complete -----\n");
}

void CL_Shutdown() {
  if (!com_cl_running || !com_cl_running->integer) return;
  Com_Printf("----- CL_Shutdown -----\n");
  if (shuttingDown) {
    Com_Printf("WARNING: Recursive shutdown\n");
    return;
  }
  shuttingDown = true;
  // An error on the way out must not leave the next shutdown refused.
  struct Guard {
    ~Guard() { shuttingDown = false; }
  } guard;

  CL_ShutdownUI();
  CL_Disconnect();
  S_Shutdown();
  if (re.Shutdown) re.Shutdown(qtrue, qfalse);
  re = rendererExport_t{};

  for (const ClientCommand& c : clientCommands) Cmd_RemoveCommand(c.name);
  CL_ShutdownInput();

  Cvar_Set("cl_running", "0");
  memset(&cls, 0, sizeof(cls));
  userStarting = usersFailed = 0;
  Com_Printf("-----------------------\n");
}

void CL_StartHunkUsers() {
  if (!com_cl_running || !com_cl_running->integer) return;
  {
    // The console's pictures and the menus' have their fallbacks as the renderer's own do;
    // the client game's belong to the level, which a bad one ends.
    const startupPictures_t startup;
    StartUser(&cls.rendererStarted, USER_RENDERER, CL_InitRenderer);
    if (!cls.soundStarted) {
      cls.soundStarted = 1;
      S_Init();
    }
    StartUser(&cls.soundRegistered, USER_SOUND_REGISTRATION, S_BeginRegistration);
    // The menus and the client game draw and register through the renderer.
    if (cls.rendererStarted) StartUser(&cls.uiStarted, USER_MENUS, CL_InitUI);
  }
  if (!cls.cgameStarted && cls.rendererStarted && cls.state >= CONN_LOADING && cls.state != CONN_CINEMATIC &&
      !CL_IsRunningInGameCinematic()) {
    cls.cgameStarted = 1;
    CL_InitCGame();
  }
}

void CL_Frame(int msec, float fraction) {
  if (!com_cl_running || !com_cl_running->integer) return;

  CL_StartHunkUsers();

  if (cls.uiStarted && cls.state == CONN_DISCONNECTED && !(Key_GetCatcher() & CATCHER_MENUS) &&
      !(com_sv_running && com_sv_running->integer) && !CL_CheckPendingCinematic()) {
    UI_SetActiveMenu("mainMenu", nullptr);
  }

  msec = CL_AviDemoStep(msec);
  cls.realFrameTime = cls.frameTime = msec;

  if (cl_framerate->integer) {
    frameRateMsec += msec;
    if ((frameRateCount & 31) == 0) {
      Com_Printf("Frame rate=%f\n\n", 1000.0f / (frameRateMsec / 32.0f));
      frameRateMsec = 0;
    }
  }
  frameRateCount++;

  cls.realTime += msec;
  cls.realTimeFraction += fraction;
  if (cls.realTimeFraction >= 1.0f) {
    if (cl_newClock && cl_newClock->integer) cls.realTime++;
    cls.realTimeFraction -= 1.0f;
  }

  if (Cvar_VariableIntegerValue("timegraph")) SCR_DebugGraph(cls.realFrameTime * 0.25f, 0);

  if (cls.state >= CONN_CHALLENGING && !CL_CheckPaused() && (cvar_modifiedFlags & CVAR_USERINFO)) {
    cvar_modifiedFlags &= ~CVAR_USERINFO;
    CL_AddReliableCommand(va("userinfo \"%s\"", Cvar_InfoString(CVAR_USERINFO)));
  }

  CL_CheckTimeout();
  CL_SendCmd();
  CL_CheckForResend();
  CL_SetCGameTime();
  CL_PanoramaShots();
  CL_UpdateScreenForFrame();

  S_Update();
  SCR_RunCinematic();
  Con_RunConsole();

  cls.frameCount++;
}

void CL_Disconnect() {
  if (!com_cl_running || !com_cl_running->integer) return;

  if (cls.uiStarted) UI_SetActiveMenu(nullptr, nullptr);
  SCR_StopCinematic(0);
  S_ClearSoundBuffer();

  if (cls.state >= CONN_CONNECTED) {
    // With the ring full the oldest command not yet acknowledged gives its place to the
    // farewell: an overflow raised here, often inside the recovery from another error, would
    // end the program, and the server, which takes a gap in the numbers, still hears it.
    if (clc.reliableSequence - clc.reliableAcknowledge >= MAX_RELIABLE_COMMANDS) clc.reliableAcknowledge++;
    CL_AddReliableCommand("disconnect");
    CL_WritePacket();
    CL_WritePacket();
    CL_WritePacket();
  }

  CL_ShutdownCGame();
  S_StopAllSounds();

  memset(&cl, 0, sizeof(cl));
  for (char*& text : clc.reliableCommands) {
    if (text) Z_Free(text);
    text = nullptr;
  }
  CL_FreeServerCommands();
  memset(&clc, 0, sizeof(clc));

  cls.state = CONN_DISCONNECTED;
  Cvar_Set("timescale", "1");
  Cvar_Set("skippingCinematic", "0");
}

void CL_Disconnect_f() {
  SCR_StopCinematic(0);
  if (cls.state != CONN_DISCONNECTED && cls.state != CONN_CINEMATIC) {
    Com_Error(ERR_DISCONNECT, "Disconnected from server");
  }
}

void CL_FlushMemory() {
  if (userStarting) {
    // The error being cleaned up came out of this start.
    usersFailed |= userStarting;
    Com_Printf("^3WARNING: not starting %s again until vid_restart or a level load\n", UserName(userStarting));
    userStarting = 0;
  }
  S_DisableSounds();
  CL_ShutdownCGame();
  CL_ShutdownUI();
  if (re.Shutdown) re.Shutdown(qfalse, qfalse);
  cls.rendererStarted = 0;
  cls.soundRegistered = 0;
}

void CL_ClearState() {
  CL_ShutdownCGame();
  S_StopAllSounds();
  memset(&cl, 0, sizeof(cl));
}

void CL_ShutdownUI() {
  Key_SetCatcher(Key_GetCatcher() & ~CATCHER_MENUS);
  cls.uiStarted = 0;
}
