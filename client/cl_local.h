// The client's internal header, shared by its own files only: the level and channel records,
// the snapshot the parser keeps, input buttons, and the operations its files call of each other.
#pragma once

#include <array>

#include "client/client.h"
#include "core/core.h"
#include "shared/cg_public.h"
#include "shared/q_protocol.h"

#define CMD_BACKUP 64  // user commands kept; a power of two
#define CMD_MASK (CMD_BACKUP - 1)
#define MAX_PARSE_ENTITIES 512  // the parse-entity ring; a power of two
#define CL_PACKET_BUFFER 17408  // one outgoing client message

// One received snapshot, as the parser keeps it.
typedef struct {
  int valid;  // parsed against a usable delta base
  int snapFlags;
  int serverTime;
  int messageNum;
  int deltaNum;  // -1 for an uncompressed snapshot
  int ping;
  byte areamask[MAX_MAP_AREA_BYTES];
  int cmdNum;
  playerState_t ps;
  int numEntities;
  int parseEntitiesNum;  // where this snapshot's entities start in cl.parseEntities
  int serverCommandNum;  // clc.serverCommandSequence when parsed
} clSnapshot_t;

// The game being played; cleared whole by CL_ClearState, CL_Disconnect and CL_Init.
typedef struct {
  int timeoutCount;
  clSnapshot_t frame;  // the latest valid snapshot
  int serverTime;      // what the client game renders
  int oldServerTime;
  int oldFrameServerTime;
  int serverTimeDelta;
  int extrapolatedSnapshot;
  int newSnapshots;
  gameState_t gameState;
  char mapName[MAX_QPATH];
  int parseEntitiesNum;  // never masked
  int mouseDx[2], mouseDy[2];
  int mouseIndex;
  int joystickAxis[6];
  int cgameUserCmdValue;
  float cgameSensitivity;
  usercmd_t cmds[CMD_BACKUP];
  int cmdNumber;
  int packetTime[PACKET_BACKUP];
  int packetCmdNumber[PACKET_BACKUP];
  vec3_t viewAngles;
  int serverId;
  clSnapshot_t snapshots[PACKET_BACKUP];
  entityState_t parseEntities[MAX_PARSE_ENTITIES];
  int commandCodePending;
  byte commandCode;
} clientLevel_t;
extern clientLevel_t cl;

// The connection; cleared whole by CL_Disconnect.
typedef struct {
  int lastPacketSentTime;  // -9999 forces an immediate send
  int lastPacketTime;
  char serverMessage[MAX_STRING_CHARS];  // never filled
  netadr_t serverAddress;
  int connectTime;
  int connectPacketCount;
  int challenge;  // stays 0
  int reliableSequence;
  int reliableAcknowledge;
  char* reliableCommands[MAX_RELIABLE_COMMANDS];
  int serverCommandSequence;
  char* serverCommands[MAX_RELIABLE_COMMANDS];
  netchan_t netchan;
} clientChannel_t;
extern clientChannel_t clc;

extern int cl_connectedToCheatServer;

extern cvar_t* cl_noprint;
extern cvar_t* cl_timeout;
extern cvar_t* cl_timeNudge;
extern cvar_t* cl_shownet;
extern cvar_t* cl_showTimeDelta;
extern cvar_t* cl_newClock;
extern cvar_t* cl_activeAction;
extern cvar_t* cl_avidemo;
extern cvar_t* cl_pano;
extern cvar_t* cl_panoNumShots;
extern cvar_t* cl_skippingCinematic;
extern cvar_t* cl_endcredits;
extern cvar_t* cl_yawspeed;
extern cvar_t* cl_pitchspeed;
extern cvar_t* cl_anglespeedkey;
extern cvar_t* cl_packetdup;
extern cvar_t* cl_run;
extern cvar_t* cl_sensitivity;
extern cvar_t* cl_mouseAccel;
extern cvar_t* cl_freelook;
extern cvar_t* cl_showMouseRate;
extern cvar_t* cl_inGameVideo;
extern cvar_t* cl_framerate;
extern cvar_t* m_pitch;
extern cvar_t* m_yaw;
extern cvar_t* m_forward;
extern cvar_t* m_side;
extern cvar_t* m_filter;
extern cvar_t* cl_nodelta;
extern cvar_t* cl_debugMove;

// ---- cl_main.cpp ----------------------------------------------------------------------------
void CL_StartHunkUsers();
// A user whose start raised an error stays off (with a warning) until this: a level load and
// "vid_restart" start every user again.
void CL_RetryFailedStarts();
void CL_ClearState();
void CL_AddReliableCommand(const char* cmd);
void CL_Disconnect_f();
// "cl_paused" set or marked modified.
bool CL_CheckPaused();

// ---- cl_connect.cpp -------------------------------------------------------------------------
void CL_CheckForResend();
void CL_CheckTimeout();

// ---- cl_parse.cpp ---------------------------------------------------------------------------
void CL_ParseServerMessage(msg_t* msg);
void CL_SystemInfoChanged();
void CL_FreeServerCommands();

// ---- cl_input.cpp ---------------------------------------------------------------------------
typedef struct {
  int down[2];   // keys holding the button; 0 a free slot, -1 typed without a key
  unsigned downtime;
  unsigned msec;  // held since the last sampling
  int active;
  int wasPressed;
} kbutton_t;
#define NUM_IN_BUTTONS 32
extern kbutton_t in_buttons[NUM_IN_BUTTONS];
extern kbutton_t in_up, in_down, in_left, in_right, in_forward, in_back, in_lookup, in_lookdown,
    in_strafe, in_moveleft, in_moveright, in_speed;
extern int in_mlooking;
extern int cl_overrideAngles;
extern vec3_t cl_overriddenAngles;
extern float cl_mYawOverride;
extern float cl_mPitchOverride;
extern unsigned frame_msec;

void CL_InitInput();
void CL_ShutdownInput();
void CL_SendCmd();
void CL_WritePacket();
void IN_KeyDown(kbutton_t* b);
void IN_KeyUp(kbutton_t* b);
float CL_KeyState(kbutton_t* key);
usercmd_t CL_CreateCmd();
// For tests: the input state back to its start (buttons, overrides, frame timing).
void CL_ResetInputState();

// ---- cl_cgame.cpp ---------------------------------------------------------------------------
void CL_InitCGame();
void CL_CGameRendering(stereoFrame_t stereo);
void CL_SetCGameTime();
void CL_AdjustTimeDelta();
int CL_GetSnapshot(int snapshotNumber, snapshot_t* snapshot);
int CL_GetServerCommand(int serverCommandNumber);
void CL_ConfigstringModified();
void CL_GetGlconfig(glconfig_t* config);
int CL_GetUserCmd(int cmdNumber, usercmd_t* ucmd);
int CL_GetDefaultState(int index, entityState_t* state);

// ---- cl_ui.cpp: the services the client answers for the menus ------------------------------
void UI_Cvar_Create(const char* name, const char* defaultValue, int flags);
void UI_GetGlconfig(glconfig_t* config);
void GetClipboardData(char* buffer, int size);
int GetConfigString(int index, char* buffer, int size);  // 0 and the buffer untouched when unset
void Key_KeynumToStringBuf(int key, char* buffer, int size);
void Key_GetBindingBuf(int key, char* buffer, int size);

// ---- cl_traps.cpp ---------------------------------------------------------------------------
intptr_t CL_CgameSystemCalls(intptr_t* args);

// ---- cl_ref.cpp -----------------------------------------------------------------------------
void CL_InitRef();
void CL_RefPrintf(int printLevel, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);
// Fills the 63 slots handed to GetRefAPI.
void CL_FillRendererImports(rendererImport_t* ri);

// ---- cl_keys.cpp ----------------------------------------------------------------------------
// One row of the key-name table.
typedef struct {
  unsigned short stateIndex;  // where the key's down flag and binding live
  unsigned short lower;       // lower-case character; 0 when the key has none
  const char* name;           // as typed in "bind"; null when unnamed
  int keynum;                 // the number the name stands for
} keyname_t;
extern const std::array<keyname_t, MAX_KEYS> keynames;

void CL_KeyDownEvent(int key, unsigned time);
void CL_ParseBinding(int key, qboolean down, unsigned time);
const char* Key_KeynumToAscii(int keynum);
// For tests: no key down, no binding, no catcher, overstrike off.
void Key_ResetState();

// ---- cl_field.cpp ---------------------------------------------------------------------------
#define COMMAND_HISTORY 32  // a power of two
extern field_t g_consoleField;
extern field_t historyEditLines[COMMAND_HISTORY];
extern int nextHistoryLine;
extern int historyLine;
extern int g_console_field_width;

void Console_Key(int key);
void Field_CharEvent(field_t* edit, int ch);
void Field_KeyDownEvent(field_t* edit, int key);
void Field_Draw(field_t* edit, int x, int y, int width, int showCursor, int noColorEscape);
// Clears the console line and the history, each at the console's width.
void Con_ResetEditLines();

// ---- cl_console.cpp -------------------------------------------------------------------------
#define CON_TEXTSIZE 0x30000  // cells of the scroll-back
#define CON_BLANK 0x0720      // white blank

typedef struct {
  int started;
  unsigned short cells[CON_TEXTSIZE];  // colour index in the high byte, character in the low
  int writeLine;                        // line n lives at row n modulo lineCount
  int writeColumn;
  int bottomLine;  // drawn at the bottom of the open console
  int columns;
  int lineCount;
  float scaleX;  // 640 / video width
  float scaleY;  // 480 / video height
  float shownFraction;
  float targetFraction;
  int shownHeight;
  int lineTimes[4];  // real time a line was last written, by line number modulo 4; 0 none
  vec4_t promptColor;
} console_t;
extern console_t con;
extern const vec4_t console_color;

void Con_Init();
void Con_Close();
void Con_ClearNotify();
void Con_RunConsole();
void Con_CheckResize();
void Con_DrawConsole();
void Con_ToggleConsole_f();
void Con_PageUp();
void Con_PageDown();
void Con_Top();
void Con_Bottom();
// The console line's width, given to it whenever it is reset; set when the renderer starts.
void Con_SetFieldWidth(int widthInChars);
// For tests: the buffer back to before the first print, closed.
void Con_ResetState();

// ---- cl_scrn.cpp ----------------------------------------------------------------------------
void SCR_Init();
void SCR_UpdateScreen();
void SCR_DrawScreenField(stereoFrame_t stereo);
void SCR_DebugGraph(float value, int color);
void SCR_DrawDebugGraph();
// The 512x512 picture of the game behind the menus, 3 bytes a pixel (1 MiB cache).
byte* SCR_GetScreenshot(qboolean* qValid);
// For tests: no picture cached, no graph sample.
void SCR_ResetState();
// 2D drawing through re; each does nothing while the table has no such slot.
void SCR_SetColor(const float* rgba);
void SCR_StretchPic(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                    qhandle_t shader);
void SCR_DrawPic(float x, float y, float width, float height, qhandle_t shader);
// 8x16 characters placed in pixels of the video mode.
void SCR_DrawSmallChar(int x, int y, int ch);
void SCR_DrawSmallStringExt(int x, int y, const char* string, const float* setColor,
                            qboolean forceColor, qboolean noColorEscape);

// ---- cl_cin.cpp: the film entry points the client and its traps call ----------------------
int CL_CheckPendingCinematic();
void SCR_RunCinematic();
void CL_PlayCinematic_f();
void CL_PlayInGameCinematic_f();
void CL_CompleteCinematic(char* args, int argNum);
int CIN_PlayCinematic(const char* arg0, int xpos, int ypos, int width, int height, int bits,
                      const char* psAudioFile);
int CIN_RunCinematic(int handle);
void CIN_DrawCinematic(int handle);
void CIN_SetExtents(int handle, int x, int y, int w, int h);
void CIN_UploadCinematic(int handle);
int CL_InGameCinematicOnStandBy();
void SCR_DrawCinematic();
