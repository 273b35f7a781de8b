// The cinematic slots inside the client: the sixteen films with their decoder state, shared by
// the slot operations (cl_cin.cpp) and the client's own films (cl_cin_client.cpp).
#pragma once

#include "client/cl_local.h"
#include "client/cl_roq.h"

constexpr int MAX_VIDEO_HANDLES = 16;

// Play bits of CIN_PlayCinematic.
constexpr int FILM_FULLSCREEN = 1;
constexpr int FILM_LOOP = 2;
constexpr int FILM_HOLD = 4;
constexpr int FILM_SILENT = 8;
constexpr int FILM_PAUSE_IDLE = 16;

struct cinSlot_t {
  char name[MAX_STRING_CHARS];  // empty: the slot is free
  roqFilm_t film;               // status, times, frame size and the newest frame
  roqFileSource_t file;
  int x, y, width, height;
  int fullScreen;
  connectionState_t stateBefore;  // the connection state a full-screen film took the client from
  int pauseWhenNotRun;
  int wallState;  // 1 while a surface film plays on; 0, -1, -2 as it runs down
  int wantedFrame;
  qhandle_t crawlShader;
};

extern cinSlot_t cinTable[MAX_VIDEO_HANDLES];
extern int currentHandle;
extern int CL_handle;  // the client's own film, -1 when none

inline bool CIN_ValidHandle(int handle) { return handle >= 0 && handle < MAX_VIDEO_HANDLES; }
// The film's name as the slots store it: "video/" before a bare name, ".roq" when it has no
// extension.
void CIN_FilmName(char (&out)[MAX_STRING_CHARS], const char* name);
// Releases a film that has a frame: its file and separate sound closed, the slot freed, and a
// full-screen film's client sent back to the disconnected state with "nextmap" run.
void RoQShutdown(int handle);
