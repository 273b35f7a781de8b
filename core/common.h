// Start-up, the frame loop and the event loop: the engine's spine, and the system
// event record it shares with the platform layer.
#pragma once

#include "shared/q_shared.h"

struct cvar_s;
typedef struct cvar_s cvar_t;

// A fixed underlying type: a queue may hand over any int, and a bad one must be reported.
typedef enum : int32_t {
  SYSEV_NONE = 0,  // ends an event run; its time is the current time
  SYSEV_KEY,       // value: key number, value2: non-zero when pressed
  SYSEV_CHAR,      // value: character code
  SYSEV_MOUSE,     // value, value2: relative motion
  SYSEV_JOYSTICK_AXIS,  // value: axis number, value2: position
  SYSEV_CONSOLE,   // data: a zero-terminated line to execute
  SYSEV_PACKET,    // data: an 8-byte netadr_t followed by the packet bytes
} sysEventType_t;

// The data block is a zone block owned by the event; whoever takes the event
// out of a queue frees it with Z_Free.
typedef struct {
  int evTime;
  sysEventType_t evType;
  int evValue;
  int evValue2;
  int evPtrLength;
  void* evPtr;
} sysEvent_t;

#define MAX_PUSHED_EVENTS 64      // core event ring; a power of two
#define MAX_CONSOLE_LINES 32      // command-line lines
#define COM_EVENT_MSG_SIZE 17408  // the event loop's packet buffer

#define HALVEX_VERSION "Halvex: v1.0.1.1"

// Frame state read by the client, the server, the game-logic module and the renderer.
extern int com_frameTime;
extern int com_frameMsec;
extern int com_frameNumber;
extern bool com_fullyInitialized;

// Timing counters filled by other subsystems and read and reset by the speeds report.
extern int time_game;
extern int time_frontend;
extern int time_backend;
extern int timeInPVSCheck;
extern int timeInTrace;
// Collision counters printed by "com_showtrace".
extern int c_traces;
extern int c_brush_traces;
extern int c_patch_traces;
extern int c_pointcontents;

extern cvar_t* com_homepath;
extern cvar_t* com_maxfps;
extern cvar_t* com_developer;
extern cvar_t* com_logfile;
extern cvar_t* com_speedslog;
extern cvar_t* com_timescale;
extern cvar_t* com_fixedtime;
extern cvar_t* com_showtrace;
extern cvar_t* com_viewlog;
extern cvar_t* com_speeds;
extern cvar_t* cl_paused;
extern cvar_t* sv_paused;
extern cvar_t* com_sv_running;
extern cvar_t* com_cl_running;
extern cvar_t* com_skippingcin;
extern cvar_t* com_buildScript;
extern cvar_t* com_bootlogo;
extern cvar_t* com_version;

// Start-up and the frame.
void Com_Init(char* commandLine);  // splits the text in place
void Com_Frame();
void Com_Shutdown();

// Events.
int Com_EventLoop();
int Com_Milliseconds();
void Com_PushEvent(const sysEvent_t* event);
void Com_SetOrgAngles(const float org[3], const float angles[3]);
// For tests: the core ring's fill, and emptying it (freeing the data blocks).
int Com_PushedEventCount();
void Com_ClearPushedEvents();

// The command line, also used by the file system for its own variables and restart.
void Com_ParseCommandLine(char* commandLine);
int Com_NumConsoleLines();
const char* Com_ConsoleLine(int index);
void Com_StartupVariable(const char* match);  // null applies every "set" line
bool Com_SafeMode();
bool Com_AddStartupCommands();  // true when a line other than a "set" line was queued
// Queues the command-line lines, then the opening logos when they held only "set" lines.
void Com_QueueStartupCommands();

// Scales and clamps a frame's elapsed time; the fraction is what the scaling left over.
int Com_ModifyMsec(int msec, float* fraction);
int Com_MinFrameMsec();

// Configuration writing and the core's own commands.
void Com_WriteConfigToFile(const char* filename);
void Com_Quit_f();
void Com_WriteConfig_f();
void Com_Freeze_f();
