// Printing and error handling beyond the three calls in q_shared.h: the error state, the
// clean-up after a caught drop or disconnect, the console log and the camera file.
#pragma once

#include "shared/q_shared.h"

#define MAXPRINTMSG 4096  // one Com_Printf / Com_DPrintf message, terminator included

// Set from the start of Com_Error until Com_CatchError has cleaned up.
extern qboolean com_errorEntered;
// Text of the last error (at most 4,095 characters).
extern char com_errorMessage[MAXPRINTMSG];

// Called by the error handlers of Com_Init and Com_Frame with the level they caught.
void Com_CatchError(int level);

// The camera file the game-logic module writes camera paths into ("maps/<map>_cam.map").
void Com_WriteCam(const char* text);
void Com_FlushCamFile();

// Closes the console log and the camera file; Com_Shutdown calls it.
void Com_ClosePrintFiles();

// Developer commands "error" and "crash".
void Com_Error_f();
void Com_Crash_f();

// For test fixtures that catch a thrown level themselves: clears the error-entered flag
// and the burst counter, as if no error had happened yet.
void Com_ResetErrorState();
// For test fixtures: closes the print files, and the next log opened is a new one, as at
// the process's start.
void Com_ResetLogState();
