// Placeholder for the client, which is not built yet: it defines the entry points the other
// subsystems call, does nothing visible, and is deleted when the real subsystem lands.
#include "client/client.h"

void CL_Init() {}
void CL_Frame(int, float) {}
void CL_Shutdown() {}
void CL_Disconnect() {}
void CL_FlushMemory() {}
void CL_InitKeyCommands() {}
void CL_KeyEvent(int, int, unsigned) {}
void CL_CharEvent(int) {}
void CL_MouseEvent(int, int, int) {}
void CL_JoystickEvent(int, int, int) {}
void CL_ConsolePrint(const char*) {}
void CL_PacketEvent(netadr_t, msg_t*) {}
void Key_WriteBindings(fileHandle_t) {}
void CIN_CloseAllVideos() {}
int CL_GameCommand() { return 0; }
void CL_ForwardCommandToServer() {}
void Key_KeynameCompletion(void (*)(const char*)) {}
intptr_t VM_DllSyscall(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                       intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return 0;
}
void CL_ShutdownCGame() {}
void CL_MapLoading() {}
void SCR_StopCinematic(int) {}
int CL_IsRunningInGameCinematic() { return 0; }

rendererExport_t re;
