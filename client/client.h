// The client's public face: what the core, the server and the menus call of it.
#pragma once

#include "core/core.h"
#include "core/net.h"
#include "shared/tr_public.h"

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

// The client-game half of the game-logic module: the engine's system-call entry handed to
// the module's dllEntry, the client game's shutdown, and stopping a cinematic by handle.
intptr_t VM_DllSyscall(intptr_t trap, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5,
                       intptr_t a6, intptr_t a7, intptr_t a8, intptr_t a9, intptr_t a10,
                       intptr_t a11, intptr_t a12, intptr_t a13, intptr_t a14, intptr_t a15);
void CL_ShutdownCGame();
// The server is about to spawn a local level: the client prepares for it and (re)connects.
void CL_MapLoading();
void SCR_StopCinematic(int handle);
int CL_IsRunningInGameCinematic();  // 1 while an in-game film plays

// The client's copy of the renderer's export table; all null while no renderer is loaded.
extern rendererExport_t re;
