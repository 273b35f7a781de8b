// The client's public face: what the core, the server, the platform and the menus call of it.
#pragma once

#include "core/core.h"
#include "core/net.h"
#include "shared/cg_public.h"
#include "shared/q_keycodes.h"
#include "shared/tr_public.h"

// The client's connection state (cls.state).
typedef enum {
  CONN_UNINITIALISED = 0,  // client not started, or shut down
  CONN_DISCONNECTED,       // no game; the main menu is shown
  CONN_CONNECTING,         // reserved; never entered
  CONN_CHALLENGING,        // sending "connect" every 3 seconds
  CONN_CONNECTED,          // channel set up, waiting for the gamestate
  CONN_LOADING,            // gamestate received; client game being started
  CONN_PRIMED,             // client game started, waiting for the first valid snapshot
  CONN_ACTIVE,             // in game
  CONN_CINEMATIC,          // a full-screen cinematic plays
} connectionState_t;

// Who holds the keys (bits of the key catchers); 0 means keys go to their bindings.
#define CATCHER_CONSOLE 1
#define CATCHER_MENUS 2

// State that lives for the whole run and survives level changes.
typedef struct {
  connectionState_t state;
  char serverName[MAX_STRING_CHARS];  // always "localhost"
  int rendererStarted;
  int soundStarted;
  int soundRegistered;
  int uiStarted;
  int cgameStarted;
  int frameCount;
  int frameTime;  // milliseconds of the current frame
  int realTime;   // the sum of all frame times
  float realTimeFraction;  // fractions of a millisecond not yet in realTime
  int realFrameTime;
  char updateInfoString[MAX_STRING_CHARS];  // connect screen text; never filled
  glconfig_t glConfig;
  qhandle_t charSetShader;
  qhandle_t whiteShader;
  qhandle_t consoleShader;
} clientPersistent_t;
extern clientPersistent_t cls;

// Called by the core's start-up, frame, event loop and error handling.
void CL_Init();
void CL_Frame(int msec, float fraction);
void CL_Shutdown();
void CL_Disconnect();
void CL_FlushMemory();
void CL_InitKeyCommands();
void CL_KeyEvent(int key, int down, unsigned time);
void CL_CharEvent(int key);
void CL_MouseEvent(int dx, int dy, int time);
void CL_JoystickEvent(int axis, int value, int time);
void CL_ConsolePrint(const char* text);
void CL_PacketEvent(netadr_t from, msg_t* msg);
void Key_WriteBindings(fileHandle_t f);
void CIN_CloseAllVideos();
// Console commands the command executor could not place.
int CL_GameCommand();
void CL_ForwardCommandToServer();
void Key_KeynameCompletion(void (*callback)(const char* s));

// The key catchers; a change releases every held key.
int Key_GetCatcher();
void Key_SetCatcher(int catcher);
// Key state and bindings, as the menus use them. A letter's state and binding live under its
// upper-case number; numbers outside 0-319 read as up and unbound and are never stored.
void Key_ClearStates();
int Key_IsDown(int keynum);
const char* Key_GetBinding(int keynum);  // under the number itself; may be null
void Key_SetBinding(int keynum, const char* binding);
int Key_StringToKeynum(const char* str);  // -1 when the text names no key
// The returned text may live in one small buffer that the next name overwrites.
const char* Key_KeynumToString(int keynum);
int Key_GetOverstrikeMode();
void Key_SetOverstrikeMode(int state);

// The client-game half of the game-logic module: the engine's system-call entry handed to
// the module's dllEntry, the client game's shutdown, and stopping a cinematic by handle.
intptr_t VM_DllSyscall(intptr_t trap, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                       intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10,
                       intptr_t a11, intptr_t a12, intptr_t a13, intptr_t a14, intptr_t a15);
// The module's vmMain, set by the server's module load; null when no client game is attached.
extern vmMain_t cgvm;
// Calls the client game's vmMain with ten words (zeros for those not given); -1 without one.
intptr_t VM_Call(int command, intptr_t a0 = 0, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0);
void CL_ShutdownCGame();
// The server is about to spawn a local level: the client prepares for it and (re)connects.
void CL_MapLoading();
void SCR_StopCinematic(int allowRefusal);
int CL_IsRunningInGameCinematic();  // 1 while an in-game film plays
int CIN_StopCinematic(int handle);
// A configuration string of the current game state; empty when it was never set.
const char* CL_ConfigString(int index);

// The client's copy of the renderer's export table; all null while no renderer is loaded.
extern rendererExport_t re;
// The skeletal instance registry through re; fatal while no renderer is loaded.
ITholk2InfoArray& _TheTholk2InfoArray();
