// Console variable records and flags, seen by the engine, the menus and the game-logic module.
#pragma once

// Flag bits of cvar_s::flags.
#define CVAR_ARCHIVE 0x00000001       // written to the configuration file as a "seta" line
#define CVAR_USERINFO 0x00000002      // member of the user info string
#define CVAR_SERVERINFO 0x00000004    // member of the server info string
#define CVAR_SYSTEMINFO 0x00000008    // member of the system info string
#define CVAR_INIT 0x00000010          // only the command line or a forced set may change it
#define CVAR_LATCH 0x00000020         // a change waits for the owner's restart
#define CVAR_ROM 0x00000040           // read only
#define CVAR_USER_CREATED 0x00000080  // created by a console set, not by code
#define CVAR_SAVEGAME 0x00000100      // stored in savegames
#define CVAR_CHEAT 0x00000200         // settable only while cheats are allowed
#define CVAR_NORESTART 0x00000400     // kept by "cvar_restart"
#define CVAR_UNNAMED_800 0x00000800   // no engine user; merged like CVAR_VM_CREATED
#define CVAR_VM_CREATED 0x00001000    // registered through a vmCvar_t mirror
// Returned by Cvar_Flags only, never stored in a record.
#define CVAR_MODIFIED 0x40000000
#define CVAR_NONEXISTENT 0x80000000

#define MAX_CVARS 8192
#define MAX_CVAR_VALUE_STRING 256

// One console variable. Records never move; the owner reads string, value and integer directly.
typedef struct cvar_s {
  char* name;           // as first written; null marks a free record
  char* string;         // current value
  char* resetString;    // default, the target of "reset"
  char* latchedString;  // value waiting for a restart, or null
  int flags;
  int modified;           // raised on every change; cleared by whoever watches it
  int modificationCount;  // 1 at creation, counts every change and every latch
  float value;            // atof(string)
  int integer;            // atoi(string)
  int validate;           // range validation active
  int integral;           // validation wants a whole number
  float min;
  float max;
  struct cvar_s* next;  // creation list, newest first
  struct cvar_s* prev;
  struct cvar_s* hashNext;
  struct cvar_s* hashPrev;
  int hashIndex;
} cvar_t;

typedef int cvarHandle_t;

// A variable's mirror kept by the menus and the client-game code, refreshed by handle.
typedef struct {
  cvarHandle_t handle;
  int modificationCount;  // -1 until the first copy
  float value;
  int integer;
  char string[MAX_CVAR_VALUE_STRING];
} vmCvar_t;
