// The cinematic entry points the client, the renderer and the client game call. The film slots
// and the decoder are not built yet: no film ever plays, so every query answers "none".
#include "client/cl_local.h"

namespace {
constexpr int FILM_ENDED = 2;
}

void CIN_CloseAllVideos() {}
void SCR_StopCinematic(int) {}
int CL_IsRunningInGameCinematic() { return 0; }
int CL_CheckPendingCinematic() { return 0; }
void SCR_RunCinematic() {}

void CL_PlayCinematic_f() { Com_DPrintf("CL_PlayCinematic_f: films are not played by this build\n"); }
void CL_PlayInGameCinematic_f() { Com_DPrintf("CL_PlayInGameCinematic_f: films are not played by this build\n"); }
void CL_CompleteCinematic(char*, int) {}

int CIN_PlayCinematic(const char*, int, int, int, int, int, const char*) { return -1; }
int CIN_StopCinematic(int) { return FILM_ENDED; }
int CIN_RunCinematic(int) { return FILM_ENDED; }
void CIN_DrawCinematic(int) {}
void CIN_SetExtents(int, int, int, int, int) {}
void CIN_UploadCinematic(int) {}
int CL_InGameCinematicOnStandBy() { return 0; }
void SCR_DrawCinematic() {}
