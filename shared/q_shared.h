// Base types, limits and error levels used by every subsystem and by the game-logic module.
// The string, math and console-variable helpers it pulls in live in their own headers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define Q_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define Q_PRINTF_LIKE(fmt, args)
#endif

typedef unsigned char byte;
typedef enum { qfalse, qtrue } qboolean;

typedef int fileHandle_t;  // 0 means none
typedef int qhandle_t;     // shaders, models, skins and sounds; 0 is the default entry
typedef int sfxHandle_t;   // a registered sound; 0 is the default sound

typedef float vec_t;
typedef vec_t vec2_t[2];
typedef vec_t vec3_t[3];
typedef vec_t vec4_t[4];
typedef vec_t vec5_t[5];

#define MAX_QPATH 64           // names and paths: 63 characters and the terminator
#define MAX_OSPATH 256         // full host paths
#define MAX_STRING_CHARS 1024  // most strings, and one console command line
#define MAX_TOKEN_CHARS 1024   // one token of the text parser
#define MAX_INFO_STRING 1024   // info strings: at most 1,023 characters

// Error levels of Com_Error. Drop and disconnect unwind to the frame loop by
// throwing the level as an int; fatal ends the program with status 3.
typedef enum {
  ERR_FATAL = 0,
  ERR_DROP = 1,
  ERR_DISCONNECT = 2,
} errorParm_t;

[[noreturn]] void Com_Error(int level, const char* fmt, ...) Q_PRINTF_LIKE(2, 3);
void Com_Printf(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);
void Com_DPrintf(const char* fmt, ...) Q_PRINTF_LIKE(1, 2);

#include "shared/q_string.h"
#include "shared/q_math.h"
#include "shared/q_cvar.h"
#include "shared/q_netrecords.h"
#include "shared/q_trace.h"
